#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (CTest), then the quick tests
# once more under AddressSanitizer, and the tests that start worker threads under
# ThreadSanitizer. `./test.sh quick` runs the quick set only, without the sanitizer passes.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
jobs="$(nproc)"

# The tests never talk to the user's own sound server: a test that needs a sound device starts a
# private one with a null sink (testing/gui/pulse_server.h); every other one finds none.
export PULSE_SERVER="unix:/nonexistent/vemo-tests"
if [ "${1:-}" = "quick" ]; then
  ctest --test-dir "$root/build" -LE slow --output-on-failure -j "$jobs"
  exit 0
fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# Colour drawings solve their pencil colours on worker threads: those tests run once more under
# ThreadSanitizer (only their program is built there; they paint on plain pixel arrays, no Qt).
tsan="$root/build-tsan"
if [ ! -f "$tsan/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$tsan" -G Ninja -DVEMO_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >&2
fi
cmake --build "$tsan" --target vemo_artist_tests --parallel "$jobs" >&2
TSAN_OPTIONS=halt_on_error=1 "$tsan/artist/tests/vemo_artist_tests" \
  --gtest_filter='Unmixing.*:StrokePasses.*:ClosingPass.*'

# The sanitizer build skips the long encodes ("slow" tests), which the plain pass above covers.
sanitized_labels='engine|model|platform|shell|graphics|render|captions|artist|preview|app|montage_ui'
VEMO_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DVEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
  ctest --test-dir "$root/build-asan" -L "$sanitized_labels" -LE slow --output-on-failure -j "$jobs"

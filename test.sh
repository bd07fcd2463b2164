#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (CTest), then the quick tests
# once more under AddressSanitizer, and the tests that start worker threads under
# ThreadSanitizer. `./test.sh quick` runs the quick set only, without the sanitizer passes.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc)"
# CTest's caps are wall-clock: while other work keeps the machine busy they scale with the load
# per processor, taken before this script's own build adds to it, rounded up to a power of two (at
# most 16) so that a build folder seldom changes scale. VEMO_TEST_TIMEOUT_SCALE sets it outright.
scale="${VEMO_TEST_TIMEOUT_SCALE:-$(awk -v load="$(cut -d" " -f1 /proc/loadavg)" -v n="$jobs" \
  'BEGIN { s = 1; while (s < load / n && s < 16) s *= 2; print s }')}"
use_scale() { # build folder: a folder configured with another scale takes this one
  if [ -f "$1/CMakeCache.txt" ] &&
    ! grep -qx "VEMO_TEST_TIMEOUT_SCALE:STRING=$scale" "$1/CMakeCache.txt"; then
    cmake -S "$root" -B "$1" -DVEMO_TEST_TIMEOUT_SCALE="$scale" >&2
  fi
}
echo "test.sh: test caps times $scale (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
"$root/scripts/install-deps.sh"
# The includes keep to the module table before anything is built (a breach names file and rule).
python3 "$root/scripts/check_walls.py" "$root"
use_scale "$root/build"
"$root/scripts/build.sh" -DVEMO_TEST_TIMEOUT_SCALE="$scale"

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
use_scale "$root/build-asan"
VEMO_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DVEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DVEMO_TEST_TIMEOUT_SCALE="$scale"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
  ctest --test-dir "$root/build-asan" -L "$sanitized_labels" -LE slow --output-on-failure -j "$jobs"

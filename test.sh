#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (CTest), then the engine tests
# once more under AddressSanitizer. `./test.sh quick` runs the quick set only, without the
# sanitizer pass.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
jobs="$(nproc)"
if [ "${1:-}" = "quick" ]; then
  ctest --test-dir "$root/build" -LE slow --output-on-failure -j "$jobs"
  exit 0
fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
VEMO_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DVEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" ctest --test-dir "$root/build-asan" -L 'engine|model' \
  --output-on-failure -j "$jobs"

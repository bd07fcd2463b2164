#!/bin/sh
# Builds the project reader's fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a while. The test suite runs the same target over
# seeds/ in a plain build (vemo_fuzz_seeds, ctest project_reader_fuzz_seeds).
#   fuzz/run.sh [seconds] [extra libFuzzer options...]
# Inputs that crash land in fuzz/out/crash-*; once mended, copy each into fuzz/seeds/ and keep a
# test of it in montage/model/tests/project_file_test.cpp.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-240}
[ $# -gt 0 ] && shift
cxx=${CXX:-}
if [ -z "$cxx" ]; then
    for candidate in clang++ clang++-16 clang++-15 clang++-14; do
        if command -v "$candidate" >/dev/null 2>&1; then cxx=$candidate; break; fi
    done
fi
[ -n "$cxx" ] || { echo "run.sh: clang++ is needed for libFuzzer" >&2; exit 1; }

build="$here/build"
mkdir -p "$build" "$here/corpus" "$here/out"
# The model and the runtime helpers it uses; the model's tests are left out.
sources=$(ls "$root"/montage/model/*.cpp "$root"/engine/runtime/*.cpp)
"$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "$here/project_reader_fuzz.cpp" $sources -lfmt -lpthread \
    -o "$build/project_reader_fuzz"

cd "$here/out"
exec "$build/project_reader_fuzz" "$here/corpus" "$here/seeds" \
    -dict="$here/project.dict" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$@"

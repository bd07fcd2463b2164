#!/usr/bin/env bash
# Configures (once) and builds vemo incrementally into build/ (or $VEMO_BUILD_DIR). The speech and
# translation libraries are built from ../shared/third_party when that folder is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
third_party=()
if [ -d "$root/../shared/third_party" ]; then
  third_party=(-DVEMO_THIRD_PARTY_DIR="$(cd "$root/../shared/third_party" && pwd)")
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" "${third_party[@]}" "$@" >&2
fi
cmake --build "$build" --parallel "$(nproc)" >&2

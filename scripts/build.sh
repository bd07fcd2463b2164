#!/usr/bin/env bash
# Configures (once) and builds vemo incrementally into build/ (or $VEMO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" "$@" >&2
fi
cmake --build "$build" --parallel "$(nproc)" >&2

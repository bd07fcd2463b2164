#!/usr/bin/env bash
# Installs what is missing, builds incrementally and runs the console program with the arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
vemo="$root/build/cli/vemo"
if [ ! -x "$vemo" ]; then
  echo "vemo: the console program is not built yet" >&2
  exit 1
fi
exec "$vemo" "$@"

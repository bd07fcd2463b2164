#!/usr/bin/env bash
# Installs what is missing, builds incrementally and runs the console program with the arguments.
# Without arguments it makes a short sample clip with the ffmpeg tool in a private temporary
# folder and transcodes it into ./out, to show a real run.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
vemo="${VEMO_BUILD_DIR:-$root/build}/cli/vemo"
if [ ! -x "$vemo" ]; then
  echo "vemo: the console program is not built yet" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  exec "$vemo" "$@"
fi

sample_dir="$(mktemp -d "${TMPDIR:-/tmp}/vemo-sample-XXXXXX")"
trap 'rm -rf "$sample_dir"' EXIT
sample="$sample_dir/sample.mov"
echo "making a 5 s sample clip: $sample" >&2
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=640x360:rate=30:duration=5" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=5" \
  -c:v mpeg4 -q:v 4 -c:a pcm_s16le -shortest "$sample"
echo "running: vemo transcode $sample -o out" >&2
"$vemo" transcode "$sample" -o out

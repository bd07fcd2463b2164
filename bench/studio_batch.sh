#!/usr/bin/env bash
# Times a batch in the converter window against the console program doing the same work:
#   vemo_studio_batch --task transcode --jobs 4 (the window offscreen, inputs dropped, Start
#   pressed) against `vemo transcode -j 4` on the same eight generated 720p clips.
# Goals: wall time at most 1.05x the console's (the window adds only its 100 ms poll and the
# painting), and the longest gap between two of the window's timer ticks under 250 ms (the
# user-interface thread converts nothing).
# Every command runs once untimed (warm caches), then $RUNS times (default 3), the sides taking
# turns, each into a fresh output folder; the medians are compared. Uses only the ffmpeg tool,
# /usr/bin/time, awk and sort.
# Usage: bench/studio_batch.sh [path to vemo_studio_batch [path to vemo]]
#   (defaults: the build's tests/tools/vemo_studio_batch and cli/vemo; VEMO_BUILD_DIR selects the
#   build, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
studio="${1:-$build/tests/tools/vemo_studio_batch}"
console="${2:-$build/cli/vemo}"
runs="${RUNS:-3}"
if [ ! -x "$studio" ] || [ ! -x "$console" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
for needed in ffmpeg ffprobe /usr/bin/time awk sort; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-studio-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
calc() { awk "BEGIN { printf \"%.2f\", $* }"; }

echo "bench: making inputs in $work" >&2
mkdir -p "$work/in"
inputs=()
for i in $(seq 1 8); do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=8" \
    -f lavfi -i "sine=frequency=$((200 + 50 * i)):sample_rate=48000:duration=8" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 -shortest \
    "$work/in/clip$i.mp4"
  inputs+=("$work/in/clip$i.mp4")
done
# The window reads its settings from a private data folder, as a first start would.
export VEMO_DATA_DIR="$work/data"
mkdir -p "$VEMO_DATA_DIR"
export QT_QPA_PLATFORM=offscreen

# run_one <side> <n>: one batch into a fresh folder; appends "wall cpu" to $work/<side>.txt and,
# for the window, its longest tick gap to $work/ticks.txt.
run_one() {
  local side="$1" n="$2" out="$work/out-$1-$2"
  rm -rf "$out"
  mkdir -p "$out"
  local cmd=()
  if [ "$side" = studio ]; then
    cmd=("$studio" --task transcode --jobs 4 "$out" "${inputs[@]}")
  else
    cmd=("$console" transcode -j 4 "${inputs[@]}" -o "$out")
  fi
  /usr/bin/time -f "%e %U %S" -o "$work/$side.time" "${cmd[@]}" >"$work/$side.out" \
    2>"$work/$side.err" || {
    echo "bench: $side failed:" >&2
    cat "$work/$side.out" "$work/$side.err" >&2
    exit 1
  }
  [ "$n" = warm ] && return 0
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/$side.time" >>"$work/$side.txt"
  if [ "$side" = studio ]; then
    awk '/^ticks: longest gap/ { print $4 }' "$work/$side.out" >>"$work/ticks.txt"
  fi
}
median() { # file column
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run_one studio warm
run_one console warm
# Both sides made the same files.
for side in studio console; do
  f="$(ls "$work/out-$side-warm" | head -n 1)"
  echo "$side output: $(ls "$work/out-$side-warm" | wc -l) files, first $f:" \
    "$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 \
      "$work/out-$side-warm/$f" | tr '\n' ' ')"
done
for n in $(seq "$runs"); do
  run_one studio "$n"
  run_one console "$n"
done
sw="$(median "$work/studio.txt" 1)"; cw="$(median "$work/console.txt" 1)"
sc="$(median "$work/studio.txt" 2)"; cc="$(median "$work/console.txt" 2)"
gap="$(sort -n "$work/ticks.txt" | tail -n 1)"
ratio="$(calc "$sw / ($cw > 0 ? $cw : 0.01)")"
verdict=met
awk "BEGIN { exit !($ratio > 1.05) }" && verdict=MISSED
gap_verdict=met
awk "BEGIN { exit !($gap >= 250) }" && gap_verdict=MISSED
printf 'transcode  window wall %6.2f s cpu %6.2f s | console wall %6.2f s cpu %6.2f s | wall ratio %s (goal <= 1.05) %s\n' \
  "$sw" "$sc" "$cw" "$cc" "$ratio" "$verdict"
printf 'ticks      longest gap over %s runs %s ms (goal < 250) %s\n' "$runs" "$gap" "$gap_verdict"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

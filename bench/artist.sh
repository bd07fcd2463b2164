#!/usr/bin/env bash
# Times the artist drawing videos as a user makes them with vemo_artist_draw: a 1920x1080 picture
# made with the ffmpeg tool, drawn for $LONG seconds (default 40) and for 1 s at 1920x1080, 30 fps,
# in graphite and in colour. Prints per run the wall time, the time per output second, the peak
# memory, the stroke and point counts and the planning steps that `-v` times, each with its share
# of the run; then
#   - the frame loop: T(long) - T(1 s) against the ffmpeg tool encoding the same extra frames
#     (both videos decoded to BGRA and piped into libx264 veryfast, CRF 16, -g 30, no B-frames,
#     bicubic scaling; only the encoding side is timed). Goal: at most 1.15x.
#   - peak memory against what the run must hold: the float planes of the drawing size alive at
#     the heap's peak (4 W H bytes each, counted by the tool), 12 bytes a point, 48 a stroke and
#     the ffmpeg tool's own encoder peak on the same frames. Goal: at most 1.25x; and under
#     1 GiB for colour.
#   - the unmixing speed-up: the colour pass (which holds the unmixing) with 16 workers against
#     1 worker / min(16, cores). Goal: at most 1.3x.
# Uses only the ffmpeg tool, /usr/bin/time, awk and vemo_artist_draw. Runs each command once: the
# machine may be shared, compare the load averages printed before and after.
# Usage: bench/artist.sh [path to vemo_artist_draw]   (default: build/tests/tools/vemo_artist_draw)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
tool="${1:-$build/tests/tools/vemo_artist_draw}"
long="${LONG:-40}"
if [ ! -x "$tool" ]; then
  "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-artist-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { print $* }"; }
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080,noise=alls=12:allf=t" -frames:v 1 \
  "$work/picture.png"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A wall rss strokes points planes plane_bytes
# run <name> <seconds> [tool options...]: fills wall[name], rss[name] (MiB), the counts and the
# planes alive at the heap's peak, and prints a line and the planning steps with their shares.
run() {
  local name="$1" seconds="$2"
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/$name.time" \
    "$tool" -v "$@" "$work/picture.png" "$work/$name.mp4" "$seconds" \
    >"$work/$name.out" 2>"$work/$name.log"
  read -r elapsed kib <"$work/$name.time"
  wall[$name]="$elapsed"
  rss[$name]=$((kib / 1024))
  local counts
  counts="$(grep -o '[0-9]* strokes, [0-9]* points' "$work/$name.log" | head -n1)"
  printf '%-16s %7.2f s  %6.3f s per output second  %5d MiB  %s\n' "$name" "$elapsed" \
    "$(calc "$elapsed / $seconds")" "${rss[$name]}" "$counts"
  strokes[$name]="$(awk '{ print $1 }' <<<"${counts:-0}")"
  points[$name]="$(awk '{ print $3 }' <<<"${counts:-0 0 0}")"
  read -r planes[$name] plane_bytes[$name] < <(sed -n \
    's/^memory: heap peak [0-9]* bytes, \([0-9]*\) planes of \([0-9]*\) bytes alive then$/\1 \2/p' \
    "$work/$name.log")
  sed -n 's/.*\] artist: \([a-z ]*\): \([0-9.]*\) s$/\1\t\2/p' "$work/$name.log" |
    awk -F'\t' -v run="$elapsed" '{ printf "    %s: %s s (%.1f%% of the run)\n", $1, $2, 100 * $2 / run }'
}

# step_time <name> <step>: the seconds `-v` gave that planning step of the run.
step_time() {
  sed -n "s/.*\] artist: $2: \([0-9.]*\) s$/\1/p" "$work/$1.log" | head -n1
}

# encode_time <name>: seconds the ffmpeg tool spends encoding the decoded frames of <name>.mp4;
# its peak memory (KiB) is left in $work/<name>.encode_kib.
encode_time() {
  "${ff[@]}" -i "$work/$1.mp4" -f rawvideo -pix_fmt bgra - |
    /usr/bin/time -f "%e %M" -o "$work/$1.encode" "${ff[@]}" -f rawvideo -pix_fmt bgra \
      -s 1920x1080 -r 30 -i - -sws_flags bicubic -pix_fmt yuv420p -c:v libx264 \
      -preset veryfast -crf 16 -g 30 -bf 0 -f mp4 /dev/null
  local seconds kib
  read -r seconds kib <"$work/$1.encode"
  echo "$kib" >"$work/$1.encode_kib"
  echo "$seconds"
}

for mode in graphite colour; do
  options=()
  [ "$mode" = colour ] && options=(--colour)
  run "$mode-1s" 1 "${options[@]}"
  run "$mode-${long}s" "$long" "${options[@]}"
  loop="$(calc "${wall[$mode-${long}s]} - ${wall[$mode-1s]}")"
  reference="$(calc "$(encode_time "$mode-${long}s") - $(encode_time "$mode-1s")")"
  printf '%-16s frame loop %.2f s, ffmpeg %.2f s: %.2fx (goal <= 1.15x)\n' "$mode" "$loop" \
    "$reference" "$(calc "$loop / $reference")"
  name="$mode-${long}s"
  held="$(calc "(${planes[$name]:-0} * ${plane_bytes[$name]:-0} + 12 * ${points[$name]:-0} + \
    48 * ${strokes[$name]:-0} + 1024 * $(cat "$work/$name.encode_kib")) / 1048576")"
  printf '%-16s peak memory %d MiB against %.0f MiB held (%d planes alive at the heap peak, ' \
    "$mode" "${rss[$name]}" "$held" "${planes[$name]:-0}"
  printf 'points, strokes, encoder peak): %.2fx (goal <= 1.25x)\n' "$(calc "${rss[$name]} / $held")"
done
printf 'colour peak memory %d MiB (goal < 1024 MiB)\n' "${rss[colour-${long}s]}"

run colour-1-worker 1 --colour --workers 1
run colour-16-workers 1 --colour --workers 16
cores="$(nproc)"
share=$((cores < 16 ? cores : 16))
one="$(step_time colour-1-worker "colour pass")"
sixteen="$(step_time colour-16-workers "colour pass")"
printf 'unmixing: colour pass %.2f s with 1 worker, %.2f s with 16 on %d cores: %.2fx of 1 worker / %d (goal <= 1.3x)\n' \
  "$one" "$sixteen" "$cores" "$(calc "$sixteen / ($one / $share)")" "$share"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Times the preview's readers against the ffmpeg tool doing the same work, on inputs made here:
#   (a) the waveform of a 10-minute AAC at 40 peaks per second (vemo_media_tool waveform) against
#       `ffmpeg -i F -ac 1 -ar 8000 -f f32le`; goal: wall time at most 1.1x;
#   (b) 40 pictures 1.5 s apart of a 60 s 1080p clip at 192x108 (vemo_media_tool frames) against
#       `ffmpeg -i F -vf fps=1/1.5,scale=192:108`; goal: wall time at most 1.2x;
#   (c) playing 10 s of 1080p with sound into 640x360 on the null output (vemo_media_tool play)
#       against ffmpeg decoding the same file, scaling to 640x360 RGBA and resampling the sound to
#       48 kHz stereo 16-bit; goal: CPU time (user + system) at most 1.2x. Playing takes real
#       time, so only its CPU time compares.
# Every command runs once untimed (warm caches), then $RUNS times (default 3), the sides taking
# turns; the medians are compared. Uses only the ffmpeg tool, /usr/bin/time, awk and sort.
# Usage: bench/preview.sh [path to vemo_media_tool]   (default: build/tests/tools/vemo_media_tool)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
tool="${1:-$build/tests/tools/vemo_media_tool}"
runs="${RUNS:-3}"
if [ ! -x "$tool" ]; then
  "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time awk sort; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-preview-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
calc() { awk "BEGIN { printf \"%.2f\", $* }"; }

echo "bench: making inputs in $work" >&2
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" -ac 2 -c:a aac \
  -b:a 128k "$work/long.m4a"
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" -c:v libx264 \
  -preset ultrafast -pix_fmt yuv420p "$work/clip60.mp4"
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -c:a aac -shortest "$work/clip10.mp4"
times=()
for i in $(seq 0 39); do times+=("$(awk "BEGIN { print $i * 1.5 }")"); done

# measure <name> <command...>: appends "wall cpu" of one run to $work/<name>.txt.
measure() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "bench: $name failed:" >&2
    cat "$work/$name.err" >&2
    exit 1
  }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/$name.time" >>"$work/$name.txt"
}
median() { # file column
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
# pair <name> <goal> <column: 1 wall, 2 cpu> -- ours... -- theirs...
pair() {
  local name="$1" goal="$2" column="$3"
  shift 4
  local ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  "${ours[@]}" >/dev/null 2>&1 || true
  "${theirs[@]}" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    measure "$name.vemo" "${ours[@]}"
    measure "$name.ffmpeg" "${theirs[@]}"
  done
  local ov fv ow fw oc fc
  ow="$(median "$work/$name.vemo.txt" 1)"; fw="$(median "$work/$name.ffmpeg.txt" 1)"
  oc="$(median "$work/$name.vemo.txt" 2)"; fc="$(median "$work/$name.ffmpeg.txt" 2)"
  ov="$ow"; fv="$fw"
  [ "$column" = 2 ] && { ov="$oc"; fv="$fc"; }
  local ratio
  ratio="$(calc "$ov / ($fv > 0 ? $fv : 0.01)")"
  local verdict=met
  awk "BEGIN { exit !($ratio > $goal) }" && verdict="MISSED"
  printf '%-10s vemo wall %6.2f s cpu %6.2f s | ffmpeg wall %6.2f s cpu %6.2f s | %s ratio %s (goal <= %s) %s\n' \
    "$name" "$ow" "$oc" "$fw" "$fc" "$([ "$column" = 2 ] && echo cpu || echo wall)" "$ratio" \
    "$goal" "$verdict"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
pair waveform 1.1 1 -- "$tool" waveform "$work/long.m4a" 40 -- \
  "${ff[@]}" -i "$work/long.m4a" -ac 1 -ar 8000 -f f32le "$work/wave.raw"
pair frames 1.2 1 -- "$tool" frames "$work/clip60.mp4" 192x108 "${times[@]}" -- \
  "${ff[@]}" -i "$work/clip60.mp4" -vf "fps=1/1.5,scale=192:108" -pix_fmt rgba -f rawvideo \
  "$work/frames.raw"
pair play 1.2 2 -- "$tool" play "$work/clip10.mp4" -- \
  "${ff[@]}" -i "$work/clip10.mp4" -map 0:v -vf "scale=640:360:flags=bilinear,format=rgba" \
  -f null - -map 0:a -af "aresample=48000,aformat=sample_fmts=s16:channel_layouts=stereo" -f null -
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

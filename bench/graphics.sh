#!/usr/bin/env bash
# Compares the montage graphics writers with the ffmpeg tool doing the same work, 1080p, 30 fps,
# 10 s:
#   (a) a static slide (vemo_write_slide, theme 3, no effects) against ffmpeg encoding the
#       slide's own still PNG (`vemo_write_slide --still 0`) with the same x264 settings
#       (-loop 1, preset veryfast, tune stillimage, crf 14, -g 30 -bf 0, faststart); goal: wall
#       time at most 1.1 x ffmpeg's;
#   (b) a Snow + Old film clip-effect pre-render (vemo_prerender clipfx, 301 PNG frames) against
#       ffmpeg writing those 301 frames as RGBA PNGs; goal: at most 1.5 x.
# Every command runs once untimed first, then $RUNS times (default 3), the sides taking turns.
# Prints the median wall and CPU times, the ratios and the goals.
# Usage: bench/graphics.sh [build folder]   (default: $VEMO_BUILD_DIR or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
runs="${RUNS:-3}"
slide="$build/tests/tools/vemo_write_slide"
prerender="$build/tests/tools/vemo_prerender"
if [ ! -x "$slide" ] || [ ! -x "$prerender" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-graphics-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
"$slide" --still 0 3 1920 1080 30 10 "$work/still.png"
"${ff[@]}" -f lavfi -i "testsrc2=size=320x180:rate=30:duration=10" -c:v libx264 -preset ultrafast \
  "$work/source.mp4"
cat > "$work/effects.vemo" <<PROJECT
VEMO-MONTAGE 1
width=1920
height=1080
fps=30
clip.begin
source=$work/source.mp4
in=0
out=10
effects=5,25
clip.end
PROJECT

# One timed run: appends "wall cpu" to the named list; the command's output goes to out.txt.
timed() { # list command...
  local list="$1"
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" > "$work/out.txt"
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt" >> "$work/$list"
}
median() { # list column
  sort -n -k"$2" "$work/$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
# The private run folder the last pre-render printed, removed once done with.
drop_run_folder() {
  local folder
  folder="$(dirname "$(cut -f1 "$work/out.txt")")"
  case "$(basename "$folder")" in vemo-montage-*) rm -rf "$folder" ;; esac
}

slide_vemo=("$slide" 3 1920 1080 30 10 "$work/slide.mp4")
slide_ffmpeg=("${ff[@]}" -loop 1 -framerate 30 -i "$work/still.png" -frames:v 300 -c:v libx264
  -preset veryfast -tune stillimage -crf 14 -g 30 -bf 0 -pix_fmt yuv420p -movflags +faststart
  "$work/slide_ffmpeg.mp4")
frames_vemo=("$prerender" "$work/effects.vemo" clipfx 0 30)
# ffmpeg reads one kept copy of vemo's frames and writes them again as RGBA PNGs.
"${frames_vemo[@]}" > "$work/out.txt"
mv "$(cut -f1 "$work/out.txt")" "$work/frames"
drop_run_folder
mkdir -p "$work/ffmpeg_frames"
frames_ffmpeg=("${ff[@]}" -framerate 30 -i "$work/frames/%06d.png" -c:v png -pix_fmt rgba
  "$work/ffmpeg_frames/%06d.png")

for list in slide_vemo slide_ffmpeg frames_vemo frames_ffmpeg; do : > "$work/$list.txt"; done
"${slide_vemo[@]}"; "${slide_ffmpeg[@]}" # warm caches, untimed
"${frames_vemo[@]}" > "$work/out.txt"; drop_run_folder; "${frames_ffmpeg[@]}"
for _ in $(seq "$runs"); do
  timed slide_vemo.txt "${slide_vemo[@]}"
  timed slide_ffmpeg.txt "${slide_ffmpeg[@]}"
  timed frames_vemo.txt "${frames_vemo[@]}"
  drop_run_folder
  timed frames_ffmpeg.txt "${frames_ffmpeg[@]}"
done

report() { # name vemo_list ffmpeg_list goal
  local vw vc fw fc
  vw="$(median "$2" 1)"; vc="$(median "$2" 2)"
  fw="$(median "$3" 1)"; fc="$(median "$3" 2)"
  awk -v n="$1" -v vw="$vw" -v vc="$vc" -v fw="$fw" -v fc="$fc" -v g="$4" 'BEGIN {
    r = fw > 0 ? vw / fw : 0
    printf "%-28s vemo %6.2f s (cpu %6.2f)  ffmpeg %6.2f s (cpu %6.2f)  ratio %.2f  goal <= %s  %s\n",
      n, vw, vc, fw, fc, r, g, (r <= g ? "ok" : "MISSED") }'
}
echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
report "(a) static slide" slide_vemo.txt slide_ffmpeg.txt 1.1
report "(b) snow + old film PNGs" frames_vemo.txt frames_ffmpeg.txt 1.5

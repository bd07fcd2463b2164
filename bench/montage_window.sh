#!/usr/bin/env bash
# The editor's Export page against the export tool on the same work: a generated project of two
# 10 s 1080p30 clips joined by a 1 s fade (about 20 s), exported by
# tests/tools/vemo_montage_window ("export" from the page, the thread and its events included)
# and by tests/tools/vemo_montage_export (the export run alone), both with the project's own
# settings (libx264 "medium", CRF 23). Every command runs once untimed first (warm caches), then
# $RUNS times (default 3), the sides taking turns. Prints the median wall time of each side, the
# ratio editor / tool and the goal (at most 1.05).
# Uses only the ffmpeg tool and /usr/bin/time; the editor runs on Qt's offscreen platform.
# Usage: bench/montage_window.sh [build folder]   (default: build, built first when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
window_tool="$build/tests/tools/vemo_montage_window"
export_tool="$build/tests/tools/vemo_montage_export"
runs="${RUNS:-3}"
if [ ! -x "$window_tool" ] || [ ! -x "$export_tool" ]; then
  cmake --build "$build" --target vemo_montage_window vemo_montage_export --parallel 4
fi
for needed in ffmpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-window-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
for i in 1 2; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10.5" \
    -f lavfi -i "sine=f=$((i * 220)):d=10.5" -vf "hue=h=$((i * 90))" -c:v libx264 \
    -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a aac -shortest "$work/clip$i.mp4"
done
{
  printf 'VEMO-MONTAGE 1\nname=bench\nwidth=1920\nheight=1080\nfps=30.000000\n'
  printf 'export.container=mp4\nexport.codec=h264\nexport.quality=crf\nexport.crf=23\n'
  printf 'export.hardware=software\nexport.preset=5\nexport.profile=project\n'
  for i in 1 2; do
    printf 'clip.begin\nsource=%s\nin=0.000000\nout=10.500000\nspeed=1.000000\nclip.end\n' \
      "$work/clip$i.mp4"
  done
  printf 'transition.begin\nboundary=0\ntype=fade\nduration=1.000000\ntransition.end\n'
} >"$work/project.vemo"

export VEMO_DATA_DIR="$work/data" QT_QPA_PLATFORM=offscreen
window_once() { # output
  /usr/bin/time -f "%e" -o "$work/time.txt" "$window_tool" --no-offer \
    --do "export $1 mp4" "$work/project.vemo" >"$work/window.log" 2>&1
  grep -q "^status 186 " "$work/window.log" || { cat "$work/window.log" >&2; exit 1; }
  cat "$work/time.txt"
}
export_once() { # output
  /usr/bin/time -f "%e" -o "$work/time.txt" "$export_tool" "$work/project.vemo" "$1" \
    2>"$work/export.log" || { cat "$work/export.log" >&2; exit 1; }
  cat "$work/time.txt"
}

window_once "$work/warm_w.mp4" >/dev/null
export_once "$work/warm_e.mp4" >/dev/null
: >"$work/window.txt"
: >"$work/export.txt"
for _ in $(seq "$runs"); do
  window_once "$work/out_w.mp4" >>"$work/window.txt"
  export_once "$work/out_e.mp4" >>"$work/export.txt"
done
median() { sort -n "$1" | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
window_wall="$(median "$work/window.txt")"
export_wall="$(median "$work/export.txt")"
echo "montage window export: 2 x 10.5 s 1080p30 with a 1 s fade ($runs runs)"
printf '  editor  wall %6.2f s\n' "$window_wall"
printf '  tool    wall %6.2f s\n' "$export_wall"
awk -v a="$window_wall" -v b="$export_wall" 'BEGIN {
  printf "  ratio   wall %.3f (goal <= 1.05)\n", a / b }'
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

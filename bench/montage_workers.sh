#!/usr/bin/env bash
# The montage editor's workers against the ffmpeg tool, through tests/tools/vemo_montage_window:
#  (a) scrub: 200 stills 0.25 s apart (forward) of a 60 s 1080p30 H.264 clip on a 960x540
#      canvas, against one ffmpeg run selecting those frames scaled to 960x540 into null;
#      goal: wall at most 1.25;
#  (b) playback: 20 s of a 1080p project on the null output and a 960x540 canvas (the largest
#      picture playback renders), against ffmpeg running the preview graph (written by
#      tests/tools/vemo_montage_preview --graph-out) for 20 s into null; goals: CPU at most
#      1.15, at least 29 frames a second taken.
# Playback's CPU is first the whole process's (what a user's machine spends), against the goal;
# then what the editor spends playing beyond what it spends left open as long without playing
# (start-up, the timeline's thumbnails and waveforms, the idle event loop): a run that plays
# less one that only waits.
# Each side runs once untimed (warm caches), then $RUNS times (default 3), taking turns; the
# medians are printed. Uses only the ffmpeg tool and /usr/bin/time.
# Usage: bench/montage_workers.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
window_tool="$build/tests/tools/vemo_montage_window"
preview_tool="$build/tests/tools/vemo_montage_preview"
runs="${RUNS:-3}"
if [ ! -x "$window_tool" ] || [ ! -x "$preview_tool" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-workers-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
  -f lavfi -i "sine=f=330:r=48000:d=60" -c:v libx264 -preset ultrafast -crf 18 \
  -pix_fmt yuv420p -c:a aac -ac 2 -shortest "$work/clip.mp4"
printf 'VEMO-MONTAGE 1\nname=bench\nwidth=1920\nheight=1080\nfps=30.000000\n' >"$work/project.vemo"
printf 'clip.begin\nsource=%s\nin=0.000000\nout=60.000000\nspeed=1.000000\nclip.end\n' \
  "$work/clip.mp4" >>"$work/project.vemo"

steps=""
for i in $(seq 0 199); do
  steps+="still $(awk -v i="$i" 'BEGIN { printf "%.2f", i * 0.25 }') -; "
done

timed() { # log command...
  local log="$1"
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >"$log" 2>"$log.err" || {
    cat "$log.err" >&2
    exit 1
  }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt"
}
scrub_once() {
  timed "$work/scrub.log" "$window_tool" --no-owner --no-offer --canvas 960x540 \
    --do "$steps" "$work/project.vemo"
}
scrub_ff_once() {
  timed "$work/scrub_ff.log" "${ff[@]}" -i "$work/clip.mp4" \
    -vf "fps=4,scale=960:540" -frames:v 200 -an \
    -f null -
}
"$preview_tool" --graph-out "$work/graph.txt" "$work/project.vemo" 0 960x540 1 - >/dev/null
play_once() {
  timed "$work/play.log" "$window_tool" --no-owner --no-offer --null-audio --canvas 960x540 \
    --do "play 0 20" "$work/project.vemo"
}
# The editor open for the same 20 s without playing.
idle_once() {
  timed "$work/idle.log" "$window_tool" --no-owner --no-offer --null-audio --canvas 960x540 \
    --do "wait 20000" "$work/project.vemo"
}
play_ff_once() {
  timed "$work/play_ff.log" "${ff[@]}" -filter_complex_script "$work/graph.txt" \
    -map "[vout]" -map "[aout]" -t 20 -f null -
}

for side in scrub scrub_ff play play_ff idle; do
  "${side}_once" >/dev/null
  : >"$work/$side.txt"
done
stills="$(grep -c '^frame ' "$work/scrub.log" || true)"
[ "$stills" -eq 200 ] || { echo "bench: the scrub gave $stills stills, not 200" >&2; exit 1; }
for _ in $(seq "$runs"); do
  for side in scrub scrub_ff play play_ff idle; do
    "${side}_once" >>"$work/$side.txt"
  done
done
frames="$(grep -c '^frame ' "$work/play.log" || true)"

median() { # column file
  cut -d" " -f"$1" "$2" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'
}
echo "montage workers ($runs runs)"
printf ' scrub, 200 stills 0.25 s apart, 960x540: vemo wall %.2f s, ffmpeg %.2f s, ratio %.2f (goal <= 1.25)\n' \
  "$(median 1 "$work/scrub.txt")" "$(median 1 "$work/scrub_ff.txt")" \
  "$(awk -v a="$(median 1 "$work/scrub.txt")" -v b="$(median 1 "$work/scrub_ff.txt")" 'BEGIN { print a / b }')"
play_cpu="$(median 2 "$work/play.txt")"
idle_cpu="$(median 2 "$work/idle.txt")"
ff_cpu="$(median 2 "$work/play_ff.txt")"
printf ' playback, 20 s 1080p, null output: the whole process vemo CPU %.2f s, ffmpeg %.2f s, ratio %.2f (goal <= 1.15); %d frames, %.1f a second (goal >= 29)\n' \
  "$play_cpu" "$ff_cpu" "$(awk -v a="$play_cpu" -v b="$ff_cpu" 'BEGIN { print a / b }')" \
  "$frames" "$(awk -v f="$frames" 'BEGIN { print f / 20 }')"
printf '   beyond the editor left open as long: vemo CPU %.2f s (%.2f s of %.2f s), ratio %.2f\n' \
  "$(awk -v a="$play_cpu" -v s="$idle_cpu" 'BEGIN { print a - s }')" "$idle_cpu" "$play_cpu" \
  "$(awk -v a="$play_cpu" -v s="$idle_cpu" -v b="$ff_cpu" 'BEGIN { print (a - s) / b }')"
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

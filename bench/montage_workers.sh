#!/usr/bin/env bash
# The montage editor's workers against the ffmpeg tool, through tests/tools/vemo_montage_window:
#  (a) scrub: 200 stills 0.25 s apart (forward) of a 60 s 1080p30 H.264 clip on a 960x540
#      canvas, against one ffmpeg run selecting those frames scaled to 960x540 into null;
#      goal: wall at most 1.25;
#  (b) playback: 20 s of a 1080p project on the null output and a 960x540 canvas (the largest
#      picture playback renders), against ffmpeg running the one graph of the whole timeline at
#      the preview's size and rate (tests/tools/vemo_montage_preview --whole-graph-out; playback
#      runs it in windows of a few seconds, whose graphs add up to it) for 20 s into null; goals:
#      CPU at most 1.15, at least 29 frames a second taken;
#  (c) playback across preview windows: 20 s of a 1080p60 and of a 4K60 timeline of two 10.5 s
#      clips joined by a 1 s fade (three window switches), the timeline seconds shown per second
#      of the clock from the first frame taken to the last and the longest wait between two
#      frames taken; goals: 20 s of timeline in 20 s (rate at least 0.99) and no wait over 0.2 s.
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
"$preview_tool" --whole-graph-out "$work/graph.txt" "$work/project.vemo" 0 960x540 1 - >/dev/null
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

# (c): two 10.5 s clips with sound at 60 fps and a 1 s fade, in 1080p and in 4K.
for size in 1080:1920x1080 2160:3840x2160; do
  name="${size%%:*}"
  for k in 1 2; do
    "${ff[@]}" -f lavfi -i "testsrc2=size=${size#*:}:rate=60:duration=10.5" \
      -f lavfi -i "sine=f=$((220 * k)):r=48000:d=10.5" -vf "hue=h=$((k * 90))" -c:v libx264 \
      -preset ultrafast -crf 23 -pix_fmt yuv420p -c:a aac -ac 2 -shortest "$work/w${name}_$k.mp4"
  done
  {
    printf 'VEMO-MONTAGE 1\nname=windows\nwidth=%s\nheight=%s\nfps=60.000000\n' \
      "$(echo "${size#*:}" | cut -dx -f1)" "$(echo "${size#*:}" | cut -dx -f2)"
    for k in 1 2; do
      printf 'clip.begin\nsource=%s\nin=0.000000\nout=0.000000\nspeed=1.000000\nclip.end\n' \
        "$work/w${name}_$k.mp4"
    done
    printf 'transition.begin\nboundary=0\ntype=fade\nduration=1.000000\ntransition.end\n'
  } >"$work/windows$name.vemo"
done
# One line per run: the timeline rate and the longest wait in ms, from the frames' "at=" times.
windows_once() { # name
  "$window_tool" --no-owner --no-offer --null-audio --canvas 960x540 --do "play 0 20" \
    "$work/windows$1.vemo" >"$work/windows$1.log" 2>"$work/windows$1.err" || {
    cat "$work/windows$1.err" >&2
    exit 1
  }
  awk '/^frame [0-9.]+ [0-9]+x/ {
      split($NF, a, "="); at = a[2]; t = $2
      if (n == 0) { t0 = t; a0 = at } else if (at - prev > gap) gap = at - prev
      prev = at; last = t; n++ }
    END { if (n < 2 || prev == a0) { print "0 99999" } else printf "%.3f %d\n", (last - t0) * 1000 / (prev - a0), gap }' \
    "$work/windows$1.log"
}
windows1080_once() { windows_once 1080; }
windows2160_once() { windows_once 2160; }

for side in scrub scrub_ff play play_ff idle windows1080 windows2160; do
  "${side}_once" >/dev/null
  : >"$work/$side.txt"
done
stills="$(grep -c '^frame ' "$work/scrub.log" || true)"
[ "$stills" -eq 200 ] || { echo "bench: the scrub gave $stills stills, not 200" >&2; exit 1; }
for _ in $(seq "$runs"); do
  for side in scrub scrub_ff play play_ff idle windows1080 windows2160; do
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
for name in 1080 2160; do
  worst="$(cut -d" " -f2 "$work/windows$name.txt" | sort -n | tail -1)"
  printf ' playback across windows, %sp60, 20 s of two 10.5 s clips and a fade: %.3f s of timeline a second (goal >= 0.99), longest wait %d ms (median of runs; worst %d ms; goal <= 200)\n' \
    "$name" "$(median 1 "$work/windows$name.txt")" "$(median 2 "$work/windows$name.txt")" "$worst"
done
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

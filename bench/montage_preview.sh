#!/usr/bin/env bash
# Compares the montage's real-time preview and its sound mix-down with the ffmpeg tool on the same
# graph text. A generated 1080p30 project of three 41 s clips joined by two 1.5 s fades (a 120 s
# timeline), an opening title with a fade, and a 120 s music bed:
#  - preview: tests/tools/vemo_montage_preview reads the first 20 s (600 chunks) in a 960x540 box,
#    discarding the chunks, against `ffmpeg -filter_complex_script` running the one graph of the
#    whole timeline at the preview's size and rate (--whole-graph-out; the preview plays it in
#    windows of a few seconds, whose graphs add up to it) for 20 s into the null muxer;
#  - mix-down: tests/tools/vemo_montage_mixdown writes the whole timeline's sound to a WAV, against
#    ffmpeg running the mix-down's own graph (the whole timeline's graph in the 32x18 box the
#    mix-down opens) with its [aout] into a 48 kHz s16 stereo WAV and its [vout] into null.
# The title text files, which the tools remove once their graph is configured, are written again
# for the ffmpeg side at the paths the graph names.
# Every command runs once untimed first (warm caches), then $RUNS times (default 3), the sides
# taking turns. Prints the median wall time and peak memory of each side, the ratios vemo / ffmpeg
# and the goals (wall at most 1.10 each; the preview at least real time, 30 chunks a second).
# Uses only the ffmpeg tool and /usr/bin/time.
# Usage: bench/montage_preview.sh [build folder]
#        (default: $VEMO_BUILD_DIR or build/; the two tools are built first when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
preview_tool="$build/tests/tools/vemo_montage_preview"
mixdown_tool="$build/tests/tools/vemo_montage_mixdown"
runs="${RUNS:-3}"
if [ ! -x "$preview_tool" ] || [ ! -x "$mixdown_tool" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-preview-XXXXXX")"
# The folders made again for the title texts lie outside $work: listed, and removed with it.
cleanup() {
  local folder
  if [ -f "$work/restored.txt" ]; then
    while read -r folder; do rm -rf "$folder"; done <"$work/restored.txt"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
for i in 1 2 3; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=41" -vf "hue=h=$((i * 90))" \
    -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p "$work/clip$i.mp4"
done
"${ff[@]}" -f lavfi -i "sine=f=220:r=48000:d=120" -f lavfi -i "sine=f=330:r=48000:d=120" \
  -filter_complex "[0][1]amerge=inputs=2" -ac 2 "$work/music.wav"
title_text="Vemo preview bench"

{
  printf 'VEMO-MONTAGE 1\nname=bench\nwidth=1920\nheight=1080\nfps=30.000000\n'
  for i in 1 2 3; do
    printf 'clip.begin\nsource=%s\nin=0.000000\nout=0.000000\nspeed=1.000000\nclip.end\n' \
      "$work/clip$i.mp4"
  done
  for b in 0 1; do
    printf 'transition.begin\nboundary=%d\ntype=fade\nduration=1.500000\ntransition.end\n' "$b"
  done
  printf 'audio.music=%s\naudio.music_volume=0.500000\n' "$work/music.wav"
  printf 'title.begin\nkind=opening\ntext=%s\nsize=96\nstart=2.000000\nend=9.000000\n' \
    "$title_text"
  printf 'animations=fade\ntitle.end\n'
} >"$work/project.vemo"

# The graph texts of the whole timeline: the preview's in its box, the mix-down's in the box it
# opens. The first window's graph alone would hold only its few seconds of the 20.
"$preview_tool" --whole-graph-out "$work/preview_graph.txt" "$work/project.vemo" 0 960x540 1 - \
  >/dev/null
"$preview_tool" --whole-graph-out "$work/mixdown_graph.txt" "$work/project.vemo" 0 32x18 1 - \
  >/dev/null

restore_title_texts() { # graph
  local file
  while read -r file; do
    if [ ! -d "$(dirname "$file")" ]; then
      mkdir -p "$(dirname "$file")"
      dirname "$file" >>"$work/restored.txt"
    fi
    printf '%s' "$title_text" >"$file"
  done < <(grep -o "textfile='[^']*'" "$1" | sed "s/^textfile='//; s/'\$//")
}

timed() { # log command...
  local log="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$log" || {
    cat "$log" >&2
    exit 1
  }
  cat "$work/time.txt"
}
preview_once() { timed "$work/preview.log" "$preview_tool" "$work/project.vemo" 0 960x540 600 -; }
preview_ff_once() {
  restore_title_texts "$work/preview_graph.txt"
  timed "$work/ff.log" "${ff[@]}" -filter_complex_script "$work/preview_graph.txt" \
    -map "[vout]" -map "[aout]" -t 20 -f null -
}
mixdown_once() { timed "$work/mixdown.log" "$mixdown_tool" "$work/project.vemo" "$work/mix.wav"; }
mixdown_ff_once() {
  restore_title_texts "$work/mixdown_graph.txt"
  timed "$work/ff.log" "${ff[@]}" -filter_complex_script "$work/mixdown_graph.txt" \
    -map "[aout]" -c:a pcm_s16le -ar 48000 -ac 2 "$work/mix_ff.wav" -map "[vout]" -f null -
}

# The preview must really deliver 600 chunks, or its time says nothing.
chunks="$("$preview_tool" "$work/project.vemo" 0 960x540 600 - | wc -l)"
[ "$chunks" -eq 600 ] || { echo "bench: the preview gave $chunks chunks, not 600" >&2; exit 1; }

for side in preview preview_ff mixdown mixdown_ff; do
  "${side}_once" >/dev/null
  : >"$work/$side.txt"
done
for _ in $(seq "$runs"); do
  for side in preview preview_ff mixdown mixdown_ff; do
    "${side}_once" >>"$work/$side.txt"
  done
done

median() { # column file
  cut -d" " -f"$1" "$2" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'
}
row() { # label file
  printf '  %-8s wall %6.2f s  peak %7d kB\n' "$1" "$(median 1 "$2")" "$(median 2 "$2")"
}
ratio() { # vemo-file ffmpeg-file
  awk -v a="$(median 1 "$1")" -v b="$(median 1 "$2")" -v c="$(median 2 "$1")" \
    -v d="$(median 2 "$2")" 'BEGIN {
    printf "  ratio    wall %.2f (goal <= 1.10)  peak memory %.2f\n", a / b, c / d }'
}
wav_seconds() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (n - 44) / 192000 }'; }
echo "montage preview: 1080p30 project of 3 x 41 s clips, two 1.5 s fades, an opening title," \
  "music ($runs runs)"
echo " preview, first 20 s (600 chunks) in a 960x540 box, against the whole timeline's graph for 20 s into null"
row vemo "$work/preview.txt"
row ffmpeg "$work/preview_ff.txt"
ratio "$work/preview.txt" "$work/preview_ff.txt"
awk -v w="$(median 1 "$work/preview.txt")" 'BEGIN {
  printf "  speed    %.1f chunks a second, %.2fx real time (goal >= 30 chunks a second)\n",
    600 / w, 20 / w }'
echo " mix-down of the whole timeline into a 48 kHz s16 stereo WAV ($(wav_seconds "$work/mix.wav") s;" \
  "ffmpeg's $(wav_seconds "$work/mix_ff.wav") s)"
row vemo "$work/mixdown.txt"
row ffmpeg "$work/mixdown_ff.txt"
ratio "$work/mixdown.txt" "$work/mixdown_ff.txt"
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

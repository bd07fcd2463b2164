#!/usr/bin/env bash
# Compares the montage export with the ffmpeg tool on the same work: a generated project of three
# 10 s 1080p30 clips joined by two 1 s fades, a keyframed grade on the first clip and zoom
# keyframes on the second, exported by tests/tools/vemo_montage_export (libx264 "medium", CRF 23,
# a key frame every 2 s, MP4 with faststart), against `ffmpeg -filter_complex_script` on the very
# graph text the export wrote (--graph-out) with the same encoder settings. Over the clips lie
# a 640x360 picture-in-picture overlay (5 s), two drawtext titles (a lower third and a fading
# opening title); the sound is a 30 s music bed ducked under a 4 s audio clip at 12 s, encoded as
# AAC 192 kb/s on both sides. The title text files, which the export removes once its graph is
# configured, are written again for the ffmpeg side at the paths the graph names.
# Every command runs once untimed first (warm caches), then $RUNS times (default 3), the sides
# taking turns. Prints the median wall time and the peak memory of each side, the ratios export /
# ffmpeg and the goals (wall at most 1.10, peak memory at most 1.2).
# Uses only the ffmpeg tool and /usr/bin/time.
# Usage: bench/montage_export.sh [path to vemo_montage_export]
#        (default: build/tests/tools/vemo_montage_export, built first when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-${VEMO_BUILD_DIR:-$root/build}/tests/tools/vemo_montage_export}"
runs="${RUNS:-3}"
if [ ! -x "$tool" ]; then
  "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-montage-XXXXXX")"
# The title folders the ffmpeg side needs again are the export's own private folders, which it
# removed: they go too.
cleanup() {
  if [ -f "$work/restored.txt" ]; then
    while read -r folder; do rm -rf "$folder"; done <"$work/restored.txt"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
for i in 1 2 3; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -vf "hue=h=$((i * 90))" \
    -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p "$work/clip$i.mp4"
done

"${ff[@]}" -f lavfi -i "testsrc2=size=640x360:rate=30:duration=6" \
  -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p "$work/overlay.mp4"
"${ff[@]}" -f lavfi -i "sine=f=220:r=48000:d=30" -ac 2 "$work/music.wav"
"${ff[@]}" -f lavfi -i "sine=f=660:r=48000:d=4" -ac 2 "$work/voice.wav"
lower_text="Bench lower third"
opening_text="Vemo montage bench"

clip() { # source [extra lines]
  printf 'clip.begin\nsource=%s\nin=0.000000\nout=0.000000\nspeed=1.000000\n' "$1"
  printf '%s' "${2:-}"
  printf 'clip.end\n'
}
{
  printf 'VEMO-MONTAGE 1\nname=bench\nwidth=1920\nheight=1080\nfps=30.000000\n'
  printf 'export.container=mp4\nexport.codec=h264\nexport.quality=crf\nexport.crf=23\n'
  printf 'export.hardware=software\nexport.preset=5\nexport.profile=project\n'
  clip "$work/clip1.mp4" \
    "$(printf 'grade_keyframe.0.time=0.000000\ngrade_keyframe.0.brightness=0.000000\ngrade_keyframe.1.time=5.000000\ngrade_keyframe.1.brightness=0.150000\ngrade_keyframe.1.contrast=1.200000\ngrade_keyframe.1.sepia=1\n')
"
  clip "$work/clip2.mp4" \
    "$(printf 'keyframe.0.time=0.000000\nkeyframe.0.zoom=1.000000\nkeyframe.1.time=5.000000\nkeyframe.1.zoom=1.600000\nkeyframe.2.time=10.000000\nkeyframe.2.zoom=1.200000\n')
"
  clip "$work/clip3.mp4"
  for b in 0 1; do
    printf 'transition.begin\nboundary=%d\ntype=fade\nduration=1.000000\ntransition.end\n' "$b"
  done
  printf 'audio.music=%s\naudio.music_volume=0.500000\naudio.duck=true\n' "$work/music.wav"
  printf 'audio_clip.begin\nsource=%s\nstart=12.000000\nin=0.000000\nout=0.000000\n' \
    "$work/voice.wav"
  printf 'volume=1.000000\naudio_clip.end\n'
  printf 'video_overlay.begin\nsource=%s\nstart=3.000000\nin=0.000000\nout=5.000000\n' \
    "$work/overlay.mp4"
  printf 'width=0.300000\nx=0.900000\ny=0.100000\nopacity=1.000000\nvolume=0.000000\n'
  printf 'video_overlay.end\n'
  printf 'title.begin\nkind=lower-third\ntext=%s\nsize=48\nstart=2.000000\nend=9.000000\n' \
    "$lower_text"
  printf 'title.end\n'
  printf 'title.begin\nkind=opening\ntext=%s\nsize=96\nstart=14.000000\nend=20.000000\n' \
    "$opening_text"
  printf 'animations=fade\ntitle.end\n'
} >"$work/project.vemo"

# The titles' text files, in title order, at the paths the graph text names.
restore_title_texts() {
  local texts=("$lower_text" "$opening_text") i=0 file
  while read -r file; do
    mkdir -p "$(dirname "$file")"
    dirname "$file" >>"$work/restored.txt"
    printf '%s' "${texts[$i]}" >"$file"
    i=$((i + 1))
  done < <(grep -o "textfile='[^']*'" "$work/graph.txt" | sed "s/^textfile='//; s/'\$//")
}

export_once() { # output
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    "$tool" --graph-out "$work/graph.txt" "$work/project.vemo" "$1" 2>"$work/export.log" || {
    cat "$work/export.log" >&2
    exit 1
  }
  cat "$work/time.txt"
}
ffmpeg_once() { # output
  restore_title_texts
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    "${ff[@]}" -filter_complex_script "$work/graph.txt" -map "[vout]" -map "[aout]" \
    -c:v libx264 -preset medium -crf 23 -g 60 -c:a aac -b:a 192k -movflags +faststart "$1"
  cat "$work/time.txt"
}

export_once "$work/warm.mp4" >/dev/null
ffmpeg_once "$work/warm_ff.mp4" >/dev/null
: >"$work/export.txt"
: >"$work/ffmpeg.txt"
for _ in $(seq "$runs"); do
  export_once "$work/out.mp4" >>"$work/export.txt"
  ffmpeg_once "$work/out_ff.mp4" >>"$work/ffmpeg.txt"
done

median() { # column file
  cut -d" " -f"$1" "$2" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'
}
export_wall="$(median 1 "$work/export.txt")"
export_rss="$(median 2 "$work/export.txt")"
ffmpeg_wall="$(median 1 "$work/ffmpeg.txt")"
ffmpeg_rss="$(median 2 "$work/ffmpeg.txt")"
echo "montage export: 3 x 10 s 1080p30, two fades, keyframed grade and zoom, an overlay, two" \
  "titles, ducked music and an audio clip ($runs runs)"
printf '  export  wall %6.2f s  peak %7d kB\n' "$export_wall" "$export_rss"
printf '  ffmpeg  wall %6.2f s  peak %7d kB\n' "$ffmpeg_wall" "$ffmpeg_rss"
awk -v a="$export_wall" -v b="$ffmpeg_wall" -v c="$export_rss" -v d="$ffmpeg_rss" 'BEGIN {
  printf "  ratio   wall %.2f (goal <= 1.10)  peak memory %.2f (goal <= 1.2)\n", a / b, c / d }'
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

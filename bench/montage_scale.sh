#!/usr/bin/env bash
# How the montage export and preview scale with the project: generated projects of N 2 s
# 1080p30 H.264+AAC clips joined by 0.5 s fades (five distinct clips in turn), exported by
# tests/tools/vemo_montage_export (libx264 "medium", CRF 23, AAC), and projects of N titles over
# 60 s of 640x360. Prints each goal with its measured ratio:
#   peak memory, 200 clips / 5 clips                          <= 1.5
#   wall time per clip, 200 clips / 20 clips                  <= 1.15
#   40 clips against the ffmpeg tool on the builder's graph    wall <= 0.9, peak memory <= 0.5
#   40 clips against melt (one producer per clip, -mix 15 luma for each fade, the same encoder
#   settings)                                                  wall <= 1.0, peak memory <= 1.0
#   4000 titles / 1000 titles                                  wall <= 4.5; 20,000 titles export
#   opening the preview in the middle, 200 clips / 5 clips     wall and peak memory <= 1.5
#   the desktop program's processor time over a 10 s idle start (no goal; printed)
# Every command runs once untimed first (warm caches), then $RUNS times (default 3); figures are
# medians of /usr/bin/time's wall seconds and peak resident size. $CLIPS (default 200) sets the
# large project; SKIP_MELT=1 leaves melt out; ONLY=preview runs the preview goal alone.
# Installs Debian's melt when it is missing (root).
# Usage: bench/montage_scale.sh [build folder] (default: build/, built first when tools are missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
runs="${RUNS:-3}"
large="${CLIPS:-200}"
tool="$build/tests/tools/vemo_montage_export"
preview="$build/tests/tools/vemo_montage_preview"
studio="$build/app/vemo-studio"
if [ ! -x "$tool" ] || [ ! -x "$preview" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
for needed in ffmpeg /usr/bin/time awk; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
only="${ONLY:-}"
[ "$only" = preview ] && SKIP_MELT=1
if [ -z "${SKIP_MELT:-}" ] && ! command -v melt >/dev/null; then
  echo "bench: installing Debian's melt for the comparison" >&2
  apt-get install -y -q melt >/dev/null || { echo "bench: melt is needed (SKIP_MELT=1)" >&2; exit 1; }
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-scale-XXXXXX")"
cleanup() {
  if [ -f "$work/restored.txt" ]; then
    while read -r folder; do rm -rf "$folder"; done <"$work/restored.txt"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
for i in 0 1 2 3 4; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=2" \
    -f lavfi -i "sine=f=$((300 + i * 100)):r=48000:d=2" -vf "hue=h=$((i * 70))" \
    -c:v libx264 -preset ultrafast -crf 20 -pix_fmt yuv420p -c:a aac -ac 2 -shortest \
    "$work/clip$i.mp4"
done
"${ff[@]}" -f lavfi -i "testsrc2=size=640x360:rate=30:duration=60" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/small60.mp4"

header() { # name width height
  printf 'VEMO-MONTAGE 1\nname=%s\nwidth=%d\nheight=%d\nfps=30.000000\n' "$1" "$2" "$3"
  printf 'export.container=mp4\nexport.codec=h264\nexport.quality=crf\nexport.crf=23\n'
  printf 'export.hardware=software\nexport.preset=5\nexport.profile=project\n'
}
clips_project() { # count file
  {
    header clips 1920 1080
    for i in $(seq 0 $(($1 - 1))); do
      printf 'clip.begin\nsource=%s\nin=0.000000\nout=0.000000\nspeed=1.000000\nclip.end\n' \
        "$work/clip$((i % 5)).mp4"
    done
    for b in $(seq 0 $(($1 - 2))); do
      printf 'transition.begin\nboundary=%d\ntype=fade\nduration=0.500000\ntransition.end\n' "$b"
    done
  } >"$2"
}
titles_project() { # count file
  {
    header titles 640 360
    printf 'clip.begin\nsource=%s\nin=0.000000\nout=0.000000\nspeed=1.000000\nclip.end\n' \
      "$work/small60.mp4"
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) { s = 60.0 * i / n
      printf "title.begin\nkind=lower-third\ntext=Title %d\nsize=32\nstart=%.6f\nend=%.6f\n", i, s, s + 60.0 / n
      printf "title.end\n" } }'
  } >"$2"
}
# melt's command line for the clips project: one producer per clip, each fade a 15-frame luma
# mix of the picture and a mix of the sound.
melt_command() { # count output
  local args=(melt -quiet)
  for i in $(seq 0 $(($1 - 1))); do
    args+=("$work/clip$((i % 5)).mp4")
    [ "$i" -gt 0 ] && args+=(-mix 15 -mixer luma -mixer mix:-1)
  done
  args+=(-consumer "avformat:$2" vcodec=libx264 preset=medium crf=23 g=60 acodec=aac ab=192k
    width=1920 height=1080 frame_rate_num=30 frame_rate_den=1 real_time=-1 terminate_on_pause=1)
  printf '%s\n' "${args[@]}"
}

median() { # column file
  cut -d" " -f"$1" "$2" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'
}
# Runs the command once untimed, then $runs times; prints "<median wall> <median peak kB>".
measure() { # name command...
  local name="$1"
  shift
  "$@" </dev/null >/dev/null 2>"$work/$name.log" || { cat "$work/$name.log" >&2; exit 1; }
  : >"$work/$name.txt"
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" </dev/null >/dev/null 2>"$work/$name.log" || {
      cat "$work/$name.log" >&2
      exit 1
    }
    cat "$work/time.txt" >>"$work/$name.txt"
  done
  echo "$(median 1 "$work/$name.txt") $(median 2 "$work/$name.txt")"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
goal() { # text ratio bound
  local verdict=met
  awk -v r="$2" -v g="$3" 'BEGIN { exit !(r <= g) }' || verdict="NOT met"
  printf '  %-58s %6s (goal <= %s) %s\n' "$1" "$2" "$3" "$verdict"
}

for n in 5 20 40 "$large"; do clips_project "$n" "$work/clips$n.vemo"; done
if [ "$only" != preview ]; then
read -r w5 m5 <<<"$(measure clips5 "$tool" "$work/clips5.vemo" "$work/out5.mp4")"
read -r w20 m20 <<<"$(measure clips20 "$tool" "$work/clips20.vemo" "$work/out20.mp4")"
read -r w40 m40 <<<"$(measure clips40 "$tool" --graph-out "$work/graph40.txt" \
  "$work/clips40.vemo" "$work/out40.mp4")"
read -r wl ml <<<"$(measure clipsl "$tool" "$work/clips$large.vemo" "$work/outl.mp4")"
read -r wf mf <<<"$(measure ffmpeg40 "${ff[@]}" -filter_complex_script "$work/graph40.txt" \
  -map "[vout]" -map "[aout]" -c:v libx264 -preset medium -crf 23 -g 60 -c:a aac -b:a 192k \
  -movflags +faststart "$work/out40_ff.mp4")"
if [ -z "${SKIP_MELT:-}" ]; then
  mapfile -t melt_args < <(melt_command 40 "$work/out40_melt.mp4")
  read -r wm mm <<<"$(measure melt40 "${melt_args[@]}")"
fi

titles_project 1000 "$work/titles1000.vemo"
titles_project 4000 "$work/titles4000.vemo"
titles_project 20000 "$work/titles20000.vemo"
read -r wt1 mt1 <<<"$(measure titles1000 "$tool" "$work/titles1000.vemo" "$work/t1.mp4")"
read -r wt4 mt4 <<<"$(measure titles4000 "$tool" "$work/titles4000.vemo" "$work/t4.mp4")"
titles20000="failed"
if /usr/bin/time -f "%e %M" -o "$work/time.txt" "$tool" "$work/titles20000.vemo" \
  "$work/t20.mp4" >/dev/null 2>"$work/titles20000.log"; then
  titles20000="exported in $(cut -d" " -f1 "$work/time.txt") s, peak $(cut -d" " -f2 "$work/time.txt") kB"
fi

fi

# The preview opened in the middle of the timeline, reading 30 chunks.
middle5="$(awk 'BEGIN { print 5 * 1.5 / 2 }')"
middlel="$(awk -v n="$large" 'BEGIN { print n * 1.5 / 2 }')"
read -r wp5 mp5 <<<"$(measure preview5 "$preview" "$work/clips5.vemo" "$middle5" 960x540 30 -)"
read -r wpl mpl <<<"$(measure previewl "$preview" "$work/clips$large.vemo" "$middlel" 960x540 30 -)"

if [ "$only" != preview ]; then
echo "montage scale: 2 s 1080p30 clips with 0.5 s fades; titles over 60 s of 640x360 ($runs runs)"
printf '  export %4d clips   wall %7.2f s  peak %8d kB\n' 5 "$w5" "$m5" 20 "$w20" "$m20" \
  40 "$w40" "$m40" "$large" "$wl" "$ml"
printf '  ffmpeg   40 clips   wall %7.2f s  peak %8d kB\n' "$wf" "$mf"
[ -z "${SKIP_MELT:-}" ] && printf '  melt     40 clips   wall %7.2f s  peak %8d kB\n' "$wm" "$mm"
printf '  titles %5d        wall %7.2f s  peak %8d kB\n' 1000 "$wt1" "$mt1" 4000 "$wt4" "$mt4"
echo "  titles 20000       $titles20000"
fi
printf '  preview %4d clips  wall %7.2f s  peak %8d kB\n' 5 "$wp5" "$mp5" "$large" "$wpl" "$mpl"
echo "goals:"
if [ "$only" != preview ]; then
goal "peak memory, $large clips / 5 clips" "$(ratio "$ml" "$m5")" 1.5
goal "wall per clip, $large clips / 20 clips" \
  "$(awk -v a="$wl" -v n="$large" -v b="$w20" 'BEGIN { printf "%.2f", (a / n) / (b / 20) }')" 1.15
goal "40 clips wall / ffmpeg tool" "$(ratio "$w40" "$wf")" 0.9
goal "40 clips peak memory / ffmpeg tool" "$(ratio "$m40" "$mf")" 0.5
if [ -z "${SKIP_MELT:-}" ]; then
  goal "40 clips wall / melt" "$(ratio "$w40" "$wm")" 1.0
  goal "40 clips peak memory / melt" "$(ratio "$m40" "$mm")" 1.0
fi
goal "4000 titles / 1000 titles wall" "$(ratio "$wt4" "$wt1")" 4.5
fi
goal "preview opened mid-timeline, $large / 5 clips wall" "$(ratio "$wpl" "$wp5")" 1.5
goal "preview opened mid-timeline, $large / 5 clips peak memory" "$(ratio "$mpl" "$mp5")" 1.5

[ "$only" = preview ] && exit 0
if [ -x "$studio" ]; then
  data="$work/studio"
  mkdir -p "$data/config/vemo"
  printf 'UpdateCheckedAt=%s\n' "$(date +%s)" >"$data/config/vemo/state.ini"
  QT_QPA_PLATFORM=offscreen VEMO_DATA_DIR="$data" XDG_CONFIG_HOME="$data/config" \
    VEMO_SKIP_SETUP_WIZARD=1 /usr/bin/time -f "%U %S" -o "$work/time.txt" \
    timeout -s TERM 10 "$studio" >/dev/null 2>&1 || true
  # time puts "Command exited with non-zero status 124" (the timeout) before the figures.
  read -r user system < <(tail -n 1 "$work/time.txt")
  echo "  desktop program, 10 s idle start: user $user s, system $system s"
fi
echo "bench: load average after $(cut -d" " -f1-3 /proc/loadavg)" >&2

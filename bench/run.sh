#!/usr/bin/env bash
# Compares vemo with the ffmpeg tool on the same generated inputs and equivalent encoder settings
# (libx264 at vemo's default preset "medium" and CRF 23 with its 2-second key-frame interval, AAC
# at 128 kb/s, MP4 with faststart):
#   (a) one 10 s 1080p clip: `vemo transcode` against one ffmpeg run whose decoder and encoder get
#       as many threads as vemo gives its single job (read from vemo's own report of its split);
#   (b) a batch of 8 short 720p clips: vemo with its default workers against 8 ffmpeg runs
#       started together (xargs -P 8, 2 decoder and 2 encoder threads each).
# vemo runs with "--hw none" so that both sides encode with libx264 on any machine. Each side runs
# once untimed first (warm caches, and vemo's thread split is read from it).
# Prints the median wall time, the median CPU time (user + system) and the peak memory of each
# side over $RUNS runs (default 3) and their ratios (vemo / ffmpeg); the CPU times show whether
# both sides did the same work when the wall times are disturbed by load from elsewhere. Uses
# only the ffmpeg tool, /usr/bin/time and, when installed, hyperfine (its table is printed as a
# second opinion on the wall times).
# Usage: bench/run.sh [path to vemo]   (default: build/cli/vemo, built first when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vemo="${1:-${VEMO_BUILD_DIR:-$root/build}/cli/vemo}"
runs="${RUNS:-3}"
if [ ! -x "$vemo" ]; then
  "$root/scripts/build.sh"
fi
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
echo "making inputs in $work (load average now: $(cut -d" " -f1-3 /proc/loadavg)) ..." >&2
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
  -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest \
  "$work/clip1080.mp4"
mkdir -p "$work/batch"
for i in 1 2 3 4 5 6 7 8; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=5" \
    -f lavfi -i "sine=frequency=$((200 + 50 * i)):sample_rate=48000:duration=5" \
    -vf "hue=h=$((i * 40))" -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p \
    -c:a aac -b:a 192k -shortest "$work/batch/clip$i.mp4"
done

# The ffmpeg command line equivalent to vemo's defaults for a 30 fps input; vemo gives its
# video decoder the job's thread count too, at most 16, hence "-threads" on both sides of "-i".
ffmpeg_equivalent() { # input output threads
  local decoder_threads=$(($3 > 16 ? 16 : $3))
  ffmpeg -hide_banner -loglevel error -nostdin -y -threads "$decoder_threads" -i "$1" \
    -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset medium -crf 23 -g 60 -pix_fmt yuv420p -threads "$3" \
    -c:a aac -b:a 128k -movflags +faststart "$2"
}
export -f ffmpeg_equivalent

# Runs one command under /usr/bin/time into an empty output folder; appends
# "wall rss_kib user sys" to $work/<name>.times.
run_once() { # name command...
  local name="$1"
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "bench: $name failed:" >&2
    cat "$work/$name.err" >&2
    exit 1
  }
  cat "$work/time.txt" >>"$work/$name.times"
}

# The median wall time, the largest peak memory and the median CPU time of a name's runs:
# "wall rss_kib cpu".
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
summary() { # name
  local wall rss cpu
  wall="$(awk '{print $1}' "$work/$1.times" | median)"
  rss="$(awk '{print $2}' "$work/$1.times" | sort -g | tail -1)"
  cpu="$(awk '{print $3 + $4}' "$work/$1.times" | median)"
  echo "$wall $rss $cpu"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }

batch_ffmpeg() {
  ls "$work"/batch/*.mp4 | xargs -P 8 -I{} bash -c \
    'ffmpeg_equivalent "$0" "$1/$(basename "$0")" 2' {} "$work/out"
}
export -f batch_ffmpeg
export work

# Untimed first runs. vemo reports its split as "N job(s), W worker(s), T encoder thread(s) each";
# the ffmpeg side of (a) gets the same T.
vemo_split() { # input
  rm -rf "$work/out"
  mkdir -p "$work/out"
  "$vemo" transcode "$1" --hw none -o "$work/out" 2>&1 >/dev/null |
    sed -n 's/.*cli: \([0-9]*\) job(s), \([0-9]*\) worker(s), \([0-9]*\) encoder thread(s) each.*/\1 \2 \3/p' |
    head -1
}
read -r _ _ threads < <(vemo_split "$work/clip1080.mp4") || true
if [ -z "${threads:-}" ]; then
  threads="$(nproc)"
  [ "$threads" -gt 64 ] && threads=64
  echo "bench: vemo did not report its threads; assuming $threads" >&2
fi
read -r b_jobs b_workers b_threads < <(vemo_split "$work/batch") || true
rm -rf "$work/out"
mkdir -p "$work/out"
ffmpeg_equivalent "$work/clip1080.mp4" "$work/out/clip1080.mp4" "$threads"
rm -rf "$work/out"
mkdir -p "$work/out"
batch_ffmpeg

# The two sides take turns, first one then the other leading, so that load from elsewhere on the
# machine falls on both alike.
echo "(a) one 10 s 1080p clip, $threads decoder and encoder threads on both sides;" \
  "(b) 8 clips of 5 s at 720p: vemo ${b_jobs:-?} job(s) on ${b_workers:-?} worker(s) with" \
  "${b_threads:-?} thread(s) each, ffmpeg 8 runs with 2 threads each" >&2
for i in $(seq "$runs"); do
  a_vemo=(run_once a-vemo "$vemo" transcode "$work/clip1080.mp4" -q --hw none -o "$work/out")
  a_ff=(run_once a-ffmpeg bash -c 'ffmpeg_equivalent "$0" "$1" "$2"' "$work/clip1080.mp4" \
    "$work/out/clip1080.mp4" "$threads")
  b_vemo=(run_once b-vemo "$vemo" transcode "$work/batch" -q --hw none -o "$work/out")
  b_ff=(run_once b-ffmpeg bash -c batch_ffmpeg)
  if [ $((i % 2)) -eq 1 ]; then
    "${a_vemo[@]}"; "${a_ff[@]}"; "${b_vemo[@]}"; "${b_ff[@]}"
  else
    "${a_ff[@]}"; "${a_vemo[@]}"; "${b_ff[@]}"; "${b_vemo[@]}"
  fi
done
read -r a_vemo_wall a_vemo_mem a_vemo_cpu < <(summary a-vemo)
read -r a_ff_wall a_ff_mem a_ff_cpu < <(summary a-ffmpeg)
read -r b_vemo_wall b_vemo_mem b_vemo_cpu < <(summary b-vemo)
read -r b_ff_wall b_ff_mem b_ff_cpu < <(summary b-ffmpeg)

printf '\n%-34s %10s %10s %8s\n' "" "vemo" "ffmpeg" "ratio"
printf '%-34s %9.2fs %9.2fs %8s   goal <= 1.03\n' "(a) 1080p clip, wall" "$a_vemo_wall" \
  "$a_ff_wall" "$(ratio "$a_vemo_wall" "$a_ff_wall")"
printf '%-34s %8dMiB %7dMiB %8s   goal <= 1.2\n' "(a) 1080p clip, peak memory" \
  "$((a_vemo_mem / 1024))" "$((a_ff_mem / 1024))" "$(ratio "$a_vemo_mem" "$a_ff_mem")"
printf '%-34s %9.2fs %9.2fs %8s\n' "(a) 1080p clip, CPU time" "$a_vemo_cpu" "$a_ff_cpu" \
  "$(ratio "$a_vemo_cpu" "$a_ff_cpu")"
printf '%-34s %9.2fs %9.2fs %8s   goal <= 0.95\n' "(b) 8 x 720p batch, wall" "$b_vemo_wall" \
  "$b_ff_wall" "$(ratio "$b_vemo_wall" "$b_ff_wall")"
printf '%-34s %9.2fs %9.2fs %8s\n' "(b) 8 x 720p batch, CPU time" "$b_vemo_cpu" "$b_ff_cpu" \
  "$(ratio "$b_vemo_cpu" "$b_ff_cpu")"
# One vemo process against the largest single ffmpeg process (what /usr/bin/time can see).
printf '%-34s %8dMiB %7dMiB %8s   (vemo / one ffmpeg run)\n' "(b) 8 x 720p batch, peak memory" \
  "$((b_vemo_mem / 1024))" "$((b_ff_mem / 1024))" "$(ratio "$b_vemo_mem" "$b_ff_mem")"
echo "load average at the end: $(cut -d" " -f1-3 /proc/loadavg)"

if command -v hyperfine >/dev/null 2>&1; then
  echo
  hyperfine --runs "$runs" --prepare "rm -rf '$work/out' && mkdir -p '$work/out'" \
    -n "(a) vemo" "'$vemo' transcode '$work/clip1080.mp4' -q --hw none -o '$work/out'" \
    -n "(a) ffmpeg" "bash -c 'ffmpeg_equivalent \"\$0\" \"\$1\" $threads' '$work/clip1080.mp4' '$work/out/clip1080.mp4'" \
    -n "(b) vemo" "'$vemo' transcode '$work/batch' -q --hw none -o '$work/out'" \
    -n "(b) ffmpeg" "bash -c batch_ffmpeg"
fi

#!/usr/bin/env bash
# Compares vemo with the ffmpeg tool as a user runs it, on the same generated inputs and the same
# encoder settings (libx264 preset "medium", CRF 23, a key frame every 2 s as vemo writes them,
# AAC at 128 kb/s, MP4 with faststart):
#   (a) one 10 s 1080p clip: `vemo transcode` against one ffmpeg run with ffmpeg's own threads;
#   (b) 8 clips of 5 s at 720p: one vemo batch against 8 ffmpeg runs started together
#       (`xargs -P 8`), once with ffmpeg's own threads and once with "-threads 2"; the faster
#       of the two is the reference;
#   (c) 60 clips of 1 s at 360p: one vemo batch against `xargs -P <hardware threads>` ffmpeg runs;
#   (d) speech recognition of 11 s of speech (whisper.cpp's sample, else espeak-ng) with the
#       random-weight model the tests use: `vemo_transcribe` with its automatic thread count
#       against the same with "--threads 1" (goal: never slower), and, for the record, with the
#       processors less one (the count it used to take) and whisper.cpp's own command-line
#       program when the third-party sources carry it. Skipped when the build has no speech tools.
# vemo runs with "--hw none" so that both sides encode with libx264 on any machine. Every command
# runs once untimed first (warm caches), then $RUNS times (default 3), the sides taking turns so
# that load from elsewhere falls on both alike. Prints per case the median wall time, the median
# CPU time (user + system) and the peak memory (vemo: its one process; ffmpeg: the largest of its
# processes and the sum over the runs of a batch, which all run at once), the medians of the
# run-by-run ratios vemo / ffmpeg (each pair ran one after the other) and the goals. The CPU times show whether both sides did the same work when the wall times are
# disturbed by load from elsewhere: compare the load averages printed before and after.
# For (a) and (b) it also times the codecs alone: the same decoding and encoding with the ffmpeg
# tool into its null muxer at the thread counts vemo gives them, and prints how much CPU time each
# side spends beyond that (the part a change in vemo could save without changing the output).
# Uses only the ffmpeg tool, xargs and /usr/bin/time.
# Usage: bench/run.sh [path to vemo]   (default: build/cli/vemo, built first when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vemo="${1:-${VEMO_BUILD_DIR:-$root/build}/cli/vemo}"
runs="${RUNS:-3}"
if [ ! -x "$vemo" ]; then
  "$root/scripts/build.sh"
fi
for tool in ffmpeg xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done
cores="$(nproc)"
tools="$(dirname "$vemo")/../tests/tools"
third_party="$(cd "$root/../shared/third_party" 2>/dev/null && pwd || true)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export work

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
make_clip() { # size seconds hue output
  "${ff[@]}" -f lavfi -i "testsrc2=size=$1:rate=30:duration=$2" \
    -f lavfi -i "sine=frequency=$((200 + $3)):sample_rate=48000:duration=$2" \
    -vf "hue=h=$3" -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p \
    -c:a aac -b:a 192k -shortest "$4"
}
echo "bench: making inputs in $work (load average $(cut -d" " -f1-3 /proc/loadavg))" >&2
mkdir -p "$work/a" "$work/b" "$work/c"
make_clip 1920x1080 10 0 "$work/a/clip1080.mp4"
for i in 1 2 3 4 5 6 7 8; do
  make_clip 1280x720 5 $((i * 40)) "$work/b/clip$i.mp4"
done
for i in $(seq 60); do
  make_clip 640x360 1 $((i * 6)) "$work/c/clip$i.mp4"
done

# (d)'s model and speech; "speech" stays 0 when the build has no speech engine or tools.
speech=0
model=""
if [ -x "$tools/vemo_transcribe" ] && [ -x "$tools/vemo_make_caption_models" ] &&
  "$tools/vemo_make_caption_models" "$work/models" >/dev/null 2>&1; then
  model="$work/models/hub/test/whisper.cpp/resolve/main/ggml-tiny.bin"
  sample="$third_party/whisper.cpp/samples/jfk.wav"
  if [ -n "$third_party" ] && [ -f "$sample" ]; then
    cp "$sample" "$work/speech.wav"
  elif command -v espeak-ng >/dev/null; then
    espeak-ng -w "$work/espeak.wav" "The quick brown fox jumps over the lazy dog. And so it goes."
    "${ff[@]}" -i "$work/espeak.wav" -ar 16000 -ac 1 -c:a pcm_s16le "$work/speech.wav"
  fi
  if [ -f "$work/speech.wav" ] &&
    "$tools/vemo_transcribe" --device cpu "$model" "$work/speech.wav" --language en \
      >/dev/null 2>&1; then
    speech=1
  fi
fi
[ "$speech" = 1 ] || echo "bench: (d) skipped: no speech engine or tools in this build" >&2
whisper_cli=""
if [ "$speech" = 1 ] && [ -n "$third_party" ] && [ -d "$third_party/whisper.cpp/examples/cli" ]; then
  if cmake -S "$third_party/whisper.cpp" -B "$work/whisper-cli" -DCMAKE_BUILD_TYPE=Release \
    -DGGML_NATIVE=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF >/dev/null 2>&1 &&
    cmake --build "$work/whisper-cli" --target whisper-cli --parallel "$cores" >/dev/null 2>&1; then
    whisper_cli="$(find "$work/whisper-cli" -name whisper-cli -type f -perm -u+x | head -1)"
  fi
fi

# One ffmpeg run as a user writes it, with vemo's key-frame interval; "-threads N" as extra
# arguments. Its peak memory is appended to $work/rss.txt.
ffmpeg_one() { # input output_folder [threads]
  local threads=()
  [ -n "${3:-}" ] && threads=(-threads "$3")
  /usr/bin/time -f "%M" -a -o "$work/rss.txt" \
    ffmpeg -hide_banner -loglevel error -nostdin -y -i "$1" \
    -c:v libx264 -preset medium -crf 23 -g 60 "${threads[@]}" \
    -c:a aac -b:a 128k -movflags +faststart "$2/$(basename "$1")"
}
ffmpeg_batch() { # input_folder parallel [threads]
  ls "$1"/*.mp4 | xargs -P "$2" -I{} bash -c 'ffmpeg_one "$0" "$1" "$2"' {} "$work/out" "${3:-}"
}
export -f ffmpeg_one ffmpeg_batch

# The same decoding and encoding into FFmpeg's null muxer, at the thread counts vemo gives its
# codecs on this machine: what is left of vemo's CPU time beyond it is vemo's own (probing,
# muxing, MP4 faststart, start-up), the only part vemo can save without changing the output.
# One job takes every thread (the decoder at most 16, x264 1.5 per thread up to one per two
# macroblock rows); a batch of 8 runs at most one job per thread and divides them, rounded up.
codec_threads() { # threads height -> "decoder_threads x264_threads"
  local share="$1" most=$((($2 + 15) / 16 / 2)) x264=$(($1 * 3 / 2))
  [ "$x264" -lt 1 ] && x264=1
  [ "$x264" -gt "$most" ] && x264="$most"
  echo "$((share < 16 ? share : 16)) $x264"
}
codecs_one() { # input decoder_threads x264_threads
  ffmpeg -hide_banner -loglevel error -nostdin -y -threads "$2" -i "$1" \
    -c:v libx264 -preset medium -crf 23 -g 60 -threads "$3" -c:a aac -b:a 128k -f null -
}
codecs_batch() { # input_folder parallel decoder_threads x264_threads
  ls "$1"/*.mp4 | xargs -P "$2" -I{} bash -c 'codecs_one "$0" "$1" "$2"' {} "$3" "$4"
}
export -f codecs_one codecs_batch
machine_threads=$((cores < 64 ? cores : 64))
read -r a_decoder a_x264 < <(codec_threads "$machine_threads" 1080)
b_workers=$((machine_threads < 8 ? machine_threads : 8))
read -r b_decoder b_x264 < <(codec_threads $(((machine_threads + b_workers - 1) / b_workers)) 720)

# Runs one command under /usr/bin/time into an empty output folder; appends
# "wall cpu peak_kib largest_ffmpeg_kib sum_ffmpeg_kib" to $work/<name>.times.
run_once() { # name command...
  local name="$1"
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  : >"$work/rss.txt"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "bench: $name failed:" >&2
    cat "$work/$name.err" >&2
    exit 1
  }
  local largest sum
  largest="$(sort -g "$work/rss.txt" | tail -1)"
  sum="$(awk '{s += $1} END {print s + 0}' "$work/rss.txt")"
  awk -v l="${largest:-0}" -v s="$sum" '{print $1, $2 + $3, $4, l, s}' "$work/time.txt" \
    >>"$work/$name.times"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# "wall cpu peak_kib largest_kib sum_kib": medians of wall and CPU, the largest peaks.
summary() { # name
  local f="$work/$1.times"
  echo "$(awk '{print $1}' "$f" | median) $(awk '{print $2}' "$f" | median)" \
    "$(awk '{print $3}' "$f" | sort -g | tail -1) $(awk '{print $4}' "$f" | sort -g | tail -1)" \
    "$(awk '{print $5}' "$f" | sort -g | tail -1)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
# The median of the run-by-run ratios of one column: the runs of two commands that took turns
# share the load of their moment, so their ratio holds where the medians drift apart.
paired() { # name_a name_b column
  paste -d" " <(awk -v c="$3" '{print $c}' "$work/$1.times") \
    <(awk -v c="$3" '{print $c}' "$work/$2.times") |
    awk '$2 > 0 {printf "%.4f\n", $1 / $2}' | median | awk '{printf "%.3f", $1}'
}

vemo_case() { "$vemo" transcode "$1" -q --hw none -o "$work/out"; }
declare -A command
command[a-vemo]="vemo_case $work/a/clip1080.mp4"
command[a-ffmpeg]="ffmpeg_one $work/a/clip1080.mp4 $work/out"
command[b-vemo]="vemo_case $work/b"
command[b-ffmpeg-auto]="ffmpeg_batch $work/b 8"
command[b-ffmpeg-2]="ffmpeg_batch $work/b 8 2"
command[a-codecs]="codecs_one $work/a/clip1080.mp4 $a_decoder $a_x264"
command[b-codecs]="codecs_batch $work/b $b_workers $b_decoder $b_x264"
command[c-vemo]="vemo_case $work/c"
command[c-ffmpeg]="ffmpeg_batch $work/c $cores"
transcribe() { "$tools/vemo_transcribe" --device cpu "$model" "$work/speech.wav" --language en "$@"; }
command[d-auto]="transcribe"
command[d-one]="transcribe --threads 1"
command[d-spare]="transcribe --threads $((cores > 1 ? cores - 1 : 1))"
command[d-cli]="$whisper_cli -m $model -f $work/speech.wav -l en -np"
speech_names=()
if [ "$speech" = 1 ]; then
  speech_names=(d-auto d-one d-spare)
  [ -n "$whisper_cli" ] && speech_names+=(d-cli)
fi
export vemo tools model
export -f vemo_case transcribe
turn() { # names...; one timed run of each, in the order given
  for name in "$@"; do
    run_once "$name" bash -c "${command[$name]}"
  done
}

"$vemo" transcode "$work/b" --hw none -o "$work/out" 2>&1 >/dev/null |
  sed -n 's/.*cli: \(.*job(s).*\)$/bench: vemo on (b): \1/p' | head -1 >&2
echo "bench: warm-up, then $runs runs of each command on $cores hardware threads" >&2
for name in a-vemo a-ffmpeg a-codecs b-vemo b-ffmpeg-auto b-ffmpeg-2 b-codecs c-vemo c-ffmpeg \
  "${speech_names[@]}"; do
  run_once warmup bash -c "${command[$name]}"
done
load_before="$(cut -d" " -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    turn a-vemo a-ffmpeg a-codecs b-vemo b-ffmpeg-auto b-ffmpeg-2 b-codecs c-vemo c-ffmpeg \
      "${speech_names[@]}"
  else
    turn a-codecs a-ffmpeg a-vemo b-codecs b-ffmpeg-2 b-ffmpeg-auto b-vemo c-ffmpeg c-vemo \
      $(printf '%s\n' "${speech_names[@]}" | tac)
  fi
done
load_after="$(cut -d" " -f1-3 /proc/loadavg)"

read -r b_auto_wall _ < <(summary b-ffmpeg-auto)
read -r b_two_wall _ < <(summary b-ffmpeg-2)
b_ref=b-ffmpeg-auto
b_label="-P 8, own threads"
if awk -v a="$b_two_wall" -v b="$b_auto_wall" 'BEGIN { exit !(a < b) }'; then
  b_ref=b-ffmpeg-2
  b_label="-P 8, -threads 2"
fi

printf '\n%-26s %-20s | %8s %8s %6s %6s | %8s %8s %6s | %8s %8s %8s %6s %6s\n' \
  "case" "ffmpeg side" "wall v" "wall f" "ratio" "goal" "cpu v" "cpu f" "ratio" \
  "peak v" "largest" "sum f" "ratio" "goal"
row() { # label vemo_name ffmpeg_name ffmpeg_label wall_goal memory_goal
  local vw vc vm fw fc fl fs
  read -r vw vc vm _ _ < <(summary "$2")
  read -r fw fc fm fl fs < <(summary "$3")
  # A lone ffmpeg run has no batch: its peak is the process's own.
  [ "$fl" -eq 0 ] && fl="$fm"
  [ "$fs" -eq 0 ] && fs="$fm"
  local mem_ref="$fs"
  [ "$6" != "-" ] && mem_ref="$fl"
  printf '%-26s %-20s | %7.2fs %7.2fs %6s %6s | %7.2fs %7.2fs %6s | %5dMiB %5dMiB %5dMiB %6s %6s\n' \
    "$1" "$4" "$vw" "$fw" "$(paired "$2" "$3" 1)" "$([ "$5" != "-" ] && echo "<=$5" || echo "-")" "$vc" "$fc" "$(paired "$2" "$3" 2)" \
    "$((vm / 1024))" "$((fl / 1024))" "$((fs / 1024))" "$(ratio "$vm" "$mem_ref")" \
    "$([ "$6" != "-" ] && echo "<=$6" || echo "-")"
}
row "(a) 1 x 10 s 1080p" a-vemo a-ffmpeg "one run, own threads" 0.95 1.2
row "(b) 8 x 5 s 720p" b-vemo "$b_ref" "$b_label" 0.90 -
row "(c) 60 x 1 s 360p" c-vemo c-ffmpeg "-P $cores, own threads" 0.60 -
if [ "$speech" = 1 ]; then
  row "(d) speech, automatic" d-auto d-one "vemo, --threads 1" 1.00 -
  row "(d) speech, $((cores > 1 ? cores - 1 : 1)) threads" d-spare d-one "vemo, --threads 1" - -
  if [ -n "$whisper_cli" ]; then
    row "(d) speech, automatic" d-auto d-cli "whisper.cpp's CLI" - -
  else
    echo "(d) whisper.cpp's command-line program is not among the third-party sources"
  fi
fi
# What vemo spends beyond the codecs themselves, against what ffmpeg spends beyond them.
codecs_row() { # label vemo_name ffmpeg_name codecs_name threads
  local vc fc cw cc
  read -r _ vc _ < <(summary "$2")
  read -r _ fc _ < <(summary "$3")
  read -r cw cc _ < <(summary "$4")
  printf '%-26s %-20s | %7.2fs wall %7.2fs cpu | cpu beyond them: vemo %+.2fs (%s), ffmpeg %+.2fs (%s)\n' \
    "$1" "$5" "$cw" "$cc" "$(awk -v a="$vc" -v b="$cc" 'BEGIN {print a - b}')" \
    "$(paired "$2" "$4" 2)" "$(awk -v a="$fc" -v b="$cc" 'BEGIN {print a - b}')" \
    "$(paired "$3" "$4" 2)"
}
echo
echo "the codecs alone (decode, x264 and AAC into the null muxer at vemo's thread counts):"
codecs_row "(a) codecs alone" a-vemo a-ffmpeg a-codecs "$a_decoder + $a_x264 threads"
codecs_row "(b) codecs alone" b-vemo "$b_ref" b-codecs "$b_workers x ($b_decoder + $b_x264)"
read -r other_wall _ < <(summary "$([ "$b_ref" = b-ffmpeg-2 ] && echo b-ffmpeg-auto || echo b-ffmpeg-2)")
echo
echo "medians of $runs runs after a warm-up (ratios: medians of the paired runs' ratios), on" \
  "$cores hardware threads; (b)'s other ffmpeg" \
  "variant took ${other_wall}s"
echo "memory ratio: (a) against the ffmpeg process, (b) and (c) against the sum of the" \
  "parallel ffmpeg runs"
echo "load average before the timed runs: $load_before; after: $load_after"

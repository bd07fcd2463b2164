#!/usr/bin/env bash
# Times the edit pane as a user meets it:
#   - waveforms: the time until the waveforms of three 10-minute AAC sources have arrived in an
#     audio-only pane (vemo_edit_pane --audio-only --shot, which waits for them and saves one
#     grab) against three parallel `ffmpeg -ac 1 -ar 8000 -f f32le` decodes of the same files.
#     Goal: at most 1.2x.
#   - painting: a cached 1920x540 paint at zoom 1 and at zoom 15 (the preview tests'
#     EditWindowSlow case prints both). Goal: under 8 ms each (reported, not enforced).
# Uses only the ffmpeg tool, awk and the two programs. Runs each command once: the machine may be
# shared, compare the load averages printed before and after.
# Usage: bench/edit_pane.sh   (VEMO_BUILD_DIR selects the build, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
tool="$build/tests/tools/vemo_edit_pane"
tests="$build/preview/tests/vemo_preview_tests"
if [ ! -x "$tool" ] || [ ! -x "$tests" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
command -v ffmpeg >/dev/null || { echo "bench: ffmpeg is needed" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-edit-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { print $* }"; }
now() { date +%s.%N; }
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
for i in 1 2 3; do
  "${ff[@]}" -f lavfi -i "sine=frequency=$((200 * i)):sample_rate=44100:duration=600" \
    -ac 2 -c:a aac -b:a 96k "$work/src$i.m4a"
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

t0=$(now)
for i in 1 2 3; do
  "${ff[@]}" -i "$work/src$i.m4a" -ac 1 -ar 8000 -f f32le "$work/ref$i.raw" &
done
wait
t1=$(now)
reference=$(calc "$t1 - $t0")

t0=$(now)
QT_QPA_PLATFORM=offscreen "$tool" --audio-only --shot "$work/shot.png" \
  "$work/src1.m4a" "$work/src2.m4a" "$work/src3.m4a" >/dev/null 2>"$work/tool.err" ||
  { cat "$work/tool.err" >&2; exit 1; }
t1=$(now)
pane=$(calc "$t1 - $t0")
printf 'waveforms: pane %.2f s, ffmpeg %.2f s, ratio %.2f (goal <= 1.2)\n' \
  "$pane" "$reference" "$(calc "$pane / $reference")"

QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='EditWindowSlow.*' 2>/dev/null |
  grep '^paint' || echo "painting: the EditWindowSlow case did not run" >&2
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

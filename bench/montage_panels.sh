#!/usr/bin/env bash
# The montage editor's side panels on a large project (300 clips, 3,000 subtitle titles), through
# tests/tools/vemo_montage_window: a field applied (a transition duration typed and left), a
# keyframe added at the playhead, and an undo, each timed $N times (default 100) in one editor
# run; goal: every median and maximum under 50 ms. The resident memory after the 100 edits of the
# apply step (100 undo snapshots held) is reported beside the memory right after loading.
# Usage: bench/montage_panels.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VEMO_BUILD_DIR:-$root/build}}"
window_tool="$build/tests/tools/vemo_montage_window"
n="${N:-100}"
if [ ! -x "$window_tool" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-bench-panels-XXXXXX")"
trap 'rm -rf "$work"' EXIT
project="$work/project.vemo"
awk 'BEGIN {
  print "VEMO-MONTAGE 1"; print "name=bench"; print "width=1920"; print "height=1080"
  print "fps=30.000000"
  for (i = 0; i < 300; i++)
    printf "clip.begin\nsource=/media/clip_%03d.mp4\nin=0.000000\nout=4.000000\nspeed=1.000000\nclip.end\n", i
  print "transition.begin"; print "boundary=0"; print "type=fade"; print "duration=0.750000"
  print "transition.end"
  for (i = 0; i < 3000; i++)
    printf "title.begin\nkind=subtitle\ntext=Subtitle line number %d of the bench\nstart=%.3f\nend=%.3f\ntitle.end\n", i, i * 0.4, i * 0.4 + 0.35
}' >"$project"
# Boundary 0 carries a transition for the duration field.
steps="bench rss; page 2; select 475 0; bench apply $n; page 1; select 413 0;"
steps+=" bench keyframe $n; bench undo $n"
"$window_tool" --no-owner --no-offer --do "$steps" "$project" >"$work/run.log" \
  2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
grep '^bench \(apply\|keyframe\|undo\):' "$work/run.log"
awk -v n="$n" '
  /^bench rss:/ { base = $3 }
  /^bench (apply|keyframe|undo):/ {
    what = $2; med = $4; mx = $5; rss = $6
    sub(/median=/, "", med); sub(/max=/, "", mx); sub(/rss=/, "", rss)
    if (what == "apply:") after = rss
    if (med + 0 >= 50 || mx + 0 >= 50) slow = slow " " what
    count++
  }
  END {
    printf "memory: %d kB after loading, %d kB after %d edits\n", base, after, n
    if (count != 3) { print "bench: a step did not run"; exit 1 }
    if (slow != "") { print "bench: over 50 ms:" slow; exit 1 }
    print "bench: every step under 50 ms"
  }' "$work/run.log"

#!/usr/bin/env bash
# Times the montage timeline's paint as the editor meets it: a 2-hour project of 300 clips with
# cached thumbnails and waveforms, 40 titles, 20 audio clips and music, at 1920x260, at zoom 1 and
# 15, still and while playing (the view scrolling along). Goal: median paint at most 8 ms, and no
# heap allocation per waveform column (the allocation count per paint stays far below the
# ~1900 columns a row has). Runs once: the machine may be shared, compare the load averages.
# Usage: bench/timeline_paint.sh [paints]   (VEMO_BUILD_DIR selects the build, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
tool="$build/tests/tools/vemo_timeline_paint_bench"
if [ ! -x "$tool" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen "$tool" --size 1920x260 --paints "${1:-100}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

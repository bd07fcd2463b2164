#!/usr/bin/env bash
# The desktop program starts no BLAS thread before a translation runs: OpenBLAS's pthread build
# starts one per processor when it loads, whether the translator or FFmpeg's own dependencies
# bring it in, so the check holds in builds with and without the third-party sources. Counts the program's threads once it has started
# (offscreen, private data folder) and again in a run where OpenBLAS is told to use one thread,
# which starts none; the two counts must match (within one, for a worker Qt may start late).
# Usage: tests/blas_idle_startup_test.sh <vemo-studio>. Exit 0 passed, 1 failed, 77 skipped (a
# program that does not load OpenBLAS, or a machine with fewer than 4 processors, where the
# counts cannot tell the two apart).
set -euo pipefail
studio="$(realpath "${1:?usage: blas_idle_startup_test.sh <vemo-studio>}")"
if [ "$(nproc)" -lt 4 ]; then echo "skip: fewer than 4 processors"; exit 77; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-blas-start-XXXXXX")"
pid=""
stop() { [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; pid=""; }
trap 'stop; rm -rf "$work"' EXIT

# Starts the program with the extra environment given, waits for its first log line and a
# settling second, prints its thread count and whether OpenBLAS is mapped, and ends it.
count_threads() { # [NAME=VALUE ...]
  local data="$work/data$#"
  rm -rf "$data"
  mkdir -p "$data/config/vemo"
  # The daily update check is not due, so no run asks a real server.
  printf 'UpdateCheckedAt=%s\n' "$(date +%s)" >"$data/config/vemo/state.ini"
  env QT_QPA_PLATFORM=offscreen VEMO_DATA_DIR="$data" XDG_CONFIG_HOME="$data/config" \
    VEMO_SKIP_SETUP_WIZARD=1 "$@" "$studio" >"$work/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 400); do
    [ -s "$data/vemo/gui.log" ] && break
    sleep 0.05
  done
  [ -s "$data/vemo/gui.log" ] || { echo "FAIL: the program wrote no log line" >&2; exit 1; }
  sleep 1
  local threads blas=no
  threads="$(ls "/proc/$pid/task" | wc -l)"
  grep -q libopenblas "/proc/$pid/maps" && blas=yes
  stop
  echo "$threads $blas"
}

quiet_run="$(count_threads OPENBLAS_NUM_THREADS=1)"
normal_run="$(count_threads)"
read -r quiet _ <<<"$quiet_run"
read -r normal normal_blas <<<"$normal_run"
echo "threads after start-up: $normal (OpenBLAS told to use one thread: $quiet)"
if [ "$normal_blas" != yes ]; then echo "skip: OpenBLAS is not among the program's libraries"; exit 77; fi
if [ "$normal" -gt $((quiet + 1)) ]; then
  echo "FAIL: $((normal - quiet)) more threads than without BLAS threads" >&2
  exit 1
fi
echo "passed"

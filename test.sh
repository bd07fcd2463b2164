#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (CTest), then the quick tests
# once more under AddressSanitizer, and the tests that start worker threads under
# ThreadSanitizer. `./test.sh quick` runs the quick set only, without the sanitizer passes.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
jobs="$(nproc)"

# A private sound server with a null sink, so the tests that play through the sound device have
# one on a machine without a sound card: our own child in its own runtime folder, never the
# system's daemon. When it cannot start, those tests skip.
pulse_dir="$(mktemp -d /tmp/vemo-pa-XXXXXX)"
pulse_pid=""
keepalive_pid=""
stop_pulse() {
  if [ -n "$keepalive_pid" ]; then
    kill "$keepalive_pid" 2>/dev/null || true
    wait "$keepalive_pid" 2>/dev/null || true
    keepalive_pid=""
  fi
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
    pulse_pid=""
  fi
}
trap 'stop_pulse; rm -rf "$pulse_dir"' EXIT
start_pulse() {
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null || return 1
  mkdir -p -m 700 "$pulse_dir/run" "$pulse_dir/home"
  env XDG_RUNTIME_DIR="$pulse_dir/run" HOME="$pulse_dir/home" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --log-target=file:"$pulse_dir/pulse.log" \
    -L module-null-sink -L module-native-protocol-unix </dev/null >/dev/null 2>&1 &
  pulse_pid=$!
  local server="unix:$pulse_dir/run/pulse/native" cookie="$pulse_dir/home/.config/pulse/cookie"
  for _ in $(seq 100); do
    if env PULSE_SERVER="$server" PULSE_COOKIE="$cookie" pactl info >/dev/null 2>&1; then
      export PULSE_SERVER="$server" PULSE_COOKIE="$cookie"
      # An idle null sink sleeps in blocks of two seconds and holds up a stream that joins it
      # for the rest of the block; a sound card does not. A silent low-latency stream keeps the
      # blocks short, and the first long block ends before the tests begin.
      pacat --playback --latency-msec=20 --raw --format=s16le --rate=48000 --channels=2 \
        /dev/zero </dev/null >/dev/null 2>&1 &
      keepalive_pid=$!
      sleep 2.5
      return 0
    fi
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
# The sound server is asked for: its client library now and then aborts a finished test process
# at exit (an assertion inside libpulse as Qt's sound back end is torn down), which fails a run
# whose tests all passed. Without it the sound-device tests skip.
if [ "${VEMO_TEST_SOUND_SERVER:-0}" != "1" ]; then
  echo "test.sh: no private sound server (VEMO_TEST_SOUND_SERVER=1 starts one); the sound-device tests skip" >&2
elif ! start_pulse; then
  echo "test.sh: the private sound server did not start; the sound-device tests skip" >&2
  [ -f "$pulse_dir/pulse.log" ] && tail -n 5 "$pulse_dir/pulse.log" >&2
  stop_pulse
fi
if [ "${1:-}" = "quick" ]; then
  ctest --test-dir "$root/build" -LE slow --output-on-failure -j "$jobs"
  exit 0
fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# Colour drawings solve their pencil colours on worker threads: those tests run once more under
# ThreadSanitizer (only their program is built there; they paint on plain pixel arrays, no Qt).
tsan="$root/build-tsan"
if [ ! -f "$tsan/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$tsan" -G Ninja -DVEMO_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >&2
fi
cmake --build "$tsan" --target vemo_artist_tests --parallel "$jobs" >&2
TSAN_OPTIONS=halt_on_error=1 "$tsan/artist/tests/vemo_artist_tests" \
  --gtest_filter='Unmixing.*:StrokePasses.*:ClosingPass.*'

# The sanitizer build skips the long encodes ("slow" tests), which the plain pass above covers.
sanitized_labels='engine|model|platform|shell|graphics|render|captions|artist|preview|app|montage_ui'
VEMO_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DVEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
  ctest --test-dir "$root/build-asan" -L "$sanitized_labels" -LE slow --output-on-failure -j "$jobs"

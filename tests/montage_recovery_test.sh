#!/usr/bin/env bash
# Kill and recover, as a user meets it: `vemo-studio p.vemo`, an edit by keys (Right x10, S splits
# the clip), the 30 s autosave writes "autosave.vemo" and "autosave.meta", then SIGKILL. Started
# again without a file, the montage workspace opened from the File menu asks to recover; Yes
# restores the edit as unsaved (" *" in the title) and Ctrl+S writes both clips to p.vemo
# without a dialog and removes the recovery files; No (asked from a copy of the same files)
# removes them at once. Runs under xvfb-run and drives the windows with xdotool.
# With "signal": the same edit, then SIGTERM at once, long before any autosave: the program ends
# with status 0 after writing the recovery files, and the next start offers them.
# Usage: tests/montage_recovery_test.sh <vemo-studio> [signal]. Exit 0 passed, 1 failed, 77
# skipped (no xvfb-run, xdotool or ffmpeg).
set -euo pipefail
studio="$(realpath "${1:?usage: montage_recovery_test.sh <vemo-studio> [signal]}")"
mode="${2:-kill}"
for needed in xvfb-run xdotool ffmpeg; do
  command -v "$needed" >/dev/null || { echo "skip: $needed is missing"; exit 77; }
done

# Qt's accessibility bridge under Xvfb asks the session bus; without one, libdbus would start
# one through dbus-launch, which now and then never answers. No test reaches the user's own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/vemo-tests"

if [ -z "${VEMO_RECOVERY_INSIDE:-}" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-recovery-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  export VEMO_RECOVERY_INSIDE="$work"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$studio" "$mode"
  exit $?
fi

work="$VEMO_RECOVERY_INSIDE"
export VEMO_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/config" VEMO_SKIP_SETUP_WIZARD=1
recovery="$VEMO_DATA_DIR/vemo/recovery"
fail() { echo "FAIL: $*" >&2; exit 1; }
pid=""
stop() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; pid=""; }
trap stop EXIT

ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=s=320x180:r=25:d=4" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/clip.mp4"
printf 'VEMO-MONTAGE 1\nname=recover me\nwidth=320\nheight=180\nfps=25.000000\n' >"$work/p.vemo"
printf 'clip.begin\nsource=%s\nin=0.000000\nout=4.000000\nspeed=1.000000\nclip.end\n' \
  "$work/clip.mp4" >>"$work/p.vemo"
cp "$work/p.vemo" "$work/original.vemo"

# The first window whose name matches, within `seconds` times the test caps' scale (a loaded
# machine starts the program slowly; the scale is CTest's, as test.sh sets it).
wait_scale="${VEMO_TEST_TIMEOUT_SCALE:-1}"
find_window() { # regex seconds
  local i
  for ((i = 0; i < $2 * 10 * wait_scale; i++)); do
    local id
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
keys() { # window keys...
  local window="$1"
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.3
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.05
  done
}
editor_title='^Vemo Montage Studio — '

# Opens the montage workspace from the converter's File menu; prints the question box's id.
open_workspace_and_wait_question() {
  local main
  main="$(find_window '^Vemo Media Studio' 60)" || fail "the converter window did not open"
  sleep 1
  # A click on the menu bar's first entry opens File; its third command opens the workspace.
  xdotool mousemove --window "$main" 30 10 click 1
  sleep 0.5
  xdotool key Down Down Down Return
  find_window '^Vemo Montage Studio$' 15 || fail "no recovery question"
}

# Started without a file: the workspace asks to recover, Yes brings the edit back as unsaved.
start_and_recover() {
  "$studio" >"$work/run2.log" 2>&1 &
  pid=$!
  box="$(open_workspace_and_wait_question)"
  keys "$box" alt+y
  editor="$(find_window "$editor_title" 10)" || fail "the editor is gone"
  sleep 0.5
  case "$(xdotool getwindowname "$editor")" in
  *" *") ;;
  *) fail "the recovered project is not marked as unsaved: $(xdotool getwindowname "$editor")" ;;
  esac
}

# `vemo-studio p.vemo` and the edit: Right x10, S splits the clip.
edit_opened_project() {
  "$studio" "$work/p.vemo" >"$work/run1.log" 2>&1 &
  pid=$!
  editor="$(find_window "$editor_title" 60)" || fail "the editor did not open"
  sleep 1
  keys "$editor" Right Right Right Right Right Right Right Right Right Right s
}

if [ "$mode" = signal ]; then
  edit_opened_project
  sleep 0.5
  [ ! -e "$recovery/autosave.vemo" ] || fail "an autosave came before the signal"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
  [ -f "$recovery/autosave.vemo" ] && [ -f "$recovery/autosave.meta" ] ||
    fail "SIGTERM left no recovery files"
  [ "$(grep -c '^clip.begin' "$recovery/autosave.vemo")" = 2 ] || fail "the recovery lacks the split"
  cmp -s "$work/p.vemo" "$work/original.vemo" || fail "the project file changed"
  start_and_recover
  stop
  echo "PASS: SIGTERM writes the recovery files"
  exit 0
fi

# 1. Named on the command line: edit, wait for the autosave, kill.
edit_opened_project
for ((i = 0; i < 450; i++)); do
  [ -f "$recovery/autosave.vemo" ] && [ -f "$recovery/autosave.meta" ] && break
  sleep 0.1
done
[ -f "$recovery/autosave.vemo" ] || fail "no autosave within 45 s"
sleep 0.5
[ "$(grep -c '^clip.begin' "$recovery/autosave.vemo")" = 2 ] || fail "the autosave lacks the split"
stop
cp -r "$recovery" "$work/recovery-copy"
cmp -s "$work/p.vemo" "$work/original.vemo" || fail "the project file changed before saving"

# 2. Started again: Yes, then Ctrl+S.
start_and_recover
keys "$editor" ctrl+s
sleep 1
[ "$(grep -c '^clip.begin' "$work/p.vemo")" = 2 ] || fail "Ctrl+S did not write both clips"
[ ! -e "$recovery/autosave.vemo" ] && [ ! -e "$recovery/autosave.meta" ] ||
  fail "the recovery files stayed after saving"
case "$(xdotool getwindowname "$editor")" in
*" *") fail "still marked as unsaved after Ctrl+S" ;;
esac
stop

# 3. The same copy again: No deletes it at once.
cp "$work/recovery-copy/autosave.vemo" "$work/recovery-copy/autosave.meta" "$recovery/"
"$studio" >"$work/run3.log" 2>&1 &
pid=$!
box="$(open_workspace_and_wait_question)"
keys "$box" Return # No is the default button
sleep 0.5
[ ! -e "$recovery/autosave.vemo" ] || fail "No kept the recovery files"
stop
echo "PASS: kill and recover"

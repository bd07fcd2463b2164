#!/usr/bin/env bash
# The montage editor's dialogs driven through vemo_montage_window's d: commands, one script per
# dialog: Live effects (two rows ticked, OK: the clip's button counts them), Font file (the rows
# of a two-font folder, one chosen, OK), Image path and Writing cursor (a black square traced,
# the cursor typed), Artist drawing (0.5 s keeps it open, 30 s and OK starts the render, which
# Esc cancels; the dialog then opens on 30), New slide (0.4 s keeps it open, 1 s and OK adds the
# slide), Esc cancelling, a d: command with no dialog open and
# a dialog left unanswered for 10 s.
# Usage: montage_dialogs_test.sh <vemo_montage_window>. Exit 0 passed, 1 failed, 77 skipped (no
# ffmpeg or no DejaVu fonts).
set -uo pipefail
tool="$(realpath "${1:?usage: montage_dialogs_test.sh <vemo_montage_window>}")"
command -v ffmpeg >/dev/null || { echo "skip: ffmpeg is missing"; exit 77; }
dejavu=/usr/share/fonts/truetype/dejavu
[ -f "$dejavu/DejaVuSans.ttf" ] && [ -f "$dejavu/DejaVuSans-Bold.ttf" ] ||
  { echo "skip: no DejaVu Sans fonts"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-dialogs-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen VEMO_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" XDG_CACHE_HOME="$work/cache"
mkdir -p "$work/fonts" "$work/run" && chmod 700 "$work/run"
cp "$dejavu/DejaVuSans.ttf" "$dejavu/DejaVuSans-Bold.ttf" "$work/fonts/"
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache/fontconfig</cachedir></fontconfig>
EOF
export FONTCONFIG_FILE="$work/fonts.conf"

ffmpeg -v error -f lavfi -i testsrc2=size=320x180:rate=30 -t 2 -c:v libx264 "$work/clip.mp4" &&
  ffmpeg -v error -f lavfi -i color=white:s=320x240 \
    -vf "drawbox=x=100:y=60:w=120:h=120:color=black:t=fill" -frames:v 1 "$work/square.png" ||
  { echo "FAIL: cannot make the media"; exit 1; }
project="$work/p.vemo"
"$tool" --no-offer --do "import $work/clip.mp4" --save "$project" >/dev/null 2>&1 ||
  { echo "FAIL: cannot make the project"; exit 1; }

failures=0
# run <name> <exit code> <tool argument>...: the tool on the project, its output kept for expect.
run() {
  name="$1"
  local code="$2" rc
  shift 2
  out="$("$tool" --no-offer "$@" "$project" 2>"$work/$name.err")"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit $rc, not $code"
}
# expect <line, a basic regex>...: each printed by the last run.
expect() {
  local line
  for line in "$@"; do
    grep -qx -- "$line" <<<"$out" || fail "no line \"$line\""
  done
}
fail() {
  echo "FAIL $name: $1"
  failures=$((failures + 1))
  echo "--- printed:"; echo "$out"; cat "$work/$name.err"
}
t=$'\t'

run live-effects 0 --do "page 1; select 413 0; click 438; d:panel; d:tick 315 0; d:tick 315 2; \
  d:panel; d:click 1; show 438"
expect "dialog: Live effects" "row${t}315${t}0${t}0${t}Moving gradient" \
  "row${t}315${t}2${t}1${t}Moving waves" "438: Live effects (2)" "undo: 1"

run font-file 0 --do "page 3; click 481; click 491; d:panel; d:choose 421 1; d:click 1; show 490"
expect "dialog: Font file" "row${t}421${t}0${t}1${t}DejaVu Sans" \
  "row${t}421${t}1${t}0${t}DejaVu Sans Bold" "490: $work/fonts/DejaVuSans-Bold.ttf"

run path-detail 0 --pick "$work/square.png" --do "page 3; click 481; click 499; d:panel; \
  d:slide 100 10; d:click 1; d:panel; d:type 100 |; d:click 1; show 486"
expect "dialog: Image path" "ctl${t}100${t}1${t}1${t}[0-9 ]*${t}5" "dialog: Writing cursor" \
  "486: |" "undo: 3"

run artist 0 --pick "$work/square.png" --pick "$work/square.png" --do "page 1; click 440; \
  d:type 401 0.5; d:click 1; d:panel; d:type 401 30; d:click 1; d:key Esc; click 440; d:panel; \
  d:key Esc"
expect "dialog: Artist drawing" "ctl${t}401${t}1${t}1${t}[0-9 ]*${t}0.5" \
  "ctl${t}401${t}1${t}1${t}[0-9 ]*${t}30" "undo: 0"

run slide 0 --do "page 1; click 420; d:type 305 0.4; d:click 1; d:panel; d:type 305 1; \
  d:type 307 Hello; d:click 1"
expect "dialog: New slide" "ctl${t}305${t}1${t}1${t}[0-9 ]*${t}0.4" "undo: 2"

run esc-cancels 0 --do "page 1; select 413 0; click 438; d:tick 315 0; d:key Esc; show 438"
expect "438: Live effects" "undo: 0"

run no-dialog 1 --do "page 1; d:click 1; show 438"
expect "error: d:click: no dialog is open"

run unanswered 1 --do "page 1; select 413 0; click 438; d:tick 315 0"
expect "error: no answer to the dialog \"Live effects\" within 10 s" "undo: 0"

[ "$failures" -eq 0 ] && echo "passed" || exit 1

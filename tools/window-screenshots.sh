#!/usr/bin/env bash
# Drives the real Velmora under Xvfb with a window manager (openbox) and no platform theme,
# by keyboard only, and saves three pictures to docs/:
#   window-picker.png     the folder picker, a path typed into it
#   window-selected.png   after Enter: "Selected: <path>" in the window
#   window-progress.png   a long "Generate Site" with its progress indicator
#   window-short.png      a 1000x400 window, focus tabbed to the card's button
#   tools/window-screenshots.sh [build-dir]    (default build/release)
# Needs Xvfb, openbox, xdotool, xwd (x11-apps) and netpbm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
case $build in /*) ;; *) build=$top/$build ;; esac
docs=$top/docs

for tool in Xvfb openbox xdotool xwd xwdtopnm pamscale pnmtopng python3; do
  command -v "$tool" >/dev/null || { echo "window-screenshots.sh: $tool is missing" >&2; exit 1; }
done
cmake --build "$build" --target velmora

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$top/tools/lib/wait-for.sh"

# A notes folder without subfolders, and one large enough that generating it takes a while.
mkdir -p "$work/home/Documents/Archive" "$work/home/Documents/Notes" "$work/home/Documents/Many"
printf '# Welcome\n\nThese notes become a small website.\n' >"$work/home/Documents/Notes/Welcome.md"
printf '# Travel Plans\n\n- Lisbon in May\n' >"$work/home/Documents/Notes/Travel Plans.md"
python3 - "$work/home/Documents/Many" <<'PY'
import sys
for i in range(30000):
    with open(f"{sys.argv[1]}/note {i:05}.md", "w") as f:
        f.write(f"# Note {i}\n\nSome *text* for note {i}, with a [link](https://example.org).\n")
PY

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp &
pids+=($!)
export DISPLAY=$display
wait_for 60 "Xvfb" xdotool getdisplaygeometry
openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 60 "openbox" xdotool search --class openbox
unset QT_QPA_PLATFORMTHEME

# shot NAME: the whole screen, window frames included, at three quarters of its size.
shot() {
  xwd -silent -root | xwdtopnm 2>/dev/null | pamscale 0.75 | pnmtopng >"$docs/$1"
  echo "saved docs/$1"
}
# shot_window NAME ID: one window's own content. The dialog's window has another depth than
# the root window, and a picture of the root shows it black.
shot_window() {
  xwd -silent -id "$2" | xwdtopnm 2>/dev/null | pnmtopng >"$docs/$1"
  echo "saved docs/$1"
}

# start LOG: a fresh Velmora; sets $window to its window.
start() {
  HOME=$work/home QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    "$build/src/app/velmora" >"$work/$1" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 60 "the Velmora window" find_window
  xdotool windowmove "$window" 20 20 windowactivate --sync "$window"
}
find_window() { window=$(xdotool search --onlyvisible --name '^Velmora$' | head -1); [ -n "$window" ]; }
stop() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; }

# 1. The picker: Tab to the folder button, Space opens it in Documents; type a path, Enter.
start picker.log
xdotool key Tab space
find_dialog() { dialog=$(xdotool search --onlyvisible --name '^Choose Markdown folder$' | head -1); [ -n "$dialog" ]; }
wait_for 60 "the folder dialog" find_dialog
sleep 0.5 # the dialog lists the folder
xdotool type --delay 20 "$work/home/Documents/Notes"
sleep 0.3 # the completer settles
shot_window window-picker.png "$dialog"
xdotool key Return
wait_for 60 "the folder to be picked" grep -q '^Selected Directory: ' "$work/picker.log"
sleep 0.3 # the message bar fades in
shot window-selected.png
stop

# 2. Progress: a long "Generate Site", pictured once a few thousand pages are written.
start progress.log
xdotool type --delay 5 "$work/home/Documents/Many"
xdotool key Tab Tab space
wait_for 60 "a few thousand pages" \
  bash -c "[ \$(grep -c '^Created HTML file' '$work/progress.log') -gt 3000 ]"
shot window-progress.png
wait_for 60 "the site to be generated" grep -q '^Generated URLs:' "$work/progress.log"
stop

# 3. A short window: Tab to the card's button below the fold, with the message bar showing.
start short.log
xdotool windowsize --sync "$window" 1000 400
xdotool type --delay 5 "$work/home/Documents/Notes"
xdotool key Tab Tab space
wait_for 60 "the site to be generated" grep -q '^Generated URLs:' "$work/short.log"
xdotool key Tab
sleep 0.4 # the scroll and the focus ring settle
shot window-short.png
stop

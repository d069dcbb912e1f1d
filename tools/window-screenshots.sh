#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the real Velmora under Xvfb with a window manager (openbox) and no platform theme,
# by keyboard only, and saves these pictures to docs/:
#   window-picker.png     the folder picker, a path typed into it
#   window-selected.png   after Enter: "Selected: <path>" in the window
#   window-progress.png   a long "Generate Site" with its progress indicator
#   window-short.png      a 1000x400 window, focus tabbed to the card's button
#   window-light.png      a site generated with Ctrl+Return on a desktop that prefers light
#   window-dark.png       the same on a desktop that prefers dark
#   tools/window-screenshots.sh [build-dir]    (default build/release)
# Needs Xvfb, openbox, xdotool, xwd (x11-apps), netpbm and dbus-daemon; the desktop's light or
# dark preference comes from a stand-in portal on a private session bus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
case $build in /*) ;; *) build=$top/$build ;; esac
docs=$top/docs

for tool in Xvfb openbox xdotool xwd xwdtopnm pamscale pnmtopng python3 dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "window-screenshots.sh: $tool is missing" >&2; exit 1; }
done
cmake --build "$build" --target velmora velmora_settings_portal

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

# 4. Light and dark: a private session bus whose stand-in portal says which the desktop
# prefers; two notes generated with Ctrl+Return, the message showing; Ctrl+Q quits.
# desktop_prefers VALUE: 1 dark, 2 light.
desktop_prefers() {
  dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >"$work/bus-$1"
  wait_for 10 "a private session bus" bash -c "[ \$(wc -l <'$work/bus-$1') -ge 2 ]"
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus-$1")
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$(sed -n 2p "$work/bus-$1")")
  "$build/tests/support/velmora_settings_portal" "$1" >"$work/portal-$1" &
  pids+=($!)
  wait_for 10 "the stand-in portal" grep -q ready "$work/portal-$1"
}
for appearance in light:2 dark:1; do
  name=${appearance%:*}
  desktop_prefers "${appearance#*:}"
  start "$name.log"
  xdotool type --delay 5 "$work/home/Documents/Notes"
  xdotool key ctrl+Return
  wait_for 60 "the site to be generated" grep -q '^Generated URLs:' "$work/$name.log"
  sleep 0.4 # the message bar fades in
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pamscale 0.6 | pnmtopng >"$docs/window-$name.png"
  echo "saved docs/window-$name.png"
  xdotool key ctrl+q
  wait_for 30 "Ctrl+Q to quit Velmora" bash -c "! kill -0 $app_pid"
  echo "Ctrl+Q quit Velmora ($name)"
done

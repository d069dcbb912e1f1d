#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real Velmora under Xvfb, types a notes folder into the path field, presses
# "Generate Site" with the keyboard and saves the window to docs/screenshot.png.
#   tools/screenshot.sh [build-dir]      (default build/release; velmora is brought up to date)
# Needs Xvfb, xdotool, xwd (x11-apps) and netpbm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
case $build in /*) ;; *) build=$top/$build ;; esac
out=$top/docs/screenshot.png

for tool in Xvfb xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$top" && cmake --preset release -B "$build")
fi
cmake --build "$build" --target velmora

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A small notes folder to generate a site from.
notes=$work/Notes
mkdir -p "$notes" "$work/home"
printf '# Welcome\n\nThese notes become a small website.\n' >"$notes/Welcome.md"
printf '# Travel Plans\n\n- Lisbon in May\n- Porto in June\n' >"$notes/Travel Plans.md"

source "$top/tools/lib/wait-for.sh"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1000x760x24 -nolisten tcp &
xvfb_pid=$!
export DISPLAY=$display
wait_for 20 "Xvfb" xdotool getdisplaygeometry

# The software scene graph: Xvfb offers no GPU, and the style needs none.
HOME=$work/home QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
  "$build/src/app/velmora" >"$work/velmora.log" 2>&1 &
app_pid=$!

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Velmora$' | head -1); [ -n "$window" ]; }
wait_for 20 "the Velmora window" find_window
xdotool windowmove "$window" 0 0 windowfocus --sync "$window"

# The path field has focus at start; Tab twice reaches "Generate Site", Space presses it.
xdotool type --delay 15 "$notes"
xdotool key Tab Tab space
wait_for 20 "the site to be generated" grep -q '^Generated URLs:' "$work/velmora.log"
sleep 1 # let the card and the message bar finish fading in
mkdir -p "$(dirname "$out")"
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
echo "screenshot saved to $out"

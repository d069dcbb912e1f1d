#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up benchmark: time to first frame and peak resident memory of Velmora against an
# empty Qt Quick window (target: within x1.30 of it) and against a window with only
# Velmora's start-up texts, all built here and run alternately under one Xvfb display: once
# with Qt's default scene graph (OpenGL; Mesa's llvmpipe under Xvfb), once with the software one.
# Every program sees a private session bus on which a stand-in desktop portal answers the
# appearance setting, as a Linux desktop's does (COLOR_SCHEME: 1 dark, 2 light, 0 none; "none"
# starts no portal, so Velmora's question meets an empty bus).
#   bench/startup/run.sh [build-dir] [runs] [COLOR_SCHEME|none]   (defaults: build/release, 15, 1)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
runs=${2:-15}
color_scheme=${3:-1}
case $build in /*) ;; *) build=$top/$build ;; esac

for tool in Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
(cd "$top" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --target velmora velmora_bare_window velmora_text_window \
  velmora_settings_portal

work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
portal_pid=""
cleanup() {
  [ -n "$portal_pid" ] && kill "$portal_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$top/tools/lib/xvfb.sh"
start_xvfb 1280x900

export QT_QPA_PLATFORM=xcb HOME=$work TMPDIR=$work

source "$top/tools/lib/wait-for.sh"
# The private bus prints its address, then its process id, once it listens.
dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >"$work/bus"
bus_started() { [ "$(wc -l <"$work/bus")" -ge 2 ]; }
wait_for 10 "the private session bus" bus_started
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
bus_pid=$(sed -n 2p "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
if [ "$color_scheme" != none ]; then
  "$build/tests/support/velmora_settings_portal" "$color_scheme" >"$work/portal" &
  portal_pid=$!
  wait_for 10 "the stand-in portal" grep -q ready "$work/portal"
fi
echo "== desktop portal: color-scheme $color_scheme"
for backend in default software; do
  echo "== scene graph: $backend"
  if [ "$backend" = default ]; then unset QT_QUICK_BACKEND; else export QT_QUICK_BACKEND=$backend; fi
  python3 "$top/bench/startup/measure.py" "$runs" \
    "velmora=$build/src/app/velmora" \
    "bare-window=$build/bench/startup/velmora_bare_window" \
    "text-window=$build/bench/startup/velmora_text_window"
done

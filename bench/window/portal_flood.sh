#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A desktop portal flooding its appearance setting at the real Velmora window: Xvfb with
# openbox, a private session bus and on it velmora_portal_flood, which answers light, then
# signals SettingChanged COUNT times over SECONDS (alternating dark and light, ending dark).
# Reported, before and after the flood: Velmora's resident size and how long Ctrl+O takes to
# show the folder dialog; after it, whether the window shows the last value (dark) and if not
# how long until it does, the CPU time Velmora spends in the 5 s after the flood, and how long
# Ctrl+Q takes to end it.
# Targets: the key answered within 1 s of the flood's end, the resident size within 10 MB of
# where it started.
#   bench/window/portal_flood.sh [build-dir] [count] [seconds]   (defaults: build/release, 100000, 60)
# QT_QUICK_BACKEND=software picks the software scene graph (default: Qt's, llvmpipe under Xvfb).
# Velmora binds no port here, but as any run of it on a shared machine, it may be run inside
# `unshare -n bash -c 'ip link set lo up; bench/window/portal_flood.sh'`.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
count=${2:-100000}
seconds=${3:-60}
case $build in /*) ;; *) build=$top/$build ;; esac

for tool in Xvfb openbox xdotool import dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "portal_flood.sh: $tool is missing" >&2; exit 1; }
done
cmake --build "$build" --target velmora velmora_portal_flood >/dev/null

work=$(mktemp -d)
xvfb_pid=""
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$top/tools/lib/xvfb.sh"
source "$top/tools/lib/wait-for.sh"
start_xvfb 1280x900
openbox >/dev/null 2>&1 &
pids+=($!)
export QT_QPA_PLATFORM=xcb HOME=$work TMPDIR=$work

dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >"$work/bus"
wait_for 10 "the private session bus" bash -c "[ \$(wc -l <'$work/bus') -ge 2 ]"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(sed -n 2p "$work/bus")")

# The portal floods on a line written to this pipe, held open here.
mkfifo "$work/go"
exec 3<>"$work/go"
"$build/bench/window/velmora_portal_flood" "$count" "$seconds" <"$work/go" >"$work/portal" &
pids+=($!)
wait_for 10 "the flooding portal" grep -q ready "$work/portal"

"$build/src/app/velmora" >"$work/velmora.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
find_window() { window=$(xdotool search --onlyvisible --name '^Velmora$' | head -1); [ -n "$window" ]; }
wait_for 30 "Velmora's window" find_window

now_ms() { echo $(($(date +%s%N) / 1000000)); }
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$app_pid/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
# The window's background, 20 pixels in from its lower left corner, as "dark" or "light".
scheme() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  width=${geometry%x*} height=${geometry#*x}
  import -window "$window" -crop "1x1+20+$((height - 20))" -depth 8 txt:- |
    awk 'NR == 2 { gsub(/[()]/, "", $2); split($2, c, ","); print (c[1] + c[2] + c[3] < 384 ? "dark" : "light") }'
}
# Waits (polling every 20 ms, at most LIMIT seconds) until COMMAND succeeds; prints the
# milliseconds it took from START (ms), or "over LIMIT s".
ms_until() {
  local start=$1 limit=$2; shift 2
  local deadline=$((start + limit * 1000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if "$@" >/dev/null 2>&1; then echo "$(($(now_ms) - start)) ms"; return; fi
    sleep 0.02
  done
  echo "over $limit s"
}
dialog_shown() { xdotool search --onlyvisible --name '^Choose Markdown folder$'; }
dialog_gone() { ! dialog_shown; }
is_dark() { [ "$(scheme)" = dark ]; }
is_light() { [ "$(scheme)" = light ]; }
# Ctrl+O in the window: milliseconds until the folder dialog shows; Escape closes it again.
key_answer() {
  local start
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  start=$(now_ms)
  xdotool key ctrl+o
  ms_until "$start" 300 dialog_shown
  xdotool key Escape
  wait_for 30 "the folder dialog to close" dialog_gone
}

wait_for 10 "the window to show light" is_light
echo "== $count SettingChanged signals over $seconds s; scene graph: ${QT_QUICK_BACKEND:-default}"
echo "window before the flood: $(scheme)"
echo "Ctrl+O to the folder dialog before the flood (its first opening): $(key_answer)"
sleep 1 # a benchmark: let the window settle before its size is read
echo "Ctrl+O to the folder dialog before the flood: $(key_answer)"
sleep 1
echo "resident size before the flood: $(rss_mib) MiB"

echo flood >&3
peak=0
while ! grep -q '^flooded' "$work/portal"; do
  rss=$(rss_mib)
  peak=$(awk -v a="$peak" -v b="$rss" 'BEGIN { print (b > a ? b : a) }')
  sleep 0.25
done
flood_end=$(now_ms)
ticks_at_end=$(cpu_ticks)
echo "portal: $(grep '^flooded' "$work/portal")"
echo "resident size during the flood, highest sampled: $peak MiB"
echo "Ctrl+O to the folder dialog after the flood: $(key_answer) (from the flood's end: $(($(now_ms) - flood_end)) ms with Escape)"
shown=$(scheme)
echo "window $(($(now_ms) - flood_end)) ms after the flood's end: $shown"
[ "$shown" = dark ] || echo "window dark (the last value), from the flood's end: $(ms_until "$flood_end" 300 is_dark)"
echo "resident size after the flood: $(rss_mib) MiB"
remaining=$((flood_end + 5000 - $(now_ms)))
[ "$remaining" -gt 0 ] && sleep "$(awk -v ms="$remaining" 'BEGIN { print ms / 1000 }')"
ticks=$(($(cpu_ticks) - ticks_at_end))
echo "CPU time in the first ~5 s after the flood: $((ticks * 1000 / $(getconf CLK_TCK))) ms"
echo "resident size 5 s after the flood: $(rss_mib) MiB"
xdotool windowactivate --sync "$window" 2>/dev/null || true
start=$(now_ms)
xdotool key ctrl+q
echo "Ctrl+Q to Velmora's end: $(ms_until "$start" 300 bash -c "! kill -0 $app_pid")"

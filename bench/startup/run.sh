#!/usr/bin/env bash
# Start-up benchmark: time to first frame and peak resident memory of Velmora against an
# empty Qt Quick window (target: within x1.30 of it) and against a window with only
# Velmora's start-up texts, all built here and run alternately under one Xvfb display: once
# with Qt's default scene graph (OpenGL; Mesa's llvmpipe under Xvfb), once with the software one.
#   bench/startup/run.sh [build-dir] [runs]     (defaults: build/release, 15)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
runs=${2:-15}
case $build in /*) ;; *) build=$top/$build ;; esac

command -v Xvfb >/dev/null || { echo "run.sh: Xvfb is missing" >&2; exit 1; }
(cd "$top" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --target velmora velmora_bare_window velmora_text_window

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((190 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

export DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work TMPDIR=$work
for backend in default software; do
  echo "== scene graph: $backend"
  if [ "$backend" = default ]; then unset QT_QUICK_BACKEND; else export QT_QUICK_BACKEND=$backend; fi
  python3 "$top/bench/startup/measure.py" "$runs" \
    "velmora=$build/src/app/velmora" \
    "bare-window=$build/bench/startup/velmora_bare_window" \
    "text-window=$build/bench/startup/velmora_text_window"
done

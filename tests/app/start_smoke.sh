#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real velmora offscreen and waits for its first frame: proof that its QML
# modules, resources and icon font load. Fails on an early exit, on no frame within the
# limit, or on any QML warning printed before the frame.
#   start_smoke.sh PATH-TO-VELMORA
set -uo pipefail
velmora=$1
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

HOME=$work QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true" \
  "$velmora" >"$work/out" 2>"$work/err" &
pid=$!

for _ in $(seq 300); do
  if grep -q 'Frame rendered' "$work/err"; then
    if grep -E 'qrc:|file:|TypeError|ReferenceError|Binding loop' "$work/err"; then
      echo "velmora started with QML warnings" >&2
      exit 1
    fi
    echo "velmora rendered its first frame"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "velmora exited before its first frame (status $?):" >&2
    cat "$work/err" >&2
    pid=""
    exit 1
  fi
  sleep 0.1
done
echo "velmora showed no frame within 30 s" >&2
cat "$work/err" >&2
exit 1

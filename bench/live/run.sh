#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live regeneration benchmark: from a note's write to the last rename of its regeneration
# (median and worst of 20 saves, in place and by rename) at 100, 1,000 and 10,000 notes
# (target: median at most 20 ms at 10,000), then the CPU the watching costs over an idle
# period at 10,000 notes (target: none) and the heap its live state holds.
#   bench/live/run.sh [build-dir] [idle-seconds]     (defaults: build/release, 300)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
idle=${2:-300}
case $build in /*) ;; *) build=$top/$build ;; esac

(cd "$top" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --target velmora_live_bench

# The corpus maker lives beside the repository (MAKE_CORPUS names another).
maker=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.py}
[ -f "$maker" ] || maker=/work/shared/bench/make-corpus.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for files in 100 1000 10000; do
  python3 "$maker" "$work/notes-$files" --files "$files" >/dev/null
  seconds=0
  [ "$files" = 10000 ] && seconds=$idle
  python3 "$top/bench/live/measure.py" "$build/bench/live/velmora_live_bench" \
    "$work/notes-$files" 20 "$seconds"
done

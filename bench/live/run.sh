#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live regeneration benchmark: Generate Site's time, a save made right after Preview (while the
# live state may still be in the making), then from a note's write to the last rename of its
# regeneration (median and worst of 20 saves, in place and by rename), with the resident size
# after Generate Site, once the live state is made and after the saves; by default at 1,000 and
# 10,000 notes, or at the counts given (100000 takes minutes: its corpus is 681 MB). Then the
# CPU the watching costs over an idle period at the last count (target: none).
#   bench/live/run.sh [build-dir] [idle-seconds] [COUNT...]     (defaults: build/release, 300)
# A corpus already written can stand in for make-corpus.py's: CORPUS_<COUNT>=folder (copied).
# FOLLOW=looks follows the notes by looks on a timer alone, as on a network folder with no
# events, and times the saves and the idle CPU that way.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
idle=${2:-300}
shift 2 || shift $#
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
last=${counts[${#counts[@]}-1]}
case $build in /*) ;; *) build=$top/$build ;; esac

(cd "$top" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --target velmora_live_bench

# The corpus maker lives beside the repository (MAKE_CORPUS names another).
maker=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.py}
[ -f "$maker" ] || maker=/work/shared/bench/make-corpus.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for files in "${counts[@]}"; do
  given=CORPUS_$files
  if [ -n "${!given:-}" ]; then
    cp -a "${!given}" "$work/notes-$files"
  else
    python3 "$maker" "$work/notes-$files" --files "$files" >/dev/null
  fi
  seconds=0
  [ "$files" = "$last" ] && seconds=$idle
  python3 "$top/bench/live/measure.py" "$build/bench/live/velmora_live_bench" \
    "$work/notes-$files" 20 "$seconds"
done

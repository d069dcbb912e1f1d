#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's "Generate Site" against the bare generate sequence: 30,000 notes regenerated
# over an existing site, alternately pressed in Velmora's window (Xvfb, the software scene
# graph, as bench/startup runs) and run as the sequence alone. Target: the window within
# 1.15x the sequence, in wall time and in CPU time (medians).
#   bench/window/run.sh [build-dir] [rounds] [notes]     (defaults: build/release, 5, 30000)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
rounds=${2:-5}
files=${3:-30000}
case $build in /*) ;; *) build=$top/$build ;; esac

command -v Xvfb >/dev/null || { echo "run.sh: Xvfb is missing" >&2; exit 1; }
(cd "$top" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --target velmora_window_generate_bench
bench=$build/bench/window/velmora_window_generate_bench
maker=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.py}
[ -f "$maker" ] || maker=/work/shared/bench/make-corpus.py

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$top/tools/lib/xvfb.sh"
start_xvfb 1280x900
export QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software HOME=$work

python3 "$maker" "$work/notes" --files "$files" >/dev/null
"$bench" sequence "$work/notes" >/dev/null # the existing site every round writes over
for round in $(seq "$rounds"); do
  for mode in sequence window; do
    "$bench" "$mode" "$work/notes" | grep -E '^(sequence|window) wall' | tee -a "$work/times"
  done
done
python3 - "$work/times" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    mode, _, wall, _, _, cpu, _ = line.split()
    runs.setdefault(mode, []).append((float(wall), float(cpu)))
med = {m: (statistics.median(w for w, _ in r), statistics.median(c for _, c in r)) for m, r in runs.items()}
for m, (w, c) in med.items():
    print(f"{m:8} median wall {w:.2f} s, cpu {c:.2f} s")
w = med["window"][0] / med["sequence"][0]
c = med["window"][1] / med["sequence"][1]
print(f"window / sequence: wall {w:.2f}x, cpu {c:.2f}x (target at most 1.15x)")
PY

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the live site benchmark in Release and times one note's update at 100, 1,000 and
# 10,000 notes taken from the generate benchmark's corpus (written first if missing).
#   bench/live_site/run.sh [COUNT...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
corpus=${TMPDIR:-/tmp}/velmora-corpus-10000

(cd "$top" && cmake --preset bench >/dev/null)
cmake --build "$top/build/bench" --target velmora_live_site_bench
if [ ! -d "$corpus" ]; then
  for shared in "$top/../shared" "$top/../../shared"; do
    [ -f "$shared/bench/make-corpus.py" ] && break
  done
  python3 "$shared/bench/make-corpus.py" "$corpus" --files 10000
fi
"$top/build/bench/bench/live_site/velmora_live_site_bench" "$corpus" "$@"

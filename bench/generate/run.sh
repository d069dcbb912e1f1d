#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the generate benchmark in Release, writes the benchmark corpus of 10,000 notes
# (about 50 MB) and times generation against its floor.
#   bench/generate/run.sh [FILES]        (ROUNDS=N for other than five rounds of each)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
files=${1:-10000}
corpus=${TMPDIR:-/tmp}/velmora-corpus-$files

(cd "$top" && cmake --preset bench >/dev/null)
cmake --build "$top/build/bench" --target velmora_generate_bench
if [ ! -d "$corpus" ]; then
  # The shared folder sits beside the main checkout, two levels up from a worktree.
  for shared in "$top/../shared" "$top/../../shared"; do
    [ -f "$shared/bench/make-corpus.py" ] && break
  done
  python3 "$shared/bench/make-corpus.py" "$corpus" --files "$files"
fi
# Five alternating rounds: on a shared machine one round in three can be a quarter slower.
"$top/build/bench/bench/generate/velmora_generate_bench" "$corpus" "${ROUNDS:-5}"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# From a note's save to the new text in an open Chromium tab, at 100, 1,000 and 10,000 notes,
# twenty saves in place and twenty by rename each; then the server's CPU time over idle minutes
# with the tab open. Needs node, npm and Debian's Chromium; builds what it runs.
# Usage: bench/live/browser/run.sh [BUILD_DIR] [NOTE_COUNT...]
#   IDLE_SECONDS (default 300) sets the idle span, measured at the first count; MAKE_CORPUS
#   names the corpus writer (default: make-corpus.py of the shared bench folder beside the
#   checkout).
# Each count runs twice: the whole chain with bench/live/velmora_live_bench (watcher, live
# regeneration, server), then the server's share alone (announce to new text) with the browser
# test's server.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=${1:-$top/build/release}
shift || true
case $build in /*) ;; *) build=$top/$build ;; esac
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 1000 10000)
idle=${IDLE_SECONDS:-300}
corpus_script=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.py}
[ -f "$corpus_script" ] || corpus_script=/work/shared/bench/make-corpus.py
app=$build/bench/live/velmora_live_bench
site_server=$build/tests/e2e/velmora_e2e_site

cmake --build "$build" --target velmora_live_bench velmora_e2e_site >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/node"
cp "$here/package.json" "$here/package-lock.json" "$here/save_to_tab.mjs" "$work/node/"
(cd "$work/node" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)

echo "Peers, from a save to the new text: 0.66-0.97 s at 1,000 notes, about 3 s at 10,000."
for count in "${counts[@]}"; do
  corpus=${TMPDIR:-/tmp}/velmora-corpus-$count
  [ -d "$corpus" ] || python3 "$corpus_script" "$corpus" --files "$count"
  if [ -x "$app" ]; then
    notes=$work/app-$count/notes
    mkdir -p "$notes" && cp -r "$corpus/." "$notes/"
    node "$work/node/save_to_tab.mjs" --app "$app" --notes "$notes" --idle-seconds "$idle"
    idle=0
  else
    echo "missing $app: the whole chain is not measured" >&2
  fi
  if [ -x "$site_server" ]; then
    notes=$work/server-$count/notes
    mkdir -p "$notes" && cp -r "$corpus/." "$notes/"
    node "$work/node/save_to_tab.mjs" --site-server "$site_server" --notes "$notes"
  fi
done

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# From a note's save to its new text painted in an open tab, in Chromium, Firefox ESR and
# WebKitGTK, with eight tabs of the site open (the note's and seven others), at 100, 1,000 and
# 10,000 notes: per engine, median and worst of twenty saves in place and twenty by rename, timed
# by the page's clock, how many the tab took in place and how many by reload, and for those in
# place the share of each step (server update, channel message, fetch, patch, paint); then the
# server's CPU time over idle minutes with the first engine's tabs open. Needs node, npm and
# Debian's chromium, firefox-esr, webkit2gtk-driver and xvfb; builds what it runs. Run it inside
# an empty network namespace (unshare -n, loopback up) so the pages' stylesheet fails at once in
# every engine.
# Usage: bench/live/browser/run.sh [BUILD_DIR] [NOTE_COUNT...]
#   IDLE_SECONDS (default 300) sets the idle span, measured at the first count; ENGINES (default
#   chromium,firefox,webkit) picks the engines; MAKE_CORPUS names the corpus writer (default:
#   make-corpus.py of the shared bench folder beside the checkout).
# Each count runs twice: the whole chain with bench/live/velmora_live_bench (watcher, live
# regeneration, server), then the server's share alone (announce to new text) with the browser
# test's server. The engines are started as the browser test starts them (tests/e2e/engines.mjs),
# with its packages (tests/e2e/package-lock.json).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=${1:-$top/build/release}
shift || true
case $build in /*) ;; *) build=$top/$build ;; esac
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 1000 10000)
idle=${IDLE_SECONDS:-300}
engine_list=${ENGINES:-chromium,firefox,webkit}
corpus_script=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.py}
[ -f "$corpus_script" ] || corpus_script=/work/shared/bench/make-corpus.py
app=$build/bench/live/velmora_live_bench
site_server=$build/tests/e2e/velmora_e2e_site

cmake --build "$build" --target velmora_live_bench velmora_e2e_site >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/node"
cp "$top/tests/e2e/package.json" "$top/tests/e2e/package-lock.json" "$top/tests/e2e/engines.mjs" \
  "$here/save_to_tab.mjs" "$work/node/"
(cd "$work/node" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)

echo "Peers, from a save to the new text: 0.66-0.97 s at 1,000 notes, about 3 s at 10,000."
for count in "${counts[@]}"; do
  corpus=${TMPDIR:-/tmp}/velmora-corpus-$count
  [ -d "$corpus" ] || python3 "$corpus_script" "$corpus" --files "$count"
  if [ -x "$app" ]; then
    notes=$work/app-$count/notes
    mkdir -p "$notes" && cp -r "$corpus/." "$notes/"
    node "$work/node/save_to_tab.mjs" --app "$app" --notes "$notes" --idle-seconds "$idle" \
      --engines "$engine_list"
    idle=0
  else
    echo "missing $app: the whole chain is not measured" >&2
  fi
  if [ -x "$site_server" ]; then
    notes=$work/server-$count/notes
    mkdir -p "$notes" && cp -r "$corpus/." "$notes/"
    node "$work/node/save_to_tab.mjs" --site-server "$site_server" --notes "$notes" \
      --engines "$engine_list"
  fi
done

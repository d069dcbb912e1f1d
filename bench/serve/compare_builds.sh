#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds of velmora_serve_bench side by side on one 6 KB page: wrk loads each in turn for
# several short rounds, so both see the same machine, and prints per round the requests a second
# and the server's CPU time per request (user + system, from /proc), then the median of each.
# CPU time per request is the steadier figure on a shared machine: a neighbour's load lowers the
# throughput but not the work done per request. Needs wrk and python3. Run it inside its own
# network namespace:
#   unshare -n bash -c 'ip link set lo up; bench/serve/compare_builds.sh BUILD_A BUILD_B'
# Usage: bench/serve/compare_builds.sh BUILD_A BUILD_B [ROUNDS] [SECONDS]
set -euo pipefail

[ $# -ge 2 ] || { sed -n '2,10p' "$0"; exit 2; }
rounds=${3:-8}
seconds=${4:-5}
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
binaries=("$1/bench/serve/velmora_serve_bench" "$2/bench/serve/velmora_serve_bench")
ports=(18471 18472)
for bin in "${binaries[@]}"; do
  [ -x "$bin" ] || { echo "missing $bin: build velmora_serve_bench first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
mkdir -p "$site/pages"
{
  printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Bench</title></head><body>\n'
  for i in $(seq 1 200); do printf '<p>Paragraph %03d of the page.</p>\n' "$i"; done
} > "$site/pages/bench.html"
truncate -s 6144 "$site/pages/bench.html"
path=/pages/bench.html

for i in 0 1; do
  "${binaries[$i]}" "$site" "${ports[$i]}" > /dev/null &
  pids+=($!)
done
for port in "${ports[@]}"; do
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port$path" && break
    sleep 0.05 # the server is still starting
  done
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One round against server I: prints requests a second and microseconds of CPU per request.
measure() {
  local before after out
  before=$(cpu_ticks "${pids[$1]}")
  out=$(wrk -t1 -c16 -d"${seconds}s" "http://127.0.0.1:${ports[$1]}$path")
  after=$(cpu_ticks "${pids[$1]}")
  if grep -q "Socket errors\|Non-2xx" <<<"$out"; then
    echo "some answers were errors: the figures do not count" >&2
    exit 1
  fi
  awk -v t="$ticks" -v d=$((after - before)) '
    /Requests\/sec/ { rps = $2 }
    /requests in/ { n = $1 }
    END { printf "%.0f %.1f\n", rps, d / t * 1e6 / n }' <<<"$out"
}

echo "wrk -t1 -c16 -d${seconds}s, $rounds alternating rounds: A=$1 B=$2"
: > "$work/a"
: > "$work/b"
for round in $(seq 1 "$rounds"); do
  read -r ra ca < <(measure 0)
  read -r rb cb < <(measure 1)
  echo "$ra $ca" >> "$work/a"
  echo "$rb $cb" >> "$work/b"
  echo "round $round: A $ra requests/s, $ca us CPU/request; B $rb requests/s, $cb us CPU/request"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for side in a b; do
  rps=$(cut -d' ' -f1 "$work/$side" | median)
  cpu=$(cut -d' ' -f2 "$work/$side" | median)
  echo "median ${side^^}: $rps requests/s, $cpu us CPU/request"
done

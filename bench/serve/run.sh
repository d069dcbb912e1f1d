#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves one 6 KB page with velmora_serve_bench and with nginx (one worker) on loopback ports,
# loads each with wrk, measures resident memory with 1,000 idle connections, and prints the
# figures and the ratio. Needs nginx, wrk and python3; build the benchmark preset first:
#   cmake --preset bench && cmake --build --preset bench --target velmora_serve_bench
# Usage: bench/serve/run.sh [BUILD_DIR] [VELMORA_PORT] [NGINX_PORT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/bench}
velmora_port=${2:-18461}
nginx_port=${3:-18462}
server_bin=$build/bench/serve/velmora_serve_bench
[ -x "$server_bin" ] || { echo "missing $server_bin: build velmora_serve_bench first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is not installed" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work" # nginx's worker runs as an unprivileged user and must read the site
velmora_pid=""
nginx_pid=""
cleanup() {
  [ -n "$velmora_pid" ] && kill -INT "$velmora_pid" 2>/dev/null && wait "$velmora_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The site: a 6 KB HTML page like the generator writes.
site=$work/site
mkdir -p "$site/pages" "$work/nginx-temp"
{
  printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Bench</title></head><body>\n'
  for i in $(seq 1 200); do printf '<p>Paragraph %03d of the page.</p>\n' "$i"; done
} > "$site/pages/bench.html"
truncate -s 6144 "$site/pages/bench.html"
cp "$site/pages/bench.html" "$site/index.html"
path=/pages/bench.html

cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  default_type text/html;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $site;
  }
}
CONF

wait_for_port() {
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1$path" && return 0
    sleep 0.05
  done
  echo "nothing answers on port $1" >&2
  exit 1
}

"$server_bin" "$site" "$velmora_port" > "$work/velmora.log" &
velmora_pid=$!
nginx -e "$work/nginx-error.log" -c "$work/nginx.conf" &
nginx_pid=$!
wait_for_port "$velmora_port"
wait_for_port "$nginx_port"

# The worker is nginx's serving process; its master only supervises.
nginx_worker=$(pgrep -P "$nginx_pid" | head -n 1)

requests_per_second() {
  wrk -t1 -c16 -d10s "http://127.0.0.1:$1$path" | tee "$work/wrk-$1-$2.txt" | awk '/Requests\/sec/ { print $2 }'
}

# The machine is shared, so the two servers take turns for a few rounds and the median counts.
rounds=${ROUNDS:-3}
echo "wrk -t1 -c16 -d10s on a $(stat -c %s "$site$path")-byte page, $rounds alternating rounds"
ratios=()
for round in $(seq 1 "$rounds"); do
  v=$(requests_per_second "$velmora_port" "$round")
  n=$(requests_per_second "$nginx_port" "$round")
  r=$(awk -v v="$v" -v n="$n" 'BEGIN { printf "%.3f", v / n }')
  ratios+=("$r $v $n")
  echo "round $round: velmora $v requests/s, nginx (one worker) $n requests/s, ratio $r"
done
if grep -H "Socket errors\|Non-2xx" "$work"/wrk-*.txt; then
  echo "some answers were errors: the figures above do not count" >&2
  exit 1
fi
read -r ratio v n < <(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
echo "median round: velmora $v requests/s, nginx $n requests/s, ratio velmora/nginx $ratio"

echo "memory with 1000 idle keep-alive connections:"
printf 'velmora: '; python3 "$here/idle_memory.py" "$velmora_pid" "$velmora_port" "$path" 1000
printf 'nginx:   '; python3 "$here/idle_memory.py" "$nginx_worker" "$nginx_port" "$path" 1000

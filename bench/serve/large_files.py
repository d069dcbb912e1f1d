#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Large downloads against the preview server, with a small-page probe running alongside.

Usage: large_files.py SERVER_BINARY [PORT] [DOWNLOADS] [SIZE_MIB]

Writes a site with a 6 KB index page and a SIZE_MIB (default 1024) file, starts SERVER_BINARY
(velmora_serve_bench) on it, starts DOWNLOADS (default 8) concurrent downloads of the large file
with curl, and meanwhile asks for the small page on a new connection
every 100 ms. Prints the server's peak resident memory (VmHWM), the probe's latencies and
whether every download arrived whole (curl fails a transfer that ends short of its length; the
tests check the bytes themselves). Run it inside its own network namespace:
  unshare -n bash -c 'ip link set lo up; python3 bench/serve/large_files.py BUILD/bench/serve/velmora_serve_bench'
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

from bench_server import running_server, status_kib


PAGE = (b"<!DOCTYPE html><html><body>" + b"<p>A paragraph of the page.</p>\n" * 200)[:6144]


def write_site(folder, size_mib):
    os.makedirs(folder)
    with open(os.path.join(folder, "index.html"), "wb") as out:
        out.write(PAGE)
    block = os.urandom(1 << 20)
    with open(os.path.join(folder, "large.html"), "wb") as out:
        for _ in range(size_mib):
            out.write(block)
    return str(size_mib << 20)


def probe_once(port):
    began = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(b"GET /index.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    if not data.startswith(b"HTTP/1.1 200") or data.partition(b"\r\n\r\n")[2] != PAGE:
        raise RuntimeError("the probe got no whole page: %r" % data[:300])
    return time.monotonic() - began


def download(port, results, index):
    command = ["curl", "-sS", "--fail", "-o", "/dev/null", "-w", "%{size_download}",
               f"http://127.0.0.1:{port}/large.html"]
    began = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    results[index] = (done.returncode, done.stdout.strip(), done.stderr.strip(),
                      time.monotonic() - began)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 18463
    downloads = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    size_mib = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
    with tempfile.TemporaryDirectory(prefix="velmora-large-") as work:
        site = os.path.join(work, "site")
        expected = write_site(site, size_mib)
        with running_server([binary, site, str(port)], port) as server:
            return measure(server, port, downloads, size_mib, expected)


def measure(server, port, downloads, size_mib, expected):
    rss_before = status_kib(server.pid, "VmRSS")

    results = [None] * downloads
    threads = [threading.Thread(target=download, args=(port, results, i))
               for i in range(downloads)]
    for thread in threads:
        thread.start()
    latencies = []
    while any(thread.is_alive() for thread in threads):
        latencies.append(probe_once(port))
        time.sleep(0.1)  # the probe's own pace
    for thread in threads:
        thread.join()

    peak = status_kib(server.pid, "VmHWM")
    whole = [r[0] == 0 and r[1] == expected for r in results]
    latencies.sort()
    print(f"{downloads} downloads of a {size_mib} MiB file, small-page probe every 100 ms")
    print(f"server resident memory: {rss_before / 1024:.1f} MiB before, "
          f"peak (VmHWM) {peak / 1024:.1f} MiB")
    print(f"probe: {len(latencies)} requests, median {latencies[len(latencies) // 2] * 1000:.1f} ms, "
          f"worst {latencies[-1] * 1000:.1f} ms")
    for i, (code, digest, error, seconds) in enumerate(results):
        state = "whole" if whole[i] else f"BROKEN (exit {code}, {error or digest} bytes)"
        print(f"download {i + 1}: {seconds:.1f} s, {state}")
    print("every download arrived whole" if all(whole) else "SOME DOWNLOADS WERE CUT OFF")
    return 0 if all(whole) else 1


if __name__ == "__main__":
    sys.exit(main())

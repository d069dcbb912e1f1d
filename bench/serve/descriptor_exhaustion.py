#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A new client against the preview server when the server has run out of descriptors.

Usage: descriptor_exhaustion.py SERVER_BINARY [PORT] [LIMIT] [IDLE]

Starts SERVER_BINARY (velmora_serve_bench) under a descriptor limit of LIMIT (default 128, soft
and hard), opens IDLE (default 300) connections that send nothing and hold them, then connects
one more client and asks for the index page. Prints how long that client waited for its answer
and the answer's status, and how the idle connections the server closed meanwhile were closed:
told "408 Request Timeout" first, or without a word. Run it inside its own network namespace:
  unshare -n bash -c 'ip link set lo up; python3 bench/serve/descriptor_exhaustion.py BUILD/bench/serve/velmora_serve_bench'
"""
import os
import select
import socket
import sys
import tempfile
import time

from bench_server import running_server


def ask(port, path):
    began = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(f"GET {path} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    return time.monotonic() - began, data.split(b"\r\n", 1)[0].decode(errors="replace")


def closed_by_server(connections):
    """How many of the connections the server answered 408, and how many it closed without a
    word, going by what they can read now."""
    readable, _, _ = select.select(connections, [], [], 0.5)
    told, silent = 0, 0
    for sock in readable:
        try:
            data = sock.recv(4096)
        except ConnectionResetError:
            data = b""
        if data.startswith(b"HTTP/1.1 408 "):
            told += 1
        elif not data:
            silent += 1
    return told, silent


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 18464
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 128
    idle_count = int(sys.argv[4]) if len(sys.argv) > 4 else 300
    with tempfile.TemporaryDirectory(prefix="velmora-fds-") as work:
        site = os.path.join(work, "site")
        os.makedirs(site)
        with open(os.path.join(site, "index.html"), "w") as out:
            out.write("<p>index</p>\n")
        limited = ["prlimit", f"--nofile={limit}:{limit}", "--", binary, site, str(port)]
        with running_server(limited, port):
            return measure(port, limit, idle_count)


def measure(port, limit, idle_count):
    idle = []
    try:
        for _ in range(idle_count):
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=10))
        time.sleep(0.5)  # let the server accept what it can before the newcomer comes
        waited, status = ask(port, "/")
        told, silent = closed_by_server(idle)
        print(f"server descriptor limit {limit}, {idle_count} idle connections held")
        print(f"new client answered '{status}' after {waited * 1000:.1f} ms")
        print(f"idle connections closed by then: {told} answered 408 first, {silent} without a word")
        return 0 if status.endswith("200 OK") and silent == 0 else 1
    finally:
        for sock in idle:
            sock.close()


if __name__ == "__main__":
    sys.exit(main())

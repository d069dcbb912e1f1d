#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A burst of clients far beyond the preview server's connection cap.

Usage: connection_burst.py SERVER_BINARY [PORT] [CLIENTS] [DELAY]

Starts SERVER_BINARY (velmora_serve_bench) on a one-page site, connects CLIENTS (default 3000)
sockets at once, waits DELAY seconds (default 2: longer than the server's newcomer grace, so
the silent ones are made to give their places up), then sends a GET on every one of them and
reads every answer. Clients keep their connection open after the answer, as browsers do. Prints
how many got 200, how many 503 (with Retry-After), how many 408 (closed for sending nothing in
time), and how many anything else: an empty reply (closed or reset before a whole answer),
another status or no answer within the wait. It exits 1 unless every client got 200, 503 or
408. Each client needs a descriptor here too, so raise the limit first; run it inside its own
network namespace:
  unshare -n bash -c 'ip link set lo up; ulimit -n 20000; python3 bench/serve/connection_burst.py BUILD/bench/serve/velmora_serve_bench'
"""
import collections
import os
import resource
import selectors
import socket
import sys
import tempfile
import time

from bench_server import running_server

REQUEST = b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"
WAIT_SECONDS = 120


def answer_status(data):
    """The status of a whole answer in `data`, or None while it is incomplete."""
    head_end = data.find(b"\r\n\r\n")
    if head_end < 0:
        return None
    lines = data[:head_end].decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    if len(data) < head_end + 4 + int(fields.get("content-length", "0")):
        return None
    status = lines[0].split(" ")[1]
    if status == "503" and "retry-after" not in fields:
        return "503 without Retry-After"
    return status


def connect_all(count, port):
    clients = []
    for _ in range(count):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.connect_ex(("127.0.0.1", port))
        clients.append(sock)
    with selectors.DefaultSelector() as selector:
        for sock in clients:
            selector.register(sock, selectors.EVENT_WRITE)
        pending = len(clients)
        while pending:
            for key, _ in selector.select(timeout=WAIT_SECONDS):
                selector.unregister(key.fileobj)
                pending -= 1
    return clients


def read_answers(clients):
    """Reads until every client has a whole answer or its connection ended."""
    outcome = {}
    data = collections.defaultdict(bytes)
    deadline = time.monotonic() + WAIT_SECONDS
    with selectors.DefaultSelector() as selector:
        for sock in clients:
            selector.register(sock, selectors.EVENT_READ)
        while len(outcome) < len(clients) and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=1):
                sock = key.fileobj
                try:
                    chunk = sock.recv(65536)
                except ConnectionResetError:
                    chunk = b""
                data[sock] += chunk
                status = answer_status(data[sock])
                if status is None and chunk:
                    continue
                outcome[sock] = status or ("empty reply" if not data[sock] else "cut short")
                selector.unregister(sock)
    for sock in clients:
        outcome.setdefault(sock, f"no answer within {WAIT_SECONDS} s")
    return outcome


def measure(port, count, delay):
    began = time.monotonic()
    clients = connect_all(count, port)
    connected = time.monotonic()
    time.sleep(delay)  # the clients' own silence, which the server must answer
    sent = time.monotonic()
    for sock in clients:
        sock.setblocking(True)
        sock.sendall(REQUEST)
        sock.setblocking(False)
    outcome = read_answers(clients)
    finished = time.monotonic()
    for sock in clients:
        sock.close()
    split = collections.Counter(outcome.values())
    print(f"{count} clients: connected in {connected - began:.2f} s, sent {delay:g} s later, "
          f"all answered or ended {finished - sent:.2f} s after the requests")
    for status, number in sorted(split.items()):
        print(f"  {status}: {number}")
    return 0 if set(split) <= {"200", "503", "408"} else 1


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 18465
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else 2.0
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard < count + 64:
        sys.exit(f"{count} clients need a descriptor limit above {count + 64}; it is {hard}")
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with tempfile.TemporaryDirectory(prefix="velmora-burst-") as work:
        site = os.path.join(work, "site")
        os.makedirs(site)
        with open(os.path.join(site, "index.html"), "w") as out:
            out.write("<p>index</p>\n")
        with running_server([binary, site, str(port)], port):
            return measure(port, count, delay)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Browser navigations of a large page whose clients stop reading, against the preview server.

Usage: slow_navigations.py SERVER_BINARY [PORT] [CLIENTS] [PAGE_BYTES] [HOLD_SECONDS]

Writes a site with a small index page and a PAGE_BYTES (default 4,000,000) HTML page, starts
SERVER_BINARY (velmora_serve_bench) on it and opens CLIENTS (default 300) connections that each
ask for the large page as a browser's navigation ("Sec-Fetch-Dest: document", so the live script
is spliced in), read its first bytes and then stop reading for HOLD_SECONDS (default 5).
Meanwhile a probe asks for the small page on a new connection every 50 ms. Then the clients
close, and once the server has closed its ends it is left idle for a moment. Prints the
server's resident size (VmRSS) idle, at its highest while the clients hold (sampled, and VmHWM
over its whole life) and after they left, the probe's latencies, and checks that one slow client
that does read gets the page with the script before its last "</body>". Run it inside its own
network namespace:
  unshare -n bash -c 'ip link set lo up; ulimit -n 4096; python3 bench/serve/slow_navigations.py BUILD/bench/serve/velmora_serve_bench'
"""
import os
import socket
import sys
import tempfile
import time

from bench_server import read_answer, running_server, status_kib

SMALL = b"<!DOCTYPE html><html><body><p>index</p></body></html>\n"


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def write_site(folder, size):
    os.makedirs(folder)
    with open(os.path.join(folder, "index.html"), "wb") as out:
        out.write(SMALL)
    head = b"<!DOCTYPE html><html><head><title>Large</title></head><body>\n"
    tail = b"</body></html>\n"
    line = b"<p>A paragraph of a long page, repeated to make it large.</p>\n"
    body = (line * (size // len(line) + 1))[: size - len(head) - len(tail)]
    with open(os.path.join(folder, "large.html"), "wb") as out:
        out.write(head + body + tail)


def navigation(port):
    return (f"GET /large.html HTTP/1.1\r\nHost: localhost:{port}\r\n"
            "Sec-Fetch-Dest: document\r\n\r\n").encode()


def probe_once(port):
    began = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(b"GET /index.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
        _, body = read_answer(sock)
    if body != SMALL:
        raise RuntimeError("the probe got another page")
    return time.monotonic() - began


def check_one_reader(port, site):
    with open(os.path.join(site, "large.html"), "rb") as page:
        original = page.read()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(navigation(port))
        _, body = read_answer(sock)
    place = original.lower().rfind(b"</body>")
    script_length = len(body) - len(original)
    script = body[place:place + script_length]
    whole = (body[:place] == original[:place] and body[place + script_length:] == original[place:]
             and script.startswith(b"<script>") and script.endswith(b"</script>\n"))
    return whole, script_length


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 18466
    clients = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 4_000_000
    hold = float(sys.argv[5]) if len(sys.argv) > 5 else 5.0
    with tempfile.TemporaryDirectory(prefix="velmora-slow-") as work:
        site = os.path.join(work, "site")
        write_site(site, size)
        with running_server([binary, site, str(port)], port) as server:
            return measure(server.pid, port, site, clients, size, hold)


def measure(pid, port, site, count, size, hold):
    whole, script_length = check_one_reader(port, site)
    probe_once(port)
    time.sleep(1)  # the server's idle state, with the page once served
    idle_kib = status_kib(pid, "VmRSS")
    idle_fds = open_descriptors(pid)

    readers = []
    for _ in range(count):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # a slow client's window
        sock.connect(("127.0.0.1", port))
        sock.sendall(navigation(port))
        readers.append(sock)
    for sock in readers:
        sock.recv(1024)  # the answer has begun; the rest stays unread
    latencies = []
    peak_kib = 0
    began = time.monotonic()
    ends = began + hold
    while time.monotonic() < ends:
        latencies.append((probe_once(port), time.monotonic() - began))
        peak_kib = max(peak_kib, status_kib(pid, "VmRSS"))
        time.sleep(0.05)  # the probe's own pace
    hwm_kib = status_kib(pid, "VmHWM")
    for sock in readers:
        sock.close()
    deadline = time.monotonic() + 30
    while open_descriptors(pid) > idle_fds and time.monotonic() < deadline:
        time.sleep(0.05)  # the server closing its ends as it notices the clients left
    time.sleep(1)
    after_kib = status_kib(pid, "VmRSS")

    latencies.sort()
    worst, worst_at = latencies[-1]
    print(f"{count} navigations of a {size}-byte page whose clients stop reading, held {hold:g} s")
    print(f"one reading client got the page whole with a {script_length}-byte script before "
          f"its last </body>: {'yes' if whole else 'NO'}")
    print(f"server resident: idle {idle_kib / 1024:.1f} MiB, highest sampled while held "
          f"{peak_kib / 1024:.1f} MiB (VmHWM {hwm_kib / 1024:.1f} MiB), "
          f"after they left {after_kib / 1024:.1f} MiB")
    print(f"small-page probe: {len(latencies)} requests, median "
          f"{latencies[len(latencies) // 2][0] * 1000:.1f} ms, worst {worst * 1000:.1f} ms "
          f"({worst_at:.2f} s after the clients had all begun reading)")
    return 0 if whole and hwm_kib < 160 * 1024 and worst < 0.1 else 1


if __name__ == "__main__":
    sys.exit(main())

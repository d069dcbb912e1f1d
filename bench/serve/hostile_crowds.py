#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Slowloris, slow-body and slow-read crowds against the preview server, and a newcomer's wait.

Usage: hostile_crowds.py SERVER_BINARY [PORT] [ATTACK_SECONDS] [CROWDS] [LIMITS] [ATTACKS]

For each attack (slowloris: a header trickled a line a second; slowbody: a body announced as
1 MB and sent a byte a second; slowread: a 4 MB page read 32 bytes a second through a 4 KB
window), each crowd size (CROWDS, default "1000,2000") and each descriptor limit of the server
(LIMITS, default "1024,default": prlimit --nofile=1024:1024, or the limit this shell gives, which
the server raises to its hard limit), starts SERVER_BINARY (velmora_serve_bench) on a fresh site,
opens the crowd as fast as it can and keeps it at that size for ATTACK_SECONDS (default 20): an
attacker the server closes or refuses comes back a second later. Meanwhile a newcomer asks for the
small page on a new connection every 200 ms. Then the crowd goes, and the server is left idle for
30 s. Prints, per run: the newcomer's worst wait for an answer and how many got 200, 503 or
nothing within 10 s; the server's open descriptors idle, at their highest and 30 s after; its
resident size idle and 30 s after, with their ratio. Targets: every newcomer answered (200 or
503) within 3 s, and 30 s after at most 1.5 times the idle size. Exits 1 when a run misses one.
The crowd needs more descriptors than the server: this script raises its own soft limit to its
hard limit. Run it inside its own network namespace, since the port is fixed:
  unshare -n bash -c 'ip link set lo up; python3 bench/serve/hostile_crowds.py BUILD/bench/serve/velmora_serve_bench'
"""
import asyncio
import os
import resource
import socket
import sys
import tempfile
import threading
import time

from bench_server import running_server, status_kib

SMALL = b"<!DOCTYPE html><html><body><p>index</p></body></html>\n"
LARGE_BYTES = 4_000_000
AFTER_SECONDS = 30
PROBE_EVERY = 0.2
PROBE_PATIENCE = 10.0
COMEBACK_DELAY = 1.0


def write_site(folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "index.html"), "wb") as out:
        out.write(SMALL)
    line = b"<p>A paragraph of a long page, repeated to make it large.</p>\n"
    with open(os.path.join(folder, "large.html"), "wb") as out:
        out.write(b"<html><body>\n" + line * (LARGE_BYTES // len(line)) + b"</body></html>\n")


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


# The attackers. Each keeps one connection busy the way its attack does until `stop` is set,
# and comes back a second after the server closes or refuses it.

async def slowloris(port, stop):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"GET / HTTP/1.1\r\nHost: localhost\r\n")
    while not stop.is_set():
        await asyncio.sleep(1)
        writer.write(b"X-Slow: a\r\n")
        await writer.drain()
        if reader.at_eof():
            break
    writer.close()


async def slowbody(port, stop):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000000\r\n\r\n")
    while not stop.is_set():
        await asyncio.sleep(1)
        writer.write(b"b")
        await writer.drain()
        if reader.at_eof():
            break
    writer.close()


async def slowread(port, stop):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.setblocking(False)
    await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
    reader, writer = await asyncio.open_connection(sock=sock, limit=64)
    writer.write(b"GET /large.html HTTP/1.1\r\nHost: localhost\r\n\r\n")
    while not stop.is_set():
        await asyncio.sleep(1)
        if not await reader.read(32):
            break
    writer.close()


ATTACKS = {"slowloris": slowloris, "slowbody": slowbody, "slowread": slowread}


async def attacker(attack, port, stop):
    while not stop.is_set():
        try:
            await asyncio.wait_for(attack(port, stop), timeout=120)
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            pass
        if not stop.is_set():
            await asyncio.sleep(COMEBACK_DELAY)


async def crowd(attack, port, count, seconds):
    stop = asyncio.Event()
    tasks = [asyncio.create_task(attacker(attack, port, stop)) for _ in range(count)]
    await asyncio.sleep(seconds)
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)


def ask_once(port):
    """Seconds until the first line of the answer to a new connection's request, and its
    status; None for the status when nothing came within the patience."""
    began = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=PROBE_PATIENCE) as sock:
            sock.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
            data = b""
            while b"\r\n" not in data:
                sock.settimeout(max(0.01, PROBE_PATIENCE - (time.monotonic() - began)))
                chunk = sock.recv(4096)
                if not chunk:
                    break
                data += chunk
    except OSError:
        return time.monotonic() - began, None
    status = data.split(b" ", 2)[1].decode() if data.startswith(b"HTTP/1.1 ") else None
    return time.monotonic() - began, status


def probe(port, stop, results):
    while not stop.is_set():
        results.append(ask_once(port))
        stop.wait(PROBE_EVERY)


def sample_descriptors(pid, stop, peak):
    while not stop.is_set():
        peak[0] = max(peak[0], open_descriptors(pid))
        stop.wait(0.1)


def run(binary, port, attack, count, limit, seconds):
    with tempfile.TemporaryDirectory(prefix="velmora-crowds-") as work:
        site = os.path.join(work, "site")
        write_site(site)
        command = [binary, site, str(port)]
        if limit != "default":
            command = ["prlimit", f"--nofile={limit}:{limit}", "--"] + command
        with running_server(command, port) as server:
            pid = server.pid if limit == "default" else child_of(server.pid)
            ask_once(port)  # the first answer warms the server up
            idle_kib = status_kib(pid, "VmRSS")
            idle_fds = open_descriptors(pid)
            stop = threading.Event()
            answers, peak = [], [idle_fds]
            watchers = [threading.Thread(target=probe, args=(port, stop, answers)),
                        threading.Thread(target=sample_descriptors, args=(pid, stop, peak))]
            for watcher in watchers:
                watcher.start()
            asyncio.run(crowd(ATTACKS[attack], port, count, seconds))
            stop.set()
            for watcher in watchers:
                watcher.join()
            time.sleep(AFTER_SECONDS)  # the measure itself: the server left idle this long
            after_kib = status_kib(pid, "VmRSS")
            after_fds = open_descriptors(pid)
    worst = max(wait for wait, _ in answers)
    answered = [status for _, status in answers if status in ("200", "503")]
    ok = len(answered) == len(answers) and worst <= 3.0 and after_kib <= 1.5 * idle_kib
    print(f"{attack:9} {count:5} {limit:>7}  newcomers {len(answers):3}: "
          f"200 {answered.count('200'):3}, 503 {answered.count('503'):3}, "
          f"unanswered {len(answers) - len(answered):3}, worst wait {worst:5.2f} s  "
          f"descriptors {idle_fds}/{peak[0]}/{after_fds}  "
          f"RSS {idle_kib / 1024:.1f} -> {after_kib / 1024:.1f} MB "
          f"({after_kib / idle_kib:.2f}x)  {'ok' if ok else 'MISSED'}", flush=True)
    return ok


def child_of(pid):
    """prlimit runs the server in its own process: wait for it to exec, it keeps its pid."""
    for _ in range(100):
        with open(f"/proc/{pid}/comm") as comm:
            if comm.read().strip() != "prlimit":
                return pid
        time.sleep(0.05)  # prlimit has not replaced itself with the server yet
    raise RuntimeError("prlimit never started the server")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8060
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    crowds = [int(c) for c in (sys.argv[4] if len(sys.argv) > 4 else "1000,2000").split(",")]
    limits = (sys.argv[5] if len(sys.argv) > 5 else "1024,default").split(",")
    attacks = (sys.argv[6] if len(sys.argv) > 6 else ",".join(ATTACKS)).split(",")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    print(f"attack    crowd   limit  (descriptors idle/peak/{AFTER_SECONDS} s after; "
          f"shell's limit {soft}:{hard})")
    results = [run(binary, port, attack, count, limit, seconds)
               for attack in attacks for count in crowds for limit in limits]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

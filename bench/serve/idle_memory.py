#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Resident memory of a server process before and while it holds many idle keep-alive connections.

Usage: idle_memory.py PID PORT PATH [CONNECTIONS]

Each connection asks for PATH once, reads the whole answer and then stays open, as a browser's
idle keep-alive connection does. Prints the server's VmRSS before and with the connections open.
"""
import resource
import socket
import sys

from bench_server import read_answer, status_kib


def main():
    pid, port, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 100)), hard))
    request = f"GET {path} HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n".encode()
    before = status_kib(pid, "VmRSS")
    connections = []
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port))
        sock.sendall(request)
        read_answer(sock)
        connections.append(sock)
    during = status_kib(pid, "VmRSS")
    print(f"resident before: {before} KiB, with {count} idle connections: {during} KiB "
          f"(+{during - before} KiB, {(during - before) * 1024 // count} bytes each)")
    for sock in connections:
        sock.close()


if __name__ == "__main__":
    main()

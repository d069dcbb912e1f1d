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


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for process {pid}")


def read_response(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("connection closed before the headers")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("connection closed inside the body")
        body += chunk


def main():
    pid, port, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 100)), hard))
    request = f"GET {path} HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n".encode()
    before = resident_kib(pid)
    connections = []
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port))
        sock.sendall(request)
        read_response(sock)
        connections.append(sock)
    during = resident_kib(pid)
    print(f"resident before: {before} KiB, with {count} idle connections: {during} KiB "
          f"(+{during - before} KiB, {(during - before) * 1024 // count} bytes each)")
    for sock in connections:
        sock.close()


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: MIT
"""What the preview server's benchmark scripts share: starting the server and waiting for it,
reading its answers and its process's memory figures."""
import contextlib
import socket
import subprocess
import time


def wait_for_port(port):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)  # the server is still starting: try again shortly
    raise RuntimeError(f"nothing listens on port {port}")


@contextlib.contextmanager
def running_server(command, port):
    """Starts `command` (the server and its arguments), yields it once it listens on `port`
    and ends it afterwards, whatever happened meanwhile."""
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    try:
        wait_for_port(port)
        yield server
    finally:
        server.terminate()
        server.wait()


def status_kib(pid, field):
    """A memory figure of /proc/PID/status (VmRSS, VmHWM, ...) in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for process {pid}")


def read_answer(sock):
    """Reads one answer with a Content-Length whole; returns its head and its body."""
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
        chunk = sock.recv(1 << 20)
        if not chunk:
            raise RuntimeError(f"connection closed after {len(body)} of {length} body bytes")
        body += chunk
    return head, body

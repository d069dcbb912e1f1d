# SPDX-License-Identifier: MIT
"""What the preview server's benchmark scripts share: starting the server and waiting for it."""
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

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time to first frame and peak resident memory of Qt Quick programs.

Each program is started RUNS times, alternating between programs so that both see the same
machine state. The first frame is the moment the scene graph's render loop reports its first
rendered frame on standard error (category qt.scenegraph.time.renderloop), measured from just
before the process is started; alongside it, the CPU time all the program's threads had used
by then, which other load on the machine disturbs far less. Peak resident memory is the kernel's high-water mark (VmHWM)
once the window has been up for SETTLE seconds.

usage: measure.py RUNS NAME=PROGRAM [NAME=PROGRAM ...]
The first program is compared with each of the others.
"""
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time

# The basic and software render loops say "Frame rendered with", the threaded one "frame
# rendered in".
FRAME_MARK = re.compile(rb"[Ff]rame rendered (with|in)")
TIMEOUT = 30.0
SETTLE = 1.0


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmHWM for process {pid}")


def cpu_ms(pid):
    """CPU time, in milliseconds, that all threads of the process have run so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return total / 1e6


def first_frame(process, start):
    """Seconds from start to the first rendered frame, read from the program's stderr."""
    pending = b""
    deadline = start + TIMEOUT
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stderr], [], [], 0.5)
        if not ready:
            if process.poll() is not None:
                break
            continue
        chunk = os.read(process.stderr.fileno(), 65536)
        if not chunk:
            break
        pending += chunk
        if FRAME_MARK.search(pending):
            return time.monotonic() - start
    raise RuntimeError(f"no first frame within {TIMEOUT} s:\n{pending.decode(errors='replace')}")


def run_once(program, workdir):
    env = dict(os.environ)
    env["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true"
    start = time.monotonic()
    process = subprocess.Popen([program], cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        seconds = first_frame(process, start)
        cpu = cpu_ms(process.pid)
        time.sleep(SETTLE)  # a benchmark, not a test: let the window settle before reading
        rss = peak_rss_kib(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return seconds * 1000.0, cpu, rss / 1024.0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    programs = [argument.split("=", 1) for argument in sys.argv[2:]]
    workdir = os.environ.get("TMPDIR", "/tmp")
    results = {name: ([], [], []) for name, _ in programs}
    for name, program in programs:  # one warm-up each, so no program pays for a cold cache
        run_once(program, workdir)
    for _ in range(runs):
        for name, program in programs:
            for series, value in zip(results[name], run_once(program, workdir)):
                series.append(value)

    print(f"{runs} runs each; medians, with min-max for the first frame")
    print(f"{'program':<14}{'first frame ms':>28}{'CPU ms by then':>16}{'peak RSS MiB':>14}")
    medians = {}
    for name, (frames, cpu, memory) in results.items():
        medians[name] = [statistics.median(series) for series in (frames, cpu, memory)]
        print(f"{name:<14}{medians[name][0]:>9.1f} ({min(frames):6.1f}-{max(frames):6.1f})"
              f"{medians[name][1]:>16.1f}{medians[name][2]:>14.1f}")
    first = programs[0][0]
    for other, _ in programs[1:]:
        ratios = [a / b for a, b in zip(medians[first], medians[other])]
        print(f"{first} / {other}: first frame x{ratios[0]:.2f}, CPU by first frame"
              f" x{ratios[1]:.2f}, peak RSS x{ratios[2]:.2f}")

if __name__ == "__main__":
    main()

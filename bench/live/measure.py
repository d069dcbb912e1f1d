#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times live regeneration with velmora_live_bench: from the start of a note's write to the
moment the bench reports the last file of its regeneration renamed into place, for saves in
place and by rename; then the CPU the bench uses while the notes are idle, and the heap its
live state costs.

    measure.py BENCH NOTES_FOLDER [SAVES] [IDLE_SECONDS]
"""
import os
import statistics
import subprocess
import sys
import time


def start(bench, notes):
    proc = subprocess.Popen([bench, notes, "0"], stdout=subprocess.PIPE, text=True, bufsize=1)
    for line in proc.stdout:
        if line.startswith("ready"):
            return proc, line.strip()
    raise SystemExit("the bench ended before it was ready")


def next_update(proc):
    for line in proc.stdout:
        if line.startswith("message:"):
            print("  " + line.strip(), file=sys.stderr)
        if line.startswith("updated "):
            return int(line.split()[1])
    raise SystemExit("the bench ended")


def save_in_place(path, text):
    with open(path, "w", encoding="utf-8") as note:
        note.write(text)


def save_by_rename(path, text):
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, "." + name + ".tmp")
    with open(temporary, "w", encoding="utf-8") as note:
        note.write(text)
    os.replace(temporary, path)


def time_saves(proc, notes, saves, save):
    names = sorted(n for n in os.listdir(notes) if n.endswith(".md"))
    step = max(1, len(names) // saves)
    times = []
    for i in range(saves):
        path = os.path.join(notes, names[(i * step) % len(names)])
        with open(path, encoding="utf-8") as note:
            text = note.read()
        began = time.monotonic_ns()
        save(path, text + f"\nEdited {save.__name__} {i} at {began}.\n")
        times.append((next_update(proc) - began) / 1e6)
        time.sleep(0.1)  # the next save comes well after this one's regeneration
    return times


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    bench, notes = sys.argv[1], sys.argv[2]
    saves = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    idle = float(sys.argv[4]) if len(sys.argv) > 4 else 0
    count = sum(1 for n in os.listdir(notes) if n.endswith(".md"))
    proc, ready = start(bench, notes)
    try:
        print(f"{count} notes: {ready}")
        for save in (save_in_place, save_by_rename):
            times = time_saves(proc, notes, saves, save)
            print(f"  {save.__name__:15} median {statistics.median(times):7.2f} ms"
                  f"  worst {max(times):7.2f} ms  ({saves} saves)")
        if idle > 0:
            before = cpu_seconds(proc.pid)
            time.sleep(idle)
            used = cpu_seconds(proc.pid) - before
            print(f"  idle: {used:.2f} s CPU over {idle:.0f} s")
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()

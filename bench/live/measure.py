#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times live regeneration with velmora_live_bench: from the start of a note's write to the
moment the bench reports the last file of its regeneration renamed into place, for saves in
place and by rename, the first one right after Preview apart; Generate Site's time; the resident
size after it, once the live state is ready and after the saves; then the CPU the bench uses
while the notes are idle, and the heap its live state costs.

    measure.py BENCH NOTES_FOLDER [SAVES] [IDLE_SECONDS]

With FOLLOW=looks in the environment the bench follows the notes by looks on a timer alone, as
where the system has no watch to give, and says how soon a change shows.
"""
import os
import re
import statistics
import subprocess
import sys
import time


def start(bench, notes):
    """Starts the bench; returns once the preview has started, with its Generate Site line."""
    looks = ["looks"] if os.environ.get("FOLLOW") == "looks" else []
    proc = subprocess.Popen([bench, notes, "0"] + looks, stdout=subprocess.PIPE, text=True,
                            bufsize=1)
    generated = ""
    for line in proc.stdout:
        if line.startswith("Generated "):
            generated = line.strip()
        if line.startswith("previewing"):
            return proc, generated
    raise SystemExit("the bench ended before it previewed")


def slug_for(name):
    """The page file name Velmora gives a note of this name."""
    stem = re.sub(r"[^a-zA-Z0-9\- ]", "", name.replace(".md", ""))
    return stem.replace(" ", "-").lower() + ".html"


class Bench:
    """Reads the bench's lines: its updates, when the live state became ready, its size."""

    def __init__(self, proc):
        self.proc = proc
        self.ready = None
        self.resident = None

    def read_line(self):
        line = self.proc.stdout.readline()
        if not line:
            raise SystemExit("the bench ended")
        if line.startswith("message:") or line.startswith("notice:"):
            print("  " + line.strip(), file=sys.stderr)
        if line.startswith("ready"):
            self.ready = line.strip()
        if line.startswith("after update:") or line.startswith("ready"):
            self.resident = line.strip().split("; ")[-1].replace("after update: ", "")
        return line

    def next_update(self, page=None):
        """The time of the next update, or of the next that rewrote `page`."""
        while True:
            fields = self.read_line().split()
            if fields and fields[0] == "updated" and (page is None or page in fields[2:]):
                return int(fields[1])

    def wait_ready(self):
        while self.ready is None:
            self.read_line()


def save_in_place(path, text):
    with open(path, "w", encoding="utf-8") as note:
        note.write(text)


def save_by_rename(path, text):
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, "." + name + ".tmp")
    with open(temporary, "w", encoding="utf-8") as note:
        note.write(text)
    os.replace(temporary, path)


def time_first_save(bench, notes):
    """A save by rename right after Preview, while the live state may still be in the making."""
    name = sorted(n for n in os.listdir(notes) if n.endswith(".md"))[0]
    path = os.path.join(notes, name)
    with open(path, encoding="utf-8") as note:
        text = note.read()
    began = time.monotonic_ns()
    save_by_rename(path, text + f"\nEdited right after Preview at {began}.\n")
    shown = bench.next_update("/pages/" + slug_for(name))
    return (shown - began) / 1e6, bench.ready is None


def time_saves(bench, notes, saves, save):
    names = sorted(n for n in os.listdir(notes) if n.endswith(".md"))
    step = max(1, len(names) // saves)
    times = []
    for i in range(saves):
        path = os.path.join(notes, names[(i * step) % len(names)])
        with open(path, encoding="utf-8") as note:
            text = note.read()
        began = time.monotonic_ns()
        save(path, text + f"\nEdited {save.__name__} {i} at {began}.\n")
        times.append((bench.next_update() - began) / 1e6)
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
    proc, generated = start(bench, notes)
    reader = Bench(proc)
    try:
        print(f"{count} notes: {generated}")
        first, during = time_first_save(reader, notes)
        print(f"  first save, right after Preview: {first:7.2f} ms"
              f" ({'during' if during else 'after'} the warm-up)")
        reader.wait_ready()
        print(f"  {reader.ready}")
        for save in (save_in_place, save_by_rename):
            times = time_saves(reader, notes, saves, save)
            print(f"  {save.__name__:15} median {statistics.median(times):7.2f} ms"
                  f"  worst {max(times):7.2f} ms  ({saves} saves)")
        print(f"  after the saves: {reader.resident}")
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

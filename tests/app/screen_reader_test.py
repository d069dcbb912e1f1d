#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Velmora's window as a screen reader meets it.

Starts the window (screen_reader_window) under Xvfb, on a private session bus with the AT-SPI
bus behind it, drives it by keyboard with xdotool, and listens on AT-SPI, through pyatspi as
Orca does, for the events a screen reader acts on: the window's activation, focus, text
inserted and removed in the path field, controls becoming unavailable and available again,
and every outcome said (an announcement with Qt 6.8 and later; before it, a notification
that shows). Each step of the road must give its event with the right text.

    screen_reader_test.py WINDOW-PROGRAM QT-VERSION

Without Xvfb, xdotool, dbus-daemon, the AT-SPI bus or pyatspi it skips (exit 77), and fails
when CI is set, since CI installs them all (tools/install-deps.sh --test).
"""
import importlib.util
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 30  # seconds for any one event; a busy two-core machine is far quicker


def give_up(reason):
    if os.environ.get("CI"):
        print(f"screen_reader_test: {reason}, which CI must have", file=sys.stderr)
        sys.exit(1)
    print(f"screen_reader_test: skipped: {reason}")
    sys.exit(SKIP)


class Failure(Exception):
    pass


def check_tools():
    for tool in ("Xvfb", "xdotool", "dbus-daemon"):
        if not shutil.which(tool):
            give_up(f"{tool} is missing")
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        give_up("the AT-SPI bus (at-spi2-core) is missing")
    if importlib.util.find_spec("pyatspi") is None:
        give_up("pyatspi (python3-pyatspi) is missing")


def start_session_bus(children):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    children.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        raise Failure("the session bus did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address


def free_display():
    """A display number no server here holds: by its lock file, or by its abstract socket,
    which a server in a chroot holds unseen by the lock files and which X clients try first."""
    with open("/proc/net/unix") as sockets:
        taken = sockets.read()
    for number in random.sample(range(100, 1000), 900):
        if (not os.path.exists(f"/tmp/.X{number}-lock") and
                f"@/tmp/.X11-unix/X{number}\n" not in taken):
            return number
    raise Failure("no free X display")


def start_xvfb(children):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", f":{free_display()}", "-displayfd", str(write_end),
                             "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            pass_fds=(write_end,))
    children.append(xvfb)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    if not number:
        raise Failure("Xvfb did not name its display")
    os.environ["DISPLAY"] = f":{number}"


def make_notes(root):
    notes = os.path.join(root, "Garden Notes")
    os.makedirs(notes)
    for name, text in (("a.md", "# Roses\n\nPrune in March.\n"),
                       ("b.md", "# Tulips\n\nPlant in autumn.\n")):
        with open(os.path.join(notes, name), "w", encoding="utf-8") as note:
            note.write(text)
    return notes


class Listener:
    """Every AT-SPI event a screen reader acts on, as (kind, role, name, detail1, text)."""

    KINDS = ("window:activate", "object:state-changed:focused",
             "object:state-changed:showing", "object:state-changed:sensitive",
             "object:text-changed:insert", "object:text-changed:delete", "object:announcement")

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        # Wakes the loop now and then, so a wait notices its deadline.
        GLib.timeout_add(50, lambda: True)
        self.events = []
        pyatspi.Registry.registerEventListener(self.heard, *self.KINDS)

    def heard(self, event):
        try:
            role = event.source.getRoleName()
            name = event.source.name or ""
        except Exception:  # the source went before it could be asked
            role, name = "", ""
        text = event.any_data if isinstance(event.any_data, str) else ""
        self.events.append((event.type, role, name, event.detail1, text))

    def mark(self):
        return len(self.events)

    def wait_for(self, what, found, since=0):
        """Runs the loop until found(events since `since`) holds; returns what it returned."""
        deadline = time.monotonic() + WAIT
        while True:
            answer = found(self.events[since:])
            if answer:
                return answer
            if time.monotonic() > deadline:
                raise Failure(f"no {what}; heard since: {self.events[since:]}")
            self.context.iteration(True)

    def wait_event(self, what, since, kind, name=None, detail1=None, text=None):
        def match(events):
            for index, (k, _role, n, d, t) in enumerate(events):
                if (k.startswith(kind) and (name is None or n == name) and
                        (detail1 is None or d == detail1) and (text is None or t == text)):
                    return since + index + 1
            return None
        return self.wait_for(what, match, since)


class Road:
    def __init__(self, listener, announcements, notes):
        self.listener = listener
        self.announcements = announcements
        self.notes = notes

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)

    def said(self, what, since, text, assertive):
        """The screen reader is told `text`: an announcement with its politeness (Qt 6.8 on),
        or the showing of a notification named by it."""
        if self.announcements:
            return self.listener.wait_event(what, since, "object:announcement",
                                            detail1=2 if assertive else 1, text=text)

        def shown(events):
            for index, (kind, role, name, detail1, _text) in enumerate(events):
                if (kind == "object:state-changed:showing" and role == "notification" and
                        detail1 == 1 and name == text):
                    return since + index + 1
            return None
        return self.listener.wait_for(what, shown, since)

    def availability(self, what, since, available):
        for control in ("Folder Location", "Choose Markdown folder", "Generate Site"):
            self.listener.wait_event(f"{control} {what}", since,
                                     "object:state-changed:sensitive", name=control,
                                     detail1=1 if available else 0)

    def focus(self, name, since):
        return self.listener.wait_event(f"focus on {name}", since,
                                        "object:state-changed:focused", name=name, detail1=1)

    def typed(self, since, text):
        def inserted(events):
            typed = "".join(t for k, _r, n, _d, t in events
                            if k == "object:text-changed:insert" and n == "Folder Location")
            return typed == text
        self.listener.wait_for(f"the path field's insertions of {text!r}", inserted, since)

    def run(self):
        events = self.listener
        activated = events.wait_event("the window's activation with its name", 0,
                                      "window:activate", name="Velmora")
        focused = self.focus("Folder Location", 0)
        # A reader that hears of the focused field first takes its window as known and never
        # says its name.
        if focused < activated:
            raise Failure("the path field was focused before the window was activated: "
                          f"{events.events[:activated]}")
        print("window activated: Velmora, then the path field focused")

        mark = events.mark()
        self.type(self.notes)
        self.typed(mark, self.notes)
        print("typing in the path field: each letter inserted")

        mark = events.mark()
        self.key("BackSpace")
        events.wait_event("the letter Backspace took", mark, "object:text-changed:delete",
                          name="Folder Location", text=self.notes[-1])
        self.type(self.notes[-1])
        self.typed(mark, self.notes[-1])
        print("Backspace in the path field: the letter removed")

        mark = events.mark()
        self.key("ctrl+Return")
        self.said("the run's start", mark, "Generating the site", assertive=False)
        self.availability("unavailable while the site is written", mark, available=False)
        self.said("the run's outcome", mark, "Generated 2 URLs", assertive=False)
        self.availability("available again after the run", mark, available=True)
        print("Generate Site: start, controls unavailable, outcome, controls available")

        shutil.rmtree(os.path.join(self.notes, "Garden Notes site"))
        mark = events.mark()
        self.key("Tab", "Tab", "Tab")
        self.focus("Preview", mark)
        self.key("space")
        failure = ("Site directory does not exist: " +
                   os.path.join(self.notes, "Garden Notes site"))
        self.said("the failed preview", mark, failure, assertive=True)
        print("Preview of a deleted site: the failure said at once")

        mark = events.mark()
        self.key("ctrl+Return")
        self.said("the message that replaces the failure", mark, "Generated 2 URLs",
                  assertive=False)
        print("Generate Site again: its outcome replaces the failure and is said")

        self.focus("Preview", mark)
        mark = events.mark()
        self.key("space")
        self.said("the preview's start", mark, "Preview started", assertive=False)
        mark = events.mark()
        self.key("space")
        self.said("the preview's stop", mark, "Preview stopped", assertive=False)
        print("Preview and Stop Server: both heard")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, qt_version = sys.argv[1], sys.argv[2]
    check_tools()
    announcements = tuple(int(part) for part in qt_version.split(".")[:2]) >= (6, 8)

    children = []
    work = tempfile.mkdtemp(prefix="velmora-screen-reader-")
    window = None
    try:
        start_session_bus(children)
        start_xvfb(children)
        # Listening before the window starts, so its bridge sends every event from the first.
        listener = Listener()
        notes = make_notes(work)
        env = dict(os.environ, HOME=work, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
        log = open(os.path.join(work, "window.log"), "w")
        window = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)

        def mapped(_events):
            if window.poll() is not None:
                raise Failure(f"the window exited with {window.returncode}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmora$"],
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None
        x_window = listener.wait_for("Velmora's window on the display", mapped)
        subprocess.run(["xdotool", "windowfocus", "--sync", x_window], check=True)

        Road(listener, announcements, notes).run()

        subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
        if window.wait(timeout=WAIT) != 0:
            raise Failure(f"the window exited with {window.returncode}")
        window = None
        print("screen_reader_test: every step heard")
        return 0
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        print(f"screen_reader_test: {error}", file=sys.stderr)
        log_path = os.path.join(work, "window.log")
        if os.path.exists(log_path):
            with open(log_path) as log:
                sys.stderr.write(log.read()[-4000:])
        return 1
    finally:
        if window is not None and window.poll() is None:
            window.kill()
            window.wait()
        for child in reversed(children):
            child.send_signal(signal.SIGTERM)
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

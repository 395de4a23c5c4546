#!/usr/bin/env python3
"""How long zandrelbench's window stays unpainted after a search, seen from outside.

Starts zandrelbench, types a bound into panel 8 ("Berechnen mit mathematischem
Grundsatz", the sieve) and presses its button through the XTEST extension, as
often as --runs says. A search ends when the program's stopwatch stops
(xTimer::Halt, seen by a uprobe of the kernel's tracing); the list is painted
when the X server reports damage to the list's rectangle (XDAMAGE); the run's
memory is back with the system when ReturnFreedMemory, which the window calls
once it has freed what the run left, returns (a uretprobe, in whichever thread
calls it). All three on the monotonic clock. After
the memory is back, the process's resident size is read from /proc, so the
growth per listed number can be followed run by run.

Needs root and the kernel's tracing file system (tracefs, with uprobe
events), binutils (nm, readelf) to find the stopwatch in the
program, an X server with DAMAGE and XTEST (Xvfb has both), libX11, libXdamage
and libXtst (scripts/setup.sh measure installs the X libraries). Run under
Xvfb at 96 DPI, where panel 8's controls sit where this script expects them:

  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \\
      python3 tools/list-paint/list-paint.py build/release/bench/zandrelbench \\
      --bound 1000000 --runs 6 --repeat 5

Prints one line per run and a table: per run number, the minimum and median
over the processes of the time from the search's end to the list's first
paint, of the time from the search's end to the memory given back, and of the
window's growth per listed number since before the first run: all its
resident memory, and its data alone (the code pages a first run brings in left
out). Exits 0 when every run was measured, 1 when one was not (no paint within
--timeout seconds), 2 on bad arguments, a missing library, tool or X
extension, or no tracing.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time

# Panel 8 at 96 DPI, in window pixels (bench/gui/Form1.cpp places it in twips).
LIST_RECT = (464, 280, 145, 173)
TEXT_BOX = (496, 464, 113, 19)
BUTTON = (464, 488, 145, 33)
WINDOW_TITLE = b"Algorithmus Optimierung"


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", XRectangle), ("geometry", XRectangle)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


def fail(message, code=2):
    print(f"list-paint: {message}", file=sys.stderr)
    sys.exit(code)


def load(name):
    path = ctypes.util.find_library(name)
    if path is None:
        fail(f"lib{name} is missing (scripts/setup.sh measure installs it)")
    return ctypes.CDLL(path)


class X:
    """The few Xlib, XDamage and XTEST calls this measurement needs."""

    def __init__(self):
        self.x11 = load("X11")
        self.damage = load("Xdamage")
        self.xtest = load("Xtst")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_ulong]
        self.xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

        self.display = x11.XOpenDisplay(None)
        if not self.display:
            fail("no X display (run it under xvfb-run)")
        self.root = x11.XDefaultRootWindow(self.display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            fail("the X server has no DAMAGE extension")
        self.damage_notify = event_base.value  # XDamageNotify is the extension's first event
        self.fd = x11.XConnectionNumber(self.display)

    def find_window(self, title, parent=None):
        parent = self.root if parent is None else parent
        root, up = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, parent, ctypes.byref(root), ctypes.byref(up),
                                   ctypes.byref(children), ctypes.byref(count)):
            return None
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x11.XFree(children)
        for window in windows:
            name = ctypes.c_char_p()
            if self.x11.XFetchName(self.display, window, ctypes.byref(name)) and name.value == title:
                return window
            found = self.find_window(title, window)
            if found:
                return found
        return None

    def origin(self, window):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                       ctypes.byref(child))
        return x.value, y.value

    def watch(self, window):
        self.damage.XDamageCreate(self.display, window, 0)  # XDamageReportRawRectangles
        self.x11.XSync(self.display, 0)

    def click(self, x, y):
        self.xtest.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtest.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtest.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)

    def key(self, name, modifier=None):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        mod = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(modifier.encode())) if modifier else 0
        if mod:
            self.xtest.XTestFakeKeyEvent(self.display, mod, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        if mod:
            self.xtest.XTestFakeKeyEvent(self.display, mod, 0, 0)
        self.x11.XFlush(self.display)

    def damage_events(self, timeout):
        """Damage rectangles (received time on the monotonic clock, x, y, width, height) arriving within
        timeout seconds."""
        events = []
        event = XEvent()
        end = time.monotonic() + timeout
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                now = time.monotonic()
                if event.type == self.damage_notify:
                    area = event.damage.area
                    events.append((now, area.x, area.y, area.width, area.height))
            left = end - time.monotonic()
            if left <= 0:
                return events
            select.select([self.fd], [], [], left)


def overlaps(rect, other):
    x, y, w, h = rect
    ox, oy, ow, oh = other
    return x < ox + ow and ox < x + w and y < oy + oh and oy < y + h


def resident_bytes(pid):
    """The process's resident bytes: all, and its own data alone (without code and other files)."""
    sizes = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                sizes[key] = int(value.split()[0]) * 1024
    return sizes.get("VmRSS", 0), sizes.get("RssAnon", 0)


def primes_up_to(n):
    sieve = bytearray([1]) * (n + 1)
    sieve[0:2] = b"\0\0"
    for i in range(2, int(n ** 0.5) + 1):
        if sieve[i]:
            sieve[i * i::i] = bytes(len(range(i * i, n + 1, i)))
    return sum(sieve)


class Tracer:
    """A tracefs instance of its own, on the monotonic clock, that records when
    the program's stopwatch stops (xTimer::Halt) and when a run's memory is back
    with the system (the return of ReturnFreedMemory, which gives back what a
    run freed, in whichever thread calls it)."""

    PROBES = (("halt", "p", r"::xTimer::Halt\(\)$"), ("given", "r", r"^zandrel::ReturnFreedMemory\(\)$"))
    LINE = re.compile(r"^\s*\S.*?\s+(\d+\.\d+): (\w+):")

    def __init__(self, program):
        self.root = next((d for d in ("/sys/kernel/tracing", "/sys/kernel/debug/tracing")
                          if os.path.exists(f"{d}/uprobe_events")), None)
        if self.root is None:
            fail("no tracefs with uprobe events (run as root; mount -t tracefs nodev /sys/kernel/tracing)")
        self.group = f"listpaint{os.getpid()}"
        self.instance = f"{self.root}/instances/{self.group}"
        offsets = self.offsets(program)
        for name, kind, _ in self.PROBES:
            self.write(f"{self.root}/uprobe_events", f"{kind}:{self.group}/{name} {program}:0x{offsets[name]:x}\n",
                       append=True)
        os.mkdir(self.instance)
        self.write(f"{self.instance}/trace_clock", "mono")

    @staticmethod
    def write(path, text, append=False):
        # tracefs files refuse the seek that Python's append mode does.
        fd = os.open(path, os.O_WRONLY | (os.O_APPEND if append else os.O_TRUNC))
        try:
            os.write(fd, text.encode())
        finally:
            os.close(fd)

    @classmethod
    def offsets(cls, program):
        """The file offsets of the probed functions in program (a uprobe's address)."""
        try:
            symbols = subprocess.run(["nm", "-C", program], capture_output=True, text=True, check=True).stdout
            headers = subprocess.run(["readelf", "-lW", program], capture_output=True, text=True,
                                     check=True).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            fail(f"cannot read the program's symbols ({error}); binutils installs nm and readelf")
        segments = []
        for line in headers.splitlines():
            fields = line.split()
            if fields and fields[0] == "LOAD":
                segments.append((int(fields[1], 16), int(fields[2], 16), int(fields[5], 16)))
        found = {}
        for line in symbols.splitlines():
            parts = line.split(" ", 2)
            if len(parts) != 3 or parts[1] not in "Tt":
                continue
            for name, _, pattern in cls.PROBES:
                if re.search(pattern, parts[2]):
                    address = int(parts[0], 16)
                    found[name] = next((address - vaddr + offset for offset, vaddr, size in segments
                                        if vaddr <= address < vaddr + size), None)
        missing = [name for name, _, _ in cls.PROBES if found.get(name) is None]
        if missing:
            fail(f"the program lacks {', '.join(missing)} (stripped, or not zandrelbench?)")
        return found

    def follow(self):
        for name, _, _ in self.PROBES:
            self.write(f"{self.instance}/events/{self.group}/{name}/enable", "1")
        self.clear()

    def clear(self):
        self.write(f"{self.instance}/trace", "")

    def events(self):
        """(stops, givens): when the stopwatch stopped and when a run's memory was back, since the last clear()."""
        stops, givens = [], []
        with open(f"{self.instance}/trace") as trace:
            for line in trace:
                match = self.LINE.match(line)
                if match is not None:
                    (stops if match.group(2) == "halt" else givens).append(float(match.group(1)))
        return stops, givens

    def close(self):
        for name, _, _ in self.PROBES:
            try:
                self.write(f"{self.instance}/events/{self.group}/{name}/enable", "0")
            except OSError:
                pass
        try:
            os.rmdir(self.instance)
        finally:
            for name, _, _ in self.PROBES:
                self.write(f"{self.root}/uprobe_events", f"-:{self.group}/{name}\n", append=True)


def measure_process(x, tracer, program, bound, runs, timeout, log):
    """One process: runs searches at bound; per run (latency s, release s, resident growth bytes)."""
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=log)
    results = []
    try:
        tracer.follow()
        window = None
        end = time.time() + 20
        while window is None and time.time() < end:
            window = x.find_window(WINDOW_TITLE)
            time.sleep(0.05)
        if window is None:
            fail("the window did not appear", 1)
        x.watch(window)
        ox, oy = x.origin(window)
        x.damage_events(1.0)  # the first paint and anything after it
        tx, ty, tw, th = TEXT_BOX
        x.click(ox + tx + tw // 2, oy + ty + th // 2)
        x.key("a", "Control_L")
        for digit in str(bound):
            x.key(digit)
        x.damage_events(0.5)
        before = resident_bytes(process.pid)
        for run in range(1, runs + 1):
            tracer.clear()
            bx, by, bw, bh = BUTTON
            x.click(ox + bx + bw // 2, oy + by + bh // 2)
            stops, givens, damage = [], [], []
            deadline = time.monotonic() + timeout
            while not stops and time.monotonic() < deadline:
                damage += x.damage_events(0.005)
                stops, givens = tracer.events()
            # The paint, then the memory given back (and a quiet moment after it).
            deadline = time.monotonic() + timeout
            while not givens and time.monotonic() < deadline:
                damage += x.damage_events(0.02)
                stops, givens = tracer.events()
            damage += x.damage_events(0.1)
            painted = [t for (t, *rect) in damage if stops and t >= stops[0] and overlaps(rect, LIST_RECT)]
            if not stops or not painted:
                print(f"run {run}: not measured (no search end or no paint within {timeout} s)", file=log)
                results.append(None)
                continue
            release = givens[0] - stops[0] if givens else None
            growth = [now - then for now, then in zip(resident_bytes(process.pid), before)]
            results.append((painted[0] - stops[0], release, growth))
            released = (f"memory back {1000 * release:.1f} ms after it" if release is not None
                        else f"no memory given back within {timeout} s")
            print(f"run {run}: painted {1000 * (painted[0] - stops[0]):.1f} ms after the search's end; "
                  f"{released}; window grew {growth[0] / 1024:.0f} KiB ({growth[1] / 1024:.0f} KiB of data)",
                  file=log)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program", help="zandrelbench to measure")
    parser.add_argument("--bound", type=int, default=1_000_000, help="panel 8's bound (default 1000000)")
    parser.add_argument("--runs", type=int, default=6, help="searches per process (default 6)")
    parser.add_argument("--repeat", type=int, default=5, help="processes (default 5)")
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds a run may take (default 600)")
    args = parser.parse_args()
    if args.bound < 2 or args.bound > 2_000_000_000 or args.runs < 1 or args.repeat < 1:
        parser.error("bound from 2 to 2000000000, runs and repeat at least 1")
    if not os.access(args.program, os.X_OK):
        parser.error(f"{args.program} is not an executable")

    # Stopped from outside, it still removes its tracing and ends the program (the finally blocks).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    x = X()
    tracer = Tracer(os.path.realpath(args.program))
    numbers = primes_up_to(args.bound + 1)
    print(f"bound {args.bound}: {numbers} numbers a run, {args.runs} runs, {args.repeat} processes")
    per_run = [[] for _ in range(args.runs)]
    try:
        for process in range(1, args.repeat + 1):
            print(f"process {process}:")
            for run, result in enumerate(measure_process(x, tracer, args.program, args.bound, args.runs,
                                                         args.timeout, sys.stdout)):
                per_run[run].append(result)
    finally:
        tracer.close()

    print("\n| run | painted after the search's end, min / median ms | memory back after the search's end, "
          "min / median ms | growth per listed number, min / median B | of it data, min / median B |")
    print("|---:|---:|---:|---:|---:|")
    for run, results in enumerate(per_run, start=1):
        measured = [r for r in results if r is not None]
        if not measured:
            print(f"| {run} | – | – | – | – |")
            continue
        ms = [1000 * latency for latency, _, _ in measured]
        columns = [f"{min(ms):.1f} / {statistics.median(ms):.1f}"]
        released = [1000 * release for _, release, _ in measured if release is not None]
        columns.append(f"{min(released):.1f} / {statistics.median(released):.1f}" if released else "–")
        for kind in (0, 1):
            per_number = [growth[kind] / (numbers * run) for _, _, growth in measured]
            columns.append(f"{min(per_number):.1f} / {statistics.median(per_number):.1f}")
        print(f"| {run} | " + " | ".join(columns) + " |")
    return 0 if all(r is not None for results in per_run for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())

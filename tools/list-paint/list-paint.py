#!/usr/bin/env python3
"""How long zandrelbench's window stays unpainted after a search, seen from outside.

Starts zandrelbench under strace (which reports only the calls that give
memory back), types a bound into panel 8 ("Berechnen mit mathematischem
Grundsatz", the sieve) and presses its button through the XTEST extension, as
often as --runs says. A search ends when its sieve array goes back to the
system (strace's timestamp): unmapped (munmap) when the C library had mapped
it, otherwise handed back by the window right after the run (madvise, or brk
lowering the heap's end). The list is painted when the X server reports damage
to the list's rectangle (XDAMAGE). Both clocks are the system's real-time
clock. After each run the process's resident size is
read from /proc, so the growth per listed number can be followed run by run.

Needs an X server with DAMAGE and XTEST (Xvfb has both), libX11, libXdamage
and libXtst (scripts/setup.sh measure installs them with strace). Run under
Xvfb at 96 DPI, where panel 8's controls sit where this script expects them:

  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \\
      python3 tools/list-paint/list-paint.py build/release/bench/zandrelbench \\
      --bound 1000000 --runs 6 --repeat 5

Prints one line per run and a table: per run number, the minimum and median
over the processes of the time from the search's end to the list's first
paint, and of the window's growth per listed number since before the first
run: all its resident memory, and its data alone (the code pages a first run
brings in left out). Exits 0 when every run was measured, 1 when one was not (no paint within
--timeout seconds), 2 on bad arguments or a missing library or X extension.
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
import tempfile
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
        """Damage rectangles (received time, x, y, width, height) arriving within timeout seconds."""
        events = []
        event = XEvent()
        end = time.time() + timeout
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                now = time.time()
                if event.type == self.damage_notify:
                    area = event.damage.area
                    events.append((now, area.x, area.y, area.width, area.height))
            left = end - time.time()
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


def program_under(pid, name, timeout=10.0):
    """The child of pid running the program called name (strace forks helpers first)."""
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                for child in children.read().split():
                    with open(f"/proc/{child}/comm") as comm:
                        if comm.read().strip() == name[:15]:
                            return int(child)
        except OSError:
            pass
        time.sleep(0.02)
    return None


class MemoryReturns:
    """Reads strace's log as it grows: when the process gave a block of at least
    min_bytes back to the system (munmap, madvise, or brk lowering the heap's end)."""

    CALL = re.compile(r"^\d+\s+(\d+\.\d+) (munmap|madvise|brk)\((0x[0-9a-f]+)(?:, (\d+))?.*= (0x[0-9a-f]+|-?\d+)")

    def __init__(self, path, min_bytes):
        self.path = path
        self.min_bytes = min_bytes
        self.offset = 0
        self.heap_end = None

    def next_return(self):
        """The time of the first such return logged since the last call, or None."""
        with open(self.path) as log:
            log.seek(self.offset)
            text = log.read()
        complete = text.rfind("\n") + 1
        self.offset += len(text[:complete].encode())
        found = None
        for line in text[:complete].splitlines():
            match = self.CALL.match(line)
            if match is None:
                continue
            when, call, address, length, result = match.groups()
            if call == "brk":
                end = int(result, 16) if result.startswith("0x") else None
                if end is not None and self.heap_end is not None and self.heap_end - end >= self.min_bytes:
                    found = found or float(when)
                self.heap_end = end if end is not None else self.heap_end
            elif int(length) >= self.min_bytes:
                found = found or float(when)
        return found


def measure_process(x, program, bound, runs, timeout, log):
    """One process: runs searches at bound; per run (latency s, resident growth bytes)."""
    trace = tempfile.NamedTemporaryFile(prefix="list-paint-", suffix=".strace", delete=False)
    trace.close()
    tracer = subprocess.Popen(["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=munmap,madvise,brk", "-o", trace.name,
                               program], stdout=subprocess.DEVNULL, stderr=log)
    results = []
    pid = None
    try:
        pid = program_under(tracer.pid, os.path.basename(program))
        window = None
        end = time.time() + 20
        while window is None and time.time() < end:
            window = x.find_window(WINDOW_TITLE)
            time.sleep(0.05)
        if window is None or pid is None:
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
        before = resident_bytes(pid)
        # The sieve holds two bytes per number 0 ... bound + 1; a few pages of it may stay.
        sieve_bytes = 2 * (bound + 2) - (64 << 10)
        returned = MemoryReturns(trace.name, sieve_bytes)
        for run in range(1, runs + 1):
            returned.next_return()  # what came before the click
            bx, by, bw, bh = BUTTON
            x.click(ox + bx + bw // 2, oy + by + bh // 2)
            search_end = None
            damage = []
            deadline = time.time() + timeout
            while search_end is None and time.time() < deadline:
                damage += x.damage_events(0.005)
                search_end = returned.next_return()
            damage += x.damage_events(0.3)  # the paint, and quiet after it
            painted = [t for (t, *rect) in damage if search_end is not None and t >= search_end
                       and overlaps(rect, LIST_RECT)]
            if search_end is None or not painted:
                print(f"run {run}: not measured (no search end or no paint within {timeout} s)", file=log)
                results.append(None)
                continue
            growth = [now - then for now, then in zip(resident_bytes(pid), before)]
            results.append((painted[0] - search_end, growth))
            print(f"run {run}: painted {1000 * (painted[0] - search_end):.1f} ms after the search's end; "
                  f"window grew {growth[0] / 1024:.0f} KiB ({growth[1] / 1024:.0f} KiB of data)", file=log)
    finally:
        # strace leaves its program running when it is stopped: end the program first.
        if pid is not None:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            tracer.wait(timeout=10)
        except subprocess.TimeoutExpired:
            tracer.kill()
            tracer.wait()
        os.unlink(trace.name)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program", help="zandrelbench to measure")
    parser.add_argument("--bound", type=int, default=1_000_000, help="panel 8's bound (default 1000000)")
    parser.add_argument("--runs", type=int, default=6, help="searches per process (default 6)")
    parser.add_argument("--repeat", type=int, default=5, help="processes (default 5)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take (default 60)")
    args = parser.parse_args()
    if args.bound < 2 or args.bound > 2_000_000_000 or args.runs < 1 or args.repeat < 1:
        parser.error("bound from 2 to 2000000000, runs and repeat at least 1")
    if not os.access(args.program, os.X_OK):
        parser.error(f"{args.program} is not an executable")

    x = X()
    numbers = primes_up_to(args.bound + 1)
    print(f"bound {args.bound}: {numbers} numbers a run, {args.runs} runs, {args.repeat} processes")
    per_run = [[] for _ in range(args.runs)]
    for process in range(1, args.repeat + 1):
        print(f"process {process}:")
        for run, result in enumerate(measure_process(x, args.program, args.bound, args.runs, args.timeout,
                                                     sys.stdout)):
            per_run[run].append(result)

    print("\n| run | painted after the search's end, min / median ms | growth per listed number, min / median B "
          "| of it data, min / median B |")
    print("|---:|---:|---:|---:|")
    for run, results in enumerate(per_run, start=1):
        measured = [r for r in results if r is not None]
        if not measured:
            print(f"| {run} | – | – | – |")
            continue
        ms = [1000 * latency for latency, _ in measured]
        columns = [f"{min(ms):.1f} / {statistics.median(ms):.1f}"]
        for kind in (0, 1):
            per_number = [growth[kind] / (numbers * run) for _, growth in measured]
            columns.append(f"{min(per_number):.1f} / {statistics.median(per_number):.1f}")
        print(f"| {run} | " + " | ".join(columns) + " |")
    return 0 if all(r is not None for results in per_run for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())

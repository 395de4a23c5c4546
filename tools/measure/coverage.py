#!/usr/bin/env python3
"""Reads saved `zandrel-cli compare --format json` results of independent
runs and says, per step, how often one run's median lies inside another
run's 95 % interval (all ordered pairs). True 95 % intervals give about 83 %:
two estimates each within their own half-widths of the truth.

It says it twice: over every run, and over the runs that drew no warning
about the host (measuring processes ended for a slowed machine, or a machine
slowed throughout against the yardstick's remembered best), since those are
the runs whose machine changed under them."""
import json
import sys

SLOW_THROUGHOUT = 1.05


def host_warned(run):
    known = run.get("yardstick_known_best_ms", 0)
    slowdown = run["yardstick_best_ms"] / known if known and run.get("yardstick_best_ms") else 1
    return run.get("slowed_processes", 0) > 0 or slowdown > SLOW_THROUGHOUT, slowdown


def coverage(runs, label):
    print(f"{label}: {len(runs)} runs")
    if len(runs) < 2:
        return
    steps = [s["step"] for s in runs[0]["steps"] if "time_ms" in s]
    for step in steps:
        medians, intervals = [], []
        for run in runs:
            s = next(x for x in run["steps"] if x["step"] == step)
            t = s["time_ms"]
            medians.append(t["median"])
            intervals.append((t.get("low", t["median"]), t.get("high", t["median"])))
        inside = sum(1 for i, (lo, hi) in enumerate(intervals) for j, m in enumerate(medians)
                     if i != j and lo <= m <= hi)
        pairs = len(runs) * (len(runs) - 1)
        spread = (max(medians) - min(medians)) / min(medians) * 100
        widths = [(hi - lo) / 2 / m * 100 for (lo, hi), m in zip(intervals, medians)]
        print(f"  step {step:>9}: {inside}/{pairs} = {inside / pairs * 100:.0f} % inside; medians "
              f"{min(medians):.4g}..{max(medians):.4g} ms ({spread:.1f} % apart); half-widths "
              f"{min(widths):.2f}..{max(widths):.2f} %")


paths = sys.argv[1:]
runs = [json.load(open(path)) for path in paths]
for path, run in zip(paths, runs):
    warned, slowdown = host_warned(run)
    print(f"{path}: {run['processes']} processes ({run.get('slowed_processes', 0)} ended slowed), "
          f"{run['rounds']} rounds, {run['seconds']:.1f} s, yardstick {slowdown:.3f} of its best"
          + (" - host warned" if warned else ""))
coverage(runs, "every run")
steady = [run for run in runs if not host_warned(run)[0]]
if len(steady) < len(runs):
    coverage(steady, "runs without a warning about the host")

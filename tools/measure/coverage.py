#!/usr/bin/env python3
"""Reads saved `zandrel-cli compare --format json` results of independent
runs and says, per step, how often one run's median lies inside another
run's 95 % interval (all ordered pairs). True 95 % intervals give about 83 %:
two estimates each within their own half-widths of the truth."""
import json
import sys

runs = [json.load(open(path)) for path in sys.argv[1:]]
steps = [s["step"] for s in runs[0]["steps"] if "time_ms" in s]
print(f"{len(runs)} runs")
for step in steps:
    medians, intervals = [], []
    for run in runs:
        s = next(x for x in run["steps"] if x["step"] == step)
        t = s["time_ms"]
        medians.append(t["median"])
        intervals.append((t.get("low", t["median"]), t.get("high", t["median"])))
    inside = sum(1 for i, (lo, hi) in enumerate(intervals) for j, m in enumerate(medians) if i != j and lo <= m <= hi)
    pairs = len(runs) * (len(runs) - 1)
    spread = (max(medians) - min(medians)) / min(medians) * 100
    widths = [(hi - lo) / 2 / m * 100 for (lo, hi), m in zip(intervals, medians)]
    print(f"step {step:>9}: {inside}/{pairs} = {inside / pairs * 100:.0f} % inside; medians "
          f"{min(medians):.4g}..{max(medians):.4g} ms ({spread:.1f} % apart); half-widths "
          f"{min(widths):.2f}..{max(widths):.2f} %")

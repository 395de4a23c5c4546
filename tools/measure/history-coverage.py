#!/usr/bin/env python3
"""Reads a history series (history-series.sh: OUT/1.json, OUT/2.json, ... in
the order they ran) and says, per step, how often one comparison's median
lies inside another's "across comparisons" interval, built only from the
comparisons before it (all ordered pairs whose first has an interval; honest
95 % intervals give about 83 %), how often the next comparison's lies inside
(the forecast a user makes), and the half-widths against the observed spread
of the medians between comparisons (the SD of their logarithms)."""
import json
import math
import statistics
import sys

folder = sys.argv[1]
runs = []
i = 1
while True:
    try:
        runs.append(json.load(open(f"{folder}/{i}.json")))
    except (FileNotFoundError, json.JSONDecodeError):
        break
    i += 1
print(f"{folder}: {len(runs)} comparisons")
steps = [s["step"] for s in runs[0]["steps"] if "time_ms" in s]
for step in steps:
    medians, intervals = [], []
    for run in runs:
        s = next(x for x in run["steps"] if x["step"] == step)
        medians.append(s["time_ms"]["median"])
        a = s.get("time_across_comparisons_ms", {})
        intervals.append((a["low"], a["high"]) if a.get("valid") else None)
    known = [k for k, iv in enumerate(intervals) if iv]
    pairs = [(k, j) for k in known for j in range(len(runs)) if j != k]
    inside = sum(1 for k, j in pairs if intervals[k][0] <= medians[j] <= intervals[k][1])
    nexts = [k for k in known if k + 1 < len(runs)]
    next_inside = sum(1 for k in nexts if intervals[k][0] <= medians[k + 1] <= intervals[k][1])
    sd = statistics.stdev(math.log(m) for m in medians) * 100
    half = [(math.log(intervals[k][1]) - math.log(intervals[k][0])) / 2 * 100 for k in known]
    print(f"  step {step:>9}: pairs {inside}/{len(pairs)} = {inside / max(1, len(pairs)) * 100:.0f} % inside; "
          f"next {next_inside}/{len(nexts)}; between-comparison SD {sd:.2f} %; "
          f"half-widths {min(half, default=0):.2f}..{max(half, default=0):.2f} % "
          f"(median {statistics.median(half) if half else 0:.2f} %, 1.5 x 1.96 x SD = {1.5 * 1.96 * sd:.2f} %)")

#!/usr/bin/env python3
"""How often the "across comparisons" interval holds another comparison's
median when the truth is known: simulated series of comparisons, each
interval built only from the comparisons before it, as zandrel-cli builds it
(tau^2 = max(0, var(log medians) - mean se^2), Satterthwaite's degrees of
freedom, a t quantile), scored as history-coverage.py scores a real series.

    tools/measure/history-simulation.py [--series 400] [--length 21] [--scale sd|qn]

Machines simulated (log times; 1 % between comparisons, 0.3 % within):
  steady     no episodes
  episodes   one comparison in ten 2.5-7.5 % slower, at random
  start      the first two comparisons 2.5-7.5 % slower (a machine still busy
             from a build when the series begins)
  switched   blocks of three comparisons with a 5 % slower load, every other
             block, as history-series.sh switching does

--scale qn puts the Rousseeuw-Croux Qn (a robust scale, 82 % efficient)
in place of the standard deviation, for comparison. Prints per machine the
mean share of pairs inside and its 5th to 95th percentile over the series:
how far one real series may land from the mean by chance alone."""
import argparse
import itertools
import math
import random
import statistics

Z = statistics.NormalDist()


def t_quantile(p, df):
    """Student's t quantile by its Cornish-Fisher expansion (as close as the
    program's for df >= 1 to the percent shown)."""
    z = Z.inv_cdf(p)
    if df > 1e6:
        return z
    return (z + (z**3 + z) / (4 * df) + (5 * z**5 + 16 * z**3 + 3 * z) / (96 * df**2)
            + (3 * z**7 + 19 * z**5 + 17 * z**3 - 15 * z) / (384 * df**3))


def qn(xs):
    n = len(xs)
    h = n // 2 + 1
    d = sorted(abs(a - b) for a, b in itertools.combinations(xs, 2))
    q = 2.2219 * d[h * (h - 1) // 2 - 1]
    small = {2: 0.399, 3: 0.994, 4: 0.512, 5: 0.844, 6: 0.611, 7: 0.857, 8: 0.669, 9: 0.872}
    return q * (small[n] if n in small else n / (n + 1.4) if n % 2 else n / (n + 3.8))


SCALES = {"sd": (statistics.stdev, 1.0), "qn": (qn, 0.82)}


def interval(history, now, scale):
    """Half-width of the interval around `now` (log median, se, df)."""
    spread, efficiency = SCALES[scale]
    xs = [h[0] for h in history]
    k = len(xs)
    within = sum(h[1] ** 2 for h in history) / k
    var = spread(xs) ** 2
    tau2 = max(0.0, var - within)
    tau_df = efficiency * (k - 1) * (tau2 / var) ** 2 if tau2 > 0 else 0
    a = now[1] ** 2
    parts = a * a / now[2] + (tau2 * tau2 / tau_df if tau2 > 0 else 0)
    total = a + tau2
    return t_quantile(0.975, total * total / parts) * math.sqrt(total)


def containment(series, scale, first=5):
    inside = pairs = 0
    for k in range(first, len(series)):
        half = interval(series[:k], series[k], scale)
        for j, other in enumerate(series):
            if j != k:
                pairs += 1
                inside += abs(other[0] - series[k][0]) <= half
    return inside / pairs


def simulate(machine, length, rng):
    series = []
    for i in range(length):
        x = rng.gauss(0, 0.01)
        slow = {"steady": False, "episodes": rng.random() < 0.1, "start": i < 2,
                "switched": (i // 3) % 2 == 1}[machine]
        if slow:
            x += 0.05 if machine == "switched" else 0.05 * rng.uniform(0.5, 1.5)
        se = 0.003 * rng.uniform(0.5, 1.5)
        series.append((x + rng.gauss(0, se), se, 7))
    return series


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--series", type=int, default=400)
    parser.add_argument("--length", type=int, default=21)
    parser.add_argument("--scale", choices=SCALES, default="sd")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    for machine in ("steady", "episodes", "start", "switched"):
        shares = sorted(containment(simulate(machine, args.length, rng), args.scale) for _ in range(args.series))
        five, ninety_five = shares[len(shares) // 20], shares[len(shares) * 19 // 20]
        outside = sum(not 0.75 <= s <= 0.90 for s in shares) / len(shares)
        print(f"{machine:9} pairs inside: mean {statistics.mean(shares):.1%}, 5-95 % of series "
              f"{five:.0%}-{ninety_five:.0%}; series outside 75-90 %: {outside:.0%}")


if __name__ == "__main__":
    main()

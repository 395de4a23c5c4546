#pragma once

#include <vector>

#include "stats/MedianInterval.h"
#include "stats/RankTests.h"

namespace zandrel::stats {

/// What a comparison of now with a baseline says.
enum class Verdict {
    Faster,       ///< significantly faster, by more than the threshold
    Slower,       ///< significantly slower, by more than the threshold
    SmallChange,  ///< a significant change, but within the threshold
    NoChange,     ///< no significant change, and the interval rules out one of the threshold's size
    Undecided,    ///< no significant change, but the measurements cannot rule out one of the threshold's size
};

/// How the two were compared.
enum class Test {
    AcrossProcesses,  ///< Welch's t on the logarithms of per-process values (both sides two processes or
                      ///< more)
    MannWhitney,      ///< the runs of one process a side: Mann-Whitney U, Hodges-Lehmann ratio
};

/// The comparison of two sets of timings.
struct Judgement {
    double nowMedian = 0;
    double baselineMedian = 0;
    MedianInterval ratio;  ///< now / baseline, with its 95 % interval
    double p = 1;          ///< two-sided
    Test test = Test::MannWhitney;
    bool exact = false;  ///< Mann-Whitney's p from the exact distribution
    Verdict verdict = Verdict::NoChange;
};

/// A side of a comparison: the value of each process (its median) and
/// every run's value.
struct Timings {
    std::vector<double> perProcess;
    std::vector<double> runs;
};

/// Significant when p < 0.05. Slower or faster when, in addition, the ratio
/// now/baseline is beyond 1 + threshold (or below 1 / (1 + threshold)); a
/// smaller significant change is SmallChange. Without significance:
/// NoChange when the ratio's interval lies within the threshold, Undecided
/// when it does not (too few or too noisy measurements to tell). Two
/// processes or more a side are compared across processes; otherwise the
/// runs (Mann-Whitney), which cannot see the variation between processes.
/// threshold is a fraction (0.05: 5 %); drift as CompareAcrossProcesses
/// takes it.
Judgement Judge(const Timings& now, const Timings& baseline, double threshold, double drift = 0);

/// The smallest two-sided p Mann-Whitney can give for samples of n1 and n2
/// (complete separation): 2 / C(n1 + n2, n1).
double SmallestMannWhitneyP(std::size_t n1, std::size_t n2);

}  // namespace zandrel::stats

#pragma once

#include <vector>

#include "stats/MedianInterval.h"
#include "stats/RankTests.h"

namespace zandrel::stats {

/// What a comparison of now's samples with a baseline's says.
enum class Verdict { Faster, Slower, NoChange };

/// The comparison of two independent sets of timings.
struct Judgement {
    double nowMedian = 0;
    double baselineMedian = 0;
    MedianInterval ratio;  ///< now / baseline, with its 95 % interval
    MannWhitney test;
    Verdict verdict = Verdict::NoChange;
};

/// Slower when the two-sided Mann-Whitney p is below 0.05 and the ratio
/// now/baseline exceeds 1 + threshold; faster when p is below 0.05 and the
/// ratio is under 1 / (1 + threshold); no significant change otherwise.
/// threshold is a fraction (0.05: 5 %).
Judgement Judge(const std::vector<double>& now, const std::vector<double>& baseline, double threshold);

}  // namespace zandrel::stats

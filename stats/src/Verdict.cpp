/*
 * Judges one benchmark against its baseline. With at least two processes on each side it compares
 * per-process results; otherwise it runs Mann-Whitney on the raw runs and takes the median
 * pairwise ratio from RatioOfSamples. It then maps p and the ratio interval to a verdict.
 */
#include "stats/Verdict.h"

#include <cmath>

#include "stats/AcrossProcesses.h"
#include "stats/Summary.h"

namespace zandrel::stats {

// This is the smallest two-sided exact p Mann-Whitney can reach, 2 / C(n1+n2, n1). Three runs on
// each side give 0.1, so no result can be significant; four on each side give about 0.029.
double SmallestMannWhitneyP(std::size_t n1, std::size_t n2) {
    const double logChoose = std::lgamma(static_cast<double>(n1 + n2) + 1) -
                             std::lgamma(static_cast<double>(n1) + 1) -
                             std::lgamma(static_cast<double>(n2) + 1);
    return std::min(1.0, 2 * std::exp(-logChoose));
}

Judgement Judge(const Timings& now, const Timings& baseline, double threshold, double drift) {
    Judgement j;
    const bool acrossProcesses = now.perProcess.size() >= 2 && baseline.perProcess.size() >= 2;
    bool decidable = true;
    if (acrossProcesses) {
        const ProcessComparison c = CompareAcrossProcesses(now.perProcess, baseline.perProcess, 0.95, drift);
        j.test = Test::AcrossProcesses;
        j.nowMedian = AcrossProcesses(now.perProcess).median;
        j.baselineMedian = AcrossProcesses(baseline.perProcess).median;
        j.ratio = c.ratio;
        j.p = c.p;
        decidable = c.valid;
    } else {
        const MannWhitney test = MannWhitneyU(now.runs, baseline.runs);
        j.test = Test::MannWhitney;
        j.nowMedian = Median(now.runs);
        j.baselineMedian = Median(baseline.runs);
        j.ratio = RatioOfSamples(now.runs, baseline.runs);
        j.p = test.p;
        j.exact = test.exact;
        decidable = SmallestMannWhitneyP(now.runs.size(), baseline.runs.size()) < 0.05;
    }
    // With threshold 0.05, a significant ratio above 1.05 is Slower, one below about 0.952 is
    // Faster, and anything else is SmallChange. NoChange needs the whole valid interval to lie
    // within those bounds.
    const double up = 1 + threshold;
    if (decidable && j.p < 0.05) {
        j.verdict = j.ratio.median > up       ? Verdict::Slower
                    : j.ratio.median < 1 / up ? Verdict::Faster
                                              : Verdict::SmallChange;
    } else if (decidable && j.ratio.valid && j.ratio.high <= up && j.ratio.low >= 1 / up) {
        j.verdict = Verdict::NoChange;
    } else {
        j.verdict = Verdict::Undecided;
    }
    return j;
}

}  // namespace zandrel::stats

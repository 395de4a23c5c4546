#include "stats/Verdict.h"

#include "stats/Summary.h"

namespace zandrel::stats {

Judgement Judge(const std::vector<double>& now, const std::vector<double>& baseline, double threshold) {
    Judgement j;
    j.nowMedian = Median(now);
    j.baselineMedian = Median(baseline);
    j.ratio = RatioOfSamples(now, baseline);
    j.test = MannWhitneyU(now, baseline);
    if (j.test.p < 0.05 && j.ratio.median > 1 + threshold) {
        j.verdict = Verdict::Slower;
    } else if (j.test.p < 0.05 && j.ratio.median < 1 / (1 + threshold)) {
        j.verdict = Verdict::Faster;
    }
    return j;
}

}  // namespace zandrel::stats

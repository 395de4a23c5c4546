/*
 * Measures selected steps over a geometric series of bounds and fits their growth. RunSweep goes
 * bound by bound, running every step at each bound and, where possible, counting its dominant
 * operations in a separate run. A step that fails at one bound is skipped at all later ones. After
 * all measuring, each step's points are fitted to a power law and a cost model, cache crossings
 * are noted, and with settings.predict a prediction is made there. Predict may check that
 * prediction by measuring, within one budget shared by all steps.
 */
#include "engine/Sweep.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zandrel::engine {

// Spaces k bounds by a constant ratio, e.g. from 1000 to 100000 with k 3 gives ratio 10 and 1000,
// 10000, 100000. Values that round to no more than the previous one are dropped: from 1 to 3 with
// k 5 gives only 1, 2, 3. With k 1 the result is just to; with k 0 it is empty.
std::vector<long long> GeometricBounds(long long from, long long to, int k) {
    std::vector<long long> bounds;
    const double ratio =
        k > 1 ? std::pow(static_cast<double>(to) / static_cast<double>(from), 1.0 / (k - 1)) : 1.0;
    for (int i = 0; i < k; ++i) {
        // The last bound is set to to exactly, so rounding in pow cannot miss the end.
        const long long b = i == k - 1 ? to : std::llround(static_cast<double>(from) * std::pow(ratio, i));
        if (bounds.empty() || b > bounds.back()) {
            bounds.push_back(b);
        }
    }
    return bounds;
}

// Folds every point's failure and every prediction failure through Worse; empty when none failed.
std::optional<Failure> SweepResult::WorstFailure() const {
    std::optional<Failure> worst;
    for (const SweepPoint& p : points) worst = Worse(worst, p.record.failure);
    for (const GrowthRecord& g : growth) worst = Worse(worst, g.predictionFailure);
    return worst;
}

namespace {

// Both models' time at the bound (the cost model's variable counted in a
// separate run); with check, the measured time too.
void Predict(const StepDef& step, GrowthRecord& growth, long long bound, const SweepSettings& settings,
             const bench::NumberFormat& format, const std::vector<double>& bounds,
             const std::vector<double>& passes, double& checkBudgetLeftMs,
             const std::function<void(const SweepProgress&)>& progress) {
    Prediction p;
    p.bound = bound;
    p.powerLawMs = growth.fit.Predict(static_cast<double>(bound));
    const std::string boundText = std::to_string(bound);
    bool check = settings.check;
    if (check) {
        // Said before it starts: checks that would take minutes are not begun.
        double expected = p.powerLawMs;
        // Extrapolates the passes from their own growth fit and prices them with the cost model;
        // the larger of the two predictions is budgeted.
        if (growth.cost) {
            if (const auto growthOfPasses = stats::FitGrowth(bounds, passes))
                expected = std::max(
                    expected, growth.cost->Predict(growthOfPasses->Predict(static_cast<double>(bound))));
        }
        // Every warmup and repeat run costs the full time, e.g. 200 ms with warmup 1 and repeat 5
        // gives 1200 ms.
        expected *= settings.warmup + settings.repeat;
        // The negated test also refuses a NaN estimate. The budget shrinks by the estimate, not
        // the real time, and it carries over to later steps.
        if (!(expected <= checkBudgetLeftMs)) {
            growth.predictionNote = PredictionNote::CheckOverBudget;
            growth.checkExpectedMs = expected;
            growth.checkBudgetLeftMs = checkBudgetLeftMs;
            check = false;
        } else {
            checkBudgetLeftMs -= expected;
        }
    }
    // When checking, the passes at the bound come from a real counted run; otherwise they are
    // extrapolated from the sweep's counts.
    if (growth.cost && step.count && check) {
        growth.predictionFailure = CatchFailure([&] {
            // An empty stop function: the count runs to the end.
            const OperationCounts counts = step.count(boundText, format, {});
            p.passes = static_cast<double>(step.dominant.count(counts));
            p.passesCounted = true;
        });
    } else if (growth.cost) {
        if (const auto growthOfPasses = stats::FitGrowth(bounds, passes)) {
            p.passes = growthOfPasses->Predict(static_cast<double>(bound));
        }
    }
    // The cost model's time exists only when a pass count was obtained.
    if (p.passes) p.costModelMs = growth.cost->Predict(*p.passes);
    if (!growth.predictionFailure && check) {
        if (progress) {
            // The progress report carries the estimated duration of the check, without a position
            // in the sweep.
            const double perRun = std::max(p.powerLawMs, p.costModelMs.value_or(0));
            progress({0, 0, &step, bound, perRun * (settings.warmup + settings.repeat)});
        }
        const StepRecord measured = MeasureStep(step, boundText, settings.warmup, settings.repeat, format);
        growth.predictionFailure = measured.failure;
        p.measuredMs = measured.clock.median;
    }
    // A failed count or check leaves the prediction empty; the failure itself stays in
    // predictionFailure.
    if (!growth.predictionFailure) growth.prediction = p;
}

}  // namespace

SweepResult RunSweep(const std::vector<Selected>& steps, const SweepSettings& settings,
                     const bench::NumberFormat& format,
                     const std::function<void(const SweepProgress&)>& progress) {
    SweepResult result;
    result.context = ReadContext();
    const std::vector<long long> bounds = GeometricBounds(settings.from, settings.to, settings.points);
    // Bounds rise, so a step that failed at one bound is not retried at a larger one.
    std::vector<bool> failed(steps.size(), false);
    std::size_t done = 0;
    // done also advances for skipped points, so the progress position still ends at total.
    const std::size_t total = bounds.size() * steps.size();
    for (long long bound : bounds) {
        const std::string boundText = std::to_string(bound);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const Selected& s = steps[k];
            ++done;
            // A step left out of the all-steps run at this bound is skipped without a point.
            if (failed[k] || !LeftOutOfAll(s, bound).empty()) continue;
            if (progress) progress({done, total, s.step, bound});
            SweepPoint point{bound,
                             MeasureStep(*s.step, boundText, settings.warmup, settings.repeat, format)};
            // Counted only after a successful timed run; a failure while counting marks the whole
            // point failed.
            if (!point.record.failure && s.step->count) {
                // What the run did, from a separate counted run: the growth model's variable.
                point.record.failure = CatchFailure([&] {
                    point.operations =
                        static_cast<double>(s.step->dominant.count(s.step->count(boundText, format, {})));
                });
            }
            failed[k] = point.record.failure.has_value();
            result.points.push_back(std::move(point));
        }
    }

    const std::vector<CacheLevel> caches = ReadCaches();
    // One check budget for the whole sweep: early steps can use it up for later ones.
    double checkBudgetLeftMs = kCheckBudgetMs;
    // Fit each step over its clock medians: one scale for every step. Two
    // models: a power law of the bound, and a constant plus a cost per counted
    // operation.
    for (const Selected& s : steps) {
        std::vector<double> xs, ys, ops, opTimes, opBounds;
        for (const SweepPoint& p : result.points) {
            // Only this step's successful points enter its fits.
            if (p.record.step != s.step || p.record.failure) continue;
            xs.push_back(static_cast<double>(p.bound));
            ys.push_back(p.record.clock.median);
            // Points without a count feed only the power law, so ops can be shorter than xs.
            if (p.operations) {
                ops.push_back(*p.operations);
                opTimes.push_back(p.record.clock.median);
                opBounds.push_back(static_cast<double>(p.bound));
            }
        }
        // A step whose points cannot be fitted gets no growth record at all.
        const auto fit = stats::FitGrowth(xs, ys);
        if (!fit) continue;
        GrowthRecord growth{s.step, *fit, stats::FitCost(ops, opTimes)};
        if (growth.cost) {
            for (std::size_t k = 0; k < ops.size(); ++k) {
                // Records the first measured bound where the cost model's time drops below zero.
                if (growth.cost->Predict(ops[k]) < 0) {
                    growth.costModelNegativeAt = static_cast<long long>(opBounds[k]);
                    break;
                }
            }
        }
        // The array sizes at the smallest and largest bound are compared. The predicted bound can
        // extend the top. Each cache size from <= bytes < to counts as crossed, and the last such
        // in ReadCaches order is kept: e.g. 20004 to 2000004 bytes crosses both 32768 and 1048576.
        if (s.step->arrayBytes) {
            const double low = *std::min_element(xs.begin(), xs.end());
            double high = *std::max_element(xs.begin(), xs.end());
            if (settings.predict) high = std::max(high, static_cast<double>(*settings.predict));
            const std::size_t from = s.step->arrayBytes(static_cast<long long>(low));
            const std::size_t to = s.step->arrayBytes(static_cast<long long>(high));
            for (const CacheLevel& cache : caches) {
                if (from <= cache.bytes && cache.bytes < to) growth.cacheCrossed = cache.bytes;
            }
        }
        if (settings.predict) {
            growth.predictBound = *settings.predict;
            // The checks run in this order, so a left-out bound wins over a shrinking fit, and
            // both win over too-short times.
            if (!LeftOutOfAll(s, *settings.predict).empty()) {
                growth.predictionNote = PredictionNote::LeftOutOfAll;
            } else if (fit->exponent < 0) {
                growth.predictionNote = PredictionNote::ShrinkingFit;
            } else if (*std::max_element(ys.begin(), ys.end()) < kMinPredictableMs) {
                growth.predictionNote = PredictionNote::TooShortTimes;
            } else {
                Predict(*s.step, growth, *settings.predict, settings, format, opBounds, ops,
                        checkBudgetLeftMs, progress);
            }
        }
        result.growth.push_back(std::move(growth));
    }
    return result;
}

}  // namespace zandrel::engine

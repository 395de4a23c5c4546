#include "engine/Compare.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/ConsolePanel.h"
#include "engine/Verify.h"
#include "stats/Outliers.h"
#include "stats/Summary.h"

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Where a panel's listing first differs from the step's rule, or "".
std::string CheckListing(const ConsolePanel& panel, const StepDef& step, std::int64_t bound) {
    VerifyPanel check(panel.BoundText(), step, bound);
    panel.Items().ForEach([&](std::string_view item) { check.AppendItem(item); });
    check.Finish();
    const auto& d = check.FirstDifference();
    if (!d) return {};
    return "item " + std::to_string(d->item) + ": expected " +
           (d->expected.empty() ? "the end of the listing" : d->expected) + ", got " +
           (d->got.empty() ? "the end of the listing" : d->got);
}

}  // namespace

std::vector<Contender> ContendersFor(const std::vector<const StepDef*>& steps,
                                     const bench::NumberFormat& format) {
    std::vector<Contender> contenders;
    for (const StepDef* step : steps) {
        contenders.push_back({step, [step, format](Panel& panel) { return step->run(panel, format); }});
    }
    return contenders;
}

const char* Describe(StopRule rule) {
    switch (rule) {
        case StopRule::Precision: return "precision reached";
        case StopRule::TimeBudget: return "time budget used up";
        case StopRule::MaxRounds: return "maximum rounds reached";
        case StopRule::Cancelled: return "stopped early";
    }
    return "";
}

StopCheck CheckStop(const std::vector<std::vector<double>>& samples, int rounds, double elapsedSeconds,
                    const CompareSettings& settings) {
    StopCheck check;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!(stats::MedianWithInterval(samples[i]).RelativeHalfWidth() <= settings.precision / 100.0)) {
            check.notReached.push_back(i);
        }
    }
    if (rounds < settings.minRounds && rounds < settings.maxRounds) {
        return check;
    }
    if (check.notReached.empty()) {
        check.stop = true;
        check.rule = StopRule::Precision;
    } else if (rounds >= settings.maxRounds) {
        check.stop = true;
        check.rule = StopRule::MaxRounds;
    } else if (elapsedSeconds >= settings.maxSeconds) {
        check.stop = true;
        check.rule = StopRule::TimeBudget;
    }
    return check;
}

double ComparedStep::ProgramMedian() const { return stats::Median(programMs); }

std::vector<bool> ComparedStep::Outliers() const { return stats::OutlierFlags(clockMs); }

std::optional<double> ComparedStep::NsPerOperation() const {
    if (!counts || clockMs.empty()) return std::nullopt;
    const std::uint64_t operations = step->dominant.count(*counts);
    if (operations == 0) return std::nullopt;
    return Clock().median * 1e6 / static_cast<double>(operations);
}

std::optional<std::size_t> CompareResult::Reference() const {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].step->isReference) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CompareResult::First() const {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Ran()) return i;
    }
    return std::nullopt;
}

void ComputeSpeedups(CompareResult& r) {
    const auto first = r.First();
    const auto reference = r.Reference();
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        ComparedStep& s = r.steps[i];
        s.overPrevious = s.overFirst = s.overReference = std::nullopt;
        if (!s.Ran()) continue;
        auto over = [&](std::size_t base) { return stats::PairedSpeedup(r.steps[base].clockMs, s.clockMs); };
        if (previous) s.overPrevious = over(*previous);
        if (first && *first != i) s.overFirst = over(*first);
        if (reference && *reference != i && r.steps[*reference].Ran()) s.overReference = over(*reference);
        previous = i;
    }
}

CompareResult RunCompare(const std::vector<Contender>& contenders, const CompareSettings& settings,
                         const bench::NumberFormat& format, const CompareProgress& progress,
                         const CancelToken* cancel) {
    CompareResult result;
    result.settings = settings;
    result.context = ReadContext();
    const auto start = Clock::now();
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->Cancelled(); };

    std::vector<std::int64_t> bounds(contenders.size(), 0);
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        const Contender& c = contenders[i];
        ComparedStep step;
        step.step = c.step;
        step.failure = CatchFailure([&] {
            bounds[i] = c.step->readBound(settings.bound, format);
            ConsolePanel warmUp(settings.bound);
            c.run(warmUp);
        });
        if (!step.failure) active.push_back(i);
        result.steps.push_back(std::move(step));
    }

    std::mt19937_64 random(settings.seed);
    while (!cancelled()) {
        std::vector<std::size_t> order = active;
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t place = 0; place < order.size() && !cancelled(); ++place) {
            const std::size_t i = order[place];
            ComparedStep& step = result.steps[i];
            ConsolePanel panel(settings.bound);
            Timing t;
            step.failure = CatchFailure([&] { t = contenders[i].run(panel); });
            if (step.failure) continue;  // memory ran out: the step leaves the rounds
            step.clockMs.push_back(t.clockMs);
            step.programMs.push_back(t.programMs);
            step.position.push_back(static_cast<int>(place));
            step.items = panel.Items().Size();
            // Outside the timed interval: is the listing what the rule asks for?
            if (const std::string difference = CheckListing(panel, *contenders[i].step, bounds[i]);
                !difference.empty()) {
                if (step.verified) step.firstDifference = difference;
                step.verified = false;
            }
        }
        if (cancelled()) {
            result.stoppedBy = StopRule::Cancelled;
            break;
        }
        ++result.rounds;
        std::erase_if(active, [&](std::size_t i) { return result.steps[i].failure.has_value(); });
        std::vector<std::vector<double>> samples;
        for (std::size_t i : active) samples.push_back(result.steps[i].clockMs);
        const StopCheck check = CheckStop(samples, result.rounds, Seconds(Clock::now() - start), settings);
        if (check.stop || active.empty()) {
            result.stoppedBy = check.rule;
            for (std::size_t k : check.notReached)
                result.notReached.push_back(result.steps[active[k]].step->name);
            break;
        }
        if (progress) {
            ComputeSpeedups(result);
            result.seconds = Seconds(Clock::now() - start);
            progress(result);
        }
    }
    if (result.stoppedBy == StopRule::Cancelled) {
        for (std::size_t i : active) {
            if (!(result.steps[i].Clock().RelativeHalfWidth() <= settings.precision / 100.0))
                result.notReached.push_back(result.steps[i].step->name);
        }
    }

    for (std::size_t i : active) {
        ComparedStep& step = result.steps[i];
        if (!step.step->count || cancelled()) continue;
        // A counting run that fails leaves the step without counts, not without its times.
        (void)CatchFailure([&] { step.counts = step.step->count(settings.bound, format); });
    }
    ComputeSpeedups(result);
    result.seconds = Seconds(Clock::now() - start);
    return result;
}

}  // namespace zandrel::engine

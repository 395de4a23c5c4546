/*
 * Runs a timed comparison of several steps and decides when to stop. RunCompare gives each
 * contender one warm-up run and drops any whose bound reading or run is refused. It then repeats
 * rounds in which every remaining step runs once, in shuffled order, collecting clock and program
 * times. Each run's listing is checked against the step's rule outside the timing, and after each
 * round CheckStop weighs every active step's median interval and the elapsed time. Steps still
 * active at the end get one counted run.
 */
#include "Compare.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>

#include "ConsolePanel.h"
#include "Counts.h"
#include "Measure.h"
#include "Verify.h"

namespace zandrel::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional seconds.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Where a panel's listing first differs from the step's rule, or "".
std::string CheckListing(const ConsolePanel& panel, const StepDef& step, std::int64_t bound) {
    // Finish is called after the last item and before the first difference is read; an empty
    // expected or got text is reported as the end of the listing.
    VerifyPanel check(panel.BoundText(), step, bound);
    panel.Items().ForEach([&](std::string_view item) { check.AppendItem(item); });
    check.Finish();
    const auto& d = check.FirstDifference();
    if (!d) return {};
    return "item " + std::to_string(d->item) + ": expected " +
           (d->expected.empty() ? "the end of the listing" : d->expected) + ", got " +
           (d->got.empty() ? "the end of the listing" : d->got);
}

// Runs fn; a bound the step refuses, or memory running out, is recorded on the step.
void RecordRefusal(ComparedStep& step, const std::function<void()>& fn) {
    // A non-empty error is what RunCompare tests to keep a step out of the rounds.
    if (const auto failure = CatchRefusal(fn)) {
        step.error = failure->message;
        step.errorExitCode = failure->exitCode;
    }
}

}  // namespace

const char* Describe(StopRule rule) {
    switch (rule) {
        case StopRule::Precision: return "precision reached";
        case StopRule::TimeBudget: return "time budget used up";
        case StopRule::MaxRounds: return "maximum rounds reached";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

StopCheck CheckStop(const std::vector<std::vector<double>>& samples, int rounds, double elapsedSeconds,
                    const CompareSettings& settings) {
    StopCheck check;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The negated comparison also counts a NaN half-width as not reached; precision is in
        // percent, so 1.0 asks for a relative half-width of at most 0.01.
        if (!(MedianWithInterval(samples[i]).RelativeHalfWidth() <= settings.precision / 100.0)) {
            check.notReached.push_back(i);
        }
    }
    // Nothing stops before minRounds unless maxRounds is lower: with minRounds 5 and maxRounds 3,
    // round 3 may already stop. notReached is filled either way.
    if (rounds < settings.minRounds && rounds < settings.maxRounds) {
        return check;
    }
    // Precision is checked first, and maxRounds before the time budget, so when both limits hold
    // the rule reads MaxRounds.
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

std::optional<std::size_t> CompareResult::Reference() const {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first step named exactly "reference" is the one returned.
        if (steps[i].name == "reference") return i;
    }
    return std::nullopt;
}

MedianInterval CompareResult::SpeedupOver(std::size_t base, std::size_t index) const {
    // Clock times are paired by round index; a step that left the rounds early has fewer samples
    // than one that stayed.
    return PairedSpeedup(steps[base].clockMs, steps[index].clockMs);
}

CompareResult RunCompare(const std::vector<Contender>& contenders, const CompareSettings& settings,
                         const bench::NumberFormat& format) {
    CompareResult result;
    result.settings = settings;
    result.context = ReadContext();
    const auto start = Clock::now();

    // bounds is indexed like contenders and result.steps; active holds the indexes of steps still
    // taking part in rounds.
    std::vector<std::int64_t> bounds(contenders.size(), 0);
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        const Contender& c = contenders[i];
        ComparedStep step;
        step.name = c.step->name;
        step.caption = c.step->caption;
        // The warm-up panel and timing are discarded; the run only shows whether the step can run
        // at this bound.
        RecordRefusal(step, [&] {
            bounds[i] = ReadBound(*c.step, settings.bound, format);
            ConsolePanel warmUp(settings.bound);
            c.run(warmUp);
        });
        if (step.error.empty()) active.push_back(i);
        result.steps.push_back(std::move(step));
    }

    // The same seed gives the same sequence of orders for the same active set.
    std::mt19937_64 random(settings.seed);
    for (;;) {
        std::vector<std::size_t> order = active;
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t place = 0; place < order.size(); ++place) {
            const std::size_t i = order[place];
            ComparedStep& step = result.steps[i];
            ConsolePanel panel(settings.bound);
            Timing t;
            RecordRefusal(step, [&] { t = contenders[i].run(panel); });
            // A step whose run failed keeps the samples it already has but adds none.
            if (!step.error.empty()) continue;  // memory ran out: the step leaves the rounds
            step.clockMs.push_back(t.clockMs);
            step.programMs.push_back(t.programMs);
            step.position.push_back(static_cast<int>(place));
            // items is overwritten each round, so it holds the last run's count.
            step.items = panel.Items().Size();
            // Outside the timed interval: is the listing what the rule asks for?
            if (const std::string difference = CheckListing(panel, *contenders[i].step, bounds[i]);
                !difference.empty()) {
                // Only the first differing listing is kept; verified stays false from then on.
                if (step.verified) step.firstDifference = difference;
                step.verified = false;
            }
        }
        ++result.rounds;
        // Steps that failed this round leave active before the stop check, so samples holds only
        // steps that ran.
        std::erase_if(active, [&](std::size_t i) { return !result.steps[i].error.empty(); });
        std::vector<std::vector<double>> samples;
        for (std::size_t i : active) samples.push_back(result.steps[i].clockMs);
        const StopCheck check = CheckStop(samples, result.rounds, Seconds(Clock::now() - start), settings);
        if (check.stop || active.empty()) {
            result.stoppedBy = check.rule;
            // notReached indexes samples, which were built from active in order, so active[k] maps
            // back to the step. With no active steps left, stoppedBy reads Precision.
            for (std::size_t k : check.notReached) result.notReached.push_back(result.steps[active[k]].name);
            break;
        }
    }

    for (std::size_t i : active) {
        ComparedStep& step = result.steps[i];
        // A counting run that fails leaves the step without counts, not without its times.
        (void)CatchRefusal([&] { step.counts = CountStep(step.name, settings.bound, format); });
    }
    result.seconds = Seconds(Clock::now() - start);
    return result;
}

}  // namespace zandrel::cli

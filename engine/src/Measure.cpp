/*
 * Turns step names into a selection, runs a chosen step through warm-up and measured runs, and
 * judges the timings. SelectSteps marks which steps came only through "all", and LeftOutOfAll uses
 * that mark with the step's allLimit to explain a skip. MeasureStep keeps only the runs after the
 * warm-up and summarises them, and IsNoisy reads that program summary.
 */
#include "engine/Measure.h"

#include <fmt/core.h>

#include "dialog/CalcRun.h"
#include "engine/ConsolePanel.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

std::vector<Selected> SelectSteps(const std::vector<std::string>& names) {
    std::vector<Selected> selected;
    // Each step once, at its first place; naming it anywhere exempts it from
    // what "all" leaves out.
    auto add = [&selected](const StepDef* step, bool fromAll) {
        for (Selected& s : selected) {
            if (s.step == step) {
                // fromAll stays true only while every mention came from "all": for example, "all"
                // followed by the step's own name leaves it false.
                s.fromAll = s.fromAll && fromAll;
                return;
            }
        }
        selected.push_back({step, fromAll});
    };
    for (const std::string& name : names) {
        if (name == kAllSteps) {
            for (const StepDef& s : AllSteps()) add(&s, true);
        } else if (const StepDef* s = FindStep(name)) {
            add(s, false);
        }
    }
    return selected;
}

long long LeadingInteger(const std::string& boundText) { return dialog::ParseBound(boundText); }

std::string LeftOutOfAll(const Selected& selected, long long bound) {
    const std::int64_t limit = selected.step->allLimit;
    // A limit of 0 means the step has no limit, and a bound equal to the limit still runs.
    if (!selected.fromAll || limit == 0 || bound <= limit) {
        return {};
    }
    return Say(
        "step {} left out of 'all' above bound {}: it tries every divisor (or every one up to the first), so "
        "its time grows with the square of the bound; name it to run it anyway",
        selected.step->name, limit);
}

StepRecord MeasureStep(const StepDef& step, const std::string& boundText, int warmup, int repeat,
                       const bench::NumberFormat& format) {
    StepRecord record{&step, boundText};
    std::vector<double> program;
    std::vector<double> clock;
    record.failure = CatchFailure([&] {
        for (int run = 0; run < warmup + repeat; ++run) {
            ConsolePanel panel(boundText);
            const Timing t = step.run(panel, format);
            // Warm-up runs are timed but discarded, and items ends up as the count from the last
            // measured run.
            if (run >= warmup) {
                program.push_back(t.programMs);
                clock.push_back(t.clockMs);
                record.items = panel.Items().Size();
            }
        }
    });
    // On failure, any samples already gathered are dropped and the summaries are left unset.
    if (record.failure) {
        record.items = 0;
        return record;
    }
    record.program = stats::Summarise(program);
    record.clock = stats::Summarise(clock);
    record.programSamples = std::move(program);
    record.clockSamples = std::move(clock);
    return record;
}

bool IsNoisy(const StepRecord& record) {
    // The spread the reports show: the program's own timing. A clock that
    // counts whole milliseconds spreads by its own steps below 20 of them.
    const stats::Summary& p = record.program;
    // With a resolution of 1 ms, the median must reach 20 ms before the spread counts as noise.
    return !record.failure && p.count >= 3 && p.median >= 0.1 &&
           p.median >= 20 * record.step->programResolutionMs && p.spread > kNoisySpread;
}

}  // namespace zandrel::engine

/*
 * Picks the steps to run from the names given, decides which ones "all" skips at large bounds, and
 * times each step over warm-up and measured runs into a StepRecord. A refused bound or exhausted
 * memory becomes a StepFailure carrying its exit code. TryStep wraps a run so that such a failure
 * is printed on stderr and returned instead of thrown, and WorseExit folds exit codes by rank.
 */
#include "Measure.h"

#include <fmt/core.h>

#include <new>

#include "CalcRun.h"
#include "ConsolePanel.h"
#include "Output.h"
#include "RunError.h"
#include "SafeText.h"

namespace zandrel::cli {

std::vector<Selected> SelectSteps(const std::vector<std::string>& names) {
    std::vector<Selected> selected;
    // Each step once, at its first place; naming it anywhere exempts it from
    // what "all" leaves out.
    auto add = [&selected](const StepDef* step, bool fromAll) {
        for (Selected& s : selected) {
            if (s.step == step) {
                // A step stays exempt once it is named by itself: for "all 3", step 3 first enters
                // from "all", then becomes named and is no longer left out.
                s.fromAll = s.fromAll && fromAll;
                return;
            }
        }
        selected.push_back({step, fromAll});
    };
    for (const std::string& name : names) {
        if (name == "all") {
            for (const StepDef& s : AllSteps()) add(&s, true);
        } else if (const StepDef* s = FindStep(name)) {
            // Unknown names are skipped silently here.
            add(s, false);
        }
    }
    return selected;
}

std::string LeftOutOfAll(const Selected& selected, const std::string& boundText) {
    const std::int64_t limit = selected.step->allLimit;
    // A limit of 0 means no limit, and a step named by itself is never left out.
    if (!selected.fromAll || limit == 0) {
        return {};
    }
    const long long bound = dialog::ParseBound(boundText);
    if (bound <= limit) {
        return {};
    }
    return fmt::format(
        "step {} left out of 'all' above bound {}: it tries every divisor (or every one up to the first), so "
        "its time grows with the square of the bound; name it to run it anyway",
        selected.step->name, limit);
}

StepRecord MeasureStep(const StepDef& step, const std::string& boundText, int warmup, int repeat,
                       const bench::NumberFormat& format) {
    StepRecord record{step.name, step.caption, boundText, 0, {}, {}};
    std::vector<double> program;
    std::vector<double> clock;
    // Each run gets a fresh panel, and only runs from index warmup on are kept: warmup 2 and
    // repeat 5 keep runs 2 to 6. The item count comes from the last kept run and stays 0 when
    // repeat is 0.
    for (int run = 0; run < warmup + repeat; ++run) {
        ConsolePanel panel(boundText);
        const Timing t = RunStep(step, panel, format);
        if (run >= warmup) {
            program.push_back(t.programMs);
            clock.push_back(t.clockMs);
            record.items = panel.Items().Size();
        }
    }
    // The raw samples are copied before the moves below hand them to Summarise.
    record.programSamples = program;
    record.clockSamples = clock;
    record.program = Summarise(std::move(program));
    record.clock = Summarise(std::move(clock));
    return record;
}

void WarnIfNoisy(const StepRecord& record) {
    // Below a tenth of a millisecond a single interruption dominates: no verdict.
    if (record.clock.count >= 3 && record.clock.median >= 0.1 && record.clock.spread > kNoisySpread) {
        Diagnostic(fmt::format(
            "warning: step {} at bound {}: the runs spread over {:.0f} % of their median; the machine "
            "may be busy, so compare with care",
            record.step, Shortened(record.bound), record.clock.spread * 100));
    }
}

}  // namespace zandrel::cli

namespace zandrel::cli {

std::optional<StepFailure> CatchRefusal(const std::function<void()>& fn) {
    try {
        fn();
        return std::nullopt;
    } catch (const bench::RunError& e) {
        // Only RunError and bad_alloc are caught; any other exception passes to the caller.
        return StepFailure{e.Code() == bench::RunErrorCode::OutOfMemory ? kExitOutOfMemory : kExitRefused,
                           e.what()};
    } catch (const std::bad_alloc&) {
        return StepFailure{kExitOutOfMemory, "out of memory"};
    }
}

std::string StepFailureMessage(const std::string& step, const std::string& boundText,
                               std::string_view reason) {
    return fmt::format("step {}: bound \"{}\": {}", step, Shortened(boundText), reason);
}

std::optional<StepFailure> TryStep(const StepDef& step, const std::string& boundText,
                                   const std::function<void()>& fn) {
    std::optional<StepFailure> failure = CatchRefusal(fn);
    if (failure) {
        failure->message = StepFailureMessage(step.name, boundText, failure->message);
        Diagnostic("zandrel-cli: " + failure->message);
    }
    return failure;
}

int WorseExit(int a, int b) {
    const auto rank = [](int code) {
        switch (code) {
            case kExitOk: return 0;
            case kExitDiffers: return 1;
            case kExitRefused: return 2;
            case kExitOutOfMemory: return 3;
            default: return 4;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace zandrel::cli

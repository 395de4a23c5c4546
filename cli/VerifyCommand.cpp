/*
 * Adds the verify subcommand, which runs each selected step at one bound into a VerifyPanel and
 * prints one line per step: skipped, error, the first differing item, or ok with the item count.
 * The exit code combines, through WorseExit, the failures and differences met. A step left out of
 * "all" does not change it.
 */
#include <fmt/core.h>
#include <fmt/ostream.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "Commands.h"
#include "Output.h"
#include "Shared.h"
#include "engine/Measure.h"
#include "engine/Verify.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

namespace {

struct VerifyOptions {
    std::vector<std::string> steps;
    long long bound = 0;
};

int Verify(const VerifyOptions& options) {
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    // The bound goes to every step as decimal text, so -5 becomes "-5" and each step reads it its
    // own way.
    const std::string boundText = std::to_string(options.bound);
    int exitCode = kExitOk;
    // Every step is checked; one that cannot run says why and the others go on.
    for (const engine::Selected& s : engine::SelectSteps(options.steps)) {
        const std::string& name = s.step->name;
        if (const std::string why = engine::LeftOutOfAll(s, options.bound); !why.empty()) {
            Out() << Say("step {:<9} skipped: {}\n", name, why);
            continue;
        }
        engine::VerifyPanel panel(boundText, *s.step, options.bound);
        // A failing step is both reported as a failure and given an error line, and the loop goes
        // on with the next step.
        if (const auto failure = engine::CatchFailure([&] { s.step->run(panel, format); })) {
            exitCode = WorseExit(exitCode, ReportFailure(name, boundText, *failure));
            Out() << Say("step {:<9} error: {}\n", name,
                         engine::StepFailureMessage(name, boundText, failure->message));
            continue;
        }
        // Finish is called only after a run without failure, and before the difference is read.
        panel.Finish();
        if (const auto& d = panel.FirstDifference()) {
            exitCode = WorseExit(exitCode, kExitDiffers);
            // An empty expected or got text stands for that side's listing having ended.
            Out() << Say("step {:<9} DIFFERS at item {}: expected {}, got {}\n", name, d->item,
                         d->expected.empty() ? Tr("the end of the listing") : d->expected,
                         d->got.empty() ? Tr("the end of the listing") : d->got);
        } else {
            Out() << Say("step {:<9} ok: {} items\n", name, panel.Items());
        }
        // The output is flushed per step, so each line shows as soon as its step is done.
        Out().flush();
    }
    return exitCode;
}

}  // namespace

void SetupVerify(CLI::App& app) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* verify = app.add_subcommand(
        "verify",
        Tr("Compare each step's listing with libprimesieve under the step's rule; exit 1 on any difference"));
    AddStepsOption(*verify, options->steps, Tr("Steps as for run (dialog, 1 ... 8, reference, all)"));
    verify->add_option("--bound", options->bound, Tr("The bound, a whole number"))
        ->required()
        ->check(WholeNumber(-2147483648LL, 2147483647LL));
    verify->callback([options] { Finish(Verify(*options)); });
}

}  // namespace zandrel::cli

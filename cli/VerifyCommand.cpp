#include <fmt/core.h>
#include <fmt/ostream.h>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Measure.h"
#include "Output.h"
#include "Verify.h"

namespace zandrel::cli {

void SetupVerify(CLI::App& app, VerifyOptions& options, int& exitCode) {
    CLI::App* verify = app.add_subcommand(
        "verify",
        "Compare each step's listing with libprimesieve under the step's rule; exit 1 on any difference");
    verify->add_option("step", options.steps, "Steps as for run (dialog, 1 ... 8, reference, all)")
        ->required()
        ->check(CLI::IsMember(StepChoices()));
    verify->add_option("--bound", options.bound, "The bound, a whole number")
        ->required()
        ->check(WholeNumber(-2147483648LL, 2147483647LL));
    verify->callback([&options, &exitCode] { exitCode = RunVerify(options); });
}

int RunVerify(const VerifyOptions& options) {
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    const std::string boundText = std::to_string(options.bound);
    int exitCode = kExitOk;
    // Every step is checked; one that cannot run says why and the others go on.
    for (const Selected& s : SelectSteps(options.steps)) {
        if (const std::string why = LeftOutOfAll(s, boundText); !why.empty()) {
            fmt::print(Out(), "step {:<9} skipped: {}\n", s.step->name, why);
            continue;
        }
        VerifyPanel panel(boundText, *s.step, options.bound);
        if (const auto failure = TryStep(*s.step, boundText, [&] { RunStep(*s.step, panel, format); })) {
            exitCode = WorseExit(exitCode, failure->exitCode);
            fmt::print(Out(), "step {:<9} error: {}\n", s.step->name, failure->message);
            continue;
        }
        panel.Finish();
        if (const auto& d = panel.FirstDifference()) {
            exitCode = WorseExit(exitCode, kExitDiffers);
            fmt::print(Out(), "step {:<9} DIFFERS at item {}: expected {}, got {}\n", s.step->name, d->item,
                       d->expected.empty() ? "the end of the listing" : d->expected,
                       d->got.empty() ? "the end of the listing" : d->got);
        } else {
            fmt::print(Out(), "step {:<9} ok: {} items\n", s.step->name, panel.Items());
        }
        Out().flush();
    }
    return exitCode;
}

}  // namespace zandrel::cli

/*
 * Defines the "run" subcommand. CLI11 fills a shared RunOptions, and the callback passes it to
 * Run, which selects the steps and handles each one in one of two ways. In plain mode a step runs
 * once and prints its items or its item count, then its result text. Otherwise each step is
 * measured with warmups and repeats into a record. A failing step gives a diagnostic and a worse
 * exit code while the other steps go on. The requested file is saved before anything is printed,
 * and the statistics report is written only in measured mode.
 */
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <sstream>

#include "Commands.h"
#include "Output.h"
#include "Shared.h"
#include "engine/ConsolePanel.h"
#include "engine/Measure.h"
#include "engine/SafeText.h"
#include "reports/RunReport.h"
#include "saved/Saved.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

namespace {

// The defaults are a bound of "1000", one measured run and no warmup.
struct RunOptions {
    std::vector<std::string> steps;
    std::string bound = "1000";
    bool list = false;
    int repeat = 1;
    int warmup = 0;
    reports::Format format = reports::Format::Table;
    bool formatGiven = false;  // without --format a single run prints its plain output
    std::string save;
};

// One run of one step, printed as its listing or as a count, then its result text.
void RunPlain(const engine::StepDef& step, const RunOptions& options, const bench::NumberFormat& format) {
    // Each warmup run gets its own panel, which is dropped, so only the last run's items and
    // result are printed.
    for (int w = 0; w < options.warmup; ++w) {
        engine::ConsolePanel warm(options.bound);
        step.run(warm, format);
    }
    engine::ConsolePanel panel(options.bound);
    step.run(panel, format);
    // --list prints every item; otherwise only the item count is printed.
    if (options.list) {
        panel.WriteItems(Out());
    } else {
        Out() << Say("{} items", panel.Items().Size()) << '\n';
    }
    Out() << panel.ResultText() << '\n';
    // Output is flushed after each step, so the step's text is out before anything later steps
    // write.
    Out().flush();
}

int Run(const RunOptions& options) {
    // What cannot be written is said before anything is measured.
    if (const int code = RefuseSharedPaths({{"--save", options.save}})) return code;
    // The number format is read once from the environment and shared by every step.
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    const std::vector<engine::Selected> selected = engine::SelectSteps(options.steps);
    // A run is plain with --list, or with exactly one step, no --format, one repeat and no --save.
    // For example, "run 3" prints a count and the result text, while "run 3 --repeat 5" prints
    // statistics.
    const bool plain = options.list || (selected.size() == 1 && !options.formatGiven && options.repeat == 1 &&
                                        options.save.empty());
    // The bound as a number is used here only to decide which steps are left out.
    const long long bound = engine::LeadingInteger(options.bound);
    std::vector<engine::StepRecord> records;
    const engine::MachineContext context = engine::ReadContext();
    int exitCode = kExitOk;
    // Every selected step runs; one that cannot is an error row beside the
    // others' results, and the exit code says so at the end.
    for (const engine::Selected& s : selected) {
        // A step left out gives a note and no record, and the exit code stays as it was.
        if (const std::string why = engine::LeftOutOfAll(s, bound); !why.empty()) {
            Diagnostic(Tr("note: ") + why);
            continue;
        }
        std::optional<engine::Failure> failure;
        if (plain) {
            // Plain runs record nothing, so records stays empty in plain mode.
            failure = engine::CatchFailure([&] { RunPlain(*s.step, options, format); });
        } else {
            records.push_back(
                engine::MeasureStep(*s.step, options.bound, options.warmup, options.repeat, format));
            // MeasureStep returns a record even when the step failed; the failure is read from it.
            failure = records.back().failure;
            WarnIfNoisy(records.back());
        }
        // WorseExit keeps the worse of the exit code so far and the code this failure reports.
        if (failure) exitCode = WorseExit(exitCode, ReportFailure(s.step->name, options.bound, *failure));
    }
    // The saved result first: a report cut short by a closed pipe loses no file.
    const bool measured =
        std::any_of(records.begin(), records.end(), [](const engine::StepRecord& r) { return !r.failure; });
    exitCode = WorseExit(
        exitCode,
        WriteRequestedFiles({{"--save", options.save, Tr("save the result to"), Tr("result saved to"),
                              [&](std::string&) {
                                  // The saved result holds all records, failed ones included, with
                                  // the machine context, the bound text and the command line.
                                  return std::optional<std::string>(saved::Save(
                                      saved::FromRun(records, context, options.bound, CommandLine())));
                              }}},
                            measured));
    if (!plain) {
        // The report lists every record, failed steps included.
        reports::WriteRunReport(records, context, options.format, Out());
    }
    return exitCode;
}

}  // namespace

// The options live in a shared pointer because CLI11 writes into them and the callback reads them
// after SetupRun has returned.
void SetupRun(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand(
        "run", Tr("Run searches and print what they list, or statistics of repeated runs"));
    AddStepsOption(*run, options->steps,
                   Tr("dialog (zandrel), 1 ... 8 (the workbench's panels in screen order), reference "
                      "(libprimesieve), or all"));
    // With capture_default_str, the help text shows the default bound, "1000".
    run->add_option("--bound", options->bound, Tr("Bound text, as typed into the bound box"))
        ->capture_default_str();
    CLI::Option* list = run->add_flag("--list", options->list,
                                      Tr("Print every list item, one per line, then the result text"));
    CLI::Option* repeat = run->add_option("--repeat", options->repeat, Tr("Measured runs per step"))
                              ->check(WholeNumber(1, 1'000'000));
    run->add_option("--warmup", options->warmup, Tr("Unmeasured runs per step before those"))
        ->check(WholeNumber(0, 1'000'000));
    CLI::Option* format =
        AddFormatOption(*run, options->format, Say("Statistics as {}", FormatChoices()));
    CLI::Option* save =
        run->add_option("--save", options->save,
                        Tr("Save the full result (raw samples, context, command line) to FILE.json"));
    // A listing is one run's items, not statistics: refuse rather than ignore.
    list->excludes(repeat)->excludes(format)->excludes(save);
    run->callback([options, format] {
        // --format has a default, so whether it was given is read from its count rather than from
        // its value.
        options->formatGiven = format->count() > 0;
        Finish(Run(*options));
    });
}

}  // namespace zandrel::cli

#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <sstream>

#include "Commands.h"
#include "ConsolePanel.h"
#include "Measure.h"
#include "Output.h"
#include "SafeText.h"
#include "Saved.h"

namespace zandrel::cli {

Format ParseFormat(const std::string& name) {
    if (name == "csv") return Format::Csv;
    if (name == "json") return Format::Json;
    if (name == "markdown") return Format::Markdown;
    return Format::Table;
}

std::vector<std::string> StepChoices() { return StepNames(); }

int SaveReport(const Report& report, const std::string& kind, const std::string& path) {
    std::ostringstream json;
    WriteReport(report, Format::Json, json);
    return WriteOutputFile(path, ResultForSaving(kind, json.str()), "save the result to");
}

CLI::Validator WholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
            if (text.size() == start || text.find_first_not_of("0123456789", start) != std::string::npos) {
                return fmt::format("{} is not a whole number (digits with an optional sign)",
                                   Shortened(text));
            }
            // More than 18 digits lie outside every range asked for here.
            const bool huge = text.size() - start > 18;
            const long long value = huge ? 0 : std::stoll(text);
            if (huge || value < min || value > max) {
                return fmt::format("{} is outside {} ... {}", Shortened(text), min, max);
            }
            return {};
        },
        fmt::format("INT in [{} - {}]", min, max));
}

void SetupRun(CLI::App& app, RunOptions& options, int& exitCode) {
    CLI::App* run =
        app.add_subcommand("run", "Run searches and print what they list, or statistics of repeated runs");
    run->add_option("step", options.steps,
                    "dialog (zandrel), 1 ... 8 (the workbench's panels in screen order), reference "
                    "(libprimesieve), or all")
        ->required()
        ->check(CLI::IsMember(StepChoices()));
    run->add_option("--bound", options.bound, "Bound text, as typed into the bound box")
        ->capture_default_str();
    CLI::Option* list =
        run->add_flag("--list", options.list, "Print every list item, one per line, then the result text");
    CLI::Option* repeat = run->add_option("--repeat", options.repeat, "Measured runs per step")
                              ->check(CLI::Range(1, 1'000'000));
    run->add_option("--warmup", options.warmup, "Unmeasured runs per step before those")
        ->check(CLI::Range(0, 1'000'000));
    CLI::Option* format =
        run->add_option("--format", options.format, "Statistics as table, csv, json or markdown")
            ->check(CLI::IsMember({"table", "csv", "json", "markdown"}));
    CLI::Option* save = run->add_option(
        "--save", options.save, "Save the full result (raw samples, context, command line) to FILE.json");
    // A listing is one run's items, not statistics: refuse rather than ignore.
    list->excludes(repeat)->excludes(format)->excludes(save);
    run->callback([&options, &exitCode] { exitCode = RunRun(options); });
}

namespace {

// One run of one step, printed as its listing or as a count, then its result text.
void RunPlain(const StepDef& step, const RunOptions& options, const bench::NumberFormat& format) {
    for (int w = 0; w < options.warmup; ++w) {
        ConsolePanel warm(options.bound);
        RunStep(step, warm, format);
    }
    ConsolePanel panel(options.bound);
    RunStep(step, panel, format);
    if (options.list) {
        panel.WriteItems(Out());
    } else {
        Out() << panel.Items().Size() << " items\n";
    }
    Out() << panel.ResultText() << '\n';
    Out().flush();
}

}  // namespace

int RunRun(const RunOptions& options) {
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    const std::vector<Selected> selected = SelectSteps(options.steps);
    const bool plain = options.list || (selected.size() == 1 && options.format.empty() &&
                                        options.repeat == 1 && options.save.empty());
    Report report;
    report.context = ReadContext();
    int exitCode = kExitOk;
    // Every selected step runs; one that cannot is an error row beside the
    // others' results, and the exit code says so at the end.
    for (const Selected& s : selected) {
        if (const std::string why = LeftOutOfAll(s, options.bound); !why.empty()) {
            Diagnostic("note: " + why);
            continue;
        }
        const auto failure = TryStep(*s.step, options.bound, [&] {
            if (plain) {
                RunPlain(*s.step, options, format);
            } else {
                report.steps.push_back(
                    MeasureStep(*s.step, options.bound, options.warmup, options.repeat, format));
                WarnIfNoisy(report.steps.back());
            }
        });
        if (failure) {
            exitCode = WorseExit(exitCode, failure->exitCode);
            if (!plain) {
                StepRecord row{s.step->name, s.step->caption, options.bound, 0, {}, {}};
                row.error = failure->message;
                report.steps.push_back(std::move(row));
            }
        }
    }
    if (!plain) {
        WriteReport(report, ParseFormat(options.format), Out());
    }
    if (!options.save.empty()) {
        exitCode = WorseExit(exitCode, SaveReport(report, "run", options.save));
    }
    return exitCode;
}

}  // namespace zandrel::cli

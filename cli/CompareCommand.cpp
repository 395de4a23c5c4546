/*
 * Defines the compare subcommand: CLI11 fills one shared CompareOptions, and its final callback
 * runs Compare. Compare checks the options, loads an optional baseline, picks the steps and
 * installs the interrupt handler. It then either measures this build against another program
 * (CompareAgainst) or runs its own timed rounds and goes through Measure, Judge and WriteReport.
 * The global cancel token g_interrupt is shared by the signal handler and every measuring call, so
 * a first interrupt ends measuring early and the partial result is still reported. Each stage
 * returns an exit code, and the codes are merged through WorseExit.
 */
#include <fmt/core.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "Commands.h"
#include "Output.h"
#include "Shared.h"
#include "charts/Charts.h"
#include "engine/Against.h"
#include "engine/Baseline.h"
#include "engine/Compare.h"
#include "engine/Context.h"
#include "engine/Instructions.h"
#include "engine/Measure.h"
#include "engine/Policy.h"
#include "engine/SafeText.h"
#include "engine/StepHistory.h"
#include "reports/AgainstReport.h"
#include "reports/CompareReport.h"
#include "reports/Html.h"
#include "saved/Saved.h"
#include "stats/Decision.h"
#include "stats/History.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

namespace {

// Everything the command line sets. The parser callbacks and the final callback reach it through
// one shared_ptr, so they all see the same object. The *Given flags record that an option was
// typed at all, which its value alone cannot show. Thresholds are held in percent, and Compare and
// CompareAgainst divide them by 100.
struct CompareOptions {
    std::vector<std::string> steps;
    engine::CompareSettings settings;
    std::optional<std::uint64_t> seed;  // none: a random one, printed
    reports::Format format = reports::Format::Table;
    std::string chart;
    std::string save;
    std::string html;
    std::string baseline;
    std::string against;
    // The decision rule keeps a fraction and this field keeps percent: a rule threshold of 0.05
    // shows here as 5.
    double threshold = 100 * stats::DecisionRule{}.threshold;  // percent
    // Set only by the --threshold callback. The parse-complete check uses it to refuse --threshold
    // when neither --baseline nor --against is given.
    bool thresholdGiven = false;
    bool instructionThresholdGiven = false;
    bool failOnSlower = false;
    bool instructions = false;
    // Seconds for all counting runs together; CountingSettings copies it into the engine's
    // settings.
    double instructionBudget = engine::InstructionSettings{}.budgetSeconds;
    double instructionThreshold = engine::kInstructionThreshold * 100;  // percent
    bool failOnMoreInstructions = false;
    bool wide = false;  // the table with every column rather than the brief one
    ColourChoice colour = ColourChoice::Auto;
};

// Between rounds, where standard error is a terminal: "round 12 · 5/8 steps
// within ±1 % · 34 s of 115 s".
std::string ProgressText(const engine::CompareResult& soFar) {
    // Failed steps are left out of both counts, so "5/8" speaks only of steps that produced times.
    std::size_t steps = 0, within = 0;
    for (const engine::ComparedStep& s : soFar.steps) {
        if (s.failure) continue;
        ++steps;
        if (s.MeasuredWithin(soFar.settings.precision)) ++within;
    }
    // {:g} drops trailing zeros (a precision of 1.0 prints as "1"), and the elapsed seconds are
    // rounded to whole ones.
    return Say("round {} · {}/{} steps within ±{} % · {} s of {} s", soFar.rounds, within, steps,
               Decimal(fmt::format("{:g}", soFar.settings.precision)),
               Decimal(fmt::format("{:.0f}", soFar.seconds)),
               Decimal(fmt::format("{:g}", soFar.settings.maxSeconds)));
}

// A first SIGINT or SIGTERM stops the comparison after the current run, and
// what was measured is reported and saved; a second ends the program at once
// (its measuring process ends with it).
engine::CancelToken g_interrupt;

// The first signal only marks g_interrupt as cancelled, and every measuring call polls that token.
// A second signal restores the default action and raises the signal again, so the process ends as
// that signal normally ends it.
void Interrupt(int signal) {
    if (g_interrupt.Cancelled()) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_interrupt.Cancel();
}

// Installs Interrupt for SIGINT and SIGTERM. SA_RESTART resumes system calls that the handler
// interrupts instead of failing them with EINTR, so reads from measuring processes carry on. The
// empty mask blocks no other signal while the handler runs. Compare calls this only after the
// option checks, so a refused command line keeps the default signal behaviour.
void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = Interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// What --fail-on-more-instructions says: 1 for a step whose instructions rose
// beyond the threshold (exact, so the machine's load never decides it), 5
// when no step was counted in both.
int InstructionGateExit(const std::vector<engine::InstructionComparison>& comparisons, bool failOn) {
    // Without the flag the counts still reach the report, but they never change the exit code.
    if (!failOn) return kExitOk;
    // An empty list gives 5 rather than a pass, so a gate that judged nothing never succeeds
    // quietly.
    if (comparisons.empty()) {
        Diagnostic(
            Tr("zandrel-cli: no step's instructions were counted in both: nothing to judge"));
        return kExitUndecided;
    }
    int code = kExitOk;
    // Every rise is named, not only the first. Steps with any other verdict leave the code as it
    // is.
    for (const engine::InstructionComparison& c : comparisons) {
        if (c.verdict == engine::InstructionVerdict::More) {
            Diagnostic(Say("zandrel-cli: step {}: {}", c.step->name, reports::InstructionVerdictText(c)));
            code = WorseExit(code, kExitDiffers);
        }
    }
    return code;
}

// What --fail-on-slower says of the verdicts: 1 for a step slower beyond the
// threshold, whatever the machine did (a busy machine is measured again or
// left undecided, never excused), 5 when it cannot tell (no step in both, or
// a step undecided); a slower step outranks an undecided one.
int GateExit(const reports::CompareReport& report, bool failOnSlower) {
    // Without the gate the verdicts appear only in the report.
    if (!failOnSlower) return kExitOk;
    if (report.baseline.empty()) {
        Diagnostic(Tr("zandrel-cli: no step of this comparison is in the baseline: nothing to judge"));
        return kExitUndecided;
    }
    int code = kExitOk;
    for (const engine::BaselineComparison& c : report.baseline) {
        // A slower step gets no diagnostic here because its verdict is in the report. An undecided
        // step is named on standard error, and WorseExit decides between the two codes whatever
        // order the steps come in.
        if (c.decision.decision == stats::Decision::Slower) code = WorseExit(code, kExitDiffers);
        if (c.decision.decision == stats::Decision::Undecided) {
            Diagnostic(Say("zandrel-cli: step {}: {}", c.step->name, reports::VerdictText(c, report.threshold)));
            code = WorseExit(code, kExitUndecided);
        }
    }
    return code;
}

// The files compare writes: the saved result, the HTML page, the chart.
std::vector<RequestedFile> Files(const CompareOptions& options, const reports::CompareReport& report) {
    // Builds one chart writer for a given format. The writers capture the report by reference, so
    // the report must outlive the returned list; WriteReport consumes the list within the same
    // call.
    const auto chart = [&report](charts::ImageFormat format) {
        return [&report, format](std::string& error) {
            return charts::SpeedupChart(reports::ChartData(report.result), format, error);
        };
    };
    // Each entry holds the option's name, its path, phrases for failure and success, and a writer
    // that returns the file's contents.
    return {
        {"--save", options.save, Tr("save the result to"), Tr("result saved to"),
         [&report](std::string&) {
             return std::optional<std::string>(saved::Save(saved::FromCompare(report.result, CommandLine())));
         }},
        {"--html", options.html, Tr("write the report"), Tr("report written to"),
         [&report](std::string&) {
             // The page always embeds an SVG chart, whatever format --chart names. A chart error
             // is dropped, so the page is still written without a chart.
             std::string ignored;
             const auto svg =
                 charts::SpeedupChart(reports::ChartData(report.result), charts::ImageFormat::Svg, ignored);
             return std::optional<std::string>(reports::CompareHtml(report, svg));
         }},
        {"--chart", options.chart, Tr("write the chart"), Tr("chart written to"),
         chart(charts::ImageFormatOf(options.chart).value_or(charts::ImageFormat::Svg))}};
}

// The other build, as a path that can be run: resolved once, so the
// measuring processes all start the same file.
std::optional<std::string> OtherBuild(const std::string& path) {
    // The error_code overloads turn a missing or unreadable path into a diagnostic rather than an
    // exception.
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error);
    // canonical resolves symlinks and relative parts. If it fails, short-circuiting skips the
    // file-type and execute checks. The file must be a regular file that this user may execute.
    if (error || !std::filesystem::is_regular_file(resolved, error) || ::access(resolved.c_str(), X_OK) != 0) {
        // The path is shortened before it is printed, so a very long argument cannot flood
        // standard error.
        Diagnostic(Say("zandrel-cli: --against {}: not a program this user can run", engine::Shortened(path, 200)));
        return std::nullopt;
    }
    return resolved.string();
}

// Starts from the engine's default counting settings and overrides only the budget.
engine::InstructionSettings CountingSettings(const CompareOptions& options) {
    engine::InstructionSettings counting = engine::DefaultInstructionSettings();
    counting.budgetSeconds = options.instructionBudget;
    return counting;
}

// --against: this build's measuring processes against the other's, in pairs.
int CompareAgainst(const CompareOptions& options, const std::vector<const engine::StepDef*>& steps,
                   const bench::NumberFormat& format) {
    // A path that cannot be run refuses the command before anything is measured.
    const auto other = OtherBuild(options.against);
    if (!other) return kExitRefused;
    engine::AgainstSettings settings;
    settings.bound = options.settings.bound;
    // Percent becomes a fraction here: --threshold 2 gives 0.02.
    settings.rule.threshold = options.threshold / 100;
    settings.maxSeconds = options.settings.maxSeconds;
    settings.seed = options.settings.seed;
    // Each build's file is opened once: every process of a build runs the same file.
    const engine::MeasuringProgram theirProgram = engine::MeasuringProgram::At(*other);
    // A non-empty Error() means the other build could not be opened as a measuring program, so the
    // command refuses before measuring.
    if (!theirProgram.Error().empty()) {
        Diagnostic(Tr("zandrel-cli: ") + theirProgram.Error());
        return kExitRefused;
    }
    // Both sources share the step list, the bound, the number format and the cancel token, so one
    // interrupt stops both builds.
    engine::ProcessSource mine(engine::MeasuringProgram::Self(), steps, settings.bound, format, &g_interrupt);
    engine::ProcessSource theirs(theirProgram, steps, settings.bound, format, &g_interrupt);
    engine::AgainstResult result = engine::RunAgainst(mine, theirs, steps, settings, {}, &g_interrupt);
    // The path is recorded as the user typed it, not in its resolved form.
    result.otherProgram = options.against;
    // Counting runs only after a complete measurement. A refused, lost or interrupted comparison
    // skips it.
    const bool measured = result.end != engine::AgainstEnd::Refused && result.end != engine::AgainstEnd::Lost &&
                          !g_interrupt.Cancelled();
    if (options.instructions && measured) {
        engine::CountInstructionsAgainst(result, engine::SelfExecutable(), *other, CountingSettings(options),
                                         options.instructionThreshold / 100, format, &g_interrupt);
    }
    // The report is written before the exit code is worked out, even for a refused run, so the
    // output still shows why the run stopped.
    reports::WriteAgainst(result, options.format, Out());
    if (result.end == engine::AgainstEnd::Refused) {
        Diagnostic(Tr("zandrel-cli: ") + reports::AgainstStopLine(result));
        return kExitRefused;
    }
    // A lost process starts the code at Lost's exit code, and each later finding merges with it.
    int code = result.end == engine::AgainstEnd::Lost ? ExitCodeOf(engine::FailureKind::Lost) : kExitOk;
    for (const engine::AgainstStep& s : result.steps) {
        if (s.failure) code = WorseExit(code, ReportFailure(s.step->name, settings.bound, *s.failure));
        // A step whose listing differed from the check gives kExitDiffers (1) even when its times
        // are fine.
        if (!s.verified) {
            Diagnostic(Say("zandrel-cli: step {} listed wrongly: {}", s.step->name, s.firstDifference));
            code = WorseExit(code, kExitDiffers);
        }
    }
    // The gate reads the overall verdict of the pairing, not each step's verdict.
    if (options.failOnSlower && result.overall == stats::Decision::Slower) code = WorseExit(code, kExitDiffers);
    if (options.instructions && measured) {
        // Only steps that have an instruction comparison are collected. If none have one, the gate
        // answers undecided.
        std::vector<engine::InstructionComparison> changes;
        for (const engine::AgainstStep& s : result.steps) {
            if (s.instructionChange) changes.push_back(*s.instructionChange);
        }
        code = WorseExit(code, InstructionGateExit(changes, options.failOnMoreInstructions));
    }
    if (g_interrupt.Cancelled()) code = WorseExit(code, kExitInterrupted);
    // The code treats sigmaNeeded as a log ratio, and expm1 turns it into a fraction. For example,
    // 0.01 becomes 0.01005, which prints as "1.01 %".
    if (options.failOnSlower && result.overall == stats::Decision::Undecided) {
        Diagnostic(Say("zandrel-cli: the comparison could not decide: an error of {} % is needed",
                       Decimal(fmt::format("{:.2f}", 100 * std::expm1(result.sigmaNeeded)))));
        code = WorseExit(code, kExitUndecided);
    }
    return code;
}

// The checks that need no measuring, the named baseline loaded on the way:
// kExitOk, or the refusal's exit code once it is said.
int CheckOptions(const CompareOptions& options, std::optional<engine::Baseline>& baseline) {
    // Runs only checks that need no measuring, so a bad command line costs no measuring time.
    const engine::CompareSettings& settings = options.settings;
    // The --against report goes only to standard output, so combining --against with --save,
    // --html or --chart is refused.
    if (!options.against.empty() && (!options.save.empty() || !options.html.empty() || !options.chart.empty())) {
        Diagnostic(Tr("zandrel-cli: --against writes its report to standard output only (not --save, --html "
                      "or --chart)"));
        return kExitRefused;
    }
    // The parser checks each option on its own range, so the order of --min-runs and --max-runs is
    // checked here.
    if (settings.minRounds > settings.maxRounds) {
        Diagnostic(Say("zandrel-cli: --min-runs ({}) must not exceed --max-runs ({})", settings.minRounds,
                       settings.maxRounds));
        return kExitRefused;
    }
    // A non-zero code from RefuseSharedPaths is returned as it is.
    if (const int code = RefuseSharedPaths(
            {{"--save", options.save}, {"--html", options.html}, {"--chart", options.chart}})) {
        return code;
    }
    const auto chartFormat = charts::ImageFormatOf(options.chart);
    // The format is checked only when --chart was given.
    if (!options.chart.empty() && !chartFormat) {
        Diagnostic(Tr("zandrel-cli: --chart must name a .svg or .png file"));
        return kExitRefused;
    }
    if (!options.baseline.empty()) {
        std::string error;
        // The baseline is returned through the out-parameter, and Compare passes it on to Judge.
        baseline = saved::LoadBaseline(options.baseline, error);
        if (!baseline) {
            Diagnostic(Tr("zandrel-cli: ") + error);
            return kExitRefused;
        }
    }
    // What a baseline cannot judge is said before the budget is spent measuring.
    if (baseline && !engine::SameBound(*baseline, settings.bound)) {
        // Both bound texts are shortened before they are printed, because they come from the user
        // or from a file.
        Diagnostic(Say("zandrel-cli: the baseline {} was measured at bound \"{}\", this comparison is at "
                       "\"{}\": at another bound a step does other work, so their times cannot be judged",
                       engine::Shortened(options.baseline, 200), engine::Shortened(baseline->bound),
                       engine::Shortened(settings.bound)));
        return kExitRefused;
    }
    return kExitOk;
}

// The steps to measure: one that `all` leaves out at this bound is named and skipped.
std::vector<const engine::StepDef*> StepsToMeasure(const CompareOptions& options) {
    std::vector<const engine::StepDef*> steps;
    // LeftOutOfAll decides from the bound's leading integer, not from the whole bound text.
    const long long bound = engine::LeadingInteger(options.settings.bound);
    for (const engine::Selected& s : engine::SelectSteps(options.steps)) {
        // A non-empty reason drops the step and prints the reason as a note; measuring carries on
        // with the remaining steps.
        if (const std::string why = engine::LeftOutOfAll(s, bound); !why.empty()) {
            Diagnostic(Tr("note: ") + why);
            continue;
        }
        steps.push_back(s.step);
    }
    return steps;
}

// A baseline that shares no step with this comparison judges nothing: the
// gate cannot pass (kExitUndecided), without the gate it is a warning.
int CheckBaselineSteps(const CompareOptions& options, const std::optional<engine::Baseline>& baseline,
                       const std::vector<const engine::StepDef*>& steps) {
    // Steps are matched by name. With no steps at all, none_of is true, so an empty selection is
    // treated the same way.
    if (baseline && std::none_of(steps.begin(), steps.end(), [&baseline](const engine::StepDef* step) {
            return std::any_of(baseline->steps.begin(), baseline->steps.end(),
                               [step](const engine::BaselineStep& b) { return b.name == step->name; });
        })) {
        // With the gate set, the command returns 5 before anything is measured. Without it, the
        // command only warns and goes on.
        if (options.failOnSlower) {
            Diagnostic(Tr("zandrel-cli: no step of this comparison is in the baseline: nothing to judge"));
            return kExitUndecided;
        }
        Warning(Tr("no step of this comparison is in the baseline: nothing to judge"));
    }
    return kExitOk;
}

// The timed rounds, and what the machine's and the steps' memory keep of them.
engine::CompareResult Measure(engine::ProcessSource& source, const std::vector<const engine::StepDef*>& steps,
                              engine::CompareSettings& settings, const bench::NumberFormat& format) {
    engine::RecallMachine(settings);
    // Statistics between rounds cost a little: only where someone watches.
    ProgressLine progress;
    // When no progress line can be shown, onRound stays empty: RunCompare gets no callback, and
    // ProgressText's statistics are never computed.
    engine::CompareProgress onRound;
    if (progress.Shown()) {
        progress.Show(Tr("counting each step's operations, warming up, measuring the first rounds …"));
        onRound = [&progress](const engine::CompareResult& soFar) { progress.Show(ProgressText(soFar)); };
    }
    engine::CompareResult result = engine::RunCompare(source, steps, settings, format, onRound, &g_interrupt);
    // The progress line is cleared before anything else prints, so it never runs into warnings or
    // the report.
    progress.Clear();
    engine::RememberMachine(result);
    // The cache's one warning, whichever of its files met the problem first.
    if (const auto problem = engine::KeepHistory(result); result.memoryProblem == engine::CacheProblem::None) {
        result.memoryProblem = problem;
    }
    return result;
}

// The verdicts against the baseline (into the report), the warnings and each
// step's failure, said; the exit code they call for.
int Judge(const CompareOptions& options, const std::optional<engine::Baseline>& baseline,
          reports::CompareReport& report) {
    const engine::CompareResult& result = report.result;
    int exitCode = kExitOk;
    // Every baseline field of the report is filled only when a baseline was loaded.
    if (baseline) {
        for (const std::string& line :
             engine::ContextDifferences(*baseline, result.context, options.settings.bound)) {
            Warning(line);
        }
        report.baselineFile = options.baseline;
        // Uses report.threshold, which Compare sets before it calls Judge. That order is required.
        report.baseline = engine::CompareWithBaseline(result, *baseline, stats::DecisionRule{report.threshold});
        report.machineSlowdown = engine::MachineSlowdown(result, *baseline);
        report.baselineYardstickMs = baseline->yardstickBestMs;
        // Percent becomes a fraction: --instruction-threshold 1 gives 0.01.
        report.instructionThreshold = options.instructionThreshold / 100;
        report.instructionBaseline =
            engine::CompareInstructions(result, *baseline, report.instructionThreshold);
        exitCode = WorseExit(exitCode, GateExit(report, options.failOnSlower));
        exitCode = WorseExit(exitCode, InstructionGateExit(report.instructionBaseline, options.failOnMoreInstructions));
    }
    // The warnings are built after the baseline fields are filled, so they can speak of the
    // baseline too.
    for (const std::string& line : reports::CompareWarnings(report)) Warning(line);
    // A failed step is reported only as a failure; its listing check is not looked at.
    for (const engine::ComparedStep& s : result.steps) {
        if (s.failure) {
            exitCode = WorseExit(exitCode, ReportFailure(s.step->name, options.settings.bound, *s.failure));
        } else if (!s.verified) {
            Diagnostic(Say("zandrel-cli: step {} listed wrongly: {}", s.step->name, s.firstDifference));
            exitCode = WorseExit(exitCode, kExitDiffers);
        }
    }
    // What was measured is kept, but the comparison is incomplete.
    exitCode = WorseExit(exitCode, ExitCodeOf(result.ProcessFailure()));
    // An interrupt still leaves what was measured in the report, but the exit code marks the run
    // as interrupted.
    if (g_interrupt.Cancelled()) exitCode = WorseExit(exitCode, kExitInterrupted);
    return exitCode;
}

// The requested files, then the report on standard output; the exit code of
// a file that could not be written.
int WriteReport(const CompareOptions& options, const reports::CompareReport& report) {
    // The files first: a report cut short by a closed pipe loses no file.
    const bool measured = report.result.First().has_value();
    // measured says whether any step produced a time, and WriteRequestedFiles receives it with the
    // file list.
    const int exitCode = WriteRequestedFiles(Files(options, report), measured);
    reports::TextLayout layout;
    // The brief table is the default; --wide turns it off.
    layout.brief = !options.wide;
    layout.width = OutputWidth(layout.width);
    // Colour is decided for standard output only, where the report goes.
    layout.colour = ColourOn(STDOUT_FILENO);
    reports::WriteCompare(report, options.format, Out(), layout);
    return exitCode;
}

// Takes the options by value. settings is a reference into them, so the seed written here reaches
// every later stage.
int Compare(CompareOptions options) {
    engine::CompareSettings& settings = options.settings;
    std::optional<engine::Baseline> baseline;
    if (const int code = CheckOptions(options, baseline)) return code;
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    // Without --seed a fresh random seed is drawn; the summary line prints it so the run can be
    // repeated.
    settings.seed = options.seed ? *options.seed : std::random_device{}();
    const std::vector<const engine::StepDef*> steps = StepsToMeasure(options);
    if (const int code = CheckBaselineSteps(options, baseline, steps)) return code;
    // The handler is installed only once all refusals are past.
    StopOnInterrupt();
    // The --against path returns its own exit code. The parser already excludes --baseline with
    // --against, so no baseline judging is lost.
    if (!options.against.empty()) return CompareAgainst(options, steps, format);
    engine::ProcessSource source(engine::MeasuringProgram::Self(), steps, settings.bound, format,
                                 &g_interrupt);
    engine::CompareResult result = Measure(source, steps, settings, format);
    if (options.instructions) {
        // Instructions are counted after the timed rounds, and the counts go into the same result.
        engine::CountInstructions(result, engine::SelfExecutable(), CountingSettings(options), format);
    }
    reports::CompareReport report{result};
    // Percent becomes a fraction, set before Judge reads it.
    report.threshold = options.threshold / 100;
    const int exitCode = Judge(options, baseline, report);
    // The judging code and any file-writing failure merge into the final exit code.
    return WorseExit(exitCode, WriteReport(options, report));
}

// Which steps, at which bound, and how long and how precisely they are measured.
void AddMeasuringOptions(CLI::App* compare, const std::shared_ptr<CompareOptions>& options) {
    // Options write straight into the CompareSettings fields, and capture_default_str shows each
    // field's starting value in the help.
    engine::CompareSettings& settings = options->settings;
    AddStepsOption(*compare, options->steps, Tr("Steps as for run (dialog, 1 ... 8, reference, all)"));
    compare->add_option("--bound", settings.bound, Tr("Bound text, as typed into the bound box"))
        ->capture_default_str();
    // The precision is a percent between 0.01 and 100, and it must be finite.
    compare
        ->add_option("--precision", settings.precision,
                     Say("Stop once every step's {} % interval, as measured, is within +-P %", reports::ShownLevelText()))
        ->capture_default_str()
        ->check(FiniteNumber())
        ->check(NumberFrom(0.01, 100.0));
    // The upper limit is one week in seconds (7 × 24 × 3600).
    compare->add_option("--max-time", settings.maxSeconds, Tr("Time budget in seconds"))
        ->capture_default_str()
        ->check(FiniteNumber())
        ->check(NumberFrom(0.0, 7.0 * 24 * 3600));
    // Each round count is limited to 1 to 1,000,000 on its own; CheckOptions compares the two.
    compare->add_option("--min-runs", settings.minRounds, Tr("Never fewer rounds"))
        ->capture_default_str()
        ->check(WholeNumber(1, 1'000'000));
    compare->add_option("--max-runs", settings.maxRounds, Tr("Never more rounds"))
        ->capture_default_str()
        ->check(WholeNumber(1, 1'000'000));
    compare
        ->add_option("--processes", settings.minProcesses,
                     Tr("Measuring processes at least (more as the budget allows and the precision needs)"))
        ->capture_default_str()
        ->check(WholeNumber(1, 1000));
    // No default is shown because the default is a random seed drawn in Compare.
    compare->add_option("--seed", options->seed, Tr("Seed of the shuffled orders (default: a random one)"))
        ->check(UnsignedWholeNumber());
}

// How the report is written, and the files beside it.
void AddOutputOptions(CLI::App* compare, const std::shared_ptr<CompareOptions>& options) {
    // The shown default "table" matches the field's starting value, Format::Table.
    AddFormatOption(*compare, options->format, FormatChoices())->default_str("table");
    compare->add_flag(
        "--wide", options->wide,
        Tr("The table with every column (clocks, counts of runs, speedups over the first step and "
           "the reference) and how the numbers were made; by default only the step, its time, "
           "its speedup and why, within 100 columns"));
    // Static, so the map outlives this function for the callbacks that run at parse time. The
    // validator checks each name before the callback runs, so at() meets only known names.
    static const std::map<std::string, ColourChoice> colours = {
        {"auto", ColourChoice::Auto}, {"always", ColourChoice::Always}, {"never", ColourChoice::Never}};
    compare
        ->add_option_function<std::string>(
            "--color", [options](const std::string& name) { options->colour = colours.at(name); },
            Tr("Colour verdicts and warnings: auto (on a terminal, unless NO_COLOR is set), always or never"))
        ->type_name(Tr("WHEN"))
        // Said in the output language, as --format says its own.
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // An empty string means the value is accepted; any other string is the error the
                // parser prints.
                return colours.count(text) ? std::string()
                                           : Say("{} is not one of {}", engine::Shortened(text), "auto, always, never");
            },
            "{auto,always,never}"))
        ->default_str("auto");
    compare->add_option("--chart", options->chart, Tr("Draw the speedups to FILE.svg or FILE.png"));
    compare->add_option("--html", options->html, Tr("Write one self-contained HTML report to FILE.html"));
    compare->add_option("--save", options->save,
                        Tr("Save the full result (raw samples, counts, context) to FILE.json"));
}

// What the steps are judged against, and when that fails the run.
void AddJudgingOptions(CLI::App* compare, const std::shared_ptr<CompareOptions>& options) {
    // The option pointer is kept so --against can exclude --baseline.
    CLI::Option* baseline =
        compare
            ->add_option(
                "--baseline", options->baseline,
                Say("Compare each step with a result saved by --save: ratio now/baseline with its {} % "
                   "interval, which holds how far the step's time moves between comparisons here, and a verdict "
                   "(slower, faster, no slowdown that matters, undecided); for one build against another, "
                   "--against is surer",
                    reports::ShownLevelText()))
            ->check(NotEmpty());
    compare
        ->add_option("--against", options->against,
                     Tr("Measure this build against another zandrel-cli in the same session (pairs of measuring "
                        "processes alive together, rounds A B B A) and judge each step: the way to tell whether "
                        "a change made a step slower"))
        ->check(NotEmpty())
        ->excludes(baseline);
    // Registered as a function rather than a bound variable, so the callback can also record that
    // the option was typed.
    compare
        ->add_option_function<double>(
            "--threshold",
            [options](double percent) {
                options->threshold = percent;
                options->thresholdGiven = true;
            },
            Say("Smallest change in percent that matters (default {}): slower when beyond half of it with p < "
                "{}, no slowdown that matters when the {} % upper bound is below it",
                reports::Plain(100 * stats::DecisionRule{}.threshold), reports::Plain(stats::DecisionRule{}.alpha),
                reports::Plain(100 * stats::DecisionRule{}.noChangeLevel)))
        ->check(FiniteNumber())
        ->check(NumberFrom(0.1, 1000.0));
    compare->add_flag(
        "--fail-on-slower", options->failOnSlower,
        Tr("Exit 1 when a step is slower than the baseline or the other build, whatever the load; exit 5 when "
           "the comparison cannot tell"));
    // The gate judges against something: a usage error, said as the parser says its own.
    compare->parse_complete_callback([options] {
        // Runs once parsing is complete. A judging option without --baseline or --against becomes
        // CLI11's RequiresError, which the parser reports like its own errors. Only the first such
        // option is named.
        if (!options->baseline.empty() || !options->against.empty()) return;
        if (options->failOnSlower) throw CLI::RequiresError("--fail-on-slower", Tr("--baseline or --against"));
        if (options->thresholdGiven) throw CLI::RequiresError("--threshold", Tr("--baseline or --against"));
        if (options->instructionThresholdGiven) {
            throw CLI::RequiresError("--instruction-threshold", Tr("--baseline or --against"));
        }
        if (options->failOnMoreInstructions) {
            throw CLI::RequiresError("--fail-on-more-instructions", Tr("--baseline or --against"));
        }
    });
}

// Counting instructions under Valgrind, and judging the counts.
void AddInstructionOptions(CLI::App* compare, const std::shared_ptr<CompareOptions>& options) {
    compare->add_flag(
        "--instructions", options->instructions,
        Tr("After the timed rounds, count each step's instructions, data accesses, cache misses and "
           "branch mispredictions under Valgrind (Callgrind, the machine's caches simulated), per "
           "pass beside the time per pass"));
    compare
        ->add_option(
            "--instruction-budget", options->instructionBudget,
            Tr("Seconds for all counting runs under Valgrind; a step whose run would take longer than "
               "what is left is not started"))
        ->capture_default_str()
        ->check(FiniteNumber())
        ->check(NumberFrom(0.0, 7.0 * 24 * 3600));
    // A function option has no variable whose default could be captured, so the default text is
    // formatted from the engine constant with {:g}.
    compare
        ->add_option_function<double>(
            "--instruction-threshold",
            [options](double percent) {
                options->instructionThreshold = percent;
                options->instructionThresholdGiven = true;
            },
            Tr("Smallest rise of a step's instructions, in percent, that counts as more instructions "
               "against the baseline or the other build (exact, no test)"))
        ->default_str(fmt::format("{:g}", engine::kInstructionThreshold * 100))
        ->check(FiniteNumber())
        ->check(NumberFrom(0.0, 1000.0));
    // Judging only works on counts, so this flag also switches counting on in the final callback.
    compare->add_flag("--fail-on-more-instructions", options->failOnMoreInstructions,
                      Tr("Exit 1 when a step's instructions rose beyond the instruction threshold against the "
                         "baseline or the other build; exit 5 when no step was counted in both"));
}

}  // namespace

// The shared_ptr is copied into every callback, which keeps the options alive after this function
// returns.
void SetupCompare(CLI::App& app) {
    auto options = std::make_shared<CompareOptions>();
    CLI::App* compare = app.add_subcommand(
        "compare",
        Say("Show what each step buys: rounds in several measuring processes until every step is precise, "
            "speedups with {} % intervals that hold across processes, exact operation counts, every run's "
            "listing checked",
            reports::ShownLevelText()));
    compare->footer(Say(
        "The steps are measured in several measuring processes, one after another (this program started again: "
        "fresh memory and address layout each), since a step's speed varies from process to process. Each "
        "process warms every step until its recent runs stop falling, then runs rounds: every step into fresh "
        "panels, short steps several times, in an order shuffled anew per round (from --seed, printed so a run "
        "can be repeated). Runs are timed by the measuring thread's CPU time (under {} ms by the wall clock); a "
        "run that lost time to other programs, or ran while a yardstick showed the machine slower than its best, "
        "is counted and, where its own time is off too, left out and run again.\n"
        "A step's time is, per process, the median of its rounds, then the geometric mean across processes with "
        "a {} % Student's t interval (this comparison), and a second interval across comparisons from the step's "
        "history of earlier comparisons here (kept in the user's cache; known after {}). Processes and rounds go "
        "on until every step is measured within +-P % (judged at a stricter level and twice in a row), the time "
        "budget (counting included) or M rounds are used up, but never fewer than N rounds and --processes "
        "processes.\n"
        "Speedups (each step over the step before it, over the first step and over the reference) are, per "
        "process, the median of the ratios of two steps' times in the same round, then taken across processes. "
        "Counts come from a separate run of each step's counted build, never from a timed run. Every run's "
        "listing, warm-up runs included, is checked against libprimesieve under the step's rule; a wrong listing "
        "exits 1.",
        reports::Plain(engine::kPolicy.wallClockBelowMs), reports::ShownLevelText(), stats::kHistoryFrom));
    AddMeasuringOptions(compare, options);
    AddOutputOptions(compare, options);
    AddJudgingOptions(compare, options);
    AddInstructionOptions(compare, options);
    compare->callback([options] {
        // Failing on more instructions needs them counted now.
        if (options->failOnMoreInstructions) options->instructions = true;
        // The colour choice is applied before Compare, so every warning and the report follow it.
        SetColourChoice(options->colour);
        // Compare's exit code goes to Finish.
        Finish(Compare(*options));
    });
}

}  // namespace zandrel::cli

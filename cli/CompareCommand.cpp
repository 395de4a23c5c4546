#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <random>
#include <sstream>

#include "Commands.h"
#include "Compare.h"
#include "CompareReport.h"
#include "Html.h"
#include "Measure.h"
#include "Output.h"
#include "Plot.h"
#include "SafeText.h"

namespace zandrel::cli {

void SetupCompare(CLI::App& app, CompareOptions& options, int& exitCode) {
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Show what each step buys: interleaved rounds until every median is precise, speedups with 95 % "
        "confidence intervals, exact operation counts, and every run's listing checked");
    compare->footer(
        "Each round runs every step once, in an order shuffled anew per round (from --seed, printed so a run "
        "can be repeated), after one warm-up run of each. Rounds go on until every step's median has a 95 % "
        "confidence interval (distribution-free, from order statistics) within +-P %, the time budget or M "
        "rounds are used up, but never fewer than N rounds.\n"
        "Speedups (each step over the step before it, over the first step and over the reference) are the "
        "median of the ratios of two steps' times in the same round, with its 95 % interval: both steps ran "
        "in the same round, so a machine that slows down or speeds up drifts out of every ratio.\n"
        "Counts come from a separate run of each step's counted build, never from a timed run. Every timed "
        "run's listing is checked against libprimesieve under the step's rule; a wrong listing exits 1.");
    compare->add_option("step", options.steps, "Steps as for run (dialog, 1 ... 8, reference, all)")
        ->required()
        ->check(CLI::IsMember(StepChoices()));
    compare->add_option("--bound", options.bound, "Bound text, as typed into the bound box")
        ->capture_default_str();
    compare->add_option("--precision", options.precision, "Stop once every median's 95 % CI is within +-P %")
        ->capture_default_str()
        ->check(CLI::Range(0.01, 100.0));
    compare->add_option("--max-time", options.maxTime, "Time budget in seconds")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 7.0 * 24 * 3600));
    CLI::Option* minRuns = compare->add_option("--min-runs", options.minRuns, "Never fewer rounds")
                               ->capture_default_str()
                               ->check(CLI::Range(1, 1'000'000));
    compare->add_option("--max-runs", options.maxRuns, "Never more rounds")
        ->capture_default_str()
        ->check(CLI::Range(1, 1'000'000));
    (void)minRuns;
    compare->add_option("--seed", options.seed, "Seed of the shuffled orders (default: a random one)");
    compare->add_option("--format", options.format, "table, csv, json or markdown")
        ->capture_default_str()
        ->check(CLI::IsMember({"table", "csv", "json", "markdown"}));
    compare->add_option("--chart", options.chart, "Draw the speedups to FILE.svg or FILE.png");
    compare->add_option("--html", options.html, "Write one self-contained HTML report to FILE.html");
    compare->add_option("--save", options.save,
                        "Save the full result (raw samples, counts, context) to FILE.json");
    compare->add_option(
        "--baseline", options.baseline,
        "Compare each step with a result saved by --save: ratio now/baseline with its 95 % CI, a "
        "two-sided Mann-Whitney U test and a verdict");
    compare
        ->add_option("--threshold", options.threshold,
                     "Smallest change in percent that counts as faster or slower (with p < 0.05)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1000.0));
    compare->add_flag("--fail-on-slower", options.failOnSlower,
                      "Exit 1 when a step is significantly slower than the baseline beyond the threshold");
    compare->callback([&options, &exitCode] { exitCode = RunCompareCommand(options); });
}

int RunCompareCommand(const CompareOptions& options) {
    if (options.minRuns > options.maxRuns) {
        Diagnostic(fmt::format("zandrel-cli: --min-runs ({}) must not exceed --max-runs ({})",
                               options.minRuns, options.maxRuns));
        return kExitRefused;
    }
    if (!options.chart.empty() && !options.chart.ends_with(".svg") && !options.chart.ends_with(".png")) {
        Diagnostic("zandrel-cli: --chart must name a .svg or .png file");
        return kExitRefused;
    }
    std::optional<Baseline> baseline;
    if (!options.baseline.empty()) {
        std::string error;
        baseline = LoadBaseline(options.baseline, error);
        if (!baseline) {
            Diagnostic("zandrel-cli: " + error);
            return kExitRefused;
        }
    }
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    CompareSettings settings;
    settings.bound = options.bound;
    settings.precision = options.precision;
    settings.maxSeconds = options.maxTime;
    settings.minRounds = options.minRuns;
    settings.maxRounds = options.maxRuns;
    settings.seed = options.seed ? *options.seed : std::random_device{}();

    std::vector<Contender> contenders;
    for (const Selected& s : SelectSteps(options.steps)) {
        if (const std::string why = LeftOutOfAll(s, options.bound); !why.empty()) {
            Diagnostic("note: " + why);
            continue;
        }
        const StepDef* step = s.step;
        contenders.push_back({step, [step, &format](Panel& panel) { return RunStep(*step, panel, format); }});
    }
    CompareResult result = RunCompare(contenders, settings, format);
    int exitCode = kExitOk;
    if (baseline) {
        for (const std::string& line : ContextDifferences(*baseline, result.context, options.bound)) {
            Diagnostic("warning: " + line);
        }
        result.baselineFile = options.baseline;
        for (const ComparedStep& s : result.steps) {
            for (const BaselineStep& b : baseline->steps) {
                if (b.name == s.name && s.error.empty() && !s.clockMs.empty()) {
                    result.baseline.push_back(
                        CompareSamples(s.name, s.clockMs, b.clockMs, options.threshold / 100));
                }
            }
        }
        for (const BaselineComparison& c : result.baseline) {
            if (c.verdict == Verdict::Slower && options.failOnSlower) {
                exitCode = WorseExit(exitCode, kExitDiffers);
            }
        }
    }
    WriteCompare(result, ParseFormat(options.format), Out());
    if (!options.save.empty()) {
        std::ostringstream json;
        WriteCompare(result, Format::Json, json);
        exitCode = WorseExit(exitCode, WriteOutputFile(options.save, ResultForSaving("compare", json.str()),
                                                       "save the result to"));
    }

    for (const ComparedStep& s : result.steps) {
        if (!s.error.empty()) {
            Diagnostic("zandrel-cli: " + StepFailureMessage(s.name, options.bound, s.error));
            exitCode = WorseExit(exitCode, s.errorExitCode);
        } else if (!s.verified) {
            Diagnostic(fmt::format("zandrel-cli: step {} listed wrongly: {}", s.name, s.firstDifference));
            exitCode = WorseExit(exitCode, kExitDiffers);
        }
    }
    if (!options.html.empty()) {
        exitCode = WorseExit(
            exitCode, WriteOutputFile(options.html, CompareHtml(result, SpeedupChartSvg(ChartData(result))),
                                      "write the report"));
    }
    if (!options.chart.empty()) {
        std::string error;
        if (!WriteSpeedupChart(ChartData(result), options.chart, error)) {
            Diagnostic(fmt::format("zandrel-cli: cannot write the chart {}: {}", options.chart, error));
            return WorseExit(exitCode, kExitWriteError);
        }
        Diagnostic("chart written to " + options.chart);
    }
    return exitCode;
}

}  // namespace zandrel::cli

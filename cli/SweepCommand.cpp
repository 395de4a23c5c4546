#include <fmt/core.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "Commands.h"
#include "Counts.h"
#include "Html.h"
#include "Measure.h"
#include "Output.h"
#include "Plot.h"

namespace zandrel::cli {

void SetupSweep(CLI::App& app, SweepOptions& options, int& exitCode) {
    CLI::App* sweep =
        app.add_subcommand("sweep", "Time steps over geometrically spaced bounds and fit their growth");
    sweep->add_option("step", options.steps, "Steps as for run (dialog, 1 ... 8, reference, all)")
        ->required()
        ->check(CLI::IsMember(StepChoices()));
    sweep->add_option("--from", options.from, "Smallest bound")
        ->required()
        ->check(WholeNumber(1, 2147483646));
    sweep->add_option("--to", options.to, "Largest bound")->required()->check(WholeNumber(1, 2147483646));
    sweep->add_option("--points", options.points, "Number of bounds")
        ->capture_default_str()
        ->check(CLI::Range(2, 1000));
    sweep->add_option("--repeat", options.repeat, "Measured runs per step and bound")
        ->capture_default_str()
        ->check(CLI::Range(1, 1'000'000));
    sweep->add_option("--warmup", options.warmup, "Unmeasured runs before those")
        ->check(CLI::Range(0, 1'000'000));
    sweep->add_option("--plot", options.plot, "Draw a log-log plot to FILE.svg or FILE.png");
    sweep->add_option("--format", options.format, "table, csv, json or markdown")
        ->capture_default_str()
        ->check(CLI::IsMember({"table", "csv", "json", "markdown"}));
    CLI::Option* predict =
        sweep
            ->add_option("--predict", options.predict,
                         "Extrapolate every step's time to this bound from both growth models")
            ->check(WholeNumber(1, 2147483646));
    sweep
        ->add_flag("--check", options.check,
                   "Then measure at the --predict bound and print each model's error")
        ->needs(predict);
    sweep->add_option("--html", options.html, "Write one self-contained HTML report to FILE.html");
    sweep->add_option("--save", options.save,
                      "Save the full result (raw samples, context, command line) to FILE.json");
    sweep->callback([&options, &exitCode] { exitCode = RunSweep(options); });
}

namespace {

// Both models' time at the bound; with --check, the measured time too.
Prediction Predict(const StepDef& step, const GrowthRecord& growth, long long bound,
                   const SweepOptions& options, const bench::NumberFormat& format) {
    Prediction p;
    p.bound = bound;
    p.powerLawMs = growth.fit.Predict(static_cast<double>(bound));
    const std::string boundText = std::to_string(bound);
    if (growth.cost) {
        // The model's variable at the bound: counted in a separate run.
        if (const auto counts = CountStep(step.name, boundText, format)) {
            p.costModelMs = growth.cost->Predict(static_cast<double>(Dominant(step.name, *counts).count));
        }
    }
    if (options.check) {
        p.measuredMs = MeasureStep(step, boundText, options.warmup, options.repeat, format).clock.median;
    }
    return p;
}

}  // namespace

int RunSweep(const SweepOptions& options) {
    if (options.from > options.to) {
        Diagnostic(
            fmt::format("zandrel-cli: --from ({}) must not exceed --to ({})", options.from, options.to));
        return kExitRefused;
    }
    if (!options.plot.empty() && !options.plot.ends_with(".svg") && !options.plot.ends_with(".png")) {
        Diagnostic("zandrel-cli: --plot must name a .svg or .png file");
        return kExitRefused;
    }
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    const std::vector<Selected> selected = SelectSteps(options.steps);
    const std::vector<long long> bounds = GeometricBounds(options.from, options.to, options.points);
    const bool progress = isatty(STDERR_FILENO) != 0;
    const std::size_t total = bounds.size() * selected.size();

    Report report;
    report.context = ReadContext();
    std::size_t done = 0;
    for (long long bound : bounds) {
        const std::string boundText = std::to_string(bound);
        for (const Selected& s : selected) {
            ++done;
            if (const std::string why = LeftOutOfAll(s, boundText); !why.empty()) {
                continue;
            }
            if (progress) {  // between measured runs only, never inside one
                std::fprintf(stderr, "\r[%zu/%zu] step %s at bound %lld   ", done, total,
                             s.step->name.c_str(), bound);
            }
            const auto failure = TryStep(*s.step, boundText, [&] {
                StepRecord record = MeasureStep(*s.step, boundText, options.warmup, options.repeat, format);
                // What the run did, from a separate counted run: the growth model's variable.
                if (const auto counts = CountStep(s.step->name, boundText, format)) {
                    const DominantOperation op = Dominant(s.step->name, *counts);
                    record.operation = op.name;
                    record.operations = static_cast<double>(op.count);
                }
                report.steps.push_back(std::move(record));
            });
            if (failure) {
                return failure->exitCode;
            }
            WarnIfNoisy(report.steps.back());
        }
    }
    if (progress) std::fprintf(stderr, "\r%60s\r", "");

    // Fit each step over its clock medians: one scale for every step. Two
    // models: a power law of the bound, and a constant plus a cost per counted
    // operation.
    for (const Selected& s : selected) {
        std::vector<double> xs, ys, ops, opTimes;
        std::string operation;
        for (const StepRecord& r : report.steps) {
            if (r.step == s.step->name) {
                xs.push_back(std::stod(r.bound));
                ys.push_back(r.clock.median);
                if (r.operations) {
                    ops.push_back(*r.operations);
                    opTimes.push_back(r.clock.median);
                    operation = r.operation;
                }
            }
        }
        const auto fit = FitGrowth(xs, ys);
        if (!fit) continue;
        GrowthRecord growth{s.step->name, s.step->caption, *fit};
        growth.cost = FitCost(ops, opTimes);
        growth.operation = operation;
        if (options.predict) {
            const auto failure = TryStep(*s.step, std::to_string(*options.predict), [&] {
                growth.prediction = Predict(*s.step, growth, *options.predict, options, format);
            });
            if (failure) return failure->exitCode;
        }
        report.growth.push_back(std::move(growth));
    }
    WriteReport(report, ParseFormat(options.format), Out());
    int exitCode = kExitOk;
    if (!options.save.empty()) exitCode = SaveReport(report, "sweep", options.save);
    if (!options.html.empty()) {
        exitCode = WorseExit(
            exitCode, WriteOutputFile(options.html, SweepHtml(report, PlotSvg(report)), "write the report"));
    }

    if (!options.plot.empty()) {
        std::string error;
        if (!WritePlot(report, options.plot, error)) {
            Diagnostic(fmt::format("zandrel-cli: cannot write the plot {}: {}", options.plot, error));
            return kExitWriteError;
        }
        Diagnostic("plot written to " + options.plot);
    }
    return exitCode;
}

}  // namespace zandrel::cli

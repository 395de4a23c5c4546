#include <fmt/core.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "Commands.h"
#include "Output.h"
#include "Shared.h"
#include "charts/Charts.h"
#include "engine/SafeText.h"
#include "engine/Sweep.h"
#include "reports/Html.h"
#include "reports/RunReport.h"
#include "saved/Saved.h"

namespace zandrel::cli {

namespace {

struct SweepOptions {
    std::vector<std::string> steps;
    engine::SweepSettings settings;
    std::string plot;
    reports::Format format = reports::Format::Table;
    std::string save;
    std::string html;
};

int Sweep(const SweepOptions& options) {
    const engine::SweepSettings& settings = options.settings;
    if (settings.from > settings.to) {
        Diagnostic(
            fmt::format("zandrel-cli: --from ({}) must not exceed --to ({})", settings.from, settings.to));
        return kExitRefused;
    }
    const auto plotFormat = charts::ImageFormatOf(options.plot);
    if (!options.plot.empty() && !plotFormat) {
        Diagnostic("zandrel-cli: --plot must name a .svg or .png file");
        return kExitRefused;
    }
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const engine::SweepResult sweep = engine::RunSweep(
        engine::SelectSteps(options.steps), settings, format, [&](const engine::SweepProgress& p) {
            if (terminal) {  // between measured runs only, never inside one
                std::fprintf(stderr, "\r[%zu/%zu] step %s at bound %lld   ", p.done, p.total,
                             p.step->name.c_str(), p.bound);
            }
        });
    if (terminal) std::fprintf(stderr, "\r%60s\r", "");

    // A step that failed keeps the points measured before; the report shows
    // them with an error row, and the exit code says so at the end.
    int exitCode = kExitOk;
    for (const engine::SweepPoint& p : sweep.points) {
        if (p.record.failure) {
            exitCode =
                WorseExit(exitCode, ReportFailure(p.record.step->name, p.record.bound, *p.record.failure));
        } else {
            WarnIfNoisy(p.record);
        }
    }
    for (const engine::GrowthRecord& g : sweep.growth) {
        if (g.predictionFailure) {
            exitCode = WorseExit(exitCode, ReportFailure(g.step->name, std::to_string(*settings.predict),
                                                         *g.predictionFailure));
        }
    }
    reports::WriteSweepReport(sweep, options.format, Out());
    if (!options.save.empty()) {
        exitCode = WorseExit(
            exitCode, WriteOutputFile(options.save, saved::Save(saved::FromSweep(sweep, CommandLine())),
                                      "save the result to"));
    }
    if (!options.html.empty()) {
        std::string ignored;
        exitCode = WorseExit(
            exitCode,
            WriteOutputFile(
                options.html,
                reports::SweepHtml(sweep, charts::GrowthPlot(sweep, charts::ImageFormat::Svg, ignored)),
                "write the report"));
    }
    if (plotFormat) {
        std::string error;
        const auto image = charts::GrowthPlot(sweep, *plotFormat, error);
        if (!image || !WriteFile(options.plot, *image, error)) {
            Diagnostic(fmt::format("zandrel-cli: cannot write the plot {}: {}", options.plot, error));
            return WorseExit(exitCode, kExitWriteError);
        }
        Diagnostic("plot written to " + options.plot);
    }
    return exitCode;
}

}  // namespace

void SetupSweep(CLI::App& app) {
    auto options = std::make_shared<SweepOptions>();
    engine::SweepSettings& settings = options->settings;
    CLI::App* sweep =
        app.add_subcommand("sweep", "Time steps over geometrically spaced bounds and fit their growth");
    AddStepsOption(*sweep, options->steps, "Steps as for run (dialog, 1 ... 8, reference, all)");
    sweep->add_option("--from", settings.from, "Smallest bound")
        ->required()
        ->check(WholeNumber(1, 2147483646));
    sweep->add_option("--to", settings.to, "Largest bound")->required()->check(WholeNumber(1, 2147483646));
    sweep->add_option("--points", settings.points, "Number of bounds")
        ->capture_default_str()
        ->check(CLI::Range(2, 1000));
    sweep->add_option("--repeat", settings.repeat, "Measured runs per step and bound")
        ->capture_default_str()
        ->check(CLI::Range(1, 1'000'000));
    sweep->add_option("--warmup", settings.warmup, "Unmeasured runs before those")
        ->check(CLI::Range(0, 1'000'000));
    sweep->add_option("--plot", options->plot, "Draw a log-log plot to FILE.svg or FILE.png");
    AddFormatOption(*sweep, options->format, "table, csv, json or markdown")->default_str("table");
    CLI::Option* predict =
        sweep
            ->add_option("--predict", settings.predict,
                         "Extrapolate every step's time to this bound from both growth models")
            ->check(WholeNumber(1, 2147483646));
    sweep
        ->add_flag("--check", settings.check,
                   "Then measure at the --predict bound and print each model's error")
        ->needs(predict);
    sweep->add_option("--html", options->html, "Write one self-contained HTML report to FILE.html");
    sweep->add_option("--save", options->save,
                      "Save the full result (raw samples, context, command line) to FILE.json");
    sweep->callback([options] { Finish(Sweep(*options)); });
}

}  // namespace zandrel::cli

/*
 * Adds the sweep subcommand, which times the chosen steps at bounds between --from and --to, fits
 * how their time grows and reports it. SetupSweep registers the options into a shared SweepOptions
 * that the parse callback hands to Sweep. Sweep refuses contradictory settings before any step
 * runs, then runs the engine's sweep with a progress line. It then reports failures and notes,
 * writes any requested files and prints the report. The exit code combines, through WorseExit,
 * every failure met on the way.
 */
#include <fmt/core.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "zandrel/Say.h"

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

// Each refusal returns kExitRefused before anything is measured. With --predict, equal --from and
// --to are refused because a single bound gives nothing to fit.
int Sweep(const SweepOptions& options) {
    const engine::SweepSettings& settings = options.settings;
    if (settings.from > settings.to) {
        Diagnostic(Say("zandrel-cli: --from ({}) must not exceed --to ({})", settings.from, settings.to));
        return kExitRefused;
    }
    if (settings.predict && settings.from == settings.to) {
        Diagnostic(Tr(
            "zandrel-cli: --predict needs two bounds or more to fit its models: --from must be below --to"));
        return kExitRefused;
    }
    if (const int code = RefuseSharedPaths(
            {{"--save", options.save}, {"--html", options.html}, {"--plot", options.plot}})) {
        return code;
    }
    // An empty --plot means no plot. A named one must carry an extension that ImageFormatOf
    // recognises, and it is refused here rather than after a long sweep.
    const auto plotFormat = charts::ImageFormatOf(options.plot);
    if (!options.plot.empty() && !plotFormat) {
        Diagnostic(Tr("zandrel-cli: --plot must name a .svg or .png file"));
        return kExitRefused;
    }
    const bench::NumberFormat format = bench::NumberFormat::FromEnvironment();
    ProgressLine progress;
    const engine::SweepResult sweep = engine::RunSweep(
        engine::SelectSteps(options.steps), settings, format, [&](const engine::SweepProgress& p) {
            if (p.checkExpectedMs) {
                Diagnostic(
                    Say("note: step {}: measuring at bound {} to check the predictions; the power "
                        "law expects about {} s for its runs",
                        p.step->name, p.bound, Decimal(fmt::format("{:.3g}", *p.checkExpectedMs / 1000))));
                return;
            }
            // Between measured runs only, never inside one.
            progress.Show(Say("[{}/{}] step {} at bound {}", p.done, p.total, p.step->name, p.bound));
        });
    // The progress line is cleared before the diagnostics and the report that follow.
    progress.Clear();

    // A step that failed keeps the points measured before; the report shows
    // them with an error row, and the exit code says so at the end.
    int exitCode = kExitOk;
    // Each failed point makes the exit code at least as bad as its failure. Points that ran are
    // only checked for noise.
    for (const engine::SweepPoint& p : sweep.points) {
        if (p.record.failure) {
            exitCode =
                WorseExit(exitCode, ReportFailure(p.record.step->name, p.record.bound, *p.record.failure));
        } else {
            WarnIfNoisy(p.record);
        }
    }
    for (const engine::GrowthRecord& g : sweep.growth) {
        if (const std::string note = reports::GrowthNote(g); !note.empty()) {
            Diagnostic(Tr("note: ") + Say("step {}: {}", g.step->name, note));
        }
        // A failed prediction is reported at the --predict bound, given as text.
        if (g.predictionFailure) {
            exitCode = WorseExit(exitCode, ReportFailure(g.step->name, std::to_string(*settings.predict),
                                                         *g.predictionFailure));
        }
    }
    // The files first: a report cut short by a closed pipe loses no file.
    const bool measured = std::any_of(sweep.points.begin(), sweep.points.end(),
                                      [](const engine::SweepPoint& p) { return !p.record.failure; });
    // Each entry pairs an option with its path, the phrases for its messages, and a producer of
    // the file's content. Only the plot's producer fills in the error text it is given.
    const std::vector<RequestedFile> files = {
        {"--save", options.save, Tr("save the result to"), Tr("result saved to"),
         [&](std::string&) {
             return std::optional<std::string>(saved::Save(saved::FromSweep(sweep, CommandLine())));
         }},
        {"--html", options.html, Tr("write the report"), Tr("report written to"),
         [&](std::string&) {
             // The HTML report always embeds an SVG plot, whatever --plot names, and the error
             // text of drawing it is not used.
             std::string ignored;
             return std::optional<std::string>(
                 reports::SweepHtml(sweep, charts::GrowthPlot(sweep, charts::ImageFormat::Svg, ignored)));
         }},
        {"--plot", options.plot, Tr("write the plot"), Tr("plot written to"), [&](std::string& error) {
             // plotFormat is empty only when --plot is, so the SVG fallback is met only with an
             // empty --plot.
             return charts::GrowthPlot(sweep, plotFormat.value_or(charts::ImageFormat::Svg), error);
         }}};
    exitCode = WorseExit(exitCode, WriteRequestedFiles(files, measured));
    reports::WriteSweepReport(sweep, options.format, Out());
    return exitCode;
}

}  // namespace

void SetupSweep(CLI::App& app) {
    // The options are shared so that the parse callback, which outlives this function, keeps what
    // the parser fills in.
    auto options = std::make_shared<SweepOptions>();
    engine::SweepSettings& settings = options->settings;
    CLI::App* sweep =
        app.add_subcommand("sweep", Tr("Time steps over geometrically spaced bounds and fit their growth"));
    AddStepsOption(*sweep, options->steps, Tr("Steps as for run (dialog, 1 ... 8, reference, all)"));
    // Bounds run from 1 to 2147483646, one below the largest 32-bit integer.
    sweep->add_option("--from", settings.from, Tr("Smallest bound"))
        ->required()
        ->check(WholeNumber(1, 2147483646));
    sweep->add_option("--to", settings.to, Tr("Largest bound"))
        ->required()
        ->check(WholeNumber(1, 2147483646));
    sweep->add_option("--points", settings.points, Tr("Number of bounds"))
        ->capture_default_str()
        ->check(WholeNumber(2, 1000));
    sweep->add_option("--repeat", settings.repeat, Tr("Measured runs per step and bound"))
        ->capture_default_str()
        ->check(WholeNumber(1, 1'000'000));
    sweep->add_option("--warmup", settings.warmup, Tr("Unmeasured runs before those"))
        ->capture_default_str()
        ->check(WholeNumber(0, 1'000'000));
    sweep->add_option("--plot", options->plot, Tr("Draw a log-log plot to FILE.svg or FILE.png"));
    AddFormatOption(*sweep, options->format, FormatChoices())->default_str("table");
    CLI::Option* predict =
        sweep
            ->add_option("--predict", settings.predict,
                         Tr("Extrapolate every step's time to this bound from both growth models"))
            ->check(WholeNumber(1, 2147483646));
    sweep
        ->add_flag("--check", settings.check,
                   Tr("Then measure at the --predict bound and print each model's error"))
        ->needs(predict);
    sweep->add_option("--html", options->html, Tr("Write one self-contained HTML report to FILE.html"));
    sweep->add_option("--save", options->save,
                      Tr("Save the full result (raw samples, context, command line) to FILE.json"));
    sweep->callback([options] { Finish(Sweep(*options)); });
}

}  // namespace zandrel::cli

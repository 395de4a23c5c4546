// The workbench's list work in a shown window (run it on a real display, e.g.
// under xvfb-run; ctest only smoke-runs it offscreen): steps 6 and 7 clicked
// in Form1, what a shown list costs per appended item inside a run, and what
// hiding and showing a list cost, against how many items it holds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <string>

#include "Form1.h"

namespace {

using Clock = std::chrono::steady_clock;
using zandrel::bench::Form1;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The stopwatch's reading as the result box shows it, in milliseconds.
double ShownMs(const QLineEdit& box) {
    static const QRegularExpression number(QStringLiteral("([0-9]+)[.,]([0-9]{2})"));
    const auto match = number.match(box.text());
    return match.hasMatch() ? match.captured(1).toDouble() + match.captured(2).toDouble() / 100 : 0;
}

// One shown form for all benchmarks, destroyed before the application.
std::unique_ptr<Form1> g_form;

Form1& ShownForm() {
    if (!g_form) {
        g_form = std::make_unique<Form1>();
        g_form->show();
        QCoreApplication::processEvents();
    }
    return *g_form;
}

// A click on Command6 or Command7 of the shown form, at a bound; the view
// takes the new rows when control returns to the event loop, outside the run.
void BM_ClickInShownForm(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    Form1& form = ShownForm();
    form.Text(command).setText(QString::number(state.range(1)));
    double stopwatch = 0;
    double publishMs = 0;
    for (auto _ : state) {
        form.Command(command).click();
        state.PauseTiming();
        stopwatch += ShownMs(form.Textbla(command - 1));
        const auto start = Clock::now();
        QCoreApplication::processEvents();
        publishMs += Ms(Clock::now() - start);
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["stopwatch_ms"] = stopwatch / n;
    state.counters["view_takes_rows_ms"] = publishMs / n;
}
BENCHMARK(BM_ClickInShownForm)
    ->ArgNames({"command", "bound"})
    ->Args({6, 20'000})
    ->Args({7, 20'000})
    ->Args({6, 200'000})
    ->Args({7, 200'000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Appending inside a run (no return to the event loop) to a shown and to a
// hidden list of the shown form, alternating which goes first: ns per item.
void BM_AppendInsideARun(benchmark::State& state) {
    const auto items = static_cast<int>(state.range(0));
    Form1& form = ShownForm();
    auto& shown = form.List(1);
    auto& hidden = form.List(3);
    double shownNs = 0;
    double hiddenNs = 0;
    bool shownFirst = true;
    auto fill = [items](zandrel::qt::ListBox& list, bool hide) {
        const auto start = Clock::now();
        if (hide) list.setVisible(false);
        for (int i = 0; i < items; ++i) list.Model().Append(std::to_string(i));
        if (hide) list.setVisible(true);
        return Ms(Clock::now() - start) * 1e6 / items;
    };
    for (auto _ : state) {
        if (shownFirst) {
            shownNs += fill(shown, false);
            hiddenNs += fill(hidden, true);
        } else {
            hiddenNs += fill(hidden, true);
            shownNs += fill(shown, false);
        }
        shownFirst = !shownFirst;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["shown_ns_per_item"] = shownNs / n;
    state.counters["hidden_ns_per_item"] = hiddenNs / n;
}
BENCHMARK(BM_AppendInsideARun)
    ->ArgNames({"items"})
    ->Arg(100'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Hiding and showing a list inside a run, against the items it holds: the
// cost must not grow with them.
void BM_HideAndShow(benchmark::State& state) {
    Form1& form = ShownForm();
    auto& list = form.List(2);
    while (static_cast<std::int64_t>(list.Model().Items().Size()) < state.range(0)) {
        list.Model().Append(std::to_string(list.Model().Items().Size()));
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.setVisible(false);
        list.setVisible(true);
    }
}
BENCHMARK(BM_HideAndShow)->ArgNames({"items"})->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_form.reset();
    return 0;
}

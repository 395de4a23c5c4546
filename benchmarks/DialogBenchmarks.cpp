/*
 * Benchmarks dialog::CalcRun at bounds 10^4, 10^5 and 10^6 into two panel types: CountingPanel and
 * KeepPanel, which stores every item. Each iteration builds a fresh panel from the bound text, and
 * the last item count is reported.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "BenchPanels.h"
#include "dialog/CalcRun.h"
#include "zandrel/Platform.h"

namespace zandrel::benchmarks {
namespace {

template <class PanelType>
void BM_CalcRun(benchmark::State& state) {
    const std::string bound = std::to_string(state.range(0));
    std::size_t items = 0;
    for (auto _ : state) {
        PanelType panel(bound);
        dialog::CalcRun(panel, TickCount);
        // The requires-expression takes panel.appends when the type has it, and otherwise the size
        // of its kept list.
        if constexpr (requires { panel.appends; }) {
            items = panel.appends;
        } else {
            items = panel.items.Size();
        }
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
    // kIsRate with kInvert turns the count into time per candidate, taking (bound + 1) / 2
    // candidates per iteration, e.g. 5000 at a bound of 10000.
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>((state.range(0) + 1) / 2),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CalcRun<CountingPanel>)
    ->Name("BM_CalcRun_Discard")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcRun<KeepPanel>)
    ->Name("BM_CalcRun_Keep")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zandrel::benchmarks

// What a list box costs per item when a search fills it, shown on the
// offscreen platform.
//
// BM_FillList: our ListBox (the compact ItemListModel) against QListWidget.
// Each run appends the texts of the primes below the bound, one append per
// item as a search does, then returns to the event loop so the view takes the
// new rows, scrolls to the end and paints; then the list is destroyed.
//
// BM_RunIntoList: what the window does after a search: a run appends N
// numbers, then the view takes them and paints its visible rows. The time is
// that of the view alone (from the last append to the painted list), into an
// empty list and into one that five runs filled already; our ListBox against
// QListView's own layout over the same model (single pass and batched).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <primesieve.hpp>
#include <vector>

#include "ListBox.h"

namespace {

using Clock = std::chrono::steady_clock;

double ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

const std::vector<std::uint32_t>& PrimesBelow(std::uint32_t bound) {
    static std::vector<std::uint32_t> primes;
    static std::uint32_t cached = 0;
    if (cached != bound) {
        primes.clear();
        primesieve::generate_primes(bound - 1, &primes);
        cached = bound;
    }
    return primes;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct OurList {
    zandrel::qt::ListBox view;
    void Append(std::string_view text) { view.Model().Append(text); }
};

struct WidgetList {
    QListWidget view;
    WidgetList() { view.setUniformItemSizes(true); }
    void Append(std::string_view text) {
        view.addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
};

// QListView over the same compact model, laying out every row itself.
template <QListView::LayoutMode Mode>
struct QListViewList {
    QListView view;
    zandrel::qt::ItemListModel model;
    QListViewList() {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setLayoutMode(Mode);
    }
    void Append(std::string_view text) { model.Append(text); }
};

// The first 10,000,000 primes.
const std::vector<std::uint32_t>& ManyPrimes() {
    static const std::vector<std::uint32_t> primes = [] {
        std::vector<std::uint32_t> all;
        primesieve::generate_n_primes(10'000'000, &all);
        return all;
    }();
    return primes;
}

// The texts of the first count primes, appended as a search appends them.
template <class List>
void AppendPrimes(List& list, std::size_t count) {
    const auto& primes = ManyPrimes();
    char text[16];
    for (std::size_t i = 0; i < count; ++i) {
        const auto end = std::to_chars(text, text + sizeof text, primes[i]).ptr;
        list.Append(std::string_view(text, static_cast<std::size_t>(end - text)));
    }
}

template <class List>
void BM_RunIntoList(benchmark::State& state) {
    const auto numbers = static_cast<std::size_t>(state.range(0));
    const auto earlierRuns = static_cast<std::size_t>(state.range(1));
    ManyPrimes();  // made before any memory is measured
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<List>();
        list->view.resize(145, 173);
        list->view.show();
        QCoreApplication::processEvents();
        for (std::size_t run = 0; run < earlierRuns; ++run) {
            AppendPrimes(*list, numbers);
            QCoreApplication::processEvents();
            list->view.repaint();
        }
        const double before = ResidentBytes();
        AppendPrimes(*list, numbers);
        state.ResumeTiming();
        QCoreApplication::processEvents();  // the view takes the rows
        list->view.repaint();
        state.PauseTiming();
        bytes = (ResidentBytes() - before) / static_cast<double>(numbers);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_item"] = bytes;
}

template <class List>
void BM_FillList(benchmark::State& state) {
    const auto& primes = PrimesBelow(static_cast<std::uint32_t>(state.range(0)));
    double appendNs = 0, bytes = 0, showMs = 0, scrollMs = 0, closeMs = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        auto list = std::make_unique<List>();
        list->view.resize(145, 173);
        list->view.show();
        QCoreApplication::processEvents();

        const auto start = Clock::now();
        char text[16];
        for (std::uint32_t p : primes) {
            const auto end = std::to_chars(text, text + sizeof text, p).ptr;
            list->Append(std::string_view(text, static_cast<std::size_t>(end - text)));
        }
        const auto appended = Clock::now();
        QCoreApplication::processEvents();  // the view takes the rows
        list->view.repaint();
        const auto shown = Clock::now();
        list->view.scrollToBottom();
        QCoreApplication::processEvents();
        list->view.repaint();
        const auto scrolled = Clock::now();
        bytes = (ResidentBytes() - before) / static_cast<double>(primes.size());
        list.reset();
        const auto closed = Clock::now();

        appendNs = Ms(appended - start) * 1e6 / static_cast<double>(primes.size());
        showMs = Ms(shown - appended);
        scrollMs = Ms(scrolled - shown);
        closeMs = Ms(closed - scrolled);
    }
    state.counters["items"] = static_cast<double>(primes.size());
    state.counters["append_ns_per_item"] = appendNs;
    state.counters["bytes_per_item"] = bytes;
    state.counters["show_ms"] = showMs;
    state.counters["scroll_ms"] = scrollMs;
    state.counters["close_ms"] = closeMs;
}

// 100,000,000: 5,761,455 primes, the size the list must stay fast at.
BENCHMARK(BM_FillList<OurList>)
    ->Name("BM_FillList_ListBox")
    ->Arg(100'000'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList<WidgetList>)
    ->Name("BM_FillList_QListWidget")
    ->Arg(100'000'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Numbers per run: 10^5, 10^6, 10^7; into an empty list, and the sixth run.
#define RUN_INTO_LIST_ARGS                                  \
    ArgsProduct({{100'000, 1'000'000, 10'000'000}, {0, 5}}) \
        ->ArgNames({"numbers", "earlier_runs"})             \
        ->Unit(benchmark::kMillisecond)                     \
        ->Iterations(1)
BENCHMARK(BM_RunIntoList<OurList>)->Name("BM_RunIntoList_ListBox")->RUN_INTO_LIST_ARGS;
BENCHMARK(BM_RunIntoList<QListViewList<QListView::SinglePass>>)
    ->Name("BM_RunIntoList_QListView")
    ->RUN_INTO_LIST_ARGS;
BENCHMARK(BM_RunIntoList<QListViewList<QListView::Batched>>)
    ->Name("BM_RunIntoList_QListViewBatched")
    ->RUN_INTO_LIST_ARGS;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

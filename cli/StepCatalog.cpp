/*
 * Holds the fixed list of steps the runner knows and runs any one of them once, returning the
 * program's own timing and a steady-clock timing. The list is built on first use and kept for the
 * program's life, so pointers from FindStep stay valid. RunStep picks by the step's name between
 * the dialog's search, a workbench button and the primesieve listing. Each run writes its items
 * and result text into the caller's panel.
 */
#include "StepCatalog.h"

#include <array>
#include <charconv>
#include <chrono>
#include <primesieve.hpp>

#include "CalcRun.h"
#include "Steps.h"
#include "Workbench.h"
#include "zandrel/Platform.h"

namespace zandrel::cli {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Stands in for the seven panels a workbench step does not touch.
class IdlePanel final : public Panel {
public:
    std::string BoundText() const override { return {}; }
    void AppendItem(std::string_view) override {}
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}
};

// The dialog comes first, the workbench steps follow in their table's order with their step
// numbers as names, and the reference comes last. RunStep relies on every name other than "dialog"
// and "reference" being a number that std::stoi reads.
std::vector<StepDef> MakeSteps() {
    std::vector<StepDef> steps;
    steps.push_back({"dialog", "Berechen in C++", dialog::kListing, 0, true});
    for (const bench::StepInfo& s : bench::kSteps) {
        steps.push_back({std::to_string(s.step), std::string(s.caption), s.listing, s.allLimit, false});
    }
    steps.push_back({"reference", "primesieve (Referenz)", {false, true, 0}, 0, false});
    return steps;
}

Timing RunDialog(Panel& panel) {
    const auto start = Clock::now();
    const std::uint32_t ticks = dialog::CalcRun(panel, TickCount);
    const auto stop = Clock::now();
    // The tick count passes through a signed 32-bit value before it becomes a double, so
    // 0xFFFFFFFF gives -1 rather than 4294967295.
    return {static_cast<double>(static_cast<std::int32_t>(ticks)), Ms(stop - start)};
}

Timing RunWorkbench(int stepNumber, Panel& panel, const bench::NumberFormat& format) {
    // stepNumber is 1-based, so "3" reads kSteps[2]. The caller's panel goes to the slot of the
    // step's command (command 3 uses panels[2]), and every other slot holds the idle panel, so the
    // workbench always gets eight panels.
    const bench::StepInfo& info = bench::kSteps[static_cast<std::size_t>(stepNumber - 1)];
    IdlePanel idle;
    std::array<Panel*, 8> panels{};
    panels.fill(&idle);
    panels[static_cast<std::size_t>(info.command - 1)] = &panel;
    bench::Workbench workbench(panels, format);
    const auto start = Clock::now();
    const double stopwatch = workbench.Click(info.command);
    const auto stop = Clock::now();
    return {stopwatch, Ms(stop - start)};
}

// The primes 2 ... bound from libprimesieve, listed the way our searches list.
Timing RunReference(Panel& panel, const bench::NumberFormat& format) {
    const std::int32_t bound = bench::ParseNumber(panel.BoundText(), format);
    const auto start = Clock::now();
    // A bound below 2 lists nothing but still sets the result text. The bound is a 32-bit value,
    // so every prime's digits fit the 16-character buffer.
    if (bound >= 2) {
        primesieve::iterator it(0, static_cast<std::uint64_t>(bound));
        char text[16];
        for (std::uint64_t p = it.next_prime(); p <= static_cast<std::uint64_t>(bound); p = it.next_prime()) {
            const auto end = std::to_chars(text, text + sizeof text, p).ptr;
            panel.AppendItem(std::string_view(text, static_cast<std::size_t>(end - text)));
        }
    }
    const double ms = Ms(Clock::now() - start);
    panel.SetResultText("Zeitmessung: " + bench::FormatMilliseconds(ms, format) + " ms");
    return {ms, ms};
}

}  // namespace

const std::vector<StepDef>& AllSteps() {
    static const std::vector<StepDef> steps = MakeSteps();
    return steps;
}

const StepDef* FindStep(std::string_view name) {
    for (const StepDef& s : AllSteps()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::vector<std::string> StepNames() {
    std::vector<std::string> names;
    for (const StepDef& s : AllSteps()) names.push_back(s.name);
    names.push_back("all");
    return names;
}

std::int64_t ReadBound(const StepDef& step, const std::string& boundText, const bench::NumberFormat& format) {
    return step.readsLeadingInteger ? dialog::ParseBound(boundText) : bench::ParseNumber(boundText, format);
}

Timing RunStep(const StepDef& step, Panel& panel, const bench::NumberFormat& format) {
    if (step.name == "dialog") return RunDialog(panel);
    if (step.name == "reference") return RunReference(panel, format);
    return RunWorkbench(std::stoi(step.name), panel, format);
}

}  // namespace zandrel::cli

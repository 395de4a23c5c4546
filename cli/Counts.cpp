// Compiled against the counted builds of the searches only (see CMakeLists.txt).
#include "Counts.h"

#include <array>

#include "CalcRun.h"
#include "Steps.h"
#include "Workbench.h"

namespace zandrel::cli {

namespace {

// Counts the items a search lists and keeps none.
class CountingPanel final : public Panel {
public:
    explicit CountingPanel(std::string bound) : m_bound(std::move(bound)) {}
    std::string BoundText() const override { return m_bound; }
    // Each listed item only bumps the count and its text is dropped, so counting keeps no memory
    // per item.
    void AppendItem(std::string_view) override { ++appends; }
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}
    std::uint64_t appends = 0;

private:
    std::string m_bound;
};

}  // namespace

std::optional<OperationCounts> CountStep(std::string_view name, const std::string& boundText,
                                         const bench::NumberFormat& format) {
    static_assert(std::string_view(ZANDREL_STRINGIFY(ZANDREL_BUILD)) == "counted");
    CountingPanel panel(boundText);
    OperationCounts& active = counting::Active();
    // The shared counters are reset here, so the result holds this one run only.
    active = {};
    if (name == "dialog") {
        dialog::CalcRun(panel, [] { return std::uint32_t{0}; });
    } else if (name.size() == 1 && name[0] >= '1' && name[0] <= '8') {
        // Names "1" to "8" map to kSteps[0] to kSteps[7]; "3", for example, reads kSteps[2].
        const bench::StepInfo& info = bench::kSteps[static_cast<std::size_t>(name[0] - '1')];
        CountingPanel idle("");
        // Every command slot gets the idle panel, with an empty bound, except the slot of this
        // step's command (numbered from 1), which gets the counting panel that carries the bound.
        std::array<Panel*, 8> panels{};
        panels.fill(&idle);
        panels[static_cast<std::size_t>(info.command - 1)] = &panel;
        bench::Workbench workbench(panels, format);
        workbench.Click(info.command);
    } else {
        return std::nullopt;
    }
    OperationCounts counts = active;
    // List appends come from the panel, not from the shared counters.
    counts.listAppends = panel.appends;
    return counts;
}

DominantOperation Dominant(std::string_view step, const OperationCounts& c) {
    if (step == "dialog") return {"square root and remainder", c.squareRoots};
    if (step == "8") return {"sieve element written or crossed out", c.sieveWritten + c.sieveCrossed};
    if (step == "1" || step == "2" || step == "3") return {"Variant remainder", c.variantRemainders};
    if (step == "4" || step == "5" || step == "6" || step == "7")
        return {"32-bit remainder", c.int32Remainders};
    // Any other step name falls back to the count of listed items.
    return {"item listed", c.listAppends};
}

}  // namespace zandrel::cli

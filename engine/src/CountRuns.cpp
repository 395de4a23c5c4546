// Compiled against the counted builds of the searches only (see CMakeLists.txt).
#include "CountRuns.h"

#include <array>

#include "bench/Workbench.h"
#include "dialog/CalcRun.h"

namespace zandrel::engine::detail {

namespace {

// Counts the items a search lists and keeps none.
class CountingPanel final : public Panel {
public:
    explicit CountingPanel(std::string bound) : m_bound(std::move(bound)) {}
    std::string BoundText() const override { return m_bound; }
    void AppendItem(std::string_view) override { ++appends; }
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}
    std::uint64_t appends = 0;

private:
    std::string m_bound;
};

template <class Run>
OperationCounts Counted(CountingPanel& panel, Run run) {
    static_assert(std::string_view(ZANDREL_STRINGIFY(ZANDREL_BUILD)) == "counted");
    OperationCounts& active = counting::Active();
    active = {};
    run();
    OperationCounts counts = active;
    counts.listAppends = panel.appends;
    return counts;
}

}  // namespace

OperationCounts CountDialog(const std::string& boundText) {
    CountingPanel panel(boundText);
    return Counted(panel, [&] { dialog::CalcRun(panel, [] { return std::uint32_t{0}; }); });
}

OperationCounts CountWorkbench(int command, const std::string& boundText, const bench::NumberFormat& format) {
    CountingPanel panel(boundText);
    return Counted(panel, [&] {
        CountingPanel idle("");
        std::array<Panel*, 8> panels{};
        panels.fill(&idle);
        panels[static_cast<std::size_t>(command - 1)] = &panel;
        bench::Workbench workbench(panels, format);
        workbench.Click(command);
    });
}

}  // namespace zandrel::engine::detail

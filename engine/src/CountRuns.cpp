// Compiled against the counted builds of the searches only (see CMakeLists.txt).
#include "CountRuns.h"

#include <array>

#include "bench/Workbench.h"
#include "dialog/CalcRun.h"
#include "zandrel/CountingPanel.h"

namespace zandrel::engine::detail {

namespace {

// Zeroes the shared active counters, runs the search, then copies them out. The list appends come
// from the panel, which counts them itself.
template <class Run>
OperationCounts Counted(CountingPanel& panel, Run run) {
    // Fails the build unless this is compiled as the counted build, so the counters are only read
    // where the searches update them.
    static_assert(std::string_view(ZANDREL_STRINGIFY(ZANDREL_BUILD)) == "counted");
    OperationCounts& active = counting::Active();
    active = {};
    run();
    OperationCounts counts = active;
    counts.listAppends = panel.appends;
    return counts;
}

}  // namespace

OperationCounts CountDialog(const std::string& boundText, const std::function<bool()>& stopAsked) {
    CountingPanel panel(boundText, stopAsked);
    return Counted(panel, [&] { dialog::CalcRun(panel, [] { return std::uint32_t{0}; }); });
}

OperationCounts CountWorkbench(int command, const std::string& boundText, const bench::NumberFormat& format,
                               const std::function<bool()>& stopAsked) {
    CountingPanel panel(boundText, stopAsked);
    return Counted(panel, [&] {
        // Command is 1-based and must be 1 to 8: command 3 puts the counted panel at index 2.
        // Every other slot gets an idle panel with an empty bound, so only the clicked button's
        // appends are counted.
        CountingPanel idle("");
        std::array<Panel*, 8> panels{};
        panels.fill(&idle);
        panels[static_cast<std::size_t>(command - 1)] = &panel;
        bench::Workbench workbench(panels, format);
        workbench.Click(command);
    });
}

}  // namespace zandrel::engine::detail

#include "engine/Baseline.h"

#include <fmt/core.h>

#include "engine/SafeText.h"

namespace zandrel::engine {

std::vector<BaselineComparison> CompareWithBaseline(const CompareResult& now, const Baseline& baseline,
                                                    double threshold) {
    std::vector<BaselineComparison> comparisons;
    for (const ComparedStep& s : now.steps) {
        if (!s.Ran()) continue;
        for (const BaselineStep& b : baseline.steps) {
            if (b.name == s.step->name)
                comparisons.push_back({s.step, stats::Judge(s.clockMs, b.clockMs, threshold)});
        }
    }
    return comparisons;
}

std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound) {
    std::vector<std::string> lines;
    auto differ = [&](const char* what, const std::string& then, const std::string& current) {
        if (then != current) {
            lines.push_back(fmt::format("the baseline's {} differs: \"{}\" then, \"{}\" now", what,
                                        Shortened(then, 80), Shortened(current, 80)));
        }
    };
    differ("CPU model", baseline.context.cpu, now.cpu);
    differ("compiler", baseline.context.compiler, now.compiler);
    differ("build type", baseline.context.buildType, now.buildType);
    differ("bound", baseline.bound, bound);
    return lines;
}

}  // namespace zandrel::engine

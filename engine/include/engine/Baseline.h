#pragma once

#include <string>
#include <vector>

#include "engine/Compare.h"
#include "engine/Context.h"
#include "stats/Verdict.h"

namespace zandrel::engine {

/// One step of an earlier result: its raw steady-clock samples.
struct BaselineStep {
    std::string name = {};
    std::vector<double> clockMs = {};
};

/// An earlier run or comparison to measure against (read by the saved-file reader).
struct Baseline {
    std::string path = {};
    std::string kind = {};  ///< "run" or "compare"
    std::string bound = {};
    MachineContext context = {};
    std::vector<BaselineStep> steps = {};
};

/// One step now against the baseline.
struct BaselineComparison {
    const StepDef* step = nullptr;
    stats::Judgement judgement = {};
};

/// Judges every step that ran now and is in the baseline, in the order of
/// the comparison. threshold is a fraction (0.05: 5 %).
std::vector<BaselineComparison> CompareWithBaseline(const CompareResult& now, const Baseline& baseline,
                                                    double threshold);

/// Lines naming what differs between the baseline's context and now's: CPU
/// model, compiler, build type, bound.
std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound);

}  // namespace zandrel::engine

#pragma once

#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Compare.h"
#include "engine/StepTable.h"

namespace zandrel::engine {

/// What a comparison will take at least, estimated before it starts: each
/// step is tried at smaller bounds (a timed and a counted run, tens of
/// milliseconds each) and its times extrapolated to the bound as if they
/// grew linearly, which every step outgrows: a lower bound of what the
/// rules force, not a forecast.
struct CostEstimate {
    double countingSeconds = 0;  ///< the counting runs, before anything is measured
    /// Counting, then the minimum of processes and rounds (warm-ups included).
    double minimumSeconds = 0;
};

/// Steps that refuse the bound are left out (they will not run).
CostEstimate EstimateCost(const std::vector<const StepDef*>& steps, const CompareSettings& settings,
                          const bench::NumberFormat& format);

}  // namespace zandrel::engine

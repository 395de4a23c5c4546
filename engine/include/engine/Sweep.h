#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Context.h"
#include "engine/Measure.h"
#include "stats/LeastSquares.h"

namespace zandrel::engine {

struct SweepSettings {
    long long from = 1000;  ///< smallest bound
    long long to = 1'000'000;
    int points = 8;  ///< bounds spaced geometrically from `from` to `to`
    int repeat = 3;  ///< measured runs per step and bound
    /// Unmeasured runs first: a cold first run (caches, page faults) can be
    /// slower than runs at bounds ten times larger, and bends the fit.
    int warmup = 1;
    std::optional<long long> predict = {};  ///< a bound to extrapolate both growth models to
    bool check = false;                     ///< then measure at that bound too
};

/// k bounds spaced geometrically from `from` to `to` inclusive, rounded to
/// whole numbers, duplicates removed (k >= 2, 1 <= from <= to).
std::vector<long long> GeometricBounds(long long from, long long to, int k);

/// One step measured at one bound.
struct SweepPoint {
    long long bound = 0;
    StepRecord record = {};
    /// How often a separate counted run did the step's dominant operation:
    /// the growth model's variable. None for a step without a counted build.
    std::optional<double> operations = {};
};

/// What the two growth models say a step takes at a bound beyond the sweep,
/// and (with check) what it took.
struct Prediction {
    long long bound = 0;
    double powerLawMs = 0;
    std::optional<double> costModelMs = {};  ///< where the step has a counted build
    /// The passes the cost model was given at the bound: counted in a
    /// separate run with check (the step is measured there anyway), else
    /// extrapolated from the passes counted at the sweep's bounds (a power
    /// law of the bound), so a prediction costs no run at the bound.
    std::optional<double> passes = {};
    bool passesCounted = false;
    std::optional<double> measuredMs = {};  ///< with check
};

/// Why a step got no prediction, or its check was not measured.
enum class PredictionNote {
    None,
    LeftOutOfAll,     ///< `all` leaves the step out at the predicted bound, as it would when measuring
    ShrinkingFit,     ///< the power law's exponent is negative: no search gets faster with its bound
    TooShortTimes,    ///< every time is below kMinPredictableMs, a run's fixed cost more than its work
    CheckOverBudget,  ///< predicted, but its check would not fit in what is left of kCheckBudgetMs
};
/// Times below this (ms) are mostly a run's fixed cost: no growth to extrapolate.
inline constexpr double kMinPredictableMs = 0.002;
/// The longest the checks of a sweep may take together (warm-up and measured
/// runs), by the larger of the two models' predictions, in ms: a step whose
/// check would not fit in what is left is not measured at the bound.
inline constexpr double kCheckBudgetMs = 60'000;

/// A step's growth over the sweep, fitted over its clock medians.
struct GrowthRecord {
    const StepDef* step = nullptr;
    stats::GrowthFit fit = {};                  ///< the power law of the bound
    std::optional<stats::CostFit> cost = {};    ///< time = a + b * operations
    std::optional<Prediction> prediction = {};  ///< with SweepSettings::predict
    std::optional<Failure> predictionFailure = {};
    /// The smallest measured bound at which the cost model gives a negative
    /// time: the model does not fit there (a constant below zero).
    std::optional<long long> costModelNegativeAt = {};
    /// The largest array the step allocates at the sweep's largest bound,
    /// and the largest cache it outgrows between the smallest and the largest
    /// bound (or the predicted one): a cost per pass need not hold across it.
    std::optional<std::size_t> cacheCrossed = {};
    PredictionNote predictionNote = PredictionNote::None;
    long long predictBound = 0;  ///< SweepSettings::predict, for the note
    double checkExpectedMs = 0;  ///< CheckOverBudget: what the check was expected to take
    double checkBudgetLeftMs = 0;  ///< CheckOverBudget: what was left of kCheckBudgetMs
};

struct SweepResult {
    std::vector<SweepPoint> points = {};  ///< bound by bound, the steps in the order given
    std::vector<GrowthRecord> growth = {};
    MachineContext context = {};

    /// The most serious failure of any point or prediction, when one failed.
    std::optional<Failure> WorstFailure() const;
};

/// Where a sweep is: `done` of `total` step-and-bound measurements started.
struct SweepProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    const StepDef* step = nullptr;
    long long bound = 0;
    /// Measuring at the predicted bound to check the models: what the power
    /// law expects those runs (warm-up and measured) to take, in ms.
    std::optional<double> checkExpectedMs = {};
};

/// Times the steps at each bound (each after a separate counted run for the
/// growth model), then fits both growth models per step and, when asked,
/// predicts (and measures) at SweepSettings::predict, except where a
/// PredictionNote says why not. A step that fails at a
/// bound keeps its points so far, gets a record with the failure and is not
/// run at the larger bounds; the other steps go on. progress is called before
/// each measurement, between runs, never inside one.
SweepResult RunSweep(const std::vector<Selected>& steps, const SweepSettings& settings,
                     const bench::NumberFormat& format,
                     const std::function<void(const SweepProgress&)>& progress = {});

}  // namespace zandrel::engine

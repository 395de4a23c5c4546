#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Context.h"
#include "Statistics.h"

namespace zandrel::cli {

/// A result as it is saved: what the JSON reporter wrote, marked as one of
/// ours ("zandrel_cli_result": 1) with its kind ("run", "compare", "sweep")
/// and the command line.
std::string ResultForSaving(const std::string& kind, const std::string& resultJson);

/// One step of a saved result: its raw steady-clock samples.
struct BaselineStep {
    std::string name;
    std::vector<double> clockMs;
};

/// A saved run or compare result, read back to compare against.
struct Baseline {
    std::string path;
    std::string kind;
    std::string bound;
    MachineContext context;
    std::vector<BaselineStep> steps;
};

/// Reads a result saved by `run` or `compare`. Nothing, with the reason in
/// error, when the file cannot be read, is not JSON, is not a zandrel-cli
/// result, or is damaged (a step without its samples, a sample that is not a
/// positive number).
std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error);

/// What the now/baseline comparison of one step says.
enum class Verdict { Faster, Slower, NoChange };
const char* Describe(Verdict verdict);

struct BaselineComparison {
    std::string step;
    double nowMedian = 0;
    double baselineMedian = 0;
    MedianInterval ratio;  ///< now / baseline, with its 95 % interval
    MannWhitney test;
    Verdict verdict = Verdict::NoChange;
};

/// Slower when the two-sided Mann-Whitney p is below 0.05 and the ratio
/// now/baseline exceeds 1 + threshold; faster when p is below 0.05 and the
/// ratio is under 1 / (1 + threshold); no significant change otherwise.
BaselineComparison CompareSamples(const std::string& step, const std::vector<double>& now,
                                  const std::vector<double>& baseline, double threshold);

/// Lines naming what differs between the baseline's context and now's: CPU
/// model, compiler, build type, bound.
std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound);

}  // namespace zandrel::cli

#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Compare.h"
#include "engine/UserCache.h"

namespace zandrel::engine {

/// Each step's earlier comparisons on this CPU, build, bound and clock: the
/// log of its time and that log's error within its comparison. From them a
/// step's time gets its second interval, across comparisons, and a saved
/// baseline its variance between comparisons. Every finished comparison is
/// kept, a busy machine's included: the next comparison may meet one too.
struct HistoryEntry {
    double logMs = 0;
    double se = 0;
};
using StepHistories = std::map<std::string, std::vector<HistoryEntry>>;

/// Kept per step, the latest first to go.
inline constexpr std::size_t kHistoryKept = 60;
/// The cache file's name, and the most of it that is read.
inline constexpr const char* kHistoryFile = "history";
inline constexpr std::size_t kHistoryMaxBytes = 512 * 1024;

/// The key of a step's history: CPU model, compiler, build type, version,
/// bound, clock and step.
std::string HistoryKey(const MachineContext& context, const std::string& bound, Measure measure,
                       const std::string& step);

/// One line a key: the key, a tab, then "logMs:se" pairs separated by blanks.
/// Lines that do not read are left out.
StepHistories ParseHistories(std::string_view text);
std::string FormatHistories(const StepHistories& histories);

/// Sets every step's `history` and `acrossComparisons` from the earlier
/// comparisons in `histories` (this one not among them).
void RecallHistory(CompareResult& result, const StepHistories& histories);

/// Adds this comparison to the histories: each step that ran with a time
/// across two processes or more, when the comparison finished (not
/// cancelled, not lost).
void RememberHistory(const CompareResult& result, StepHistories& histories);

/// Both, on the histories kept in the user's cache (kHistoryFile): recalls
/// the steps' histories into the result, then adds this comparison and writes
/// them back. The first problem the cache gave, or None.
CacheProblem KeepHistory(CompareResult& result);

}  // namespace zandrel::engine

/*
 * Keeps, in a cache file, each step's log-time estimates from earlier comparisons, keyed by
 * machine context, bound, clock and step name. Each line holds a key, a tab, and space-separated
 * logMs:se pairs, with at most kHistoryKept pairs per key and the oldest dropped first.
 * KeepHistory reads and parses the file, then fills each step's history and across-comparison
 * interval before appending this result, so the recall sees only earlier comparisons. It then
 * writes the file back, unless the file could not be read.
 */
#include "engine/StepHistory.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>

namespace zandrel::engine {

namespace {

// Any measure other than Wall is written as "cpu".
const char* ClockWord(Measure m) { return m == Measure::Wall ? "wall" : "cpu"; }

// Tabs and line ends in a key would break its line.
std::string Clean(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Accepts a word only if both numbers consume their whole part, are finite, se is not negative and
// |logMs| is below 50; "1.5:0.2x" is rejected.
bool ReadPair(std::string_view word, HistoryEntry& entry) {
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) return false;
    const char* end = word.data() + word.size();
    const auto a = std::from_chars(word.data(), word.data() + colon, entry.logMs);
    const auto b = std::from_chars(word.data() + colon + 1, end, entry.se);
    return a.ec == std::errc() && a.ptr == word.data() + colon && b.ec == std::errc() && b.ptr == end &&
           std::isfinite(entry.logMs) && std::isfinite(entry.se) && entry.se >= 0 && std::abs(entry.logMs) < 50;
}

}  // namespace

std::string HistoryKey(const MachineContext& context, const std::string& bound, Measure measure,
                       const std::string& step) {
    return Clean(fmt::format("{} | {} | {} | {} | {} | {} | {}", context.cpu, context.compiler, context.buildType,
                             context.version, bound, ClockWord(measure), step));
}

StepHistories ParseHistories(std::string_view text) {
    StepHistories histories;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline is still parsed.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const auto tab = line.find('\t');
        // Lines with no tab, or with an empty key, are skipped.
        if (tab == std::string_view::npos || tab == 0) continue;
        std::vector<HistoryEntry> entries;
        std::string_view rest = line.substr(tab + 1);
        bool good = true;
        // A single bad pair drops the whole line: a double space yields an empty word, which has
        // no colon and fails.
        while (good && !rest.empty()) {
            const auto blank = rest.find(' ');
            HistoryEntry entry;
            good = ReadPair(rest.substr(0, blank), entry);
            entries.push_back(entry);
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        }
        if (!good || entries.empty()) continue;
        if (entries.size() > kHistoryKept) entries.erase(entries.begin(), entries.end() - kHistoryKept);
        // A later line with the same key replaces the earlier one.
        histories[std::string(line.substr(0, tab))] = std::move(entries);
    }
    return histories;
}

std::string FormatHistories(const StepHistories& histories) {
    std::string text;
    for (const auto& [key, entries] : histories) {
        if (entries.empty()) continue;
        text += key + '\t';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // fmt's default formatting of a double is the shortest form that reads back exactly,
            // so from_chars recovers the same value.
            text += fmt::format("{}{}:{}", i == 0 ? "" : " ", entries[i].logMs, entries[i].se);
        }
        text += '\n';
    }
    return text;
}

void RecallHistory(CompareResult& result, const StepHistories& histories) {
    for (ComparedStep& s : result.steps) {
        // Cleared first, so a step with no valid time or no history keeps no value from an earlier
        // call.
        s.history = {};
        s.acrossComparisons = {};
        if (!s.Ran() || !s.logTime.valid) continue;
        const auto it = histories.find(HistoryKey(result.context, result.settings.bound, s.measure, s.step->name));
        if (it == histories.end()) continue;
        std::vector<double> logs, ses;
        for (const HistoryEntry& e : it->second) {
            logs.push_back(e.logMs);
            ses.push_back(e.se);
        }
        // Means and standard errors are passed as parallel vectors, in the file's order.
        s.history = stats::EstimateBetween(logs, ses);
        s.acrossComparisons = stats::IntervalAcrossComparisons(s.logTime.mean, s.logTime.se, s.logTime.df, s.history);
    }
}

void RememberHistory(const CompareResult& result, StepHistories& histories) {
    // Cancelled or lost comparisons add nothing to the history.
    if (result.stoppedBy == StopRule::Cancelled || result.stoppedBy == StopRule::Lost) return;
    for (const ComparedStep& s : result.steps) {
        if (!s.Ran() || !s.logTime.valid) continue;
        auto& entries = histories[HistoryKey(result.context, result.settings.bound, s.measure, s.step->name)];
        entries.push_back({s.logTime.mean, s.logTime.se});
        if (entries.size() > kHistoryKept) entries.erase(entries.begin(), entries.end() - kHistoryKept);
    }
}

CacheProblem KeepHistory(CompareResult& result) {
    const CacheRead read = ReadCacheFile(kHistoryFile, kHistoryMaxBytes);
    StepHistories histories = ParseHistories(read.text);
    // Recall runs before RememberHistory, so this result is never matched against its own entry.
    RecallHistory(result, histories);
    if (read.problem != CacheProblem::None) return read.problem;  // never write over what could not be read
    RememberHistory(result, histories);
    return WriteCacheFile(kHistoryFile, FormatHistories(histories));
}

}  // namespace zandrel::engine

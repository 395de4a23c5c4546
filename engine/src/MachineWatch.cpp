#include "engine/MachineWatch.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Compare.h"
#include "engine/RunProbe.h"
#include "stats/Outliers.h"
#include "stats/Summary.h"

namespace zandrel::engine {

namespace {

// The low quantile a best is read as: one lucky reading does not set it.
double TenthPercentile(std::vector<double> values) {
    const auto at = values.begin() + static_cast<long>(values.size() / 10);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

bool RunCost::Disturbed() const {
    // The thread lost more than a share of the run (and a floor) to others:
    // its wall time exceeds its CPU time by that much, or it waited that long
    // for a CPU. A switch that cost nothing measurable (a kernel thread's
    // moment) does not count.
    const double material = std::max(kPolicy.disturbedFloorMs, kPolicy.disturbedShare * wallMs);
    return wallMs - cpuMs > material || waitMs > material;
}

double YardstickBest(std::vector<double> readings) {
    return readings.size() < 10 ? 0 : TenthPercentile(std::move(readings));
}

bool YardsticksComparable(double a, double b) {
    return a > 0 && b > 0 && a <= b * kYardstickPlausibleFactor && b <= a * kYardstickPlausibleFactor;
}

double YardstickSlowdown(double nowMs, double thenMs) {
    return YardsticksComparable(nowMs, thenMs) ? nowMs / thenMs : 1;
}

bool OffInItsOwnTime(double timeMs, const std::vector<double>& othersMs) {
    if (othersMs.empty()) return false;
    if (othersMs.size() < kPolicy.outlierMinSamples)
        return timeMs > kPolicy.outlierFewFactor * stats::Median(othersMs);
    return stats::RobustSpreadOf(othersMs, kPolicy.outlierMinSpread).Score(timeMs) > kPolicy.outlierScore;
}

MachineWatch::MachineWatch(std::function<double()> yardstick) : m_yardstick(std::move(yardstick)) {}

void MachineWatch::Read() {
    m_lastMs = m_yardstick();
    m_readings.push_back(m_lastMs);
    m_sinceReadingMs = 0;
}

bool MachineWatch::ReadingDue() const {
    return m_readings.empty() || m_sinceReadingMs >= kPolicy.yardstickEveryMs;
}

double MachineWatch::Best() const {
    if (m_readings.size() < 10) return m_knownBestMs;
    const double here = YardstickBest(m_readings);
    return m_knownBestMs > 0 ? std::min(m_knownBestMs, here) : here;
}

bool MachineWatch::Slowed(double yardstickMs) const {
    const double best = Best();
    return best > 0 && yardstickMs > kSlowedFactor * best;
}

namespace {

void ReadStat(double& steal, double& total) {
    std::ifstream in("/proc/stat");
    std::string cpu;
    in >> cpu;
    steal = total = 0;
    for (int field = 0; field < 8; ++field) {
        double value = 0;
        if (!(in >> value)) break;
        total += value;
        if (field == 7) steal = value;
    }
}

}  // namespace

LoadSampler::LoadSampler() : m_cores(std::max(1u, std::thread::hardware_concurrency())) {
    ReadStat(m_startSteal, m_startTotal);
}

void LoadSampler::Sample() {
    std::ifstream in("/proc/loadavg");
    double oneMinute = 0;
    std::string running;
    std::string skip;
    if (in >> oneMinute >> skip >> skip >> running) {
        m_maxLoad = std::max(m_maxLoad, oneMinute);
        // "runnable/total": the measuring process itself is one of them.
        m_runnable += std::atof(running.c_str());
        ++m_samples;
    }
}

Load LoadSampler::Result() const {
    Load load;
    load.maxLoadAverage = m_maxLoad;
    double steal = 0;
    double total = 0;
    ReadStat(steal, total);
    if (total > m_startTotal) load.stealPercent = 100 * (steal - m_startSteal) / (total - m_startTotal);
    // Busy: besides the measuring thread, more runnable programs on
    // average (or a load average above that) than the other cores take.
    const double others = m_samples > 0 ? m_runnable / m_samples - 1 : 0;
    load.busy =
        others > static_cast<double>(m_cores - 1) + 0.5 || m_maxLoad > static_cast<double>(m_cores) + 0.5;
    return load;
}

namespace {

constexpr const char* kYardstickFile = "yardstick";
// Room for the latest comparisons of a few dozen CPUs and builds; a file
// that has grown past it is not a memory of ours.
constexpr std::size_t kMaxYardstickBytes = 16 << 10;

std::string YardstickKey(const MachineContext& c) { return c.cpu + " | " + c.buildType; }

// A yardstick takes some microseconds; values far outside are damage.
bool Plausible(double ms) { return ms >= 1e-6 && ms < 1e6; }

// One comparison's best, and whether the machine ran steady then.
struct Remembered {
    double ms = 0;
    bool steady = true;
};

// One line a machine: the best in ms (what older versions read), then the
// latest comparisons', oldest first, separated by spaces, a slowed one
// marked with a trailing 's'; a tab; the key.
std::map<std::string, std::vector<Remembered>> ParseYardsticks(const std::string& text) {
    std::map<std::string, std::vector<Remembered>> memories;
    std::size_t lineStart = 0;
    while (lineStart < text.size() && memories.size() < 1000) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::vector<Remembered> values;
        const char* at = line.data();
        const char* const end = line.data() + tab;
        bool valid = true;
        while (at < end && valid && values.size() <= kPolicy.rememberedComparisons) {
            double ms = 0;
            const auto [next, ec] = std::from_chars(at, end, ms);
            const char* after = next;
            const bool slowed = ec == std::errc() && after != end && *after == 's';
            if (slowed) ++after;
            valid = ec == std::errc() && Plausible(ms) && (after == end || *after == ' ');
            if (valid) values.push_back({ms, !slowed});
            at = after == end ? end : after + 1;
        }
        if (!valid || values.empty() || at != end) continue;
        auto& memory = memories[std::string(line.substr(tab + 1))];
        // The stored best stands alone only in the earlier layout; otherwise
        // the best is worked out from the latest again, never trusted.
        if (values.size() == 1) {
            memory = {{values.front().ms, false}};  // a best of old: no comparison's drift
        } else {
            memory.assign(values.begin() + 1, values.end());
        }
    }
    return memories;
}

// A low quantile of the latest comparisons' bests: one value edited far too
// small, or one lucky comparison, does not set it, and old ones age out.
double LowQuantile(const std::vector<Remembered>& latest) {
    std::vector<double> values;
    for (const Remembered& r : latest) values.push_back(r.ms);
    return values.empty() ? 0 : TenthPercentile(std::move(values));
}

}  // namespace

YardstickMemory RecallYardstick(const MachineContext& context) {
    const CacheRead read = ReadCacheFile(kYardstickFile, kMaxYardstickBytes);
    if (read.problem != CacheProblem::None) return {0, {}, read.problem};
    const auto memories = ParseYardsticks(read.text);
    const auto it = memories.find(YardstickKey(context));
    if (it == memories.end()) return {};
    YardstickMemory memory{LowQuantile(it->second), {}, CacheProblem::None};
    for (const Remembered& r : it->second) {
        if (r.steady) memory.latestMs.push_back(r.ms);
    }
    return memory;
}

CacheProblem RememberYardstick(const MachineContext& context, double bestMs, bool steady) {
    if (!Plausible(bestMs)) return CacheProblem::None;
    const CacheRead read = ReadCacheFile(kYardstickFile, kMaxYardstickBytes);
    // A file that is a link, too large or unreadable is replaced (the rename
    // never follows it); a folder that is not safe is not touched.
    if (read.problem == CacheProblem::NoFolder || read.problem == CacheProblem::UnsafeFolder)
        return read.problem;
    auto memories = ParseYardsticks(read.text);
    std::vector<Remembered>& latest = memories[YardstickKey(context)];
    // What today's measurement shows to be off by more than a factor
    // (edited, or another machine under the same name) is forgotten.
    std::erase_if(latest, [bestMs](const Remembered& r) { return !YardsticksComparable(r.ms, bestMs); });
    latest.push_back({bestMs, steady});
    if (latest.size() > kPolicy.rememberedComparisons) {
        latest.erase(latest.begin(), latest.end() - static_cast<long>(kPolicy.rememberedComparisons));
    }
    const auto lineOf = [](const std::string& key, const std::vector<Remembered>& values) {
        std::string line = fmt::format("{}", LowQuantile(values));  // fmt: never a locale's decimal comma
        for (const Remembered& r : values) line += fmt::format(" {}{}", r.ms, r.steady ? "" : "s");
        return line + '\t' + key + '\n';
    };
    std::string text;
    for (const auto& [k, values] : memories) {
        if (k.find('\n') != std::string::npos || values.empty()) continue;
        text += lineOf(k, values);
    }
    // Too many machines in one file: this one's line is what matters now.
    if (text.size() > kMaxYardstickBytes) text = lineOf(YardstickKey(context), latest);
    return WriteCacheFile(kYardstickFile, text);
}

void RecallMachine(CompareSettings& settings) {
    const YardstickMemory memory = RecallYardstick(ReadContext());
    settings.knownYardstickBestMs = memory.bestMs;
    settings.knownYardstickLatestMs = memory.latestMs;
    settings.memoryProblem = memory.problem;
}

void RememberMachine(CompareResult& result) {
    const bool slowed = result.slowedProcesses > 0 || result.MachineSlowdown() > kSlowThroughoutFactor;
    const CacheProblem problem = RememberYardstick(result.context, result.yardstickBestMs, !slowed);
    if (result.memoryProblem == CacheProblem::None) result.memoryProblem = problem;
}

}  // namespace zandrel::engine

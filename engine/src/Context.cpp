#include "engine/Context.h"

#include <fmt/core.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <thread>

namespace zandrel::engine {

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
        while (at < end && valid && values.size() <= kRememberedComparisons) {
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
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 10];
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
    if (latest.size() > kRememberedComparisons) {
        latest.erase(latest.begin(), latest.end() - static_cast<long>(kRememberedComparisons));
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

bool YardsticksComparable(double a, double b) {
    return a > 0 && b > 0 && a <= b * kYardstickPlausibleFactor && b <= a * kYardstickPlausibleFactor;
}

MachineContext ReadContext() {
    MachineContext c;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            c.cpu = colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    c.cores = std::thread::hardware_concurrency();
    if (utsname u{}; uname(&u) == 0) {
        c.kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    }
#if defined(__clang__)
    c.compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    c.compiler = "GCC " __VERSION__;
#endif
    c.buildType = ZANDREL_BUILD_TYPE;
    c.version = ZANDREL_VERSION;
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    c.date = date;
    if (getloadavg(c.loadAverage, 3) != 3) {
        c.loadAverage[0] = c.loadAverage[1] = c.loadAverage[2] = -1;
    }
    return c;
}

namespace {

// "32K", "1024K", "8M", "1024 KB" in bytes; 0 when unreadable.
std::size_t SizeOf(std::string text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return 0;
    const std::size_t value = std::stoul(text.substr(0, digits));
    const auto unit = text.find_first_not_of(' ', digits);
    if (unit == std::string::npos) return value;
    if (text[unit] == 'K' || text[unit] == 'k') return value << 10;
    if (text[unit] == 'M' || text[unit] == 'm') return value << 20;
    if (text[unit] == 'G' || text[unit] == 'g') return value << 30;
    return value;
}

}  // namespace

std::vector<CacheLevel> ReadCaches() {
    std::vector<CacheLevel> caches;
    for (int index = 0; index < 8; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream typeFile(folder + "type");
        std::ifstream levelFile(folder + "level");
        std::ifstream sizeFile(folder + "size");
        std::string type;
        std::string size;
        int level = 0;
        if (!(typeFile >> type) || !(levelFile >> level) || !(sizeFile >> size)) continue;
        if (type == "Instruction") continue;
        if (const std::size_t bytes = SizeOf(size); bytes > 0) caches.push_back({level, bytes});
    }
    if (caches.empty()) {
        std::ifstream cpuinfo("/proc/cpuinfo");
        for (std::string line; std::getline(cpuinfo, line);) {
            if (line.rfind("cache size", 0) != 0) continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos) break;
            if (const std::size_t bytes = SizeOf(line.substr(line.find_first_not_of(' ', colon + 1)))) {
                caches.push_back({0, bytes});
            }
            break;
        }
    }
    std::sort(caches.begin(), caches.end(),
              [](const CacheLevel& a, const CacheLevel& b) { return a.bytes < b.bytes; });
    return caches;
}

}  // namespace zandrel::engine

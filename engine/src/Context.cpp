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
#include <thread>

namespace zandrel::engine {

namespace {

std::filesystem::path YardstickFile() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path dir;
    if (cache != nullptr && *cache == '/') {
        dir = cache;
    } else if (home != nullptr && *home == '/') {
        dir = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    return dir / "zandrel" / "yardstick";
}

std::string YardstickKey(const MachineContext& c) { return c.cpu + " | " + c.buildType; }

bool Plausible(double ms) { return ms > 0 && ms < 1e6; }

// One line a machine: the best in ms, then the latest comparisons', separated by
// spaces; a tab; the key.
std::map<std::string, YardstickMemory> ReadYardsticks(const std::filesystem::path& file) {
    std::map<std::string, YardstickMemory> memories;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line) && memories.size() < 1000;) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::vector<double> values;
        const char* at = line.data();
        const char* const end = line.data() + tab;
        while (at < end && values.size() <= kRememberedComparisons) {
            double ms = 0;
            const auto [next, ec] = std::from_chars(at, end, ms);
            if (ec != std::errc() || !Plausible(ms) || (next != end && *next != ' ')) break;
            values.push_back(ms);
            at = next == end ? end : next + 1;
        }
        if (values.empty() || at != end) continue;
        memories[line.substr(tab + 1)] = {values.front(), {values.begin() + 1, values.end()}};
    }
    return memories;
}

}  // namespace

YardstickMemory RecallYardstick(const MachineContext& context) {
    const auto file = YardstickFile();
    if (file.empty()) return {};
    const auto memories = ReadYardsticks(file);
    const auto it = memories.find(YardstickKey(context));
    return it == memories.end() ? YardstickMemory{} : it->second;
}

void RememberYardstick(const MachineContext& context, double bestMs, bool steady) {
    const auto file = YardstickFile();
    if (file.empty() || !Plausible(bestMs)) return;
    auto memories = ReadYardsticks(file);
    YardstickMemory& memory = memories[YardstickKey(context)];
    if (memory.bestMs <= 0 || bestMs < memory.bestMs) memory.bestMs = bestMs;
    if (steady) memory.latestMs.push_back(bestMs);
    if (memory.latestMs.size() > kRememberedComparisons) {
        memory.latestMs.erase(memory.latestMs.begin(),
                               memory.latestMs.end() - static_cast<long>(kRememberedComparisons));
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Written whole, then renamed: two comparisons at once leave one file or the other.
    const auto temporary = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [k, m] : memories) {
            if (k.find('\n') != std::string::npos) continue;
            std::string line = fmt::format("{}", m.bestMs);  // fmt: never a locale's decimal comma
            for (double v : m.latestMs) line += fmt::format(" {}", v);
            out << line << '\t' << k << '\n';
        }
        if (!out.flush()) {
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::filesystem::rename(temporary, file, ignored);
    if (ignored) std::filesystem::remove(temporary, ignored);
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

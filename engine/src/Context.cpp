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

// One line a machine: the best in ms, a tab, the key.
std::map<std::string, double> ReadYardsticks(const std::filesystem::path& file) {
    std::map<std::string, double> bests;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line) && bests.size() < 1000;) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        double ms = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, ms);
        if (ec == std::errc() && end == line.data() + tab && ms > 0 && ms < 1e6) bests[line.substr(tab + 1)] = ms;
    }
    return bests;
}

}  // namespace

double RecallYardstickBest(const MachineContext& context) {
    const auto file = YardstickFile();
    if (file.empty()) return 0;
    const auto bests = ReadYardsticks(file);
    const auto it = bests.find(YardstickKey(context));
    return it == bests.end() ? 0 : it->second;
}

void RememberYardstickBest(const MachineContext& context, double ms) {
    const auto file = YardstickFile();
    if (file.empty() || !(ms > 0 && ms < 1e6)) return;
    auto bests = ReadYardsticks(file);
    const std::string key = YardstickKey(context);
    if (const auto it = bests.find(key); it != bests.end() && it->second <= ms) return;
    bests[key] = ms;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Written whole, then renamed: two comparisons at once leave one file or the other.
    const auto temporary = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [k, v] : bests) {
            if (k.find('\n') == std::string::npos) out << fmt::format("{}\t{}\n", v, k);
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

/*
 * Describes the machine and build a run happened on: the CPU model, core count, kernel, compiler,
 * build type, version, UTC date and load averages. It also lists the data and unified cache sizes,
 * read from sysfs, with /proc/cpuinfo as a fallback. ReadContext and ReadCaches do not depend on
 * each other. Each fills in what it could read and skips any source it cannot open.
 */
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

MachineContext ReadContext() {
    MachineContext c;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // Takes the first "model name" line, which belongs to the first processor listed, and
            // keeps the text after the colon with its leading spaces dropped.
            c.cpu = colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    // The standard library returns 0 here when the count is unknown.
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
    // gmtime gives UTC, which the trailing Z in the format marks.
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    c.date = date;
    // getloadavg returns how many samples it filled. Anything short of all three marks every
    // average as unknown with -1.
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
    // Only the leading digits are converted, so a unit after them is never part of the number.
    const std::size_t value = std::stoul(text.substr(0, digits));
    // The unit may follow spaces: "1024 KB" finds 'K' and gives 1024 << 10 = 1048576 bytes.
    const auto unit = text.find_first_not_of(' ', digits);
    if (unit == std::string::npos) return value;
    if (text[unit] == 'K' || text[unit] == 'k') return value << 10;
    if (text[unit] == 'M' || text[unit] == 'm') return value << 20;
    if (text[unit] == 'G' || text[unit] == 'g') return value << 30;
    // An unknown unit letter leaves the number as bytes.
    return value;
}

}  // namespace

std::vector<CacheLevel> ReadCaches() {
    std::vector<CacheLevel> caches;
    // sysfs numbers a CPU's caches index0 upward. Indices that are missing fail the reads below
    // and are skipped.
    for (int index = 0; index < 8; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream typeFile(folder + "type");
        std::ifstream levelFile(folder + "level");
        std::ifstream sizeFile(folder + "size");
        std::string type;
        std::string size;
        int level = 0;
        if (!(typeFile >> type) || !(levelFile >> level) || !(sizeFile >> size)) continue;
        // Only data and unified caches are kept.
        if (type == "Instruction") continue;
        if (const std::size_t bytes = SizeOf(size); bytes > 0) caches.push_back({level, bytes});
    }
    // The fallback yields one entry at level 0, since cpuinfo's single size does not say which
    // level it is.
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
    // Sorted smallest first, so 32K, 1M and 32M come out in that order whatever order the indices
    // gave.
    std::sort(caches.begin(), caches.end(),
              [](const CacheLevel& a, const CacheLevel& b) { return a.bytes < b.bytes; });
    return caches;
}

}  // namespace zandrel::engine

#include "engine/Context.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

namespace zandrel::engine {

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

}  // namespace zandrel::engine

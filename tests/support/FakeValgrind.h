#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zandrel::test {

/// Writes a stand-in for Valgrind into folder and returns its path: it runs
/// nothing, answers the calibration as if the yardstick took 100 ms under
/// it, and writes `totals` (Callgrind's thirteen counts, or anything, to be
/// refused) as the counts of a step's search. With `seconds`, it first
/// waits that long (to be cancelled).
inline std::string WriteFakeValgrind(const std::filesystem::path& folder, const std::string& totals,
                                     int seconds = 0) {
    const auto path = folder / "valgrind";
    std::ofstream script(path);
    script
        << "#!/bin/sh\n"
        << (seconds > 0 ? "sleep " + std::to_string(seconds) + "\n" : "")
        << "for a in \"$@\"; do case \"$a\" in --callgrind-out-file=*) out=\"${a#--callgrind-out-file=}\";; "
           "esac; done\n"
           "case \"$*\" in\n"
           "  *yardstick*) echo 'yardstick 100 0.001'; printf 'events: Ir\\ntotals: 1\\n' > \"$out\";;\n"
           "  *) echo 'counted 1'; printf 'events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw Bc Bcm Bi Bim\\n"
           "totals: "
        << totals << "\\n' > \"$out\";;\nesac\n";
    script.close();
    ::chmod(path.c_str(), 0755);
    return path.string();
}

}  // namespace zandrel::test

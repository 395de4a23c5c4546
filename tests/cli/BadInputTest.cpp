// What the runner does with whatever a person may type as a bound, end to
// end: the listing its rule asks for, or a clear error with exit code 2.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace zandrel::test {
namespace {

// Runs in the C locale, so the decimal separator is ".".
ProgramResult Cli(const std::string& args) {
    return RunProgram(std::string("LC_ALL=C ") + ZANDREL_CLI + " " + args);
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

constexpr int kError = -1;  // exit code 2 and nothing listed
constexpr int kSkip = -2;   // a valid bound whose search would take hours

struct Case {
    std::string name;
    std::string bound;
    int dialogItems;
    int rootItems;   // step 5
    int sieveItems;  // step 8
};

std::vector<Case> Cases() {
    return {
        {"empty", "", 0, kError, kError},
        {"blanks", "   ", 0, kError, kError},
        {"letters", "abc", 0, kError, kError},
        {"digits then letters", "12ab", 5, kError, kError},
        {"minus zero", "-0", 0, 0, 0},
        {"plus five", "+5", 3, 4, 3},
        {"exponent", "1e3", 1, kError, kError},
        {"comma fraction", "12,5", 5, kError, kError},
        {"point fraction", "12.5", 5, 6, 6},  // 12.5 rounds to 12; the sieve lists up to 13
        {"forty digits", std::string(40, '9'), kSkip, kError, kError},
        {"largest", "2147483647", kSkip, kSkip, kError},  // the sieve's N + 1 overflows
        {"one past the largest", "2147483648", kSkip, kError, kError},
        {"smallest", "-2147483648", 0, 0, kError},
        {"minus two", "-2", 0, 0, kError},
        {"minus one", "-1", 0, 0, 0},
        {"zero", "0", 0, 0, 0},
        {"one", "1", 1, 1, 1},
        {"two", "2", 1, 2, 2},
        {"three", "3", 2, 3, 2},
        {"arabic-indic digits", "\xd9\xa1\xd9\xa2", 0, kError, kError},
        {"fullwidth digits", "\xef\xbc\x91\xef\xbc\x92", 0, kError, kError},
        // One argument may hold at most 128 KiB; the windows take a megabyte.
        {"100 KB of nines", std::string(100'000, '9'), kSkip, kError, kError},
        {"100 KB of letters", std::string(100'000, 'x'), 0, kError, kError},
    };
}

int Items(const ProgramResult& r) { return std::stoi(r.out.substr(0, r.out.find(' '))); }

TEST(BadInput, EveryBoundGivesItsListingOrAClearError) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string bound = Quoted(c.bound);
        if (c.dialogItems != kSkip) {
            const ProgramResult r = Cli("run dialog --bound " + bound);
            ASSERT_EQ(r.exitCode, 0);
            EXPECT_EQ(Items(r), c.dialogItems);
        }
        for (const auto& [step, items] : {std::pair{"5", c.rootItems}, std::pair{"8", c.sieveItems}}) {
            SCOPED_TRACE(step);
            if (items == kSkip) continue;
            const ProgramResult r = Cli(std::string("run ") + step + " --bound " + bound);
            if (items == kError) {
                EXPECT_EQ(r.exitCode, 2);
                EXPECT_TRUE(r.out.empty()) << r.out;  // nothing listed
            } else {
                ASSERT_EQ(r.exitCode, 0);
                EXPECT_EQ(Items(r), items);
            }
        }
    }
}

// What the runner does when its input bytes or its output streams are not
// what a terminal gives it: never a crash, an exit code that tells the truth,
// and standard output that holds only what its format allows.
TEST(BadInput, OddBytesAndBrokenStreams) {
    struct Case {
        const char* name;
        std::string shell;  // arguments and redirections after the program
        int exitCode;
        bool jsonOut;           // standard output must parse as JSON
        const char* errorText;  // must appear on standard error ("" : nothing asked)
    };
    const std::string huge(100'000, 'x');
    const Case cases[] = {
        {"invalid UTF-8 bound, JSON", "run dialog --bound $'\\xff' --format json", 0, true, ""},
        {"cut UTF-8 bound, JSON, repeated", "run dialog --bound $'12\\xc3' --repeat 2 --format json", 0, true,
         ""},
        {"control characters, JSON", "run 5 6 --bound $'1\\x1b[2J' --format json", 2, true, "\\x1b[2J"},
        {"unwritable standard error", "run 5 --bound abc 2>/dev/full", 2, false, ""},
        {"closed standard error", "run 5 --bound abc 2>&-", 2, false, ""},
        {"unwritable note", "run all --bound 30000 2>/dev/full", 0, false, ""},
        {"listing to a full disk", "run 5 --bound 100000 --list >/dev/full", 4, false, "No space left"},
        {"verify to a full disk", "verify 5 --bound 1000 >/dev/full", 4, false, "No space left"},
        {"report to a full disk", "run 5 6 --format json >/dev/full", 4, false, "No space left"},
        {"sweep to a full disk", "sweep 5 --from 10 --to 100 --points 2 >/dev/full", 4, false,
         "No space left"},
        {"closed standard output", "run 5 --bound 1000 --list >&-", 4, false, "Bad file descriptor"},
        {"every step runs, one refused", "run all --bound -5 --format json", 2, true,
         "subscript out of range"},
        {"list with repeat", "run 5 --list --repeat 2", 2, false, "--list cannot be used with --repeat"},
        {"list with format", "run 5 --list --format csv", 2, false, "--list cannot be used with --format"},
        {"fraction where a whole number is asked", "verify 5 --bound 12.5", 2, false, "not a whole number"},
        {"huge bound quoted by its start", "run 5 --bound " + huge, 2, false, "(100000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = RunCapturingErrors(std::string("LC_ALL=C ") + ZANDREL_CLI + " " + c.shell);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.jsonOut) {
            EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        }
        EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 2000u);  // messages quote long texts by their start
    }
}

TEST(BadInput, ARefusedStepIsARowBesideTheOthers) {
    const ProgramResult r = Cli("run all --bound -5 --format json");
    ASSERT_EQ(r.exitCode, 2);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["steps"].size(), 10u);  // dialog, 1 ... 8, reference
    for (const nlohmann::json& step : doc["steps"]) {
        SCOPED_TRACE(step.dump());
        EXPECT_EQ(step.contains("error"), step["step"] == "8");
        EXPECT_EQ(step.contains("items"), step["step"] != "8");
    }
}

TEST(BadInput, AClosedPipeEndsQuietly) {
    const ProgramResult r =
        RunCapturingErrors(std::string(ZANDREL_CLI) + " run reference --bound 50000000 --list | head -1");
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(r.err, "");
}

#ifndef ZANDREL_SANITIZED
TEST(Faults, RunningOutOfMemoryIsReportedNotACrash) {
    struct Fault {
        const char* name;
        const char* limitKb;  // address space for the child
        const char* args;
        int exitCode;
        const char* message;
    };
    // The sieve's array at 10^9 needs 2 GB; the reference's list of 98 million
    // primes needs 0.5 GB and outgrows 400 MB while it fills.
    const Fault faults[] = {
        {"sieve array", "1500000", "run 8 --bound 1000000000", 3, "out of memory"},
        {"sieve array, verified", "1500000", "verify 8 --bound 1000000000", 3, "out of memory"},
        {"list items", "400000", "run reference --bound 2000000000", 3, "out of memory"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        const ProgramResult both =
            RunProgram(std::string("(ulimit -v ") + f.limitKb + "; " + ZANDREL_CLI + " " + f.args + " 2>&1)");
        EXPECT_EQ(both.exitCode, f.exitCode);
        EXPECT_NE(both.out.find(f.message), std::string::npos) << both.out;
    }
}
#endif

}  // namespace
}  // namespace zandrel::test

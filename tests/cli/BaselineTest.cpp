// Saved results read back, refused when they are not ours, and the verdicts
// of a comparison against them on samples with a known shift.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Saved.h"

namespace zandrel::cli {
namespace {

TEST(CompareSamples, VerdictsOnAKnownShift) {
    struct Case {
        double shift;  // now = baseline * shift
        double threshold;
        Verdict verdict;
    };
    const Case cases[] = {
        {1.00, 0.05, Verdict::NoChange}, {1.20, 0.05, Verdict::Slower},
        {0.80, 0.05, Verdict::Faster},   {1.03, 0.05, Verdict::NoChange},  // real, but below the threshold
        {1.03, 0.01, Verdict::Slower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        // Reseeding with 5 in every case draws the same noise each time, so cases differ only in
        // shift and threshold; a lognormal with sigma 0.005 gives factors near 1 that spread about
        // half a percent.
        std::mt19937_64 random(5);
        std::lognormal_distribution<double> noise(0.0, 0.005);
        std::vector<double> baseline, now;
        for (int i = 0; i < 20; ++i) baseline.push_back(10 * noise(random));
        for (int i = 0; i < 20; ++i) now.push_back(10 * c.shift * noise(random));
        const BaselineComparison result = CompareSamples("5", now, baseline, c.threshold);
        EXPECT_EQ(result.verdict, c.verdict);
        // With noise that small, the median of now over baseline lands within 0.01 of the shift,
        // e.g. about 1.03 for the 1.03 cases whichever verdict the threshold gives.
        EXPECT_NEAR(result.ratio.median, c.shift, 0.01);
        if (c.verdict != Verdict::NoChange) {
            // A p-value is only checked where a change is claimed; the 1.03 case with a 0.05
            // threshold may be significant yet still NoChange.
            EXPECT_LT(result.test.p, 0.05);
        }
    }
}

std::string Write(const std::string& text) {
    // The counter gives each call its own file, baseline-1.json, baseline-2.json and so on, so no
    // case reads another's text.
    static int n = 0;
    const std::string path = ::testing::TempDir() + "/baseline-" + std::to_string(++n) + ".json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(path) << text;
    return path;
}

TEST(LoadBaseline, RefusesWhatIsNotOursOrDamaged) {
    // Step 5 holds two samples and step 8 an error row; a load must keep step 5 first with clockMs
    // 1.5 and 1.6.
    const std::string good =
        R"({"zandrel_cli_result": 1, "kind": "compare", "bound": "1000", "context": {"cpu": "X"},
            "steps": [{"step": "5", "samples": [{"clock_ms": 1.5}, {"clock_ms": 1.6}]},
                      {"step": "8", "error": "refused"}]})";
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // "" : loads
    };
    // A saved run stores samples as columns and a saved compare as a list of objects, yet both
    // must load to the same clockMs.
    const Case cases[] = {
        {"a saved compare", good, ""},
        {"a saved run",
         R"({"zandrel_cli_result": 1, "kind": "run", "steps": [{"step": "5", "bound": "1000",
             "samples": {"clock_ms": [1.5, 1.6], "program_ms": [1.5, 1.6]}}]})",
         ""},
        {"not JSON", "Zeitmessung: 12 ms", "is not a JSON file"},
        {"someone else's JSON", R"({"benchmarks": []})", "is not a result saved by zandrel-cli"},
        {"a sweep", R"({"zandrel_cli_result": 1, "kind": "sweep", "steps": []})", "holds a sweep result"},
        {"no steps", R"({"zandrel_cli_result": 1, "kind": "compare"})", "is damaged: it has no steps"},
        {"a negative sample",
         R"({"zandrel_cli_result": 1, "kind": "compare", "steps": [{"step": "5", "samples": [{"clock_ms": -1}]}]})",
         "has no valid samples"},
        {"cut off", good.substr(0, good.size() / 2), "is not a JSON file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto baseline = LoadBaseline(Write(c.text), error);
        // An empty error text marks a case that must load.
        if (*c.error == '\0') {
            ASSERT_TRUE(baseline.has_value()) << error;
            ASSERT_FALSE(baseline->steps.empty());
            EXPECT_EQ(baseline->steps[0].name, "5");
            EXPECT_EQ(baseline->steps[0].clockMs, (std::vector<double>{1.5, 1.6}));
        } else {
            EXPECT_FALSE(baseline.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_FALSE(LoadBaseline("/nonexistent/baseline.json", error).has_value());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(ContextDifferences, NamesWhatChanged) {
    Baseline baseline;
    baseline.bound = "1000";
    baseline.context.cpu = "CPU A";
    baseline.context.compiler = "GCC 12";
    baseline.context.buildType = "RelWithDebInfo";
    // A copy of the baseline's context, so the first call finds nothing changed.
    MachineContext now = baseline.context;
    EXPECT_TRUE(ContextDifferences(baseline, now, "1000").empty());
    now.cpu = "CPU B";
    now.buildType = "Debug";
    // CPU and build type changed and the bound moved from 1000 to 20000, giving three lines in
    // that order; the unchanged compiler is not named.
    const auto lines = ContextDifferences(baseline, now, "20000");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("CPU model"), std::string::npos);
    EXPECT_NE(lines[1].find("build type"), std::string::npos);
    EXPECT_NE(lines[2].find("bound"), std::string::npos);
}

}  // namespace
}  // namespace zandrel::cli

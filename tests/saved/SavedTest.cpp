// Saved results written and read back, and refused when they are not ours,
// damaged or hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Csv.h"
#include "engine/RunColumns.h"
#include "engine/StepTable.h"
#include "reports/CompareReport.h"
#include "reports/Html.h"
#include "saved/Saved.h"

namespace zandrel::saved {
namespace {

std::string Write(const std::string& text) {
    // The counter gives each call a new file, so no case overwrites one another's text.
    static int n = 0;
    const std::string path = ::testing::TempDir() + "/baseline-" + std::to_string(++n) + ".json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is read.
    std::ofstream(path) << text;
    return path;
}

TEST(LoadBaseline, RefusesWhatIsNotOursOrDamaged) {
    // Format 1 keeps samples as a list of objects. Step 8 holds only an error, which must not stop
    // step 5 from loading.
    const std::string good =
        R"({"zandrel_cli_result": 1, "kind": "compare", "bound": "1000", "context": {"cpu": "X"},
            "steps": [{"step": "5", "samples": [{"clock_ms": 1.5}, {"clock_ms": 1.6}]},
                      {"step": "8", "error": "refused"}]})";
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // "" : loads
    };
    // The cases cover the three loadable layouts, damaged columns, foreign or cut-off files,
    // missing bounds, markers of every wrong type or size, a newer format, and nesting deep enough
    // to be refused as unreadable.
    const Case cases[] = {
        {"a saved compare", good, ""},
        {"a saved run",
         R"({"zandrel_cli_result": 1, "kind": "run", "steps": [{"step": "5", "bound": "1000",
             "samples": {"clock_ms": [1.5, 1.6], "program_ms": [1.5, 1.6]}}]})",
         ""},
        {"a saved compare, columns",
         R"({"zandrel_cli_result": 2, "kind": "compare", "bound": "1000", "steps": [{"step": "5", "measure": "cpu",
             "samples": {"clock_ms": [1.7, 1.8], "program_ms": [1.7, 1.8], "cpu_ms": [1.5, 1.6],
                         "position": [0, 0], "process": [0, 1], "round": [0, 1],
                         "involuntary_switches": [0, 0], "wait_ms": [0, 0], "disturbed": [false, false],
                         "yardstick_ms": [0.02, 0.02], "slowed": [false, false], "left_out": [false, false]}}]})",
         ""},
        {"a column shorter than the clock's",
         R"({"zandrel_cli_result": 2, "kind": "run", "steps": [{"step": "5",
             "samples": {"clock_ms": [1.5, 1.6], "program_ms": [1.5]}}]})",
         "has no valid samples"},
        {"a comparison's column missing",
         R"({"zandrel_cli_result": 2, "kind": "compare", "steps": [{"step": "5",
             "samples": {"clock_ms": [1.5, 1.6], "cpu_ms": [1.5, 1.6]}}]})",
         "has no valid samples"},
        {"not JSON", "Zeitmessung: 12 ms", "is not a JSON file"},
        {"someone else's JSON", R"({"benchmarks": []})", "is not a result saved by zandrel-cli"},
        {"a sweep", R"({"zandrel_cli_result": 1, "kind": "sweep", "steps": []})", "holds a sweep result"},
        {"no steps", R"({"zandrel_cli_result": 1, "kind": "compare"})", "is damaged: it has no steps"},
        {"a negative sample",
         R"({"zandrel_cli_result": 1, "kind": "compare", "bound": "1000", "steps": [{"step": "5", "samples": [{"clock_ms": -1}]}]})",
         "has no valid samples"},
        // Times at another bound are other work: a baseline must say its bound.
        {"a bound that is a number",
         R"({"zandrel_cli_result": 2, "kind": "compare", "bound": 1000, "steps": [{"step": "5", "samples": [{"clock_ms": 1.5}]}]})",
         "names no bound"},
        {"no bound",
         R"({"zandrel_cli_result": 1, "kind": "compare", "steps": [{"step": "5", "samples": [{"clock_ms": 1.5}]}]})",
         "names no bound"},
        {"cut off", good.substr(0, good.size() / 2), "is not a JSON file"},
        // The marker is the format's version: a whole number we know, nothing else.
        {"marker as text", R"({"zandrel_cli_result": "1", "kind": "compare", "steps": []})",
         "is not a result saved by zandrel-cli"},
        {"marker null", R"({"zandrel_cli_result": null, "kind": "compare", "steps": []})",
         "is not a result saved by zandrel-cli"},
        {"marker array", R"({"zandrel_cli_result": [1], "kind": "compare", "steps": []})",
         "is not a result saved by zandrel-cli"},
        {"marker fraction", R"({"zandrel_cli_result": 1.9, "kind": "compare", "steps": []})",
         "is not a result saved by zandrel-cli"},
        {"marker beyond every integer", R"({"zandrel_cli_result": 1e27, "kind": "compare", "steps": []})",
         "is not a result saved by zandrel-cli"},
        {"marker 2^32 + 1", R"({"zandrel_cli_result": 4294967297, "kind": "compare", "steps": []})",
         "newer format"},
        {"a newer format", R"({"zandrel_cli_result": 3, "kind": "compare", "steps": []})", "newer format"},
        {"samples nested deeply",
         R"({"zandrel_cli_result": 2, "kind": "compare", "steps": [{"step": "5", "samples": )" +
             std::string(100'000, '[') + std::string(100'000, ']') + "}]}",
         "is not a JSON file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto baseline = LoadBaseline(Write(c.text), error);
        if (*c.error == '\0') {
            ASSERT_TRUE(baseline.has_value()) << error;
            ASSERT_FALSE(baseline->steps.empty());
            EXPECT_EQ(baseline->steps[0].name, "5");
            // For the columns case, "measure": "cpu" makes the timings come from "cpu_ms" (1.5,
            // 1.6), not from "clock_ms" (1.7, 1.8).
            EXPECT_EQ(baseline->steps[0].timings.runs, (std::vector<double>{1.5, 1.6}));
        } else {
            EXPECT_FALSE(baseline.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    std::string error;
    // A path that cannot be opened is refused with its own message.
    EXPECT_FALSE(LoadBaseline("/nonexistent/baseline.json", error).has_value());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    // A reader caps what it reads: an endless file is refused, not read to the end of memory.
    EXPECT_FALSE(LoadBaseline("/dev/zero", error).has_value());
    EXPECT_NE(error.find("larger than a saved result can be"), std::string::npos) << error;
}

// Everything a comparison saves comes back as it was written.
TEST(Save, RoundTrip) {
    SavedResult result;
    result.kind = "compare";
    result.commandLine = {"zandrel-cli", "compare", "5", "8", "--bound", "1000"};
    result.bound = "1000";
    // The largest 64-bit value, which a double cannot hold exactly. It only comes back equal if it
    // is saved and read as an integer.
    result.seed = 18446744073709551615u;
    // Quotes in the CPU name test that the JSON escaping survives a round trip.
    result.context.cpu = "CPU \"X\"";
    result.context.cores = 2;
    result.context.loadAverage[0] = 0.5;
    SavedStep five{"5", "Berechnen mit Wurzelfunktion", "", "", 169};
    five.samples = {{0.0254, 0.0251, 1, 0.025, 0, 0, 2, 0.01, true, 0.02, false, true},
                    {0.0261, 0.0257, 0, 0.0259, 1, 3, 0, 0, false, 0.021, true, false}};
    five.counts = OperationCounts{1000, 0, 5356, 1000};
    // Every count distinct, the instructions beyond 32 bits.
    five.instructions = engine::InstructionCounts{5'000'000'001, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    five.verified = false;
    five.firstDifference = "item 4: expected 7, got 9";
    // Step 8 holds an error and no samples, and must come back just the same.
    SavedStep eight{"8", "Berechnen mit mathematischem Grundsatz", "", "subscript out of range"};
    result.steps = {five, eight};
    std::string error;
    const auto read = Parse(Save(result), "the file", error);
    ASSERT_TRUE(read.has_value()) << error;
    // Equality of the whole `SavedResult` covers every field written, the failed step included.
    EXPECT_EQ(*read, result);
    // Read as a baseline, the instructions are there to judge against.
    result.steps[0].verified = true;
    const auto baseline = BaselineOf(result, "the file", error);
    ASSERT_TRUE(baseline.has_value()) << error;
    // Only one of the two steps comes through as a baseline; step 8 has an error and no samples.
    ASSERT_EQ(baseline->steps.size(), 1u);
    EXPECT_EQ(baseline->steps[0].instructions, five.instructions);
    // A saved run keeps every field the reports write of it, by the same names.
    std::set<std::string> saved, reported;
    const nlohmann::json doc = nlohmann::json::parse(Save(result));
    for (const auto& [key, values] : doc["steps"][0]["samples"].items()) saved.insert(key);
    for (const engine::RunColumn& column : engine::kRunColumns) reported.insert(std::string(column.key));
    // The sample keys a save writes must match the keys in `kRunColumns`. A column added to one
    // and not the other fails here.
    EXPECT_EQ(saved, reported);

    SavedResult sweep;
    sweep.kind = "sweep";
    // A sweep point keeps its own bound, "100000", per step, with its item and operation counts.
    SavedStep point{"8", "Berechnen mit mathematischem Grundsatz", "100000", "", 9592};
    point.samples = {{4.8, 4.79}};
    point.operations = 227000;
    sweep.steps = {point};
    const auto readSweep = Parse(Save(sweep), "the file", error);
    ASSERT_TRUE(readSweep.has_value()) << error;
    EXPECT_EQ(*readSweep, sweep);

    // A comparison of format 1 kept no CPU time, and some runs no place in
    // their round: saved again, its rounds and places stay (they pair the
    // speedups) and what it lacked stays lacking, not 0.
    const auto old = Parse(R"({"zandrel_cli_result": 1, "kind": "compare", "bound": "1000",
        "steps": [{"step": "5", "samples": [{"round": 0, "position": 1, "clock_ms": 1.5},
                                            {"round": 1, "clock_ms": 1.6, "cpu_ms": 1.55}]},
                  {"step": "8", "samples": [{"round": 0, "clock_ms": 0.9}, {"round": 1, "clock_ms": 0.8}]}]})",
                           "the file", error);
    ASSERT_TRUE(old.has_value()) << error;
    const auto again = Parse(Save(*old), "the file", error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(*again, *old);
    // Position 1 is kept, and the first sample's missing CPU time stays missing rather than
    // becoming 0.
    EXPECT_EQ(again->steps[0].samples[0].position, 1);
    EXPECT_FALSE(again->steps[0].samples[0].cpuMs.has_value());
    EXPECT_EQ(again->steps[0].samples[1].round, 1);
    // Step 8 gave no positions, but its rounds are still kept after the save and reload.
    EXPECT_EQ(again->steps[1].samples[1].round, 1);
}

// The sections of a CSV report (blank-line apart), each as its rows of fields,
// the header first.
std::vector<std::vector<std::vector<std::string>>> CsvSections(const std::string& text) {
    // Starts with one section, so the lines before the first blank line have a home. Two blank
    // lines in a row leave an empty section, which the search below skips.
    std::vector<std::vector<std::vector<std::string>>> sections(1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            sections.emplace_back();
            continue;
        }
        sections.back().push_back(test::CsvFields(line));
    }
    return sections;
}

// A comparison saved by zandrel-cli (checked in: four steps at 1,000, three
// processes, Valgrind's counts) read back, its statistics computed again, and
// written in every format without measuring: each carries its numbers.
TEST(SavedComparison, ReadBackItIsWrittenInEveryFormat) {
    std::string error;
    const auto saved = Load(std::string(ZANDREL_FIXTURES) + "/compare-1000.json", error);
    ASSERT_TRUE(saved.has_value()) << error;
    const auto result = CompareOf(*saved, error);
    ASSERT_TRUE(result.has_value()) << error;
    ASSERT_EQ(result->steps.size(), 4u);
    EXPECT_EQ(result->processes, 3);
    // Saved again it is the file it came from: nothing lost on the way.
    EXPECT_EQ(FromCompare(*result, saved->commandLine), *saved);

    const reports::CompareReport report{*result};
    std::ostringstream json, csv;
    reports::WriteCompare(report, reports::Format::Json, json);
    reports::WriteCompare(report, reports::Format::Csv, csv);
    const nlohmann::json doc = nlohmann::json::parse(json.str());
    const auto sections = CsvSections(csv.str());
    const auto column = [](const std::vector<std::vector<std::string>>& section, const char* key) {
        const auto& header = section.at(0);
        // A missing key gives `header.size()`. The search below uses that to find the one section
        // with a "round" column, the runs.
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), key) - header.begin());
    };
    const auto& main = sections.at(0);
    const auto runsAt = std::find_if(sections.begin(), sections.end(), [&](const auto& section) {
        return !section.empty() && column(section, "round") < section[0].size();
    });
    ASSERT_NE(runsAt, sections.end());
    // Starts at 1 to skip the runs' header. The rows list each step's runs in order, so the row
    // count runs on across steps.
    std::size_t row = 1;  // of the runs' section
    for (std::size_t i = 0; i < result->steps.size(); ++i) {
        const engine::ComparedStep& s = result->steps[i];
        SCOPED_TRACE(s.step->name);
        ASSERT_TRUE(s.Ran());
        EXPECT_DOUBLE_EQ(doc["steps"][i]["time_ms"]["median"].get<double>(), s.time.median);
        EXPECT_EQ(doc["steps"][i]["samples"].size(), s.runs.size());
        EXPECT_EQ(main.at(i + 1).at(column(main, "step")), s.step->name);
        EXPECT_DOUBLE_EQ(std::stod(main.at(i + 1).at(column(main, "median_ms"))), s.time.median);
        // Every run, at full precision.
        for (const engine::MeasuredRun& run : s.runs) {
            const auto& fields = runsAt->at(row++);
            ASSERT_EQ(fields.at(0), s.step->name);
            // An exact comparison: the CSV must print each time with enough digits that `stod`
            // returns the same double.
            EXPECT_EQ(std::stod(fields.at(column(*runsAt, "clock_ms"))), run.wallMs);
            EXPECT_EQ(std::stoi(fields.at(column(*runsAt, "round"))), run.round);
        }
    }
    // All rows of the runs section must be used, with none left over beyond the steps' runs.
    EXPECT_EQ(row, runsAt->size());
    const std::string page = reports::CompareHtml(report, std::nullopt);
    for (const engine::ComparedStep& s : result->steps) {
        EXPECT_NE(page.find(reports::StepTitle(*s.step)), std::string::npos) << s.step->name;
    }

    // Another kind of result is no comparison.
    SavedResult sweep = *saved;
    sweep.kind = "sweep";
    // A result whose kind is not "compare" is refused even though its steps are those of a
    // comparison.
    EXPECT_FALSE(CompareOf(sweep, error).has_value());
}

}  // namespace
}  // namespace zandrel::saved

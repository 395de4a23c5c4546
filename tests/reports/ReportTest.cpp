/*
 * Tests the report writers. A small sweep (`Sample`, using the `Quoted` step) is written as JSON,
 * CSV, Markdown and a table, then read back. Run reports are fed hostile bytes in every format.
 * Comparisons are built by hand: `Counted` with instruction counts against a baseline, and
 * `Ladder`, a full set of steps, with optional instruction counts and an optional refused step.
 * These check instruction verdicts, warning grouping, the brief table's width, the German HTML
 * page and plain number formatting. The output language is global state set by
 * `SetOutputLanguage`, so every test that changes it sets it back to English.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "Csv.h"
#include "engine/SafeText.h"
#include "reports/CompareReport.h"
#include "reports/Html.h"
#include "reports/RunReport.h"
#include "zandrel/Language.h"

namespace zandrel::reports {
namespace {

using engine::FindStep;
using engine::StepDef;
using engine::StepRecord;
using stats::Summarise;

// A step whose caption holds what CSV must quote.
const StepDef& Quoted() {
    // Built once on first call and kept for the whole program, because `Sample` stores its address
    // in a sweep point, and that pointer must outlive every sweep built from it.
    static const StepDef step = [] {
        // A copy of the registered "dialog" step, so that changing its caption leaves the step
        // `FindStep` hands out untouched.
        StepDef s = *FindStep("dialog");
        // Holds a double quote and a comma, each of which forces a CSV writer to quote the field
        // and double the inner quotes.
        s.caption = "Berechen \"in\" C++, quoted";
        return s;
    }();
    return step;
}

// Two points at bound 1000. The first is step 8, whose first summary has median 0.08 and whose
// second has maximum 0.095; the JSON test reads these back as program and clock. The second is the
// quoted step. There is one growth entry for step 8, whose first figure, 1.02, the reports print
// as the exponent.
engine::SweepResult Sample() {
    engine::SweepResult sweep;
    sweep.points.push_back(
        {1000,
         {FindStep("8"), "1000", 168, Summarise({0.07, 0.08, 0.09}), Summarise({0.075, 0.085, 0.095})}});
    sweep.points.push_back({1000, {&Quoted(), "1000", 168, Summarise({1, 2}), Summarise({1.5})}});
    sweep.growth.push_back({FindStep("8"), {1.02, 0.999, 8}});
    return sweep;
}

using test::CsvFields;

TEST(Report, JsonReadsBack) {
    std::ostringstream out;
    WriteSweepReport(Sample(), Format::Json, out);
    // Parsing fails and throws if any writer output is not JSON, so the test fails loudly there.
    const nlohmann::json doc = nlohmann::json::parse(out.str());
    ASSERT_EQ(doc["steps"].size(), 2u);
    // Step 8's caption comes from the registry, not from the sample.
    EXPECT_EQ(doc["steps"][0]["caption"], "Berechnen mit mathematischem Grundsatz");
    EXPECT_EQ(doc["steps"][0]["items"], 168);
    EXPECT_DOUBLE_EQ(doc["steps"][0]["program"]["median_ms"].get<double>(), 0.08);
    EXPECT_DOUBLE_EQ(doc["steps"][0]["clock"]["max_ms"].get<double>(), 0.095);
    // The escaped quotes come back as plain quotes once the JSON is parsed.
    EXPECT_EQ(doc["steps"][1]["caption"], "Berechen \"in\" C++, quoted");
    EXPECT_DOUBLE_EQ(doc["growth"][0]["exponent"].get<double>(), 1.02);
}

TEST(Report, CsvReadsBack) {
    std::ostringstream out;
    WriteSweepReport(Sample(), Format::Csv, out);
    std::istringstream in(out.str());
    std::string header;
    std::string first;
    std::string second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    const auto names = CsvFields(header);
    const auto row = CsvFields(first);
    // Equal field counts show that the comma inside the quoted caption did not split a field in
    // the first row.
    ASSERT_EQ(row.size(), names.size());
    auto field = [&](const std::vector<std::string>& r, const char* name) {
        // Looks up a field by its header name, so the test does not depend on column order.
        return r[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin())];
    };
    EXPECT_EQ(field(row, "step"), "8");
    EXPECT_EQ(field(row, "items"), "168");
    EXPECT_DOUBLE_EQ(std::stod(field(row, "median_ms")), 0.08);
    EXPECT_DOUBLE_EQ(std::stod(field(row, "clock_median_ms")), 0.085);
    // `CsvFields` undoes the quoting, so the caption compares equal to the raw text.
    EXPECT_EQ(field(CsvFields(second), "caption"), "Berechen \"in\" C++, quoted");
}

TEST(Report, MarkdownAndTableHaveARowPerStep) {
    for (Format format : {Format::Markdown, Format::Table}) {
        std::ostringstream out;
        WriteSweepReport(Sample(), format, out);
        const std::string text = out.str();
        EXPECT_NE(text.find("Berechnen mit mathematischem Grundsatz"), std::string::npos);
        // Both text formats must show the growth exponent 1.02 from `Sample`.
        EXPECT_NE(text.find("1.02"), std::string::npos);  // the exponent
    }
}

// Any bytes a user types reach every format safely: JSON parses, and the other
// formats hold valid UTF-8 without control characters but their line breaks.
TEST(Report, AnyBytesReachEveryFormatSafely) {
    // Bytes that are not valid UTF-8, control and escape characters, line breaks, the separators
    // of CSV and Markdown, a NUL, and valid non-ASCII text for contrast.
    const std::string texts[] = {"\xff",         "12\xc3",           "a\x1b[31mb",
                                 "x\ny\r",       "a|b,\"c\"",        "\x7f\xc2\x85",
                                 "\xed\xa0\x80", "\xf4\x90\x80\x80", std::string("nul\0z", 5),
                                 "Grüße"};
    for (const std::string& text : texts) {
        // The trace shows the text through `Printable`, so a failure message does not itself carry
        // the raw bytes.
        SCOPED_TRACE(engine::Printable(text));
        // Each text becomes both the caption and the bound of a copy of step 5. The records point
        // at `named`, which lives until the formats below are written.
        StepDef named = *FindStep("5");
        named.caption = text;
        std::vector<StepRecord> records;
        records.push_back({&named, text, 1, Summarise({1.0}), Summarise({1.0})});
        // A second record fails, and its error message embeds the text, so the error path of each
        // writer meets the same bytes.
        StepRecord failed{FindStep("8"), text};
        failed.failure =
            engine::Failure{engine::FailureKind::BoundRefused, "bound \"" + text + "\": refused"};
        records.push_back(failed);
        for (Format format : {Format::Table, Format::Csv, Format::Json, Format::Markdown}) {
            std::ostringstream out;
            WriteRunReport(records, engine::MachineContext{}, format, out);
            const std::string written = out.str();
            // Whatever the format, the output must already be what `ValidUtf8` makes of it.
            EXPECT_EQ(engine::ValidUtf8(written), written);
            if (format == Format::Json) {
                const nlohmann::json doc = nlohmann::json::parse(written);
                // JSON carries the bound as its UTF-8-repaired form, not dropped or cut.
                EXPECT_EQ(doc["steps"][0]["bound"], engine::ValidUtf8(text));
                EXPECT_TRUE(doc["steps"][1].contains("error"));
            } else {
                // Only a newline or a byte of at least 0x20 other than DEL may appear, so carriage
                // returns, tabs, escapes and NULs must have been replaced.
                for (char c : written) {
                    const auto byte = static_cast<unsigned char>(c);
                    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7f)) << int(byte);
                }
                // The byte check above lets this sequence through, since both its bytes are above
                // 0x7f, so the C1 control is looked for separately.
                EXPECT_EQ(written.find("\xc2\x85"), std::string::npos);  // a C1 control
            }
        }
    }
}

// A comparison whose steps 5 and 6 were counted under Valgrind, step 6's
// instructions up 1 % on a baseline.
struct Counted {
    engine::CompareResult result;
    engine::Baseline baseline;
    // Step 5 counts 123456789 instructions against a baseline of the same number. Step 6 counts
    // 5050 against 5000, a ratio of 1.01.
    Counted() {
        result.settings.bound = "1000";
        baseline.bound = "1000";
        for (const auto& [name, instructions] : {std::pair{"5", 123456789ull}, std::pair{"6", 5050ull}}) {
            engine::ComparedStep step{FindStep(name)};
            // Three runs, one per process number `p`, all with the same times, so the statistics
            // have samples to work from.
            for (int p = 0; p < 3; ++p) step.runs.push_back({p, 0, 0, 1.0, 1.0, 1.0});
            // The third figure, 5000, is what the JSON's "per_pass" values are divided by, as the
            // test below checks.
            step.counts = OperationCounts{1000, 0, 5000, 1000};
            step.instructions = engine::StepInstructions{
                engine::InstructionStatus::Counted, {instructions, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
            result.steps.push_back(step);
            baseline.steps.push_back(engine::BaselineStep{name, engine::Measure::Cpu, {}, 0});
            baseline.steps.back().instructions =
                engine::InstructionCounts{name[0] == '6' ? 5000ull : instructions};
        }
        // Fills in the statistics from the runs, which the reports read. Without this call they
        // would write empty figures.
        engine::ComputeStatistics(result);
    }
};

TEST(CompareReport, InstructionCountsReadBackFromJsonAndCsv) {
    const Counted fixture;
    CompareReport report{fixture.result};
    report.baselineFile = "base.json";
    // With 0.005 as the third argument, step 5's ratio of 1 is judged "same" and step 6's 1.01
    // "more".
    report.instructionBaseline = engine::CompareInstructions(fixture.result, fixture.baseline, 0.005);

    std::ostringstream json;
    WriteCompare(report, Format::Json, json);
    const nlohmann::json doc = nlohmann::json::parse(json.str());
    const nlohmann::json& five = doc["steps"][0]["instructions"];
    EXPECT_EQ(five["status"], "counted");
    EXPECT_EQ(five["counts"]["instructions"], 123456789u);
    EXPECT_EQ(five["counts"]["indirect_mispredicted"], 13u);
    EXPECT_DOUBLE_EQ(five["per_pass"]["instructions"].get<double>(), 123456789.0 / 5000);
    const nlohmann::json& verdicts = doc["baseline"]["instructions"];
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0]["verdict"], "same");
    EXPECT_EQ(verdicts[1]["verdict"], "more");
    EXPECT_DOUBLE_EQ(verdicts[1]["ratio"].get<double>(), 1.01);

    // CSV: the instruction table's header, then a row per counted step.
    std::ostringstream csv;
    WriteCompare(report, Format::Csv, csv);
    std::istringstream in(csv.str());
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        // The CSV holds several tables. The instruction table is found by its header, and its rows
        // are read up to the blank line that ends it.
        if (line.rfind("step,instructions,", 0) == 0) {
            names = CsvFields(line);
            for (std::string row; std::getline(in, row) && !row.empty();) rows.push_back(CsvFields(row));
        }
    }
    ASSERT_EQ(rows.size(), 2u);
    const auto field = [&](const std::vector<std::string>& r, const char* name) {
        const auto at = std::find(names.begin(), names.end(), name);
        // A column absent from the header reads as "(none)", so the test fails on the value
        // instead of indexing past the row.
        return at == names.end() ? std::string("(none)") : r[static_cast<std::size_t>(at - names.begin())];
    };
    EXPECT_EQ(field(rows[0], "instructions"), "123456789");
    EXPECT_EQ(field(rows[1], "ll_write_misses"), "9");
    EXPECT_EQ(field(rows[1], "status"), "counted");
}

// Many steps with a few disturbed runs each must not bury the warnings that
// matter: each kind is one warning naming every step it touched.
TEST(FindWarnings, OneAKindNamingEveryStep) {
    engine::CompareResult result;
    // Steps 5, 7 and 8 each have 3 disturbed runs out of 20, and step 6 has none. Only step 8 also
    // has 2 runs left out. The result is exactly two warnings, each naming all the steps it
    // touched.
    result.processes = 5;
    for (const char* name : {"5", "6", "7", "8"}) {
        engine::ComparedStep step{FindStep(name)};
        step.runs.resize(20);
        step.processes = 5;
        step.disturbed = name[0] == '6' ? 0 : 3;
        step.leftOut = name[0] == '8' ? 2 : 0;
        result.steps.push_back(step);
    }
    const std::vector<Warning> warnings = FindWarnings(CompareReport{result});
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].kind, WarningKind::Disturbed);
    const auto named = [](const Warning& w) {
        std::vector<std::tuple<std::string, std::size_t, std::size_t>> steps;
        for (const StepFigure& f : w.steps) steps.emplace_back(f.step->name, f.count, f.of);
        return steps;
    };
    using Figures = std::vector<std::tuple<std::string, std::size_t, std::size_t>>;
    EXPECT_EQ(named(warnings[0]), (Figures{{"5", 3, 20}, {"7", 3, 20}, {"8", 3, 20}}));
    EXPECT_EQ(warnings[1].kind, WarningKind::LeftOutRuns);
    EXPECT_EQ(named(warnings[1]), (Figures{{"8", 2, 0}}));
    // The words name every step the warning holds, with its figure.
    EXPECT_NE(WarningText(warnings[0]).find("step 5: 3 of 20; step 7: 3 of 20; step 8: 3 of 20"),
              std::string::npos);
}

// Every step of the ladder at 1000 as a comparison measures them (three
// processes of four rounds), counted; optionally with Valgrind's counts of
// the sieve and its predecessor (the longest why) and a step it could not
// count, and a step refused.
engine::CompareResult Ladder(bool instructions, bool refused) {
    // Steps are given typical times in ms at bound 1000. For step 4, the failure replaces all the
    // measurements when `refused` is set.
    engine::CompareResult result;
    result.settings.bound = "1000";
    result.processes = 3;
    result.rounds = 12;
    const std::pair<const char*, double> times[] = {
        {"dialog", 0.02}, {"1", 5.3},    {"2", 5.2},    {"3", 0.82},   {"4", 0.145},
        {"5", 0.027},     {"6", 0.0174}, {"7", 0.0173}, {"8", 0.0436}, {"reference", 0.0026}};
    std::uint64_t passes = 600000;
    for (const auto& [name, ms] : times) {
        engine::ComparedStep step{FindStep(name)};
        if (refused && std::string(name) == "4") {
            step.failure = engine::Failure{engine::FailureKind::BoundRefused,
                                           "bound \"1000\": refused, as the step reads no bound this long"};
            result.steps.push_back(step);
            continue;
        }
        for (int p = 0; p < 3; ++p) {
            for (int r = 0; r < 4; ++r) {
                // Spreads each step's runs by 0, 1 or 2 %. For example, step 5 at 0.027 gives
                // 0.027, 0.02727 and 0.02754 as (p + r) % 3 cycles.
                const double t = ms * (1 + 0.01 * ((p + r) % 3));
                // The second figure runs from 0 to 11 over the three processes of four, matching
                // `rounds` = 12.
                step.runs.push_back({p, 4 * p + r, 0, t, t, t});
            }
        }
        step.items = 168;
        if (!step.step->isReference) {
            // Each step that is not the reference takes two thirds of the previous passes, using
            // integer division: 600000 gives 400000 for dialog, then 266666, 177777, and so on.
            // The reference step gets no counts and leaves `passes` as it was.
            passes = passes * 2 / 3;
            step.counts =
                OperationCounts{1000, passes, passes, passes, 4 * passes, 0, 4 * passes, 0, 168, 0, 0};
        }
        if (instructions && (std::string(name) == "7" || std::string(name) == "8")) {
            // Only steps 7 and 8 get counts, with 30000 and 90000 instructions. The other figures
            // are divided from these or fixed so that each one differs.
            const std::uint64_t n = std::string(name) == "8" ? 90000 : 30000;
            step.instructions =
                engine::StepInstructions{engine::InstructionStatus::Counted,
                                         {n, n / 3, n / 4, 5, 60, 7, 8, 900, 10, n / 5, 400, 12, 13}};
        }
        if (instructions && std::string(name) == "6") {  // the longest line a step not counted gets
            // Step 6 gets the status `TooLong` and no counts.
            step.instructions = engine::StepInstructions{engine::InstructionStatus::TooLong, {}, 10.4, 3.2};
        }
        result.steps.push_back(step);
    }
    engine::ComputeStatistics(result);
    return result;
}

// The words of a text that hold a digit: each must reach the brief table whole.
std::vector<std::string> Numbers(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // The digit test casts to unsigned char, because `isdigit` is undefined for negative char
        // values, such as the bytes of "ü".
        if (std::any_of(word.begin(), word.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            words.push_back(word);
    }
    return words;
}

TEST(CompareReport, TheBriefTableFitsItsWidthAndCutsNoNumber) {
    struct Case {
        const char* name;
        bool instructions, refused;
        Language language;
        std::size_t width;
    };
    const Case cases[] = {{"ladder", false, false, Language::English, 100},
                          {"ladder, German", false, false, Language::German, 100},
                          {"counted by Valgrind", true, false, Language::English, 100},
                          {"counted by Valgrind, German", true, false, Language::German, 100},
                          {"a step refused, German", false, true, Language::German, 100},
                          {"an 80-column terminal", false, true, Language::German, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOutputLanguage(c.language);
        const engine::CompareResult result = Ladder(c.instructions, c.refused);
        const CompareReport report{result};
        std::ostringstream brief;
        // The third figure of the layout is the width the table must fit.
        WriteCompare(report, Format::Table, brief, TextLayout{2, true, c.width, false});
        std::string words;  // the table's words, wrapped lines joined
        for (const std::string& line : [&] {
                 std::vector<std::string> lines;
                 std::istringstream in(brief.str());
                 for (std::string l; std::getline(in, l);) lines.push_back(l);
                 return lines;
             }()) {
            // UTF-8 letters such as "ü" take more bytes than columns, so a byte count within the
            // width proves the visible width is too.
            EXPECT_LE(line.size(), c.width) << line;  // bytes: at most as many characters
            std::istringstream tokens(line);
            // Each word is prefixed with a space, so finding " " + number only matches from the
            // start of a word.
            for (std::string word; tokens >> word;) words += " " + word;
        }
        // Every number of the speedups and of why, as Markdown writes them whole.
        std::ostringstream markdown;
        WriteCompare(report, Format::Markdown, markdown);
        std::istringstream in(markdown.str());
        std::vector<std::string> header;
        std::size_t checked = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("| ", 0) != 0) continue;
            std::vector<std::string> cells;
            // Cells sit between "| " and " |". After one cell, the next begins 3 bytes later, past
            // " | ". For example, "| a | b |" gives "a" and "b".
            for (std::size_t at = 2, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3) {
                cells.push_back(line.substr(at, bar - at));
            }
            if (header.empty()) {
                header = cells;
                continue;
            }
            // A row with a different number of cells marks the start of the next table, which is
            // not checked.
            if (cells.size() != header.size() || line.rfind("|---", 0) == 0) break;  // the next table
            for (std::size_t k = 0; k < cells.size(); ++k) {
                // `Tr` gives each heading in the current language, so the German cases find their
                // columns too.
                if (header[k] != Tr("× previous") && header[k] != Tr("why")) continue;
                for (const std::string& number : Numbers(cells[k])) {
                    ++checked;
                    EXPECT_NE(words.find(" " + number), std::string::npos) << number;
                }
            }
        }
        // Checking more than 20 numbers ensures the test cannot pass simply because the columns
        // were not found.
        EXPECT_GT(checked, 20u);
        EXPECT_NE(words.find(c.language == Language::German ? "weniger Durchläufe" : "fewer passes"),
                  std::string::npos);
        if (c.refused) {
            EXPECT_NE(words.find("refused"), std::string::npos);
        }
    }
    // Restores the global language for the tests that follow, since they expect English.
    SetOutputLanguage(Language::English);
}

// The visible text of a page: its tags and the style sheet taken out.
std::string VisibleText(const std::string& html) {
    std::string text;
    bool inTag = false;
    const std::size_t styleEnd = html.find("</style>");
    // Starts at "</style>" when present, so the style sheet's text is skipped. The closing tag
    // itself is then dropped as a tag.
    for (std::size_t i = styleEnd == std::string::npos ? 0 : styleEnd; i < html.size(); ++i) {
        if (html[i] == '<') inTag = true;
        if (!inTag) text += html[i];
        if (html[i] == '>') {
            inTag = false;
            // Each tag becomes a space, so text from neighbouring cells does not run together into
            // one word.
            text += ' ';
        }
    }
    return text;
}

// One language a page: the German page names no step by its command-line
// key, writes no number in exponent form and groups counts as the window.
TEST(CompareHtml, TheGermanPageSpeaksGermanInPlainNumbers) {
    SetOutputLanguage(Language::German);
    const engine::CompareResult result = Ladder(true, false);
    const std::string page = VisibleText(CompareHtml(CompareReport{result}, std::nullopt));
    // The language is set back before any check, so the global state is restored even if an
    // expectation fails.
    SetOutputLanguage(Language::English);
    std::vector<std::string> words;
    std::string word;
    for (char c : page + " ") {
        // Hyphens, commas and dots stay inside a word, so "1.000" and "1.16e-05" are each read
        // whole. The appended space flushes the last word.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ',' || c == '.') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    for (const char* english : {"dialog", "reference", "step", "why", "previous", "passes", "yes"}) {
        SCOPED_TRACE(english);
        EXPECT_EQ(std::count(words.begin(), words.end(), english), 0);
    }
    for (const std::string& w : words) {
        // A word starting with a digit and containing "e-" or "e+" is in exponent form, such as
        // "1.16e-05".
        const bool exponent = w.size() > 2 && std::isdigit(static_cast<unsigned char>(w[0])) &&
                              (w.find("e-") != std::string::npos || w.find("e+") != std::string::npos);
        EXPECT_FALSE(exponent) << w;
    }
    // The counts (1000 candidates, 400000 passes) with the German separator.
    EXPECT_NE(page.find(" 1.000 "), std::string::npos);
    // 400000 is the dialog step's passes in `Ladder` (600000 × 2 / 3). 1.000 is its bound of 1000,
    // grouped the German way.
    EXPECT_NE(page.find(" 400.000 "), std::string::npos);
    // The ungrouped form must not appear anywhere.
    EXPECT_EQ(page.find(" 400000 "), std::string::npos);
    // The lead table comes before the detail.
    EXPECT_LT(page.find("Schritte auf einen Blick"), page.find("Details"));
}

TEST(Plain, NumbersNeverInExponentForm) {
    const struct {
        double value;
        const char* english;
        const char* german;
    } cases[] = {{1.16e-05, "0.0000116", "0,0000116"},
                 {2932.4, "2932", "2932"},
                 {1.25, "1.25", "1,25"},
                 {0.000455, "0.000455", "0,000455"},
                 {1e-9, "< 0.0000001", "< 0,0000001"},
                 {9.996, "10", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // English uses a decimal point. The values are rounded, not cut: 9.996 gives "10". Values
        // below the smallest printed figure become "< 0.0000001" rather than 0.
        EXPECT_EQ(Plain(c.value), c.english);
        SetOutputLanguage(Language::German);
        EXPECT_EQ(Plain(c.value), c.german);
        // `Grouped` follows the language too, with dots in German and commas in English.
        EXPECT_EQ(Grouped(199970001), "199.970.001");
        SetOutputLanguage(Language::English);
        EXPECT_EQ(Grouped(199970001), "199,970,001");
    }
}

}  // namespace
}  // namespace zandrel::reports

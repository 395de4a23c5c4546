/*
 * Writes the report of a comparison run as JSON, as CSV, or as a Document for the terminal and
 * Markdown. WriteCompare picks the route. JSON builds its tree step by step through StepJson and
 * its helpers. CSV and the document share the table builders MainTable, CountTable,
 * InstructionTable and BaselineTable, each filling its rows cell by cell in its columns' order.
 * Warnings are first found as structured Warning values by FindWarnings, then put into words by
 * WarningText and keyed by WarningKey, so the shown text, the JSON warnings and their kinds all
 * follow one list. The wording helpers for steps, verdicts and instruction counts at the end are
 * also used by the against report.
 */
#include "reports/CompareReport.h"

#include <fmt/core.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/Measure.h"
#include "engine/Policy.h"
#include "engine/RunColumns.h"
#include "engine/SafeText.h"
#include "reports/ContextFields.h"
#include "reports/Document.h"
#include "stats/Outliers.h"
#include "zandrel/Say.h"

namespace zandrel::reports {

namespace {

using engine::ComparedStep;
using engine::CompareResult;
using engine::Printable;
using engine::ValidUtf8;
using stats::MedianInterval;

// N_ leaves the text as it is, so it can sit in a constexpr. JSON and CSV write it untranslated,
// while the wide document passes it through Tr.
constexpr const char* kSpeedupMethod = N_(
    "per process the median of per-round ratios (both steps ran in the same round), then across processes");

// Makes a cell with shown text and no number; the tone defaults to Neutral.
Cell Text(std::string text, Tone tone = Tone::Neutral) { return {std::move(text), std::nullopt, tone}; }
// A step as the page's language names it; CSV keeps the key the command line takes.
Cell StepCell(const engine::StepDef& step) {
    return {Printable(StepLabel(step.name)), std::nullopt, Tone::Neutral, Printable(step.name)};
}
// Shows a count with grouped digits and keeps it as a number. For example, 1234567 shows as
// "1,234,567" in English and "1.234.567" in German.
Cell Count(std::uint64_t n) { return {Grouped(n), static_cast<double>(n)}; }
// Shows four significant digits and keeps the full value in the cell. For example, 12.3456 shows
// as "12.35".
Cell Number(double value) { return {Plain(value, 4), value}; }
Cell Empty() { return {}; }

// Returns the untranslated key. JSON writes it as is; the main table passes it through Tr.
const char* MeasureName(engine::Measure m) { return m == engine::Measure::Wall ? N_("wall") : N_("cpu"); }

// A valid interval reads like "1.52× [1.41–1.63]"; without one, only the median and the times sign
// are shown.
std::string Times(const MedianInterval& m) {
    if (!m.valid) return Plain(m.median) + "×";
    return Plain(m.median) + "× [" + Plain(m.low) + "–" + Plain(m.high) + "]";
}

// A ratio with its interval: the shown text, and three CSV values.
void AddRatio(std::vector<Cell>& cells, const std::optional<MedianInterval>& m) {
    // When there is no ratio, three empty cells keep the columns after it in their place.
    if (!m) {
        cells.insert(cells.end(), {Empty(), Empty(), Empty()});
        return;
    }
    // Faster or slower only where the whole interval says so.
    const Tone tone = !m->valid     ? Tone::Neutral
                      : m->low > 1  ? Tone::Good
                      : m->high < 1 ? Tone::Bad
                                    : Tone::Neutral;
    // For example, an interval from 1.02 to 1.10 tones Good, while one from 0.95 to 1.03 stays
    // Neutral. The bounds go to CSV only when the interval is valid.
    cells.push_back({Times(*m), m->median, tone});
    cells.push_back(m->valid ? Cell{"", m->low} : Empty());
    cells.push_back(m->valid ? Cell{"", m->high} : Empty());
}

// Adds the three columns that AddRatio fills: the shown one titled through Tr, and two CSV-only
// ones keyed with _low and _high. brief marks only the shown column.
void AddRatioColumns(std::vector<Column>& columns, const char* title, const std::string& key,
                     bool brief = false) {
    columns.push_back(NumberColumn(Tr(title), key, true));
    columns.back().brief = brief;
    columns.push_back(CsvColumn(key + "_low"));
    columns.push_back(CsvColumn(key + "_high"));
}

// A column title that states the shown intervals' level ("95 % CI").
std::string LevelTitle(const char* english) {
    return Say(english, ShownLevelText());
}

std::string PlusMinus(const MedianInterval& m) {
    if (!m.valid) return Tr("n/a");
    return Decimal(fmt::format("±{:.1f} %", m.RelativeHalfWidth() * 100));
}

std::string Figure(double value) { return Plain(value); }

// A factor in words that never reads below 1: "9.4× fewer passes", "680×
// more passes" rather than "0.00147× fewer passes".
// Closer to 1 than a figure of three digits shows.
bool AboutOne(double factor) { return std::abs(std::log(factor)) < 0.005; }

// Passes and PerPass turn a factor below 1 into its inverse with the opposite word. A factor whose
// natural log is under 0.005 in size, within about half a percent of 1, reads as the same.
std::string Passes(double lessWork) {
    if (AboutOne(lessWork)) return Tr("as many passes");
    return lessWork > 1 ? Say("{}× fewer passes", Figure(lessWork))
                        : Say("{}× more passes", Figure(1 / lessWork));
}
// cheaper is the median of the per-pass cost ratio. For example, 0.8 reads "1.25× dearer each" and
// 2 reads "2× cheaper each".
std::string PerPass(double cheaper) {
    if (AboutOne(cheaper)) return Tr("as dear each");
    return cheaper > 1 ? Say("{}× cheaper each", Figure(cheaper))
                       : Say("{}× dearer each", Figure(1 / cheaper));
}

}  // namespace

// Returns an empty string unless the step has both a work split and a ratio over the step before.
// Otherwise it gives the two factors, then, after a colon, the per-pass cost when PassCostText
// finds one.
std::string WhyText(const ComparedStep& s, const CompareResult& r) {
    if (!s.why || !s.overPrevious) return "";
    std::string text = Passes(s.why->lessWork) + ", " + PerPass(s.why->cheaperWork.median);
    if (const std::string cost = PassCostText(s, r); !cost.empty()) text += ": " + cost;
    return text;
}

namespace {


// Gives the fixed keys for JSON's pass_reasons. A value outside the enumerators gives an empty
// key.
const char* ChangeKey(engine::PassChange change) {
    switch (change) {
        case engine::PassChange::SquareRoots: return "square_roots";
        case engine::PassChange::VariantOperations: return "variant_operations";
        case engine::PassChange::CandidateLoop: return "candidate_loop";
        case engine::PassChange::Mispredicted: return "mispredicted";
        case engine::PassChange::CacheMisses: return "cache_misses";
    }
    return "";
}

// Takes the direction from comparing the per-pass figures before and now, so equal figures take
// the "fewer" wording.
std::string ReasonText(const engine::PassReason& reason) {
    const bool more = reason.now > reason.before;
    switch (reason.change) {
        case engine::PassChange::SquareRoots:
            return more ? Tr("more square roots") : Tr("fewer square roots");
        case engine::PassChange::VariantOperations:
            return more ? Tr("more Variant operations") : Tr("fewer Variant operations");
        // More candidates a pass: the outer loop's own work is shared by fewer passes.
        case engine::PassChange::CandidateLoop:
            return more ? Tr("the candidate loop shared by fewer passes")
                        : Tr("the candidate loop shared by more passes");
        case engine::PassChange::Mispredicted:
            return more ? Tr("more mispredicted branches") : Tr("fewer mispredicted branches");
        case engine::PassChange::CacheMisses:
            return more ? Tr("more cache misses") : Tr("fewer cache misses");
    }
    return "";
}

// A last-level miss this often a pass is worth saying (the sieve's misses
// once its array outgrows the cache).
constexpr double kMissesWorthSaying = 0.05;

// Marks a column as one the brief table shows.
Column& Brief(Table& table, std::string_view key) {
    // The key must name one of the table's columns, since the iterator is dereferenced without a
    // check; each caller passes keys it has just added. The column is returned so a caller can set
    // more on it.
    Column& column = *std::find_if(table.columns.begin(), table.columns.end(),
                                   [key](const Column& c) { return c.key == key; });
    column.brief = true;
    return column;
}

// Per step: what it listed, its time with its interval, the other clocks,
// how it was measured, its checks and its speedups.
Table MainTable(const CompareResult& r) {
    // Builds thirty-four columns. After the fixed block come three for the ratio over the step
    // before, the why text with its two CSV factors, three each for the ratios over the first step
    // and over the reference, and the error. Each measured row fills them in this order.
    Table table{Tr("Steps and speedups"), {}, {}};
    auto& c = table.columns;
    c = {TextColumn(Tr("step"), "step", true),
         TextColumn(Tr("caption"), "caption", true),
         NumberColumn(Tr("items"), "items", true),
         NumberColumn(Tr("median ms"), "median_ms", true),
         NumberColumn(LevelTitle(N_("{} % CI")), "ci_half_width", true),
         CsvColumn("ci_low_ms"),
         CsvColumn("ci_high_ms"),
         NumberColumn(Tr("across comparisons"), "across_comparisons_half_width", true),
         CsvColumn("across_comparisons_low_ms"),
         CsvColumn("across_comparisons_high_ms"),
         {Tr("clock"), "measure", Kind::Text, false, true, false},
         NumberColumn(Tr("wall ms"), "wall_median_ms", true),
         NumberColumn(Tr("program ms"), "program_median_ms", true),
         NumberColumn(Tr("processes"), "processes", true),
         NumberColumn(Tr("rounds"), "rounds", true),
         NumberColumn(Tr("runs"), "runs", true),
         NumberColumn(Tr("disturbed"), "disturbed", true),
         NumberColumn(Tr("slowed"), "slowed", true),
         NumberColumn(Tr("left out"), "left_out", true),
         NumberColumn(Tr("outliers"), "outliers", true),
         {Tr("verified"), "verified", Kind::Text, false, true, false}};
    AddRatioColumns(c, N_("× previous"), "speedup_over_previous", true);
    c.push_back(TextColumn(Tr("why"), "why", true));
    c.back().wraps = true;
    c.push_back(CsvColumn("less_work"));
    c.push_back(CsvColumn("cheaper_work"));
    AddRatioColumns(c, N_("× first"), "speedup_over_first");
    AddRatioColumns(c, N_("× reference"), "speedup_over_reference");
    c.push_back(TextColumn(Tr("error"), "error", true));
    c.back().wraps = true;
    // What a terminal shows by default: the time, the speedup and why.
    for (const char* key : {"step", "median_ms", "ci_half_width", "why", "error"}) Brief(table, key);
    for (const ComparedStep& s : r.steps) {
        std::vector<Cell> cells{StepCell(*s.step), Text(Printable(Tr(s.step->caption.c_str())))};
        // A failed step keeps its step and caption cells. It is padded with empty cells up to the
        // last column and has its message there, in the error column.
        if (s.failure) {
            cells.resize(c.size() - 1);
            cells.push_back(Text(Printable(s.failure->message)));
            table.rows.push_back(std::move(cells));
            continue;
        }
        const MedianInterval& time = s.time;
        cells.push_back(Count(s.items));
        cells.push_back(Number(time.median));
        // The CI column shows ±percent and keeps the relative half-width as its number. The low
        // and high bounds in ms go to CSV only when the interval is valid.
        cells.push_back(time.valid ? Cell{PlusMinus(time), time.RelativeHalfWidth()} : Text(Tr("n/a")));
        cells.push_back(time.valid ? Cell{"", time.low} : Empty());
        cells.push_back(time.valid ? Cell{"", time.high} : Empty());
        // Where another comparison's median falls: this one's interval widened by the step's history.
        const MedianInterval& across = s.acrossComparisons;
        // Until the step has enough earlier comparisons, the cell shows how many it has against
        // the stats::kHistoryFrom it needs, with empty bounds.
        cells.push_back(across.valid ? Cell{PlusMinus(across), across.RelativeHalfWidth()}
                                     : Text(Say("not yet known ({} of {})", s.history.comparisons,
                                                stats::kHistoryFrom)));
        cells.push_back(across.valid ? Cell{"", across.low} : Empty());
        cells.push_back(across.valid ? Cell{"", across.high} : Empty());
        cells.push_back(Text(Tr(MeasureName(s.measure))));
        cells.push_back(Number(s.wallMedianMs));
        cells.push_back(Number(s.programMedianMs));
        cells.push_back(Count(s.processes));
        cells.push_back(Count(s.rounds));
        cells.push_back(Count(s.runs.size()));
        cells.push_back(Count(s.disturbed));
        cells.push_back(Count(s.slowed));
        cells.push_back(Count(s.leftOut));
        cells.push_back(Count(s.outliers));
        // Words in the output language; 1 or 0 in CSV.
        cells.push_back(s.verified ? Cell{Tr("yes"), 1.0, Tone::Good}
                                   : Cell{Say("NO: {}", Printable(s.firstDifference)), 0.0, Tone::Bad});
        AddRatio(cells, s.overPrevious);
        cells.push_back(Text(WhyText(s, r)));
        cells.push_back(s.why ? Cell{"", s.why->lessWork} : Empty());
        cells.push_back(s.why ? Cell{"", s.why->cheaperWork.median} : Empty());
        AddRatio(cells, s.overFirst);
        AddRatio(cells, s.overReference);
        // The error column stays empty for a step that was measured.
        cells.push_back(Empty());
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace

// Builds a seven-column summary with one row per step. Each ratio is shown by its first cell only.
Table LeadTable(const CompareResult& r) {
    Table table{Tr("Steps at a glance"),
                {TextColumn(Tr("step"), "step"), NumberColumn(Tr("median ms"), "median_ms"),
                 NumberColumn(LevelTitle(N_("{} % CI")), "ci_half_width"),
                 NumberColumn(Tr("× previous"), "speedup_over_previous"), TextColumn(Tr("why"), "why"),
                 NumberColumn(Tr("× first"), "speedup_over_first"),
                 NumberColumn(Tr("× reference"), "speedup_over_reference")},
                {}};
    // Builds AddRatio's three cells and keeps the first, so the text and tone match the main
    // table's.
    const auto ratio = [](const std::optional<MedianInterval>& m) {
        if (!m) return Empty();
        std::vector<Cell> cells;
        AddRatio(cells, m);
        return cells.front();
    };
    for (const ComparedStep& s : r.steps) {
        std::vector<Cell> cells{
            {Printable(StepTitle(*s.step)), std::nullopt, Tone::Neutral, Printable(s.step->name)}};
        // A failed step leaves time, interval and the ratio over the step before empty. It shows
        // its message in Bad tone in the why column, then two empties for the remaining ratios.
        if (s.failure) {
            cells.push_back(Empty());
            cells.push_back(Empty());
            cells.push_back(Empty());
            cells.push_back(Text(Printable(s.failure->message), Tone::Bad));
            cells.insert(cells.end(), {Empty(), Empty()});
        } else {
            cells.push_back(Number(s.time.median));
            cells.push_back(s.time.valid ? Cell{PlusMinus(s.time), s.time.RelativeHalfWidth()}
                                         : Text(Tr("n/a")));
            cells.push_back(ratio(s.overPrevious));
            cells.push_back(Text(WhyText(s, r)));
            cells.push_back(ratio(s.overFirst));
            cells.push_back(ratio(s.overReference));
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

namespace {

// Sums every Variant operation counted for a step: adds, subtracts, remainders, compares and
// conversions.
std::uint64_t VariantOperations(const OperationCounts& c) {
    return c.variantAdds + c.variantSubtracts + c.variantRemainders + c.variantCompares +
           c.variantConversions;
}

// Per counted step: its operation counts, its passes and the time per pass.
Table CountTable(const CompareResult& r) {
    // Only steps with operation counts get a row, with thirteen cells in column order. The pass
    // and what it holds come from the step's dominant pass. The number of passes comes from that
    // pass's count function applied to the counts.
    Table table{
        Tr("Operations (counted in a run of their own)"),
        {TextColumn(Tr("step"), "step", true), NumberColumn(Tr("candidates"), "candidates", true),
         NumberColumn(Tr("Variant rem."), "variant_remainders", true),
         NumberColumn(Tr("32-bit rem."), "int32_remainders", true),
         NumberColumn(Tr("square roots"), "square_roots", true),
         NumberColumn(Tr("Variant ops"), "variant_operations", true),
         NumberColumn(Tr("list appends"), "list_appends", true),
         NumberColumn(Tr("sieve written"), "sieve_written", true),
         NumberColumn(Tr("crossed out"), "sieve_crossed", true), TextColumn(Tr("pass"), "pass", true),
         NumberColumn(Tr("passes"), "passes", true), TextColumn(Tr("a pass holds"), "pass_holds", true),
         NumberColumn(Tr("ns per pass"), "ns_per_pass", true)},
        {}};
    for (const char* key : {"step", "pass", "passes", "pass_holds", "ns_per_pass"}) Brief(table, key);
    // Brief returns the column it marked, so the wrapping flag is set on the same lookup.
    Brief(table, "pass_holds").wraps = true;
    for (const ComparedStep& s : r.steps) {
        if (!s.counts) continue;
        const OperationCounts& c = *s.counts;
        // When the time per pass is known, it shows with two decimals: 3.14159 reads "3.14".
        const auto ns = s.NsPerPass();
        table.rows.push_back(
            {StepCell(*s.step), Count(c.candidates), Count(c.variantRemainders), Count(c.int32Remainders),
             Count(c.squareRoots), Count(VariantOperations(c)), Count(c.listAppends), Count(c.sieveWritten),
             Count(c.sieveCrossed), Text(Tr(std::string(s.step->dominant.name).c_str())),
             Count(s.step->dominant.count(c)), Text(Tr(std::string(s.step->dominant.holds).c_str())),
             ns ? Cell{Decimal(fmt::format("{:.2f}", *ns)), *ns} : Empty()});
    }
    return table;
}

// Gives a per-pass figure for a shown table, or an empty cell where the step's passes are not
// known.
Cell PerPassCell(const std::optional<double>& value) { return value ? Cell{Plain(*value), *value} : Empty(); }

// Per step: Valgrind's counts of its search, each per pass, beside the time per pass.
Table InstructionTable(const CompareResult& r) {
    // Builds fourteen shown columns, then one CSV column per InstructionField plus the status key
    // and the estimate. Each row below fills them in that order.
    Table table{Tr("Instructions, cache misses and branches (Callgrind, the search alone)"), {}, {}};
    auto& c = table.columns;
    c = {TextColumn(Tr("step"), "step", true),
         NumberColumn(Tr("instructions"), "instructions", true),
         NumberColumn(Tr("data reads"), "data_reads", true),
         NumberColumn(Tr("data writes"), "data_writes", true),
         NumberColumn(Tr("L1 misses"), "l1_misses", true),
         NumberColumn(Tr("LL misses"), "ll_misses", true),
         NumberColumn(Tr("cond. branches"), "conditional_branches", true),
         NumberColumn(Tr("mispredicted"), "mispredicted", true),
         NumberColumn(Tr("instr./pass"), "instructions_per_pass", true),
         NumberColumn(Tr("L1 misses/pass"), "l1_misses_per_pass", true),
         NumberColumn(Tr("LL misses/pass"), "ll_misses_per_pass", true),
         NumberColumn(Tr("mispred./pass"), "mispredicted_per_pass", true),
         NumberColumn(Tr("ns per pass"), "ns_per_pass", true),
         TextColumn(Tr("not counted"), "not_counted", true)};
    for (const engine::InstructionField& f : engine::InstructionFields())
        c.push_back(CsvColumn(std::string(f.key)));
    c.push_back(CsvColumn("status"));
    c.push_back(CsvColumn("estimated_seconds"));
    // Briefly, the counts per pass; the time per pass is in the count table,
    // and why a step was not counted among the warnings.
    for (const char* key : {"step", "instructions_per_pass", "ll_misses_per_pass", "mispredicted_per_pass"}) {
        Brief(table, key);
    }
    for (const ComparedStep& s : r.steps) {
        // Steps with no counting record, or whose record says the step did not run, get no row.
        if (!s.instructions || s.instructions->status == engine::InstructionStatus::NotRun) continue;
        std::vector<Cell> cells{StepCell(*s.step)};
        // Counted() gives the counts or null. With null every count cell is empty; the 0 passed to
        // count only avoids dereferencing null and is never shown.
        const engine::InstructionCounts* n = s.Counted();
        const auto count = [n](std::uint64_t v) { return n != nullptr ? Count(v) : Empty(); };
        cells.push_back(count(n ? n->ir : 0));
        cells.push_back(count(n ? n->dr : 0));
        cells.push_back(count(n ? n->dw : 0));
        cells.push_back(count(n ? n->FirstLevelMisses() : 0));
        cells.push_back(count(n ? n->LastLevelMisses() : 0));
        cells.push_back(count(n ? n->bc : 0));
        cells.push_back(count(n ? n->Mispredicted() : 0));
        cells.push_back(PerPassCell(s.PerPass(&engine::InstructionCounts::ir)));
        cells.push_back(PerPassCell(s.PerPass(&engine::InstructionCounts::FirstLevelMisses)));
        cells.push_back(PerPassCell(s.PerPass(&engine::InstructionCounts::LastLevelMisses)));
        cells.push_back(PerPassCell(s.PerPass(&engine::InstructionCounts::Mispredicted)));
        const auto ns = s.NsPerPass();
        cells.push_back(ns ? Cell{Decimal(fmt::format("{:.2f}", *ns)), *ns} : Empty());
        cells.push_back(
            Text(InstructionStatusText(*s.instructions), n != nullptr ? Tone::Neutral : Tone::Bad));
        for (const engine::InstructionField& f : engine::InstructionFields()) {
            cells.push_back(n != nullptr ? Count(n->*f.member) : Empty());
        }
        cells.push_back(Text(InstructionStatusKey(s.instructions->status)));
        // The estimate goes to CSV only when it is positive.
        cells.push_back(s.instructions->estimatedSeconds > 0 ? Cell{"", s.instructions->estimatedSeconds}
                                                             : Empty());
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// Whether Valgrind was asked to count: then its table is written.
bool Counted(const CompareResult& r) {
    // Either an instruction run or any step carrying an instruction record is enough. The table is
    // then written even if no step ends up with a row.
    return r.instructionRun.has_value() ||
           std::any_of(r.steps.begin(), r.steps.end(), [](const ComparedStep& s) { return s.instructions; });
}

// Finds the step by pointer identity. Returns null when the baseline holds no instruction
// comparison for that step.
const engine::InstructionComparison* InstructionsOf(const CompareReport& report,
                                                    const engine::StepDef* step) {
    for (const engine::InstructionComparison& c : report.instructionBaseline) {
        if (c.step == step) return &c;
    }
    return nullptr;
}

// Gives the keys JSON writes under cannot_judge. None maps to an empty key; BaselineJson writes
// the field only for the other two.
const char* GapKey(engine::BaselineComparison::Gap gap) {
    switch (gap) {
        case engine::BaselineComparison::Gap::None: return "";
        case engine::BaselineComparison::Gap::OneProcess: return "one_process";
        case engine::BaselineComparison::Gap::HistoryTooShort: return "history_too_short";
    }
    return "";
}

// A log error as the percent it moves a ratio by.
std::string ErrorText(double logError) { return Decimal(fmt::format("{:.2f} %", 100 * std::expm1(logError))); }

// Per step present in both: now against the baseline, and the verdict.
Table BaselineTable(const CompareReport& report) {
    // Builds one row per baseline comparison, with fourteen cells in column order. The ratio and
    // its error appear whenever the change is valid. The needed error and the adjusted p appear
    // only for a step with no gap. The verdict text and its key are always written.
    Table table{Say("Against the baseline {}", Printable(report.baselineFile)), {}, {}};
    auto& c = table.columns;
    c = {TextColumn(Tr("step"), "step", true), NumberColumn(Tr("median ms now"), "median_ms", true),
         NumberColumn(Tr("baseline ms"), "baseline_median_ms", true)};
    AddRatioColumns(c, N_("now / baseline"), "ratio");
    c.push_back(NumberColumn(Tr("error"), "error_percent", true));
    c.push_back(NumberColumn(Tr("needed"), "needed_percent", true));
    c.push_back(NumberColumn(Tr("p"), "p_adjusted", true));
    c.push_back(TextColumn(Tr("verdict"), "verdict", true));
    c.push_back(CsvColumn("verdict_kind"));
    // Beside the time's verdict, the exact one of the instructions.
    c.push_back(NumberColumn(Tr("instructions now / baseline"), "instruction_ratio", true));
    c.push_back(TextColumn(Tr("instructions"), "instruction_verdict", true));
    c.push_back(CsvColumn("instruction_verdict_kind"));
    for (const char* key : {"step", "ratio", "verdict", "instruction_verdict"}) Brief(table, key);
    Brief(table, "verdict").wraps = true;
    Brief(table, "instruction_verdict").wraps = true;
    for (const engine::BaselineComparison& b : report.baseline) {
        std::vector<Cell> cells{StepCell(*b.step), Number(b.nowMs), Number(b.baselineMs)};
        const bool judged = b.gap == engine::BaselineComparison::Gap::None;
        AddRatio(cells, b.change.Interval());
        // For example, a log error of 0.02 shows as "2.02 %", since expm1(0.02) is about 0.0202.
        cells.push_back(b.change.valid ? Cell{ErrorText(b.change.se), 100 * std::expm1(b.change.se)} : Empty());
        cells.push_back(judged ? Cell{ErrorText(b.sigmaNeeded), 100 * std::expm1(b.sigmaNeeded)} : Empty());
        cells.push_back(judged ? Cell{Decimal(fmt::format("{:.2g}", b.decision.adjustedP)), b.decision.adjustedP}
                               : Empty());
        cells.push_back(Text(VerdictText(b, report.threshold), ToneOf(b.decision.decision)));
        cells.push_back(Text(DecisionKey(b.decision.decision)));
        // Shows the instruction ratio to four decimals, 0.98765 as "0.9877", beside its verdict.
        // Without a comparison, three empties keep the row full.
        if (const engine::InstructionComparison* i = InstructionsOf(report, b.step)) {
            cells.push_back({Decimal(fmt::format("{:.4f}", i->Ratio())), i->Ratio()});
            cells.push_back(Text(InstructionVerdictText(*i), ToneOf(i->verdict)));
            cells.push_back(Text(InstructionVerdictKey(i->verdict)));
        } else {
            cells.insert(cells.end(), {Empty(), Empty(), Empty()});
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// low and high are only written for a valid interval, so a reader checks valid first.
nlohmann::json IntervalJson(const MedianInterval& m) {
    nlohmann::json j = {{"median", m.median}, {"valid", m.valid}};
    if (m.valid) {
        j["low"] = m.low;
        j["high"] = m.high;
    }
    return j;
}

nlohmann::json BaselineJson(const CompareReport& report) {
    nlohmann::json steps = nlohmann::json::array();
    for (const engine::BaselineComparison& b : report.baseline) {
        nlohmann::json step = {{"step", ValidUtf8(b.step->name)},
                               {"median_ms", b.nowMs},
                               {"baseline_median_ms", b.baselineMs},
                               {"ratio", IntervalJson(b.change.Interval())},
                               {"log_ratio", {{"estimate", b.change.estimate}, {"se", b.change.se}, {"df", b.change.df}}},
                               {"sigma_needed", b.sigmaNeeded},
                               {"p", b.decision.p},
                               {"p_adjusted", b.decision.adjustedP},
                               {"history_comparisons", b.historyComparisons},
                               {"verdict", DecisionKey(b.decision.decision)},
                               {"verdict_text", VerdictText(b, report.threshold)}};
        // cannot_judge appears only when the step has a gap.
        if (b.gap != engine::BaselineComparison::Gap::None) step["cannot_judge"] = GapKey(b.gap);
        steps.push_back(std::move(step));
    }
    nlohmann::json instructions = nlohmann::json::array();
    for (const engine::InstructionComparison& i : report.instructionBaseline) {
        instructions.push_back({{"step", ValidUtf8(i.step->name)},
                                {"instructions", i.now},
                                {"baseline_instructions", i.baseline},
                                {"ratio", i.Ratio()},
                                {"verdict", InstructionVerdictKey(i.verdict)},
                                {"verdict_text", InstructionVerdictText(i)}});
    }
    return {{"file", ValidUtf8(report.baselineFile)},
            {"threshold_percent", report.threshold * 100},
            {"instruction_threshold_percent", report.instructionThreshold * 100},
            {"instructions", std::move(instructions)},
            {"instruction_note", InstructionAgreementNote()},
            {"machine_slowdown", report.machineSlowdown},
            {"ratio_method",
             "log(now / baseline) of the geometric means of per-process medians; its error holds both sides' "
             "errors and twice the step's variance between comparisons here (its history), Welch-Satterthwaite "
             "degrees of freedom"},
            {"test", "one-sided t, Holm across the steps judged"},
            {"steps", std::move(steps)}};
}

// Flags each run that stands out among the kept runs of its own process, by its time in the step's
// measure. Left-out runs are never tested and stay false. Indexes keep run order within each
// process, so the j-th flag goes back to the run it came from. OutlierFlags must give one flag per
// time.
std::vector<bool> RunOutliers(const ComparedStep& s) {
    std::map<int, std::vector<std::size_t>> byProcess;
    for (std::size_t k = 0; k < s.runs.size(); ++k) {
        if (!s.runs[k].leftOut) byProcess[s.runs[k].process].push_back(k);
    }
    std::vector<bool> flags(s.runs.size(), false);
    for (const auto& [process, indexes] : byProcess) {
        std::vector<double> times;
        for (std::size_t k : indexes) times.push_back(s.runs[k].Time(s.measure));
        const auto f = stats::OutlierFlags(times);
        for (std::size_t j = 0; j < indexes.size(); ++j) flags[indexes[j]] = f[j];
    }
    return flags;
}

// Every run of a step as measured, each with whether it stood out in its process.
nlohmann::json SamplesJson(const ComparedStep& s) {
    // Each run column's value is read through the pointer to member held in the column's variant,
    // so the keys are those of the CSV run header.
    const auto outliers = RunOutliers(s);
    nlohmann::json samples = nlohmann::json::array();
    for (std::size_t k = 0; k < s.runs.size(); ++k) {
        nlohmann::json sample;
        for (const engine::RunColumn& column : engine::kRunColumns) {
            std::visit([&](auto field) { sample[std::string(column.key)] = s.runs[k].*field; }, column.field);
        }
        sample["outlier"] = static_cast<bool>(outliers[k]);
        samples.push_back(std::move(sample));
    }
    return samples;
}

// What made a step faster than the step before: less work, cheaper work, the pass's changes.
void PutWhy(nlohmann::json& step, const ComparedStep& s, const CompareResult& r) {
    // Needs s.why to be set; StepJson calls it only then. Each reason is written with its change's
    // per-pass figure before and now.
    step["less_work"] = s.why->lessWork;
    step["cheaper_work"] = IntervalJson(s.why->cheaperWork);
    nlohmann::json reasons = nlohmann::json::array();
    for (const engine::PassReason& reason : s.why->reasons) {
        reasons.push_back({{"change", ChangeKey(reason.change)},
                           {"before_per_pass", reason.before},
                           {"now_per_pass", reason.now}});
    }
    step["pass_reasons"] = std::move(reasons);
    if (const std::string cost = PassCostText(s, r); !cost.empty()) step["pass_cost_text"] = cost;
}

// Valgrind's counts per pass, where the step's passes are known.
nlohmann::json PerPassJson(const ComparedStep& s) {
    // Only known figures are written, so the object can be empty. ns is the time per pass from
    // NsPerPass.
    nlohmann::json perPass = nlohmann::json::object();
    const auto put = [&](const char* key, const std::optional<double>& v) {
        if (v) perPass[key] = *v;
    };
    put("instructions", s.PerPass(&engine::InstructionCounts::ir));
    put("data_reads", s.PerPass(&engine::InstructionCounts::dr));
    put("data_writes", s.PerPass(&engine::InstructionCounts::dw));
    put("l1_misses", s.PerPass(&engine::InstructionCounts::FirstLevelMisses));
    put("ll_misses", s.PerPass(&engine::InstructionCounts::LastLevelMisses));
    put("conditional_branches", s.PerPass(&engine::InstructionCounts::bc));
    put("mispredicted", s.PerPass(&engine::InstructionCounts::Mispredicted));
    if (const auto ns = s.NsPerPass()) perPass["ns"] = *ns;
    return perPass;
}

// A step's counting run under Valgrind: how it went and, where it counted, what.
nlohmann::json StepInstructionsJson(const ComparedStep& s) {
    // Needs s.instructions to be set. estimated_seconds is always written. The counts and per-pass
    // figures are written only when Counted() returns counts.
    const engine::StepInstructions& in = *s.instructions;
    nlohmann::json j = {{"status", InstructionStatusKey(in.status)},
                        {"estimated_seconds", in.estimatedSeconds},
                        {"seconds", in.seconds}};
    if (in.status == engine::InstructionStatus::TooLong) j["budget_seconds"] = in.budgetSeconds;
    if (!in.message.empty()) j["message"] = ValidUtf8(in.message);
    if (const engine::InstructionCounts* n = s.Counted()) {
        j["counts"] = InstructionsJson(*n);
        j["per_pass"] = PerPassJson(s);
    }
    return j;
}

// One step: its error where it failed, otherwise its times, runs, counts and speedups.
nlohmann::json StepJson(const ComparedStep& s, const CompareResult& r) {
    // A failed step gets only its name, caption and error. nlohmann::json keeps object keys
    // sorted, so the order of the assignments below does not change the output.
    nlohmann::json step = {{"step", ValidUtf8(s.step->name)}, {"caption", ValidUtf8(s.step->caption)}};
    if (s.failure) {
        step["error"] = ValidUtf8(s.failure->message);
        return step;
    }
    nlohmann::json samples = SamplesJson(s);
    step["items"] = s.items;
    step["measure"] = MeasureName(s.measure);
    step["repeats_per_round"] = s.repeats;
    step["processes"] = s.processes;
    step["rounds"] = s.rounds;
    step["runs"] = s.runs.size();
    step["warm_up_runs"] = s.warmUpRuns;
    step["time_ms"] = IntervalJson(s.time);
    step["time_across_comparisons_ms"] = IntervalJson(s.acrossComparisons);
    // tau is written as the square root of the stored tau2.
    step["history"] = {{"comparisons", s.history.comparisons},
                       {"known", s.history.known},
                       {"tau", std::sqrt(s.history.tau2)},
                       {"df", s.history.df}};
    step["measured_ms"] = IntervalJson(s.measured);  // before the machine's drift was added
    step["wall_median_ms"] = s.wallMedianMs;
    step["cpu_median_ms"] = s.cpuMedianMs;
    step["program_median_ms"] = s.programMedianMs;
    step["disturbed"] = s.disturbed;
    step["slowed"] = s.slowed;
    step["left_out"] = s.leftOut;
    step["outliers"] = s.outliers;
    step["verified"] = s.verified;
    if (!s.verified) step["first_difference"] = s.firstDifference;
    step["samples"] = std::move(samples);
    // Operation counts and pass figures are written only for steps counted in their own run.
    if (s.counts) {
        step["counts"] = CountsJson(*s.counts);
        step["pass"] = s.step->dominant.name;
        step["pass_holds"] = s.step->dominant.holds;
        step["passes"] = s.step->dominant.count(*s.counts);
        if (const auto ns = s.NsPerPass()) step["ns_per_pass"] = *ns;
    }
    if (s.overPrevious) step["speedup_over_previous"] = IntervalJson(*s.overPrevious);
    if (s.why) PutWhy(step, s, r);
    // A counting record whose status is NotRun is left out, as in the instruction table.
    if (s.instructions && s.instructions->status != engine::InstructionStatus::NotRun) {
        step["instructions"] = StepInstructionsJson(s);
    }
    if (s.overFirst) step["speedup_over_first"] = IntervalJson(*s.overFirst);
    if (s.overReference) step["speedup_over_reference"] = IntervalJson(*s.overReference);
    return step;
}

// How the instructions were counted: the tool, its calibration and budget, the caches it simulated.
nlohmann::json InstructionRunJson(const engine::InstructionRunInfo& info) {
    // Only the caches that were simulated get an entry, each with its size, ways and line size.
    nlohmann::json caches = {{"source", info.caches.source}};
    const auto cache = [&caches](const char* key, const std::optional<engine::SimulatedCache>& c) {
        if (c) caches[key] = {{"bytes", c->bytes}, {"ways", c->ways}, {"line_bytes", c->lineBytes}};
    };
    cache("i1", info.caches.i1);
    cache("d1", info.caches.d1);
    cache("ll", info.caches.ll);
    return {{"tool", "valgrind --tool=callgrind --cache-sim=yes --branch-sim=yes"},
            {"valgrind_missing", info.valgrindMissing},
            {"valgrind_slowdown", info.calibration.slowdown},
            {"valgrind_start_seconds", info.calibration.startSeconds},
            {"budget_seconds", info.budgetSeconds},
            {"seconds", info.seconds},
            {"caches", std::move(caches)}};
}

// Writes the whole comparison as one JSON document: settings, run figures, warnings, steps and
// context. lost, the instruction run and the baseline are added only when present.
void WriteJson(const CompareReport& report, std::ostream& out) {
    const CompareResult& r = report.result;
    nlohmann::json steps = nlohmann::json::array();
    for (const ComparedStep& s : r.steps) steps.push_back(StepJson(s, r));
    nlohmann::json doc = {{"bound", ValidUtf8(r.settings.bound)},
                          {"seed", r.settings.seed},
                          {"processes", r.processes},
                          {"slowed_processes", r.slowedProcesses},
                          {"yardstick_best_ms", r.yardstickBestMs},
                          {"yardstick_known_best_ms", r.settings.knownYardstickBestMs},
                          {"rounds", r.rounds},
                          {"seconds", r.seconds},
                          {"precision_percent", r.settings.precision},
                          {"max_seconds", r.settings.maxSeconds},
                          {"min_rounds", r.settings.minRounds},
                          {"max_rounds", r.settings.maxRounds},
                          {"min_processes", r.settings.minProcesses},
                          {"max_processes", r.settings.maxProcesses},
                          {"stop_rule", Describe(r.stoppedBy)},
                          {"not_reached", r.notReached},
                          {"ci_method", MethodLine(r)},
                          {"speedup_method", kSpeedupMethod},
                          {"load",
                           {{"max_load_average", r.load.maxLoadAverage},
                            {"steal_percent", r.load.stealPercent},
                            {"busy", r.load.busy}}},
                          {"warnings", CompareWarnings(report)},
                          {"steps", std::move(steps)},
                          {"context", ContextJson(r.context)}};
    // The warnings' kinds beside their words, in the same order, for a script to test.
    doc["warning_kinds"] = nlohmann::json::array();
    // The kinds are pushed in FindWarnings' order, the same order CompareWarnings follows for the
    // texts under warnings.
    for (const Warning& w : FindWarnings(report)) doc["warning_kinds"].push_back(WarningKey(w.kind));
    if (!r.lost.empty()) doc["lost"] = ValidUtf8(r.lost);
    if (r.instructionRun) doc["instruction_run"] = InstructionRunJson(*r.instructionRun);
    if (!report.baselineFile.empty()) doc["baseline"] = BaselineJson(report);
    // The replace error handler swaps bytes that are not valid UTF-8 for replacement characters
    // instead of throwing, so a string stored without ValidUtf8 still dumps.
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

namespace {

// A run's field as CSV writes it: numbers at full precision, flags as 0 or 1.
std::string CsvValue(double value) { return FullPrecision(value); }
// There is one overload per type a run column holds. The visit in WriteCsv picks one by the
// member's type, so a column of any other type has to convert to one of these.
std::string CsvValue(bool value) { return value ? "1" : "0"; }
std::string CsvValue(long value) { return std::to_string(value); }
std::string CsvValue(int value) { return std::to_string(value); }

}  // namespace

// Writes the CSV sections one after another, each after a blank line. They are the main table, the
// count table, the instruction table when counted, every run of every step, the settings and
// context as key/value rows, and the baseline table when there is one.
void WriteCsv(const CompareReport& report, std::ostream& out) {
    const CompareResult& r = report.result;
    WriteCsv(MainTable(r), out);
    out << '\n';
    WriteCsv(CountTable(r), out);
    if (Counted(r)) {
        out << '\n';
        WriteCsv(InstructionTable(r), out);
    }
    // Writes the run header from kRunColumns, in the same order the rows below visit them, with
    // the step first and the outlier flag last.
    out << "\nstep";
    for (const engine::RunColumn& column : engine::kRunColumns) out << ',' << column.key;
    out << ",outlier\n";
    for (const ComparedStep& s : r.steps) {
        const auto outliers = RunOutliers(s);
        for (std::size_t k = 0; k < s.runs.size(); ++k) {
            out << CsvField(Printable(s.step->name));
            for (const engine::RunColumn& column : engine::kRunColumns) {
                std::visit([&](auto field) { out << ',' << CsvValue(s.runs[k].*field); }, column.field);
            }
            out << ',' << (outliers[k] ? 1 : 0) << '\n';
        }
    }
    out << "\nkey,value\n";
    // Both key and value go through CsvField; the value goes through Printable first.
    auto row = [&](const std::string& key, const std::string& value) {
        out << CsvField(key) << ',' << CsvField(Printable(value)) << '\n';
    };
    row("bound", r.settings.bound);
    row("seed", std::to_string(r.settings.seed));
    row("processes", std::to_string(r.processes));
    row("slowed_processes", std::to_string(r.slowedProcesses));
    row("yardstick_best_ms", FullPrecision(r.yardstickBestMs));
    row("yardstick_known_best_ms", FullPrecision(r.settings.knownYardstickBestMs));
    row("rounds", std::to_string(r.rounds));
    row("stop_rule", Describe(r.stoppedBy));
    row("precision_percent", FullPrecision(r.settings.precision));
    row("ci_method", MethodLine(r));
    row("speedup_method", kSpeedupMethod);
    row("max_load_average", FullPrecision(r.load.maxLoadAverage));
    row("steal_percent", FullPrecision(r.load.stealPercent));
    row("busy", r.load.busy ? "1" : "0");
    // Each context field becomes a row of its own, its key beside its text.
    for (const ContextField& f : ContextFields()) row(f.key, f.text(r.context));
    if (!report.baselineFile.empty()) {
        out << '\n';
        WriteCsv(BaselineTable(report), out);
    }
}

}  // namespace

// Gives the fixed keys for JSON and CSV. A status outside the enumerators gives an empty key.
const char* InstructionStatusKey(engine::InstructionStatus status) {
    switch (status) {
        case engine::InstructionStatus::Counted: return "counted";
        case engine::InstructionStatus::NoValgrind: return "no_valgrind";
        case engine::InstructionStatus::TooLong: return "too_long";
        case engine::InstructionStatus::Failed: return "failed";
        case engine::InstructionStatus::Cancelled: return "cancelled";
        case engine::InstructionStatus::NotRun: return "not_run";
    }
    return "";
}

// Gives the fixed decision keys. A value outside the enumerators is written as undecided.
const char* DecisionKey(stats::Decision d) {
    switch (d) {
        case stats::Decision::Faster: return "faster";
        case stats::Decision::Slower: return "slower";
        case stats::Decision::NoChange: return "no_change";
        case stats::Decision::Undecided: return "undecided";
    }
    return "undecided";
}

// Only a clear decision is coloured: Faster is Good and Slower is Bad.
Tone ToneOf(stats::Decision d) {
    switch (d) {
        case stats::Decision::Faster: return Tone::Good;
        case stats::Decision::Slower: return Tone::Bad;
        case stats::Decision::NoChange:
        case stats::Decision::Undecided: return Tone::Neutral;
    }
    return Tone::Neutral;
}

// Fewer instructions tone Good and more tone Bad. Same, or a value outside the enumerators, stays
// Neutral.
Tone ToneOf(engine::InstructionVerdict v) {
    switch (v) {
        case engine::InstructionVerdict::Fewer: return Tone::Good;
        case engine::InstructionVerdict::More: return Tone::Bad;
        case engine::InstructionVerdict::Same: return Tone::Neutral;
    }
    return Tone::Neutral;
}

const char* InstructionVerdictKey(engine::InstructionVerdict v) {
    switch (v) {
        case engine::InstructionVerdict::More: return "more";
        case engine::InstructionVerdict::Fewer: return "fewer";
        case engine::InstructionVerdict::Same: return "same";
    }
    return "";
}

// Shows a value to the given number of significant digits, with trailing zeros dropped. With 4
// digits, 12.3456 has magnitude 1 and gets 2 decimals, "12.35". 0.000123 has magnitude -4 and gets
// 7 decimals, "0.0001230", trimmed to "0.000123". 98765.4 has magnitude 4, which is at least
// digits - 1, so it rounds to the whole "98765".
std::string Plain(double value, int digits) {
    if (!std::isfinite(value)) return Decimal(fmt::format("{}", value));
    const double size = std::abs(value);
    if (size == 0) return "0";
    // Below this a figure would need more zeros than a reader counts.
    constexpr double kSmallest = 1e-7;
    // Below 1e-7 the figure reads as a bound: "< " followed by the bound written to seven
    // decimals.
    if (size < kSmallest) return "< " + Decimal(fmt::format("{:.7f}", kSmallest));
    const int magnitude = static_cast<int>(std::floor(std::log10(size)));
    if (magnitude >= digits - 1) return Decimal(fmt::format("{:.0f}", value));
    // digits significant digits, trailing zeros dropped as %g does.
    std::string text = fmt::format("{:.{}f}", value, digits - 1 - magnitude);
    // digits - 1 - magnitude is at least 1 here, so the text always has a point and the trimming
    // stops at it.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return Decimal(text);
}

// Inserts the separator before each group of three digits counted from the right. In "1234567" it
// goes before positions 1 and 4, giving "1,234,567", or dots in German.
std::string Grouped(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    const char separator = OutputLanguage() == Language::German ? '.' : ',';
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
        text += digits[i];
    }
    return text;
}

// N_ marks the two keys for translation while they are compared untranslated against the name.
std::string StepLabel(const std::string& name) {
    // The keys the command line takes; the numbered steps need no words.
    static constexpr const char* kNamed[] = {N_("dialog"), N_("reference")};
    for (const char* key : kNamed) {
        if (name == key) return Tr(key);
    }
    return name;
}

// The reference shows its caption alone, and the dialog step shows "label: caption". A numbered
// step shows its name, a space and its caption.
std::string StepTitle(const engine::StepDef& step) {
    if (step.isReference) return Tr(step.caption.c_str());
    if (step.isDialog) return fmt::format("{}: {}", StepLabel(step.name), Tr(step.caption.c_str()));
    return step.name + " " + Tr(step.caption.c_str());
}

// Words for a baseline comparison. A gap explains why no verdict is possible. Otherwise the change
// reads as a signed percent with one decimal, so a ratio of 1.034 reads "+3.4 %".
std::string VerdictText(const engine::BaselineComparison& c, double threshold) {
    switch (c.gap) {
        case engine::BaselineComparison::Gap::OneProcess:
            return Tr("cannot judge: a side was measured in one process only");
        case engine::BaselineComparison::Gap::HistoryTooShort:
            return Say("cannot judge yet: {} of {} earlier comparisons here to know how far times move between "
                       "comparisons; use --against",
                       c.historyComparisons, stats::kHistoryFrom);
        case engine::BaselineComparison::Gap::None: break;
    }
    const std::string change = Decimal(fmt::format("{:+.1f} %", (c.change.Ratio() - 1) * 100));
    switch (c.decision.decision) {
        case stats::Decision::Faster: return Say("faster, {}", change);
        case stats::Decision::Slower: return Say("slower, {}", change);
        case stats::Decision::NoChange: return Tr("no slowdown that matters");
        // With threshold 0.05 (log1p about 0.0488), se 0.04 and sigmaNeeded 0.02, the scaled log
        // is 0.0976 and expm1 gives about 10.2 %. A sigmaNeeded of 0 gives 0.
        case stats::Decision::Undecided: {
            // The smallest change this error can judge with the rule's error rates.
            const double smallest =
                c.sigmaNeeded > 0 ? std::expm1(c.change.se * std::log1p(threshold) / c.sigmaNeeded) : 0;
            return Say("undecided: can judge changes from {} %, not {} %",
                       Decimal(fmt::format("{:.1f}", 100 * smallest)), Decimal(fmt::format("{:g}", threshold * 100)));
        }
    }
    return "";
}

// Gives the interval level, such as 95, written through Plain.
std::string ShownLevelText() { return Plain(engine::kPolicy.ShownLevelPercent()); }

// With 1 process and 3 rounds in 12.34 s this reads "1 process, 3 rounds in 12.3 s".
std::string CountsLine(const CompareResult& r) {
    // The counts with their nouns in agreement: "1 process, 1 round".
    const std::string processes = r.processes == 1 ? Tr("1 process") : Say("{} processes", r.processes);
    const std::string rounds = r.rounds == 1 ? Tr("1 round") : Say("{} rounds", r.rounds);
    return Say("{}, {} in {} s", processes, rounds, Decimal(fmt::format("{:.1f}", r.seconds)));
}

// The bound is shortened for the line. The precision only shows when it was the stop rule, and
// steps that missed it are listed after it by label.
std::string StopLine(const CompareResult& r) {
    const std::string precision = Decimal(fmt::format("{}", r.settings.precision));
    const std::string bound = engine::Shortened(r.settings.bound);
    std::string line = Say("compare at bound \"{}\": {}, seed {}; stopped: {}", bound, CountsLine(r),
                           r.settings.seed, Tr(Describe(r.stoppedBy)));
    if (r.stoppedBy == engine::StopRule::Precision) line += Say(" (every step measured within ±{} %)", precision);
    if (!r.notReached.empty()) {
        std::string steps;
        for (const auto& s : r.notReached)
            steps += (steps.empty() ? "" : ", ") + Say("step {}", StepLabel(s));
        line += Say("; not within ±{} %: {}", precision, steps);
    }
    return line;
}

// The count of processes given is those not ended early: processes minus slowedProcesses.
std::string MethodLine(const CompareResult& r) {
    return Say(
        "median ms: the measuring thread's CPU time (the wall clock for runs under {} ms, left out when "
        "disturbed); per process the median of its rounds, then the geometric mean across the step's "
        "processes (up to {}) with a {} % Student's t interval, which holds the variation between processes",
        Decimal(fmt::format("{}", engine::kWallClockBelowMs)), r.processes - r.slowedProcesses,
        ShownLevelText());
}

// Uses the same figures as the busy warning FindWarnings makes, so both read alike.
std::string BusyWarning(const CompareResult& r) {
    return WarningText({WarningKind::Busy, {r.load.maxLoadAverage, static_cast<double>(r.context.cores)}});
}

// The order is fixed: machine-wide warnings, then the baseline, slowed processes, one warning per
// run kind, lost, and instructions. The text and the JSON kinds both follow it.
std::vector<Warning> FindWarnings(const CompareReport& report) {
    const CompareResult& r = report.result;
    std::vector<Warning> found;
    if (r.load.busy) {
        found.push_back({WarningKind::Busy, {r.load.maxLoadAverage, static_cast<double>(r.context.cores)}});
    }
    // Hypervisor steal is warned about above 1 % of the CPU time.
    if (r.load.stealPercent > 1) found.push_back({WarningKind::HypervisorSteal, {r.load.stealPercent}});
    if (const double slowdown = r.MachineSlowdown(); slowdown > engine::kSlowThroughoutFactor) {
        found.push_back({WarningKind::SlowThroughout, {slowdown}});
    }
    if (r.MemoryImplausible()) {
        found.push_back({WarningKind::MemoryNotBelieved,
                         {r.settings.knownYardstickBestMs, engine::kYardstickPlausibleFactor, r.yardstickBestMs}});
    }
    if (r.memoryProblem != engine::CacheProblem::None) {
        found.push_back({WarningKind::CacheProblem, {}, {}, engine::DescribeCacheProblem(r.memoryProblem)});
    }
    const bool baseline = !report.baselineFile.empty();
    // The baseline's yardstick is checked only when both yardstick figures are positive.
    if (baseline && report.baselineYardstickMs > 0 && r.yardstickBestMs > 0 &&
        !engine::YardsticksComparable(report.baselineYardstickMs, r.yardstickBestMs)) {
        found.push_back({WarningKind::BaselineNotBelieved,
                         {report.baselineYardstickMs, engine::kYardstickPlausibleFactor, r.yardstickBestMs}});
    }
    if (baseline && report.machineSlowdown > engine::kSlowThroughoutFactor) {
        found.push_back({WarningKind::SlowerThanBaseline, {report.machineSlowdown}});
    }
    if (r.slowedProcesses > 0) {
        found.push_back({WarningKind::SlowedProcesses,
                         {static_cast<double>(r.slowedProcesses), static_cast<double>(r.processes)}});
    }
    // One warning a kind, naming each step it touched: a few disturbed runs
    // in a clean comparison must not bury the warnings that matter.
    Warning disturbed{WarningKind::Disturbed, {100 * engine::kPolicy.disturbedShare}};
    Warning slowed{WarningKind::SlowedRuns, {engine::kSlowedFactor}};
    Warning leftOut{WarningKind::LeftOutRuns}, outliers{WarningKind::ManyOutliers}, one{WarningKind::OneProcess};
    for (const ComparedStep& s : r.steps) {
        if (s.failure) continue;
        // kept counts the runs not left out.
        const std::size_t runs = s.runs.size(), kept = runs - s.leftOut;
        if (s.disturbed > 0) disturbed.steps.push_back({s.step, s.disturbed, runs});
        if (s.slowed > 0) slowed.steps.push_back({s.step, s.slowed, runs});
        if (s.leftOut > 0) leftOut.steps.push_back({s.step, s.leftOut});
        // Warns at 10 or more kept runs with more than a fifth of them outliers. With 20 kept
        // runs, 5 outliers (25 > 20) warn and 4 (20) do not.
        if (kept >= 10 && s.outliers * 5 > kept) outliers.steps.push_back({s.step, s.outliers, kept});
        if (s.processes == 1) one.steps.push_back({s.step});
    }
    // Each gathered kind is added only if it touched some step, in this fixed order; none is used
    // after the move.
    for (Warning* w : {&disturbed, &slowed, &leftOut, &outliers, &one}) {
        if (!w->steps.empty()) found.push_back(std::move(*w));
    }
    if (!r.lost.empty()) found.push_back({WarningKind::Lost, {}, {}, r.lost});
    // With Valgrind missing, one warning stands for all steps instead of one NotCounted per step.
    if (r.instructionRun && r.instructionRun->valgrindMissing) {
        found.push_back({WarningKind::ValgrindMissing});
    } else if (r.instructionRun) {
        for (const ComparedStep& s : r.steps) {
            if (!s.instructions || s.instructions->status == engine::InstructionStatus::Counted ||
                s.instructions->status == engine::InstructionStatus::NotRun) {
                continue;
            }
            // Steps that counted or did not run are skipped. Each other step gets its own warning
            // carrying its status text.
            found.push_back({WarningKind::NotCounted, {}, {{s.step}}, InstructionStatusText(*s.instructions)});
        }
    }
    return found;
}

namespace {

// Formats a value with a pattern chosen at run time, then passes it through Decimal.
std::string Fixed(double value, const char* pattern) { return Decimal(fmt::format(fmt::runtime(pattern), value)); }

// The steps a warning names: "step 5: 3 of 20; step 7: 3 of 20", "step 8: 2", "step 5".
std::string StepList(const Warning& w) {
    // Disturbed, SlowedRuns and ManyOutliers give a count of a total, LeftOutRuns only a count,
    // and OneProcess the step alone. Parts are joined with semicolons.
    std::string list;
    for (const StepFigure& f : w.steps) {
        const std::string name = Printable(StepLabel(f.step->name));
        const std::string part = f.of > 0     ? Say("step {}: {} of {}", name, f.count, f.of)
                                 : f.count > 0 ? Say("step {}: {}", name, f.count)
                                               : Say("step {}", name);
        list += (list.empty() ? "" : "; ") + part;
    }
    return list;
}

}  // namespace

std::string WarningText(const Warning& w) {
    // A missing figure reads as 0, so a Warning built with fewer figures still formats.
    const auto figure = [&w](std::size_t i) { return i < w.figures.size() ? w.figures[i] : 0.0; };
    switch (w.kind) {
        case WarningKind::Busy:
            return Say("the machine was busy: the load average rose to {} on {} cores; times are the "
                       "measuring thread's CPU time, but a neighbour can still cost caches",
                       Fixed(figure(0), "{:.2f}"), static_cast<int>(figure(1)));
        case WarningKind::HypervisorSteal:
            return Say("the hypervisor took {} % of the CPU time during the comparison", Fixed(figure(0), "{:.1f}"));
        case WarningKind::SlowThroughout:
            return Say("the machine ran slower than its best throughout: the yardstick took {} times its "
                       "best in earlier comparisons here (a neighbour on the host?); every time is "
                       "inflated, speedups less so",
                       Fixed(figure(0), "{:.2f}"));
        case WarningKind::MemoryNotBelieved:
            return Say("the yardstick's best remembered here ({} ms) is more than {} times away from "
                       "today's ({} ms): it is not believed, and the memory starts again from today's",
                       Fixed(figure(0), "{:.3g}"), Fixed(figure(1), "{:g}"), Fixed(figure(2), "{:.3g}"));
        case WarningKind::BaselineNotBelieved:
            return Say("the baseline's yardstick ({} ms) is more than {} times away from today's ({} ms): "
                       "it is not believed, and the machine's speed then is taken as today's",
                       Fixed(figure(0), "{:.3g}"), Fixed(figure(1), "{:g}"), Fixed(figure(2), "{:.3g}"));
        case WarningKind::SlowerThanBaseline:
            return Say("the machine ran {} times slower than when the baseline was measured (by the "
                       "yardstick); a step slower by as much is the machine's, not the code's",
                       Fixed(figure(0), "{:.2f}"));
        case WarningKind::SlowedProcesses:
            return Say("{} of {} measuring processes were ended early: a whole round of theirs ran while "
                       "the machine was slower than its best",
                       static_cast<int>(figure(0)), static_cast<int>(figure(1)));
        case WarningKind::Disturbed:
            return Say("disturbed runs (they lost over {} % of their time to other programs): {}",
                       Fixed(figure(0), "{:g}"), StepList(w));
        case WarningKind::SlowedRuns:
            return Say("runs while the machine was slower than its best (a yardstick run took over {} times "
                       "its best, as when a neighbour outside this system shares the core): {}",
                       Fixed(figure(0), "{:g}"), StepList(w));
        case WarningKind::LeftOutRuns: return Say("disturbed or slowed runs left out and run again: {}", StepList(w));
        case WarningKind::ManyOutliers: return Say("many outliers; the machine may be busy: {}", StepList(w));
        case WarningKind::OneProcess:
            return Say("measured in one process only, so the interval cannot show the variation between "
                       "processes: {}",
                       StepList(w));
        case WarningKind::ValgrindMissing:
            return Tr("Valgrind is not installed, so no instructions were counted (install it with: sudo "
                      "apt-get install valgrind); everything else was measured");
        case WarningKind::NotCounted:
            // Only the first step is named; FindWarnings builds each NotCounted warning with one
            // step.
            return Say("step {}: {}", w.steps.empty() ? std::string() : Printable(StepLabel(w.steps[0].step->name)),
                       w.detail);
        case WarningKind::CacheProblem:
        // Both kinds already carry their words in detail.
        case WarningKind::Lost: return w.detail;
    }
    return w.detail;
}

// Gives the fixed keys JSON writes in warning_kinds. A kind outside the enumerators gives an empty
// key.
const char* WarningKey(WarningKind kind) {
    switch (kind) {
        case WarningKind::Busy: return "busy";
        case WarningKind::HypervisorSteal: return "hypervisor_steal";
        case WarningKind::SlowThroughout: return "slow_throughout";
        case WarningKind::MemoryNotBelieved: return "memory_not_believed";
        case WarningKind::CacheProblem: return "cache_problem";
        case WarningKind::BaselineNotBelieved: return "baseline_not_believed";
        case WarningKind::SlowerThanBaseline: return "slower_than_baseline";
        case WarningKind::SlowedProcesses: return "slowed_processes";
        case WarningKind::Disturbed: return "disturbed_runs";
        case WarningKind::SlowedRuns: return "slowed_runs";
        case WarningKind::LeftOutRuns: return "left_out_runs";
        case WarningKind::ManyOutliers: return "many_outliers";
        case WarningKind::OneProcess: return "one_process";
        case WarningKind::Lost: return "lost";
        case WarningKind::ValgrindMissing: return "valgrind_missing";
        case WarningKind::NotCounted: return "not_counted";
    }
    return "";
}

std::vector<std::string> CompareWarnings(const CompareReport& report) {
    std::vector<std::string> lines;
    // Gives one text per warning, in FindWarnings' order.
    for (const Warning& w : FindWarnings(report)) lines.push_back(WarningText(w));
    return lines;
}

// Builds the tables under the same conditions as CSV: the count table always, and the instruction
// and baseline tables when they apply.
std::vector<Table> CompareTables(const CompareReport& report) {
    std::vector<Table> tables{MainTable(report.result), CountTable(report.result)};
    if (Counted(report.result)) tables.push_back(InstructionTable(report.result));
    if (!report.baselineFile.empty()) tables.push_back(BaselineTable(report));
    return tables;
}

std::string PassCostText(const ComparedStep& s, const CompareResult& r) {
    // Returns nothing unless the step has a work split with a current pass cost.
    if (!s.why || !s.why->cost) return "";
    const engine::WorkSplit& why = *s.why;
    std::string text;
    if (why.costBefore && why.costBefore->instructions > 0) {
        const double ratio = why.cost->instructions / why.costBefore->instructions;
        // Uses a band of 5 % around equal. A ratio of 1.2 reads "1.2× more instructions per pass",
        // 0.5 reads "2× fewer", and 0.97 reads "about as many". The reasons follow only this
        // clause.
        text = ratio >= 1.05   ? Say("{}× more instructions per pass", Figure(ratio))
               : ratio <= 0.95 ? Say("{}× fewer instructions per pass", Figure(1 / ratio))
                               : Tr("about as many instructions per pass");
        std::string reasons;
        for (const engine::PassReason& reason : why.reasons) {
            reasons += (reasons.empty() ? "" : ", ") + ReasonText(reason);
        }
        if (!reasons.empty()) text += " (" + reasons + ")";
    }
    // Last-level misses are named from kMissesWorthSaying per pass upward. When the step can size
    // its array for the bound's leading integer, the size is given in MB: 8388608 bytes divided by
    // 2^20 is 8.
    if (why.cost->lastLevelMisses >= kMissesWorthSaying) {
        const std::string pass = Tr(std::string(s.step->dominant.name).c_str());
        const std::string misses = Figure(why.cost->lastLevelMisses);
        std::string clause = Say("{} cache misses per {}", misses, pass);
        if (s.step->arrayBytes) {
            const double mb =
                static_cast<double>(s.step->arrayBytes(engine::LeadingInteger(r.settings.bound))) / (1 << 20);
            clause = Say("{} cache misses per {} with a {} MB array", misses, pass, Figure(mb));
        }
        text += (text.empty() ? "" : "; ") + clause;
    }
    return text;
}

// A counted step gives an empty text. For TooLong, an estimate of 250 s against a budget of 100 s
// reads "about 250 s, 150 s more than the 100 s left".
std::string InstructionStatusText(const engine::StepInstructions& in) {
    const auto seconds = [](double s) { return Decimal(fmt::format("{:.0f}", s)); };
    switch (in.status) {
        case engine::InstructionStatus::Counted: return "";
        case engine::InstructionStatus::NoValgrind:
            return Tr("not counted: Valgrind is not installed (sudo apt-get install valgrind)");
        case engine::InstructionStatus::TooLong:
            return Say(
                "not counted: its run under Valgrind would take about {} s, {} s more than the {} s left "
                "of the budget (--instruction-budget)",
                seconds(in.estimatedSeconds), seconds(in.estimatedSeconds - in.budgetSeconds),
                seconds(in.budgetSeconds));
        case engine::InstructionStatus::Failed: return Say("not counted: {}", Printable(in.message));
        case engine::InstructionStatus::Cancelled: return Tr("not counted: cancelled");
        case engine::InstructionStatus::NotRun: return Tr("not counted: the step did not run");
    }
    return "";
}

// Returns nothing without a counting record and only the status when not counted. Otherwise it
// gives the counts, each with a per-pass figure where the step's passes are known, and the
// per-pass cost against the step before when there is one.
std::string InstructionLine(const ComparedStep& s, const CompareResult& r) {
    if (!s.instructions) return {};
    const engine::InstructionCounts* n = s.Counted();
    if (n == nullptr) return Say("instructions: {}", InstructionStatusText(*s.instructions));
    const auto perPass = [&s](auto count) {
        const auto v = s.PerPass(count);
        return v ? Say(" ({} per pass)", Plain(*v)) : std::string();
    };
    std::string line = Say(
        "{} under Valgrind: {} instructions{}; {} reads and {} writes; cache misses {} in L1, {} in LL{}; {} "
        "conditional branches, {} mispredicted{}",
        StepTitle(*s.step), Grouped(n->ir), perPass(&engine::InstructionCounts::ir), Grouped(n->dr),
        Grouped(n->dw), Grouped(n->FirstLevelMisses()), Grouped(n->LastLevelMisses()),
        perPass(&engine::InstructionCounts::LastLevelMisses), Grouped(n->bc), Grouped(n->Mispredicted()),
        perPass(&engine::InstructionCounts::Mispredicted));
    if (const std::string cost = PassCostText(s, r); !cost.empty()) {
        line += Say(". Per pass against the step before: {}", cost);
    }
    return line;
}

std::string InstructionAgreementNote() {
    return Tr(
        "Instruction counts are exact and do not move with the machine's load: more instructions is "
        "more work in the code. Where the verdicts disagree, a slower time with the same instructions is "
        "the machine, or memory (see the cache misses and mispredicted branches); more instructions "
        "without a slower time is a change smaller than the time can show, or instructions that cost "
        "less.");
}

// Shows the change as a signed percent with two decimals, so a ratio of 0.9876 gives "-1.24".
std::string InstructionVerdictText(const engine::InstructionComparison& c) {
    const std::string change = Decimal(fmt::format("{:+.2f}", (c.Ratio() - 1) * 100));
    switch (c.verdict) {
        case engine::InstructionVerdict::More: return Say("more instructions, {} %", change);
        case engine::InstructionVerdict::Fewer: return Say("fewer instructions, {} %", change);
        case engine::InstructionVerdict::Same: return Say("the same instructions ({} %)", change);
    }
    return "";
}

// Builds the speedup chart over the first step, and returns empty data when there is no first
// step. Steps that did not run are skipped. A step without a ratio over the first shows 1 with an
// invalid interval. The reference step is taken out of the bars unless it is the first.
SpeedupChartData ChartData(const CompareResult& r) {
    SpeedupChartData data;
    const auto first = r.First();
    if (!first) return data;
    data.baseCaption = Tr(r.steps[*first].step->caption.c_str());
    const auto reference = r.Reference();
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const ComparedStep& s = r.steps[i];
        if (!s.Ran()) continue;
        const MedianInterval speedup = s.overFirst ? *s.overFirst : MedianInterval{1, 1, 1, false};
        if (reference && *reference == i && i != *first) {
            data.reference = speedup;
        } else {
            data.bars.push_back({StepTitle(*s.step), speedup});
        }
    }
    return data;
}

namespace {

// What is shown: by default in a terminal (brief) the stop line and each
// table's brief columns; else the method line too, and what the baseline's
// verdicts rest on.
Document CompareDocument(const CompareReport& report, Format format, bool brief) {
    const CompareResult& r = report.result;
    Document document;
    if (brief) {
        document.push_back({{StopLine(r)}, std::nullopt});
        document.push_back({{}, MainTable(r)});
        if (std::any_of(r.steps.begin(), r.steps.end(), [](const ComparedStep& s) { return s.counts; })) {
            document.push_back({{}, CountTable(r)});
        }
    } else {
        std::string method = MethodLine(r);
        // The speedup method is added only for the terminal; Markdown gets the method line alone.
        if (format != Format::Markdown) method.append(Tr("; speedups: ")).append(Tr(kSpeedupMethod));
        document.push_back({{StopLine(r), method}, std::nullopt});
        document.push_back({{}, MainTable(r)});
        document.push_back({{}, CountTable(r)});
    }
    if (Counted(r)) document.push_back({{}, InstructionTable(r)});
    if (!report.baselineFile.empty()) {
        const std::string file = Printable(report.baselineFile);
        // Builds three headings: a short one for brief output, a capitalised one for Markdown, and
        // a wide terminal one that names the tests behind the verdicts.
        std::string heading =
            brief ? Say("against the baseline {}:", file)
            : format == Format::Markdown
                ? Say("Against the baseline {}:", file)
                : Say("against the baseline {} (Welch's t across processes, or Mann-Whitney U within one):", file);
        document.push_back({{std::move(heading)}, BaselineTable(report)});
        if (!brief && !report.instructionBaseline.empty()) {
            document.push_back({{InstructionAgreementNote()}, std::nullopt});
        }
    }
    if (brief) {
        document.push_back(
            {{Tr("--wide shows every column and how the numbers were made; --format csv or json every value")},
             std::nullopt});
    }
    return document;
}

}  // namespace

void WriteCompare(const CompareReport& report, Format format, std::ostream& out, const TextLayout& layout) {
    if (format == Format::Json) return WriteJson(report, out);
    if (format == Format::Csv) return WriteCsv(report, out);
    // Brief output applies only to the terminal table format when the layout asks for it; Markdown
    // always gets the full document.
    WriteDocument(CompareDocument(report, format, format == Format::Table && layout.brief), format, out, layout);
}

}  // namespace zandrel::reports

/*
 * Writes a compare result as an aligned text table, Markdown, CSV or JSON, and also supplies the
 * summary line, the table list and the chart data. MainTable, CountTable and BaselineTable turn a
 * CompareResult into rows. Text and Markdown drop columns that no row fills, while CSV keeps every
 * column so each section keeps its shape. JSON works out the same figures again and adds every raw
 * sample. SpeedupsOf gives each step its speedups over the step before it, the first step and the
 * reference; a step with an error shows only its name, caption and error.
 */
#include "CompareReport.h"

#include <fmt/core.h>
#include <fmt/ostream.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "Counts.h"
#include "SafeText.h"

namespace zandrel::cli {

namespace {

// The method texts are shared by JSON, CSV and the table header, so every format describes the
// same methods in the same words.
constexpr const char* kCiMethod = "distribution-free, from order statistics (binomial)";
constexpr const char* kSpeedupMethod =
    "median of per-round ratios (paired by round), order-statistic 95 % CI";

// Each speedup is absent when there is no step to compare against.
struct Speedups {
    std::optional<MedianInterval> previous, first, reference;
};

// A step counts as having run when it has no error and at least one clock sample. Example: step 0
// failed and steps 1 and 2 ran. Step 2 gets previous = 1 and first = 1. Step 1 has no previous,
// and it is the first itself, so it gets no speedup over the first.
Speedups SpeedupsOf(const CompareResult& r, std::size_t i) {
    Speedups s;
    // The step before it in the list that ran.
    std::optional<std::size_t> previous, first;
    for (std::size_t k = 0; k < r.steps.size(); ++k) {
        if (!r.steps[k].error.empty() || r.steps[k].clockMs.empty()) continue;
        if (!first) first = k;
        // The loop does not stop early, so the last step that ran before i is the one kept.
        if (k < i) previous = k;
    }
    if (!r.steps[i].error.empty()) return s;
    if (previous) s.previous = r.SpeedupOver(*previous, i);
    if (first && *first != i) s.first = r.SpeedupOver(*first, i);
    // The reference itself, or a reference that failed, gets no speedup over the reference.
    if (const auto ref = r.Reference(); ref && *ref != i && r.steps[*ref].error.empty()) {
        s.reference = r.SpeedupOver(*ref, i);
    }
    return s;
}

// Returns empty when there is no speedup and the median alone when there is no valid interval. For
// example, 2.3456 with an interval of 2.1 to 2.6 prints "2.35× [2.1–2.6]".
std::string Times(const std::optional<MedianInterval>& m) {
    if (!m) return "";
    if (!m->valid) return fmt::format("{:.3g}×", m->median);
    return fmt::format("{:.3g}× [{:.3g}–{:.3g}]", m->median, m->low, m->high);
}

std::string PlusMinus(const MedianInterval& m) {
    if (!m.valid) return "n/a";
    // The half-width relative to the median, in percent: 0.0123 prints as "±1.2 %".
    return fmt::format("±{:.1f} %", m.RelativeHalfWidth() * 100);
}

std::string StopLine(const CompareResult& r) {
    std::string line =
        fmt::format("compare at bound \"{}\": {} rounds in {:.1f} s, seed {}; stopped: {}",
                    Shortened(r.settings.bound), r.rounds, r.seconds, r.settings.seed, Describe(r.stoppedBy));
    // The precision note is added only when precision was the stop rule.
    if (r.stoppedBy == StopRule::Precision) {
        line += fmt::format(" (every median within ±{} %)", r.settings.precision);
    }
    if (!r.notReached.empty()) {
        std::string steps;
        // Joins the names of the steps that missed the precision with ", ".
        for (const auto& s : r.notReached) steps += (steps.empty() ? "" : ", ") + s;
        line += fmt::format("; not within ±{} %: {}", r.settings.precision, steps);
    }
    return line;
}

// The median in milliseconds times 1e6 gives nanoseconds, divided by the count of the step's
// dominant operation. For example, 2 ms over 1,000,000 operations gives "2.00".
std::string NsPerOperation(const ComparedStep& s) {
    if (!s.counts || s.clockMs.empty()) return "";
    const DominantOperation op = Dominant(s.name, *s.counts);
    // A zero count gives an empty cell instead of a division by zero.
    if (op.count == 0) return "";
    return fmt::format("{:.2f}", s.Clock().median * 1e6 / static_cast<double>(op.count));
}

// The sum of the five variant operation counts, shown in the "Variant ops" column.
std::uint64_t VariantOperations(const OperationCounts& c) {
    return c.variantAdds + c.variantSubtracts + c.variantRemainders + c.variantCompares +
           c.variantConversions;
}

// Per step: what it listed, its times with their interval, its checks and
// its speedups. Step, caption and error are text.
TextTable MainTable(const CompareResult& r) {
    // The last list marks which columns hold text (step, caption, error); the rest are numbers.
    // Rows start empty.
    TextTable table{"Schritte und Beschleunigungen",
                    {"step", "caption", "items", "median ms", "95 % CI", "program ms", "runs", "outliers",
                     "verified", "× previous", "× first", "× reference", "error"},
                    {},
                    {true, true, false, false, false, false, false, false, false, false, false, false, true}};
    auto& rows = table.rows;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const ComparedStep& s = r.steps[i];
        // A failed step fills only name, caption and error, so the columns it leaves empty can be
        // dropped by WithoutEmptyColumns.
        if (!s.error.empty()) {
            rows.push_back({Printable(s.name), Printable(s.caption), "", "", "", "", "", "", "", "", "", "",
                            Printable(s.error)});
            continue;
        }
        const MedianInterval clock = s.Clock();
        const auto outliers = s.Outliers();
        const Speedups sp = SpeedupsOf(r, i);
        // "runs" is the number of clock samples, and "outliers" counts the flagged ones. An
        // unverified step shows "NO: " followed by its first difference.
        rows.push_back({Printable(s.name), Printable(s.caption), std::to_string(s.items),
                        fmt::format("{:.4g}", clock.median), PlusMinus(clock),
                        fmt::format("{:.4g}", s.ProgramMedian()), std::to_string(s.clockMs.size()),
                        std::to_string(std::count(outliers.begin(), outliers.end(), true)),
                        s.verified ? "yes" : "NO: " + Printable(s.firstDifference), Times(sp.previous),
                        Times(sp.first), Times(sp.reference), ""});
    }
    return table;
}

// Per counted step: its operation counts and the time per dominant operation.
TextTable CountTable(const CompareResult& r) {
    TextTable table{"Operationen (gezählt in einem eigenen Lauf)",
                    {"step", "candidates", "Variant rem.", "32-bit rem.", "square roots", "Variant ops",
                     "list appends", "sieve written", "crossed out", "dominant operation", "ns per op"},
                    {},
                    {true, false, false, false, false, false, false, false, false, true, false}};
    auto& rows = table.rows;
    for (const ComparedStep& s : r.steps) {
        // Only steps with operation counts get a row.
        if (!s.counts) continue;
        const OperationCounts& c = *s.counts;
        rows.push_back({Printable(s.name), std::to_string(c.candidates), std::to_string(c.variantRemainders),
                        std::to_string(c.int32Remainders), std::to_string(c.squareRoots),
                        std::to_string(VariantOperations(c)), std::to_string(c.listAppends),
                        std::to_string(c.sieveWritten), std::to_string(c.sieveCrossed),
                        Dominant(s.name, c).name, NsPerOperation(s)});
    }
    return table;
}

nlohmann::json IntervalJson(const MedianInterval& m) {
    nlohmann::json j = {{"median", m.median}, {"valid", m.valid}};
    // low and high are written only for a valid interval, so readers must check "valid" first.
    if (m.valid) {
        j["low"] = m.low;
        j["high"] = m.high;
    }
    return j;
}

nlohmann::json CountsJson(const OperationCounts& c) {
    return {{"candidates", c.candidates},
            {"variant_remainders", c.variantRemainders},
            {"int32_remainders", c.int32Remainders},
            {"square_roots", c.squareRoots},
            {"variant_adds", c.variantAdds},
            {"variant_subtracts", c.variantSubtracts},
            {"variant_compares", c.variantCompares},
            {"variant_conversions", c.variantConversions},
            {"list_appends", c.listAppends},
            {"sieve_written", c.sieveWritten},
            {"sieve_crossed", c.sieveCrossed}};
}

// Per step present in both: now against the baseline, and the verdict.
TextTable BaselineTable(const CompareResult& r) {
    TextTable table{"Gegen die Basis " + Printable(r.baselineFile),
                    {"step", "median ms now", "baseline ms", "now / baseline", "p (Mann-Whitney)", "verdict"},
                    {},
                    {true, false, false, false, false, true}};
    auto& rows = table.rows;
    for (const BaselineComparison& c : r.baseline) {
        // The p value is printed with the way it was computed, exact or normal.
        rows.push_back({Printable(c.step), fmt::format("{:.4g}", c.nowMedian),
                        fmt::format("{:.4g}", c.baselineMedian), Times(c.ratio),
                        fmt::format("{:.3g} ({})", c.test.p, c.test.exact ? "exact" : "normal"),
                        Describe(c.verdict)});
    }
    return table;
}

nlohmann::json BaselineJson(const CompareResult& r) {
    nlohmann::json steps = nlohmann::json::array();
    for (const BaselineComparison& c : r.baseline) {
        steps.push_back({{"step", ValidUtf8(c.step)},
                         {"median_ms", c.nowMedian},
                         {"baseline_median_ms", c.baselineMedian},
                         {"ratio", IntervalJson(c.ratio)},
                         {"u", c.test.u},
                         {"p", c.test.p},
                         {"exact", c.test.exact},
                         {"verdict", Describe(c.verdict)}});
    }
    return {{"file", ValidUtf8(r.baselineFile)},
            {"ratio_method", "Hodges-Lehmann ratio with Moses 95 % CI"},
            {"test",
             "two-sided Mann-Whitney U, exact up to 30 untied samples each, else normal with tie correction"},
            {"steps", std::move(steps)}};
}

void WriteJson(const CompareResult& r, std::ostream& out) {
    nlohmann::json steps = nlohmann::json::array();
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const ComparedStep& s = r.steps[i];
        nlohmann::json step = {{"step", ValidUtf8(s.name)}, {"caption", ValidUtf8(s.caption)}};
        if (!s.error.empty()) {
            step["error"] = ValidUtf8(s.error);
            steps.push_back(std::move(step));
            continue;
        }
        const auto outliers = s.Outliers();
        nlohmann::json samples = nlohmann::json::array();
        // Assumes position, programMs and the outlier flags each have an entry for every clock
        // sample.
        for (std::size_t k = 0; k < s.clockMs.size(); ++k) {
            samples.push_back({{"round", k},
                               {"position", s.position[k]},
                               {"clock_ms", s.clockMs[k]},
                               {"program_ms", s.programMs[k]},
                               {"outlier", static_cast<bool>(outliers[k])}});
        }
        step["items"] = s.items;
        step["runs"] = s.clockMs.size();
        step["clock_ms"] = IntervalJson(s.Clock());
        step["program_median_ms"] = s.ProgramMedian();
        step["outliers"] = std::count(outliers.begin(), outliers.end(), true);
        step["verified"] = s.verified;
        if (!s.verified) step["first_difference"] = s.firstDifference;
        step["samples"] = std::move(samples);
        if (s.counts) {
            step["counts"] = CountsJson(*s.counts);
            const DominantOperation op = Dominant(s.name, *s.counts);
            step["dominant_operation"] = op.name;
            // ns_per_operation is left out when the dominant count is zero.
            if (op.count > 0)
                step["ns_per_operation"] = s.Clock().median * 1e6 / static_cast<double>(op.count);
        }
        const Speedups sp = SpeedupsOf(r, i);
        if (sp.previous) step["speedup_over_previous"] = IntervalJson(*sp.previous);
        if (sp.first) step["speedup_over_first"] = IntervalJson(*sp.first);
        if (sp.reference) step["speedup_over_reference"] = IntervalJson(*sp.reference);
        steps.push_back(std::move(step));
    }
    const nlohmann::json doc = {{"bound", ValidUtf8(r.settings.bound)},
                                {"seed", r.settings.seed},
                                {"rounds", r.rounds},
                                {"seconds", r.seconds},
                                {"precision_percent", r.settings.precision},
                                {"max_seconds", r.settings.maxSeconds},
                                {"min_rounds", r.settings.minRounds},
                                {"max_rounds", r.settings.maxRounds},
                                {"stop_rule", Describe(r.stoppedBy)},
                                {"not_reached", r.notReached},
                                {"ci_method", kCiMethod},
                                {"speedup_method", kSpeedupMethod},
                                {"steps", std::move(steps)},
                                {"context", ContextJson(r.context)}};
    // A mutable copy, so the baseline section is added only when a baseline file was set.
    nlohmann::json full = doc;
    if (!r.baselineFile.empty()) full["baseline"] = BaselineJson(r);
    // Indent of 2 with non-ASCII text kept. Invalid UTF-8 is replaced rather than raising an
    // error.
    out << full.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void WriteCsv(const CompareResult& r, std::ostream& out) {
    auto row = [&](const std::vector<std::string>& cells) {
        std::string text;
        // Each cell is made printable first and then quoted as a CSV field.
        for (const auto& c : cells) text += (text.empty() ? "" : ",") + CsvField(Printable(c));
        out << text << '\n';
    };
    // Every column, empty or not, so the sections keep their shape.
    auto table = [&](const TextTable& t) {
        row(t.header);
        for (const auto& cells : t.rows) row(cells);
    };
    table(MainTable(r));
    out << '\n';
    table(CountTable(r));
    // One line per raw sample. Only the step name needs escaping; the numbers are printed as they
    // are.
    out << "\nstep,round,position,clock_ms,program_ms,outlier\n";
    for (const ComparedStep& s : r.steps) {
        const auto outliers = s.Outliers();
        for (std::size_t k = 0; k < s.clockMs.size(); ++k) {
            fmt::print(out, "{},{},{},{},{},{}\n", CsvField(Printable(s.name)), k, s.position[k],
                       s.clockMs[k], s.programMs[k], outliers[k] ? 1 : 0);
        }
    }
    const MachineContext& c = r.context;
    out << "\nkey,value\n";
    // The settings and the machine context as key,value rows, each value escaped through row.
    const std::pair<const char*, std::string> context[] = {
        {"bound", r.settings.bound},
        {"seed", std::to_string(r.settings.seed)},
        {"rounds", std::to_string(r.rounds)},
        {"stop_rule", Describe(r.stoppedBy)},
        {"precision_percent", fmt::format("{}", r.settings.precision)},
        {"ci_method", kCiMethod},
        {"speedup_method", kSpeedupMethod},
        {"cpu", c.cpu},
        {"cores", std::to_string(c.cores)},
        {"kernel", c.kernel},
        {"compiler", c.compiler},
        {"build_type", c.buildType},
        {"version", c.version},
        {"date", c.date},
        {"load_average", fmt::format("{} {} {}", c.loadAverage[0], c.loadAverage[1], c.loadAverage[2])},
    };
    for (const auto& [key, value] : context) row({key, value});
    // The baseline section is written only when a baseline file was set, after a blank line like
    // the other sections.
    if (!r.baselineFile.empty()) {
        out << '\n';
        table(BaselineTable(r));
    }
}

}  // namespace

std::string CompareSummary(const CompareResult& r) { return StopLine(r); }

std::vector<TextTable> CompareTables(const CompareResult& r) {
    // Empty columns are dropped; the baseline table is added only when a baseline file was set.
    std::vector<TextTable> tables{WithoutEmptyColumns(MainTable(r)), WithoutEmptyColumns(CountTable(r))};
    if (!r.baselineFile.empty()) tables.push_back(WithoutEmptyColumns(BaselineTable(r)));
    return tables;
}

SpeedupChartData ChartData(const CompareResult& r) {
    SpeedupChartData data;
    // Every bar is a speedup over the first step that ran, not over the step before it.
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        if (r.steps[i].error.empty() && !r.steps[i].clockMs.empty()) {
            first = i;
            break;
        }
    }
    // When no step ran, the chart data stays empty.
    if (!first) return data;
    data.baseCaption = r.steps[*first].caption;
    const auto reference = r.Reference();
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const ComparedStep& s = r.steps[i];
        if (!s.error.empty() || s.clockMs.empty()) continue;
        const MedianInterval speedup = r.SpeedupOver(*first, i);
        // The reference is drawn separately unless it is the first step itself, in which case it
        // stays among the bars.
        if (reference && *reference == i && i != *first) {
            data.reference = speedup;
        } else {
            data.bars.push_back({s.name + " " + s.caption, speedup});
        }
    }
    return data;
}

// Markdown and Table start with the stop line. Table also names the interval methods. The baseline
// section follows only when a baseline file was set.
void WriteCompare(const CompareResult& r, Format format, std::ostream& out) {
    switch (format) {
        case Format::Json: WriteJson(r, out); return;
        case Format::Csv: WriteCsv(r, out); return;
        case Format::Markdown:
            out << StopLine(r) << "\n\n";
            WriteMarkdownTable(WithoutEmptyColumns(MainTable(r)), out);
            out << '\n';
            WriteMarkdownTable(WithoutEmptyColumns(CountTable(r)), out);
            if (!r.baselineFile.empty()) {
                out << "\nAgainst the baseline " << Printable(r.baselineFile) << ":\n\n";
                WriteMarkdownTable(WithoutEmptyColumns(BaselineTable(r)), out);
            }
            return;
        case Format::Table:
            out << StopLine(r) << '\n';
            out << "95 % CI of the median: " << kCiMethod << "; speedups: " << kSpeedupMethod << "\n\n";
            WriteAligned(WithoutEmptyColumns(MainTable(r)), out, 2);
            out << '\n';
            WriteAligned(WithoutEmptyColumns(CountTable(r)), out, 2);
            if (!r.baselineFile.empty()) {
                out << "\nagainst the baseline " << Printable(r.baselineFile)
                    << " (ratio: Hodges-Lehmann with Moses 95 % CI; two-sided Mann-Whitney U):\n";
                WriteAligned(WithoutEmptyColumns(BaselineTable(r)), out, 2);
            }
            return;
    }
}

}  // namespace zandrel::cli

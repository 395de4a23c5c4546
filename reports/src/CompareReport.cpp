#include "reports/CompareReport.h"

#include <fmt/core.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/SafeText.h"
#include "reports/ContextFields.h"

namespace zandrel::reports {

namespace {

using engine::ComparedStep;
using engine::CompareResult;
using engine::Printable;
using engine::ValidUtf8;
using stats::MedianInterval;

constexpr const char* kCiMethod = "distribution-free, from order statistics (binomial)";
constexpr const char* kSpeedupMethod =
    "median of per-round ratios (paired by round), order-statistic 95 % CI";

Cell Text(std::string text, Tone tone = Tone::Neutral) { return {std::move(text), std::nullopt, tone}; }
Cell Count(std::uint64_t n) { return {std::to_string(n), static_cast<double>(n)}; }
Cell Number(double value) { return {fmt::format("{:.4g}", value), value}; }
Cell Empty() { return {}; }

std::string Times(const MedianInterval& m) {
    if (!m.valid) return fmt::format("{:.3g}×", m.median);
    return fmt::format("{:.3g}× [{:.3g}–{:.3g}]", m.median, m.low, m.high);
}

// A ratio with its interval: the shown text, and three CSV values.
void AddRatio(std::vector<Cell>& cells, const std::optional<MedianInterval>& m) {
    if (!m) {
        cells.insert(cells.end(), {Empty(), Empty(), Empty()});
        return;
    }
    cells.push_back({Times(*m), m->median});
    cells.push_back(m->valid ? Cell{"", m->low} : Empty());
    cells.push_back(m->valid ? Cell{"", m->high} : Empty());
}

void AddRatioColumns(std::vector<Column>& columns, const char* title, const std::string& key) {
    columns.push_back(NumberColumn(title, key, true));
    columns.push_back(CsvColumn(key + "_low"));
    columns.push_back(CsvColumn(key + "_high"));
}

std::string PlusMinus(const MedianInterval& m) {
    if (!m.valid) return "n/a";
    return fmt::format("±{:.1f} %", m.RelativeHalfWidth() * 100);
}

// Per step: what it listed, its times with their interval, its checks and
// its speedups.
Table MainTable(const CompareResult& r) {
    Table table{"Schritte und Beschleunigungen", {}, {}};
    auto& c = table.columns;
    c = {TextColumn("step", "step", true),
         TextColumn("caption", "caption", true),
         NumberColumn("items", "items", true),
         NumberColumn("median ms", "median_ms", true),
         NumberColumn("95 % CI", "ci_half_width", true),
         CsvColumn("ci_low_ms"),
         CsvColumn("ci_high_ms"),
         NumberColumn("program ms", "program_median_ms", true),
         NumberColumn("runs", "runs", true),
         NumberColumn("outliers", "outliers", true),
         {"verified", "verified", Kind::Text, false, true, false}};
    AddRatioColumns(c, "× previous", "speedup_over_previous");
    AddRatioColumns(c, "× first", "speedup_over_first");
    AddRatioColumns(c, "× reference", "speedup_over_reference");
    c.push_back(TextColumn("error", "error", true));
    for (const ComparedStep& s : r.steps) {
        std::vector<Cell> cells{Text(Printable(s.step->name)), Text(Printable(s.step->caption))};
        if (s.failure) {
            cells.resize(c.size() - 1);
            cells.push_back(Text(Printable(s.failure->message)));
            table.rows.push_back(std::move(cells));
            continue;
        }
        const MedianInterval clock = s.Clock();
        const auto outliers = s.Outliers();
        cells.push_back(Count(s.items));
        cells.push_back(Number(clock.median));
        cells.push_back(clock.valid ? Cell{PlusMinus(clock), clock.RelativeHalfWidth()} : Text("n/a"));
        cells.push_back(clock.valid ? Cell{"", clock.low} : Empty());
        cells.push_back(clock.valid ? Cell{"", clock.high} : Empty());
        cells.push_back(Number(s.ProgramMedian()));
        cells.push_back(Count(s.clockMs.size()));
        cells.push_back(
            Count(static_cast<std::uint64_t>(std::count(outliers.begin(), outliers.end(), true))));
        cells.push_back(s.verified ? Text("yes", Tone::Good)
                                   : Text("NO: " + Printable(s.firstDifference), Tone::Bad));
        AddRatio(cells, s.overPrevious);
        AddRatio(cells, s.overFirst);
        AddRatio(cells, s.overReference);
        cells.push_back(Empty());
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::uint64_t VariantOperations(const OperationCounts& c) {
    return c.variantAdds + c.variantSubtracts + c.variantRemainders + c.variantCompares +
           c.variantConversions;
}

// Per counted step: its operation counts and the time per dominant operation.
Table CountTable(const CompareResult& r) {
    Table table{"Operationen (gezählt in einem eigenen Lauf)",
                {TextColumn("step", "step", true), NumberColumn("candidates", "candidates", true),
                 NumberColumn("Variant rem.", "variant_remainders", true),
                 NumberColumn("32-bit rem.", "int32_remainders", true),
                 NumberColumn("square roots", "square_roots", true),
                 NumberColumn("Variant ops", "variant_operations", true),
                 NumberColumn("list appends", "list_appends", true),
                 NumberColumn("sieve written", "sieve_written", true),
                 NumberColumn("crossed out", "sieve_crossed", true),
                 TextColumn("dominant operation", "dominant_operation", true),
                 NumberColumn("ns per op", "ns_per_operation", true)},
                {}};
    for (const ComparedStep& s : r.steps) {
        if (!s.counts) continue;
        const OperationCounts& c = *s.counts;
        const auto ns = s.NsPerOperation();
        table.rows.push_back({Text(Printable(s.step->name)), Count(c.candidates), Count(c.variantRemainders),
                              Count(c.int32Remainders), Count(c.squareRoots), Count(VariantOperations(c)),
                              Count(c.listAppends), Count(c.sieveWritten), Count(c.sieveCrossed),
                              Text(std::string(s.step->dominant.name)),
                              ns ? Cell{fmt::format("{:.2f}", *ns), *ns} : Empty()});
    }
    return table;
}

const char* Describe(stats::Verdict verdict) {
    switch (verdict) {
        case stats::Verdict::Faster: return "faster";
        case stats::Verdict::Slower: return "slower";
        case stats::Verdict::NoChange: return "no significant change";
    }
    return "";
}

Tone ToneOf(stats::Verdict verdict) {
    switch (verdict) {
        case stats::Verdict::Faster: return Tone::Good;
        case stats::Verdict::Slower: return Tone::Bad;
        case stats::Verdict::NoChange: return Tone::Neutral;
    }
    return Tone::Neutral;
}

// Per step present in both: now against the baseline, and the verdict.
Table BaselineTable(const CompareReport& report) {
    Table table{"Gegen die Basis " + Printable(report.baselineFile), {}, {}};
    auto& c = table.columns;
    c = {TextColumn("step", "step", true), NumberColumn("median ms now", "median_ms", true),
         NumberColumn("baseline ms", "baseline_median_ms", true)};
    AddRatioColumns(c, "now / baseline", "ratio");
    c.push_back(NumberColumn("p (Mann-Whitney)", "p", true));
    c.push_back(CsvColumn("exact"));
    c.push_back(TextColumn("verdict", "verdict", true));
    for (const engine::BaselineComparison& b : report.baseline) {
        const stats::Judgement& j = b.judgement;
        std::vector<Cell> cells{Text(Printable(b.step->name)), Number(j.nowMedian), Number(j.baselineMedian)};
        AddRatio(cells, j.ratio);
        cells.push_back({fmt::format("{:.3g} ({})", j.test.p, j.test.exact ? "exact" : "normal"), j.test.p});
        cells.push_back({"", j.test.exact ? 1.0 : 0.0});
        cells.push_back(Text(Describe(j.verdict), ToneOf(j.verdict)));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

nlohmann::json IntervalJson(const MedianInterval& m) {
    nlohmann::json j = {{"median", m.median}, {"valid", m.valid}};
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

nlohmann::json BaselineJson(const CompareReport& report) {
    nlohmann::json steps = nlohmann::json::array();
    for (const engine::BaselineComparison& b : report.baseline) {
        const stats::Judgement& j = b.judgement;
        steps.push_back({{"step", ValidUtf8(b.step->name)},
                         {"median_ms", j.nowMedian},
                         {"baseline_median_ms", j.baselineMedian},
                         {"ratio", IntervalJson(j.ratio)},
                         {"u", j.test.u},
                         {"p", j.test.p},
                         {"exact", j.test.exact},
                         {"verdict", Describe(j.verdict)}});
    }
    return {{"file", ValidUtf8(report.baselineFile)},
            {"ratio_method", "Hodges-Lehmann ratio with Moses 95 % CI"},
            {"test",
             "two-sided Mann-Whitney U, exact up to 30 untied samples each, else normal with tie correction"},
            {"steps", std::move(steps)}};
}

void WriteJson(const CompareReport& report, std::ostream& out) {
    const CompareResult& r = report.result;
    nlohmann::json steps = nlohmann::json::array();
    for (const ComparedStep& s : r.steps) {
        nlohmann::json step = {{"step", ValidUtf8(s.step->name)}, {"caption", ValidUtf8(s.step->caption)}};
        if (s.failure) {
            step["error"] = ValidUtf8(s.failure->message);
            steps.push_back(std::move(step));
            continue;
        }
        const auto outliers = s.Outliers();
        nlohmann::json samples = nlohmann::json::array();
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
            step["dominant_operation"] = s.step->dominant.name;
            if (const auto ns = s.NsPerOperation()) step["ns_per_operation"] = *ns;
        }
        if (s.overPrevious) step["speedup_over_previous"] = IntervalJson(*s.overPrevious);
        if (s.overFirst) step["speedup_over_first"] = IntervalJson(*s.overFirst);
        if (s.overReference) step["speedup_over_reference"] = IntervalJson(*s.overReference);
        steps.push_back(std::move(step));
    }
    nlohmann::json doc = {{"bound", ValidUtf8(r.settings.bound)},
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
    if (!report.baselineFile.empty()) doc["baseline"] = BaselineJson(report);
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void WriteCsv(const CompareReport& report, std::ostream& out) {
    const CompareResult& r = report.result;
    WriteCsv(MainTable(r), out);
    out << '\n';
    WriteCsv(CountTable(r), out);
    out << "\nstep,round,position,clock_ms,program_ms,outlier\n";
    for (const ComparedStep& s : r.steps) {
        const auto outliers = s.Outliers();
        for (std::size_t k = 0; k < s.clockMs.size(); ++k) {
            fmt::print(out, "{},{},{},{},{},{}\n", CsvField(Printable(s.step->name)), k, s.position[k],
                       FullPrecision(s.clockMs[k]), FullPrecision(s.programMs[k]), outliers[k] ? 1 : 0);
        }
    }
    out << "\nkey,value\n";
    auto row = [&](const std::string& key, const std::string& value) {
        out << CsvField(key) << ',' << CsvField(Printable(value)) << '\n';
    };
    row("bound", r.settings.bound);
    row("seed", std::to_string(r.settings.seed));
    row("rounds", std::to_string(r.rounds));
    row("stop_rule", Describe(r.stoppedBy));
    row("precision_percent", FullPrecision(r.settings.precision));
    row("ci_method", kCiMethod);
    row("speedup_method", kSpeedupMethod);
    for (const ContextField& f : ContextFields()) row(f.key, f.text(r.context));
    if (!report.baselineFile.empty()) {
        out << '\n';
        WriteCsv(BaselineTable(report), out);
    }
}

}  // namespace

std::string StopLine(const CompareResult& r) {
    std::string line = fmt::format("compare at bound \"{}\": {} rounds in {:.1f} s, seed {}; stopped: {}",
                                   engine::Shortened(r.settings.bound), r.rounds, r.seconds, r.settings.seed,
                                   Describe(r.stoppedBy));
    if (r.stoppedBy == engine::StopRule::Precision) {
        line += fmt::format(" (every median within ±{} %)", r.settings.precision);
    }
    if (!r.notReached.empty()) {
        std::string steps;
        for (const auto& s : r.notReached) steps += (steps.empty() ? "" : ", ") + s;
        line += fmt::format("; not within ±{} %: {}", r.settings.precision, steps);
    }
    return line;
}

std::vector<Table> CompareTables(const CompareReport& report) {
    std::vector<Table> tables{MainTable(report.result), CountTable(report.result)};
    if (!report.baselineFile.empty()) tables.push_back(BaselineTable(report));
    return tables;
}

SpeedupChartData ChartData(const CompareResult& r) {
    SpeedupChartData data;
    const auto first = r.First();
    if (!first) return data;
    data.baseCaption = r.steps[*first].step->caption;
    const auto reference = r.Reference();
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const ComparedStep& s = r.steps[i];
        if (!s.Ran()) continue;
        const MedianInterval speedup = stats::PairedSpeedup(r.steps[*first].clockMs, s.clockMs);
        if (reference && *reference == i && i != *first) {
            data.reference = speedup;
        } else {
            data.bars.push_back({s.step->name + " " + s.step->caption, speedup});
        }
    }
    return data;
}

void WriteCompare(const CompareReport& report, Format format, std::ostream& out) {
    const CompareResult& r = report.result;
    const bool baseline = !report.baselineFile.empty();
    switch (format) {
        case Format::Json: WriteJson(report, out); return;
        case Format::Csv: WriteCsv(report, out); return;
        case Format::Markdown:
            out << StopLine(r) << "\n\n";
            WriteMarkdown(MainTable(r), out);
            out << '\n';
            WriteMarkdown(CountTable(r), out);
            if (baseline) {
                out << "\nAgainst the baseline " << Printable(report.baselineFile) << ":\n\n";
                WriteMarkdown(BaselineTable(report), out);
            }
            return;
        case Format::Table:
            out << StopLine(r) << '\n';
            out << "95 % CI of the median: " << kCiMethod << "; speedups: " << kSpeedupMethod << "\n\n";
            WriteAligned(MainTable(r), out, 2);
            out << '\n';
            WriteAligned(CountTable(r), out, 2);
            if (baseline) {
                out << "\nagainst the baseline " << Printable(report.baselineFile)
                    << " (ratio: Hodges-Lehmann with Moses 95 % CI; two-sided Mann-Whitney U):\n";
                WriteAligned(BaselineTable(report), out, 2);
            }
            return;
    }
}

}  // namespace zandrel::reports

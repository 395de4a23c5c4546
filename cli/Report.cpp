/*
 * Turns a Report into table, CSV, Markdown or JSON text. Step and growth records are described by
 * static column lists that hold each column's headers, alignment and value function. Cells turns
 * these lists into a TextTable for the table and Markdown writers and for ReportTables, while
 * WriteCsv walks the full lists itself, with CsvValue giving times to full precision. JSON is
 * built separately with nlohmann::json, and every text goes through ValidUtf8. WriteReport picks
 * the writer by Format, and each writer adds the growth section only when the report has growth
 * records.
 */
#include "Report.h"

#include <fmt/core.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>

#include "SafeText.h"

namespace zandrel::cli {

namespace {

// Left-aligned columns are also the text columns that CSV quotes.
enum class Align { Left, Right };

// One column of a record, shared by the table, CSV and Markdown reporters:
// its header in each, and its value as text ("" where a record has none).
template <class Record>
struct Column {
    const char* title;  // table and Markdown header; empty: CSV only
    const char* csv;    // CSV header
    Align align;
    std::function<std::string(const Record&)> value;
    bool optional = false;  // the table and Markdown leave it out when every value is empty
};

// A column is shown when it has a title and is either required or has a non-empty value in at
// least one record. For example, the error column appears only when some step failed. With no
// records at all, optional columns are hidden and required ones keep their headers.
template <class Record>
bool Shown(const Column<Record>& c, const std::vector<Record>& records) {
    if (*c.title == '\0') return false;
    return !c.optional ||
           std::any_of(records.begin(), records.end(), [&](const Record& r) { return !c.value(r).empty(); });
}

// Ms rounds to three decimals, so 1.23456 gives "1.235"; Full writes fmt's shortest form that
// reads back to the same double, so 1.23456 stays "1.23456".
std::string Ms(double value) { return fmt::format("{:.3f}", value); }
std::string Full(double value) { return fmt::format("{}", value); }

// Measurements of a record that ran, or nothing for an error row.
template <class F>
std::function<std::string(const StepRecord&)> Measured(F f) {
    // Wrapping a value this way makes every measurement cell of an error row empty, in every
    // format that uses the column.
    return [f](const StepRecord& r) { return r.error.empty() ? std::string(f(r)) : std::string(); };
}

// The list is built once, on first call, and its order is the column order in all outputs. Three
// of the four clock columns have no title, so only the clock median reaches the table and
// Markdown.
const std::vector<Column<StepRecord>>& StepColumns() {
    static const std::vector<Column<StepRecord>> columns = {
        {"step", "step", Align::Left, [](const StepRecord& r) { return Printable(r.step); }},
        {"caption", "caption", Align::Left, [](const StepRecord& r) { return Printable(r.caption); }},
        {"bound", "bound", Align::Right, [](const StepRecord& r) { return Printable(r.bound); }},
        {"items", "items", Align::Right,
         Measured([](const StepRecord& r) { return std::to_string(r.items); })},
        {"runs", "runs", Align::Right,
         Measured([](const StepRecord& r) { return std::to_string(r.program.count); })},
        {"min ms", "min_ms", Align::Right, Measured([](const StepRecord& r) { return Ms(r.program.min); })},
        {"median ms", "median_ms", Align::Right,
         Measured([](const StepRecord& r) { return Ms(r.program.median); })},
        {"mean ms", "mean_ms", Align::Right,
         Measured([](const StepRecord& r) { return Ms(r.program.mean); })},
        {"max ms", "max_ms", Align::Right, Measured([](const StepRecord& r) { return Ms(r.program.max); })},
        {"spread", "spread", Align::Right,
         Measured([](const StepRecord& r) { return fmt::format("{:.1f} %", r.program.spread * 100); })},
        {"", "clock_min_ms", Align::Right, Measured([](const StepRecord& r) { return Ms(r.clock.min); })},
        {"clock ms", "clock_median_ms", Align::Right,
         Measured([](const StepRecord& r) { return Ms(r.clock.median); })},
        {"", "clock_mean_ms", Align::Right, Measured([](const StepRecord& r) { return Ms(r.clock.mean); })},
        {"", "clock_max_ms", Align::Right, Measured([](const StepRecord& r) { return Ms(r.clock.max); })},
        {"error", "error", Align::Left, [](const StepRecord& r) { return Printable(r.error); }, true},
    };
    return columns;
}

// The cost-model and prediction columns are optional, so a sweep without a cost model or a
// prediction shows only the exponent fit.
const std::vector<Column<GrowthRecord>>& GrowthColumns() {
    static const std::vector<Column<GrowthRecord>> columns = {
        {"step", "step", Align::Left, [](const GrowthRecord& g) { return Printable(g.step); }},
        {"caption", "caption", Align::Left, [](const GrowthRecord& g) { return Printable(g.caption); }},
        {"exponent", "exponent", Align::Right,
         [](const GrowthRecord& g) { return fmt::format("{:.2f}", g.fit.exponent); }},
        {"r²", "r_squared", Align::Right,
         [](const GrowthRecord& g) { return fmt::format("{:.3f}", g.fit.rSquared); }},
        {"points", "points", Align::Right,
         [](const GrowthRecord& g) { return std::to_string(g.fit.points); }},
        {"constant ms", "constant_ms", Align::Right,
         [](const GrowthRecord& g) {
             return g.cost ? fmt::format("{:.4g}", g.cost->constant) : std::string();
         },
         true},
        {"ns per op", "ns_per_operation", Align::Right,
         [](const GrowthRecord& g) {
             // perOperation is in milliseconds per operation, like the times, so multiplying by
             // 1e6 gives nanoseconds: 2.5e-6 ms prints as "2.5".
             return g.cost ? fmt::format("{:.3g}", g.cost->perOperation * 1e6) : std::string();
         },
         true},
        {"model r²", "model_r_squared", Align::Right,
         [](const GrowthRecord& g) {
             return g.cost ? fmt::format("{:.4f}", g.cost->rSquared) : std::string();
         },
         true},
        {"operation", "operation", Align::Left, [](const GrowthRecord& g) { return g.operation; }, true},
        {"at bound", "predict_bound", Align::Right,
         [](const GrowthRecord& g) {
             return g.prediction ? std::to_string(g.prediction->bound) : std::string();
         },
         true},
        {"power law ms", "power_law_ms", Align::Right,
         [](const GrowthRecord& g) {
             return g.prediction ? fmt::format("{:.4g}", g.prediction->powerLawMs) : std::string();
         },
         true},
        {"model ms", "model_ms", Align::Right,
         [](const GrowthRecord& g) {
             // The cell is filled only when there is a prediction and it has a cost-model value.
             return g.prediction && g.prediction->costModelMs
                        ? fmt::format("{:.4g}", *g.prediction->costModelMs)
                        : std::string();
         },
         true},
        {"measured ms", "measured_ms", Align::Right,
         [](const GrowthRecord& g) {
             return g.prediction && g.prediction->measuredMs
                        ? fmt::format("{:.4g}", *g.prediction->measuredMs)
                        : std::string();
         },
         true},
        {"power law error", "power_law_error", Align::Right,
         [](const GrowthRecord& g) {
             if (!g.prediction || !g.prediction->measuredMs) return std::string();
             // The error is relative to the measured time: a power law of 120 ms against a
             // measured 100 ms gives "+20.0 %".
             return fmt::format("{:+.1f} %",
                                (g.prediction->powerLawMs / *g.prediction->measuredMs - 1) * 100);
         },
         true},
        {"model error", "model_error", Align::Right,
         [](const GrowthRecord& g) {
             // All three values are needed; missing any of them leaves the cell empty.
             if (!g.prediction || !g.prediction->measuredMs || !g.prediction->costModelMs)
                 return std::string();
             return fmt::format("{:+.1f} %",
                                (*g.prediction->costModelMs / *g.prediction->measuredMs - 1) * 100);
         },
         true},
    };
    return columns;
}

// The CSV value: numbers as they are, to full precision where the column is
// a time, so a saved file loses nothing.
std::string CsvValue(const Column<StepRecord>& c, const StepRecord& r) {
    // An error row keeps the column's own value, which is empty for measurements. The spread is
    // written as a fraction, 0.042 rather than "4.2 %". Time columns are picked by their CSV name:
    // the "clock_" prefix selects the clock summary and is stripped, so "clock_median_ms" reads
    // r.clock.median. Other columns, such as items and runs, use the value the table shows.
    const std::string csv = c.csv;
    if (!r.error.empty()) return c.value(r);
    if (csv == "spread") return Full(r.program.spread);
    if (!csv.ends_with("_ms")) return c.value(r);
    const Summary& s = csv.starts_with("clock_") ? r.clock : r.program;
    const std::string stat = csv.starts_with("clock_") ? csv.substr(6) : csv;
    if (stat == "min_ms") return Full(s.min);
    if (stat == "median_ms") return Full(s.median);
    if (stat == "mean_ms") return Full(s.mean);
    // Of the _ms names, only max_ms is left at this point, with or without the clock prefix.
    return Full(s.max);
}

// The shown columns are kept as pointers, so each row is built in the same order as the header.
template <class Record>
TextTable Cells(const char* title, const std::vector<Column<Record>>& all,
                const std::vector<Record>& records) {
    TextTable table{title, {}, {}, {}};
    std::vector<const Column<Record>*> columns;
    for (const auto& c : all) {
        if (Shown(c, records)) {
            columns.push_back(&c);
            table.header.push_back(c.title);
            table.left.push_back(c.align == Align::Left);
        }
    }
    for (const Record& r : records) {
        table.rows.emplace_back();
        for (const auto* c : columns) table.rows.back().push_back(c->value(r));
    }
    return table;
}

void WriteTable(const Report& report, std::ostream& out) {
    WriteAligned(Cells("", StepColumns(), report.steps), out, 1);
    if (!report.growth.empty()) {
        // A blank line separates the step table from the growth table.
        out << '\n';
        WriteAligned(Cells("", GrowthColumns(), report.growth), out, 1);
    }
}

void WriteCsv(const Report& report, std::ostream& out) {
    // The header lists every column, including the CSV-only ones and optional columns that are
    // empty, so a CSV file has the same columns whatever it holds.
    auto header = [&](const auto& columns) {
        std::string text;
        for (const auto& c : columns) text += (text.empty() ? "" : ",") + std::string(c.csv);
        out << text << '\n';
    };
    header(StepColumns());
    for (const StepRecord& r : report.steps) {
        std::string text;
        for (const auto& c : StepColumns()) {
            const std::string value = CsvValue(c, r);
            // Text columns and the bound, which is right-aligned but kept as typed, are passed
            // through CsvField; numbers are written bare.
            const bool quote = c.align == Align::Left || std::string_view(c.csv) == "bound";
            text += (text.empty() ? "" : ",") + (quote ? CsvField(value) : value);
        }
        out << text << '\n';
    }
    if (!report.growth.empty()) {
        // The growth records follow as a second table, after a blank line and with their own
        // header.
        out << '\n';
        header(GrowthColumns());
        for (const GrowthRecord& g : report.growth) {
            std::string text;
            for (const auto& c : GrowthColumns()) {
                const std::string value = c.value(g);
                text += (text.empty() ? "" : ",") + (c.align == Align::Left ? CsvField(value) : value);
            }
            out << text << '\n';
        }
    }
}

void WriteMarkdown(const Report& report, std::ostream& out) {
    WriteMarkdownTable(Cells("", StepColumns(), report.steps), out);
    if (!report.growth.empty()) {
        out << '\n';
        WriteMarkdownTable(Cells("", GrowthColumns(), report.growth), out);
    }
}

// Values are written as the numbers they hold, unrounded, unlike the table's three decimals.
nlohmann::json SummaryJson(const Summary& s) {
    return {{"runs", s.count},   {"min_ms", s.min}, {"median_ms", s.median},
            {"mean_ms", s.mean}, {"max_ms", s.max}, {"spread", s.spread}};
}

void WriteJson(const Report& report, std::ostream& out) {
    nlohmann::json steps = nlohmann::json::array();
    for (const StepRecord& r : report.steps) {
        nlohmann::json step = {
            {"step", ValidUtf8(r.step)}, {"caption", ValidUtf8(r.caption)}, {"bound", ValidUtf8(r.bound)}};
        // An error record gets only its step, caption, bound and error, with no measurement keys.
        if (r.error.empty()) {
            step["items"] = r.items;
            step["program"] = SummaryJson(r.program);
            step["clock"] = SummaryJson(r.clock);
            // The raw samples are written only when clock samples exist, and then both arrays are
            // written.
            if (!r.clockSamples.empty()) {
                step["samples"] = {{"program_ms", r.programSamples}, {"clock_ms", r.clockSamples}};
            }
            // The operation name and count appear only when a counted run produced a count.
            if (r.operations) {
                step["operation"] = r.operation;
                step["operations"] = *r.operations;
            }
        } else {
            step["error"] = ValidUtf8(r.error);
        }
        steps.push_back(std::move(step));
    }
    nlohmann::json doc = {{"steps", steps}};
    if (!report.growth.empty()) {
        nlohmann::json growth = nlohmann::json::array();
        for (const GrowthRecord& g : report.growth) {
            nlohmann::json record = {{"step", ValidUtf8(g.step)},  {"caption", ValidUtf8(g.caption)},
                                     {"exponent", g.fit.exponent}, {"r_squared", g.fit.rSquared},
                                     {"points", g.fit.points},     {"log_intercept", g.fit.logIntercept}};
            if (g.cost) {
                record["cost_model"] = {{"constant_ms", g.cost->constant},
                                        {"ns_per_operation", g.cost->perOperation * 1e6},
                                        {"r_squared", g.cost->rSquared},
                                        {"points", g.cost->points},
                                        {"operation", g.operation}};
            }
            if (g.prediction) {
                nlohmann::json p = {{"bound", g.prediction->bound},
                                    {"power_law_ms", g.prediction->powerLawMs}};
                if (g.prediction->costModelMs) p["cost_model_ms"] = *g.prediction->costModelMs;
                if (g.prediction->measuredMs) p["measured_ms"] = *g.prediction->measuredMs;
                record["prediction"] = std::move(p);
            }
            growth.push_back(std::move(record));
        }
        doc["growth"] = growth;
    }
    // The machine context is added only when the report has one.
    if (report.context) doc["context"] = ContextJson(*report.context);
    // Replacing is a second guard: every text above is valid UTF-8 already.
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

// The tables carry German titles; optional columns are hidden here just as in the table and
// Markdown output.
std::vector<TextTable> ReportTables(const Report& report) {
    std::vector<TextTable> tables{Cells("Messungen", StepColumns(), report.steps)};
    if (!report.growth.empty())
        tables.push_back(Cells("Wachstum und Vorhersage", GrowthColumns(), report.growth));
    return tables;
}

// A Format value outside these four cases writes nothing.
void WriteReport(const Report& report, Format format, std::ostream& out) {
    switch (format) {
        case Format::Table: WriteTable(report, out); break;
        case Format::Csv: WriteCsv(report, out); break;
        case Format::Json: WriteJson(report, out); break;
        case Format::Markdown: WriteMarkdown(report, out); break;
    }
}

}  // namespace zandrel::cli

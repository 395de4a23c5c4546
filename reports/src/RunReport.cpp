/*
 * Turns run and sweep results into tables and JSON, writes them in the chosen format, and words
 * the noise and growth warnings. Run records and sweep points are first reduced to Row values that
 * point at their StepRecord, so StepTableOf and StepsJson serve both; a sweep adds a growth table
 * and growth JSON when it has growth records. Write sends JSON straight to the stream and, for the
 * other formats, turns the tables into a Document of table-only blocks. Rows hold pointers into
 * the caller's vectors, so they are used only within the function that builds them.
 */
#include "reports/RunReport.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/SafeText.h"
#include "reports/CompareReport.h"
#include "reports/ContextFields.h"
#include "reports/Document.h"
#include "zandrel/Say.h"

namespace zandrel::reports {

namespace {

using engine::Printable;
using engine::StepRecord;
using engine::ValidUtf8;

// A row of a run or sweep: the record and, in a sweep, its counted operations.
struct Row {
    // Points into the caller's records or sweep points and does not own them.
    const StepRecord* record;
    // Set only for sweep rows; it decides whether the step's JSON gets "pass" and "passes".
    std::optional<double> operations;
};

// The second member is the cell's numeric value; text cells have none.
Cell Text(std::string text) { return {std::move(text), std::nullopt}; }
// The shown text is rounded to three decimals, but the numeric value stays exact.
Cell Ms(double value) { return {Decimal(fmt::format("{:.3f}", value)), value}; }
// "{}" prints an integral double without a fraction, so 42.0 shows as 42.
Cell Count(double value) { return {fmt::format("{}", value), value}; }

std::string FailureText(const StepRecord& r) {
    // Only valid for failed records, since it reads r.failure.
    return engine::StepFailureMessage(r.step->name, r.bound, r.failure->message);
}

Table StepTableOf(const std::vector<Row>& rows) {
    Table table{Tr("Measurements"),
                {TextColumn(Tr("step"), "step"),
                 TextColumn(Tr("caption"), "caption"),
                 {Tr("bound"), "bound", Kind::Text, false, false, false},
                 NumberColumn(Tr("items"), "items"),
                 NumberColumn(Tr("runs"), "runs"),
                 NumberColumn(Tr("min ms"), "min_ms"),
                 NumberColumn(Tr("median ms"), "median_ms"),
                 NumberColumn(Tr("mean ms"), "mean_ms"),
                 NumberColumn(Tr("max ms"), "max_ms"),
                 NumberColumn(Tr("spread"), "spread"),
                 CsvColumn("clock_min_ms"),
                 NumberColumn(Tr("clock ms"), "clock_median_ms"),
                 CsvColumn("clock_mean_ms"),
                 CsvColumn("clock_max_ms"),
                 TextColumn(Tr("error"), "error", true)},
                {}};
    for (const Row& row : rows) {
        const StepRecord& r = *row.record;
        // The step in the output language; CSV keeps the key the command line takes.
        std::vector<Cell> cells{
            {Printable(StepLabel(r.step->name)), std::nullopt, Tone::Neutral, Printable(r.step->name)},
            Text(Printable(Tr(r.step->caption.c_str()))),
            Text(Printable(r.bound))};
        // A failed step pads with empty cells up to the column before error: its 3 cells grow to
        // 14, and the error becomes the 15th and last column.
        if (r.failure) {
            cells.resize(table.columns.size() - 1);
            cells.push_back(Text(Printable(FailureText(r))));
        } else {
            const stats::Summary& p = r.program;
            const stats::Summary& c = r.clock;
            // These cells must follow the column order above: items, runs, four program times,
            // spread, four clock times and an empty error, 12 cells after the first 3, for 15.
            cells.insert(cells.end(), {Count(static_cast<double>(r.items)),
                                       Count(static_cast<double>(p.count)),
                                       Ms(p.min),
                                       Ms(p.median),
                                       Ms(p.mean),
                                       Ms(p.max),
                                       {Decimal(fmt::format("{:.1f} %", p.spread * 100)), p.spread,
                                        engine::IsNoisy(r) ? Tone::Bad : Tone::Neutral},
                                       Ms(c.min),
                                       Ms(c.median),
                                       Ms(c.mean),
                                       Ms(c.max),
                                       Text("")});
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::string Mebibytes(std::size_t bytes) {
    // Divides by 1 << 20 bytes per MiB, and {:g} drops trailing zeros, so 8388608 bytes give "8
    // MiB".
    return Decimal(fmt::format("{:g} MiB", static_cast<double>(bytes) / (1 << 20)));
}

std::string Relative(double predicted, double measured) {
    // The signed percentage by which predicted exceeds measured: predicted 110 against measured
    // 100 gives "+10.0 %".
    return Decimal(fmt::format("{:+.1f} %", (predicted / measured - 1) * 100));
}

Table GrowthTable(const engine::SweepResult& sweep) {
    Table table{Tr("Growth and prediction"),
                {TextColumn(Tr("step"), "step"),
                 TextColumn(Tr("caption"), "caption"),
                 NumberColumn(Tr("exponent"), "exponent"),
                 NumberColumn(Tr("r²"), "r_squared"),
                 NumberColumn(Tr("points"), "points"),
                 NumberColumn(Tr("constant ms"), "constant_ms", true),
                 NumberColumn(Tr("ns per pass"), "ns_per_pass", true),
                 NumberColumn(Tr("model r²"), "model_r_squared", true),
                 TextColumn(Tr("pass"), "pass", true),
                 NumberColumn(Tr("at bound"), "predict_bound", true),
                 NumberColumn(Tr("power law ms"), "power_law_ms", true),
                 NumberColumn(Tr("passes there"), "predicted_passes", true),
                 {Tr("passes from"), "passes_from", Kind::Text, true, true, false},
                 NumberColumn(Tr("model ms"), "model_ms", true),
                 NumberColumn(Tr("measured ms"), "measured_ms", true),
                 NumberColumn(Tr("power law error"), "power_law_error", true),
                 NumberColumn(Tr("model error"), "model_error", true),
                 TextColumn(Tr("prediction error"), "prediction_error", true),
                 TextColumn(Tr("note"), "note", true)},
                {}};
    for (const engine::GrowthRecord& g : sweep.growth) {
        std::vector<Cell> cells{
            {Printable(StepLabel(g.step->name)), std::nullopt, Tone::Neutral, Printable(g.step->name)},
            Text(Printable(Tr(g.step->caption.c_str()))),
            {Decimal(fmt::format("{:.2f}", g.fit.exponent)), g.fit.exponent},
            {Decimal(fmt::format("{:.3f}", g.fit.rSquared)), g.fit.rSquared},
            Count(static_cast<double>(g.fit.points))};
        if (g.cost) {
            cells.insert(cells.end(), {{Decimal(fmt::format("{:.4g}", g.cost->constant)), g.cost->constant},
                                       {Decimal(fmt::format("{:.3g}", g.cost->perOperation * 1e6)),
                                        g.cost->perOperation * 1e6},
                                       {Decimal(fmt::format("{:.4f}", g.cost->rSquared)), g.cost->rSquared},
                                       Text(Tr(std::string(g.step->dominant.name).c_str()))});
        } else {
            // Without a cost model, its four columns (constant, ns per pass, model r², pass) stay
            // empty, so the later cells keep their places.
            cells.resize(cells.size() + 4);
        }
        const auto& p = g.prediction;
        auto number = [](std::optional<double> v) {
            // An absent value gives an empty cell.
            return v ? Cell{Decimal(fmt::format("{:.4g}", *v)), *v} : Cell{};
        };
        if (p) {
            cells.push_back(Count(static_cast<double>(p->bound)));
            cells.push_back(number(p->powerLawMs));
            // Passes are rounded to a whole count for display; the JSON keeps the unrounded value.
            cells.push_back(p->passes ? Count(std::round(*p->passes)) : Cell{});
            cells.push_back(p->passes ? Text(p->passesCounted ? Tr("counted") : Tr("extrapolated")) : Cell{});
            cells.push_back(number(p->costModelMs));
            cells.push_back(number(p->measuredMs));
            // The power-law error needs only a measured time; the model error below also needs a
            // model time. The numeric value is the fraction, so 0.1 for "+10.0 %".
            cells.push_back(p->measuredMs ? Cell{Relative(p->powerLawMs, *p->measuredMs),
                                                 p->powerLawMs / *p->measuredMs - 1}
                                          : Cell{});
            cells.push_back(p->measuredMs && p->costModelMs ? Cell{Relative(*p->costModelMs, *p->measuredMs),
                                                                   *p->costModelMs / *p->measuredMs - 1}
                                                            : Cell{});
        } else {
            // Without a prediction, all eight prediction columns, from "at bound" to "model
            // error", stay empty, so the last two cells still land on prediction error and note,
            // for 19 cells in all.
            cells.resize(cells.size() + 8);
        }
        cells.push_back(g.predictionFailure ? Text(Printable(g.predictionFailure->message)) : Text(""));
        cells.push_back(Text(GrowthNote(g)));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::vector<Row> RunRows(const std::vector<StepRecord>& records) {
    std::vector<Row> rows;
    // Run rows never carry operation counts.
    for (const StepRecord& r : records) rows.push_back({&r, std::nullopt});
    return rows;
}

std::vector<Row> SweepRows(const engine::SweepResult& sweep) {
    std::vector<Row> rows;
    // The rows point into sweep.points, so the sweep must outlive them.
    for (const engine::SweepPoint& p : sweep.points) rows.push_back({&p.record, p.operations});
    return rows;
}

nlohmann::json SummaryJson(const stats::Summary& s) {
    // The keys match the CSV column keys of the measurements table.
    return {{"runs", s.count},   {"min_ms", s.min}, {"median_ms", s.median},
            {"mean_ms", s.mean}, {"max_ms", s.max}, {"spread", s.spread}};
}

nlohmann::json StepsJson(const std::vector<Row>& rows) {
    nlohmann::json steps = nlohmann::json::array();
    for (const Row& row : rows) {
        const StepRecord& r = *row.record;
        nlohmann::json step = {{"step", ValidUtf8(r.step->name)},
                               {"caption", ValidUtf8(r.step->caption)},
                               {"bound", ValidUtf8(r.bound)}};
        if (!r.failure) {
            step["items"] = r.items;
            step["program"] = SummaryJson(r.program);
            step["clock"] = SummaryJson(r.clock);
            // Samples are written only when clock samples exist; the program samples go with them
            // whether or not they are empty.
            if (!r.clockSamples.empty()) {
                step["samples"] = {{"program_ms", r.programSamples}, {"clock_ms", r.clockSamples}};
            }
            // Only sweep rows have operations, so only sweeps report the pass and its count.
            if (row.operations) {
                step["pass"] = r.step->dominant.name;
                step["passes"] = *row.operations;
            }
        } else {
            step["error"] = ValidUtf8(FailureText(r));
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

nlohmann::json GrowthJson(const engine::SweepResult& sweep) {
    nlohmann::json growth = nlohmann::json::array();
    for (const engine::GrowthRecord& g : sweep.growth) {
        nlohmann::json record = {{"step", ValidUtf8(g.step->name)}, {"caption", ValidUtf8(g.step->caption)},
                                 {"exponent", g.fit.exponent},      {"r_squared", g.fit.rSquared},
                                 {"points", g.fit.points},          {"log_intercept", g.fit.logIntercept}};
        if (g.cost) {
            record["cost_model"] = {
                {"constant_ms", g.cost->constant}, {"ns_per_pass", g.cost->perOperation * 1e6},
                {"r_squared", g.cost->rSquared},   {"points", g.cost->points},
                {"pass", g.step->dominant.name},   {"pass_holds", g.step->dominant.holds}};
        }
        if (g.prediction) {
            // The bound and the power-law time are always present; the model and measured times
            // are added only when they exist.
            nlohmann::json p = {{"bound", g.prediction->bound}, {"power_law_ms", g.prediction->powerLawMs}};
            if (g.prediction->costModelMs) p["cost_model_ms"] = *g.prediction->costModelMs;
            if (g.prediction->measuredMs) p["measured_ms"] = *g.prediction->measuredMs;
            record["prediction"] = std::move(p);
        }
        if (g.predictionFailure) record["prediction_error"] = ValidUtf8(g.predictionFailure->message);
        // "prediction" already exists at this point, since passes are read only when g.prediction
        // is set.
        if (g.prediction && g.prediction->passes) {
            record["prediction"]["passes"] = *g.prediction->passes;
            record["prediction"]["passes_from"] = g.prediction->passesCounted ? "counted" : "extrapolated";
        }
        // An empty note is left out of the JSON, while the table always has a note cell.
        if (const std::string note = GrowthNote(g); !note.empty()) record["note"] = note;
        growth.push_back(std::move(record));
    }
    return growth;
}

void Write(const std::vector<Table>& tables, const nlohmann::json& json, Format format, std::ostream& out) {
    if (format == Format::Json) {
        // Replacing is a second guard: every text above is valid UTF-8 already.
        out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    Document document;
    // Each table becomes a block with no text lines.
    for (const Table& table : tables) document.push_back({{}, table});
    TextLayout layout;
    layout.gap = 1;
    WriteDocument(document, format, out, layout);
}

}  // namespace

std::string NoiseWarning(const StepRecord& record) {
    // Records that are not noisy give an empty string, which SweepWarnings drops.
    if (!engine::IsNoisy(record)) return {};
    return Say(
        "step {} at bound {}: the runs spread over {} % of their median; the machine may be busy, so "
        "compare with care",
        record.step->name, engine::Shortened(record.bound),
        Decimal(fmt::format("{:.1f}", record.program.spread * 100)));
}

std::vector<std::string> SweepWarnings(const engine::SweepResult& sweep) {
    std::vector<std::string> lines;
    for (const engine::SweepPoint& p : sweep.points) {
        // Noise warnings come first, in point order, then the growth notes in growth-record order.
        if (std::string line = NoiseWarning(p.record); !line.empty()) lines.push_back(std::move(line));
    }
    for (const engine::GrowthRecord& g : sweep.growth) {
        if (const std::string note = GrowthNote(g); !note.empty())
            lines.push_back(Say("step {}: {}", g.step->name, note));
    }
    return lines;
}

std::string GrowthNote(const engine::GrowthRecord& g) {
    std::string note;
    // The parts of the note are joined with "; ".
    if (g.costModelNegativeAt) {
        note = Say("the model with a constant gives a negative time at bound {}: it does not fit there",
                   *g.costModelNegativeAt);
    }
    if (g.cacheCrossed) {
        if (!note.empty()) note += "; ";
        note +=
            Say("the array outgrows the {} cache within the bounds: a cost per pass measured below that need "
                "not hold above it",
                Mebibytes(*g.cacheCrossed));
    }
    std::string prediction;
    // At most one prediction note applies, and it is appended last.
    switch (g.predictionNote) {
        case engine::PredictionNote::None: break;
        case engine::PredictionNote::LeftOutOfAll:
            prediction = Say("no prediction at bound {}: {}", g.predictBound,
                             engine::LeftOutOfAll({g.step, true}, g.predictBound));
            break;
        case engine::PredictionNote::ShrinkingFit:
            prediction =
                Say("no prediction: its times fall as the bound grows (exponent {}), which no search "
                    "does: what was measured is noise or cold runs (--warmup), not growth",
                    Decimal(fmt::format("{:.2f}", g.fit.exponent)));
            break;
        case engine::PredictionNote::TooShortTimes:
            prediction =
                Say("no prediction: its times stay below {} ms, mostly a run's fixed cost; sweep to "
                    "larger bounds",
                    Decimal(fmt::format("{:g}", engine::kMinPredictableMs)));
            break;
        case engine::PredictionNote::CheckOverBudget:
            prediction =
                Say("not measured at bound {} to check: the models expect about {} s for its runs, "
                    "more than the {} s left of the checks' budget ({} s for all steps)",
                    g.predictBound, Decimal(fmt::format("{:.3g}", g.checkExpectedMs / 1000)),
                    Decimal(fmt::format("{:.3g}", g.checkBudgetLeftMs / 1000)),
                    Decimal(fmt::format("{:g}", engine::kCheckBudgetMs / 1000)));
            break;
    }
    if (!prediction.empty()) note += (note.empty() ? "" : "; ") + prediction;
    return note;
}

Table RunTable(const std::vector<StepRecord>& records) { return StepTableOf(RunRows(records)); }

std::vector<Table> SweepTables(const engine::SweepResult& sweep) {
    std::vector<Table> tables{StepTableOf(SweepRows(sweep))};
    // A sweep without growth records writes only the measurements table.
    if (!sweep.growth.empty()) tables.push_back(GrowthTable(sweep));
    return tables;
}

void WriteRunReport(const std::vector<StepRecord>& records, const engine::MachineContext& context,
                    Format format, std::ostream& out) {
    // The JSON is built even when a text format is chosen; Write uses it only for JSON.
    const nlohmann::json json = {{"steps", StepsJson(RunRows(records))}, {"context", ContextJson(context)}};
    Write({RunTable(records)}, json, format, out);
}

void WriteSweepReport(const engine::SweepResult& sweep, Format format, std::ostream& out) {
    nlohmann::json json = {{"steps", StepsJson(SweepRows(sweep))}, {"context", ContextJson(sweep.context)}};
    // The "growth" key is present only when the sweep has growth records.
    if (!sweep.growth.empty()) json["growth"] = GrowthJson(sweep);
    Write(SweepTables(sweep), json, format, out);
}

}  // namespace zandrel::reports

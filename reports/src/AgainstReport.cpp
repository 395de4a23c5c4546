/*
 * Turns the result of running this build against another build, pair by pair, into a report.
 * WriteAgainst sends JSON to WriteJson, which writes each value at full precision. Other formats
 * become a Document of two sections: the text lines from AgainstStopLine and AgainstRuleLine, then
 * the table from AgainstTable. Each table row is filled cell by cell in the order of the table's
 * columns. The four instruction columns exist only when the result holds an instruction run, which
 * is also the only case in which AddInstructionCells is called. Errors kept as logs of ratios are
 * shown as the percent they move a ratio by, through ErrorPercent.
 */
#include "reports/AgainstReport.h"

#include <fmt/core.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Policy.h"
#include "engine/SafeText.h"
#include "reports/CompareReport.h"
#include "reports/Document.h"
#include "stats/Summary.h"
#include "zandrel/Say.h"

namespace zandrel::reports {

namespace {

using engine::AgainstEnd;
using engine::AgainstResult;
using engine::AgainstStep;
using stats::Decision;

// Scales a fraction to percent, formats it with a pattern chosen at run time and adds " %". For
// example, 0.0123 with the default "{:.2f}" is formatted as "1.23" before Decimal, then " %" is
// added. Because fmt::runtime skips fmt's compile-time check, a malformed pattern is only caught
// when it is parsed here.
std::string Percent(double fraction, const char* pattern = "{:.2f}") {
    return Decimal(fmt::format(fmt::runtime(pattern), 100 * fraction)) + " %";
}

// The error of a log ratio, as the percent it moves the ratio by.
double ErrorPercent(double logError) { return std::expm1(logError); }

// Gives the fixed keys JSON writes under "stopped_by", so a script need not read translated words.
// A value outside the listed enumerators falls through the switch and is written as "lost".
const char* EndKey(AgainstEnd end) {
    switch (end) {
        case AgainstEnd::Precision: return "precision";
        case AgainstEnd::TimeBudget: return "time_budget";
        case AgainstEnd::MaxPairs: return "max_pairs";
        case AgainstEnd::Cancelled: return "cancelled";
        case AgainstEnd::Lost: return "lost";
        case AgainstEnd::Refused: return "refused";
    }
    return "lost";
}

// The step's instructions in both builds: the exact change, or why they
// were not counted (this build's reason, else the other's).
void AddInstructionCells(const AgainstStep& s, std::vector<Cell>& row) {
    // Makes one build's instruction count into a numeric cell with no shown text. The cell is
    // empty when that build has no instruction record or its run did not end in a count.
    const auto count = [](const std::optional<engine::StepInstructions>& in) -> Cell {
        if (!in || in->status != engine::InstructionStatus::Counted) return {};
        return {"", static_cast<double>(in->counts.ir)};
    };
    // The shown cell takes the first case that applies: the comparison's verdict with its ratio
    // and tone; this build's reason when its run was not counted; the other build's status, marked
    // as the other's; else nothing. When this build counted but the other did not, the second
    // branch is passed over and the third shows the other's reason.
    if (s.instructionChange) {
        const engine::InstructionVerdict v = s.instructionChange->verdict;
        row.push_back({InstructionVerdictText(*s.instructionChange), s.instructionChange->Ratio(), ToneOf(v)});
    } else if (s.thisInstructions && s.thisInstructions->status != engine::InstructionStatus::Counted) {
        row.push_back({InstructionStatusText(*s.thisInstructions), std::nullopt});
    } else if (s.otherInstructions) {
        row.push_back({Say("other build: {}", InstructionStatusText(*s.otherInstructions)), std::nullopt});
    } else {
        row.push_back({});
    }
    // Together with the push above, these give exactly four cells. They match the four instruction
    // columns AgainstTable adds, in their order: shown verdict, this count, other count, verdict
    // key.
    row.push_back(count(s.thisInstructions));
    row.push_back(count(s.otherInstructions));
    row.push_back({s.instructionChange ? InstructionVerdictKey(s.instructionChange->verdict) : "", std::nullopt});
}

// Writes one build's instruction run as JSON. Status and seconds are always written; the estimate
// and budget only when the run was too long; the message only when there is one. Each field of
// InstructionFields is written only when the run counted, read from the counts through the field's
// pointer to member.
nlohmann::json InstructionsJson(const engine::StepInstructions& in) {
    nlohmann::json j = {{"status", InstructionStatusKey(in.status)}, {"seconds", in.seconds}};
    if (in.status == engine::InstructionStatus::TooLong) {
        j["estimated_seconds"] = in.estimatedSeconds;
        j["budget_seconds"] = in.budgetSeconds;
    }
    if (!in.message.empty()) j["message"] = engine::ValidUtf8(in.message);
    if (in.status == engine::InstructionStatus::Counted) {
        for (const engine::InstructionField& f : engine::InstructionFields()) j[std::string(f.key)] = in.counts.*f.member;
    }
    return j;
}

}  // namespace

// Gives the decision in the words of the table and the stop line. NoChange reads as "no slowdown
// that matters", the same wording AgainstRuleLine uses for its upper-bound test. A value outside
// the enumerators reads as undecided.
std::string DecisionWord(Decision decision) {
    switch (decision) {
        case Decision::Slower: return Tr("slower");
        case Decision::Faster: return Tr("faster");
        case Decision::NoChange: return Tr("no slowdown that matters");
        case Decision::Undecided: return Tr("undecided");
    }
    return Tr("undecided");
}

// Joins the counts line, the reason the run ended and the overall decision into one line. Only
// Lost and Refused add the problem text, passed through Printable before it is shown.
std::string AgainstStopLine(const AgainstResult& r) {
    std::string why;
    switch (r.end) {
        case AgainstEnd::Precision: why = Tr("every step measured to the error needed"); break;
        case AgainstEnd::TimeBudget: why = Tr("time budget used up"); break;
        case AgainstEnd::MaxPairs: why = Tr("maximum of pairs reached"); break;
        case AgainstEnd::Cancelled: why = Tr("cancelled"); break;
        case AgainstEnd::Lost: why = Say("a measuring process was lost: {}", engine::Printable(r.problem)); break;
        case AgainstEnd::Refused:
            why = Say("the other build did not take this build's job (its protocol or steps differ): {}",
                      engine::Printable(r.problem));
            break;
    }
    return Say("{}; stopped: {}; verdict: {}", AgainstCountsLine(r), why, DecisionWord(r.overall));
}

// For example, 40 pairs in 12.34 s read as "40 pairs of measuring processes in 12.3 s", with the
// seconds rounded to one decimal.
std::string AgainstCountsLine(const AgainstResult& r) {
    return Say("{} pairs of measuring processes in {} s", r.pairs, Decimal(fmt::format("{:.1f}", r.seconds)));
}

// Spells out the decision rule with the run's own settings. With threshold t, the slower test uses
// 1 + t/2 and the no-slowdown bound uses 1 + t, so t = 0.05 shows 1.025 and 1.05. The Holm count
// is the number of steps Measured() returns. noChangeLevel and power are kept as fractions and
// shown times 100, so 0.95 reads 95.
std::string AgainstRuleLine(const AgainstResult& r) {
    const double t = r.settings.rule.threshold;
    return Say("ratio = this build / the other, per pair of processes alive together (rounds A B B A), a t "
               "interval across pairs; slower when the ratio exceeds {} and one-sided p < {} (Holm across {} "
               "steps); no slowdown that matters when the one-sided {} % upper bound is below {}; error "
               "needed {} (found with {} % power)",
               Decimal(fmt::format("{:.4g}", 1 + t / 2)), Decimal(fmt::format("{:g}", r.settings.rule.alpha)),
               r.Measured().size(), Decimal(fmt::format("{:g}", 100 * r.settings.rule.noChangeLevel)),
               Decimal(fmt::format("{:.4g}", 1 + t)),
               Percent(ErrorPercent(r.sigmaNeeded)),
               Decimal(fmt::format("{:g}", 100 * r.settings.rule.power)));
}

// Builds one row per step, with eleven base columns and four more for an instruction run. The
// CsvColumn entries hold the bounds and raw values that only CSV needs.
Table AgainstTable(const AgainstResult& r) {
    Table table;
    table.columns = {TextColumn(Tr("step"), "step"),
                     NumberColumn(Tr("this ms"), "this_ms"),
                     NumberColumn(Tr("other ms"), "other_ms"),
                     NumberColumn(Say("this/other [{} %]", ShownLevelText()), "ratio"),
                     CsvColumn("ratio_low"),
                     CsvColumn("ratio_high"),
                     NumberColumn(Tr("error"), "error_percent"),
                     NumberColumn(Tr("needed"), "needed_percent"),
                     NumberColumn(Tr("pairs"), "pairs"),
                     NumberColumn(Tr("p"), "p_adjusted"),
                     TextColumn(Tr("verdict"), "verdict")};
    if (r.instructionRun) {
        table.columns.push_back(TextColumn(Tr("instructions this/other"), "instructions"));
        table.columns.push_back(CsvColumn("this_instructions"));
        table.columns.push_back(CsvColumn("other_instructions"));
        table.columns.push_back(CsvColumn("instruction_verdict"));
    }
    // The needed error is the same for every step. It is shown in each row's needed column and
    // also tones a step's own error Good when that error is at or under it.
    const double needed = ErrorPercent(r.sigmaNeeded);
    for (const AgainstStep& s : r.steps) {
        std::vector<Cell> row{{s.step->name, std::nullopt}};
        // A failed step fills only its name and "refused the bound", which lands in the this-ms
        // column. resize pads the rest with empty cells, so the row still has one cell per column.
        if (s.failure) {
            row.push_back({Tr("refused the bound"), std::nullopt});
            row.resize(table.columns.size());
            table.rows.push_back(std::move(row));
            continue;
        }
        // Takes the medians of each build's times. {:.4g} keeps four significant digits, so
        // 12.3456 shows as 12.35 while the cell keeps the full value.
        const double mine = stats::Median(s.thisMs);
        const double theirs = stats::Median(s.otherMs);
        row.push_back({Decimal(fmt::format("{:.4g}", mine)), mine});
        row.push_back({Decimal(fmt::format("{:.4g}", theirs)), theirs});
        const auto ratio = s.change.Interval();
        // When the interval is not valid, the ratio shows "n/a" and its bounds and the error stay
        // empty. The four cells still line up with ratio, ratio_low, ratio_high and error.
        if (ratio.valid) {
            row.push_back({Decimal(fmt::format("{:.4f} [{:.4f}–{:.4f}]", ratio.median, ratio.low, ratio.high)),
                           ratio.median});
            row.push_back({"", ratio.low});
            row.push_back({"", ratio.high});
            const double error = ErrorPercent(s.change.se);
            row.push_back({Percent(error), 100 * error, error <= needed ? Tone::Good : Tone::Neutral});
        } else {
            row.push_back({Tr("n/a"), std::nullopt});
            row.push_back({});
            row.push_back({});
            row.push_back({});
        }
        row.push_back({Percent(needed), 100 * needed});
        row.push_back({std::to_string(s.change.n), static_cast<double>(s.change.n)});
        row.push_back({Decimal(fmt::format("{:.2g}", s.decision.adjustedP)), s.decision.adjustedP});
        // A step whose output was not verified shows where it first differed, in a Bad tone, in
        // place of its decision.
        const std::string verdict =
            s.verified ? DecisionWord(s.decision.decision) : Say("listed wrongly: {}", s.firstDifference);
        row.push_back({verdict, std::nullopt, s.verified ? ToneOf(s.decision.decision) : Tone::Bad});
        if (r.instructionRun) AddInstructionCells(s, row);
        // A row already holds eleven cells, or fifteen with the instruction cells, so this resize
        // leaves a full row as it is and only pads a short one.
        row.resize(table.columns.size());
        table.rows.push_back(std::move(row));
    }
    return table;
}

namespace {

// Writes the JSON form: run-wide fields and the rule, then one object per step. A failed step
// holds only its name and its message.
void WriteJson(const AgainstResult& r, std::ostream& out) {
    nlohmann::json j;
    j["against"] = engine::ValidUtf8(r.otherProgram);
    j["bound"] = engine::ValidUtf8(r.settings.bound);
    j["pairs"] = r.pairs;
    j["seconds"] = r.seconds;
    j["stopped_by"] = EndKey(r.end);
    if (!r.problem.empty()) j["problem"] = engine::ValidUtf8(r.problem);
    j["verdict"] = DecisionKey(r.overall);
    j["rule"] = {{"threshold", r.settings.rule.threshold},
                 {"alpha", r.settings.rule.alpha},
                 {"power", r.settings.rule.power},
                 {"sigma_needed", r.sigmaNeeded}};
    nlohmann::json steps = nlohmann::json::array();
    for (const AgainstStep& s : r.steps) {
        nlohmann::json step;
        step["step"] = s.step->name;
        if (s.failure) {
            step["refused"] = engine::ValidUtf8(s.failure->message);
            steps.push_back(step);
            continue;
        }
        step["this_ms"] = s.thisMs;
        step["other_ms"] = s.otherMs;
        const auto ratio = s.change.Interval();
        // The ratio's bounds are written even when the interval is not valid, with the valid flag
        // beside them so a reader can tell.
        step["ratio"] = {{"median", ratio.median}, {"low", ratio.low}, {"high", ratio.high}, {"valid", ratio.valid}};
        step["log_ratio"] = {{"estimate", s.change.estimate}, {"se", s.change.se}, {"df", s.change.df}};
        step["p"] = s.decision.p;
        step["p_adjusted"] = s.decision.adjustedP;
        step["verdict"] = DecisionKey(s.decision.decision);
        step["verified"] = s.verified;
        if (!s.verified) step["first_difference"] = engine::ValidUtf8(s.firstDifference);
        if (s.thisInstructions) step["this_instructions"] = InstructionsJson(*s.thisInstructions);
        if (s.otherInstructions) step["other_instructions"] = InstructionsJson(*s.otherInstructions);
        if (s.instructionChange) {
            step["instructions"] = {{"ratio", s.instructionChange->Ratio()},
                                    {"verdict", InstructionVerdictKey(s.instructionChange->verdict)}};
        }
        steps.push_back(step);
    }
    j["steps"] = steps;
    // Indents by two spaces and ends with a newline. With its default error handler, dump throws
    // on a string that is not valid UTF-8; text from processes goes through ValidUtf8 before it is
    // stored.
    out << j.dump(2) << '\n';
}

}  // namespace

// JSON bypasses the document. Every other format gets one section of lines followed by one section
// holding the table.
void WriteAgainst(const AgainstResult& r, Format format, std::ostream& out) {
    if (format == Format::Json) return WriteJson(r, out);
    std::vector<std::string> lines{AgainstStopLine(r), AgainstRuleLine(r)};
    // The terminal names the other build first; Markdown sits below a heading that does.
    if (format == Format::Table) lines.insert(lines.begin(), Say("this build against {}", engine::Printable(r.otherProgram)));
    // The first section has lines and no table; the second has an empty list of lines and the
    // table.
    WriteDocument({{std::move(lines), std::nullopt}, {{}, AgainstTable(r)}}, format, out);
}

}  // namespace zandrel::reports

/*
 * Builds one self-contained HTML page for a compare report or a sweep: a heading, warnings,
 * tables, an optional SVG figure inlined into the page, and the machine context, all wrapped by
 * Page with its embedded style sheet. Each report text goes through Escape, which runs it through
 * Printable and then replaces four HTML-special characters. The tables come from the report
 * builders (LeadTable, CompareTables, SweepTables) and are rendered by HtmlTable, which drops
 * columns that are CSV-only or empty in every row.
 */
#include "reports/Html.h"

#include <fmt/core.h>

#include "engine/SafeText.h"
#include "reports/ContextFields.h"
#include "reports/RunReport.h"
#include "zandrel/Language.h"

namespace zandrel::reports {

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    // Single quotes stay as they are, so the result belongs in element text or in double-quoted
    // attributes.
    for (char c : engine::Printable(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The SVG element itself, without the XML prolog, to sit inside the page;
// every font falls back to the browser's sans serif.
std::string InlineSvg(const std::string& svg) {
    // Anything before the first "<svg", such as an XML prolog, is dropped; with no "<svg" at all
    // the figure is left empty.
    const auto start = svg.find("<svg");
    if (start == std::string::npos) return {};
    std::string out;
    const std::string attribute = "font-family=\"";
    std::size_t at = start;
    // Copies up to the closing quote of each font-family value, appends the fallback and resumes
    // at that quote, so font-family="Arial" becomes font-family="Arial, sans-serif".
    for (std::size_t found; (found = svg.find(attribute, at)) != std::string::npos;) {
        const std::size_t close = svg.find('"', found + attribute.size());
        // An unterminated attribute ends the rewrite; the append after the loop copies the rest
        // unchanged.
        if (close == std::string::npos) break;
        out.append(svg, at, close - at);
        out += ", sans-serif";
        at = close;
    }
    out.append(svg, at);
    return out;
}

// A cell's class: its tone stands out, text columns align left.
std::string CellClass(const Cell& cell, const Column& column) {
    switch (cell.tone) {
        case Tone::Bad: return " class=\"bad\"";
        case Tone::Good: return " class=\"good\"";
        case Tone::Neutral: break;
    }
    // Tone takes precedence over alignment: a good or bad text cell loses the text class and
    // aligns right, as the style sheet's default for cells.
    return column.leftAligned ? " class=\"text\"" : "";
}

// A table; columns empty in every row are left out. A detail table may be
// wider than the window and scroll sideways on its own.
std::string HtmlTable(const Table& table, bool scrolls = true) {
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].csvOnly) continue;
        for (const auto& row : table.rows) {
            // Each row needs a cell for every column, because row[c] is indexed directly. With no
            // rows, no column is shown and only an empty header row is written.
            if (!row[c].text.empty()) {
                shown.push_back(c);
                break;
            }
        }
    }
    std::string html =
        "<h2>" + Escape(table.title) + "</h2>\n<div" + (scrolls ? " class=\"wide\"" : "") + "><table>\n<tr>";
    for (std::size_t c : shown) html += "<th>" + Escape(table.columns[c].title) + "</th>";
    html += "</tr>\n";
    for (const auto& row : table.rows) {
        html += "<tr>";
        for (std::size_t c : shown) {
            html += fmt::format("<td{}>{}</td>", CellClass(row[c], table.columns[c]), Escape(row[c].text));
        }
        html += "</tr>\n";
    }
    return html + "</table></div>\n";
}

std::string Context(const engine::MachineContext& c) {
    std::string html = "<h2>" + Escape(Tr("Machine")) + "</h2>\n<table class=\"context\">\n";
    for (const ContextField& f : ContextFields()) {
        // Only fields flagged decimals, such as the load average, pass their text through Decimal.
        const std::string text = f.decimals ? Decimal(f.text(c)) : f.text(c);
        // Labels are stored untranslated, marked with N_, and are translated here by Tr at output
        // time.
        html += "<tr><th>" + Escape(Tr(f.label)) + "</th><td>" + Escape(text) + "</td></tr>\n";
    }
    return html + "</table>\n";
}

// A list of what the reader should know before trusting the numbers.
std::string Warnings(const std::vector<std::string>& lines) {
    // With no warnings, no empty list is written.
    if (lines.empty()) return {};
    std::string html = "<ul class=\"warnings\">\n";
    for (const std::string& line : lines) html += "<li>" + Escape(line) + "</li>\n";
    return html + "</ul>\n";
}

std::string Page(const std::string& title, const std::string& body) {
    // Only German is declared "de"; every other output language is declared "en".
    return "<!DOCTYPE html>\n<html lang=\"" +
           std::string(OutputLanguage() == Language::German ? "de" : "en") +
           "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escape(title) +
           "</title>\n<style>\n"
           "body{font-family:sans-serif;margin:2em;color:#111}p,ul{max-width:60em}\n"
           "h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.6em}\n"
           "table{border-collapse:collapse;font-size:.85em}\n"
           "th,td{border:1px solid #bbb;padding:.25em .5em;text-align:right}\n"
           "th{background:#eef}td{white-space:nowrap}.text{text-align:left;white-space:normal;min-width:14em}"
           "\n"
           ".wide{overflow-x:auto}\n"
           ".context td,.context th{text-align:left}\n"
           ".bad{background:#fcc;font-weight:bold}.good{background:#cfc;font-weight:bold}"
           ".warnings{color:#800}"
           "\n"
           "figure{margin:1em 0}svg{max-width:100%;height:auto}\n"
           "</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace

std::string CompareHtml(const CompareReport& report, const std::optional<std::string>& chartSvg) {
    // What a learner reads first: each step, its time, its speedup and why,
    // and the chart; the detail after it.
    std::string body = "<h1>" + Escape(Tr("zandrel: what each step buys")) + "</h1>\n<p>" +
                       Escape(StopLine(report.result)) + "</p>\n";
    body += Warnings(CompareWarnings(report));
    body += HtmlTable(LeadTable(report.result), false);
    // Without a chart, the page goes straight from the lead table to the details.
    if (chartSvg) body += "<figure>" + InlineSvg(*chartSvg) + "</figure>\n";
    body += "<h2>" + Escape(Tr("Details")) + "</h2>\n<p>" + Escape(MethodLine(report.result)) + "</p>\n";
    for (const Table& table : CompareTables(report)) body += HtmlTable(table);
    // The instruction note appears only when the report has an instruction baseline.
    if (!report.instructionBaseline.empty()) body += "<p>" + Escape(InstructionAgreementNote()) + "</p>\n";
    body += Context(report.result.context);
    // The page title is not translated, while the headings go through Tr.
    return Page("zandrel-cli compare", body);
}

std::string SweepHtml(const engine::SweepResult& sweep, const std::optional<std::string>& plotSvg) {
    std::string body = "<h1>" + Escape(Tr("zandrel: run time by bound")) + "</h1>\n";
    body +=
        "<p>" +
        Escape(
            Tr("Two growth models per step: a power law of the bound, and a constant plus a cost per counted "
               "pass (least squares).")) +
        "</p>\n" + Warnings(SweepWarnings(sweep));
    if (plotSvg) body += "<figure>" + InlineSvg(*plotSvg) + "</figure>\n";
    for (const Table& table : SweepTables(sweep)) body += HtmlTable(table);
    body += Context(sweep.context);
    return Page("zandrel-cli sweep", body);
}

}  // namespace zandrel::reports

#include "reports/Table.h"

#include <fmt/core.h>

#include <algorithm>

namespace zandrel::reports {

namespace {

// Display width of a UTF-8 text: its characters, not its bytes.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string MarkdownCell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

}  // namespace

Column TextColumn(std::string title, std::string key, bool optional) {
    return {std::move(title), std::move(key), Kind::Text, true, optional, false};
}

Column NumberColumn(std::string title, std::string key, bool optional) {
    return {std::move(title), std::move(key), Kind::Number, false, optional, false};
}

Column CsvColumn(std::string key) { return {"", std::move(key), Kind::Number, false, true, true}; }

std::vector<std::size_t> ShownColumns(const Table& table) {
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const Column& column = table.columns[c];
        if (column.csvOnly) continue;
        const bool any = std::any_of(table.rows.begin(), table.rows.end(),
                                     [&](const auto& row) { return c < row.size() && !row[c].text.empty(); });
        if (!column.optional || any) shown.push_back(c);
    }
    return shown;
}

void WriteAligned(const Table& table, std::ostream& out, int gap) {
    const std::vector<std::size_t> shown = ShownColumns(table);
    std::vector<std::size_t> widths;
    for (std::size_t c : shown) widths.push_back(Width(table.columns[c].title));
    for (const auto& row : table.rows) {
        for (std::size_t k = 0; k < shown.size(); ++k)
            widths[k] = std::max(widths[k], Width(row[shown[k]].text));
    }
    auto line = [&](auto cellText) {
        std::string text;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::string cell = cellText(shown[k]);
            const std::string pad(widths[k] - Width(cell), ' ');
            if (k > 0) text += std::string(static_cast<std::size_t>(gap), ' ');
            text += table.columns[shown[k]].leftAligned ? cell + pad : pad + cell;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    line([&](std::size_t c) { return table.columns[c].title; });
    for (const auto& row : table.rows) line([&](std::size_t c) { return row[c].text; });
}

void WriteMarkdown(const Table& table, std::ostream& out) {
    const std::vector<std::size_t> shown = ShownColumns(table);
    std::string header = "|";
    std::string rule = "|";
    for (std::size_t c : shown) {
        header += " " + MarkdownCell(table.columns[c].title) + " |";
        rule += table.columns[c].leftAligned ? "---|" : "---:|";
    }
    out << header << '\n' << rule << '\n';
    for (const auto& row : table.rows) {
        std::string text = "|";
        for (std::size_t c : shown) text += " " + MarkdownCell(row[c].text) + " |";
        out << text << '\n';
    }
}

void WriteCsv(const Table& table, std::ostream& out) {
    std::string header;
    for (const Column& c : table.columns) header += (header.empty() ? "" : ",") + c.key;
    out << header << '\n';
    for (const auto& row : table.rows) {
        std::string text;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const Cell& cell = row[c];
            std::string field;
            if (cell.value) {
                field = FullPrecision(*cell.value);
            } else if (table.columns[c].kind == Kind::Text || !cell.text.empty()) {
                field = CsvField(cell.text);
            } else {
                field = cell.text;
            }
            text += (c == 0 ? "" : ",") + field;
        }
        out << text << '\n';
    }
}

std::string CsvField(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string FullPrecision(double value) { return fmt::format("{}", value); }

}  // namespace zandrel::reports

/*
 * Lays a TextTable out as aligned plain text or as a Markdown table, drops columns with no
 * content, and quotes CSV fields. WithoutEmptyColumns and WriteAligned take the header's columns
 * and ignore cells past them. A column without an alignment flag is right aligned.
 */
#include "TextTable.h"

#include <algorithm>

namespace zandrel::cli {

namespace {

bool Left(const TextTable& table, std::size_t column) {
    return column < table.left.size() && table.left[column];
}

// Display width of a UTF-8 text: its characters, not its bytes.
std::size_t Width(const std::string& text) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so "Gerät" is 6 bytes but has width 5.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string MarkdownCell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        // A backslash goes before each bar, so "a|b" becomes "a\|b".
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

}  // namespace

TextTable WithoutEmptyColumns(TextTable table) {
    // A column is kept when any row has a non-empty cell in it. A header alone does not keep it,
    // and a row whose kept cells are all gone stays as an empty row.
    std::vector<bool> shown(table.header.size(), false);
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size() && c < shown.size(); ++c)
            shown[c] = shown[c] || !row[c].empty();
    }
    TextTable kept{std::move(table.title), {}, {}, {}};
    for (std::size_t c = 0; c < shown.size(); ++c) {
        if (!shown[c]) continue;
        kept.header.push_back(table.header[c]);
        kept.left.push_back(Left(table, c));
    }
    for (const auto& row : table.rows) {
        kept.rows.emplace_back();
        for (std::size_t c = 0; c < row.size() && c < shown.size(); ++c) {
            if (shown[c]) kept.rows.back().push_back(row[c]);
        }
    }
    return kept;
}

void WriteAligned(const TextTable& table, std::ostream& out, int gap) {
    std::vector<std::size_t> widths;
    for (const auto& h : table.header) widths.push_back(Width(h));
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], Width(row[c]));
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            // This cannot underflow, because widths[c] already covers this cell and the header.
            // With widths 5 and 3 and a gap of 2, the right-aligned cells "ab" and "7" give "   ab
            // 7".
            const std::string pad(widths[c] - Width(cells[c]), ' ');
            if (c > 0) text += std::string(static_cast<std::size_t>(gap), ' ');
            text += Left(table, c) ? cells[c] + pad : pad + cells[c];
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    line(table.header);
    for (const auto& row : table.rows) line(row);
}

void WriteMarkdownTable(const TextTable& table, std::ostream& out) {
    std::string header = "|";
    std::string rule = "|";
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        header += " " + MarkdownCell(table.header[c]) + " |";
        // Right-aligned columns get the colon on the right. Rows are written with all their cells
        // and are not cut to the header's length.
        rule += Left(table, c) ? "---|" : "---:|";
    }
    out << header << '\n' << rule << '\n';
    for (const auto& row : table.rows) {
        std::string text = "|";
        for (const auto& cell : row) text += " " + MarkdownCell(cell) + " |";
        out << text << '\n';
    }
}

std::string CsvField(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Each quote is doubled, so a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace zandrel::cli

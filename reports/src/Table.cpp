#include "reports/Table.h"

#include <fmt/core.h>

#include <algorithm>

namespace zandrel::reports {

namespace {

std::size_t Width(const std::string& text) { return DisplayWidth(text); }

// A wrapping column keeps at least this many bytes, however wide the others.
constexpr std::size_t kNarrowestWrap = 24;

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
    WriteAligned(table, out, TextLayout{gap, false, 0, false});
}

void WriteAligned(const Table& table, std::ostream& out, const TextLayout& layout) {
    std::vector<std::size_t> shown = ShownColumns(table);
    if (layout.brief && layout.width > 0) {
        std::erase_if(shown, [&](std::size_t c) { return !table.columns[c].brief; });
        // The wrapped texts of a row share one last column, so nothing is
        // padded after them: "why / error".
        std::vector<std::size_t> wrapped;
        std::erase_if(shown, [&](std::size_t c) {
            if (!table.columns[c].wraps) return false;
            wrapped.push_back(c);
            return true;
        });
        if (wrapped.size() > 1) {
            Table merged{table.title, {}, {}};
            for (std::size_t c : shown) merged.columns.push_back(table.columns[c]);
            Column last = table.columns[wrapped.front()];
            for (std::size_t i = 1; i < wrapped.size(); ++i)
                last.title += " / " + table.columns[wrapped[i]].title;
            merged.columns.push_back(last);
            for (const auto& row : table.rows) {
                std::vector<Cell> cells;
                for (std::size_t c : shown) cells.push_back(row[c]);
                Cell joined;
                for (std::size_t c : wrapped) {
                    if (row[c].text.empty()) continue;
                    joined.text += (joined.text.empty() ? "" : "; ") + row[c].text;
                    if (joined.tone == Tone::Neutral) joined.tone = row[c].tone;
                }
                cells.push_back(std::move(joined));
                merged.rows.push_back(std::move(cells));
            }
            for (Column& column : merged.columns) column.optional = false;
            WriteAligned(merged, out, layout);
            return;
        }
        shown.insert(shown.end(), wrapped.begin(), wrapped.end());
    }
    std::vector<std::size_t> widths;
    for (std::size_t c : shown) widths.push_back(Width(table.columns[c].title));
    for (const auto& row : table.rows) {
        for (std::size_t k = 0; k < shown.size(); ++k)
            widths[k] = std::max(widths[k], Width(row[shown[k]].text));
    }
    const auto gap = static_cast<std::size_t>(layout.gap);
    std::vector<bool> wraps(shown.size(), false);
    if (layout.brief && layout.width > 0) {
        for (std::size_t k = 0; k < shown.size(); ++k) wraps[k] = table.columns[shown[k]].wraps;
    }
    // The lines of the table with the wrapping columns at most `budget` bytes wide.
    const auto render = [&](std::size_t budget) {
        std::vector<std::size_t> w = widths;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (wraps[k]) w[k] = 0;
        }
        std::vector<std::string> lines;
        const auto emit = [&](const std::vector<std::string>& cells, const std::vector<Tone>& tones) {
            std::string text;
            for (std::size_t k = 0; k < shown.size(); ++k) {
                const std::string& cell = cells[k];
                const std::size_t width = Width(cell);
                const std::string pad(w[k] > width ? w[k] - width : 0, ' ');
                const std::string shownCell = layout.colour ? Coloured(cell, tones[k]) : cell;
                if (k > 0) text += std::string(gap, ' ');
                text += table.columns[shown[k]].leftAligned ? shownCell + pad : pad + shownCell;
            }
            while (!text.empty() && text.back() == ' ') text.pop_back();
            lines.push_back(std::move(text));
        };
        // A row is as many lines as its longest wrapped cell.
        std::vector<std::pair<std::vector<std::vector<std::string>>, std::vector<Tone>>> rows;
        const auto row = [&](auto cellText, auto cellTone) {
            std::vector<std::vector<std::string>> cellLines(shown.size());
            std::vector<Tone> tones;
            // One wrapped column, last: it gets what this row's other cells
            // leave, counted in bytes.
            std::size_t rowBudget = budget;
            if (std::count(wraps.begin(), wraps.end(), true) == 1 && wraps.back()) {
                std::size_t used = 0;
                for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
                    const std::string text = cellText(shown[k]);
                    used += widths[k] + (text.size() - Width(text)) + gap;
                }
                rowBudget = std::min(budget, layout.width > used ? layout.width - used : 0);
                rowBudget = std::max(rowBudget, kNarrowestWrap);
            }
            for (std::size_t k = 0; k < shown.size(); ++k) {
                const std::string text = cellText(shown[k]);
                cellLines[k] = wraps[k] ? WrapWords(text, rowBudget) : std::vector<std::string>{text};
                if (cellLines[k].empty()) cellLines[k].emplace_back();
                for (const std::string& l : cellLines[k]) w[k] = std::max(w[k], Width(l));
                tones.push_back(cellTone(shown[k]));
            }
            rows.emplace_back(std::move(cellLines), std::move(tones));
        };
        row([&](std::size_t c) { return table.columns[c].title; }, [](std::size_t) { return Tone::Neutral; });
        for (const auto& r : table.rows) {
            row([&](std::size_t c) { return r[c].text; }, [&](std::size_t c) { return r[c].tone; });
        }
        for (const auto& [cellLines, tones] : rows) {
            std::size_t height = 1;
            for (const auto& l : cellLines) height = std::max(height, l.size());
            for (std::size_t i = 0; i < height; ++i) {
                std::vector<std::string> cells;
                for (const auto& l : cellLines) cells.push_back(i < l.size() ? l[i] : std::string());
                emit(cells, tones);
            }
        }
        return lines;
    };
    std::vector<std::string> lines;
    if (std::find(wraps.begin(), wraps.end(), true) == wraps.end()) {
        lines = render(0);
    } else {
        // Bytes, not characters, are what the narrowest tools count: narrow
        // the wrapped text until the widest line's bytes fit.
        std::size_t budget = layout.width;
        for (;;) {
            lines = render(budget);
            std::size_t widest = 0;
            for (const std::string& line : lines) widest = std::max(widest, StripColour(line).size());
            if (widest <= layout.width || budget <= kNarrowestWrap) break;
            const std::size_t over = widest - layout.width;
            budget = budget > kNarrowestWrap + over ? budget - over : kNarrowestWrap;
        }
    }
    for (const std::string& line : lines) out << line << '\n';
}

std::string StripColour(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {
            while (i < text.size() && text[i] != 'm') ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

std::vector<std::string> WrapWords(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? text.size() : blank + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent) {
    std::string out;
    const std::string blanks(indent, ' ');
    const std::vector<std::string> first = WrapWords(text, width);
    if (first.empty()) return "\n";
    out += first.front() + '\n';
    // The rest again, narrower by the indent.
    std::string rest;
    for (std::size_t i = 1; i < first.size(); ++i) rest += (rest.empty() ? "" : " ") + first[i];
    for (const std::string& line : WrapWords(rest, width > indent ? width - indent : width)) {
        out += blanks + line + '\n';
    }
    return out;
}

std::string Coloured(const std::string& text, Tone tone) {
    if (text.empty()) return text;
    switch (tone) {
        case Tone::Good: return "\x1b[32m" + text + "\x1b[0m";
        case Tone::Bad: return "\x1b[31m" + text + "\x1b[0m";
        case Tone::Neutral: break;
    }
    return text;
}

std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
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
            } else if (!cell.csv.empty()) {
                field = CsvField(cell.csv);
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

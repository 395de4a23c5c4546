/*
 * Renders a Table as space-aligned text for a terminal, as a Markdown table or as CSV. The aligned
 * path runs WriteAligned, then ShownColumns, which drops CSV-only columns and optional ones with
 * no text. With a brief layout and a width it then runs BriefColumns, which may fold several
 * wrapping columns into one and recurse on that merged table. AlignedLines measures column widths
 * once and renders lines, wrapping the wrapping columns to a byte budget that WriteAligned narrows
 * until the widest line fits. Widths are counted in characters by DisplayWidth, while the fitting
 * loop counts bytes after StripColour removes escape codes.
 */
#include "reports/Table.h"

#include <fmt/core.h>

#include <algorithm>
#include <optional>

namespace zandrel::reports {

namespace {

// Alignment widths in this file are counted with this, in characters rather than bytes.
std::size_t Width(const std::string& text) { return DisplayWidth(text); }

// A wrapping column keeps at least this many bytes, however wide the others.
constexpr std::size_t kNarrowestWrap = 24;

// Puts a backslash before each '|' so cell text cannot end a Markdown cell early, e.g. "a|b"
// becomes "a\|b".
std::string MarkdownCell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

// The brief table's columns, the wrapping ones last. Where several wrap,
// their texts share one last column, so nothing is padded after them ("why /
// error"): that table is returned, to be written instead.
std::optional<Table> BriefColumns(const Table& table, std::vector<std::size_t>& shown) {
    // Keeps only the columns marked brief, in their shown order.
    std::erase_if(shown, [&](std::size_t c) { return !table.columns[c].brief; });
    std::vector<std::size_t> wrapped;
    // Moves the wrapping columns out of shown into wrapped; erase_if visits in order, so both
    // lists keep column order.
    std::erase_if(shown, [&](std::size_t c) {
        if (!table.columns[c].wraps) return false;
        wrapped.push_back(c);
        return true;
    });
    // With no wrapping column, or only one, nothing is merged: it goes back on the end, so the
    // caller renders the original table with its wrapping column last.
    if (wrapped.size() <= 1) {
        shown.insert(shown.end(), wrapped.begin(), wrapped.end());
        return std::nullopt;
    }
    // Column i of the merged table is shown[i] of the original, so the old indexes in shown no
    // longer apply to it.
    Table merged{table.title, {}, {}};
    for (std::size_t c : shown) merged.columns.push_back(table.columns[c]);
    // The merged column copies the first wrapping column's settings and joins the titles, e.g.
    // "why" and "error" give "why / error".
    Column last = table.columns[wrapped.front()];
    for (std::size_t i = 1; i < wrapped.size(); ++i) last.title += " / " + table.columns[wrapped[i]].title;
    merged.columns.push_back(last);
    for (const auto& row : table.rows) {
        std::vector<Cell> cells;
        for (std::size_t c : shown) cells.push_back(row[c]);
        Cell joined;
        for (std::size_t c : wrapped) {
            // Empty texts are skipped so no stray separators appear; texts "slow", "" and
            // "timeout" give "slow; timeout".
            if (row[c].text.empty()) continue;
            joined.text += (joined.text.empty() ? "" : "; ") + row[c].text;
            // The first tone that is not neutral colours the whole joined cell.
            if (joined.tone == Tone::Neutral) joined.tone = row[c].tone;
        }
        cells.push_back(std::move(joined));
        merged.rows.push_back(std::move(cells));
    }
    // Clearing optional makes ShownColumns keep every merged column in the recursive call, so the
    // columns match those built here even where one is empty in every row.
    for (Column& column : merged.columns) column.optional = false;
    // In the recursive call every column is brief and only the last wraps, so BriefColumns returns
    // nothing and the recursion stops.
    return merged;
}

// The lines of a table with its shown columns aligned, the wrapping ones
// wrapped to a budget of bytes.
class AlignedLines {
public:
    AlignedLines(const Table& table, std::vector<std::size_t> shown, const TextLayout& layout)
        : m_table(table),
          m_shown(std::move(shown)),
          m_layout(layout),
          m_gap(static_cast<std::size_t>(layout.gap)) {
        // Each shown column starts as wide as its title and grows to its widest cell in any row.
        for (std::size_t c : m_shown) m_widths.push_back(Width(m_table.columns[c].title));
        for (const auto& row : m_table.rows) {
            for (std::size_t k = 0; k < m_shown.size(); ++k)
                m_widths[k] = std::max(m_widths[k], Width(row[m_shown[k]].text));
        }
        // Wrapping applies only in the brief layout with a positive width; otherwise every column
        // keeps its full width.
        m_wraps.assign(m_shown.size(), false);
        if (m_layout.brief && m_layout.width > 0) {
            for (std::size_t k = 0; k < m_shown.size(); ++k) m_wraps[k] = m_table.columns[m_shown[k]].wraps;
        }
        // Titles are built for every table column, not only the shown ones, so m_titles can be
        // indexed by column number like any row.
        for (const Column& column : m_table.columns) {
            Cell title;
            title.text = column.title;
            m_titles.push_back(std::move(title));
        }
    }

    // WriteAligned skips its fitting loop when no shown column wraps.
    bool Wraps() const { return std::find(m_wraps.begin(), m_wraps.end(), true) != m_wraps.end(); }

    // The lines with the wrapping columns at most `budget` bytes wide.
    std::vector<std::string> Render(std::size_t budget) const {
        // Wrapping columns start at zero width and grow in Wrapped to their widest wrapped line
        // over all rows, the title included; other columns keep their measured width.
        std::vector<std::size_t> w = m_widths;
        for (std::size_t k = 0; k < m_shown.size(); ++k) {
            if (m_wraps[k]) w[k] = 0;
        }
        // Every row is wrapped before any is written: a wrapped column is as
        // wide as its widest line in any row.
        std::vector<RowLines> rows;
        // The header is wrapped like a row, so a long title can also span several lines.
        rows.push_back(Wrapped(m_titles, budget, w));
        for (const auto& row : m_table.rows) rows.push_back(Wrapped(row, budget, w));
        std::vector<std::string> lines;
        for (const auto& [cellLines, tones] : rows) {
            // A row takes as many lines as its tallest cell; shorter cells are filled with empty
            // strings in the lower lines.
            std::size_t height = 1;
            for (const auto& l : cellLines) height = std::max(height, l.size());
            for (std::size_t i = 0; i < height; ++i) {
                std::vector<std::string> cells;
                for (const auto& l : cellLines) cells.push_back(i < l.size() ? l[i] : std::string());
                lines.push_back(Line(cells, tones, w));
            }
        }
        return lines;
    }

private:
    using RowLines = std::pair<std::vector<std::vector<std::string>>, std::vector<Tone>>;

    // One wrapped column, last: it gets what this row's other cells leave,
    // counted in bytes.
    std::size_t RowBudget(const std::vector<Cell>& row, std::size_t budget) const {
        // A per-row budget applies only when exactly one column wraps and it is the last shown;
        // otherwise the shared budget is returned unchanged.
        if (std::count(m_wraps.begin(), m_wraps.end(), true) != 1 || !m_wraps.back()) return budget;
        std::size_t used = 0;
        for (std::size_t k = 0; k + 1 < m_shown.size(); ++k) {
            const std::string& text = row[m_shown[k]].text;
            // Each earlier column costs its width, plus the extra bytes its multibyte characters
            // take in this row, plus the gap. Example: widths 10 and 6, gap 2, all ASCII, give
            // used = 20, so with a layout width of 80 the last column gets min(budget, 60).
            used += m_widths[k] + (text.size() - Width(text)) + m_gap;
        }
        // When the other columns already exceed the layout width this is 0, and the floor on the
        // next line still leaves kNarrowestWrap.
        const std::size_t rowBudget = std::min(budget, m_layout.width > used ? m_layout.width - used : 0);
        return std::max(rowBudget, kNarrowestWrap);
    }

    // A row's cells as lines: as many as its longest wrapped cell; `w` grows to fit them.
    RowLines Wrapped(const std::vector<Cell>& row, std::size_t budget, std::vector<std::size_t>& w) const {
        std::vector<std::vector<std::string>> cellLines(m_shown.size());
        std::vector<Tone> tones;
        const std::size_t rowBudget = RowBudget(row, budget);
        for (std::size_t k = 0; k < m_shown.size(); ++k) {
            const std::string& text = row[m_shown[k]].text;
            // A non-wrapping cell stays one line. A wrapped one splits at spaces into lines of at
            // most rowBudget bytes, though a single longer word keeps a line of its own.
            cellLines[k] = m_wraps[k] ? WrapWords(text, rowBudget) : std::vector<std::string>{text};
            // Empty text wraps to no lines, so one empty line is added to keep the cell at least
            // one line tall.
            if (cellLines[k].empty()) cellLines[k].emplace_back();
            // w is shared by all rows, so each column grows to its widest line seen in any row.
            for (const std::string& l : cellLines[k]) w[k] = std::max(w[k], Width(l));
            tones.push_back(row[m_shown[k]].tone);
        }
        return {std::move(cellLines), std::move(tones)};
    }

    std::string Line(const std::vector<std::string>& cells, const std::vector<Tone>& tones,
                     const std::vector<std::size_t>& w) const {
        std::string text;
        // Cells are joined with m_gap spaces, and trailing padding is trimmed afterwards, so a
        // line ends at its last visible character.
        for (std::size_t k = 0; k < m_shown.size(); ++k) {
            const std::string& cell = cells[k];
            const std::size_t width = Width(cell);
            // Padding is counted in characters, so a cell with multibyte text lines up with ASCII
            // cells.
            const std::string pad(w[k] > width ? w[k] - width : 0, ' ');
            // Colouring comes after measuring, so escape codes never count toward the width.
            const std::string shownCell = m_layout.colour ? Coloured(cell, tones[k]) : cell;
            if (k > 0) text += std::string(m_gap, ' ');
            // Left-aligned columns pad after the text, the others before it.
            text += m_table.columns[m_shown[k]].leftAligned ? shownCell + pad : pad + shownCell;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // Held by reference, so the table and layout must outlive this object; WriteAligned uses it
    // only within its own call.
    const Table& m_table;
    std::vector<std::size_t> m_shown;
    const TextLayout& m_layout;
    std::size_t m_gap;
    std::vector<std::size_t> m_widths;  // of each shown column, unwrapped
    std::vector<bool> m_wraps;          // per shown column
    std::vector<Cell> m_titles;         // the header, as a row
};

}  // namespace

Column TextColumn(std::string title, std::string key, bool optional) {
    return {std::move(title), std::move(key), Kind::Text, true, optional, false};
}

Column NumberColumn(std::string title, std::string key, bool optional) {
    return {std::move(title), std::move(key), Kind::Number, false, optional, false};
}

// Untitled, so only its key names it, in the CSV header.
Column CsvColumn(std::string key) { return {"", std::move(key), Kind::Number, false, true, true}; }

// Returns the columns for aligned and Markdown output as indexes into table.columns: CSV-only
// columns never, optional ones only when some row has text in them.
std::vector<std::size_t> ShownColumns(const Table& table) {
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const Column& column = table.columns[c];
        if (column.csvOnly) continue;
        // A row shorter than the column count counts as empty there instead of being indexed past
        // its end.
        const bool any = std::any_of(table.rows.begin(), table.rows.end(),
                                     [&](const auto& row) { return c < row.size() && !row[c].text.empty(); });
        if (!column.optional || any) shown.push_back(c);
    }
    return shown;
}

void WriteAligned(const Table& table, std::ostream& out, int gap) {
    // Keeps the given gap with every other setting off or zero, so nothing wraps.
    WriteAligned(table, out, TextLayout{gap, false, 0, false});
}

void WriteAligned(const Table& table, std::ostream& out, const TextLayout& layout) {
    std::vector<std::size_t> shown = ShownColumns(table);
    // A brief layout with a width may swap in a merged table, which the recursive call renders
    // with the same layout.
    if (layout.brief && layout.width > 0) {
        if (const std::optional<Table> merged = BriefColumns(table, shown)) {
            WriteAligned(*merged, out, layout);
            return;
        }
    }
    const AlignedLines aligned(table, std::move(shown), layout);
    std::vector<std::string> lines;
    if (!aligned.Wraps()) {
        // With no wrapping column the budget is unused, so 0 is passed.
        lines = aligned.Render(0);
    } else {
        // Bytes, not characters, are what the narrowest tools count: narrow
        // the wrapped text until the widest line's bytes fit.
        std::size_t budget = layout.width;
        // Each pass wraps again at the current budget, measures the widest line in bytes without
        // colour codes, and lowers the budget by the overshoot, stopping when the lines fit or the
        // budget reaches kNarrowestWrap. Example: width 80 with a widest line of 96 bytes lowers
        // the budget from 80 to 64.
        for (;;) {
            lines = aligned.Render(budget);
            std::size_t widest = 0;
            for (const std::string& line : lines) widest = std::max(widest, StripColour(line).size());
            if (widest <= layout.width || budget <= kNarrowestWrap) break;
            const std::size_t over = widest - layout.width;
            budget = budget > kNarrowestWrap + over ? budget - over : kNarrowestWrap;
        }
    }
    for (const std::string& line : lines) out << line << '\n';
}

// Drops each ESC and everything up to and including the next 'm', the form of the codes Coloured
// writes; an ESC with no later 'm' drops the rest of the text.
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

// Greedy wrap by bytes: words split at spaces, runs of spaces collapse, and a word starts a new
// line when adding it after a space would pass width. Example: "aa bb cc" at width 5 gives "aa bb"
// and "cc". Empty or all-space text gives no lines.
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

// Wraps with a hanging indent: the first line at full width, then the rest at width minus indent,
// each prefixed by indent spaces; every line ends in a newline, and empty text gives a single
// newline.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent) {
    std::string out;
    const std::string blanks(indent, ' ');
    const std::vector<std::string> first = WrapWords(text, width);
    if (first.empty()) return "\n";
    out += first.front() + '\n';
    // The rest again, narrower by the indent.
    std::string rest;
    // The remaining lines are joined back into one text so they flow again at the narrower width.
    for (std::size_t i = 1; i < first.size(); ++i) rest += (rest.empty() ? "" : " ") + first[i];
    // When indent is not less than width, the full width is used rather than zero.
    for (const std::string& line : WrapWords(rest, width > indent ? width - indent : width)) {
        out += blanks + line + '\n';
    }
    return out;
}

// Wraps text in an ANSI green or red code followed by a reset; a neutral tone and empty text come
// back unchanged.
std::string Coloured(const std::string& text, Tone tone) {
    if (text.empty()) return text;
    switch (tone) {
        case Tone::Good: return "\x1b[32m" + text + "\x1b[0m";
        case Tone::Bad: return "\x1b[31m" + text + "\x1b[0m";
        case Tone::Neutral: break;
    }
    return text;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), one per character, e.g. the
// two bytes of "é" count 1.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Uses the same shown columns as the aligned text, but with no merging, wrapping or colour; each
// column's alignment goes into the rule row as ---| or ---:|.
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

// Writes every column, CSV-only and optional ones included, under a header of keys. Each field
// takes the first that applies: the numeric value at full precision, the csv text quoted, the
// display text quoted when the column is text or the text is not empty, or else an empty field.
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
                // Here the cell is an empty number, so the field stays empty and unquoted.
                field = cell.text;
            }
            text += (c == 0 ? "" : ",") + field;
        }
        out << text << '\n';
    }
}

// Always quotes and doubles each inner quote, e.g. a"b becomes "a""b", so commas and newlines
// inside need no separate check.
std::string CsvField(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// fmt's default format for a double gives the shortest text that reads back as the same value,
// e.g. 0.1 stays 0.1.
std::string FullPrecision(double value) { return fmt::format("{}", value); }

}  // namespace zandrel::reports

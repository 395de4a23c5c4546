#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::reports {

/// How a value reads: good (faster, verified), bad (slower, a wrong listing)
/// or neither. Reports colour by it, never by the words shown.
enum class Tone { Neutral, Good, Bad };

/// One value of a record: the text a table shows, and the full-precision
/// number behind it where there is one (for CSV), with its tone.
struct Cell {
    std::string text;             ///< as shown; "" where the record has no value
    std::optional<double> value;  ///< the number, at full precision
    Tone tone = Tone::Neutral;
    /// What CSV writes where it differs from the shown text (a step's key
    /// beside the name shown in the output language); "" for the text.
    std::string csv = {};
};

/// What a column holds: text (left aligned, quoted in CSV) or numbers
/// (right aligned, written bare in CSV).
enum class Kind { Text, Number };

struct Column {
    std::string title;  ///< header in the aligned table, Markdown and HTML
    std::string key;    ///< header in CSV (and the JSON key where there is one)
    Kind kind = Kind::Number;
    bool leftAligned = false;  ///< text columns are; a number-like text column may be right aligned
    bool optional = false;     ///< left out of shown tables when every value is empty
    bool csvOnly = false;      ///< a value only CSV carries (e.g. an interval's ends)
    bool brief = false;        ///< one of the few a terminal shows by default (TextLayout::brief)
    bool wraps = false;        ///< long text the brief table wraps at blanks to fit its width
};

/// A titled table of records, one column list shared by every writer.
struct Table {
    std::string title;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;  ///< one cell per column
};

/// A text column, left aligned.
Column TextColumn(std::string title, std::string key, bool optional = false);
/// A number column, right aligned.
Column NumberColumn(std::string title, std::string key, bool optional = false);
/// A column CSV alone writes.
Column CsvColumn(std::string key);

/// The columns a shown table (aligned text, Markdown, HTML) keeps: not CSV
/// only, and not optional with every value empty.
std::vector<std::size_t> ShownColumns(const Table& table);

/// How the aligned text is laid out.
struct TextLayout {
    int gap = 2;              ///< blanks between columns
    bool brief = false;       ///< only the brief columns, wrapping columns wrapped to fit `width`
    std::size_t width = 100;  ///< of a line, in characters, where brief
    bool colour = false;      ///< good cells green, bad ones red (ANSI escapes)
};

/// Plain text with aligned columns, `gap` blanks apart, trailing blanks trimmed.
void WriteAligned(const Table& table, std::ostream& out, int gap);
void WriteAligned(const Table& table, std::ostream& out, const TextLayout& layout);

/// Text broken at blanks into lines of at most `width` bytes, so of at most
/// as many characters, whatever tool counts them (a word longer than that
/// stands alone on its line, whole: a number is never cut).
std::vector<std::string> WrapWords(const std::string& text, std::size_t width);

/// A paragraph wrapped to `width`, later lines indented by `indent` blanks,
/// each line ended by a newline.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent = 0);

/// The ANSI escapes around a text of a tone ("" around a neutral one), and
/// a text without them.
std::string Coloured(const std::string& text, Tone tone);
std::string StripColour(const std::string& text);

/// Display width of a UTF-8 text: its characters, not its bytes.
std::size_t DisplayWidth(const std::string& text);

/// A Markdown table with "|" in cells escaped.
void WriteMarkdown(const Table& table, std::ostream& out);

/// CSV: the keys, then per row each value at full precision where the cell
/// has one, else its text, quoted (an empty number stays empty). Every
/// column, empty or not.
void WriteCsv(const Table& table, std::ostream& out);

/// A quoted CSV field, inner quotes doubled. The text must be printable already.
std::string CsvField(std::string_view text);

/// A number at full precision, as CSV and JSON write it ("0.085", "168").
std::string FullPrecision(double value);

}  // namespace zandrel::reports

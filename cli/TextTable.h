#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::cli {

/// A titled table of text cells: what the table, Markdown, CSV and HTML
/// reporters of every command write.
struct TextTable {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> left;  ///< per column: text, left aligned; numbers (and missing entries) right
};

/// The table without the columns that are empty in every row.
TextTable WithoutEmptyColumns(TextTable table);

/// Plain text with aligned columns, `gap` blanks apart, trailing blanks trimmed.
void WriteAligned(const TextTable& table, std::ostream& out, int gap);

/// A Markdown table with "|" in cells escaped.
void WriteMarkdownTable(const TextTable& table, std::ostream& out);

/// A quoted CSV field, inner quotes doubled. The text must be printable already.
std::string CsvField(std::string_view text);

}  // namespace zandrel::cli

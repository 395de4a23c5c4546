#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reports/Format.h"
#include "reports/Table.h"

namespace zandrel::reports {

/// A stretch of a report as shown: some lines of text (a stop line, a
/// heading), then a table, either of them left out.
struct Block {
    std::vector<std::string> lines;
    std::optional<Table> table;
};

/// A report as shown, in order. Reports say what they show; how each shown
/// format lays it out is written once, in WriteDocument, so a new format is
/// its name in Format.h and its case there.
using Document = std::vector<Block>;

/// The document in `format`, blocks a blank line apart:
/// - Table: lines as they are (wrapped to the width where brief), the table
///   right below them, aligned;
/// - Markdown: every line a paragraph, the table a paragraph of its own;
/// - Csv: the tables alone, a blank line apart (a report whose CSV carries
///   more, the runs of a comparison, writes its own);
/// - Json: nothing; JSON is written from the records, not from what is shown.
void WriteDocument(const Document& document, Format format, std::ostream& out, const TextLayout& layout = {});

}  // namespace zandrel::reports

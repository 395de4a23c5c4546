/*
 * Renders a Document, a sequence of blocks each with text lines and an optional table, as plain
 * text, Markdown or CSV, with a blank line between the blocks that are written. JSON writes
 * nothing here, and CSV keeps only the blocks that carry a table.
 */
#include "reports/Document.h"

namespace zandrel::reports {

namespace {

void WriteText(const Block& block, std::ostream& out, const TextLayout& layout) {
    for (const std::string& line : block.lines) {
        // Brief layout passes each line to Wrapped with the layout width and 2; otherwise lines go
        // out unchanged.
        if (layout.brief) {
            out << Wrapped(line, layout.width, 2);
        } else {
            out << line << '\n';
        }
    }
    if (block.table) WriteAligned(*block.table, out, layout);
}

void WriteMarkdownBlock(const Block& block, std::ostream& out) {
    // Lines are separated by blank lines, as Markdown paragraphs: lines "a" and "b" give
    // "a\n\nb\n".
    for (std::size_t i = 0; i < block.lines.size(); ++i) out << (i > 0 ? "\n" : "") << block.lines[i] << '\n';
    if (!block.table) return;
    // The blank line before the table is written only when text precedes it.
    if (!block.lines.empty()) out << '\n';
    WriteMarkdown(*block.table, out);
}

}  // namespace

void WriteDocument(const Document& document, Format format, std::ostream& out, const TextLayout& layout) {
    if (format == Format::Json) return;
    bool first = true;
    for (const Block& block : document) {
        if (format == Format::Csv && !block.table) continue;
        // first tracks only the blocks actually written, so skipped CSV blocks leave no extra
        // blank lines.
        if (!first) out << '\n';
        first = false;
        switch (format) {
            case Format::Table: WriteText(block, out, layout); break;
            case Format::Markdown: WriteMarkdownBlock(block, out); break;
            case Format::Csv: WriteCsv(*block.table, out); break;
            case Format::Json: break;
        }
    }
}

}  // namespace zandrel::reports

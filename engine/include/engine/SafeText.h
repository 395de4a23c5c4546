#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel::engine {

/// text with every byte sequence that is not valid UTF-8 replaced by U+FFFD,
/// so it can go into JSON and any terminal.
std::string ValidUtf8(std::string_view text);

/// ValidUtf8(text) with control characters (U+0000 ... U+001F, U+007F ...
/// U+009F) written as \xNN escapes: safe in a table, a CSV field, a Markdown
/// cell and a message line.
std::string Printable(std::string_view text);

/// Printable(text), cut after maxBytes bytes of text with "… (N bytes)" added,
/// so a message quotes a huge text by its start.
std::string Shortened(std::string_view text, std::size_t maxBytes = 40);

}  // namespace zandrel::engine

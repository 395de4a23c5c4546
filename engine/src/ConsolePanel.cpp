/*
 * Writes each item followed by a newline, gathering them in one buffer and writing it out whenever
 * it reaches 1 MiB, then writing what remains.
 */
#include "engine/ConsolePanel.h"

namespace zandrel::engine {

void ConsolePanel::WriteItems(std::ostream& out) const {
    std::string buffer;
    constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    // The buffer is below kFlushAt before each append, so this leaves room for one item of
    // kMaxItemBytes and its newline without reallocating.
    buffer.reserve(kFlushAt + ItemList::kMaxItemBytes + 1);
    m_items.ForEach([&](std::string_view item) {
        buffer.append(item);
        buffer.push_back('\n');
        if (buffer.size() >= kFlushAt) {
            if (out) out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    });
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

}  // namespace zandrel::engine

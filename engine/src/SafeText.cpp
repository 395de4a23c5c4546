/*
 * Makes arbitrary bytes fit to show. ValidUtf8 replaces each byte that does not start a
 * well-formed UTF-8 sequence with U+FFFD. Printable does the same and also writes C0 and C1
 * controls and DEL as \xNN escapes. Shortened cuts long text at a character boundary and adds the
 * original byte count. All three walk the text through ForEachSequence, which hands each valid
 * sequence, or an empty view for each bad byte, to a callback.
 */
#include "engine/SafeText.h"

#include <fmt/core.h>

#include "zandrel/Say.h"

namespace zandrel::engine {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t SequenceLength(std::string_view text) {
    // Bytes are read as unsigned, because a plain char may be signed and then comparisons against
    // 0x80 and above would fail.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1, and continuation bytes 0x80–0xBF, fall to the final else and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (text.size() < length) return 0;
    // Only the second byte has a narrowed range; for example, E0 80 80 is rejected because 0x80 is
    // below 0xA0.
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

bool IsControl(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080 ... U+009F are C2 80 ... C2 9F.
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

template <class Emit>
void ForEachSequence(std::string_view text, Emit&& emit) {
    while (!text.empty()) {
        const std::size_t length = SequenceLength(text);
        // On an invalid byte an empty view is emitted and only that byte is skipped, so the next
        // byte is examined afresh: C3 41 gives a replacement and then 'A'.
        emit(length == 0 ? std::string_view() : text.substr(0, length));
        text.remove_prefix(length == 0 ? 1 : length);
    }
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachSequence(text, [&](std::string_view s) { out += s.empty() ? kReplacement : s; });
    return out;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachSequence(text, [&](std::string_view s) {
        if (s.empty()) {
            out += kReplacement;
        } else if (IsControl(s)) {
            const auto code =
                s.size() == 1 ? static_cast<unsigned char>(s[0]) : static_cast<unsigned char>(s[1]);
            out += fmt::format("\\x{:02x}", code);
        } else {
            out += s;
        }
    });
    return out;
}

std::string Shortened(std::string_view text, std::size_t maxBytes) {
    // The output can exceed maxBytes, because escapes, replacements and the suffix all add bytes.
    if (text.size() <= maxBytes) {
        return Printable(text);
    }
    // Cut at a character boundary so the cut itself adds no replacement.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Example: with maxBytes 3 and "ab€…", where € is E2 82 AC at bytes 2 to 4, text[3] is a
    // continuation byte, so the cut moves back to 2 and only "ab" is kept.
    return Say("{}… ({} bytes)", Printable(text.substr(0, cut)), text.size());
}

}  // namespace zandrel::engine

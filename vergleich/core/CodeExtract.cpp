#include "vergleich/CodeExtract.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace zandrel::vergleich {

namespace {

bool IsIdentifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

struct Line {
    std::size_t begin;
    std::size_t end;  // the newline, or the text's end
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        lines.push_back({begin, end});
        if (newline == std::string_view::npos) break;
        begin = newline + 1;
    }
    return lines;
}

std::size_t Indentation(std::string_view text, const Line& line) {
    std::size_t i = line.begin;
    while (i < line.end && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
}

bool StartsWith(std::string_view text, const Line& line, std::string_view word) {
    return text.substr(Indentation(text, line), word.size()) == word;
}

// The offset of the brace that opens the body when the head from `from` on
// (inside as many parentheses as its start opened) goes on to one, over
// parameters on further lines, const, an initialiser list or a base class;
// npos when a ';' or '}' outside parentheses ends it first.
std::size_t BodyAfterHead(std::string_view text, std::size_t from, int parentheses) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++parentheses;
        } else if (c == ')') {
            --parentheses;
        } else if (parentheses == 0 && c == '{') {
            return i;
        } else if (parentheses <= 0 && (c == ';' || c == '}')) {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// A quote that separates digits (1'000'000) rather than opening a character literal.
bool DigitSeparator(std::string_view text, std::size_t quote) {
    std::size_t start = quote;
    while (start > 0 && IsIdentifier(text[start - 1])) --start;
    return start < quote && std::isdigit(static_cast<unsigned char>(text[start])) != 0;
}

// A quote that opens a raw string literal: R"(, or with a prefix u8R"( ...
bool RawStringQuote(std::string_view text, std::size_t quote) {
    if (quote == 0 || text[quote - 1] != 'R') return false;
    std::size_t start = quote - 1;
    while (start > 0 && IsIdentifier(text[start - 1])) --start;
    const std::string_view prefix = text.substr(start, quote - 1 - start);
    return prefix.empty() || prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L";
}

// The offset just past the brace that closes the one at `open`, or npos.
std::size_t ClosingBrace(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) return i;
        } else if (c == '/' && next == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos) return i;
            ++i;
        } else if (c == '"' && RawStringQuote(text, i)) {
            // R"delimiter( ... )delimiter"
            const std::size_t paren = text.find('(', i);
            if (paren == std::string_view::npos) return paren;
            const std::string close = ")" + std::string(text.substr(i + 1, paren - i - 1)) + "\"";
            i = text.find(close, paren);
            if (i == std::string_view::npos) return i;
            i += close.size() - 1;
        } else if (c == '"' || (c == '\'' && !DigitSeparator(text, i))) {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') ++i;
            }
            if (i >= text.size()) return std::string_view::npos;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> ExtractFunction(std::string_view source, std::string_view signature,
                                           std::string& error) {
    const std::vector<Line> lines = Lines(source);
    std::size_t found = 0;
    std::size_t line = 0;
    std::size_t body = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t start = Indentation(source, lines[k]);
        if (source.substr(start, signature.size()) != signature) continue;
        // A longer name that begins the same is another function.
        const std::size_t after = start + signature.size();
        if (!signature.empty() && IsIdentifier(signature.back()) && after < source.size() &&
            IsIdentifier(source[after])) {
            continue;
        }
        // A definition's head goes on to its body; a declaration or a call ends first.
        const auto opened = std::count(signature.begin(), signature.end(), '(') -
                            std::count(signature.begin(), signature.end(), ')');
        const std::size_t open = BodyAfterHead(source, after, static_cast<int>(opened));
        if (open != std::string_view::npos) {
            ++found;
            line = k;
            body = open;
        }
    }
    if (found != 1) {
        error = found == 0
                    ? "no definition begins with \"" + std::string(signature) + "\""
                    : std::to_string(found) + " definitions begin with \"" + std::string(signature) + "\"";
        return std::nullopt;
    }
    const std::size_t end = ClosingBrace(source, body);
    if (end == std::string_view::npos) {
        error = "the body of \"" + std::string(signature) + "\" does not close";
        return std::nullopt;
    }
    std::size_t first = line;
    while (first > 0 && StartsWith(source, lines[first - 1], "template")) --first;
    while (first > 0 && StartsWith(source, lines[first - 1], "//")) --first;
    std::size_t lastEnd = source.find('\n', end);
    if (lastEnd == std::string_view::npos) lastEnd = source.size();
    return std::string(source.substr(lines[first].begin, lastEnd - lines[first].begin));
}

}  // namespace zandrel::vergleich

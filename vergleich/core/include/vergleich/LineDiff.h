#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::vergleich {

/// What became of a line between two texts.
enum class LineChange { Same, Removed, Added };

struct DiffLine {
    LineChange change = LineChange::Same;
    std::string text;  ///< without its newline
};

/// The lines of `before` and `after` as one listing: the longest common
/// subsequence of lines kept as Same, the rest Removed (from before) or
/// Added (to after), a change's removed lines ahead of its added ones. The
/// Same and Removed lines read `before`, the Same and Added lines `after`.
std::vector<DiffLine> DiffLines(std::string_view before, std::string_view after);

/// What lines are compared by: one key for each of the lines it is given.
using LineKeys = std::function<std::vector<std::string>(const std::vector<std::string_view>& lines)>;

/// DiffLines comparing the lines by their keys rather than their text, so
/// that lines which differ only in what the keys leave out stay Same; a
/// Same line reads as `after` has it.
std::vector<DiffLine> DiffLines(std::string_view before, std::string_view after, const LineKeys& keys);

/// A part of a line: the bytes [begin, end).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// What of `line` is not in `other`, compared token by token (a name or a
/// number, or any other character but a blank) by the longest common
/// subsequence of their tokens: the spans of the tokens left over, tokens
/// with only blanks between them joined into one span.
std::vector<TextSpan> ChangedTokens(std::string_view other, std::string_view line);

/// The line each marked line of a diff replaces or is replaced by: where a
/// change removes as many lines as it adds, the k-th removed line and the
/// k-th added line are partners. The index of each line's partner in
/// `lines`, npos for a line with none.
std::vector<std::size_t> ReplacedLines(const std::vector<DiffLine>& lines);

}  // namespace zandrel::vergleich

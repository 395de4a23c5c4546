#pragma once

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

}  // namespace zandrel::vergleich

#pragma once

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

}  // namespace zandrel::vergleich

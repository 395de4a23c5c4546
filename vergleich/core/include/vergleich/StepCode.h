#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zandrel::vergleich {

/// One function of a step's search, cut from its source file at build time.
struct CodePiece {
    std::string_view step;       ///< the step's name: "dialog", "1" ... "8"
    std::string_view file;       ///< the source file, from the project's root
    std::string_view signature;  ///< what its definition begins with
    std::string_view text;       ///< the function as it stands in the file (ExtractFunction)
};

/// Every piece, in the order vergleich/StepFunctions.txt lists them.
std::span<const CodePiece> CodePieces();

/// A step's search: its functions as they stand in the sources, each after
/// a line naming its file, separated by blank lines. Empty for a step
/// whose code is not ours (the reference) or an unknown name.
std::string StepCode(std::string_view step);

}  // namespace zandrel::vergleich

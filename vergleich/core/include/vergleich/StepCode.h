#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::vergleich {

/// One function of a step's search, or one helper it relies on, cut from
/// its source file at build time.
struct CodePiece {
    std::string_view step;       ///< the step's name: "dialog", "1" ... "8"
    std::string_view file;       ///< the source file, from the project's root
    std::string_view signature;  ///< what its definition begins with
    std::string_view text;       ///< the function as it stands in the file (ExtractFunction)
    bool helper;                 ///< something the step relies on, not its own search
};

/// Every piece, in the order vergleich/StepFunctions.txt lists them (a
/// helper line once for each step it names).
std::span<const CodePiece> CodePieces();

/// A step's search: its own functions (not its helpers) as they stand in
/// the sources, each after a line naming its file, separated by blank
/// lines. Empty for a step whose code is not ours (the reference) or an
/// unknown name.
std::string StepCode(std::string_view step);

/// Something a step's search relies on: a loop, a remainder, a class.
struct StepHelper {
    std::string name;       ///< its name without class or namespace: "ForNext", "HiddenList"
    std::string_view file;  ///< the source file, from the project's root
    std::string text;       ///< its pieces (overloads) as they stand, separated by blank lines
};

/// A step's helpers in the order StepFunctions.txt lists them, the pieces
/// of one name together. Empty where the step has none or is not ours.
std::vector<StepHelper> StepHelpers(std::string_view step);

}  // namespace zandrel::vergleich

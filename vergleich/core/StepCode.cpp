#include "vergleich/StepCode.h"

namespace zandrel::vergleich {

namespace {

// Made by zandrel-step-code from StepFunctions.txt and the sources it names.
constexpr CodePiece kPieces[] = {
#include "StepCode.inc"
};

}  // namespace

std::span<const CodePiece> CodePieces() { return kPieces; }

std::string StepCode(std::string_view step) {
    std::string code;
    for (const CodePiece& piece : kPieces) {
        if (piece.step != step) continue;
        if (!code.empty()) code += "\n\n";
        code += "// ";
        code += piece.file;
        code += '\n';
        code += piece.text;
    }
    return code;
}

}  // namespace zandrel::vergleich

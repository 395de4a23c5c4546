/*
 * Serves the step code generated at build time. kPieces holds every piece; StepCode joins a step's
 * own functions into one text, each under its file's name, and StepHelpers groups a step's helpers
 * by name and file.
 */
#include "vergleich/StepCode.h"

namespace zandrel::vergleich {

namespace {

// Made by zandrel-step-code from StepFunctions.txt and the sources it names.
constexpr CodePiece kPieces[] = {
#include "StepCode.inc"
};

// "ForNext" of "void ForNext(Variant& v, ...", "ReadBound" of
// "std::int32_t Workbench::ReadBound(int command) const", "HiddenList" of
// "class HiddenList".
std::string NameOf(std::string_view signature) {
    // The name ends before the first '(' (a class has none); each separator then cuts all up to
    // its last occurrence: "std::int32_t Workbench::ReadBound" loses "std::int32_t ", then
    // "Workbench::".
    std::string_view head = signature.substr(0, signature.find('('));
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    for (std::string_view separator : {" ", "::", "&", "*"}) {
        const std::size_t last = head.rfind(separator);
        if (last != std::string_view::npos) head.remove_prefix(last + separator.size());
    }
    return std::string(head);
}

}  // namespace

std::span<const CodePiece> CodePieces() { return kPieces; }

std::string StepCode(std::string_view step) {
    std::string code;
    for (const CodePiece& piece : kPieces) {
        if (piece.step != step || piece.helper) continue;
        if (!code.empty()) code += "\n\n";
        code += "// ";
        code += piece.file;
        code += '\n';
        code += piece.text;
    }
    return code;
}

std::vector<StepHelper> StepHelpers(std::string_view step) {
    std::vector<StepHelper> helpers;
    for (const CodePiece& piece : kPieces) {
        if (piece.step != step || !piece.helper) continue;
        const std::string name = NameOf(piece.signature);
        StepHelper* helper = nullptr;
        // Pieces of one name from one file, such as overloads, go into one helper.
        for (StepHelper& h : helpers) {
            if (h.name == name && h.file == piece.file) helper = &h;
        }
        if (helper == nullptr) {
            helper = &helpers.emplace_back(StepHelper{name, piece.file, {}});
        } else {
            helper->text += "\n\n";
        }
        helper->text += piece.text;
    }
    return helpers;
}

}  // namespace zandrel::vergleich

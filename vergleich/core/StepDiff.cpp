/*
 * Builds the code view's comparison of a step with the one before it. The step's own functions are
 * diffed by keys from WithoutStepNames, which mask the step comment and the button numbers, so two
 * workbench handlers differ only in their search. Helpers are matched by name and file and diffed
 * by text; one found on a single side is listed whole as Added or Removed.
 */
#include "vergleich/StepDiff.h"

#include <array>
#include <cctype>

#include "vergleich/StepCode.h"

namespace zandrel::vergleich {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view Unindented(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// "// Step 5: ...": the comment a workbench handler begins with.
bool NamesTheStep(std::string_view line) {
    constexpr std::string_view kStep = "// Step ";
    line = Unindented(line);
    // The digit check keeps a comment such as "// Step by step" from counting.
    return line.substr(0, kStep.size()) == kStep && line.size() > kStep.size() && IsDigit(line[kStep.size()]);
}

// Every number that follows one of the prefixes replaced by '#'.
std::string WithoutButtonNumbers(std::string_view line) {
    // The handler's name and the workbench members each handler hands its button's number.
    constexpr std::array<std::string_view, 4> kPrefixes{"Command", "ReadBound(", "PanelOf(", "FinishRun("};
    std::string key;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t matched = 0;
        for (std::string_view prefix : kPrefixes) {
            // A prefix counts only when a digit follows it: "Command5_Click" becomes
            // "Command#_Click", while "CommandText" stays as it is.
            if (line.substr(i, prefix.size()) == prefix && i + prefix.size() < line.size() &&
                IsDigit(line[i + prefix.size()])) {
                matched = prefix.size();
            }
        }
        if (matched == 0) {
            key += line[i++];
            continue;
        }
        key += line.substr(i, matched);
        key += '#';
        for (i += matched; i < line.size() && IsDigit(line[i]);) ++i;
    }
    return key;
}

std::string_view FirstFile(std::string_view step) {
    for (const CodePiece& piece : CodePieces()) {
        if (piece.step == step && !piece.helper) return piece.file;
    }
    return {};
}

std::vector<DiffLine> Alone(std::string_view text, LineChange change) {
    // Diffing against the empty text splits text into lines just as DiffLines does, all Added;
    // only their mark is then replaced.
    std::vector<DiffLine> lines = DiffLines(std::string_view(), text);
    for (DiffLine& line : lines) line.change = change;
    return lines;
}

}  // namespace

std::vector<std::string> WithoutStepNames(const std::vector<std::string_view>& lines) {
    std::vector<std::string> keys;
    bool inStepComment = false;
    for (std::string_view line : lines) {
        const bool comment = Unindented(line).substr(0, 2) == "//";
        // Comment lines right after a step comment belong to it up to the first other line, and
        // all get one key, so their wording never shows as a change.
        inStepComment = NamesTheStep(line) || (inStepComment && comment);
        keys.push_back(inStepComment ? std::string("// Step #") : WithoutButtonNumbers(line));
    }
    return keys;
}

bool ShownAgainst(std::string_view previous, std::string_view step) {
    const std::string_view before = FirstFile(previous);
    // Steps without own functions have no file, so they are never shown against each other.
    return !before.empty() && before == FirstFile(step);
}

StepDiff DiffStepCode(std::string_view previous, std::string_view step) {
    StepDiff diff;
    const bool against = !previous.empty();
    // With no previous step every line is Same rather than Added, so nothing is marked.
    diff.own = against ? DiffLines(StepCode(previous), StepCode(step), WithoutStepNames)
                       : Alone(StepCode(step), LineChange::Same);
    const std::vector<StepHelper> before = against ? StepHelpers(previous) : std::vector<StepHelper>();
    const std::vector<StepHelper> after = StepHelpers(step);
    auto find = [](const std::vector<StepHelper>& helpers, const StepHelper& h) -> const StepHelper* {
        for (const StepHelper& other : helpers) {
            if (other.name == h.name && other.file == h.file) return &other;
        }
        return nullptr;
    };
    for (const StepHelper& h : after) {
        const StepHelper* old = find(before, h);
        if (old != nullptr) {
            // A helper on both sides is Same as a whole even when its lines differ; the changes
            // are in its lines.
            diff.helpers.push_back({h.name, h.file, LineChange::Same, DiffLines(old->text, h.text)});
        } else {
            const LineChange change = against ? LineChange::Added : LineChange::Same;
            diff.helpers.push_back({h.name, h.file, change, Alone(h.text, change)});
        }
    }
    // Helpers only the previous step had come after all of the step's own.
    for (const StepHelper& h : before) {
        if (find(after, h) == nullptr) {
            diff.helpers.push_back({h.name, h.file, LineChange::Removed, Alone(h.text, LineChange::Removed)});
        }
    }
    return diff;
}

}  // namespace zandrel::vergleich

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vergleich/LineDiff.h"

namespace zandrel::vergleich {

/// The keys a step's lines are compared by: what makes one workbench step
/// another besides its search is left out: the button's number
/// (Command5_Click, ReadBound(5), PanelOf(5), FinishRun(5)) and the
/// comment above a handler that names the step ("// Step 5: ...", with the
/// comment lines that follow it).
std::vector<std::string> WithoutStepNames(const std::vector<std::string_view>& lines);

/// Whether a step's code is shown against the step before it: only when
/// both are searches of one program (their own functions in one file). The
/// dialog and the workbench are two programs: a line diff of their searches
/// would only interleave two unrelated functions.
bool ShownAgainst(std::string_view previous, std::string_view step);

/// A helper of either step, against the other's of the same name.
struct HelperDiff {
    std::string name;
    std::string_view file;
    LineChange change = LineChange::Same;  ///< Added: the step's alone; Removed: the previous step's alone
    std::vector<DiffLine> lines;
};

/// A step's code against the previous step's, as the code view shows it.
struct StepDiff {
    std::vector<DiffLine> own;        ///< the step's own functions (StepCode), compared WithoutStepNames
    std::vector<HelperDiff> helpers;  ///< the step's helpers in its order, then those it no longer uses
};

/// Compares step's code with previous's; an empty previous shows the step
/// alone (every line Same). Both are step names as StepCode takes them.
StepDiff DiffStepCode(std::string_view previous, std::string_view step);

}  // namespace zandrel::vergleich

#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/Against.h"
#include "reports/Format.h"
#include "reports/Table.h"

namespace zandrel::reports {

/// The verdict's word: "slower", "faster", "no slowdown that matters", "undecided".
std::string DecisionWord(stats::Decision decision);

/// How the measuring ended, in a line.
std::string AgainstStopLine(const engine::AgainstResult& result);
/// How far it got: "12 pairs of measuring processes in 4.0 s" (the stop
/// line's start, for a measurement still running).
std::string AgainstCountsLine(const engine::AgainstResult& result);

/// The rule the verdicts follow, with its figures, in a line.
std::string AgainstRuleLine(const engine::AgainstResult& result);

/// Per step: both builds' times, the ratio this / other with its interval,
/// the error reached against the error needed, the pairs and the verdict.
Table AgainstTable(const engine::AgainstResult& result);

/// The whole report in a format; JSON carries every pair's values.
void WriteAgainst(const engine::AgainstResult& result, Format format, std::ostream& out);

}  // namespace zandrel::reports

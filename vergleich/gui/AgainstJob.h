#pragma once

#include <vector>

#include "BackgroundJob.h"
#include "CompareJob.h"
#include "engine/Against.h"

namespace zandrel::vergleich {

/// This build against another measuring program (RunAgainst, as
/// `zandrel-cli compare --against` runs it) on a thread of its own, polled
/// by the window like a CompareJob; cancelling stops after the current
/// pair's run, and what was measured is decided.
class AgainstJob final : public BackgroundJob<engine::AgainstResult> {
public:
    /// `self` makes this build's sessions (the window's factory); `other` is
    /// the other program, opened already (its Error() empty).
    AgainstJob(const SourceFactory& self, engine::MeasuringProgram other,
               std::vector<const engine::StepDef*> steps, engine::AgainstSettings settings,
               bench::NumberFormat format);
};

}  // namespace zandrel::vergleich

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundJob.h"
#include "bench/NumberFormat.h"
#include "engine/Compare.h"
#include "engine/Session.h"

namespace zandrel::vergleich {

/// Makes the session source a comparison measures with: by default fresh
/// measuring processes of this program (ProcessSource over
/// MeasuringProgram::Self); tests give sessions in their own process. The
/// source must watch `cancel`.
using SourceFactory = std::function<std::unique_ptr<engine::SessionSource>(
    const std::vector<const engine::StepDef*>& steps, const std::string& boundText,
    const bench::NumberFormat& format, const engine::CancelToken* cancel)>;

/// The measuring processes of this program, as zandrel-cli compare starts them.
SourceFactory MeasuringProcesses();

/// One comparison (RunCompare) on a thread of its own; its machine is
/// recalled before and remembered after, as zandrel-cli compare does.
class CompareJob final : public BackgroundJob<engine::CompareResult> {
public:
    /// The newest result so far is taken at most this often.
    static constexpr std::chrono::milliseconds kSnapshotEvery{200};

    CompareJob(const SourceFactory& factory, std::vector<const engine::StepDef*> steps,
               engine::CompareSettings settings, bench::NumberFormat format);
};

}  // namespace zandrel::vergleich

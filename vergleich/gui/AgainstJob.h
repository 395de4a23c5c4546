#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CompareJob.h"
#include "engine/Against.h"

namespace zandrel::vergleich {

/// This build against another measuring program (RunAgainst, as
/// `zandrel-cli compare --against` runs it) on a thread of its own, polled
/// by the window like a CompareJob.
class AgainstJob {
public:
    /// `self` makes this build's sessions (the window's factory); `other` is
    /// the other program, opened already (its Error() empty).
    AgainstJob(const SourceFactory& self, engine::MeasuringProgram other,
               std::vector<const engine::StepDef*> steps, engine::AgainstSettings settings,
               bench::NumberFormat format);
    /// Abandons the measuring and waits up to CompareJob::kEndWait for the thread.
    ~AgainstJob();
    AgainstJob(const AgainstJob&) = delete;
    AgainstJob& operator=(const AgainstJob&) = delete;

    /// Stops after the current pair's run; what was measured is decided.
    void Cancel();
    /// The newest result so far, once; nothing when there is none newer.
    std::optional<engine::AgainstResult> TakeProgress();
    /// The final result, once measuring has ended.
    std::optional<engine::AgainstResult> TakeResult();
    bool Finished() const;
    /// Why the measuring itself failed (the engine threw), or "".
    std::string Error() const;
    /// Seconds since the job started.
    double Elapsed() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zandrel::vergleich

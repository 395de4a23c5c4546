#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

/// One comparison (RunCompare) on a thread of its own, so the window stays
/// responsive. The window polls it: the newest result so far (taken at most
/// every kSnapshotEvery, so copying it costs the measurement nothing) and
/// the final one.
class CompareJob {
public:
    static constexpr std::chrono::milliseconds kSnapshotEvery{200};
    /// How long destroying a job waits for its thread after abandoning it;
    /// a thread still busy then (a counting run stops at its next item) is
    /// left to finish alone.
    static constexpr std::chrono::milliseconds kEndWait{400};

    CompareJob(const SourceFactory& factory, std::vector<const engine::StepDef*> steps,
               engine::CompareSettings settings, bench::NumberFormat format);
    /// Abandons the comparison (a measuring process is killed mid-run) and
    /// waits up to kEndWait for the thread.
    ~CompareJob();
    CompareJob(const CompareJob&) = delete;
    CompareJob& operator=(const CompareJob&) = delete;

    /// Stops after the current run and keeps what was measured.
    void Cancel();
    /// Ends at once, keeping nothing more.
    void Abandon();

    /// The newest result so far, once; nothing when there is none newer.
    std::optional<engine::CompareResult> TakeProgress();
    /// The final result, once the comparison has ended.
    std::optional<engine::CompareResult> TakeResult();
    bool Finished() const;
    /// Why the comparison itself failed (not a step: the engine threw), or "".
    std::string Error() const;
    /// Seconds since the job started.
    double Elapsed() const;

    /// Comparison threads still running in this process (a program ending
    /// with one still running must not run its static destructors under it).
    static int Running();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zandrel::vergleich

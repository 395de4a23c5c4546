/*
 * Counts a comparison's instructions on a worker thread while the window polls it. Thread and job
 * share one Shared through a shared_ptr: progress and completion are atomics, and the result is
 * handed over under the mutex. Done is set only after the result is stored, so TakeResult after
 * Finished finds it.
 */
#include "InstructionJob.h"

#include <mutex>
#include <utility>

namespace zandrel::vergleich {

struct InstructionJob::Shared {
    engine::CancelToken cancel;
    std::atomic<long> counting{-1};  // -1: calibrating
    std::atomic<bool> done{false};
    std::size_t steps = 0;
    std::mutex mutex;
    std::optional<engine::CompareResult> result;
};

InstructionJob::InstructionJob(engine::CompareResult result, engine::InstructionSettings settings,
                               bench::NumberFormat format, std::string executable)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->steps = result.steps.size();
    m_thread = std::thread([shared = m_shared, result = std::move(result), settings = std::move(settings),
                            format = std::move(format), executable = std::move(executable)]() mutable {
        engine::CountInstructions(
            result, executable, settings, format,
            [&shared](std::size_t step, std::size_t) { shared->counting = static_cast<long>(step); },
            &shared->cancel);
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
        }
        shared->done = true;
    });
}

InstructionJob::~InstructionJob() {
    // Cancelling first keeps the join from waiting for the whole count.
    Cancel();
    m_thread.join();
}

void InstructionJob::Cancel() { m_shared->cancel.Cancel(); }

bool InstructionJob::Finished() const { return m_shared->done; }

std::optional<std::size_t> InstructionJob::Counting() const {
    const long step = m_shared->counting;
    if (step < 0) return std::nullopt;
    return static_cast<std::size_t>(step);
}

std::size_t InstructionJob::Steps() const { return m_shared->steps; }

std::optional<engine::CompareResult> InstructionJob::TakeResult() {
    std::lock_guard lock(m_shared->mutex);
    // Leaves nothing behind, so a second call returns nullopt.
    return std::exchange(m_shared->result, std::nullopt);
}

}  // namespace zandrel::vergleich

#include "CompareJob.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/Context.h"
#include "engine/StepHistory.h"

namespace zandrel::vergleich {

namespace {

std::atomic<int> g_running{0};

}  // namespace

SourceFactory MeasuringProcesses() {
    return [](const std::vector<const engine::StepDef*>& steps, const std::string& boundText,
              const bench::NumberFormat& format, const engine::CancelToken* cancel) {
        return std::make_unique<engine::ProcessSource>(engine::MeasuringProgram::Self(), steps, boundText,
                                                       format, cancel);
    };
}

// What the thread and the window share; the thread keeps it alive when the
// window is gone first.
struct CompareJob::Shared {
    engine::CancelToken cancel;
    std::unique_ptr<engine::SessionSource> source;
    mutable std::mutex mutex;
    std::condition_variable ended;
    std::optional<engine::CompareResult> progress;
    std::chrono::steady_clock::time_point lastProgress{};
    std::optional<engine::CompareResult> result;
    std::string error;
    bool done = false;
};

CompareJob::CompareJob(const SourceFactory& factory, std::vector<const engine::StepDef*> steps,
                       engine::CompareSettings settings, bench::NumberFormat format)
    : m_shared(std::make_shared<Shared>()), m_start(std::chrono::steady_clock::now()) {
    m_shared->source = factory(steps, settings.bound, format, &m_shared->cancel);
    engine::RecallMachine(settings);
    ++g_running;
    m_thread = std::thread([shared = m_shared, steps = std::move(steps), settings = std::move(settings),
                            format = std::move(format)] {
        std::optional<engine::CompareResult> result;
        std::string error;
        try {
            const engine::CompareProgress progress = [&shared](const engine::CompareResult& soFar) {
                const auto now = std::chrono::steady_clock::now();
                std::lock_guard lock(shared->mutex);
                if (now - shared->lastProgress < kSnapshotEvery) return;
                shared->lastProgress = now;
                shared->progress = soFar;
            };
            result = engine::RunCompare(*shared->source, steps, settings, format, progress, &shared->cancel);
            engine::RememberMachine(*result);
            if (const auto problem = engine::KeepHistory(*result);
                result->memoryProblem == engine::CacheProblem::None) {
                result->memoryProblem = problem;
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->error = std::move(error);
            shared->done = true;
        }
        shared->ended.notify_all();
        --g_running;
    });
}

CompareJob::~CompareJob() {
    Abandon();
    std::unique_lock lock(m_shared->mutex);
    const bool ended = m_shared->ended.wait_for(lock, kEndWait, [this] { return m_shared->done; });
    lock.unlock();
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

void CompareJob::Cancel() { m_shared->cancel.Cancel(); }

void CompareJob::Abandon() { m_shared->cancel.Abandon(); }

std::optional<engine::CompareResult> CompareJob::TakeProgress() {
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->progress, std::nullopt);
}

std::optional<engine::CompareResult> CompareJob::TakeResult() {
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->result, std::nullopt);
}

bool CompareJob::Finished() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->done;
}

std::string CompareJob::Error() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

double CompareJob::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

int CompareJob::Running() { return g_running.load(); }

}  // namespace zandrel::vergleich

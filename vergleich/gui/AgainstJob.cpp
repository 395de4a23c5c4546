#include "AgainstJob.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace zandrel::vergleich {

// What the thread and the window share; the thread keeps it alive when the
// window is gone first.
struct AgainstJob::Shared {
    engine::CancelToken cancel;
    std::unique_ptr<engine::SessionSource> self;
    std::unique_ptr<engine::SessionSource> other;
    mutable std::mutex mutex;
    std::condition_variable ended;
    std::optional<engine::AgainstResult> progress;
    std::optional<engine::AgainstResult> result;
    std::string error;
    bool done = false;
};

AgainstJob::AgainstJob(const SourceFactory& self, engine::MeasuringProgram other,
                       std::vector<const engine::StepDef*> steps, engine::AgainstSettings settings,
                       bench::NumberFormat format)
    : m_shared(std::make_shared<Shared>()), m_start(std::chrono::steady_clock::now()) {
    m_shared->self = self(steps, settings.bound, format, &m_shared->cancel);
    m_shared->other = std::make_unique<engine::ProcessSource>(std::move(other), steps, settings.bound, format,
                                                              &m_shared->cancel);
    m_thread = std::thread([shared = m_shared, steps = std::move(steps), settings = std::move(settings)] {
        std::optional<engine::AgainstResult> result;
        std::string error;
        try {
            const engine::AgainstProgress progress = [&shared](const engine::AgainstResult& soFar) {
                std::lock_guard lock(shared->mutex);
                shared->progress = soFar;
            };
            result =
                engine::RunAgainst(*shared->self, *shared->other, steps, settings, progress, &shared->cancel);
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
    });
}

AgainstJob::~AgainstJob() {
    m_shared->cancel.Abandon();
    std::unique_lock lock(m_shared->mutex);
    const bool ended =
        m_shared->ended.wait_for(lock, CompareJob::kEndWait, [this] { return m_shared->done; });
    lock.unlock();
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

void AgainstJob::Cancel() { m_shared->cancel.Cancel(); }

std::optional<engine::AgainstResult> AgainstJob::TakeProgress() {
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->progress, std::nullopt);
}

std::optional<engine::AgainstResult> AgainstJob::TakeResult() {
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->result, std::nullopt);
}

bool AgainstJob::Finished() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->done;
}

std::string AgainstJob::Error() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

double AgainstJob::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

}  // namespace zandrel::vergleich

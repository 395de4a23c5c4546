#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "engine/Session.h"

namespace zandrel::vergleich {

/// Measuring threads still running in this process, of every kind of job (a
/// program ending with one still running must not run its static
/// destructors under it).
int RunningJobs();

namespace detail {
std::atomic<int>& RunningJobCount();
}

/// Work that measures on a thread of its own, so the window stays
/// responsive. The window polls it: the newest result so far (at most every
/// `progressEvery`, so copying it costs the measurement nothing), the final
/// one, and why the work itself failed.
template <typename Result>
class BackgroundJob {
public:
    /// How long destroying a job waits for its thread after abandoning it;
    /// a thread still busy then (a counting run stops at its next item) is
    /// left to finish alone.
    static constexpr std::chrono::milliseconds kEndWait{400};

    using Publish = std::function<void(const Result& soFar)>;
    /// The work: measures, publishing what it has so far, and returns the
    /// result; what it throws is the job's error.
    using Work = std::function<Result(const Publish& publish, engine::CancelToken& cancel)>;

    /// Abandons the work (a measuring process is killed mid-run) and waits
    /// up to kEndWait for the thread.
    ~BackgroundJob() {
        // A job whose constructor threw before its work started has no thread.
        if (!m_thread.joinable()) return;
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
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    /// Stops after the current run and keeps what was measured.
    void Cancel() { m_shared->cancel.Cancel(); }
    /// Ends at once, keeping nothing more.
    void Abandon() { m_shared->cancel.Abandon(); }

    /// The newest result so far, once; nothing when there is none newer.
    std::optional<Result> TakeProgress() {
        std::lock_guard lock(m_shared->mutex);
        return std::exchange(m_shared->progress, std::nullopt);
    }
    /// The final result, once the work has ended.
    std::optional<Result> TakeResult() {
        std::lock_guard lock(m_shared->mutex);
        return std::exchange(m_shared->result, std::nullopt);
    }
    bool Finished() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->done;
    }
    /// Why the work itself failed (the engine threw, not a step), or "".
    std::string Error() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->error;
    }
    /// Seconds since the job started.
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

protected:
    explicit BackgroundJob(std::chrono::milliseconds progressEvery = {})
        : m_shared(std::make_shared<Shared>()), m_start(std::chrono::steady_clock::now()) {
        m_shared->progressEvery = progressEvery;
    }

    /// What the work's sessions watch: cancelling the job cancels them.
    engine::CancelToken& Token() { return m_shared->cancel; }

    /// Starts the work on its thread; once, from the derived job's constructor.
    void Start(Work work) {
        m_shared->work = std::move(work);
        ++detail::RunningJobCount();
        m_thread = std::thread([shared = m_shared] {
            std::optional<Result> result;
            std::string error;
            try {
                const Publish publish = [&shared](const Result& soFar) { shared->Offer(soFar); };
                result = shared->work(publish, shared->cancel);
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
            --detail::RunningJobCount();
        });
    }

private:
    // What the thread and the window share; the thread keeps it alive when
    // the window is gone first. The work (and the sessions it holds) goes
    // before the token they watch.
    struct Shared {
        engine::CancelToken cancel;
        Work work;
        std::chrono::milliseconds progressEvery{};
        mutable std::mutex mutex;
        std::condition_variable ended;
        std::optional<Result> progress;
        std::chrono::steady_clock::time_point lastProgress{};
        std::optional<Result> result;
        std::string error;
        bool done = false;

        void Offer(const Result& soFar) {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex);
            if (now - lastProgress < progressEvery) return;
            lastProgress = now;
            progress = soFar;
        }
    };

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zandrel::vergleich

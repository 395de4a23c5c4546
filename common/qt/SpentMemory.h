#pragma once

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QWidget;

namespace zandrel::qt {

/// Memory a run has finished with, given back to the system after the window
/// has painted the run's results, by a thread of its own at a low priority.
/// Giving back a sieve's array takes milliseconds per ten megabytes here
/// (about 40 ms for the 359 MB of ten million listed numbers); done where the
/// run ends, the window would paint that much later; done in the window's
/// thread after the paint, the window would take no key or click for that
/// long; done at the usual priority, it would hold up the display server
/// that is showing the paint.
///
/// "After the paint" is after the window's next update request (its repaint
/// and flush to the display), or after a second when none comes (a window
/// that is not shown).
class SpentMemory final : public QObject {
    Q_OBJECT

public:
    /// Watches window's repaints; window must outlive this object.
    explicit SpentMemory(QWidget& window);
    /// Gives back what is still kept, and waits for the thread to finish.
    ~SpentMemory() override;
    SpentMemory(const SpentMemory&) = delete;
    SpentMemory& operator=(const SpentMemory&) = delete;

    /// Keeps block until after the next paint, then frees it and gives the
    /// process's freed memory back (ReturnFreedMemory). Throws std::bad_alloc
    /// when it cannot keep it; block is then freed at once.
    void Keep(std::shared_ptr<void> block);
    /// Gives the process's freed memory back after the next paint.
    void GiveBackAfterPaint();

    /// Blocks kept and not yet handed to the thread (tests).
    std::size_t Kept() const { return m_kept.size(); }
    /// Waits until everything handed to the thread has been given back. A
    /// window calls it before a run, whose time must not count the giving back
    /// of the last run's memory (the thread holds the process's memory map).
    void WaitForThread();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GiveBack();
    void Work();

    QWidget& m_window;
    std::vector<std::shared_ptr<void>> m_kept;
    bool m_pending = false;
    QTimer m_fallback;

    // Shared with the thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::shared_ptr<void>> m_handed;
    int m_giveBacks = 0;  // handed over, not yet done
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace zandrel::qt

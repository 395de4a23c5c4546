#include "SpentMemory.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <iterator>
#include <new>
#include <system_error>

#include "zandrel/Platform.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace zandrel::qt {

SpentMemory::SpentMemory(QWidget& window) : QObject(&window), m_window(window) {
    m_fallback.setSingleShot(true);
    m_fallback.setInterval(1000);
    connect(&m_fallback, &QTimer::timeout, this, &SpentMemory::GiveBack);
    m_window.installEventFilter(this);
    try {
        m_thread = std::thread(&SpentMemory::Work, this);
    } catch (const std::system_error&) {
        // No thread to be had: GiveBack gives the memory back itself.
    }
}

SpentMemory::~SpentMemory() {
    m_window.removeEventFilter(this);
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    m_kept.clear();
}

void SpentMemory::Keep(std::shared_ptr<void> block) {
    m_kept.push_back(std::move(block));
    GiveBackAfterPaint();
}

void SpentMemory::GiveBackAfterPaint() {
    m_pending = true;
    m_fallback.start();
}

void SpentMemory::WaitForThread() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_giveBacks == 0; });
}

bool SpentMemory::eventFilter(QObject* watched, QEvent* event) {
    if (m_pending && watched == &m_window && event->type() == QEvent::UpdateRequest) {
        // Queued: runs once this request's paint has been flushed to the display.
        QMetaObject::invokeMethod(this, &SpentMemory::GiveBack, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void SpentMemory::GiveBack() {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    m_fallback.stop();
    if (!m_thread.joinable()) {
        m_kept.clear();
        ReturnFreedMemory();
        return;
    }
    try {
        // The thread holds the lock only to take what is handed over: this never waits for it.
        const std::lock_guard lock(m_mutex);
        m_handed.insert(m_handed.end(), std::make_move_iterator(m_kept.begin()),
                        std::make_move_iterator(m_kept.end()));
        ++m_giveBacks;
    } catch (const std::bad_alloc&) {
        m_kept.clear();
        ReturnFreedMemory();
        return;
    }
    m_kept.clear();
    m_wake.notify_one();
}

void SpentMemory::Work() {
#if defined(__linux__)
    // Linux gives each thread its own nice value: this one yields to the
    // window's thread and to the display server.
    setpriority(PRIO_PROCESS, 0, 10);
#endif
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_giveBacks > 0; });
        if (m_giveBacks == 0) {
            return;  // stopped; what was kept is freed with the object
        }
        std::vector<std::shared_ptr<void>> blocks;
        blocks.swap(m_handed);
        const int giveBacks = m_giveBacks;
        lock.unlock();
        blocks.clear();
        ReturnFreedMemory();
        lock.lock();
        m_giveBacks -= giveBacks;
        if (m_giveBacks == 0) m_idle.notify_all();
    }
}

}  // namespace zandrel::qt

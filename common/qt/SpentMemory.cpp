#include "SpentMemory.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <system_error>

#include "zandrel/Platform.h"

namespace zandrel::qt {

SpentMemory::SpentMemory(QWidget& window) : QObject(&window), m_window(window) {
    m_fallback.setSingleShot(true);
    m_fallback.setInterval(1000);
    connect(&m_fallback, &QTimer::timeout, this, &SpentMemory::GiveBack);
    m_window.installEventFilter(this);
}

SpentMemory::~SpentMemory() {
    m_window.removeEventFilter(this);
    WaitForThread();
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
    if (m_thread.joinable()) {
        m_thread.join();
    }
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
    // The last thread gave back a run's memory long ago; joining it is immediate.
    WaitForThread();
    std::vector<std::shared_ptr<void>> blocks;
    blocks.swap(m_kept);
    try {
        m_thread = std::thread([blocks = std::move(blocks)]() mutable {
            blocks.clear();
            ReturnFreedMemory();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the blocks went with the unstarted thread's
        // function; give the freed memory back here, late rather than never.
        ReturnFreedMemory();
    }
}

}  // namespace zandrel::qt

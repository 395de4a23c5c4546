#include <QTest>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "SpentMemory.h"

using zandrel::qt::SpentMemory;

namespace {

// A block that records where and whether it was freed.
struct Freed {
    std::atomic<bool> done{false};
    std::thread::id by;
};

std::shared_ptr<void> Block(Freed& freed) {
    return std::shared_ptr<int>(new int(0), [&freed](int* p) {
        delete p;
        freed.by = std::this_thread::get_id();
        freed.done = true;
    });
}

}  // namespace

class SpentMemoryTest : public QObject {
    Q_OBJECT

private slots:
    // Kept through the events that come before the paint, freed after it,
    // and not by the window's thread, which is free to take input.
    void aKeptBlockIsFreedAfterTheWindowsNextPaintOffItsThread() {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);  // the first paint is over
        auto* spent = new SpentMemory(window);
        Freed freed;
        spent->Keep(Block(freed));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(spent->Kept(), std::size_t{1});
        QVERIFY(!freed.done);

        window.update();
        // Handed to the thread by the paint, before the one-second fallback.
        QTRY_COMPARE_WITH_TIMEOUT(spent->Kept(), std::size_t{0}, 900);
        spent->WaitForThread();
        QVERIFY(freed.done);
        QVERIFY(freed.by != std::this_thread::get_id());
    }

    // A window that is never painted still gets its memory back.
    void aHiddenWindowGivesItBackAfterASecond() {
        QWidget window;
        auto* spent = new SpentMemory(window);
        Freed freed;
        spent->Keep(Block(freed));
        QTest::qWait(300);
        QVERIFY(!freed.done);
        QTRY_VERIFY_WITH_TIMEOUT(freed.done, 5000);
    }

    // Closing the window with a block still kept frees it.
    void whatIsKeptIsFreedWithTheWindow() {
        Freed freed;
        {
            QWidget window;
            auto* spent = new SpentMemory(window);
            spent->Keep(Block(freed));
        }
        QVERIFY(freed.done);
    }
};

QTEST_MAIN(SpentMemoryTest)
#include "SpentMemoryTest.moc"

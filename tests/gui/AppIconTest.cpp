/*
 * Checks that each program's icon differs from every other program's at 16, 32 and 48 pixels, and
 * that each program's main window carries the icon painted for it. Painted draws an icon with
 * PaintIcon onto a transparent ARGB32 image. Shown turns a window's QIcon into an image of the
 * same format, so the two can be compared pixel for pixel.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <memory>

#include "AppIcon.h"
#include "CompareWindow.h"
#include "Form1.h"
#include "zandrelDlg.h"

using zandrel::qt::Program;

namespace {

QImage Painted(Program program, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage's pixels are undefined, so without this fill two paintings of the same icon
    // could differ wherever PaintIcon draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    zandrel::qt::PaintIcon(painter, size, program);
    return image;
}

QImage Shown(const QIcon& icon, int size) {
    // Converting gives both sides of each comparison the ARGB32 format that Painted uses.
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// The desktop's menu and task bar tell the programs apart by their icons.
class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void everyProgramHasAnIconOfItsOwn_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 32, 48}) QTest::addRow("%d px", size) << size;
    }

    void everyProgramHasAnIconOfItsOwn() {
        QFETCH(int, size);
        for (const Program a : zandrel::qt::kPrograms) {
            const QImage icon = Painted(a, size);
            for (const Program b : zandrel::qt::kPrograms) {
                // Every ordered pair is checked, so n programs give n·(n−1) comparisons per size:
                // three programs at one size make six.
                if (a != b) QVERIFY(icon != Painted(b, size));
            }
        }
    }

    void eachWindowShowsItsProgramsIcon_data() {
        QTest::addColumn<QString>("program");
        QTest::addRow("zandrel") << QStringLiteral("zandrel");
        QTest::addRow("zandrelbench") << QStringLiteral("zandrelbench");
        QTest::addRow("zandrelvergleich") << QStringLiteral("zandrelvergleich");
    }

    void eachWindowShowsItsProgramsIcon() {
        QFETCH(QString, program);
        const auto own = zandrel::qt::ProgramNamed(program);
        QVERIFY(own.has_value());
        std::unique_ptr<QWidget> window;
        switch (*own) {
            case Program::Zandrel: window = std::make_unique<CZandrelDlg>(); break;
            case Program::Zandrelbench: window = std::make_unique<zandrel::bench::Form1>(); break;
            case Program::Zandrelvergleich:
                window = std::make_unique<zandrel::vergleich::CompareWindow>();
                break;
        }
        // The window's icon must equal the icon painted for its own program and differ from every
        // other program's.
        for (const int size : {16, 32}) {
            const QImage shown = Shown(window->windowIcon(), size);
            QCOMPARE(shown, Painted(*own, size));
            for (const Program other : zandrel::qt::kPrograms) {
                if (other != *own) QVERIFY(shown != Painted(other, size));
            }
        }
    }
};

QTEST_MAIN(AppIconTest)
#include "AppIconTest.moc"

/*
 * Drives the workbench window Form1 through Qt Test. Each case builds its own form, clicks or
 * types into its eight panels, and checks the lists, result boxes, message boxes and menus. Bound
 * boxes, lists, buttons and labels are numbered 1 to 8, result boxes Textbla 0 to 7, and kSteps
 * maps each step to its command button and result index. A modal message box is answered by
 * MessageBoxCatcher, which must be armed before the click that opens it. Memory checks read
 * /proc/self/statm and are left out under ZANDREL_SANITIZED.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "Form1.h"
#include "Translations.h"
#include "WidgetPanel.h"
#include "bench/NumberFormat.h"
#include "bench/Steps.h"

using zandrel::bench::Form1;
using zandrel::bench::kSteps;

namespace {

// Copies the items out of the list box's model in model order, decoded as UTF-8, so two snapshots
// can be compared whole. An empty model gives an empty list.
QStringList Items(const zandrel::qt::ListBox& list) {
    QStringList texts;
    list.Model().Items().ForEach(
        [&](std::string_view t) { texts << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())); });
    return texts;
}

// Answers the next modal message box with OK and returns its title and texts.
struct MessageBoxCatcher {
    // These stay empty when no modal box was active as the timer fired, so a case that expects no
    // message compares against an empty QString.
    QString title;
    QString text;
    QString details;
    void Arm() {
        // A zero-delay single shot runs at the next pass of an event loop. Once the click opens a
        // modal box, that is the box's own loop, so the box is answered before the click returns;
        // if no box is open, it records nothing.
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                details = box->detailedText();
                // Accepting closes the box, so control goes back to the code that opened it.
                box->accept();
            }
        });
    }
};

// True when the whole text of a line edit can be read: its start is not
// scrolled out on the left and its end lies inside the box on the right.
bool WhollyVisible(QLineEdit& box) {
    box.grab();  // a line edit scrolls when it paints
    const int middle = box.height() / 2;
    // Position 0 a few pixels from the left edge means the text is not scrolled. The text's length
    // a few pixels from the right edge means its last character is inside the box; for a 145-pixel
    // box the points are x 4 and x 140.
    return box.cursorPositionAt(QPoint(4, middle)) == 0 &&
           box.cursorPositionAt(QPoint(box.width() - 5, middle)) == box.text().size();
}

#ifndef ZANDREL_SANITIZED
// Address space in use now, in bytes.
rlim_t AddressSpaceInUse() {
    // The first field of statm is the total program size in pages. A failed open or read leaves 0,
    // so the result is 0 bytes.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    // Pages times the page size, e.g. 100000 pages of 4096 bytes give 409600000 bytes.
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Resident bytes now.
double ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field is the resident set in pages. A read that does not yield both fields
        // gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Returned as a double so two readings can be subtracted, possibly to a negative value, and
    // divided by an item count.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}
#endif

}  // namespace

// Each private slot is one case. A slot ending in _data supplies rows for the slot of the same
// name, which then runs once per row.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all cases; the whole run stops if the German Qt translations cannot be
    // installed.
    void initTestCase() { QVERIFY(zandrel::qt::InstallGermanQtTranslations()); }

    void startsWithEveryBoundAt1000AndEmptyLists() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Algorithmus Optimierung"));
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(form.Text(n).text(), QStringLiteral("1000"));
            QCOMPARE(form.List(n).model()->rowCount(), 0);
            // Result boxes are numbered from 0, so this loop covers Textbla 0 to 7.
            QCOMPARE(form.Textbla(n - 1).text(), QString());
            QCOMPARE(form.Label(n).text(), QStringLiteral("Bis:"));
        }
        // Retries for a while, since the focus may only arrive once events have been processed.
        QTRY_COMPARE(QApplication::focusWidget(), &form.List(1));
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
    }

    void geometryAt96Dpi() {
        Form1 form;
        // The exact pixel rectangles below hold only at 96 logical DPI, so any other DPI skips the
        // case.
        if (form.logicalDpiX() != 96 || form.logicalDpiY() != 96) {
            QSKIP("the platform's logical DPI is not 96");
        }
        QCOMPARE(form.size(), QSize(630, 553));
        QCOMPARE(form.List(4).geometry(), QRect(8, 8, 145, 173));        // panel 1
        QCOMPARE(form.Text(3).geometry(), QRect(192, 192, 113, 19));     // panel 2
        QCOMPARE(form.Command(1).geometry(), QRect(312, 216, 145, 33));  // panel 3
        QCOMPARE(form.Textbla(1).geometry(), QRect(312, 256, 145, 19));  // under Command1
        QCOMPARE(form.Label(8).geometry(), QRect(464, 464, 25, 17));     // panel 8
        QCOMPARE(form.List(5).geometry().topLeft(), QPoint(8, 280));
    }

    // One row per kSteps entry. At the default bound, steps 1 to 5 expect 169 rows and the other
    // steps 168.
    void eachButtonFillsOnlyItsOwnPanel_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("items");
        for (const auto& step : kSteps) {
            QTest::addRow("step %d (Command%d)", step.step, step.command)
                << step.step << (step.step <= 5 ? 169 : 168);
        }
    }
    void eachButtonFillsOnlyItsOwnPanel() {
        QFETCH(int, step);
        QFETCH(int, items);
        // Steps are numbered from 1, so step s is kSteps[s - 1].
        const auto& info = kSteps[static_cast<std::size_t>(step - 1)];
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(&form.Command(info.command), Qt::LeftButton);
        QTRY_COMPARE(form.List(info.command).model()->rowCount(), items);
        QVERIFY(form.List(info.command).isVisible());
        // The time itself varies, so only the text around it is checked.
        QVERIFY(form.Textbla(info.resultIndex).text().startsWith(QStringLiteral("Zeitmessung: ")));
        QVERIFY(form.Textbla(info.resultIndex).text().endsWith(QStringLiteral(" ms")));
        // Every other step's list and result box must stay empty, which shows that a button fills
        // only its own panel.
        for (const auto& other : kSteps) {
            if (other.step != step) {
                QCOMPARE(form.List(other.command).Model().Items().Size(), std::size_t{0});
                QCOMPARE(form.Textbla(other.resultIndex).text(), QString());
            }
        }
        // A second run appends a second listing.
        const QStringList once = Items(form.List(info.command));
        form.Command(info.command).click();
        QTRY_COMPARE(form.List(info.command).model()->rowCount(), 2 * items);
        // The second listing must equal the first and come after it; for 169 items, the list then
        // holds 338 rows.
        QCOMPARE(Items(form.List(info.command)), once + once);
    }

    // Each row gives the command button, the text typed into its bound box, the expected message
    // and the accepted range quoted in the details. Row names use step numbers, so step 1 is
    // Command4 and step 2 is Command3.
    void aBadBoundShowsAMessageAndKeepsEveryList_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("accepted");
        const QString whole = QStringLiteral("ganze Zahlen von -2147483648 bis 2147483647");
        // The sieve panel takes -1 to 2147483646, one less at the top than the int range of the
        // other panels, so 2147483647 overflows only there.
        const QString sieve = QStringLiteral("ganze Zahlen von -1 bis 2147483646");
        QTest::addRow("step 5, abc") << 5 << "abc" << QStringLiteral("Typen unverträglich") << whole;
        QTest::addRow("step 1, empty") << 4 << "" << QStringLiteral("Typen unverträglich") << whole;
        QTest::addRow("step 2, 2147483648") << 3 << "2147483648" << QStringLiteral("Überlauf") << whole;
        QTest::addRow("sieve, 2147483647") << 8 << "2147483647" << QStringLiteral("Überlauf") << sieve;
        // -2 lies below the sieve's lower bound of -1, so it is a range error rather than an
        // overflow.
        QTest::addRow("sieve, -2") << 8 << "-2" << QStringLiteral("Index außerhalb des gültigen Bereichs")
                                   << sieve;
    }
    void aBadBoundShowsAMessageAndKeepsEveryList() {
        QFETCH(int, command);
        QFETCH(QString, bound);
        QFETCH(QString, message);
        QFETCH(QString, accepted);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Panel 6 is filled as well, so the case can also show that a failed run elsewhere leaves
        // a second list alone.
        form.Command(command).click();
        form.Command(6).click();
        QCoreApplication::processEvents();
        const QStringList before = Items(form.List(command));
        const QStringList otherBefore = Items(form.List(6));
        // A failed run must keep the list's items, so there have to be items to compare.
        QVERIFY(!before.isEmpty());

        form.Text(command).setText(bound);
        MessageBoxCatcher catcher;
        // Armed before the click, because the click does not return until the box is answered.
        catcher.Arm();
        form.Command(command).click();
        QCOMPARE(catcher.title, QStringLiteral("zandrelbench"));
        QCOMPARE(catcher.text, message);
        // The details name the button, the bound as typed and what the panel takes.
        QVERIFY2(catcher.details.contains(form.Command(command).text()), qPrintable(catcher.details));
        // The bound appears between German quotes, e.g. „abc“; the empty row expects „“.
        QVERIFY2(catcher.details.contains(QStringLiteral("„%1“").arg(bound)), qPrintable(catcher.details));
        QVERIFY2(catcher.details.contains(accepted), qPrintable(catcher.details));
        QCOMPARE(Items(form.List(command)), before);
        QCOMPARE(Items(form.List(6)), otherBefore);
        QVERIFY(form.List(command).isVisible());
        QCOMPARE(form.Text(command).text(), bound);  // what was typed stays too
    }

    // Whatever is typed, every list keeps its items; a search lists what its
    // rule asks for or names the reason it cannot.
    void badInputTable_data() {
        QTest::addColumn<QString>("bound");
        // -1 in an items column means the click must show the message and add no rows.
        QTest::addColumn<int>("rootItems");   // step 5 (Command5); -1: the message below
        QTest::addColumn<int>("sieveItems");  // step 8 (Command8)
        QTest::addColumn<QString>("message");
        const QString mismatch = QStringLiteral("Typen unverträglich");
        const QString overflow = QStringLiteral("Überlauf");
        // The accepted decimal separator follows the system locale, so the accepted and rejected
        // fractions are built at run time.
        const QString sep = QLocale::system().decimalPoint();
        const QString other = sep == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
        QTest::addRow("empty") << "" << -1 << -1 << mismatch;
        QTest::addRow("blanks") << "   " << -1 << -1 << mismatch;
        QTest::addRow("abc") << "abc" << -1 << -1 << mismatch;
        QTest::addRow("12ab") << "12ab" << -1 << -1 << mismatch;
        // -0 is read as 0 and adds no rows; +5 is accepted with its sign.
        QTest::addRow("-0") << "-0" << 0 << 0 << QString();
        QTest::addRow("+5") << "+5" << 4 << 3 << QString();
        QTest::addRow("1e3") << "1e3" << -1 << -1 << mismatch;
        // A fraction written with the locale's separator is accepted, and 12 plus separator plus 5
        // lists 6 items on both panels.
        QTest::addRow("12<sep>5") << QStringLiteral("12%15").arg(sep) << 6 << 6 << QString();
        QTest::addRow("12<other>5") << QStringLiteral("12%15").arg(other) << -1 << -1 << mismatch;
        QTest::addRow("40 digits") << QString(40, QLatin1Char('9')) << -1 << -1 << overflow;
        QTest::addRow("2147483648") << "2147483648" << -1 << -1 << overflow;
        // -2147483648 fits an int, so step 5 accepts it with no rows, but the sieve rejects it as
        // out of range. The message column only applies where items is -1.
        QTest::addRow("-2147483648") << "-2147483648" << 0 << -1
                                     << QStringLiteral("Index außerhalb des gültigen Bereichs");
        QTest::addRow("-1") << "-1" << 0 << 0 << QString();
        QTest::addRow("3") << "3" << 3 << 2 << QString();
        // Arabic-Indic digits are refused as a type mismatch.
        QTest::addRow("arabic-indic") << QStringLiteral("\u0661\u0662") << -1 << -1 << mismatch;
        // 1 << 20 is 1048576 characters. That exceeds a line edit's default maxLength of 32767, so
        // only the start of the text reaches the box.
        QTest::addRow("1 MB of nines") << QString(1 << 20, QLatin1Char('9')) << -1 << -1 << overflow;
        QTest::addRow("1 MB of letters") << QString(1 << 20, QLatin1Char('x')) << -1 << -1 << mismatch;
    }
    void badInputTable() {
        QFETCH(QString, bound);
        QFETCH(int, rootItems);
        QFETCH(int, sieveItems);
        QFETCH(QString, message);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A bound of 30 everywhere keeps the three filling runs small.
        for (int n = 1; n <= 8; ++n) form.Text(n).setText(QStringLiteral("30"));
        // Panels 5, 6 and 8 get items, so a failing search has a list to keep.
        for (int n : {5, 6, 8}) form.Command(n).click();
        // Index 0 is unused, so before[n] belongs to panel n.
        std::array<QStringList, 9> before;
        for (int n = 1; n <= 8; ++n) before[static_cast<std::size_t>(n)] = Items(form.List(n));

        // The same bound goes first to panel 5 and then to the sieve panel 8, each with its own
        // expected row count.
        for (const auto& [command, items] : {std::pair{5, rootItems}, std::pair{8, sieveItems}}) {
            form.Text(command).setText(bound);
            MessageBoxCatcher catcher;
            catcher.Arm();
            form.Command(command).click();
            // When no box opened, this lets the catcher's timer fire and find nothing, so an
            // accepted bound leaves the catcher's text empty.
            QCoreApplication::processEvents();
            const QStringList& old = before[static_cast<std::size_t>(command)];
            if (items < 0) {
                QCOMPARE(catcher.text, message);
                QCOMPARE(Items(form.List(command)), old);
            } else {
                QCOMPARE(catcher.text, QString());
                // Accepted input appends exactly that many rows; e.g. bound 3 adds 3 rows on panel
                // 5 to what the filling run left.
                QCOMPARE(Items(form.List(command)).size(), old.size() + items);
            }
            QVERIFY(form.List(command).isVisible());
            // A line edit holds at most maxLength characters of what is pasted.
            QCOMPARE(form.Text(command).text(), bound.left(form.Text(command).maxLength()));
        }
        // The panels that were not typed into must be unchanged, item for item.
        for (int n : {1, 2, 3, 4, 6, 7}) QCOMPARE(Items(form.List(n)), before[static_cast<std::size_t>(n)]);
    }

    void aLongBoundIsQuotedByItsStartInTheDetails() {
        // Calls ErrorDetails directly with a 100000-character bound for kSteps[4]. The details
        // stay under 400 characters and state the length instead of quoting the whole bound.
        const QString details = zandrel::bench::ErrorDetails(kSteps[4], QString(100'000, QLatin1Char('x')));
        QVERIFY2(details.size() < 400, qPrintable(details));
        QVERIFY(details.contains(QStringLiteral("100000 Zeichen")));
    }

    // A time of up to seven digits before the separator is read whole in every
    // result box, in German and in the C locale, from its start.
    void everyResultBoxShowsALongTimeWhole_data() {
        QTest::addColumn<QString>("separator");
        // The comma row is the German format; the C row uses a period.
        QTest::addRow("German") << QStringLiteral(",");
        QTest::addRow("C") << QStringLiteral(".");
    }
    void everyResultBoxShowsALongTimeWhole() {
        QFETCH(QString, separator);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const zandrel::bench::NumberFormat format{separator.toStdString()};
        // 1234567.89 has seven digits before the separator, the longest value every box must show
        // whole.
        for (const double ms : {1270.88, 12848.01, 1234567.89}) {
            const std::string text = "Zeitmessung: " + zandrel::bench::FormatMilliseconds(ms, format) + " ms";
            for (const auto& step : kSteps) {
                QLineEdit& box = form.Textbla(step.resultIndex);
                // A WidgetPanel is built over each step's own bound box, list and result box, and
                // SetResultText writes through it.
                zandrel::qt::WidgetPanel panel(form.Text(step.command), form.List(step.command), box);
                panel.SetResultText(text);
                QVERIFY2(WhollyVisible(box), qPrintable(box.text()));
            }
        }
        // A text too long for the box shows its start, not its end.
        QLineEdit& box = form.Textbla(0);
        // Result box 0 is paired here with panel 3's bound box and list; only the result box is
        // checked.
        zandrel::qt::WidgetPanel panel(form.Text(3), form.List(3), box);
        panel.SetResultText("Zeitmessung: 123456789012345678,90 ms");
        box.grab();
        // Cursor position 0 at the left edge means the start of the overlong text stays in view.
        QCOMPARE(box.cursorPositionAt(QPoint(4, box.height() / 2)), 0);
    }

    void enterOnAFocusedButtonRunsItsSearch() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Return and Enter each run the focused button once, so List5 ends up with two listings of
        // 169 rows.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            form.Command(5).setFocus();
            QTest::keyClick(&form.Command(5), key);
        }
        QTRY_COMPARE(form.List(5).model()->rowCount(), 2 * 169);
        QVERIFY(form.Textbla(4).text().startsWith(QStringLiteral("Zeitmessung: ")));
    }

    // The window starts with the focus on an empty list, which must show it.
    void anEmptyListShowsItsFocus() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.List(1).hasFocus());
        // The viewport is grabbed with and without the focus, and the two images must differ, so
        // the focus shows even with no current row.
        const QImage focused = form.List(1).viewport()->grab().toImage();
        form.Text(1).setFocus();
        QTRY_VERIFY(!form.List(1).hasFocus());
        const QImage unfocused = form.List(1).viewport()->grab().toImage();
        QVERIFY(focused != unfocused);
    }

    // The form's menu starts the comparison window at the bound of the panel
    // whose bound box last had the focus, by mouse or keyboard.
    void theFormsMenuComparesAtTheLastBound_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("typedInto");  // the Text box that had the focus last, 0: none
        QTest::addColumn<QString>("focus");  // where the focus is when the menu opens
        // With no bound box focused yet, the expected argument falls back to Text4's value, 1004.
        QTest::addRow("right click on the background, no box yet: panel 1") << "right click" << 0 << "List1";
        QTest::addRow("menu key on a list after Text6") << "Menu" << 6 << "List5";
        QTest::addRow("Shift+F10 on a button after Text2") << "Shift+F10" << 2 << "Command7";
        QTest::addRow("right click after Text8") << "right click" << 8 << "Command1";
    }
    void theFormsMenuComparesAtTheLastBound() {
        QFETCH(QString, how);
        QFETCH(int, typedInto);
        QFETCH(QString, focus);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Each bound box gets its own value 1000 + n, so the launched bound shows which box was
        // used, e.g. 1006 for Text6.
        for (int n = 1; n <= 8; ++n) form.Text(n).setText(QString::number(1000 + n));
        QStringList launched;
        // The launcher records the program and its arguments and reports success, so nothing is
        // started.
        form.SetLauncher([&](const QString& program, const QStringList& arguments) {
            launched = QStringList{program} + arguments;
            return true;
        });
        if (typedInto > 0) {
            // Focusing Text n first makes it the last bound box with the focus before the focus
            // moves on to the target.
            form.Text(typedInto).setFocus();
            QTRY_VERIFY(form.Text(typedInto).hasFocus());
        }
        // The focus column names a child widget by its object name.
        auto* target = form.findChild<QWidget*>(focus);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        if (how == QStringLiteral("right click")) {
            const QPoint empty(form.width() - 2, form.height() - 2);  // right of the last result box
            // The point must hit no child, so the event goes to the form itself.
            QCOMPARE(form.childAt(empty), nullptr);
            QContextMenuEvent click(QContextMenuEvent::Mouse, empty, form.mapToGlobal(empty));
            QApplication::sendEvent(&form, &click);
        } else {
            // The menu key is sent without a modifier, F10 with Shift.
            QTest::keyClick(target, how == QStringLiteral("Menu") ? Qt::Key_Menu : Qt::Key_F10,
                            how == QStringLiteral("Menu") ? Qt::NoModifier : Qt::ShiftModifier);
        }
        // The popup that opened must be the form's own menu.
        QTRY_COMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), &form.FormMenu());
        QAction* entry = form.FormMenu().actions().value(0);
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(), QStringLiteral("&Schritte vergleichen..."));
        // Triggering the first entry calls the launcher, and the menu is closed afterwards so no
        // popup is left open.
        entry->trigger();
        form.FormMenu().close();
        QTRY_COMPARE(launched.size(), 3);
        QCOMPARE(QFileInfo(launched[0]).fileName(), QStringLiteral("zandrelvergleich"));
        QVERIFY(QFileInfo(launched[0]).isExecutable());
        // The program plus two arguments: --bound, then 1000 + typedInto, or 1004 when no box had
        // the focus.
        QCOMPARE(launched.mid(1), (QStringList{QStringLiteral("--bound"),
                                               QString::number(1000 + (typedInto > 0 ? typedInto : 4))}));
    }

    // In a bound box the menu keys open the box's edit menu; it ends with the
    // form's entry, which compares at that box's bound.
    void aBoundBoxsEditMenuEndsWithTheComparison_data() {
        // Key and modifiers are stored as int in the rows and cast back in the case.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("box");
        QTest::addRow("Shift+F10 in Text3 right after typing") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << 3;
        QTest::addRow("menu key in Text7") << int(Qt::Key_Menu) << int(Qt::NoModifier) << 7;
    }
    void aBoundBoxsEditMenuEndsWithTheComparison() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, box);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList launched;
        form.SetLauncher([&](const QString& program, const QStringList& arguments) {
            launched = QStringList{program} + arguments;
            return true;
        });
        QLineEdit& text = form.Text(box);
        text.setFocus();
        QTRY_VERIFY(text.hasFocus());
        // The expected bound is read back from the box, so whatever the typing left there is what
        // the launcher must receive.
        QTest::keyClicks(&text, QStringLiteral("2500"));
        QTest::keyClick(&text, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        // A bound box opens its own edit menu, not the form's menu.
        QVERIFY(menu != &form.FormMenu());
        QVERIFY(menu->actions().size() > 2);  // the box's own edit entries first
        // The comparison entry must be the last entry.
        QAction* entry = menu->actions().constLast();
        QCOMPARE(entry->text(), QStringLiteral("&Schritte vergleichen..."));
        entry->trigger();
        menu->close();
        QTRY_COMPARE(launched.size(), 3);
        QCOMPARE(launched.mid(1), (QStringList{QStringLiteral("--bound"), text.text()}));
    }

    void aComparisonThatCannotStartIsReported() {
        Form1 form;
        // The launcher reports failure. The form is never shown, yet the catcher still finds the
        // modal box that CompareSteps opens.
        form.SetLauncher([](const QString&, const QStringList&) { return false; });
        MessageBoxCatcher catcher;
        catcher.Arm();
        form.CompareSteps();
        QVERIFY2(catcher.text.endsWith(QStringLiteral("konnte nicht gestartet werden.")),
                 qPrintable(catcher.text));
    }

    // The sieve's array goes back to the system after every run, not only the
    // first: a run grows the window by its items (about 5 bytes each) alone,
    // where a kept 8 MB array would add 28 bytes per item. It goes back once
    // the list is painted, so the check waits for that.
    void aRunLeavesOnlyItsItemsBehind() {
#ifdef ZANDREL_SANITIZED
        QSKIP("the sanitizers keep freed memory on purpose");
#else
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // At bound 4000000, each run must add exactly kItems rows.
        form.Text(8).setText(QStringLiteral("4000000"));
        constexpr int kItems = 283'146;
        // A first run before any measuring, so both measured runs follow an earlier one.
        form.Command(8).click();
        QCoreApplication::processEvents();
        for (int run = 2; run <= 3; ++run) {
            // Resident bytes before the run; the growth is divided by the item count.
            const double before = ResidentBytes();
            form.Command(8).click();
            QCoreApplication::processEvents();
            QCOMPARE(form.List(8).model()->rowCount(), run * kItems);
            double perItem = 0;
            // Retries for up to 5000 ms, because the array goes back only after painting. For
            // 283146 items, 8 bytes each allows about 2.27 MB of growth.
            QTRY_VERIFY2_WITH_TIMEOUT(
                (perItem = (ResidentBytes() - before) / kItems) < 8,
                qPrintable(QStringLiteral("run %1: %2 bytes per item").arg(run).arg(perItem)), 5000);
        }
#endif
    }

    // For scripts/memcheck.sh: a window whose list holds ten million items,
    // closed and destroyed; the leak checker reads the process at exit.
    void tenMillionItemsThenClose() {
        // The case runs only when the environment variable is set.
        if (!qEnvironmentVariableIsSet("ZANDREL_MEMCHECK")) {
            QSKIP("set ZANDREL_MEMCHECK=1 (scripts/memcheck.sh) to run");
        }
        auto form = std::make_unique<Form1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto& model = form->List(8).Model();
        // Appends straight into the model, without a search, to reach ten million rows.
        for (int i = 0; i < 10'000'000; ++i) {
            model.Append(std::to_string(i));
        }
        QTRY_COMPARE(form->List(8).model()->rowCount(), 10'000'000);
        // Scrolling to the bottom paints the last rows before the window closes.
        form->List(8).scrollToBottom();
        QCoreApplication::processEvents();
        form->close();
        // Destroys the form before the process exits, so the leak checker sees only what was not
        // freed.
        form.reset();
    }

    // The address space is capped 1 GiB above what the window uses: room
    // for a message box, not for the sieve's 4 GB at the largest bound.
    void sieveOutOfMemoryIsReportedAndEveryItemStays() {
#ifdef ZANDREL_SANITIZED
        QSKIP("an address-space cap cannot sit beside the sanitizers' shadow memory");
#else
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A run at the default bound gives a list that the failed run must keep.
        form.Command(8).click();
        QCoreApplication::processEvents();
        const QStringList before = Items(form.List(8));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
        // Only the soft limit rlim_cur is lowered; the hard limit stays as saved, so the soft
        // limit can be raised back afterwards.
        rlimit capped = saved;
        // E.g. 500 MiB in use gives a cap of 1.5 GiB.
        capped.rlim_cur = AddressSpaceInUse() + (rlim_t{1} << 30);
        // 2147483646 is the sieve's largest accepted bound.
        form.Text(8).setText(QStringLiteral("2147483646"));
        MessageBoxCatcher catcher;
        catcher.Arm();
        // The cap holds only around the click, so the message box opens under it and later cases
        // run with the saved limit.
        QCOMPARE(setrlimit(RLIMIT_AS, &capped), 0);
        form.Command(8).click();
        setrlimit(RLIMIT_AS, &saved);

        QCOMPARE(catcher.text, QStringLiteral("Nicht genügend Speicher"));
        QCOMPARE(Items(form.List(8)), before);
        QVERIFY(form.List(8).isVisible());
#endif
    }
};

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"

/*
 * Drives the zandrel dialog through Qt Test: its starting controls, window flags and system menu,
 * running the search by button and Enter, closing by Escape, the information box, the menus the
 * menu keys open, the result box and how bounds are read. Each test builds its own CZandrelDlg and
 * reaches controls by object name through Child. Expected texts are German, so initTestCase
 * installs the German Qt translations before any test runs.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "Translations.h"
#include "WidgetPanel.h"
#include "dialog/CalcRun.h"
#include "resource.h"
#include "zandrelDlg.h"

namespace {

// Finds a descendant of the given type by object name; a missing control ends the whole run with
// qFatal, so callers can use the returned reference without a null check.
template <class Widget>
Widget& Child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no control %s", name);
    return *widget;
}

}  // namespace

class ZandrelDlgTest : public QObject {
    Q_OBJECT

private slots:
    // If installing fails, initTestCase fails and Qt Test skips every later test, whose German
    // menu texts would not match anyway.
    void initTestCase() { QVERIFY(zandrel::qt::InstallGermanQtTranslations()); }

    void startState() {
        CZandrelDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("zandrel"));
        QCOMPARE(Child<QLineEdit>(dlg, "IDC_BOUND").text(), QStringLiteral("1000"));
        QCOMPARE(Child<QLineEdit>(dlg, "IDC_TIME").text(), QString());
        QCOMPARE(dlg.m_list->model()->rowCount(), 0);
        QCOMPARE(Child<QPushButton>(dlg, "IDC_CALC").text(), QStringLiteral("Berechen in C++"));
        QCOMPARE(Child<QPushButton>(dlg, "IDC_CALC").property("controlId").toInt(), IDC_CALC);
        QVERIFY(!Child<QPushButton>(dlg, "IDC_CALC").isDefault());
        // No minimize or maximize button, and equal minimum and maximum sizes, make the dialog
        // fixed in size.
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());

        // The system menu must end with a separator and then the information entry, whose data
        // carries IDM_INFOBOX.
        const QList<QAction*> actions = dlg.SystemMenu().actions();
        QVERIFY(actions.size() >= 2);
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QCOMPARE(actions.last()->text(), QStringLiteral("Inf&o über zandrel..."));
        QCOMPARE(actions.last()->data().toUInt(), IDM_INFOBOX);

        // Right-click on the background and Alt+Space open it.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(3, 3), dlg.mapToGlobal(QPoint(3, 3)));
        // sendEvent delivers the right-click at once, but the menu may appear later, so
        // QTRY_VERIFY polls for it.
        QApplication::sendEvent(&dlg, &rightClick);
        QTRY_VERIFY(dlg.SystemMenu().isVisible());
        dlg.SystemMenu().close();
        QTRY_VERIFY(!dlg.SystemMenu().isVisible());
        QTest::keyClick(&dlg, Qt::Key_Space, Qt::AltModifier);
        QTRY_VERIFY(dlg.SystemMenu().isVisible());
        dlg.SystemMenu().close();
    }

    void buttonAndEnterRunTheSearchAndAppend() {
        CZandrelDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto& bound = Child<QLineEdit>(dlg, "IDC_BOUND");
        auto& button = Child<QPushButton>(dlg, "IDC_CALC");
        auto& time = Child<QLineEdit>(dlg, "IDC_TIME");
        // The spy counts finished signals; a count of zero after each Enter shows Enter ran the
        // search without accepting or closing the dialog.
        QSignalSpy finished(&dlg, &QDialog::finished);

        QTest::mouseClick(&button, Qt::LeftButton);
        // The search appends to the list: bound 1000 gives 168 rows, then bound 10 adds 4 each
        // time (168 to 172 to 176).
        QTRY_COMPARE(dlg.m_list->model()->rowCount(), 168);
        QVERIFY(QRegularExpression(QStringLiteral("^Zeitmessung: [0-9]+ ms$")).match(time.text()).hasMatch());

        // Enter in the bound box runs the search and keeps the dialog open.
        bound.setText(QStringLiteral("10"));
        bound.setFocus();
        QTest::keyClick(&bound, Qt::Key_Return);
        QTRY_COMPARE(dlg.m_list->model()->rowCount(), 172);
        QVERIFY(dlg.isVisible());
        QCOMPARE(finished.count(), 0);

        // Enter on the focused button presses it.
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Return);
        QTRY_COMPARE(dlg.m_list->model()->rowCount(), 176);
        const QAbstractItemModel& model = *dlg.m_list->model();
        QStringList tail;
        // Rows 168 to 175 are the two runs with bound 10, each "1", "3", "5", "7".
        for (int row = 168; row < 176; ++row) tail << model.data(model.index(row, 0)).toString();
        QCOMPARE(tail, QStringList({"1", "3", "5", "7", "1", "3", "5", "7"}));
        QCOMPARE(finished.count(), 0);
    }

    void escapeEndsTheDialog() {
        CZandrelDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QSignalSpy finished(&dlg, &QDialog::finished);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // Escape closes the dialog at once, so the count is checked without waiting.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dlg.isVisible());
    }

    void menuEntryOpensTheInformationBoxAndOkReturns() {
        CZandrelDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.OnCalc();
        QCoreApplication::processEvents();
        // The list holds 168 rows before the box opens; the same count afterwards shows the box
        // neither reruns nor clears the search.
        QCOMPARE(dlg.m_list->model()->rowCount(), 168);

        QString title;
        QStringList texts;
        bool modal = false;
        // The box is modal, so trigger blocks in its event loop; this zero-delay timer runs inside
        // that loop, records the box's title, modality and labels, then clicks IDOK to end it.
        // With no modal widget it returns early, title stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            auto* info = qobject_cast<CInfoDlg*>(QApplication::activeModalWidget());
            if (info == nullptr) return;
            title = info->windowTitle();
            modal = info->isModal();
            for (QLabel* label : info->findChildren<QLabel*>()) texts << label->text();
            QTest::mouseClick(&Child<QPushButton>(*info, "IDOK"), Qt::LeftButton);
        });
        dlg.SystemMenu().actions().last()->trigger();  // returns when the box is closed

        QCOMPARE(title, QStringLiteral("Info über zandrel"));
        QVERIFY(modal);
        QVERIFY(texts.contains(QStringLiteral("zandrel Version 1.0")));
        QCOMPARE(dlg.m_list->model()->rowCount(), 168);
        QVERIFY(dlg.isVisible());
    }

    // Window managers take Alt+Space: the keyboard's menu keys reach the
    // information box from every control; the edit boxes show their own
    // (German) entries first.
    void menuKeysOpenAMenuEndingWithTheInformationBox_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("editEntries");
        // Each key is stored as a combined int for the int column; two keys times four controls
        // give eight rows.
        for (const auto& [key, keyName] : {std::pair{(Qt::SHIFT | Qt::Key_F10).toCombined(), "Shift+F10"},
                                           std::pair{QKeyCombination(Qt::Key_Menu).toCombined(), "Menu"}}) {
            QTest::addRow("%s in the list", keyName) << "IDC_PRIMES" << key << false;
            QTest::addRow("%s on the button", keyName) << "IDC_CALC" << key << false;
            QTest::addRow("%s in the bound box", keyName) << "IDC_BOUND" << key << true;
            QTest::addRow("%s in the result box", keyName) << "IDC_TIME" << key << true;
        }
    }
    void menuKeysOpenAMenuEndingWithTheInformationBox() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, editEntries);
        CZandrelDlg dlg;
        dlg.show();
        // Waits for an active window, not just an exposed one, since focus and key presses need
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QWidget& target = Child<QWidget>(dlg, qPrintable(control));
        target.setFocus();
        QTRY_VERIFY(target.hasFocus());
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        QTest::keyClick(&target, combination.key(), combination.keyboardModifiers());
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QList<QAction*> actions = menu->actions();
        QVERIFY(actions.size() >= 2);
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QCOMPARE(actions.last()->text(), QStringLiteral("Inf&o über zandrel..."));
        QStringList texts;
        // Text after a tab is the entry's shortcut, cut off so only the label is compared.
        for (QAction* action : actions) texts << action->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts.contains(QStringLiteral("&Rückgängig")), editEntries);
        QCOMPARE(texts.contains(QStringLiteral("&Kopieren")), editEntries);
        menu->close();
    }

    // A seven-digit time must fit whole: near the left edge the cursor position is 0, and near the
    // right edge it equals the text length, so nothing is scrolled out.
    void theResultBoxShowsASevenDigitTimeWhole() {
        CZandrelDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto& time = Child<QLineEdit>(dlg, "IDC_TIME");
        // The panel wraps the dialog's bound box, list and result box; SetResultText writes into
        // the result box.
        zandrel::qt::WidgetPanel panel(Child<QLineEdit>(dlg, "IDC_BOUND"), *dlg.m_list, time);
        panel.SetResultText(zandrel::dialog::FormatElapsed(1'234'567));
        // grab lays out and paints the box so cursorPositionAt measures the real geometry.
        time.grab();
        QCOMPARE(time.text(), QStringLiteral("Zeitmessung: 1234567 ms"));
        QCOMPARE(time.cursorPositionAt(QPoint(4, time.height() / 2)), 0);
        QCOMPARE(time.cursorPositionAt(QPoint(time.width() - 5, time.height() / 2)), time.text().size());
    }

    // Expected row counts show how a bound is read: "12ab", "12,5" and "12.5" count like 12 (5
    // rows), "+5" gives 3, "1e3" gives 1, while negatives, zero, blanks, letters and Arabic-Indic
    // digits give none.
    void badBoundsListNothingButShowATime_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("items");
        QTest::addRow("empty") << "" << 0;
        QTest::addRow("blanks") << "   " << 0;
        QTest::addRow("abc") << "abc" << 0;
        QTest::addRow("-7") << "-7" << 0;
        QTest::addRow("12ab") << "12ab" << 5;  // 1 3 5 7 11
        QTest::addRow("-0") << "-0" << 0;
        QTest::addRow("+5") << "+5" << 3;
        QTest::addRow("1e3") << "1e3" << 1;
        QTest::addRow("12,5") << "12,5" << 5;
        QTest::addRow("12.5") << "12.5" << 5;
        QTest::addRow("-2147483648") << "-2147483648" << 0;
        QTest::addRow("-2") << "-2" << 0;
        QTest::addRow("-1") << "-1" << 0;
        QTest::addRow("0") << "0" << 0;
        QTest::addRow("1") << "1" << 1;
        QTest::addRow("2") << "2" << 1;
        QTest::addRow("3") << "3" << 2;
        QTest::addRow("arabic-indic") << QStringLiteral("\u0661\u0662") << 0;
        QTest::addRow("1 MB of letters") << QString(1 << 20, QLatin1Char('x')) << 0;
    }
    // The dialog is never shown; OnCalc still fills the list and the result box once events are
    // processed.
    void badBoundsListNothingButShowATime() {
        QFETCH(QString, bound);
        QFETCH(int, items);
        CZandrelDlg dlg;
        Child<QLineEdit>(dlg, "IDC_BOUND").setText(bound);
        dlg.OnCalc();
        QCoreApplication::processEvents();
        QCOMPARE(dlg.m_list->model()->rowCount(), items);
        // Even when nothing is listed, a time is still shown.
        QVERIFY(Child<QLineEdit>(dlg, "IDC_TIME").text().startsWith(QStringLiteral("Zeitmessung: ")));
    }
};

// QTEST_MAIN supplies main and the application object; the .moc include after it is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ZandrelDlgTest)
#include "ZandrelDlgTest.moc"

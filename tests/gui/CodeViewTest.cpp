/*
 * Checks the comparison window's code view in German: which code lines it marks as added or
 * removed for a step against the one shown before it, plus its caption, its helper headings and
 * its story line. The helpers walk the view's text document block by block and read the
 * block-format properties kHeadingProperty and kChangeProperty. The step's own code comes before
 * the first heading block, and each helper's lines follow their heading. initTestCase sets German
 * before any view is filled, since every expected string is German.
 */
#include <QTest>
#include <QTextBlock>

#include "CodeView.h"
#include "engine/StepTable.h"
#include "vergleich/LineDiff.h"
#include "zandrel/Language.h"

using zandrel::engine::FindStep;
using zandrel::vergleich::CodeView;
using zandrel::vergleich::LineChange;

namespace {

// The marked lines of the step's own code (above the helpers): "+ line" or
// "− line" with the line's own indentation removed.
QStringList MarkedLines(const CodeView& view) {
    QStringList marked;
    for (QTextBlock b = view.Text().document()->begin(); b.isValid(); b = b.next()) {
        // Stops at the first heading, so lines under the helper headings never count as the step's
        // own changes.
        if (b.blockFormat().property(CodeView::kHeadingProperty).toBool()) break;
        const int change = b.blockFormat().property(CodeView::kChangeProperty).toInt();
        if (change == static_cast<int>(LineChange::Same)) continue;
        // Keeps the two-character prefix and trims the rest: a block "+     hidden.Show();"
        // becomes "+ hidden.Show();".
        marked << b.text().left(2) + b.text().mid(2).trimmed();
    }
    return marked;
}

// Each helper's lines are marked as its heading says: all added under
// "Neu verwendet", all removed under "Nicht mehr verwendet", none under "Verwendet".
bool HelpersMarkedAsHeaded(const CodeView& view) {
    // The heading stays empty until the first heading block, so every line of the step's own code
    // is skipped.
    QString heading;
    for (QTextBlock b = view.Text().document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().property(CodeView::kHeadingProperty).toBool()) {
            heading = b.text().trimmed();
            continue;
        }
        // The step's own code above the first heading; blank lines between.
        if (heading.isEmpty() || b.text().trimmed().isEmpty()) continue;
        const auto change =
            static_cast<LineChange>(b.blockFormat().property(CodeView::kChangeProperty).toInt());
        // "Neu verwendet: HiddenList, …" expects Added, "Nicht mehr verwendet…" expects Removed,
        // and any other heading, such as "Verwendet: ForNext, …", expects Same.
        const LineChange expected = heading.startsWith(QStringLiteral("Neu "))     ? LineChange::Added
                                    : heading.startsWith(QStringLiteral("Nicht ")) ? LineChange::Removed
                                                                                   : LineChange::Same;
        // The first line marked against its heading fails the whole check.
        if (change != expected) return false;
    }
    return true;
}

// Lists the heading blocks in document order, trimmed, to compare with the expected list.
QStringList Headings(const CodeView& view) {
    QStringList headings;
    for (QTextBlock b = view.Text().document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().property(CodeView::kHeadingProperty).toBool()) headings << b.text().trimmed();
    }
    return headings;
}

}  // namespace

class CodeViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        zandrel::SetOutputLanguage(zandrel::Language::German);
    }  // as the program's main sets it

    // What the view marks, says and heads in German for a step and the one
    // shown before it; the marked code lines are the step's optimisation only.
    void showsTheOptimisationWithItsHelpersAndWhatItChanges_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QString>("story");

        QTest::addRow("6 after 5: only the step of two")
            << "5"
            << "6"
            << QStringList{"− ForNext(i, kOne, n, m_format, [&] {",
                           "+ ForNext(i, kOne, n, kTwo, m_format, [&] {"}
            << "6 Berechnen ohne geraden Zahlen gegenüber 5 Berechnen mit Wurzelfunktion: 1 Zeile neu, 1 "
               "entfernt"
            << QStringList{"Verwendet: ForNext, aus bench/core/include/bench/Variant.h",
                           "Verwendet: ReadBound, aus bench/core/Workbench.cpp"}
            << "Prüft nur ungerade Zahlen";
        QTest::addRow("7 after 6: the list hidden, its class shown as new")
            << "6"
            << "7"
            << QStringList{"+ HiddenList hidden(panel);", "− if (IsPrimeRoot(i.ToInt32())) {",
                           "+ if (IsPrimeRoot(i.ToInt32()) == True) {", "+ hidden.Show();"}
            << "7 Berechnen ohne Bildfunktion gegenüber 6 Berechnen ohne geraden Zahlen: 3 Zeilen neu, 1 "
               "entfernt; "
               "neu verwendet: HiddenList"
            << QStringList{"Verwendet: ForNext, aus bench/core/include/bench/Variant.h",
                           "Verwendet: ReadBound, aus bench/core/Workbench.cpp",
                           "Neu verwendet: HiddenList, aus bench/core/Workbench.cpp"}
            << "Verbirgt die Liste, während sie sich füllt: Das bringt hier nichts";
        // The dialog before step 1 is another program, so no lines are marked and the caption
        // gives the reason instead of line counts.
        QTest::addRow("1 after the dialog: alone, with the reason")
            << "dialog"
            << "1" << QStringList{}
            << "1 Berechnen Zandrel, für sich gezeigt: „Dialog: Berechen in C++“ davor ist ein anderes "
               "Programm; "
               "Zeile für Zeile verglichen stünden nur zwei fremde Funktionen nebeneinander."
            << QStringList{"Verwendet: ForNext, aus bench/core/include/bench/Variant.h",
                           "Verwendet: Mod, aus bench/core/Variant.cpp"}
            << "Der Ausgangspunkt";
        // An empty previous step becomes a null predecessor, so the dialog is shown as the first
        // step of the comparison.
        QTest::addRow("the dialog first") << "" << "dialog" << QStringList{}
                                          << "Dialog: Berechen in C++: der erste Schritt des Vergleichs"
                                          << QStringList{"Verwendet: ForEachOddCandidate, aus "
                                                         "calcdialog/core/include/dialog/CalcRun.h"}
                                          << "Kein Schritt der Leiter, sondern das andere Programm";
    }
    void showsTheOptimisationWithItsHelpersAndWhatItChanges() {
        QFETCH(QString, previous);
        QFETCH(QString, step);
        QFETCH(QStringList, marked);
        QFETCH(QString, caption);
        QFETCH(QStringList, headings);
        QFETCH(QString, story);
        CodeView view;
        // FindStep is called only for a non-empty name; otherwise null is passed as the step
        // before.
        view.ShowStep(FindStep(step.toStdString()),
                      previous.isEmpty() ? nullptr : FindStep(previous.toStdString()));
        QCOMPARE(MarkedLines(view), marked);
        QCOMPARE(view.Caption().text(), caption);
        QCOMPARE(Headings(view), headings);
        QVERIFY(HelpersMarkedAsHeaded(view));
        // startsWith leaves room for the pass sentence that follows; QVERIFY2 prints the full
        // story when the check fails.
        QVERIFY2(view.Story().text().startsWith(story), qPrintable(view.Story().text()));
        // What one pass is, in German, ends the sentence.
        QVERIFY2(view.Story().text().contains(QStringLiteral("Ein Durchlauf = ")),
                 qPrintable(view.Story().text()));
    }

    // Within a line replaced by another, what is new in it stands out.
    void drawsWhatIsNewInAReplacedLineStronger() {
        CodeView view;
        // Step 6 against step 5 turns "ForNext(i, kOne, n, m_format" into "ForNext(i, kOne, n,
        // kTwo, m_format", so "kTwo," is the only new fragment.
        view.ShowStep(FindStep("6"), FindStep("5"));
        QStringList strong;
        for (QTextBlock b = view.Text().document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                // A fragment counts as drawn stronger when its character format has any background
                // brush.
                if (it.fragment().charFormat().background().style() != Qt::NoBrush)
                    strong << it.fragment().text();
            }
        }
        QCOMPARE(strong, QStringList{QStringLiteral("kTwo,")});
    }

    // The sieve's pass is another thing than a trial division, and says so.
    void saysWhatAPassIsPerStep() {
        CodeView view;
        view.ShowStep(FindStep("8"), FindStep("7"));
        QVERIFY2(view.Story().text().endsWith(
                     QStringLiteral("Ein Durchlauf = ein Element des Siebs, geschrieben oder gestrichen.")),
                 qPrintable(view.Story().text()));
        // The reference is no ladder step; its code mentions the library it measures against.
        view.ShowStep(FindStep("reference"), FindStep("8"));
        QVERIFY(view.Text().toPlainText().contains(QStringLiteral("libprimesieve")));
        QVERIFY2(view.Story().text().startsWith(QStringLiteral("Kein Schritt, sondern der Maßstab")),
                 qPrintable(view.Story().text()));
        // Two null steps must empty both the story and the code text.
        view.ShowStep(nullptr, nullptr);
        QVERIFY(view.Story().text().isEmpty());
        QVERIFY(view.Text().toPlainText().isEmpty());
    }
};

QTEST_MAIN(CodeViewTest)
#include "CodeViewTest.moc"

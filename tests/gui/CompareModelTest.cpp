/*
 * Checks CompareModel, the table model behind the comparison window. The tests cover what each
 * cell says in German, how factors below 1 read as "mehr", "teurer" or "langsamer", how stale
 * results, problems and verdicts are coloured, and when an update changes cells in place or resets
 * the model. FiveAndSix builds a fixed two-row result for steps 5 and 6, which most tests pass to
 * SetResult. SetVerdicts adds or removes the verdict column, and SetStale greys the rows.
 * initTestCase sets German first, since every expected text depends on it.
 */
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "CompareModel.h"
#include "engine/StepTable.h"
#include "reports/CompareReport.h"
#include "zandrel/Language.h"

using zandrel::engine::BaselineComparison;
using zandrel::engine::ComparedStep;
using zandrel::engine::CompareResult;
using zandrel::engine::FindStep;
using zandrel::vergleich::CompareModel;

namespace {

// Steps 5 and 6 as a comparison reports them: step 6 1.26 times faster,
// trying 1.03 times fewer divisors, each 1.22 times cheaper.
CompareResult FiveAndSix() {
    CompareResult r;
    ComparedStep five{FindStep("5")};
    five.rounds = 12;
    // The median cell is expected to read "0,8484 ±0,8 %", which matches half the spread, (0.8552
    // − 0.8416) / 2 = 0.0068, as 0.8 % of 0.8484.
    five.time = {0.8484, 0.8416, 0.8552, true};
    five.counts = zandrel::OperationCounts{};
    // Step 5's 302350 remainders show grouped as "302.350" in the Passes column.
    five.counts->int32Remainders = 302350;
    ComparedStep six{FindStep("6")};
    six.rounds = 12;
    six.time = {0.6737, 0.6683, 0.6791, true};
    six.overPrevious = {1.26, 1.24, 1.29, true};
    // Shown inverted as "680× langsamer [667–690]": 1/0.00147 ≈ 680, and inverting swaps the
    // bounds, 1/0.0015 ≈ 667 and 1/0.00145 ≈ 690.
    six.overReference = {0.00147, 0.00145, 0.0015, true};
    // 1.03 times fewer passes, each 1.22 times cheaper, multiply to about 1.26, the speedup over
    // step 5; 302350/292351 ≈ 1.03 as well.
    six.why = zandrel::engine::WorkSplit{1.03, {1.22, 1.2, 1.25, true}};
    six.counts = zandrel::OperationCounts{};
    six.counts->int32Remainders = 292351;
    r.steps = {five, six};
    return r;
}

// DisplayRole by default; an empty variant gives an empty string, so cells with nothing to show
// compare equal to "".
QString Cell(const CompareModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

}  // namespace

class CompareModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zandrel::SetOutputLanguage(zandrel::Language::German); }  // as the program's main sets it

    // What each column shows, German numbers throughout.
    void cellsOfAStep_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addRow("step") << 1 << int(CompareModel::Step) << "6 Berechnen ohne geraden Zahlen";
        QTest::addRow("median with ±") << 0 << int(CompareModel::Median) << "0,8484 ±0,8 %";
        QTest::addRow("across comparisons, before the history is known")
            << 0 << int(CompareModel::Across) << "noch unbekannt (0 von 5)";
        QTest::addRow("× previous with interval")
            << 1 << int(CompareModel::OverPrevious) << "1,26× [1,24–1,29]";
        // Row 0 is the first step and has no predecessor, so its factor cell stays empty.
        QTest::addRow("nothing before the first") << 0 << int(CompareModel::OverPrevious) << "";
        QTest::addRow("why") << 1 << int(CompareModel::Why)
                             << "1,03× weniger Durchläufe, je 1,22× billiger";
        QTest::addRow("× reference, slower: how many times, not a factor below 1")
            << 1 << int(CompareModel::OverReference) << "680× langsamer [667–690]";
        QTest::addRow("passes, grouped") << 0 << int(CompareModel::Passes) << "302.350";
        QTest::addRow("checked") << 0 << int(CompareModel::Checked) << "✓";
    }
    void cellsOfAStep() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        CompareModel model;
        model.SetResult(FiveAndSix());
        QCOMPARE(Cell(model, row, column), text);
    }

    // A speedup's parts below 1 are read the other way round: "680× mehr",
    // not "0,00147× weniger"; one that rounds to 1 is "gleich". The speedup
    // itself, beside it, never reads below 1 either.
    void whyInMoreAndFewer_data() {
        QTest::addColumn<double>("speedup");
        QTest::addColumn<double>("lessWork");
        QTest::addColumn<double>("cheaperWork");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("why");
        // A cheaper-work factor of 0.302 reads as 1/0.302 ≈ 3.31 times dearer.
        QTest::addRow("less work, dearer passes")
            << 2.0 << 6.62 << 0.302 << "2,00×" << "6,62× weniger Durchläufe, je 3,31× teurer";
        // The inversion applies to each factor: 1/0.00147 ≈ 680 times more passes, and the speedup
        // 1/0.000444 ≈ 2252 times slower.
        QTest::addRow("more work, dearer passes: slower")
            << 0.000444 << 0.00147 << 0.302 << "2252× langsamer" << "680× mehr Durchläufe, je 3,31× teurer";
        // Both 1.0 and 0.998 round to 1,00, so they read "gleich", and the speedup shows "1,00×"
        // instead of a slowdown.
        QTest::addRow("the same work, a hair slower")
            << 0.998 << 1.0 << 0.998 << "1,00×" << "gleich viele Durchläufe, je gleich teuer";
    }
    void whyInMoreAndFewer() {
        QFETCH(double, speedup);
        QFETCH(double, lessWork);
        QFETCH(double, cheaperWork);
        QFETCH(QString, over);
        QFETCH(QString, why);
        CompareResult r = FiveAndSix();
        // With the last field false the expected text has no bracketed interval, unlike the true
        // in FiveAndSix that gives "[1,24–1,29]".
        r.steps[1].overPrevious = {speedup, speedup, speedup, false};
        r.steps[1].why = zandrel::engine::WorkSplit{lessWork, {cheaperWork, cheaperWork, cheaperWork, false}};
        CompareModel model;
        model.SetResult(r);
        QCOMPARE(Cell(model, 1, CompareModel::Why), why);
        QCOMPARE(Cell(model, 1, CompareModel::OverPrevious), over);
    }

    // A result that no longer fits the bound or the steps chosen is greyed
    // whole, verdict colours included, and comes back when it fits again.
    void aStaleResultIsGreyed() {
        CompareModel model;
        model.SetResult(FiveAndSix());
        BaselineComparison faster;
        faster.step = FindStep("5");
        faster.decision.decision = zandrel::stats::Decision::Faster;
        model.SetVerdicts(true, {faster}, 0.05);
        // The spy starts after SetVerdicts, so it counts only SetStale's signal; one dataChanged
        // is expected for the whole table.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.SetStale(true);
        QCOMPARE(changed.count(), 1);
        // Every column of the row is grey, the Verdict column too, whose green would otherwise
        // show.
        for (int column = 0; column < model.columnCount(); ++column) {
            QCOMPARE(model.data(model.index(0, column), Qt::ForegroundRole).value<QBrush>().color(),
                     QColor(128, 128, 128));
        }
        // Clearing the flag brings back the colour of a Faster verdict.
        model.SetStale(false);
        QCOMPARE(
            model.data(model.index(0, CompareModel::Verdict), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0, 120, 0));
    }

    // A wrong listing shows where it went wrong, a step that did not run
    // why, both in red; a verdict's colour comes from the verdict.
    void problemsAndVerdicts() {
        CompareResult r = FiveAndSix();
        // A wrong listing puts its first difference into the Checked cell in red, in place of the
        // ✓.
        r.steps[1].verified = false;
        r.steps[1].firstDifference = "item 3: expected 5, got 9";
        r.steps.push_back(ComparedStep{FindStep("8")});
        // A step that did not run shows its failure reason in the Median column.
        r.steps[2].failure =
            zandrel::engine::Failure{zandrel::engine::FailureKind::BoundRefused, "type mismatch"};
        CompareModel model;
        model.SetResult(r);
        QCOMPARE(Cell(model, 1, CompareModel::Checked), QStringLiteral("item 3: expected 5, got 9"));
        QCOMPARE(
            model.data(model.index(1, CompareModel::Checked), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(170, 0, 0));
        // The failure's own reason, as the saved report's error column has it.
        QCOMPARE(Cell(model, 2, CompareModel::Median), QStringLiteral("type mismatch"));

        BaselineComparison faster;
        faster.step = FindStep("5");
        faster.change = {std::log(0.82), 0.01, 10, 10, true};
        faster.decision.decision = zandrel::stats::Decision::Faster;
        BaselineComparison slower;
        slower.step = FindStep("6");
        slower.change = {std::log(1.123), 0.01, 10, 10, true};
        slower.decision.decision = zandrel::stats::Decision::Slower;
        model.SetVerdicts(true, {faster, slower}, 0.05);
        // In the words of the saved report, which the catalog makes German.
        QCOMPARE(Cell(model, 0, CompareModel::Verdict),
                 QString::fromStdString(zandrel::reports::VerdictText(faster, 0.05)));
        QCOMPARE(Cell(model, 1, CompareModel::Verdict),
                 QString::fromStdString(zandrel::reports::VerdictText(slower, 0.05)));
        QVERIFY(Cell(model, 0, CompareModel::Verdict).startsWith(QStringLiteral("schneller")));
        QVERIFY(Cell(model, 1, CompareModel::Verdict).startsWith(QStringLiteral("langsamer")));
        QCOMPARE(
            model.data(model.index(0, CompareModel::Verdict), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0, 120, 0));
        QCOMPARE(
            model.data(model.index(1, CompareModel::Verdict), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(170, 0, 0));
        // Step 8 has no entry in the verdicts passed, so its cell is empty.
        QCOMPARE(Cell(model, 2, CompareModel::Verdict), QString());  // it did not run
    }

    // Live updates keep the rows (and a selection on them); other steps,
    // or a verdict column coming or going, reset the table.
    void updatesInPlaceOrReset() {
        CompareModel model;
        // The tester checks each signal and index the model emits against Qt's item-model rules
        // and fails the test on any breach.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        CompareResult plan;
        plan.steps = {ComparedStep{FindStep("5")}, ComparedStep{FindStep("6")}};
        // Moving from no rows to two steps resets the model once; nothing is measured yet.
        model.SetResult(plan);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(Cell(model, 0, CompareModel::Median), QString());  // nothing measured yet
        // The same steps with measurements change cells in place: no second reset, one
        // dataChanged.
        model.SetResult(FiveAndSix());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 1);
        // Turning verdicts on adds a column and resets; a step absent from the baseline reads
        // "nicht in der Basis".
        model.SetVerdicts(true, {}, 0.05);
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.columnCount(), CompareModel::Verdict + 1);
        QCOMPARE(Cell(model, 0, CompareModel::Verdict), QStringLiteral("nicht in der Basis"));
        CompareResult three = FiveAndSix();
        three.steps.push_back(ComparedStep{FindStep("reference")});
        // A third step changes the rows and resets again.
        model.SetResult(three);
        QCOMPARE(reset.count(), 3);
        QCOMPARE(model.rowCount(), 3);
        model.SetVerdicts(false, {}, 0.05);
        QCOMPARE(model.columnCount(), int(CompareModel::Verdict));
        // An empty result leaves no rows.
        model.SetResult(CompareResult{});
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(CompareModelTest)
#include "CompareModelTest.moc"

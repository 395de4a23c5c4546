// The comparison window, driven as a user drives it: with a fake engine
// (sessions in this process, runs timed by a fake clock) for what must be
// deterministic, and once with the real one, whose measuring processes are
// this test program started again.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CompareWindow.h"
#include "ElidingCheckBox.h"
#include "FakeValgrind.h"
#include "GermanText.h"
#include "Translations.h"
#include "engine/Instructions.h"
#include "engine/Session.h"
#include "saved/Saved.h"
#include "vergleich/CodeExtract.h"
#include "vergleich/LineDiff.h"
#include "vergleich/StepCode.h"
#include "zandrel/Language.h"

using zandrel::engine::StepDef;
using zandrel::vergleich::CompareModel;
using zandrel::vergleich::CompareWindow;
using zandrel::vergleich::RunningJobs;

// How long a test waits for a run on a loaded machine (several builds, the
// sanitizers) before it calls it hung: only a hung run takes this long.
constexpr int kLongWaitMs = 60000;

namespace {

// Sessions in this process whose runs cost `ms[step]` by a fake clock, up
// to 3 % off in a fixed pattern, and take `real` of real time each, so a
// comparison lasts long enough to be watched.
zandrel::vergleich::SourceFactory FakeEngine(std::vector<double> ms, std::chrono::milliseconds real) {
    return
        [ms, real](const std::vector<const StepDef*>& steps, const std::string& bound,
                   const zandrel::bench::NumberFormat& format, const zandrel::engine::CancelToken* cancel) {
            auto runs = std::make_shared<std::map<std::size_t, int>>();
            zandrel::engine::RunTimer timer = [ms, real, runs](std::size_t step,
                                                               const std::function<void()>& run) {
                run();
                std::this_thread::sleep_for(real);
                const int k = (*runs)[step]++;
                const double t = ms.at(step) * (1 + 0.015 * ((k * 7) % 5 - 2));
                return zandrel::engine::RunCost{t, t, 0, 0};
            };
            return std::make_unique<zandrel::engine::InProcessSource>(
                zandrel::engine::ContendersFor(steps, format), bound, format, cancel, timer);
        };
}

// Only the named steps checked.
void Choose(CompareWindow& window, const QStringList& steps) {
    for (const StepDef& step : zandrel::engine::AllSteps()) {
        window.StepBox(step.name).setChecked(steps.contains(QString::fromStdString(step.name)));
    }
}

QString Cell(const CompareModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// The number a factor cell starts with: "4,01× [3,98–4,05]" is 4.01.
double FactorIn(const QString& cell) {
    return QLocale(QLocale::German).toDouble(cell.section(QStringLiteral("×"), 0, 0));
}

int Bars(QChart* chart) {
    int bars = 0;
    for (QAbstractSeries* s : chart->series()) bars += qobject_cast<QAreaSeries*>(s) != nullptr ? 1 : 0;
    return bars;
}

// The chart's row captions from the top, as the axis holds them.
QStringList RowLabels(QChart* chart) {
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        if (auto* rows = qobject_cast<QCategoryAxis*>(axis)) {
            QStringList labels = rows->categoriesLabels();
            std::reverse(labels.begin(), labels.end());  // the axis lists them from the bottom
            return labels;
        }
    }
    return {};
}

// The texts the chart view shows on screen, cut as Qt Charts cut them.
QStringList DrawnTexts(QChartView& view) {
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text != nullptr && item->isVisible())
            texts << text->toPlainText();
    }
    return texts;
}

// The code view's lines with their change (LineDiff's LineChange), prefix removed.
std::vector<std::pair<int, QString>> CodeLines(const CompareWindow& window) {
    std::vector<std::pair<int, QString>> lines;
    for (QTextBlock b = window.Code().Text().document()->begin(); b.isValid(); b = b.next()) {
        lines.emplace_back(b.blockFormat().property(zandrel::vergleich::CodeView::kChangeProperty).toInt(),
                           b.text().mid(2));
    }
    return lines;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process's children that are measuring processes and still running (not yet ended).
std::vector<pid_t> MeasuringProcesses() {
    std::vector<pid_t> live;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return live;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile("/proc/" + pid + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        if (parent != getpid() || state == 'Z') continue;
        if (ReadFile("/proc/" + pid + "/cmdline").find(zandrel::engine::kMeasuringProcessArgument) !=
            std::string::npos) {
            live.push_back(static_cast<pid_t>(std::stol(pid)));
        }
    }
    closedir(proc);
    return live;
}

int LiveMeasuringProcesses() { return static_cast<int>(MeasuringProcesses().size()); }

// Answers the next modal message box with OK and keeps its texts.
struct MessageBoxCatcher {
    QString text;
    QString details;
    void Arm() {
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text() + QLatin1Char('\n') + box->informativeText();
                details = box->detailedText();
                box->accept();
            }
        });
    }
};

// The access key of a control's text: the letter after a single '&'.
QChar AccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
        ++i;
    }
    return {};
}

}  // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        zandrel::SetOutputLanguage(zandrel::Language::German);  // as the program's main sets it
        QVERIFY(zandrel::qt::InstallGermanQtTranslations());
    }

    // As "all" chooses for the bound; a new bound chooses anew, but never
    // checks again a step the user unchecked.
    void stepsArePresetForTheBound_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addRow("20000: every step") << "20000" << QStringList{};
        QTest::addRow("20001: not 1 and 2") << "20001" << QStringList{"1", "2"};
        QTest::addRow("150000: not 1 to 3") << "150000" << QStringList{"1", "2", "3"};
        QTest::addRow("10 million: not 1 to 4") << "10000000" << QStringList{"1", "2", "3", "4"};
    }
    void stepsArePresetForTheBound() {
        QFETCH(QString, bound);
        QFETCH(QStringList, leftOut);
        for (const bool typed : {false, true}) {
            CompareWindow window(typed ? QStringLiteral("1000") : bound);
            if (typed) {
                window.StepBox("5").setChecked(false);  // the user's choice, whatever is typed next
                // Typed a key at a time: "2", "20", ... pass bounds that leave out other steps.
                window.BoundBox().clear();
                QTest::keyClicks(&window.BoundBox(), bound);
            }
            for (const StepDef& step : zandrel::engine::AllSteps()) {
                const bool unchecked = typed && step.name == "5";
                QCOMPARE(window.StepBox(step.name).isChecked(),
                         !leftOut.contains(QString::fromStdString(step.name)) && !unchecked);
            }
            QCOMPARE(window.Model().rowCount(),
                     static_cast<int>(zandrel::engine::AllSteps().size()) - leftOut.size() - (typed ? 1 : 0));
        }
    }

    void startsGermanWithTheEnginesDefaults() {
        CompareWindow window(QStringLiteral("5000"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Schritte vergleichen – bis 5.000"));
        QCOMPARE(window.BoundBox().text(), QStringLiteral("5000"));
        QCOMPARE(window.PrecisionBox().text(), QStringLiteral("±1,00 %"));
        QCOMPARE(window.BudgetBox().value(), static_cast<int>(zandrel::engine::CompareSettings{}.maxSeconds));
        QCOMPARE(window.StepBox("5").text(), QStringLiteral("&5 Berechnen mit Wurzelfunktion"));
        QVERIFY(window.CompareButton().isDefault());
        QVERIFY(!window.CancelButton().isEnabled());
        QVERIFY(!window.SaveButton().isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), &window.BoundBox());
    }

    // Tab goes in reading order, and no two controls share an access key.
    void keyboardInReadingOrder() {
        CompareWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(QApplication::focusWidget(), &window.BoundBox());
        std::vector<QWidget*> expected{&window.BoundBox(), &window.PrecisionBox(), &window.BudgetBox()};
        for (const StepDef& step : zandrel::engine::AllSteps())
            expected.push_back(&window.StepBox(step.name));
        // Abbrechen and Speichern wait for a comparison: Tab passes them by.
        expected.insert(expected.end(), {&window.CompareButton(), &window.BaselineButton(),
                                         &window.AgainstButton(), &window.Table(), &window.Code().Text()});
        for (std::size_t k = 1; k < expected.size(); ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[k]);
        }
        QMap<QChar, QString> keys;
        auto take = [&](const QString& text) {
            const QChar key = AccessKey(text);
            if (key.isNull()) return;
            QVERIFY2(!keys.contains(key), qPrintable(keys.value(key) + QStringLiteral(" and ") + text));
            keys.insert(key, text);
        };
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) take(b->text());
        for (QLabel* l : window.findChildren<QLabel*>()) take(l->text());
        for (const char* wanted : {"b", "g", "z", "v", "a", "s", "m", "n", "c", "5", "r", "d"}) {
            QVERIFY2(keys.contains(QLatin1Char(wanted[0])), wanted);
        }
    }

    // The chart and the table follow the comparison while it runs, the
    // progress bar moves with the budget, and the budget ends it.
    void progressTableAndChartUpdateLive() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({4.0, 1.0}, std::chrono::milliseconds(3)));
        window.show();
        Choose(window, {"5", "8"});
        window.PrecisionBox().setValue(0.01);  // out of reach: the budget ends it
        window.BudgetBox().setValue(3);
        QTest::keyClick(&window.BoundBox(), Qt::Key_Return);  // Enter starts
        QVERIFY(window.Running());
        QVERIFY(window.CancelButton().isEnabled());
        QVERIFY(!window.CompareButton().isEnabled());
        QTRY_VERIFY(window.Progress().value() > 0);
        const int early = window.Progress().value();
        QTRY_VERIFY(!Cell(window.Model(), 1, CompareModel::OverPrevious).isEmpty());
        QVERIFY(window.Running());  // live, not at the end
        QCOMPARE(Bars(window.Chart().chart()), 2);
        QVERIFY(window.Status().text().contains(QStringLiteral("Runde")));
        QTRY_VERIFY(window.Progress().value() > early + 100);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        const zandrel::engine::CompareResult& result = *window.Result();
        QCOMPARE(result.stoppedBy, zandrel::engine::StopRule::TimeBudget);
        QVERIFY(window.Status().text().contains(QStringLiteral("Zeitbudget verbraucht")));
        QVERIFY(qAbs(FactorIn(Cell(window.Model(), 1, CompareModel::OverPrevious)) - 4.0) < 0.15);
        QCOMPARE(Cell(window.Model(), 1, CompareModel::Checked), QStringLiteral("✓"));
        QVERIFY(window.SaveButton().isEnabled());
    }

    // Abbrechen, by button or by Escape, stops after the current run: the
    // rounds measured stay, and the result says it stopped early.
    void cancelKeepsWhatWasMeasured_data() {
        QTest::addColumn<bool>("escape");
        QTest::addRow("Abbrechen") << false;
        QTest::addRow("Escape") << true;
    }
    void cancelKeepsWhatWasMeasured() {
        QFETCH(bool, escape);
        CompareWindow window(QStringLiteral("30"), FakeEngine({2.0, 1.0}, std::chrono::milliseconds(2)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Choose(window, {"5", "6"});
        window.PrecisionBox().setValue(0.01);
        window.BudgetBox().setValue(60);
        window.CompareButton().click();
        QTRY_VERIFY(window.Model().Result().rounds >= 3);
        const int seen = window.Model().Result().rounds;
        if (escape) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            QTest::mouseClick(&window.CancelButton(), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 3000);
        QVERIFY(window.isVisible());  // Escape cancels, it does not close
        QCOMPARE(window.Result()->stoppedBy, zandrel::engine::StopRule::Cancelled);
        QVERIFY(window.Result()->rounds >= seen);
        QVERIFY(window.Status().text().contains(QStringLiteral("vorzeitig angehalten")));
        QVERIFY(!Cell(window.Model(), 0, CompareModel::Median).isEmpty());
        QVERIFY(window.SaveButton().isEnabled());
    }

    // A bound a checked step cannot take is said in a message box, with each
    // step's reason, before anything is measured; the last result stays.
    void aBadBoundIsSaidBeforeMeasuring_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("reason");
        QTest::addRow("letters") << "abc"
                                 << "5: Typen unverträglich";
        QTest::addRow("empty") << ""
                               << "8: Typen unverträglich";
        QTest::addRow("beyond 32 bits") << "99999999999"
                                        << "5: Überlauf";
        QTest::addRow("zero") << "0"
                              << "5: bis 0 gibt es keine Primzahl";
        QTest::addRow("negative") << "-5"
                                  << "Dialog: bis -5 gibt es keine Primzahl";
    }
    void aBadBoundIsSaidBeforeMeasuring() {
        QFETCH(QString, bound);
        QFETCH(QString, reason);
        CompareWindow window(QStringLiteral("30"), FakeEngine({1.0, 2.0, 3.0}, std::chrono::milliseconds(1)));
        window.show();
        Choose(window, {"dialog", "5", "8"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        const int rounds = window.Result()->rounds;
        window.BoundBox().setText(bound);
        Choose(window, {"dialog", "5", "8"});
        MessageBoxCatcher box;
        box.Arm();
        window.Start();
        QVERIFY(!window.Running());
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("„%1“").arg(bound)), qPrintable(box.text));
        QCOMPARE(window.Result()->settings.bound, std::string("30"));
        QCOMPARE(window.Result()->rounds, rounds);
    }

    // Escape while the steps are counted (step 1's counting run alone takes
    // minutes at 300,000) ends the comparison at once.
    void escapeStopsTheCountingAtOnce() {
        CompareWindow window(QStringLiteral("300000"), FakeEngine({1.0}, std::chrono::milliseconds(1)));
        window.show();
        Choose(window, {"1"});
        window.Start();
        QTest::qWait(300);
        QVERIFY(window.Running());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 5000);
        QCOMPARE(window.Result()->stoppedBy, zandrel::engine::StopRule::Cancelled);
        QVERIFY(!window.Result()->steps[0].counts);
    }

    // What the budget cannot hold is said as the comparison starts: counting
    // alone at a bound too large for a quadratic step, or the minimum of
    // processes and rounds at 20,000 within 5 s.
    void whatTheBudgetCannotHoldIsSaidAtTheStart_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("budget");
        QTest::addColumn<QString>("said");
        QTest::addRow("counting") << "300000" << QStringList{"1"} << 2
                                  << "Allein das Zählen der Operationen dauert";
        QTest::addRow("minimum") << "20000" << QStringList{"1", "2", "5", "8"} << 5
                                 << "mehr als das Zeitbudget von 5 s";
        QTest::addRow("within") << "30" << QStringList{"5", "8"} << 60 << "";
    }
    void whatTheBudgetCannotHoldIsSaidAtTheStart() {
        QFETCH(QString, bound);
        QFETCH(QStringList, steps);
        QFETCH(int, budget);
        QFETCH(QString, said);
        auto window = std::make_unique<CompareWindow>(
            bound, FakeEngine(std::vector<double>(static_cast<std::size_t>(steps.size()), 1.0),
                              std::chrono::milliseconds(1)));
        window->show();
        Choose(*window, steps);
        window->BudgetBox().setValue(budget);
        window->Start();
        QVERIFY(window->Running());
        const QString status = window->Status().text();
        if (said.isEmpty()) {
            QVERIFY2(!status.contains(QStringLiteral("Achtung")), qPrintable(status));
        } else {
            QVERIFY2(status.contains(said), qPrintable(status));
        }
        window->close();  // abandons it, the counting runs too
    }

    // Closing abandons the comparison: the window and its thread end at once.
    void closingDuringARunEndsAtOnce() {
        auto window = std::make_unique<CompareWindow>(QStringLiteral("30"),
                                                      FakeEngine({2.0, 1.0}, std::chrono::milliseconds(20)));
        window->show();
        Choose(*window, {"5", "6"});
        window->CompareButton().click();
        QTRY_VERIFY(window->Model().Result().rounds >= 1);
        QElapsedTimer clock;
        clock.start();
        window->close();
        window.reset();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(RunningJobs(), 0);
    }

    // A job whose sessions cannot be made throws from its constructor and
    // leaves nothing behind: no thread to wait for, no job counted.
    void aJobThatCannotStartThrowsAndEndsCleanly() {
        const zandrel::vergleich::SourceFactory failing =
            [](const std::vector<const StepDef*>&, const std::string&, const zandrel::bench::NumberFormat&,
               const zandrel::engine::CancelToken*) -> std::unique_ptr<zandrel::engine::SessionSource> {
            throw std::runtime_error("no measuring process");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 zandrel::vergleich::CompareJob(failing, {zandrel::engine::FindStep("5")}, {}, {}));
        QCOMPARE(RunningJobs(), 0);
    }

    // The table's "×" column and the code view: the step's code as it is
    // compiled, what it changed against the step before marked.
    // The window fits a 1024 × 600 screen: nothing's minimum adds up beyond
    // it, and there the table, the chart and the code each keep room, and a
    // step's name cut short is whole in its tooltip.
    void fitsASmallScreen() {
        CompareWindow window;
        const QSize minimum = window.minimumSizeHint();
        QVERIFY2(minimum.width() <= 1024 && minimum.height() <= 600,
                 qPrintable(QStringLiteral("%1 × %2").arg(minimum.width()).arg(minimum.height())));
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1024, 600));
        for (QWidget* part :
             std::initializer_list<QWidget*>{&window.Table(), &window.Chart(), &window.Code()}) {
            QVERIFY2(part->isVisible() && part->width() >= 250 && part->height() >= 100,
                     qPrintable(part->objectName() +
                                QStringLiteral(" %1 × %2").arg(part->width()).arg(part->height())));
        }
        auto* eight = qobject_cast<zandrel::vergleich::ElidingCheckBox*>(&window.StepBox("8"));
        QVERIFY(eight != nullptr);
        QVERIFY(eight->Elided());
        QCOMPARE(eight->toolTip(), QStringLiteral("8 Berechnen mit mathematischem Grundsatz"));
        window.resize(1800, 900);
        QTRY_VERIFY(
            !window.StepBox("5").toolTip().contains(QStringLiteral("Wurzel")));  // whole again, no tooltip
    }

    // The chart's 1× is step 1, the dialog a marker of its own above the
    // bars; the chart names and numbers the steps as the table does, and a
    // narrow chart's captions are cut by the window, whole in the tooltip,
    // never by Qt Charts.
    void chartLaddersFromStepOne() {
        // Dialog 0,01 ms, step 1 20 ms (2000× slower), step 5 2 ms.
        CompareWindow window(QStringLiteral("30"),
                             FakeEngine({0.01, 20.0, 2.0}, std::chrono::milliseconds(1)));
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Choose(window, {"dialog", "1", "5"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QChart* chart = window.Chart().chart();
        QCOMPARE(Bars(chart), 2);  // steps 1 and 5; the dialog is no bar
        QList<QPointF> markers;
        for (QAbstractSeries* s : chart->series()) {
            if (auto* scatter = qobject_cast<QScatterSeries*>(s)) markers << scatter->points();
        }
        QCOMPARE(markers.size(), 1);
        QVERIFY2(qAbs(markers[0].x() - 2000) < 100, qPrintable(QString::number(markers[0].x())));
        QVERIFY(chart->title().contains(QStringLiteral("Schritt 1")));
        QVERIFY(chart->title().contains(QStringLiteral("30")));
        const QStringList rows = RowLabels(chart);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith(QStringLiteral("Dialog: Berechen in C++  (")), qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith(QStringLiteral("1 Berechnen Zandrel  (1,00×)")), qPrintable(rows[1]));
        // Step 5 over step 1, its row's predecessor: the table's number, the chart's number.
        const QString table =
            Cell(window.Model(), 2, CompareModel::OverPrevious).section(QStringLiteral(" ["), 0, 0);
        QVERIFY2(rows[2].endsWith(QStringLiteral("(%1)").arg(table)),
                 qPrintable(rows[2] + QStringLiteral(" / ") + table));
        // The table says a slower step as such, never a factor below 1.
        QVERIFY2(Cell(window.Model(), 1, CompareModel::OverPrevious).contains(QStringLiteral("langsamer")),
                 qPrintable(Cell(window.Model(), 1, CompareModel::OverPrevious)));

        window.resize(1024, 600);
        QTRY_VERIFY(window.Chart().width() < 600);
        QTRY_VERIFY(RowLabels(window.Chart().chart()).join(QString()).contains(QStringLiteral("…")));
        QCoreApplication::processEvents();
        for (const QString& text : DrawnTexts(window.Chart())) {
            QVERIFY2(!text.endsWith(QStringLiteral("...")),
                     qPrintable(text));  // Qt's cut, which loses the number
        }
        // The tooltip over a row gives its whole caption.
        chart = window.Chart().chart();
        QAbstractSeries* bars = nullptr;
        for (QAbstractSeries* s : chart->series())
            bars = qobject_cast<QAreaSeries*>(s) != nullptr && !bars ? s : bars;
        const QPointF onFive =
            window.Chart().mapFromScene(chart->mapToScene(chart->mapToPosition({1.5, 0}, bars)));
        QWidget* viewport = window.Chart().viewport();  // where Qt sends a tooltip's event
        QHelpEvent help(QEvent::ToolTip, onFive.toPoint(), viewport->mapToGlobal(onFive.toPoint()));
        QCoreApplication::sendEvent(viewport, &help);
        QTRY_VERIFY2(QToolTip::text().startsWith(QStringLiteral("5 Berechnen mit Wurzelfunktion: ")),
                     qPrintable(QToolTip::text()));
    }

    // The result on screen names its bound (title, status, chart); once the
    // bound or the steps chosen differ from it, it is greyed and said to
    // hold for what it measured, until it fits again or is measured anew.
    void aResultFromOtherChoicesIsMarked() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({2.0, 1.0}, std::chrono::milliseconds(1)));
        window.show();
        Choose(window, {"5", "6"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QCOMPARE(window.windowTitle(), QStringLiteral("Schritte vergleichen – bis 30"));
        // The stop line, in the catalog's words: numbers and nouns agree ("1 Prozess", "2 Runden").
        const QRegularExpression counted(QStringLiteral("(\\d+) (Prozess|Runde)(e|n)?\\b"));
        int agreements = 0;
        for (auto m = counted.globalMatch(window.Status().text()); m.hasNext(); ++agreements) {
            const QRegularExpressionMatch match = m.next();
            QVERIFY2((match.captured(1) == QStringLiteral("1")) == match.captured(3).isEmpty(),
                     qPrintable(match.captured(0)));
        }
        QCOMPARE(agreements, 2);
        QVERIFY(!window.Status().text().contains(QStringLiteral("noch keiner")));
        QVERIFY2(window.Status().text().contains(QStringLiteral("Schranke „30“")),
                 qPrintable(window.Status().text()));
        QVERIFY(!window.Model().Stale());
        const auto stale = [&] {
            return window.Model().Stale() &&
                   window.Status().text().contains(QStringLiteral("gilt für Bis: 30")) &&
                   window.windowTitle().endsWith(QStringLiteral("bis 30"));
        };
        QTest::keyClick(&window.BoundBox(), Qt::Key_5);  // "305"
        QVERIFY(stale());
        QTest::keyClick(&window.BoundBox(), Qt::Key_Backspace);
        QVERIFY(!window.Model().Stale());
        QVERIFY(!window.Status().text().contains(QStringLiteral("gilt für")));
        window.StepBox("6").setChecked(false);
        QVERIFY(stale());
        window.StepBox("6").setChecked(true);
        QVERIFY(!window.Model().Stale());
    }

    // After a run the focus is on Vergleichen, so Enter compares again;
    // a run cancelled before anything was measured leaves nothing to save.
    void afterARunEnterComparesAgain() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({1.0}, std::chrono::milliseconds(1)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Choose(window, {"5"});
        window.BudgetBox().setValue(1);
        QTest::mouseClick(&window.CompareButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QCOMPARE(QApplication::focusWidget(), &window.CompareButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(window.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QVERIFY(window.SaveButton().isEnabled());

        // Runs slow enough that Abbrechen comes before the first round.
        CompareWindow slow(QStringLiteral("30"), FakeEngine({1.0}, std::chrono::milliseconds(300)));
        Choose(slow, {"5"});
        slow.Start();
        slow.Cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!slow.Running(), kLongWaitMs);
        QCOMPARE(slow.Result()->stoppedBy, zandrel::engine::StopRule::Cancelled);
        QVERIFY(!slow.Result()->First().has_value());
        QVERIFY(!slow.SaveButton().isEnabled());  // nothing measured, nothing to save
    }

    void codeViewShowsTheCompiledSourceAndWhatChanged() {
        CompareWindow window(QStringLiteral("1000"));
        window.show();
        Choose(window, {"5", "6", "reference"});
        window.Table().selectRow(1);
        const auto lines = CodeLines(window);
        QString after;  // what step 6 reads: kept and added lines
        bool added = false, removed = false;
        for (const auto& [change, text] : lines) {
            if (change != static_cast<int>(zandrel::vergleich::LineChange::Removed))
                after += text + QLatin1Char('\n');
            added |= change == static_cast<int>(zandrel::vergleich::LineChange::Added) &&
                     text.contains(QStringLiteral("ForNext(i, kOne, n, kTwo, m_format"));
            removed |= change == static_cast<int>(zandrel::vergleich::LineChange::Removed) &&
                       text.contains(QStringLiteral("ForNext(i, kOne, n, m_format"));
        }
        QVERIFY(added);
        QVERIFY(removed);
        for (const zandrel::vergleich::CodePiece& piece : zandrel::vergleich::CodePieces()) {
            if (piece.step != "6") continue;
            std::string error;
            const auto now = zandrel::vergleich::ExtractFunction(
                ReadFile(std::string(ZANDREL_SOURCE_DIR) + "/" + std::string(piece.file)), piece.signature,
                error);
            QVERIFY2(now.has_value(), error.c_str());
            QVERIFY2(after.contains(QString::fromStdString(*now)), piece.signature.data());
        }
        QVERIFY2(window.Code().Caption().text().startsWith(QStringLiteral(
                     "6 Berechnen ohne geraden Zahlen gegenüber 5 Berechnen mit Wurzelfunktion: ")),
                 qPrintable(window.Code().Caption().text()));
        window.Table().selectRow(2);
        QVERIFY(window.Code().Text().toPlainText().contains(QStringLiteral("libprimesieve")));
    }

    // Saved as zandrel-cli compare --save --html --chart saves it; read back,
    // it is the baseline the verdicts are judged against.
    void savesTheThreeFilesAndJudgesAgainstThem() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({4.0, 1.0}, std::chrono::milliseconds(1)));
        Choose(window, {"5", "8"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        const QString status = window.Status().text();
        QTemporaryDir dir;
        QVERIFY(window.SaveTo(dir.filePath(QStringLiteral("ergebnis.json"))));
        // What was measured, and its warnings, stay said above where it went.
        QVERIFY2(window.Status().text().startsWith(status + QLatin1Char('\n')),
                 qPrintable(window.Status().text()));
        QVERIFY(window.Status().text().contains(QStringLiteral("Gespeichert: ergebnis.json")));
        std::string error;
        const auto saved =
            zandrel::saved::Load(dir.filePath(QStringLiteral("ergebnis.json")).toStdString(), error);
        QVERIFY2(saved.has_value(), error.c_str());
        QCOMPARE(saved->kind, std::string("compare"));
        QCOMPARE(saved->steps.size(), std::size_t{2});
        QCOMPARE(saved->bound, std::string("30"));
        QCOMPARE(saved->commandLine.at(1), std::string("compare"));
        const std::string html = ReadFile(dir.filePath(QStringLiteral("ergebnis.html")).toStdString());
        QVERIFY(html.find("<svg") != std::string::npos);
        // The window's stop line is the saved page's, word for word.
        const std::string stopLine = status.section(QLatin1Char('\n'), 0, 0).toStdString();
        QVERIFY2(html.find(stopLine) != std::string::npos, stopLine.c_str());
        QVERIFY(ReadFile(dir.filePath(QStringLiteral("ergebnis.svg")).toStdString()).find("<svg") !=
                std::string::npos);
        QCOMPARE(window.Model().columnCount(), int(CompareModel::Verdict));

        QVERIFY(window.LoadBaseline(dir.filePath(QStringLiteral("ergebnis.json"))));
        QCOMPARE(window.Model().columnCount(), CompareModel::Verdict + 1);
        for (int row = 0; row < 2; ++row)
            QVERIFY(!Cell(window.Model(), row, CompareModel::Verdict).isEmpty());

        // Measured at another bound: said once, no column of rows that cannot be judged.
        window.BoundBox().setText(QStringLiteral("40"));
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QCOMPARE(window.Model().columnCount(), int(CompareModel::Verdict));
        int said = 0;
        for (QLabel* label : window.findChildren<QLabel*>())
            said += static_cast<int>(label->text().count(QStringLiteral("nicht vergleichbar")));
        QCOMPARE(said, 1);
    }

    // The window writes as the runner does: a link's target, the file's mode kept.
    void savingKeepsALinkAndTheFilesMode() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({1.0}, std::chrono::milliseconds(1)));
        Choose(window, {"5"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("privat.json"));
        const QString link = dir.filePath(QStringLiteral("ergebnis.json"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::link(target, link));
        QVERIFY(window.SaveTo(link));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(std::filesystem::status(target.toStdString()).permissions() ==
                (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
        std::string error;
        QVERIFY2(zandrel::saved::Load(target.toStdString(), error).has_value(), error.c_str());
    }

    // "Befehle zählen" after a comparison: the selected step's counts in the
    // panel and the why column, by a stand-in for Valgrind; its absence said
    // with how to get it; Abbrechen ending a counting run that hangs.
    void countsInstructionsOnRequest_data() {
        QTest::addColumn<QString>("totals");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("valgrind");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("panel");
        QTest::addRow("counted") << "2000 300 200 4 5 6 7 8 9 10 11 12 13" << 0 << true << false
                                 << "2.000 Befehle";
        QTest::addRow("no Valgrind") << "" << 0 << false << false << "sudo apt-get install valgrind";
        QTest::addRow("cancelled") << "1" << 30 << true << true << "abgebrochen";
    }
    void countsInstructionsOnRequest() {
        QFETCH(QString, totals);
        QFETCH(int, seconds);
        QFETCH(bool, valgrind);
        QFETCH(bool, cancel);
        QFETCH(QString, panel);
        CompareWindow window(QStringLiteral("30"), FakeEngine({4.0, 1.0}, std::chrono::milliseconds(1)));
        Choose(window, {"5", "6"});
        window.BudgetBox().setValue(1);
        QVERIFY(!window.CountButton().isEnabled());
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QTemporaryDir dir;
        zandrel::engine::InstructionSettings settings;
        if (valgrind) {
            settings.valgrind =
                zandrel::test::WriteFakeValgrind(dir.path().toStdString(), totals.toStdString(), seconds);
        }
        window.SetInstructionSettings(settings);
        QVERIFY(window.CountButton().isEnabled());
        window.Table().selectRow(1);
        QElapsedTimer clock;
        clock.start();
        window.CountButton().click();
        QVERIFY(window.Running());
        if (cancel) {
            QTRY_VERIFY(window.CancelButton().isEnabled());
            window.CancelButton().click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QVERIFY(clock.elapsed() < 20000);  // killed, not waited for: the stand-in sleeps 30 s
        QVERIFY2(window.InstructionPanel().text().contains(panel),
                 qPrintable(window.InstructionPanel().text()));
        // The measured times stay whatever the counting did.
        QVERIFY(!Cell(window.Model(), 1, CompareModel::Median).isEmpty());
        if (!cancel && valgrind) {
            QVERIFY(
                Cell(window.Model(), 1, CompareModel::Why).contains(QStringLiteral("Befehle je Durchlauf")));
        }
    }

    void aFileThatCannotBeWrittenIsReportedInGerman() {
        CompareWindow window(QStringLiteral("30"), FakeEngine({1.0}, std::chrono::milliseconds(1)));
        Choose(window, {"5"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        MessageBoxCatcher catcher;
        catcher.Arm();
        QVERIFY(!window.SaveTo(QStringLiteral("/nonexistent-folder/ergebnis")));
        QVERIFY2(catcher.text.contains(QStringLiteral("nicht ganz gespeichert")), qPrintable(catcher.text));
        QVERIFY2(catcher.text.contains(
                     QStringLiteral("„/nonexistent-folder/ergebnis.json“ konnte nicht geschrieben")),
                 qPrintable(catcher.text));
    }

    void aBadBaselineIsRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("not JSON") << QByteArray("hallo");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("another JSON") << QByteArray(R"({"a": 1})");
        QTest::addRow("damaged") << QByteArray(R"({"zandrel_cli_result": 2, "kind": "compare", "steps": 5})");
    }
    void aBadBaselineIsRefused() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("basis.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        CompareWindow window(QStringLiteral("1000"));
        MessageBoxCatcher catcher;
        catcher.Arm();
        QVERIFY(!window.LoadBaseline(file.fileName()));
        QVERIFY2(catcher.text.contains(QStringLiteral("ist kein gespeichertes Ergebnis")),
                 qPrintable(catcher.text));
        QVERIFY(!catcher.details.isEmpty());
        QCOMPARE(window.Model().columnCount(), int(CompareModel::Verdict));
    }

    // This build against another measuring program, here this very test
    // program: pairs measured, each step's ratio and verdict in German in a
    // window of their own; the steps' own result untouched.
    void comparesAgainstAnotherProgram() {
        CompareWindow window(QStringLiteral("30"));
        window.show();
        Choose(window, {"5", "6"});
        window.BudgetBox().setValue(10);
        QVERIFY(window.CompareAgainst(QCoreApplication::applicationFilePath()));
        QVERIFY(window.Running());
        QVERIFY(!window.CompareButton().isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
        const zandrel::engine::AgainstResult* result = window.AgainstResult();
        QVERIFY(result != nullptr);
        QVERIFY2(result->end != zandrel::engine::AgainstEnd::Lost, result->problem.c_str());
        QVERIFY(result->pairs >= 1);
        QVERIFY(window.AgainstView()->isVisible());
        QCOMPARE(window.AgainstModel().rowCount(), 2);
        const QStringList verdicts{QStringLiteral("langsamer"), QStringLiteral("schneller"),
                                   QStringLiteral("keine Verlangsamung, die zählt"),
                                   QStringLiteral("unentschieden")};
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < window.AgainstModel().columnCount(); ++column)
                cells << window.AgainstModel().data(window.AgainstModel().index(row, column)).toString();
            QVERIFY2(std::any_of(cells.begin(), cells.end(),
                                 [&](const QString& c) { return verdicts.contains(c); }),
                     qPrintable(cells.join(QStringLiteral(" | "))));
        }
        QVERIFY2(window.Status().text().contains(QStringLiteral("Paare")),
                 qPrintable(window.Status().text()));
        QCOMPARE(window.Model().rowCount(), 2);                   // the steps' plan stays
        QCOMPARE(window.focusWidget(), &window.CompareButton());  // back in the window, Enter compares
        QCOMPARE(LiveMeasuringProcesses(), 0);
    }

    // A program that cannot run, or one that does not measure as this one
    // does, is said in German in a message box; what was on screen stays.
    void anotherProgramThatIsRefused_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("said");
        QTest::addRow("not a program")
            << QStringLiteral(ZANDREL_SOURCE_DIR "/README.md")
            << QStringLiteral("„README.md“ ist kein Programm, das sich hier starten lässt.");
        QTest::addRow("no such file") << QStringLiteral("/nonexistent/zandrel-cli")
                                      << QStringLiteral("„zandrel-cli“ ist kein Programm");
        QTest::addRow("a program that does not measure")
            << QStringLiteral("/bin/true") << QStringLiteral("„true“ misst nicht, was dieses Programm misst");
    }
    void anotherProgramThatIsRefused() {
        QFETCH(QString, program);
        QFETCH(QString, said);
        CompareWindow window(QStringLiteral("30"), FakeEngine({1.0}, std::chrono::milliseconds(1)));
        window.show();
        Choose(window, {"5"});
        window.BudgetBox().setValue(1);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        const QString median = Cell(window.Model(), 0, CompareModel::Median);
        MessageBoxCatcher catcher;
        // The box comes at once, or when the other program's first process fails.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != nullptr && catcher.text.isEmpty()) catcher.Arm();
        });
        poll.start(20);
        window.CompareAgainst(program);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 30000);
        QTRY_VERIFY(!catcher.text.isEmpty());
        QVERIFY2(catcher.text.contains(said), qPrintable(catcher.text));
        QCOMPARE(window.AgainstResult(), nullptr);
        QVERIFY(!window.AgainstView()->isVisible());
        QCOMPARE(Cell(window.Model(), 0, CompareModel::Median), median);
        QVERIFY(window.SaveButton().isEnabled());
    }

    // The real engine: measuring processes of this program, real samples,
    // every listing checked, counts from the counted builds.
    void comparesStepsFiveAndSixWithTheRealEngine() {
        CompareWindow window(QStringLiteral("1000"));
        window.show();
        Choose(window, {"5", "6"});
        window.BudgetBox().setValue(2);
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
        const zandrel::engine::CompareResult& result = *window.Result();
        QVERIFY2(result.lost.empty(), result.lost.c_str());
        QVERIFY(result.processes >= 1);
        for (int row = 0; row < 2; ++row) {
            QVERIFY(result.steps[static_cast<std::size_t>(row)].Ran());
            QCOMPARE(Cell(window.Model(), row, CompareModel::Checked), QStringLiteral("✓"));
            QVERIFY(!Cell(window.Model(), row, CompareModel::Passes).isEmpty());
        }
        // Step 6 tries the odd candidates only: fewer divisors tried.
        QVERIFY2(Cell(window.Model(), 1, CompareModel::Why).contains(QStringLiteral("weniger Durchläufe")),
                 qPrintable(Cell(window.Model(), 1, CompareModel::Why)));
        QCOMPARE(LiveMeasuringProcesses(), 0);
    }

    // A measuring process killed from outside, or stopped and then
    // Abbrechen pressed (a stopped process never takes the signal to stop):
    // the comparison ends with what was measured and says why in German.
    void aLostMeasuringProcessIsSaidInGerman_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("stoppedBy");
        QTest::addColumn<QString>("said");
        QTest::addRow("killed") << int(SIGKILL) << false << int(zandrel::engine::StopRule::Lost)
                                << "durch Signal 9 (getötet) beendet";
        QTest::addRow("stopped, then Abbrechen")
            << int(SIGSTOP) << true << int(zandrel::engine::StopRule::Cancelled) << "nichts geantwortet";
    }
    void aLostMeasuringProcessIsSaidInGerman() {
        QFETCH(int, signal);
        QFETCH(bool, cancel);
        QFETCH(int, stoppedBy);
        QFETCH(QString, said);
        CompareWindow window(QStringLiteral("3000000"));
        window.show();
        Choose(window, {"5", "6"});
        window.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!MeasuringProcesses().empty(), 30000);
        kill(MeasuringProcesses().front(), signal);
        if (cancel) window.CancelButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), kLongWaitMs);
        QCOMPARE(static_cast<int>(window.Result()->stoppedBy), stoppedBy);
        const QString status = window.Status().text();
        QVERIFY2(status.contains(said), qPrintable(status));
        QVERIFY2(status.contains(QString::fromUtf8(zandrel::Tr(
                     zandrel::engine::Describe(static_cast<zandrel::engine::StopRule>(stoppedBy))))),
                 qPrintable(status));
        QCOMPARE(LiveMeasuringProcesses(), 0);
    }

    // Closing mid-run kills the measuring process at once: within 0.5 s no
    // measuring process this program started is left.
    void closingEndsTheRealMeasuringProcessesAtOnce() {
        auto window = std::make_unique<CompareWindow>(QStringLiteral("3000000"));
        window->show();
        Choose(*window, {"5", "6"});
        window->Start();
        QTRY_VERIFY_WITH_TIMEOUT(LiveMeasuringProcesses() > 0, 30000);
        QTest::qWait(300);  // inside a run of some 0.5 s
        QVERIFY(LiveMeasuringProcesses() > 0);
        QElapsedTimer clock;
        clock.start();
        window->close();
        QVERIFY(!window->isVisible());
        while (LiveMeasuringProcesses() > 0 && clock.elapsed() < 2000) QTest::qWait(2);
        const qint64 processesGone = clock.elapsed();
        window.reset();
        const qint64 windowGone = clock.elapsed();
        qInfo("measuring processes ended %lld ms after the close, the window %lld ms", processesGone,
              windowGone);
        QVERIFY2(processesGone < 500, qPrintable(QString::number(processesGone)));
        QVERIFY2(windowGone < 500, qPrintable(QString::number(windowGone)));
        QCOMPARE(RunningJobs(), 0);
    }
};

int main(int argc, char** argv) {
    // The real engine starts this program again as its measuring processes.
    if (argc == 2 && std::strcmp(argv[1], zandrel::engine::kMeasuringProcessArgument) == 0) {
        return zandrel::engine::MeasuringProcessMain();
    }
    if (argc >= 2 && std::strcmp(argv[1], zandrel::engine::kCountingProcessArgument) == 0) {
        return zandrel::engine::CountingProcessMain(argc, argv);
    }
    QApplication app(argc, argv);
    CompareWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CompareWindowTest.moc"

#include "CompareWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <random>
#include <stdexcept>

#include "AppIcon.h"
#include "GermanText.h"
#include "ResultFiles.h"
#include "bench/RunError.h"
#include "charts/ChartObjects.h"
#include "engine/Estimate.h"
#include "engine/Measure.h"
#include "reports/CompareReport.h"
#include "saved/Saved.h"

namespace zandrel::vergleich {

namespace {

// The bound is read the German way, whatever the locale: "12,5" is a number.
const bench::NumberFormat kGermanNumbers{","};

// A step's check box: its title with an access key, the step's digit, "D"
// for the dialog, "R" for the reference.
QString CheckBoxText(const engine::StepDef& step) {
    QString title = StepTitle(step);
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype reference = title.indexOf(QStringLiteral("Referenz"));
    if (step.isReference && reference >= 0) return title.insert(reference, QLatin1Char('&'));
    return QLatin1Char('&') + title;
}

// A step in a list of several: "Dialog", "5", "Referenz".
QString ShortName(const engine::StepDef& step) {
    if (step.isReference) return QStringLiteral("Referenz");
    if (step.name == "dialog") return QStringLiteral("Dialog");
    return FromUtf8(step.name);
}

// Why the checked steps cannot be compared at a bound, one line a step
// ("5: Typen unverträglich"), read as each step reads it; "" when all can.
QString BoundProblems(const std::vector<const engine::StepDef*>& steps, const std::string& bound) {
    QStringList problems;
    for (const engine::StepDef* step : steps) {
        QString why;
        try {
            const std::int64_t value = step->readBound(bound, kGermanNumbers);
            // Below 2 there is no prime: a search of nothing would be measured as precise.
            if (value < 2) why = QStringLiteral("bis %1 gibt es keine Primzahl zu suchen").arg(value);
        } catch (const bench::RunError& e) {
            why = FromUtf8(std::string(bench::GermanText(e.Code())));
        }
        if (!why.isEmpty()) problems << QStringLiteral("%1: %2").arg(ShortName(*step), why);
    }
    return problems.join(QLatin1Char('\n'));
}

std::unique_ptr<QChart> EmptyChart() {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(QStringLiteral("Beschleunigung: noch nichts gemessen"));
    return chart;
}

}  // namespace

CompareWindow::CompareWindow(const QString& bound, SourceFactory factory, QWidget* parent)
    : QDialog(parent), m_factory(std::move(factory)) {
    setWindowTitle(QStringLiteral("Schritte vergleichen"));
    setWindowIcon(qt::AppIcon(qt::Program::Zandrelvergleich));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setLocale(German());

    // Built in reading order, which is also the focus order.
    auto* boundLabel = new QLabel(QStringLiteral("&Bis:"), this);
    m_bound = new QLineEdit(bound, this);
    m_bound->setObjectName(QStringLiteral("Bound"));
    boundLabel->setBuddy(m_bound);
    auto* precisionLabel = new QLabel(QStringLiteral("&Genauigkeit:"), this);
    m_precision = new QDoubleSpinBox(this);
    m_precision->setRange(0.01, 100);
    m_precision->setDecimals(2);
    m_precision->setSingleStep(0.5);
    m_precision->setPrefix(QStringLiteral("±"));
    m_precision->setSuffix(QStringLiteral(" %"));
    m_precision->setValue(engine::CompareSettings{}.precision);
    m_precision->setToolTip(QStringLiteral("Ende, sobald das 95-%-Intervall jedes Medians so schmal ist"));
    precisionLabel->setBuddy(m_precision);
    auto* budgetLabel = new QLabel(QStringLiteral("&Zeitbudget:"), this);
    m_budget = new QSpinBox(this);
    m_budget->setRange(1, 7 * 24 * 3600);
    m_budget->setSuffix(QStringLiteral(" s"));
    m_budget->setValue(static_cast<int>(engine::CompareSettings{}.maxSeconds));
    m_budget->setToolTip(QStringLiteral("Höchstens so lange, Zählen und Aufwärmen eingeschlossen"));
    budgetLabel->setBuddy(m_budget);

    auto* settings = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{boundLabel, m_bound, precisionLabel, m_precision,
                                                      budgetLabel, m_budget}) {
        settings->addWidget(w);
    }
    settings->addStretch(1);

    auto* stepsGroup = new QGroupBox(QStringLiteral("Schritte"), this);
    auto* stepsGrid = new QGridLayout(stepsGroup);
    const std::vector<engine::StepDef>& all = engine::AllSteps();
    const int perRow = static_cast<int>((all.size() + 1) / 2);
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* box = new QCheckBox(CheckBoxText(all[i]), stepsGroup);
        box->setObjectName(QStringLiteral("Step_") + FromUtf8(all[i].name));
        stepsGrid->addWidget(box, static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
        m_stepBoxes.emplace_back(&all[i], box);
        connect(box, &QCheckBox::toggled, this, &CompareWindow::ShowPlan);
    }

    m_compare = new QPushButton(QStringLiteral("&Vergleichen"), this);
    m_compare->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cancel->setToolTip(QStringLiteral("Nach dem laufenden Lauf aufhören; was gemessen ist, bleibt (Esc)"));
    m_save = new QPushButton(QStringLiteral("&Speichern..."), this);
    m_save->setToolTip(QStringLiteral("Ergebnis, Bericht und Diagramm speichern (.json, .html, .svg)"));
    // Not "vergleichen" as the access key: that is the comparison's own.
    m_baselineButton = new QPushButton(QStringLiteral("&Mit gespeichertem Ergebnis vergleichen..."), this);
    m_countButton = new QPushButton(QStringLiteral("B&efehle zählen"), this);
    m_countButton->setToolTip(QStringLiteral(
        "Zählt nach den gemessenen Runden Befehle, Cache-Fehlgriffe und falsch vorhergesagte Sprünge jedes "
        "Schritts unter Valgrind (exakt, unabhängig von der Last); ein Lauf dauert dort einige hundertmal so "
        "lange"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_compare, m_cancel, m_save, m_baselineButton, m_countButton})
        buttons->addWidget(b);
    m_baselineLabel = new QLabel(this);
    buttons->addWidget(m_baselineLabel, 1);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("Zeitbudget"));
    m_status = new QLabel(QStringLiteral("Bereit."), this);
    m_status->setWordWrap(true);
    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("Instructions"));
    m_instructions->setWordWrap(true);
    m_instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new CompareModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("Steps"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    // Given its chart at once: a view made without one makes its own, and
    // setChart gives that up without deleting it.
    m_chart = new QChartView(EmptyChart().release(), this);
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumSize(420, 300);
    m_chart->setFocusPolicy(Qt::NoFocus);  // nothing to do with the keyboard there
    m_code = new CodeView(this);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(m_chart);
    lower->addWidget(m_code);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 1);
    lower->setSizes({700, 540});
    auto* parts = new QSplitter(Qt::Vertical, this);
    parts->addWidget(m_table);
    parts->addWidget(lower);
    parts->setStretchFactor(0, 0);
    parts->setStretchFactor(1, 1);
    parts->setChildrenCollapsible(false);
    // Room for every step's row: ten and the header.
    m_table->setMinimumHeight(11 * m_table->verticalHeader()->defaultSectionSize() + 8);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(stepsGroup);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(m_instructions);
    layout->addWidget(parts, 1);

    QWidget* previous = m_budget;
    for (const auto& [step, box] : m_stepBoxes) {
        setTabOrder(previous, box);
        previous = box;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_compare, m_cancel, m_save, m_baselineButton,
                                                      m_countButton, m_table, &m_code->Text()}) {
        setTabOrder(previous, w);
        previous = w;
    }

    connect(m_bound, &QLineEdit::textChanged, this, &CompareWindow::PresetSteps);
    connect(m_compare, &QPushButton::clicked, this, &CompareWindow::Start);
    connect(m_cancel, &QPushButton::clicked, this, &CompareWindow::Cancel);
    connect(m_save, &QPushButton::clicked, this, &CompareWindow::AskSave);
    connect(m_baselineButton, &QPushButton::clicked, this, &CompareWindow::AskBaseline);
    connect(m_countButton, &QPushButton::clicked, this, &CompareWindow::CountInstructions);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                ShowCodeOf(current.row());
                ShowInstructionsOf(current.row());
            });
    connect(&m_poll, &QTimer::timeout, this, &CompareWindow::Poll);
    m_poll.setInterval(kPollMs);

    PresetSteps();
    resize(1260, 880);
    m_bound->setFocus();
}

CompareWindow::~CompareWindow() = default;

QCheckBox& CompareWindow::StepBox(std::string_view name) const {
    for (const auto& [step, box] : m_stepBoxes) {
        if (step->name == name) return *box;
    }
    throw std::out_of_range("no step " + std::string(name));
}

// As "all" chooses for the bound: every step but those it leaves out there.
void CompareWindow::PresetSteps() {
    const long long bound = engine::LeadingInteger(m_bound->text().toStdString());
    for (const auto& [step, box] : m_stepBoxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(engine::LeftOutOfAll({step, true}, bound).empty());
    }
    ShowPlan();
}

std::vector<const engine::StepDef*> CompareWindow::CheckedSteps() const {
    std::vector<const engine::StepDef*> steps;
    for (const auto& [step, box] : m_stepBoxes) {
        if (box->isChecked()) steps.push_back(step);
    }
    return steps;
}

// Until a comparison has run, the table lists the steps it would compare,
// so their code can be read beforehand.
void CompareWindow::ShowPlan() {
    UpdateButtons();
    if (m_job || m_result) return;
    engine::CompareResult plan;
    for (const engine::StepDef* step : CheckedSteps()) plan.steps.push_back({step});
    m_model->SetResult(plan);
    if (!m_table->currentIndex().isValid() && m_model->rowCount() > 0) m_table->selectRow(0);
}

void CompareWindow::UpdateButtons() {
    const bool running = Running();
    m_compare->setEnabled(!running && !CheckedSteps().empty());
    m_cancel->setEnabled((m_job && !m_job->Finished()) || (m_countJob && !m_countJob->Finished()));
    m_save->setEnabled(!running && m_result.has_value());
    m_countButton->setEnabled(!running && m_result.has_value() && m_result->First().has_value());
    m_bound->setEnabled(!running);
    m_precision->setEnabled(!running);
    m_budget->setEnabled(!running);
    for (const auto& [step, box] : m_stepBoxes) box->setEnabled(!running);
}

void CompareWindow::Start() {
    if (Running()) return;
    const std::vector<const engine::StepDef*> steps = CheckedSteps();
    if (steps.empty()) return;
    // Said before anything is measured; the last result stays as it was.
    if (const QString problems = BoundProblems(steps, m_bound->text().toStdString()); !problems.isEmpty()) {
        QMessageBox box(
            QMessageBox::Warning, windowTitle(),
            QStringLiteral("Mit der Schranke „%1“ lässt sich nicht vergleichen.").arg(m_bound->text()),
            QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);  // the bound as typed, never as markup
        box.setInformativeText(problems);
        box.exec();
        m_bound->setFocus();
        return;
    }
    m_settings = engine::CompareSettings{};
    m_settings.bound = m_bound->text().toStdString();
    m_settings.precision = m_precision->value();
    m_settings.maxSeconds = m_budget->value();
    m_settings.seed = std::random_device{}();
    m_budgetNote = BudgetNote(steps);
    const engine::StepDef* selected = nullptr;
    if (const int row = m_table->currentIndex().row(); row >= 0 && row < m_model->rowCount()) {
        selected = m_model->Result().steps[static_cast<std::size_t>(row)].step;
    }
    m_result.reset();
    m_job = std::make_unique<CompareJob>(m_factory, steps, m_settings, kGermanNumbers);

    engine::CompareResult plan;
    plan.settings = m_settings;
    for (const engine::StepDef* step : steps) plan.steps.push_back({step});
    m_model->SetResult(plan);
    const auto again = std::find(steps.begin(), steps.end(), selected);
    m_table->selectRow(again != steps.end() ? static_cast<int>(again - steps.begin()) : 0);
    ShowVerdicts();
    ShowChart(plan);
    m_progress->setValue(0);
    m_status->setText(
        QStringLiteral("Zählt die Operationen jedes Schritts, wärmt auf und misst die ersten Runden …") +
        m_budgetNote);
    UpdateButtons();
    m_poll.start();
}

// What the budget cannot hold, said before measuring: the counting runs
// alone, or the minimum of processes and rounds, at least (short trials).
QString CompareWindow::BudgetNote(const std::vector<const engine::StepDef*>& steps) const {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const engine::CostEstimate estimate = engine::EstimateCost(steps, m_settings, kGermanNumbers);
    QApplication::restoreOverrideCursor();
    const double budget = m_settings.maxSeconds;
    if (estimate.countingSeconds > budget) {
        return QStringLiteral(
                   " Achtung: Allein das Zählen der Operationen dauert bei dieser Schranke mindestens "
                   "%1 s, mehr als das Zeitbudget von %2 s (Esc bricht ab).")
            .arg(German().toString(estimate.countingSeconds, 'f', 0))
            .arg(budget);
    }
    if (estimate.minimumSeconds > budget) {
        return QStringLiteral(
                   " Achtung: Die mindestens %1 Messprozesse und %2 Runden dauern hier wenigstens "
                   "%3 s, mehr als das Zeitbudget von %4 s.")
            .arg(m_settings.minProcesses)
            .arg(std::max(m_settings.minProcesses, m_settings.minRounds))
            .arg(German().toString(estimate.minimumSeconds, 'f', 0))
            .arg(budget);
    }
    return {};
}

void CompareWindow::Cancel() {
    if (m_countJob) {
        m_countJob->Cancel();
        m_cancel->setEnabled(false);
        m_status->setText(m_status->text() + QStringLiteral(" Bricht das Zählen ab …"));
        return;
    }
    if (!m_job) return;
    m_job->Cancel();
    m_cancel->setEnabled(false);
    m_status->setText(m_status->text() + QStringLiteral(" Bricht nach dem laufenden Lauf ab …"));
}

void CompareWindow::reject() { Cancel(); }

void CompareWindow::closeEvent(QCloseEvent* event) {
    m_poll.stop();
    if (m_job) m_job->Abandon();
    m_countJob.reset();  // kills its Valgrind run
    event->accept();
}

void CompareWindow::Poll() {
    if (m_countJob) {
        PollCounting();
        return;
    }
    if (!m_job) return;
    const double used = std::min(1.0, m_job->Elapsed() / m_settings.maxSeconds);
    m_progress->setValue(static_cast<int>(used * m_progress->maximum()));
    m_progress->setFormat(QStringLiteral("Zeitbudget: %1 von %2 s")
                              .arg(German().toString(m_job->Elapsed(), 'f', 0))
                              .arg(m_settings.maxSeconds));
    if (auto progress = m_job->TakeProgress()) Show(*progress, false);
    if (!m_job->Finished()) return;
    std::optional<engine::CompareResult> result = m_job->TakeResult();
    const std::string error = m_job->Error();
    m_job.reset();
    m_poll.stop();
    if (result) {
        m_result = std::move(result);
        Show(*m_result, true);
    } else {
        m_status->setText(QStringLiteral("Der Vergleich ist gescheitert: %1").arg(FromUtf8(error)));
    }
    UpdateButtons();
}

QString CompareWindow::ProgressText(const engine::CompareResult& result) const {
    QStringList reached, open;
    for (const engine::ComparedStep& s : result.steps) {
        if (s.failure) continue;
        (s.MeasuredWithin(result.settings.precision) ? reached : open) << ShortName(*s.step);
    }
    const QString precision = QLocale(QLocale::German).toString(result.settings.precision, 'g', 3);
    QString text = QStringLiteral("%1 Messprozesse, %2 Runden in %3 s")
                       .arg(result.processes)
                       .arg(result.rounds)
                       .arg(German().toString(result.seconds, 'f', 1));
    text += QStringLiteral("; innerhalb ±%1 % gemessen: %2")
                .arg(precision,
                     reached.isEmpty() ? QStringLiteral("noch keiner") : reached.join(QStringLiteral(", ")));
    if (!open.isEmpty()) text += QStringLiteral("; noch nicht: %1").arg(open.join(QStringLiteral(", ")));
    return text;
}

void CompareWindow::Show(const engine::CompareResult& result, bool finished) {
    m_model->SetResult(result);
    ShowVerdicts();
    ShowChart(result);
    QString text = ProgressText(result);
    if (!finished) text += m_budgetNote;
    if (finished) {
        m_progress->setValue(static_cast<int>(std::min(1.0, result.seconds / result.settings.maxSeconds) *
                                              m_progress->maximum()));
        m_progress->setFormat(QStringLiteral("Zeitbudget: %1 von %2 s")
                                  .arg(German().toString(result.seconds, 'f', 0))
                                  .arg(result.settings.maxSeconds));
        text = QStringLiteral("Fertig, %1: %2").arg(StopText(result.stoppedBy), text);
        // Also when a cancel had to end a process that did not stop in time.
        if (!result.lost.empty()) text += QStringLiteral(" (%1)").arg(FromUtf8(result.lost));
        if (result.load.busy)
            text += QStringLiteral(". Achtung: Der Rechner war ausgelastet, die Zeiten streuen mehr.");
        if (const double slowdown = result.MachineSlowdown(); slowdown > engine::kSlowThroughoutFactor) {
            text += QStringLiteral(". Achtung: Der Rechner lief durchweg langsamer als in Bestform (die Messlatte "
                                   "brauchte das %1-Fache ihrer Bestzeit aus früheren Vergleichen); alle Zeiten "
                                   "sind zu hoch, die Beschleunigungen weniger.")
                        .arg(German().toString(slowdown, 'f', 2));
        }
        if (result.memoryProblem != engine::CacheProblem::None) {
            text += QStringLiteral(". Achtung: %1.")
                        .arg(QString::fromStdString(engine::DescribeCacheProblem(result.memoryProblem)));
        }
    }
    m_status->setText(text);
    if (m_table->currentIndex().row() >= 0) ShowCodeOf(m_table->currentIndex().row());
    ShowInstructionsOf(m_table->currentIndex().row());
}

void CompareWindow::CountInstructions() {
    if (Running() || !m_result) return;
    m_countJob = std::make_unique<InstructionJob>(*m_result, m_instructionSettings, kGermanNumbers);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("Befehle zählen: Valgrind eichen …"));
    m_status->setText(QStringLiteral("Zählt die Befehle jedes Schritts unter Valgrind …"));
    UpdateButtons();
    m_poll.start();
}

void CompareWindow::PollCounting() {
    const std::size_t steps = std::max<std::size_t>(1, m_countJob->Steps());
    if (const auto step = m_countJob->Counting()) {
        m_progress->setValue(
            static_cast<int>(*step * static_cast<std::size_t>(m_progress->maximum()) / steps));
        m_progress->setFormat(QStringLiteral("Befehle zählen: %1 (%2 von %3)")
                                  .arg(StepTitle(*m_result->steps[*step].step))
                                  .arg(*step + 1)
                                  .arg(steps));
    }
    if (!m_countJob->Finished()) return;
    std::optional<engine::CompareResult> counted = m_countJob->TakeResult();
    m_countJob.reset();
    m_poll.stop();
    m_progress->setValue(m_progress->maximum());
    m_progress->setFormat(QStringLiteral("Befehle gezählt"));
    if (counted) {
        m_result = std::move(counted);
        Show(*m_result, true);
    }
    UpdateButtons();
}

// The selected step's counts from Valgrind, each also per pass, and what
// made its pass dearer or cheaper; or why they were not counted.
void CompareWindow::ShowInstructionsOf(int row) {
    const engine::CompareResult& shown = m_model->Result();
    if (row < 0 || row >= static_cast<int>(shown.steps.size())) {
        m_instructions->clear();
        return;
    }
    const engine::ComparedStep& s = shown.steps[static_cast<std::size_t>(row)];
    if (!s.instructions) {
        m_instructions->setText(s.Ran() ? QStringLiteral("Befehle: noch nicht gezählt („Befehle zählen“)")
                                        : QString());
        return;
    }
    const engine::InstructionCounts* n = s.Counted();
    if (n == nullptr) {
        m_instructions->setText(
            QStringLiteral("Befehle: %1").arg(FromUtf8(reports::InstructionStatusText(*s.instructions))));
        return;
    }
    const auto perPass = [&s](std::uint64_t (engine::InstructionCounts::*count)() const) {
        const auto v = s.PerPass(count);
        return v ? QStringLiteral(" (%1 je Durchlauf)").arg(German().toString(*v, 'g', 3)) : QString();
    };
    const auto perPassField = [&s](std::uint64_t engine::InstructionCounts::*count) {
        const auto v = s.PerPass(count);
        return v ? QStringLiteral(" (%1 je Durchlauf)").arg(German().toString(*v, 'g', 3)) : QString();
    };
    QString text =
        QStringLiteral(
            "%1 unter Valgrind: %2 Befehle%3; %4 Lese- und %5 Schreibzugriffe; "
            "Cache-Fehlgriffe %6 im L1, %7 im LL%8; %9 bedingte Sprünge, %10 falsch "
            "vorhergesagt%11")
            .arg(StepTitle(*s.step), Count(n->ir), perPassField(&engine::InstructionCounts::ir), Count(n->dr),
                 Count(n->dw), Count(n->FirstLevelMisses()), Count(n->LastLevelMisses()),
                 perPass(&engine::InstructionCounts::LastLevelMisses), Count(n->bc))
            .arg(Count(n->Mispredicted()), perPass(&engine::InstructionCounts::Mispredicted));
    if (const std::string cost = reports::PassCostText(s, shown); !cost.empty()) {
        text += QStringLiteral(". Je Durchlauf gegenüber dem Schritt davor: %1").arg(FromUtf8(cost));
    }
    m_instructions->setText(text);
}

void CompareWindow::ShowChart(const engine::CompareResult& result) {
    std::unique_ptr<QChart> chart =
        result.First() ? charts::BuildSpeedupChart(reports::ChartData(result)) : EmptyChart();
    // Smaller captions than the pictures': the window gives the chart less room.
    for (QAbstractAxis* axis : chart->axes()) {
        QFont font = axis->labelsFont();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        axis->setLabelsFont(font);
    }
    QChart* old = m_chart->chart();
    m_chart->setChart(chart.release());
    delete old;  // the view gives up the chart it showed
}

void CompareWindow::ShowVerdicts() {
    const engine::CompareResult& shown = m_model->Result();
    if (!m_baseline) {
        m_model->SetVerdicts(false, {}, m_threshold);
        return;
    }
    const bool sameBound = !shown.First() || engine::SameBound(*m_baseline, shown.settings.bound);
    m_baselineLabel->setText(
        QStringLiteral("Verglichen mit „%1“ (%2 Schritte, Schranke %3)")
            .arg(QFileInfo(FromUtf8(m_baseline->path)).fileName())
            .arg(m_baseline->steps.size())
            .arg(FromUtf8(m_baseline->bound)) +
        (sameBound ? QString()
                   : QStringLiteral(": bei anderer Schranke nicht vergleichbar, kein Urteil")));
    m_model->SetVerdicts(true, engine::CompareWithBaseline(shown, *m_baseline, stats::DecisionRule{m_threshold}), m_threshold);
}

void CompareWindow::ShowCodeOf(int row) {
    const std::vector<engine::ComparedStep>& steps = m_model->Result().steps;
    if (row < 0 || row >= static_cast<int>(steps.size())) {
        m_codeStep = m_codePrevious = nullptr;
        m_code->ShowStep(nullptr, nullptr);
        return;
    }
    const engine::StepDef* step = steps[static_cast<std::size_t>(row)].step;
    const engine::StepDef* previous = row > 0 ? steps[static_cast<std::size_t>(row - 1)].step : nullptr;
    if (step == m_codeStep && previous == m_codePrevious) return;  // live updates must not scroll it back
    m_codeStep = step;
    m_codePrevious = previous;
    m_code->ShowStep(step, previous);
}

std::vector<std::string> CompareWindow::CommandLine(const engine::CompareResult& result) const {
    // The zandrel-cli command that measures the same way.
    std::vector<std::string> line{"zandrel-cli", "compare"};
    for (const engine::ComparedStep& s : result.steps) line.push_back(s.step->name);
    line.insert(line.end(), {"--bound", result.settings.bound, "--precision",
                             QString::number(result.settings.precision).toStdString(), "--max-time",
                             QString::number(result.settings.maxSeconds).toStdString(), "--seed",
                             std::to_string(result.settings.seed)});
    return line;
}

bool CompareWindow::SaveTo(const QString& base) {
    if (!m_result) return false;
    reports::CompareReport report{*m_result};
    report.threshold = m_threshold;
    if (m_baseline) {
        report.baselineFile = m_baseline->path;
        report.baseline = engine::CompareWithBaseline(*m_result, *m_baseline, stats::DecisionRule{m_threshold});
        report.machineSlowdown = engine::MachineSlowdown(*m_result, *m_baseline);
        report.baselineYardstickMs = m_baseline->yardstickBestMs;
        report.instructionBaseline =
            engine::CompareInstructions(*m_result, *m_baseline, engine::kInstructionThreshold);
    }
    const ResultFileNames files(base);
    const QStringList failures = WriteResultFiles(files, report, CommandLine(*m_result));
    if (!failures.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, windowTitle(),
                        QStringLiteral("Das Ergebnis wurde nicht ganz gespeichert."), QMessageBox::Ok, this);
        box.setInformativeText(failures.join(QLatin1Char('\n')));
        box.exec();
        return false;
    }
    m_status->setText(QStringLiteral("Gespeichert: %1, %2 und %3")
                          .arg(QFileInfo(files.json).fileName(), QFileInfo(files.html).fileName(),
                               QFileInfo(files.svg).fileName()));
    return true;
}

bool CompareWindow::LoadBaseline(const QString& path) {
    std::string error;
    std::optional<engine::Baseline> baseline = saved::LoadBaseline(path.toStdString(), error);
    if (!baseline) {
        QMessageBox box(
            QMessageBox::Warning, windowTitle(),
            QStringLiteral("„%1“ ist kein gespeichertes Ergebnis, mit dem sich vergleichen lässt.")
                .arg(QFileInfo(path).fileName()),
            QMessageBox::Ok, this);
        box.setDetailedText(FromUtf8(error));
        box.exec();
        return false;
    }
    m_baseline = std::move(baseline);
    m_baselineLabel->setToolTip(path);
    ShowVerdicts();
    return true;
}

void CompareWindow::AskSave() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Ergebnis speichern"),
                                                      QStringLiteral("vergleich.json"),
                                                      QStringLiteral("Gespeichertes Ergebnis (*.json)"));
    if (!path.isEmpty()) SaveTo(path);
}

void CompareWindow::AskBaseline() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Gespeichertes Ergebnis öffnen"), QString(),
                                     QStringLiteral("Gespeichertes Ergebnis (*.json)"));
    if (!path.isEmpty()) LoadBaseline(path);
}

}  // namespace zandrel::vergleich

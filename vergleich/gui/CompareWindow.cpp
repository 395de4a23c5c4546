#include "CompareWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <random>
#include <stdexcept>

#include "AppIcon.h"
#include "ElidingCheckBox.h"
#include "GermanText.h"
#include "ResultFiles.h"
#include "bench/RunError.h"
#include "charts/ChartObjects.h"
#include "engine/Estimate.h"
#include "engine/Measure.h"
#include "reports/AgainstReport.h"
#include "reports/CompareReport.h"
#include "zandrel/Say.h"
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

// The progress bar's text: "Zeitbudget: 34 von 115 s". Past the budget
// (counting and warming up run whole, and the budget is checked between
// rounds) it says so instead of "19 von 6 s".
QString BudgetText(double elapsed, double budget) {
    if (elapsed <= budget) {
        return QStringLiteral("Zeitbudget: %1 von %2 s").arg(German().toString(elapsed, 'f', 0)).arg(budget);
    }
    return QStringLiteral("Zeitbudget von %1 s überschritten (%2 s): endet, sobald der laufende Teil fertig ist")
        .arg(budget)
        .arg(German().toString(elapsed, 'f', 0));
}

// A step in a list of several: "Dialog", "5", "Referenz".
QString ShortName(const engine::StepDef& step) { return FromUtf8(reports::StepLabel(step.name)); }

// A step as the subject of a sentence: "Dialog", "Schritt 5", "Referenz".
QString SubjectName(const engine::StepDef& step) {
    if (step.isDialog || step.isReference) return ShortName(step);
    return QStringLiteral("Schritt ") + ShortName(step);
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

// The smallest the chart and the code beside it may get: small enough for a
// 1024 × 600 screen, big enough to read a ladder of ten rows.
constexpr QSize kChartMinimum(260, 170);

QString TitleFor(const std::string& bound) {
    return QStringLiteral("Schritte vergleichen – bis %1").arg(BoundText(bound));
}

// "1 Messprozess", "3 Messprozesse".
QString Counted(long long n, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// The report the saved files are written from; the window's stop line and
// warnings read it too, so both say the same.
reports::CompareReport ReportOf(const engine::CompareResult& result, const std::optional<engine::Baseline>& baseline,
                                double threshold) {
    reports::CompareReport report{result};
    report.threshold = threshold;
    if (baseline) {
        report.baselineFile = baseline->path;
        report.baseline = engine::CompareWithBaseline(result, *baseline, stats::DecisionRule{threshold});
        report.machineSlowdown = engine::MachineSlowdown(result, *baseline);
        report.baselineYardstickMs = baseline->yardstickBestMs;
        report.instructionBaseline = engine::CompareInstructions(result, *baseline, engine::kInstructionThreshold);
    }
    return report;
}

// A warning as a line of the status: "Achtung: der Rechner war ausgelastet: …".
QString WarningLine(const std::string& warning) {
    return QStringLiteral("Achtung: %1").arg(FromUtf8(warning));
}

// The window's ladder starts at step 1, or the first numbered step that ran,
// not at the dialog: the dialog, a thousand times slower, is drawn as a
// marker of its own, so steps 1 to 4 are not bars of 0,00045× pointing left.
struct LadderChart {
    reports::SpeedupChartData data;
    std::vector<reports::SpeedupBar> markers;
    const engine::StepDef* base = nullptr;  // the step the ladder's 1× is
};

LadderChart LadderOf(const engine::CompareResult& result) {
    LadderChart chart;
    engine::CompareResult ladder = result;
    const auto isDialog = [](const engine::ComparedStep& s) { return s.step->isDialog; };
    const auto dialog = std::find_if(ladder.steps.begin(), ladder.steps.end(), isDialog);
    std::optional<engine::ComparedStep> marker;
    const auto others = std::count_if(
        ladder.steps.begin(), ladder.steps.end(),
        [&](const engine::ComparedStep& s) { return s.Ran() && !isDialog(s) && !s.step->isReference; });
    if (dialog != ladder.steps.end() && dialog->Ran() && others > 0) {
        marker = *dialog;
        ladder.steps.erase(dialog);
        engine::ComputeStatistics(ladder);
    }
    const auto first = ladder.First();
    if (!first) return chart;
    const engine::StepDef* base = ladder.steps[*first].step;
    chart.base = base;
    chart.data.baseCaption = StepTitle(*base).toStdString();
    const auto reference = ladder.Reference();
    for (std::size_t i = 0; i < ladder.steps.size(); ++i) {
        const engine::ComparedStep& s = ladder.steps[i];
        if (!s.Ran()) continue;
        const stats::MedianInterval speedup =
            s.overFirst ? *s.overFirst : stats::MedianInterval{1, 1, 1, false};
        if (reference && *reference == i && i != *first) {
            chart.data.reference = speedup;
        } else {
            chart.data.bars.push_back({StepTitle(*s.step).toStdString(), speedup});
        }
    }
    if (marker) {
        // The dialog against the ladder's base: the inverse of the base's speedup over the dialog.
        for (const engine::ComparedStep& s : result.steps) {
            if (s.step != base || !s.overFirst) continue;
            const stats::MedianInterval& over = *s.overFirst;
            chart.markers.push_back({StepTitle(*marker->step).toStdString(),
                                     {1 / over.median, 1 / over.high, 1 / over.low, over.valid}});
        }
    }
    return chart;
}

}  // namespace

CompareWindow::CompareWindow(const QString& bound, SourceFactory factory, QWidget* parent)
    : QDialog(parent), m_factory(std::move(factory)) {
    setWindowTitle(TitleFor(bound.toStdString()));
    setWindowIcon(qt::AppIcon(qt::Program::Zandrelvergleich));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setLocale(German());

    // Built in reading order, which is also the focus order.
    QHBoxLayout* settings = BuildSettings(bound);
    QGroupBox* steps = BuildStepChoice();
    QHBoxLayout* buttons = BuildButtons();
    BuildStatus(*buttons);
    BuildTable();
    BuildChartAndCode();
    BuildParts(BuildNotes());

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(settings);
    layout->addWidget(steps);
    layout->addLayout(buttons);
    layout->addWidget(m_parts, 1);

    SetFocusOrder();
    BuildAgainstView();
    Connect();
    PresetSteps();
    FitToScreen();
    m_bound->setFocus();
}

// "Bis:", "Genauigkeit:" and "Zeitbudget:" in a row.
QHBoxLayout* CompareWindow::BuildSettings(const QString& bound) {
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
    m_precision->setToolTip(QStringLiteral("Ende, sobald das %1 jedes Medians so schmal ist").arg(IntervalName()));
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
    return settings;
}

// A check box a step, in two rows.
QGroupBox* CompareWindow::BuildStepChoice() {
    // No title: the boxes name the steps, and a line less leaves the chart a row more.
    auto* stepsGroup = new QGroupBox(this);
    auto* stepsGrid = new QGridLayout(stepsGroup);
    stepsGrid->setContentsMargins(6, 2, 6, 2);
    stepsGrid->setVerticalSpacing(2);
    const std::vector<engine::StepDef>& all = engine::AllSteps();
    const int perRow = static_cast<int>((all.size() + 1) / 2);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Cut where the columns are narrow: ten names in two rows are wider than a small screen.
        auto* box = new ElidingCheckBox(CheckBoxText(all[i]), stepsGroup);
        box->setObjectName(QStringLiteral("Step_") + FromUtf8(all[i].name));
        stepsGrid->addWidget(box, static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
        m_stepBoxes.emplace_back(&all[i], box);
        connect(box, &QCheckBox::toggled, this, &CompareWindow::ShowPlan);
        // A step the user unchecked stays so whatever bound is typed next.
        connect(box, &QCheckBox::toggled, this, [this, step = &all[i]](bool checked) {
            if (checked) {
                m_unchecked.erase(step);
            } else {
                m_unchecked.insert(step);
            }
        });
    }
    for (int column = 0; column < perRow; ++column) stepsGrid->setColumnStretch(column, 1);
    return stepsGroup;
}

QHBoxLayout* CompareWindow::BuildButtons() {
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
    m_againstButton = new QPushButton(QStringLiteral("Mit a&nderem Programm vergleichen..."), this);
    m_againstButton->setToolTip(QStringLiteral(
        "Misst die gewählten Schritte bei dieser Schranke in diesem Programm und in einem anderen Build "
        "(zandrel-cli oder zandrelvergleich), paarweise in derselben Sitzung, und urteilt je Schritt"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_compare, m_cancel, m_save, m_baselineButton, m_againstButton, m_countButton})
        buttons->addWidget(b);
    return buttons;
}

// The saved result judged against, the progress (at the end of the buttons'
// row), the status and the selected step's instructions.
void CompareWindow::BuildStatus(QHBoxLayout& buttons) {
    m_baselineLabel = new QLabel(this);
    m_baselineLabel->setWordWrap(true);
    m_baselineLabel->hide();  // until a saved result is opened

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    SetProgressText(QStringLiteral("Zeitbudget"));
    // Beside the buttons: every line above the chart takes a row from it on a small screen.
    m_progress->setMinimumWidth(60);
    buttons.addWidget(m_progress, 1);
    m_status = new QLabel(QStringLiteral("Bereit."), this);
    m_status->setWordWrap(true);
    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("Instructions"));
    m_instructions->setWordWrap(true);
    m_instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void CompareWindow::BuildTable() {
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
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CompareWindow::BuildChartAndCode() {
    // Given its chart at once: a view made without one makes its own, and
    // setChart gives that up without deleting it.
    m_chart = new QChartView(EmptyChart().release(), this);
    m_chart->setRenderHint(QPainter::Antialiasing);
    // The chart shrinks with the window: its captions are cut to fit (ShowChart).
    m_chart->setMinimumSize(kChartMinimum);
    m_chart->setFocusPolicy(Qt::NoFocus);  // nothing to do with the keyboard there
    m_chart->installEventFilter(this);
    m_chart->viewport()->installEventFilter(this);  // where the tooltip's event goes
    m_code = new CodeView(this);
    m_code->setMinimumWidth(kChartMinimum.width());
}

// What was measured and what to know about it, scrolled where a small
// screen leaves it too little room.
QScrollArea* CompareWindow::BuildNotes() {
    auto* notes = new QWidget;
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(m_status);
    notesLayout->addWidget(m_baselineLabel);
    notesLayout->addWidget(m_instructions);
    notesLayout->addStretch(1);
    auto* notesArea = new QScrollArea(this);
    notesArea->setObjectName(QStringLiteral("Notes"));
    notesArea->setWidget(notes);
    notesArea->setWidgetResizable(true);
    notesArea->setFrameShape(QFrame::NoFrame);
    notesArea->setFocusPolicy(Qt::NoFocus);
    notesArea->setMinimumHeight(2 * fontMetrics().lineSpacing() + 4);
    return notesArea;
}

// The notes, the table, and the chart beside the code, one above the other.
void CompareWindow::BuildParts(QScrollArea* notes) {
    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(m_chart);
    lower->addWidget(m_code);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 1);
    lower->setSizes({700, 540});
    lower->setChildrenCollapsible(false);
    m_parts = new QSplitter(Qt::Vertical, this);
    m_parts->addWidget(notes);
    m_parts->addWidget(m_table);
    m_parts->addWidget(lower);
    m_parts->setStretchFactor(0, 0);
    m_parts->setStretchFactor(1, 0);
    m_parts->setStretchFactor(2, 1);
    m_parts->setChildrenCollapsible(false);
    // A few rows at the least; the table scrolls for the rest.
    m_table->setMinimumHeight(4 * m_table->verticalHeader()->defaultSectionSize() + 8);
}

void CompareWindow::SetFocusOrder() {
    QWidget* previous = m_budget;
    for (const auto& [step, box] : m_stepBoxes) {
        setTabOrder(previous, box);
        previous = box;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_compare, m_cancel, m_save, m_baselineButton, m_againstButton,
                                         m_countButton, m_table, &m_code->Text()}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

// The other program's verdicts in a window of their own: the comparison of the steps stays as it is.
void CompareWindow::BuildAgainstView() {
    m_againstView = new QDialog(this);
    m_againstView->setWindowTitle(QStringLiteral("Mit anderem Programm verglichen"));
    m_againstModel = new ReportTableModel(m_againstView);
    auto* againstTable = new QTableView(m_againstView);
    againstTable->setObjectName(QStringLiteral("Against"));
    againstTable->setModel(m_againstModel);
    againstTable->verticalHeader()->hide();
    againstTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    againstTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_againstLines = new QLabel(m_againstView);
    m_againstLines->setWordWrap(true);
    m_againstLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* againstLayout = new QVBoxLayout(m_againstView);
    againstLayout->addWidget(m_againstLines);
    againstLayout->addWidget(againstTable, 1);
}

void CompareWindow::Connect() {
    connect(m_bound, &QLineEdit::textChanged, this, &CompareWindow::PresetSteps);
    connect(m_compare, &QPushButton::clicked, this, &CompareWindow::Start);
    connect(m_cancel, &QPushButton::clicked, this, &CompareWindow::Cancel);
    connect(m_save, &QPushButton::clicked, this, &CompareWindow::AskSave);
    connect(m_baselineButton, &QPushButton::clicked, this, &CompareWindow::AskBaseline);
    connect(m_countButton, &QPushButton::clicked, this, &CompareWindow::CountInstructions);
    connect(m_againstButton, &QPushButton::clicked, this, &CompareWindow::AskAgainst);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                ShowCodeOf(current.row());
                ShowInstructionsOf(current.row());
            });
    connect(&m_poll, &QTimer::timeout, this, &CompareWindow::Poll);
    m_poll.setInterval(kPollMs);
}

// As big as it is comfortable, no bigger than the screen leaves room for.
void CompareWindow::FitToScreen() {
    QSize size(1260, 880);
    if (const QScreen* screen = this->screen()) {
        // The frame and a panel take some of it: a little less than all.
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    }
    resize(size.expandedTo(minimumSizeHint()));
    // The notes two lines high; the table with every step's row where the
    // screen is tall, with five (and scrolling) where it is not; the rest to the chart.
    const int row = m_table->verticalHeader()->defaultSectionSize();
    const int rows = height() >= 800 ? 11 : 5;
    const int notesHeight = 2 * fontMetrics().lineSpacing() + 6, table = rows * row + 8;
    const int above = layout()->sizeHint().height() - m_parts->sizeHint().height();
    m_parts->setSizes(
        {notesHeight, table, std::max(kChartMinimum.height(), height() - above - notesHeight - table)});
}

CompareWindow::~CompareWindow() = default;

QCheckBox& CompareWindow::StepBox(std::string_view name) const {
    for (const auto& [step, box] : m_stepBoxes) {
        if (step->name == name) return *box;
    }
    throw std::out_of_range("no step " + std::string(name));
}

// As "all" chooses for the bound: every step but those it leaves out there,
// and but those the user unchecked.
void CompareWindow::PresetSteps() {
    const long long bound = engine::LeadingInteger(m_bound->text().toStdString());
    for (const auto& [step, box] : m_stepBoxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(engine::LeftOutOfAll({step, true}, bound).empty() && !m_unchecked.contains(step));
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
    MarkStale();
    if (m_job || m_result) return;
    setWindowTitle(TitleFor(m_bound->text().toStdString()));
    engine::CompareResult plan;
    for (const engine::StepDef* step : CheckedSteps()) plan.steps.push_back({step});
    m_model->SetResult(plan);
    if (!m_table->currentIndex().isValid() && m_model->rowCount() > 0) m_table->selectRow(0);
}

void CompareWindow::UpdateButtons() {
    const bool running = Running();
    m_compare->setEnabled(!running && !CheckedSteps().empty());
    m_cancel->setEnabled((m_job && !m_job->Finished()) || (m_countJob && !m_countJob->Finished()) ||
                         (m_againstJob && !m_againstJob->Finished()));
    // Nothing to save from a comparison cancelled before anything was measured.
    m_save->setEnabled(!running && m_result.has_value() && m_result->First().has_value());
    m_countButton->setEnabled(!running && m_result.has_value() && m_result->First().has_value());
    m_againstButton->setEnabled(!running && !CheckedSteps().empty());
    m_bound->setEnabled(!running);
    m_precision->setEnabled(!running);
    m_budget->setEnabled(!running);
    for (const auto& [step, box] : m_stepBoxes) box->setEnabled(!running);
}

void CompareWindow::Start() {
    if (Running()) return;
    const std::vector<const engine::StepDef*> steps = CheckedSteps();
    if (steps.empty() || !BoundAccepted(steps)) return;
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
    m_savedNote.clear();
    m_model->SetStale(false);
    setWindowTitle(TitleFor(m_settings.bound));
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
    m_resultText =
        QStringLiteral(
            "Bis %1: zählt die Operationen jedes Schritts, wärmt auf und misst die ersten Runden …")
            .arg(BoundText(m_settings.bound)) +
        m_budgetNote;
    ShowStatus();
    UpdateButtons();
    m_poll.start();
}

// A bound a checked step cannot take is said before anything is measured;
// the last result stays as it was.
bool CompareWindow::BoundAccepted(const std::vector<const engine::StepDef*>& steps) {
    const QString problems = BoundProblems(steps, m_bound->text().toStdString());
    if (problems.isEmpty()) return true;
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral("Mit der Schranke „%1“ lässt sich nicht vergleichen.").arg(m_bound->text()),
        QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);  // the bound as typed, never as markup
    box.setInformativeText(problems);
    box.exec();
    m_bound->setFocus();
    return false;
}

bool CompareWindow::CompareAgainst(const QString& program) {
    if (Running()) return false;
    const std::vector<const engine::StepDef*> steps = CheckedSteps();
    if (steps.empty() || !BoundAccepted(steps)) return false;
    const QString name = QFileInfo(program).fileName();
    const auto refuse = [&](const QString& why, const QString& details) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), why, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);  // a file name, never markup
        box.setDetailedText(details);
        box.exec();
        return false;
    };
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable()) {
        return refuse(QStringLiteral("„%1“ ist kein Programm, das sich hier starten lässt.").arg(name),
                      program);
    }
    engine::MeasuringProgram other = engine::MeasuringProgram::At(program.toStdString());
    if (!other.Error().empty()) {
        return refuse(QStringLiteral("„%1“ lässt sich nicht als Messprogramm starten.").arg(name),
                      FromUtf8(other.Error()));
    }
    engine::AgainstSettings settings;
    settings.bound = m_bound->text().toStdString();
    settings.rule.threshold = m_threshold;
    settings.maxSeconds = m_budget->value();
    settings.seed = std::random_device{}();
    m_againstProgram = program;
    m_againstJob = std::make_unique<AgainstJob>(m_factory, std::move(other), steps, settings, kGermanNumbers);
    m_progress->setValue(0);
    m_resultText = QStringLiteral("Bis %1 gegen „%2“: misst Paare von Messprozessen beider Programme …")
                       .arg(BoundText(settings.bound), name);
    ShowStatus();
    UpdateButtons();
    m_poll.start();
    return true;
}

void CompareWindow::AskAgainst() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Anderes Messprogramm wählen"));
    if (!path.isEmpty()) CompareAgainst(path);
}

void CompareWindow::PollAgainst() {
    const double budget = std::max(1, m_budget->value());
    m_progress->setValue(
        static_cast<int>(std::min(1.0, m_againstJob->Elapsed() / budget) * m_progress->maximum()));
    SetProgressText(BudgetText(m_againstJob->Elapsed(), budget));
    if (auto progress = m_againstJob->TakeProgress();
        progress && progress->end != engine::AgainstEnd::Refused) {
        ShowAgainst(*progress, false);
    }
    if (!m_againstJob->Finished()) return;
    std::optional<engine::AgainstResult> result = m_againstJob->TakeResult();
    const std::string error = m_againstJob->Error();
    m_againstJob.reset();
    m_poll.stop();
    const QString name = QFileInfo(m_againstProgram).fileName();
    if (!result) {
        m_resultText =
            QStringLiteral("Der Vergleich mit „%1“ ist gescheitert: %2").arg(name, FromUtf8(error));
        ShowStatus();
    } else if (result->end == engine::AgainstEnd::Refused) {
        // Said in a box; the last result, of the steps or of another program, stays on screen.
        m_resultText = QStringLiteral("„%1“ hat die Schritte nicht angenommen.").arg(name);
        ShowStatus();
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("„%1“ misst nicht, was dieses Programm misst: Es hat die Schritte "
                                       "abgelehnt.")
                            .arg(name),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(FromUtf8(reports::AgainstStopLine(*result)));
        box.setDetailedText(FromUtf8(result->problem));
        box.exec();
    } else {
        m_against = std::move(result);
        ShowAgainst(*m_against, true);
    }
    UpdateButtons();
    m_compare->setFocus();
}

void CompareWindow::ShowAgainst(const engine::AgainstResult& result, bool finished) {
    engine::AgainstResult shown = result;
    shown.otherProgram = m_againstProgram.toStdString();
    m_againstModel->SetTable(reports::AgainstTable(shown));
    const QString against =
        Sentence(Say("this build against {}", QStringLiteral("„%1“").arg(QFileInfo(m_againstProgram).fileName()).toStdString()));
    m_againstView->setWindowTitle(QStringLiteral("%1 – bis %2").arg(against, BoundText(shown.settings.bound)));
    m_againstLines->setText(QStringLiteral("%1 (%2):\n%3\n%4")
                                .arg(against, m_againstProgram, FromUtf8(reports::AgainstStopLine(shown)),
                                     FromUtf8(reports::AgainstRuleLine(shown))));
    m_resultText = QStringLiteral("%1, bis %2: %3.")
                       .arg(against, BoundText(shown.settings.bound),
                            FromUtf8(finished ? reports::AgainstStopLine(shown) : reports::AgainstCountsLine(shown)));
    ShowStatus();
    if (!m_againstView->isVisible()) {
        m_againstView->resize(QSize(900, 320).boundedTo(size()));
        m_againstView->show();
    }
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
                   " Achtung: Die mindestens %1 und %2 dauern hier wenigstens "
                   "%3 s, mehr als das Zeitbudget von %4 s.")
            .arg(Counted(m_settings.minProcesses, QStringLiteral("Messprozess"),
                         QStringLiteral("Messprozesse")))
            .arg(Counted(std::max(m_settings.minProcesses, m_settings.minRounds), QStringLiteral("Runde"),
                         QStringLiteral("Runden")))
            .arg(German().toString(estimate.minimumSeconds, 'f', 0))
            .arg(budget);
    }
    return {};
}

// The progress bar's text, whole in its tooltip where the bar is too narrow for it.
void CompareWindow::SetProgressText(const QString& text) {
    m_progress->setFormat(text);
    m_progress->setToolTip(text);
}

void CompareWindow::Cancel() {
    // Whichever job runs stops after its current run (or counting run).
    QString note;
    if (m_againstJob) {
        m_againstJob->Cancel();
        note = QStringLiteral(" Bricht nach dem laufenden Lauf ab …");
    } else if (m_countJob) {
        m_countJob->Cancel();
        note = QStringLiteral(" Bricht das Zählen ab …");
    } else if (m_job) {
        m_job->Cancel();
        note = QStringLiteral(" Bricht nach dem laufenden Lauf ab …");
    } else {
        return;
    }
    m_cancel->setEnabled(false);
    m_resultText += note;
    ShowStatus();
}

void CompareWindow::reject() { Cancel(); }

void CompareWindow::closeEvent(QCloseEvent* event) {
    m_poll.stop();
    if (m_job) m_job->Abandon();
    m_countJob.reset();  // kills its Valgrind run
    m_againstJob.reset();  // abandons its measuring processes
    event->accept();
}

void CompareWindow::Poll() {
    if (m_againstJob) {
        PollAgainst();
        return;
    }
    if (m_countJob) {
        PollCounting();
        return;
    }
    if (!m_job) return;
    const double used = std::min(1.0, m_job->Elapsed() / m_settings.maxSeconds);
    m_progress->setValue(static_cast<int>(used * m_progress->maximum()));
    SetProgressText(BudgetText(m_job->Elapsed(), m_settings.maxSeconds));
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
        m_resultText = QStringLiteral("Der Vergleich ist gescheitert: %1").arg(FromUtf8(error));
        ShowStatus();
    }
    UpdateButtons();
    // Enter compares again; the buttons disabled while it ran had let the focus wander.
    m_compare->setFocus();
}

QString CompareWindow::ProgressText(const engine::CompareResult& result) const {
    QStringList reached, open;
    for (const engine::ComparedStep& s : result.steps) {
        if (s.failure) continue;
        (s.MeasuredWithin(result.settings.precision) ? reached : open) << ShortName(*s.step);
    }
    const QString precision = QLocale(QLocale::German).toString(result.settings.precision, 'g', 3);
    QString text = QStringLiteral("bis %1: %2").arg(BoundText(result.settings.bound), FromUtf8(reports::CountsLine(result)));
    text += QStringLiteral("; innerhalb ±%1 % gemessen: %2")
                .arg(precision, reached.isEmpty() ? QStringLiteral("noch keiner") : reached.join(QStringLiteral(", ")));
    if (!open.isEmpty()) text += QStringLiteral("; noch nicht: %1").arg(open.join(QStringLiteral(", ")));
    return text;
}

// While it runs: how far it got, what the budget cannot hold and a busy
// machine, as they arise.
QString CompareWindow::RunningText(const engine::CompareResult& result) const {
    QString text = ProgressText(result);
    text[0] = text[0].toUpper();
    text += QLatin1Char('.') + m_budgetNote;
    if (result.load.busy) text += QLatin1Char('\n') + WarningLine(reports::BusyWarning(result));
    return text;
}

// At the end: the stop line and every warning, in the words of the saved page.
QString CompareWindow::FinishedText(const engine::CompareResult& result) const {
    QStringList lines{FromUtf8(reports::StopLine(result))};
    for (const std::string& warning : reports::CompareWarnings(ReportOf(result, m_baseline, m_threshold)))
        lines << WarningLine(warning);
    return lines.join(QLatin1Char('\n'));
}

void CompareWindow::Show(const engine::CompareResult& result, bool finished) {
    m_model->SetResult(result);
    ShowVerdicts();
    ShowChart(result);
    if (finished) {
        m_progress->setValue(static_cast<int>(std::min(1.0, result.seconds / result.settings.maxSeconds) *
                                              m_progress->maximum()));
        SetProgressText(QStringLiteral("Zeitbudget: %1 von %2 s")
                                  .arg(German().toString(result.seconds, 'f', 0))
                                  .arg(result.settings.maxSeconds));
    }
    m_resultText = finished ? FinishedText(result) : RunningText(result);
    ShowStatus();
    if (m_table->currentIndex().row() >= 0) ShowCodeOf(m_table->currentIndex().row());
    ShowInstructionsOf(m_table->currentIndex().row());
}

void CompareWindow::CountInstructions() {
    if (Running() || !m_result) return;
    m_countJob = std::make_unique<InstructionJob>(*m_result, m_instructionSettings, kGermanNumbers);
    m_progress->setValue(0);
    SetProgressText(QStringLiteral("Befehle zählen: Valgrind eichen …"));
    m_resultText = QStringLiteral("Zählt die Befehle jedes Schritts unter Valgrind …");
    ShowStatus();
    UpdateButtons();
    m_poll.start();
}

void CompareWindow::PollCounting() {
    const std::size_t steps = std::max<std::size_t>(1, m_countJob->Steps());
    if (const auto step = m_countJob->Counting()) {
        m_progress->setValue(
            static_cast<int>(*step * static_cast<std::size_t>(m_progress->maximum()) / steps));
        SetProgressText(QStringLiteral("Befehle zählen: %1 (%2 von %3)")
                                  .arg(StepTitle(*m_result->steps[*step].step))
                                  .arg(*step + 1)
                                  .arg(steps));
    }
    if (!m_countJob->Finished()) return;
    std::optional<engine::CompareResult> counted = m_countJob->TakeResult();
    m_countJob.reset();
    m_poll.stop();
    m_progress->setValue(m_progress->maximum());
    SetProgressText(QStringLiteral("Befehle gezählt"));
    if (counted) {
        m_result = std::move(counted);
        Show(*m_result, true);
    }
    UpdateButtons();
    m_compare->setFocus();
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
    m_instructions->setText(FromUtf8(reports::InstructionLine(s, shown)));
}

void CompareWindow::ShowChart(const engine::CompareResult& result) {
    const LadderChart ladder = LadderOf(result);
    m_chartRows.clear();
    std::unique_ptr<QChart> chart;
    if (ladder.data.bars.empty()) {
        chart = EmptyChart();
    } else {
        charts::SpeedupChartStyle style;
        style.speedup = Speedup;  // as the table words it
        style.markers = ladder.markers;
        // Smaller captions than the pictures', cut to leave the bars most of the width.
        style.labelScale = 0.85;
        style.labelWidth = charts::SpeedupLabelWidth(m_chart->width());
        style.barName = QStringLiteral("Median");
        style.whiskerName = IntervalName();
        style.markerName = QStringLiteral("zum Vergleich, kein Balken");
        style.referenceName = QStringLiteral("Referenz: %1");
        style.title =
            QStringLiteral("Bis %1: Beschleunigung gegenüber %2 (%3)")
                .arg(BoundText(result.settings.bound),
                     SubjectName(*ladder.base),
                     IntervalName());
        chart = charts::BuildSpeedupChart(ladder.data, style);
        // The room is the bars': no axis title (the title and the labels say "×"), thin
        // margins, smaller words than the pictures'.
        chart->axes(Qt::Horizontal).front()->setTitleVisible(false);
        chart->setMargins(QMargins(4, 4, 4, 4));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setBackgroundRoundness(0);
        QFont small = chart->titleFont();
        small.setPointSizeF(small.pointSizeF() * style.labelScale);
        chart->setTitleFont(small);
        chart->legend()->setFont(small);
        // The rows from the top, whole, for the tooltip of a caption that was cut.
        for (const reports::SpeedupBar& row : ladder.markers)
            m_chartRows << QStringLiteral("%1: %2").arg(FromUtf8(row.caption), Speedup(row.speedup.median));
        for (const reports::SpeedupBar& row : ladder.data.bars)
            m_chartRows << QStringLiteral("%1: %2").arg(FromUtf8(row.caption), Speedup(row.speedup.median));
    }
    // A result that no longer fits the choices above is shown faded.
    chart->setOpacity(m_model->Stale() ? 0.4 : 1);
    QChart* old = m_chart->chart();
    m_chart->setChart(chart.release());
    delete old;  // the view gives up the chart it showed
}

bool CompareWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_chart && watched != m_chart->viewport()) return QDialog::eventFilter(watched, event);
    if (watched == m_chart && event->type() == QEvent::Resize && !m_chartRows.isEmpty()) {
        // Captions are cut to the chart's width: cut them again for the new one.
        QTimer::singleShot(0, this, [this] { ShowChart(m_model->Result()); });
    } else if (watched == m_chart->viewport() && event->type() == QEvent::ToolTip && !m_chartRows.isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QChart* chart = m_chart->chart();
        const QPointF value = chart->mapToValue(chart->mapFromScene(m_chart->mapToScene(help->pos())));
        // Rows lie at y = rows - 1 - k from the top: the one under the pointer, or none.
        const auto k =
            static_cast<qsizetype>(std::lround(static_cast<double>(m_chartRows.size()) - 1 - value.y()));
        if (k >= 0 && k < m_chartRows.size()) {
            QToolTip::showText(help->globalPos(), m_chartRows[k], m_chart);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A result stays on screen when the bound or the steps change, greyed and
// said to hold for what it measured, until Vergleichen measures anew.
void CompareWindow::MarkStale() {
    if (!m_result || m_job) return;
    std::vector<const engine::StepDef*> measured;
    for (const engine::ComparedStep& s : m_result->steps) measured.push_back(s.step);
    const bool stale =
        m_bound->text().toStdString() != m_result->settings.bound || CheckedSteps() != measured;
    if (stale == m_model->Stale()) return;
    m_model->SetStale(stale);
    if (m_chart->chart() != nullptr) m_chart->chart()->setOpacity(stale ? 0.4 : 1);
    ShowStatus();
}

void CompareWindow::ShowStatus() {
    QStringList lines;
    if (m_model->Stale() && m_result) {
        QStringList steps;
        for (const engine::ComparedStep& s : m_result->steps) steps << ShortName(*s.step);
        lines << QStringLiteral(
                     "Das Ergebnis unten gilt für Bis: %1 und die Schritte %2, nicht für die jetzige "
                     "Wahl; „Vergleichen“ misst neu.")
                     .arg(BoundText(m_result->settings.bound), steps.join(QStringLiteral(", ")));
    }
    lines << m_resultText;
    if (!m_savedNote.isEmpty()) lines << m_savedNote;
    m_status->setText(lines.join(QLatin1Char('\n')));
}

void CompareWindow::ShowVerdicts() {
    const engine::CompareResult& shown = m_model->Result();
    if (!m_baseline) {
        m_model->SetVerdicts(false, {}, m_threshold);
        return;
    }
    const bool sameBound = !shown.First() || engine::SameBound(*m_baseline, shown.settings.bound);
    m_baselineLabel->show();
    m_baselineLabel->setText(
        QStringLiteral("Verglichen mit „%1“ (%2 Schritte, Schranke %3)")
            .arg(QFileInfo(FromUtf8(m_baseline->path)).fileName())
            .arg(m_baseline->steps.size())
            .arg(FromUtf8(m_baseline->bound)) +
        (sameBound ? QString()
                   : QStringLiteral(": bei anderer Schranke nicht vergleichbar, kein Urteil")));
    // Said once above: no verdict column where no step can have one.
    if (!sameBound) {
        m_model->SetVerdicts(false, {}, m_threshold);
        return;
    }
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
    const reports::CompareReport report = ReportOf(*m_result, m_baseline, m_threshold);
    const ResultFileNames files(base);
    const QStringList failures = WriteResultFiles(files, report, CommandLine(*m_result));
    if (!failures.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, windowTitle(),
                        QStringLiteral("Das Ergebnis wurde nicht ganz gespeichert."), QMessageBox::Ok, this);
        box.setInformativeText(failures.join(QLatin1Char('\n')));
        box.exec();
        return false;
    }
    // Below what was measured, whose warnings still hold.
    m_savedNote = QStringLiteral("Gespeichert: %1, %2 und %3")
                      .arg(QFileInfo(files.json).fileName(), QFileInfo(files.html).fileName(),
                           QFileInfo(files.svg).fileName());
    ShowStatus();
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

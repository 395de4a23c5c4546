#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QtCharts/QChartView>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "AgainstJob.h"
#include "CodeView.h"
#include "CompareJob.h"
#include "CompareModel.h"
#include "InstructionJob.h"
#include "ReportTableModel.h"
#include "engine/Baseline.h"
#include "engine/Compare.h"

class QGroupBox;
class QHBoxLayout;
class QScrollArea;

namespace zandrel::vergleich {

/// The window "Schritte vergleichen": the steps to compare at a bound, the
/// precision and time budget, a comparison running on a thread of its own
/// with its progress, a live speedup chart, the table of the steps, the
/// code each step changed, saving the result and judging it against a
/// saved one. German texts and numbers whatever the locale.
class CompareWindow final : public QDialog {
    Q_OBJECT

public:
    /// How often the window looks at a running comparison: the chart and
    /// the table change at most this often.
    static constexpr int kPollMs = 250;

    /// bound presets the "Bis:" box; factory makes the sessions (by default
    /// measuring processes of this program).
    explicit CompareWindow(const QString& bound = QStringLiteral("20000"),
                           SourceFactory factory = MeasuringProcesses(), QWidget* parent = nullptr);
    ~CompareWindow() override;

    QLineEdit& BoundBox() const { return *m_bound; }
    /// The check box of the step named name ("dialog", "1" ... "8", "reference").
    QCheckBox& StepBox(std::string_view name) const;
    QDoubleSpinBox& PrecisionBox() const { return *m_precision; }
    QSpinBox& BudgetBox() const { return *m_budget; }
    QPushButton& CompareButton() const { return *m_compare; }
    QPushButton& CancelButton() const { return *m_cancel; }
    QPushButton& SaveButton() const { return *m_save; }
    QPushButton& BaselineButton() const { return *m_baselineButton; }
    QPushButton& CountButton() const { return *m_countButton; }
    QPushButton& AgainstButton() const { return *m_againstButton; }
    /// The selected step's instructions, misses and branches (or why not counted).
    QLabel& InstructionPanel() const { return *m_instructions; }
    QProgressBar& Progress() const { return *m_progress; }
    QLabel& Status() const { return *m_status; }
    QTableView& Table() const { return *m_table; }
    CompareModel& Model() const { return *m_model; }
    QChartView& Chart() const { return *m_chart; }
    CodeView& Code() const { return *m_code; }

    /// A comparison, the counting of its instructions, or a measuring against another program is running.
    bool Running() const { return m_job != nullptr || m_countJob != nullptr || m_againstJob != nullptr; }
    /// The last comparison that ended, if any.
    const engine::CompareResult* Result() const { return m_result ? &*m_result : nullptr; }

    /// "Vergleichen": starts comparing the checked steps.
    void Start();
    /// "Abbrechen": stops after the current run; what was measured is kept.
    void Cancel();
    /// Writes base.json, base.html and base.svg; a failure is shown in a message box.
    bool SaveTo(const QString& base);
    /// Reads a saved result to judge every comparison against; a file that
    /// is not one is refused in a message box.
    bool LoadBaseline(const QString& path);

    /// "Mit anderem Programm vergleichen...": measures the checked steps at
    /// the bound in this build against program (another zandrel-cli, or any
    /// program that measures as this one does), pairs of processes in the
    /// same session as `zandrel-cli compare --against` does, and shows each
    /// step's ratio, the error reached and needed, the pairs and the verdict
    /// in a window of their own. A program that cannot run, or refuses the
    /// steps, is said in a message box; what is on screen stays.
    bool CompareAgainst(const QString& program);
    /// The last measuring against another program that ended, if any, and where it is shown.
    const engine::AgainstResult* AgainstResult() const { return m_against ? &*m_against : nullptr; }
    QDialog* AgainstView() const { return m_againstView; }
    ReportTableModel& AgainstModel() const { return *m_againstModel; }

    /// "Befehle zählen": counts the last comparison's instructions under
    /// Valgrind, step by step; Abbrechen stops it, keeping what was counted.
    void CountInstructions();
    /// Where Valgrind is looked for and how long counting may take (tests).
    void SetInstructionSettings(engine::InstructionSettings settings) {
        m_instructionSettings = std::move(settings);
    }

    /// Escape: cancels a running comparison; it never closes the window.
    void reject() override;

protected:
    /// The chart's captions cut again when it is resized, and whole in its tooltip.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Closing abandons a running comparison: its measuring process is killed at once.
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's parts, built once by the constructor in reading order.
    QHBoxLayout* BuildSettings(const QString& bound);
    QGroupBox* BuildStepChoice();
    QHBoxLayout* BuildButtons();
    void BuildStatus(QHBoxLayout& buttons);
    void BuildTable();
    void BuildChartAndCode();
    QScrollArea* BuildNotes();
    void BuildParts(QScrollArea* notes);
    void SetFocusOrder();
    void BuildAgainstView();
    void Connect();
    void FitToScreen();

    void PresetSteps();
    void ShowPlan();
    void Poll();
    void Show(const engine::CompareResult& result, bool finished);
    void ShowChart(const engine::CompareResult& result);
    void ShowVerdicts();
    void ShowStatus();
    void SetProgressText(const QString& text);
    void MarkStale();
    void ShowCodeOf(int row);
    void ShowInstructionsOf(int row);
    void PollCounting();
    void PollAgainst();
    void ShowAgainst(const engine::AgainstResult& result, bool finished);
    bool BoundAccepted(const std::vector<const engine::StepDef*>& steps);
    void AskAgainst();
    void UpdateButtons();
    QString ProgressText(const engine::CompareResult& result) const;
    QString RunningText(const engine::CompareResult& result) const;
    QString FinishedText(const engine::CompareResult& result) const;
    QString BudgetNote(const std::vector<const engine::StepDef*>& steps) const;
    std::vector<const engine::StepDef*> CheckedSteps() const;
    std::vector<std::string> CommandLine(const engine::CompareResult& result) const;
    void AskSave();
    void AskBaseline();

    SourceFactory m_factory;
    QLineEdit* m_bound = nullptr;
    QDoubleSpinBox* m_precision = nullptr;
    QSpinBox* m_budget = nullptr;
    std::vector<std::pair<const engine::StepDef*, QCheckBox*>> m_stepBoxes;
    QPushButton* m_compare = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_baselineButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_baselineLabel = nullptr;
    QPushButton* m_countButton = nullptr;
    QPushButton* m_againstButton = nullptr;
    QDialog* m_againstView = nullptr;
    QLabel* m_againstLines = nullptr;
    ReportTableModel* m_againstModel = nullptr;
    QLabel* m_instructions = nullptr;
    QTableView* m_table = nullptr;
    CompareModel* m_model = nullptr;
    QChartView* m_chart = nullptr;
    CodeView* m_code = nullptr;
    QSplitter* m_parts = nullptr;
    QStringList m_chartRows;  // the chart's rows from the top, whole
    QTimer m_poll;
    const engine::StepDef* m_codeStep = nullptr;  // what the code view shows
    const engine::StepDef* m_codePrevious = nullptr;

    std::unique_ptr<CompareJob> m_job;
    std::unique_ptr<InstructionJob> m_countJob;
    std::unique_ptr<AgainstJob> m_againstJob;
    QString m_againstProgram;  // as the user chose it
    std::optional<engine::AgainstResult> m_against;
    engine::InstructionSettings m_instructionSettings = engine::DefaultInstructionSettings();
    engine::CompareSettings m_settings;
    QString m_budgetNote;  // what the budget cannot hold, said while it runs
    QString m_resultText;  // the status of the comparison shown
    QString m_savedNote;   // where it was saved, below that
    std::set<const engine::StepDef*> m_unchecked;  // by the user: kept so whatever the bound
    std::optional<engine::CompareResult> m_result;
    std::optional<engine::Baseline> m_baseline;
    double m_threshold = stats::DecisionRule{}.threshold;  // of the verdicts, as zandrel-cli's default
};

}  // namespace zandrel::vergleich

/*
 * Presents a CompareResult as a table for Qt views, with one row per compared step and one column
 * per Column value. The Verdict column exists only while a baseline is set. SetResult, SetVerdicts
 * and SetStale store new state, then either reset the model when rows or columns change or emit
 * dataChanged over cells that stay in place, so a view keeps its selection during live updates.
 * data and headerData build every cell's text through Text, and add alignment, tooltips and
 * colours.
 */
#include "CompareModel.h"

#include <QBrush>
#include <QColor>

#include "GermanText.h"
#include "ReportTableModel.h"
#include "engine/SafeText.h"
#include "reports/CompareReport.h"
#include "stats/History.h"
#include "zandrel/Language.h"

namespace zandrel::vergleich {

namespace {

// The grey for a stale result takes precedence over every other colour.
const QColor kStale(128, 128, 128);

}  // namespace

CompareModel::CompareModel(QObject* parent) : QAbstractTableModel(parent) {}

void CompareModel::SetResult(const engine::CompareResult& result) {
    // The steps count as the same only if their StepDef pointers match in the same order.
    // Snapshots of one running comparison update in place, while a different choice of steps
    // resets the table.
    bool sameSteps = result.steps.size() == m_result.steps.size();
    for (std::size_t i = 0; sameSteps && i < result.steps.size(); ++i) {
        sameSteps = result.steps[i].step == m_result.steps[i].step;
    }
    // The reset must begin before m_result changes, so views stop reading the old rows first.
    if (!sameSteps) beginResetModel();
    m_result = result;
    if (!sameSteps) {
        endResetModel();
    } else if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

void CompareModel::SetVerdicts(bool baseline, std::vector<engine::BaselineComparison> verdicts,
                               double threshold) {
    // Only turning the baseline on or off changes columnCount, so only that needs a reset.
    const bool columns = baseline != m_baseline;
    if (columns) beginResetModel();
    m_baseline = baseline;
    m_verdicts = std::move(verdicts);
    m_threshold = threshold;
    if (columns) {
        endResetModel();
    } else if (m_baseline && rowCount() > 0) {
        // With the columns unchanged, only the Verdict cells can differ. Without a baseline there
        // is nothing to repaint.
        emit dataChanged(index(0, Verdict), index(rowCount() - 1, Verdict));
    }
}

void CompareModel::SetStale(bool stale) {
    // Setting the same state again repaints nothing.
    if (stale == m_stale) return;
    m_stale = stale;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int CompareModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_result.steps.size());
}

int CompareModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Verdict is the last enumerator, so there are 9 columns with a baseline and 8 without.
    return m_baseline ? Verdict + 1 : Verdict;
}

const engine::BaselineComparison* CompareModel::VerdictOf(const engine::ComparedStep& step) const {
    // Finds the step by pointer, takes the first match, and returns nullptr when the step has no
    // verdict.
    for (const engine::BaselineComparison& v : m_verdicts) {
        if (v.step == step.step) return &v;
    }
    return nullptr;
}

QString CompareModel::Text(const engine::ComparedStep& s, int column) const {
    // A step counts as measured once it has run at least one round.
    const bool measured = s.rounds > 0;
    switch (column) {
        case Step: return StepTitle(*s.step);
        case Median:
            // Why it did not run, as the report's error column says it.
            if (s.failure) return FromUtf8(engine::Printable(s.failure->message));
            return measured ? TimeWithInterval(s.time) : QString();
        case Across: return measured ? AcrossComparisonsText(s) : QString();
        case OverPrevious: return s.overPrevious ? FactorWithInterval(*s.overPrevious) : QString();
        // The speedup split as the report splits it, with what a pass holds where Valgrind counted it.
        case Why: return FromUtf8(reports::WhyText(s, m_result));
        case OverReference: return s.overReference ? FactorWithInterval(*s.overReference) : QString();
        // The count shown is the step's dominant operation, taken from the counts of the counted
        // run.
        case Passes: return s.counts ? Count(s.step->dominant.count(*s.counts)) : QString();
        case Checked:
            // A failed check shows the first difference even for a step without rounds.
            if (!s.verified) return FromUtf8(s.firstDifference);
            return measured ? QStringLiteral("✓") : QString();
        case Verdict: {
            if (!m_baseline) return {};
            const engine::BaselineComparison* v = VerdictOf(s);
            if (v != nullptr) return FromUtf8(reports::VerdictText(*v, m_threshold));
            // A measured step missing from the baseline says so. A step not yet measured stays
            // blank.
            return measured ? QStringLiteral("nicht in der Basis") : QString();
        }
        default: return {};
    }
}

QVariant CompareModel::data(const QModelIndex& index, int role) const {
    // Checks row and column against the current counts. This rejects, for example, a Verdict index
    // left from before the baseline was removed.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const engine::ComparedStep& s = m_result.steps[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return Text(s, index.column());
        case Qt::ToolTipRole: {
            // The whole text of a cell its column is too narrow for.
            const QString text = Text(s, index.column());
            // Empty text gives a null tooltip, so no empty tip appears.
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case Qt::TextAlignmentRole:
            // The numeric columns are right-aligned so their digits line up.
            if (index.column() == Median || index.column() == Across || index.column() == OverPrevious ||
                index.column() == OverReference || index.column() == Passes) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // The colour comes from the data, never from the words shown.
            if (m_stale) return QBrush(kStale);
            if (index.column() == Checked && !s.verified) return ToneBrush(reports::Tone::Bad);
            if (index.column() == Median && s.failure) return ToneBrush(reports::Tone::Bad);
            if (index.column() == Verdict) {
                const engine::BaselineComparison* v = VerdictOf(s);
                // Without a verdict the cell keeps the view's default colour.
                if (v == nullptr) return {};
                return ToneBrush(reports::ToneOf(v->decision.decision));
            }
            return {};
        default: return {};
    }
}

QVariant CompareModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the current columns go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        switch (section) {
            case Step: return Heading(N_("step"));
            case Median: return Heading(N_("median ms"));
            case Across: return Heading(N_("across comparisons"));
            case OverPrevious: return Heading(N_("× previous"));
            case Why: return Heading(N_("why"));
            case OverReference: return Heading(N_("× reference"));
            case Passes: return Heading(N_("passes"));
            case Checked: return Heading(N_("verified"));
            case Verdict: return Heading(N_("verdict"));
            default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (section) {
            case Median:
                return QStringLiteral("Median der Laufzeit mit seinem %1 in diesem Vergleich (über seine "
                                      "Messprozesse)")
                    .arg(IntervalName());
            case Across:
                return QStringLiteral(
                           "Das %1 über Vergleiche: so weit wandert die Zeit des Schritts zwischen "
                           "Vergleichen auf diesem Rechner (aus mindestens %2 früheren Vergleichen)")
                    .arg(IntervalName())
                    .arg(stats::kHistoryFrom);
            case OverPrevious:
                return QStringLiteral("So viel schneller (oder langsamer) als der Schritt davor, mit %1")
                    .arg(IntervalName());
            case OverReference:
                return QStringLiteral("So viel schneller (oder langsamer) als die Referenz, libprimesieve, mit %1")
                    .arg(IntervalName());
            case Why:
                return QStringLiteral(
                    "Die Beschleunigung als weniger (oder mehr) Arbeit, gezählt in Durchläufen, mal "
                    "billigere "
                    "(oder teurere) Arbeit, die Zeit je Durchlauf");
            case Passes:
                return QStringLiteral("Durchläufe der innersten Schleife, im gezählten Lauf gezählt");
            case Checked:
                return QStringLiteral(
                    "Jeder Lauf listete, was seine Regel verlangt (mit libprimesieve geprüft)");
            case Verdict: return QStringLiteral("Jetzt gegenüber dem gespeicherten Ergebnis");
            default: return {};
        }
    }
    // Roles other than display text and tooltip keep the base class's behaviour.
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zandrel::vergleich

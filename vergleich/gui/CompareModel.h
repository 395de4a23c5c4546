#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "engine/Baseline.h"
#include "engine/Compare.h"

namespace zandrel::vergleich {

/// The comparison as a table, one row per step in the comparison's order:
/// Schritt, Median (ms) with its interval, × Vorgänger with its interval,
/// Warum (the speedup as less work × cheaper work), × Referenz (against the
/// library the project checks with), Durchläufe (the counted
/// passes of the step's dominant operation), geprüft (✓ or the first wrong
/// item) and, with a baseline, Urteil. German numbers throughout.
class CompareModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Step, Median, Across, OverPrevious, Why, OverReference, Passes, Checked, Verdict };

    explicit CompareModel(QObject* parent = nullptr);

    /// Shows a result: the same steps as before update in place, others reset the table.
    void SetResult(const engine::CompareResult& result);
    const engine::CompareResult& Result() const { return m_result; }

    /// Shows the verdicts against a baseline in a column of their own;
    /// threshold is a fraction (0.03: 3 %). Without a baseline the column goes.
    void SetVerdicts(bool baseline, std::vector<engine::BaselineComparison> verdicts, double threshold);

    /// A result that no longer matches the bound or the steps chosen: its
    /// rows are greyed until a new comparison replaces it.
    void SetStale(bool stale);
    bool Stale() const { return m_stale; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString Text(const engine::ComparedStep& step, int column) const;
    const engine::BaselineComparison* VerdictOf(const engine::ComparedStep& step) const;

    engine::CompareResult m_result;
    bool m_baseline = false;
    std::vector<engine::BaselineComparison> m_verdicts;
    double m_threshold = stats::DecisionRule{}.threshold;
    bool m_stale = false;
};

}  // namespace zandrel::vergleich

#pragma once

#include <QAbstractTableModel>

#include "reports/Table.h"

namespace zandrel::vergleich {

/// The colour a tone is drawn in (text); nothing for a neutral one.
QVariant ToneBrush(reports::Tone tone);

/// A report's table (reports::Table) as a Qt model: the columns a shown
/// table keeps, the cells' texts as the report words them, coloured by
/// their tone. For the tables the window shows as the command line prints them.
class ReportTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ReportTableModel(QObject* parent = nullptr);

    void SetTable(reports::Table table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    reports::Table m_table;
    std::vector<std::size_t> m_shown;  // of m_table.columns
};

}  // namespace zandrel::vergleich

/*
 * Shows a reports::Table through Qt's model interface. m_shown maps each view column to an index
 * into the table's columns, which limits the view to the columns ShownColumns keeps. It is
 * recomputed with the table inside one model reset. Text, alignment and colour all come from the
 * cell and its column, so the view matches the printed report.
 */
#include "ReportTableModel.h"

#include <QBrush>
#include <QColor>

#include "GermanText.h"

namespace zandrel::vergleich {

QVariant ToneBrush(reports::Tone tone) {
    switch (tone) {
        case reports::Tone::Good: return QBrush(QColor(0, 120, 0));
        case reports::Tone::Bad: return QBrush(QColor(170, 0, 0));
        case reports::Tone::Neutral: return {};
    }
    // Reached only for a value outside the enum's listed tones.
    return {};
}

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportTableModel::SetTable(reports::Table table) {
    beginResetModel();
    m_table = std::move(table);
    m_shown = reports::ShownColumns(m_table);
    endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // rowCount and columnCount here use the default root parent.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const std::size_t column = m_shown[static_cast<std::size_t>(index.column())];
    const std::vector<reports::Cell>& row = m_table.rows[static_cast<std::size_t>(index.row())];
    // A row shorter than the column list yields empty cells rather than an out-of-range read.
    if (column >= row.size()) return {};
    const reports::Cell& cell = row[column];
    switch (role) {
        case Qt::DisplayRole: return FromUtf8(cell.text);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                (m_table.columns[column].leftAligned ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // The colour comes from the cell's tone, never from its words.
            return ToneBrush(cell.tone);
        default: return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return FromUtf8(m_table.columns[m_shown[static_cast<std::size_t>(section)]].title);
    // Vertical headers and other roles fall back to the base class, which numbers the rows.
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zandrel::vergleich

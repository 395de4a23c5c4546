#pragma once

#include <QListView>

#include "ItemListModel.h"

namespace zandrel::qt {

/// An unsorted, single-selection list box over its own ItemListModel. Every
/// row has the same height, so the row under a point, a row's rectangle and
/// the scroll range are arithmetic: nothing is kept or computed per row, new
/// rows cost nothing to lay out, and painting reads only the visible rows.
/// It scrolls by whole rows. With the focus and no current item (an empty
/// list, say) it draws a focus frame where the first item goes, so the focus
/// is always visible.
///
/// It derives from QListView so that styles and accessibility tools treat it
/// as a list (rows as list items, named by their texts), but replaces all of
/// QListView's layout: QListView keeps positions for every row, which cost
/// 8 bytes a row and a pass over all rows whenever rows arrive.
class ListBox final : public QListView {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr);

    ItemListModel& Model() { return m_model; }
    const ItemListModel& Model() const { return m_model; }

    /// Height of every row, in pixels.
    int RowHeight() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override;
#endif
#if QT_CONFIG(draganddrop)
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
#endif

    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QModelIndexList selectedIndexes() const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QSize viewportSizeHint() const override;

private:
    int RowCount() const { return m_model.rowCount(); }
    int FirstVisibleRow() const;
    // Rows wholly inside the viewport, at least one.
    int RowsPerPage() const;
    // Top of row's rectangle in the viewport, clamped far outside it.
    int RowTop(int row) const;

    ItemListModel m_model;
    mutable int m_rowHeight = 0;  // 0: measure again (font or style changed)
};

}  // namespace zandrel::qt

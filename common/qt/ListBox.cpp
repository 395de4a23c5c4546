/*
 * Lays out the list box's rows by arithmetic alone. The vertical scroll bar's value is the first
 * visible row, and every rectangle, hit test, page and selection is computed from it and one
 * cached row height. updateGeometries keeps the scroll bar counted in rows, scrollContentsBy turns
 * row steps into pixels, and paintEvent draws only the rows in the dirty rectangle through the
 * item delegate. Many overrides only forward to QAbstractItemView, so QListView's own per-row
 * layout never runs, and m_rowHeight is measured lazily and cleared on font or style changes.
 */
#include "ListBox.h"

#include <QAccessible>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace zandrel::qt {

namespace {

// Far enough outside any viewport, near enough that rectangles never overflow.
constexpr long long kFarAway = INT_MAX / 4;

// Keeps row-based pixel offsets within int: a row far above or below the viewport gets a
// coordinate off screen instead of an overflowed one.
int Clamped(long long value) { return static_cast<int>(std::clamp(value, -kFarAway, kFarAway)); }

}  // namespace

ListBox::ListBox(QWidget* parent) : QListView(parent) {
    setModel(&m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Measured once and cached in m_rowHeight; the max with 1 keeps every division by the row height
// from dividing by zero.
int ListBox::RowHeight() const {
    if (m_rowHeight == 0) {
        // What the delegate asks for a row of digits, as QListView measures its
        // first row when all rows are alike.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.text = QStringLiteral("0");
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QWidget* widget = this;
        m_rowHeight = std::max(
            1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), widget).height());
    }
    return m_rowHeight;
}

int ListBox::FirstVisibleRow() const { return verticalScrollBar()->value(); }

// Counts whole rows only: a viewport 100 pixels high with rows of 13 gives 7.
int ListBox::RowsPerPage() const { return std::max(1, viewport()->height() / RowHeight()); }

// Row 10, with row 7 first and rows of 13 pixels, starts at (10 - 7) * 13 = 39; this is computed
// in long long before clamping.
int ListBox::RowTop(int row) const {
    return Clamped((static_cast<long long>(row) - FirstVisibleRow()) * RowHeight());
}

QRect ListBox::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &m_model || index.parent().isValid() || index.column() != 0 ||
        index.row() >= RowCount()) {
        return {};
    }
    return {0, RowTop(index.row()), viewport()->width(), RowHeight()};
}

QModelIndex ListBox::indexAt(const QPoint& point) const {
    // Negative y is refused first because integer division rounds toward zero: y = -5 would
    // otherwise fall in the first visible row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
        return {};
    }
    // With rows of 13 pixels, y = 30 lies in the third visible row, first + 2.
    const long long row = FirstVisibleRow() + static_cast<long long>(point.y() / RowHeight());
    return row < RowCount() ? m_model.index(static_cast<int>(row)) : QModelIndex();
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid()) {
        return;
    }
    const int row = index.row();
    const int first = FirstVisibleRow();
    const int page = RowsPerPage();
    int top = first;
    switch (hint) {
        // With EnsureVisible and 7 rows a page, row 10 below the page scrolls so that row 10 - 7 +
        // 1 = 4 comes first and row 10 is last; a row already shown leaves the scroll bar alone.
        case EnsureVisible:
            if (row < first) {
                top = row;
            } else if (row >= first + page) {
                top = row - page + 1;
            }
            break;
        case PositionAtTop: top = row; break;
        case PositionAtBottom: top = row - page + 1; break;
        case PositionAtCenter: top = row - (page - 1) / 2; break;
    }
    // Tops below 0 or past the end, as PositionAtBottom gives near the start, are clamped by the
    // scroll bar's range.
    verticalScrollBar()->setValue(top);
}

// These forward to QAbstractItemView past QListView, whose versions would keep positions for every
// row.
void ListBox::doItemsLayout() { QAbstractItemView::doItemsLayout(); }

void ListBox::reset() { QAbstractItemView::reset(); }

void ListBox::setRootIndex(const QModelIndex& index) { QAbstractItemView::setRootIndex(index); }

bool ListBox::event(QEvent* event) { return QAbstractItemView::event(event); }

void ListBox::changeEvent(QEvent* event) {
    // A new font or style can change the row height: forgetting it and updating the geometry
    // recounts the rows per page and the scroll range.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

void ListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Kept so each row starts from the view's own state, not from the previous row's flags.
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selection = selectionModel();
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();

    const int height = RowHeight();
    const int first = FirstVisibleRow();
    const QRect dirty = event->rect();
    // Only rows touching the dirty rectangle are painted: with rows of 13, row 5 first and a dirty
    // band from y 20 to 45, rows 6 to 8 are painted.
    const int from = first + std::max(0, dirty.top() / height);
    const int to = std::min(RowCount() - 1, first + dirty.bottom() / height);
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = m_model.index(row);
        option.rect = QRect(0, RowTop(row), viewport()->width(), height);
        option.state = state;
        if (selection != nullptr && selection->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        // Item flags only matter while the view is enabled; a disabled view paints all rows
        // disabled.
        if (enabled) {
            const bool itemEnabled = (m_model.flags(index) & Qt::ItemIsEnabled) != 0;
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        option.features.setFlag(QStyleOptionViewItem::Alternate, alternatingRowColors() && (row & 1) != 0);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }

    if (!hasFocus() || current.isValid()) {
        return;  // the focused item draws the focus
    }
    // A dotted frame about one item high at the top, as an empty list box shows its focus.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(QRect(0, 0, viewport()->width() - 1, fontMetrics().height() + 1));
}

void ListBox::resizeEvent(QResizeEvent* event) { QAbstractItemView::resizeEvent(event); }

void ListBox::timerEvent(QTimerEvent* event) { QAbstractItemView::timerEvent(event); }

void ListBox::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    // The whole viewport is repainted so that the focused item, or the empty list's focus frame,
    // appears or goes.
    viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void ListBox::mouseMoveEvent(QMouseEvent* event) { QAbstractItemView::mouseMoveEvent(event); }

void ListBox::mouseReleaseEvent(QMouseEvent* event) { QAbstractItemView::mouseReleaseEvent(event); }

#if QT_CONFIG(wheelevent)
void ListBox::wheelEvent(QWheelEvent* event) { QAbstractItemView::wheelEvent(event); }
#endif

#if QT_CONFIG(draganddrop)
void ListBox::dragMoveEvent(QDragMoveEvent* event) { QAbstractItemView::dragMoveEvent(event); }
void ListBox::dragLeaveEvent(QDragLeaveEvent* event) { QAbstractItemView::dragLeaveEvent(event); }
void ListBox::dropEvent(QDropEvent* event) { QAbstractItemView::dropEvent(event); }
void ListBox::startDrag(Qt::DropActions supportedActions) { QAbstractItemView::startDrag(supportedActions); }
#endif

void ListBox::scrollContentsBy(int dx, int dy) {
    // The scroll bar counts rows; the viewport moves by pixels.
    const long long pixels = static_cast<long long>(dy) * RowHeight();
    // A move of a page or more would shift nothing still visible, so the whole viewport is
    // repainted instead.
    if (dy != 0 && std::abs(pixels) < viewport()->height()) {
        QAbstractItemView::scrollContentsBy(dx, static_cast<int>(pixels));
    } else {
        viewport()->update();
    }
}

void ListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ListBox::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // The scroll range is recomputed from the new row count; no per-row layout is needed.
    updateGeometries();
    // Only rows that land in the viewport need painting.
    if (start < FirstVisibleRow() + RowsPerPage() + 1) {
        viewport()->update();
    }
}

void ListBox::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

int ListBox::horizontalOffset() const { return 0; }

// Gives the pixels scrolled, the first visible row times the row height, clamped as in RowTop.
int ListBox::verticalOffset() const {
    return Clamped(static_cast<long long>(FirstVisibleRow()) * RowHeight());
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
    const int rows = RowCount();
    if (rows == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    // Without a current row, any key lands on the first row.
    if (!current.isValid()) {
        return m_model.index(0);
    }
    const int row = current.row();
    const int page = RowsPerPage();
    int target = row;
    switch (action) {
        case MoveUp:
        case MovePrevious: target = row - 1; break;
        case MoveDown:
        case MoveNext: target = row + 1; break;
        // A page on, the current row stays in view: at the other end of it.
        case MovePageUp: target = row - (page - 1); break;
        // With 7 rows a page, PageDown from row 10 goes to row 16, which, once scrolled into view,
        // puts row 10 at the top.
        case MovePageDown: target = row + (page - 1); break;
        case MoveHome: target = 0; break;
        case MoveEnd: target = rows - 1; break;
        case MoveLeft:
        case MoveRight: break;  // one column: nothing beside
    }
    // Clamping keeps moves past either end on the first or last row.
    return m_model.index(std::clamp(target, 0, rows - 1));
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect rows = rect.normalized();
    const int count = RowCount();
    // A rectangle outside the rows, or an empty list, passes an empty selection with the command.
    if (count == 0 || rows.bottom() < 0 || rows.right() < 0 || rows.left() >= viewport()->width()) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const int first = FirstVisibleRow();
    // Pixel rows become model rows as in indexAt; the bottom is cut at the last row, and a top
    // below it selects nothing.
    const long long top = first + static_cast<long long>(std::max(0, rows.top()) / RowHeight());
    const long long bottom =
        std::min<long long>(count - 1, first + static_cast<long long>(rows.bottom() / RowHeight()));
    if (top > bottom) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(
        QItemSelection(m_model.index(static_cast<int>(top)), m_model.index(static_cast<int>(bottom))),
        command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const {
    const int first = FirstVisibleRow();
    const int last = first + RowsPerPage();  // a partly shown row too
    QRegion region;
    // Ranges from other models or with a parent are skipped; each kept range is cut to the visible
    // rows and becomes one rectangle.
    for (const QItemSelectionRange& range : selection) {
        if (range.model() != &m_model || range.parent().isValid()) {
            continue;
        }
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom) {
            region += QRect(0, RowTop(top), viewport()->width(), (bottom - top + 1) * RowHeight());
        }
    }
    return region;
}

QModelIndexList ListBox::selectedIndexes() const { return QAbstractItemView::selectedIndexes(); }

void ListBox::updateGeometries() {
    const int page = RowsPerPage();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(page);
    // The scroll bar counts rows: 100 rows with 7 a page range from 0 to 93, so the last page is
    // full.
    bar->setRange(0, std::max(0, RowCount() - page));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// Every row is shown.
bool ListBox::isIndexHidden(const QModelIndex& /*index*/) const { return false; }

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // Accessibility tools number a list's items by row.
        for (const auto& [ranges, kind] : {std::pair{&selected, QAccessible::SelectionAdd},
                                           std::pair{&deselected, QAccessible::SelectionRemove}}) {
            // Only the top row of the first range is announced, once for the added rows and once
            // for the removed ones.
            if (!ranges->isEmpty() && ranges->first().isValid()) {
                QAccessibleEvent accessible(this, kind);
                accessible.setChild(ranges->first().top());
                QAccessible::updateAccessibility(&accessible);
            }
        }
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
    // The focus event goes out only while the list has the focus, with the row as the child
    // number.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent accessible(this, QAccessible::Focus);
        accessible.setChild(current.row());
        QAccessible::updateAccessibility(&accessible);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}

QSize ListBox::viewportSizeHint() const { return QAbstractItemView::viewportSizeHint(); }

}  // namespace zandrel::qt

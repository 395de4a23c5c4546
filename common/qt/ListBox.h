#pragma once

#include <QListView>

#include "ItemListModel.h"

namespace zandrel::qt {

/// An unsorted, single-selection list box over its own ItemListModel, with
/// uniform item sizes so millions of items lay out and scroll at once. With
/// the focus and no current item (an empty list, say) it draws a focus frame
/// where the first item goes, so the focus is always visible.
class ListBox final : public QListView {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr);

    ItemListModel& Model() { return m_model; }
    const ItemListModel& Model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ItemListModel m_model;
};

}  // namespace zandrel::qt

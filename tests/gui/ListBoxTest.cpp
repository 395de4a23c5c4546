// The list box lays its rows out by arithmetic instead of QListView's per-row
// layout; for the user it must behave and look as the QListView it replaces.
// Each case drives our list and a plain QListView over the same items side by
// side and compares what the user sees.
#include <QAccessible>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include "DialogFont.h"
#include "ListBox.h"

using zandrel::qt::ItemListModel;
using zandrel::qt::ListBox;

namespace {

// The list box as it was: QListView's own layout, uniform item sizes, and a
// focus frame on an empty list.
struct ReferenceList : QListView {
    // The reference list owns its own model, filled with the same texts as the list box's.
    ItemListModel model;
    ReferenceList() {
        setModel(&model);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Scrolling by whole items with the scroll bar always shown, so both lists report
        // comparable scroll values.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        // For a focused list with no current row, a dotted frame is drawn over the first row's
        // height, the frame the list box must match.
        if (hasFocus() && !currentIndex().isValid()) {
            QPainter painter(viewport());
            painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
            // The rectangle is one font height plus one; with a 13-pixel font height, the 1-pixel
            // pen covers y 0 to 14.
            painter.drawRect(QRect(0, 0, viewport()->width() - 1, fontMetrics().height() + 1));
        }
    }
};

// Both lists in one window, at the workbench's list size and font, and a box
// that holds the focus until a list is given it.
struct SideBySide {
    QWidget window;
    // Created with new; the window's layout takes them as children.
    QLineEdit* elsewhere = new QLineEdit;
    ListBox* ours = new ListBox;
    ReferenceList* reference = new ReferenceList;

    // Items are the odd numbers, so row r reads 2r + 1. Both models get the same texts and are
    // published once after filling.
    explicit SideBySide(int items) {
        window.setFont(zandrel::qt::DialogFont());
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(elsewhere);
        for (QAbstractItemView* list :
             {static_cast<QAbstractItemView*>(ours), static_cast<QAbstractItemView*>(reference)}) {
            // The same fixed size as the form's lists.
            list->setFixedSize(145, 173);
            layout->addWidget(list);
        }
        for (int i = 0; i < items; ++i) {
            const std::string text = std::to_string(2 * i + 1);
            ours->Model().Append(text);
            reference->model.Append(text);
        }
        ours->Model().Publish();
        reference->model.Publish();
        window.show();
    }
};

// What the user can tell apart: the current and selected rows and the scroll position.
QString State(QAbstractItemView& list) {
    // Rows of all selected indexes, joined by commas; a current row of -1 means there is no
    // current item.
    QStringList selected;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
        selected << QString::number(index.row());
    // The scroll bar's value and maximum show the scroll position and the scroll range.
    return QStringLiteral("current %1, selected [%2], top %3 of %4")
        .arg(list.currentIndex().row())
        .arg(selected.join(QLatin1Char(',')))
        .arg(list.verticalScrollBar()->value())
        .arg(list.verticalScrollBar()->maximum());
}

// One step a user takes: a key (with modifiers), or a click at a height in the list.
struct Step {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // -1 means a key step. Any height of 0 or more clicks at x 20 and that height in the viewport.
    int clickY = -1;
};

void Take(QAbstractItemView& list, const Step& step) {
    // Both lists are focused before each step, so they take every step in the same focus state.
    list.setFocus();
    if (step.clickY >= 0) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, step.clickY));
    } else {
        QTest::keyClick(&list, static_cast<Qt::Key>(step.key), step.modifiers);
    }
}

// Counts the rows the view asks its delegate to paint.
struct CountingDelegate : QStyledItemDelegate {
    // Mutable because paint is const.
    mutable int painted = 0;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++painted;
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

// Lets QList<Step> be used as a column type in the data tables.
Q_DECLARE_METATYPE(QList<Step>)

class ListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void keysAndClicksActAsInAQListView_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<Step>>("steps");
        // Turns plain key codes into steps without modifiers or clicks.
        const auto keys = [](std::initializer_list<int> list) {
            QList<Step> steps;
            for (int key : list) steps.append(Step{key});
            return steps;
        };
        // Each sequence runs on 0, 5 and 1000 items.
        for (int items : {0, 5, 1000}) {
            QTest::addRow("%d items: arrows", items)
                << items
                << keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left,
                         Qt::Key_Up, Qt::Key_Up, Qt::Key_Up});
            QTest::addRow("%d items: pages", items)
                << items
                << keys({Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Down,
                         Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp});
            QTest::addRow("%d items: end and home", items)
                << items
                << keys({Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageDown,
                         Qt::Key_Down, Qt::Key_Home, Qt::Key_End});
            QTest::addRow("%d items: type-ahead", items)
                << items << keys({Qt::Key_7, Qt::Key_Down, Qt::Key_1, Qt::Key_9});
            // Clicks at heights 1, 40, 160 and 100 are mixed with keys. Ctrl+Space toggles the
            // current row's selection between the two clicks at height 100.
            QTest::addRow("%d items: clicks", items) << items
                                                     << QList<Step>{Step{0, {}, 1},
                                                                    Step{0, {}, 40},
                                                                    Step{Qt::Key_Down},
                                                                    Step{0, {}, 160},
                                                                    Step{Qt::Key_End},
                                                                    Step{0, {}, 100},
                                                                    Step{Qt::Key_Space, Qt::ControlModifier},
                                                                    Step{
                                                                        0,
                                                                        {},
                                                                        100,
                                                                    },
                                                                    Step{Qt::Key_PageUp}};
        }
    }
    void keysAndClicksActAsInAQListView() {
        QFETCH(int, items);
        QFETCH(QList<Step>, steps);
        SideBySide lists(items);
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        // The two lists must already agree before the first step.
        QCOMPARE(State(*lists.ours), State(*lists.reference));
        for (const Step& step : steps) {
            Take(*lists.ours, step);
            // Our list is grabbed before the reference takes its step, while ours still has the
            // focus; the reference is grabbed after its own step with the focus.
            const QImage ours = lists.ours->viewport()->grab().toImage();  // with the focus
            Take(*lists.reference, step);
            QCOMPARE(State(*lists.ours), State(*lists.reference));
            QCOMPARE(ours, lists.reference->viewport()->grab().toImage());
        }
    }

    // Rows, selection, focus and scrolling look alike, pixel for pixel.
    void looksAsAQListView_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("current");  // -1: none
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("bottom");  // scrolled to the end
        QTest::addRow("empty, no focus") << 0 << -1 << false << false;
        QTest::addRow("three items") << 3 << -1 << false << false;
        QTest::addRow("many, second selected, focus") << 100 << 1 << true << false;
        QTest::addRow("many, second selected, no focus") << 100 << 1 << false << false;
        QTest::addRow("many, at the end, last selected") << 100 << 99 << true << true;
        QTest::addRow("many, at the end, none selected") << 100 << -1 << false << true;
    }
    void looksAsAQListView() {
        QFETCH(int, items);
        QFETCH(int, current);
        QFETCH(bool, focus);
        QFETCH(bool, bottom);
        SideBySide lists(items);
        // Waits for an active window, since the focus cases need one.
        QVERIFY(QTest::qWaitForWindowActive(&lists.window));
        for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(lists.ours),
                                        static_cast<QAbstractItemView*>(lists.reference)}) {
            if (current >= 0) list->setCurrentIndex(list->model()->index(current, 0));
            if (bottom) list->scrollToBottom();
        }
        if (focus) {
            lists.ours->setFocus();
            QTRY_VERIFY(lists.ours->hasFocus());
        }
        // Each list is grabbed while it alone has the focus, so both images show the same focus
        // state.
        const QImage ours = lists.ours->grab().toImage();
        if (focus) {
            lists.reference->setFocus();
            QTRY_VERIFY(lists.reference->hasFocus());
        }
        QCOMPARE(ours, lists.reference->grab().toImage());
    }

    void paintingReadsOnlyTheVisibleRows() {
        ListBox list;
        CountingDelegate delegate;
        list.setItemDelegate(&delegate);
        list.setFont(zandrel::qt::DialogFont());
        list.resize(145, 173);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 1'000'000; ++i) list.Model().Append(std::to_string(i));
        QTRY_COMPARE(list.model()->rowCount(), 1'000'000);
        // At most a viewport height of whole rows plus one partial row can be on screen; e.g. a
        // 171-pixel viewport with 17-pixel rows allows 11.
        const int visible = list.viewport()->height() / list.RowHeight() + 1;
        delegate.painted = 0;
        // repaint paints at once, so the count is complete when it returns.
        list.viewport()->repaint();
        QVERIFY2(delegate.painted > 0 && delegate.painted <= visible,
                 qPrintable(QString::number(delegate.painted)));
        list.scrollToBottom();
        delegate.painted = 0;
        list.viewport()->repaint();
        QVERIFY2(delegate.painted > 0 && delegate.painted <= visible,
                 qPrintable(QString::number(delegate.painted)));
        const QModelIndex last = list.model()->index(999'999, 0);
        // The last row's bottom-left pixel maps back to it and the pixel below maps to no row, so
        // the layout ends exactly at row 999999.
        QCOMPARE(list.indexAt(list.visualRect(last).bottomLeft()), last);
        QVERIFY(!list.indexAt(list.visualRect(last).bottomLeft() + QPoint(0, 1)).isValid());
    }

    // Screen readers see a list whose items are named by their texts, and
    // hear of the item that takes the focus.
    void accessibilityToolsSeeAListOfNamedItems() {
        SideBySide lists(50);
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        // Row 20 is scrolled to the top, so its rectangle starts at the viewport's origin.
        lists.ours->scrollTo(lists.ours->model()->index(20, 0), QAbstractItemView::PositionAtTop);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lists.ours);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        // All 50 items are children, not only the visible ones.
        QCOMPARE(list->childCount(), 50);
        for (int row : {0, 20, 49}) {
            QAccessibleInterface* item = list->child(row);
            QVERIFY(item != nullptr);
            QCOMPARE(item->role(), QAccessible::ListItem);
            // Row r is named by its text 2r + 1, e.g. 41 for row 20.
            QCOMPARE(item->text(QAccessible::Name), QString::number(2 * row + 1));
            QCOMPARE(list->indexOfChild(item), row);
        }
        const QRect shown = list->child(20)->rect();
        QCOMPARE(shown.topLeft(), lists.ours->viewport()->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(list->childAt(shown.center().x(), shown.center().y()), list->child(20));
        lists.ours->setFocus();
        QTRY_VERIFY(lists.ours->hasFocus());
        // Making row 21 current while focused must mark it focused and selected and leave row 20
        // unselected.
        lists.ours->setCurrentIndex(lists.ours->model()->index(21, 0));
        QVERIFY(list->child(21)->state().focused);
        QVERIFY(list->child(21)->state().selected);
        QVERIFY(!list->child(20)->state().selected);
    }

    void copyPutsTheCurrentItemOnTheClipboard() {
        SideBySide lists(10);
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        lists.ours->setFocus();
        // Row 4 holds 9, that is 2 × 4 + 1.
        lists.ours->setCurrentIndex(lists.ours->model()->index(4, 0));
        // The clipboard is cleared first, so its old text cannot satisfy the check.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(lists.ours, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9"));
    }
};

QTEST_MAIN(ListBoxTest)
#include "ListBoxTest.moc"

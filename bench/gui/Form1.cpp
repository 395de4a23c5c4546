/*
 * Builds the workbench window from the step table and routes its buttons, keys and menus. The
 * constructor lays out one panel per step in twips converted to pixels and wraps each panel's
 * bound box, list and result box in a WidgetPanel. It hands those, by command slot, to a Workbench
 * that does the searches. Run wraps each click: it waits for the previous run's memory, lets the
 * workbench run, and turns a RunError or a failed allocation into a message box. A focus filter on
 * the bound boxes remembers the last one focused, and the form's menu starts the comparison
 * program with that box's text.
 */
#include "Form1.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <new>

#include "AppIcon.h"
#include "DialogFont.h"
#include "bench/RunError.h"
#include "bench/Steps.h"
#include "zandrel/Platform.h"

namespace zandrel::bench {

namespace {

// The layout in twips (1/1440 inch): client area, the left edge of each
// column, the vertical shift of the bottom row, and each control's place
// relative to its panel.
constexpr int kClientWidth = 9450;
constexpr int kClientHeight = 8295;
constexpr int kColumnLeft[4] = {120, 2400, 4680, 6960};
constexpr int kBottomRowShift = 4080;
struct Box {
    int dx, top, width, height;
};
constexpr Box kListBox{0, 120, 2175, 2595};
constexpr Box kLabelBox{0, 2880, 375, 255};
constexpr Box kTextBox{480, 2880, 1695, 285};
constexpr Box kCommandBox{0, 3240, 2175, 495};
constexpr Box kResultBox{0, 3840, 2175, 285};

// Focus order of the form's controls; labels are listed but take no focus.
constexpr const char* kTabOrder[] = {
    "List1",    "Command1", "Label1",   "Text1",  "Text2",      "Command2",   "List2",      "Label2",
    "Text3",    "Command3", "List3",    "Label3", "Textbla(0)", "Textbla(1)", "Textbla(2)", "Textbla(3)",
    "List4",    "Command4", "Text4",    "Label4", "Textbla(4)", "List5",      "Command5",   "Text5",
    "Label5",   "Text6",    "Command6", "List6",  "Textbla(5)", "Label6",     "Textbla(6)", "Text7",
    "Command7", "List7",    "Label7",   "List8",  "Command8",   "Text8",      "Textbla(7)", "Label8",
};

// Joins a stem and a command number into a designer name, e.g. ("List", 3) gives List3.
QString Name(const char* stem, int n) { return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(n); }

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The bound as typed, quoted; a long text only by its start, so the box stays readable.
QString QuotedBound(const QString& bound) {
    // A bound of up to 40 characters is shown whole; a 50-character one shows its first 40, an
    // ellipsis and "(50 Zeichen)".
    constexpr qsizetype kShown = 40;
    if (bound.size() <= kShown) {
        return QStringLiteral("„%1“").arg(bound);
    }
    return QStringLiteral("„%1…“ (%2 Zeichen)").arg(bound.left(kShown)).arg(bound.size());
}

}  // namespace

QString ErrorDetails(const StepInfo& step, const QString& bound) {
    // The caption and the quoted bound fill %1 and %2; the step's minimum and maximum then fill %3
    // and %4.
    return QStringLiteral(
               "Schaltfläche: %1\nEingabe: %2\nErlaubt: ganze Zahlen von %3 bis %4 "
               "(eine Zahl mit Nachkommastellen wird gerundet)")
        .arg(FromUtf8(step.caption), QuotedBound(bound))
        .arg(step.minBound)
        .arg(step.maxBound);
}

QString CompareProgram() {
    const QString name = QStringLiteral("zandrelvergleich");
    const QDir here(QCoreApplication::applicationDirPath());
    // Looks first beside this executable, then in ../vergleich/ next to it; a candidate counts
    // only as an executable regular file, and its canonical path is returned.
    for (const QString& path : {here.filePath(name), here.filePath(QStringLiteral("../vergleich/") + name)}) {
        const QFileInfo file(path);
        if (file.isFile() && file.isExecutable()) return file.canonicalFilePath();
    }
    // Neither place had it: the PATH search, which yields an empty string when it finds nothing.
    return QStandardPaths::findExecutable(name);
}

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Algorithmus Optimierung"));
    setWindowIcon(qt::AppIcon(qt::Program::Zandrelbench));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(qt::DialogFont());
    setFixedSize(Pixels(kClientWidth, true), Pixels(kClientHeight, false));

    // Filled by slot (command - 1) with the pointers the Workbench gets; the WidgetPanels they
    // point to are owned by m_panels, declared before m_workbench in the header, so they are
    // destroyed after it.
    std::array<Panel*, 8> panels{};
    for (const StepInfo& step : kSteps) {
        const int n = step.command;
        const std::size_t slot = Slot(n);
        // Screen position follows the step, not the command: step 6 gives place 5, column 1 (left
        // 2400) and the bottom row (shift 4080), so its list's top is 4200 twips.
        const int place = step.step - 1;  // screen order
        const int left = kColumnLeft[place % 4];
        const int shift = place < 4 ? 0 : kBottomRowShift;

        auto* list = new qt::ListBox(this);
        list->setObjectName(Name("List", n));
        Place(*list, left + kListBox.dx, shift + kListBox.top, kListBox.width, kListBox.height);

        auto* label = new QLabel(QStringLiteral("Bis:"), this);
        label->setObjectName(Name("Label", n));
        Place(*label, left + kLabelBox.dx, shift + kLabelBox.top, kLabelBox.width, kLabelBox.height);

        auto* text = new QLineEdit(QStringLiteral("1000"), this);
        text->setObjectName(Name("Text", n));
        Place(*text, left + kTextBox.dx, shift + kTextBox.top, kTextBox.width, kTextBox.height);

        auto* command = new WrapButton(FromUtf8(step.caption), this);
        command->setObjectName(Name("Command", n));
        command->setAutoDefault(false);
        Place(*command, left + kCommandBox.dx, shift + kCommandBox.top, kCommandBox.width,
              kCommandBox.height);

        auto* result = new QLineEdit(this);
        // Result boxes are named by the step's resultIndex, not by its command, and m_textbla is
        // indexed the same way.
        result->setObjectName(QStringLiteral("Textbla(%1)").arg(step.resultIndex));
        Place(*result, left + kResultBox.dx, shift + kResultBox.top, kResultBox.width, kResultBox.height);

        m_list[slot] = list;
        m_label[slot] = label;
        m_text[slot] = text;
        m_command[slot] = command;
        m_textbla[static_cast<std::size_t>(step.resultIndex)] = result;
        m_panels[slot] = std::make_unique<qt::WidgetPanel>(*text, *list, *result);
        panels[slot] = m_panels[slot].get();
    }

    connect(m_command[0], &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(m_command[1], &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(m_command[2], &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(m_command[3], &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(m_command[4], &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(m_command[5], &QPushButton::clicked, this, &Form1::Command6_Click);
    connect(m_command[6], &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(m_command[7], &QPushButton::clicked, this, &Form1::Command8_Click);

    const QString point = QLocale::system().decimalPoint();
    m_workbench = std::make_unique<Workbench>(panels, NumberFormat{point.toStdString()});
    m_spent = new qt::SpentMemory(*this);
    // The SpentMemory child keeps each listed sieve's array, turned from a unique_ptr into a
    // shared_ptr on the way. Children are deleted after the form's members, so the captured
    // pointer outlives the workbench holding this callback.
    m_workbench->SetSpentSieve([spent = m_spent](std::unique_ptr<Boolean[]> sieve) {
        spent->Keep(std::shared_ptr<Boolean[]>(std::move(sieve)));
    });

    SetTabOrder();
    m_list[0]->setFocus();

    m_formMenu = new QMenu(this);
    m_formMenu->setObjectName(QStringLiteral("FormMenu"));
    AddCompareEntry(*m_formMenu);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* menuKey = new QShortcut(keys, this);
        connect(menuKey, &QShortcut::activated, this, &Form1::OpenMenuFromKeyboard);
    }
    // The filter lets eventFilter see each bound box's FocusIn and record its panel.
    for (QLineEdit* text : m_text) {
        text->installEventFilter(this);
        // A bound box's own edit menu, ending with the form's entry as the
        // dialog's does: the menu key in a box must reach it too.
        text->setContextMenuPolicy(Qt::CustomContextMenu);
        // A fresh edit menu is built on every request; EditMenu marks it to delete itself when
        // closed.
        connect(text, &QWidget::customContextMenuRequested, this,
                [this, text](const QPoint& pos) { EditMenu(*text)->popup(text->mapToGlobal(pos)); });
    }
    // By default the comparison program runs detached from this process; SetLauncher replaces this
    // for tests.
    m_launch = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

Form1::~Form1() = default;

int Form1::Pixels(int twips, bool horizontal) const {
    const int dpi = horizontal ? logicalDpiX() : logicalDpiY();
    // Adds half of 1440 before the integer division to round to the nearest pixel: 285 twips at
    // 120 dpi is 23.75 pixels, computed as (34200 + 720) / 1440 = 24.
    return (twips * dpi + 720) / 1440;
}

void Form1::Place(QWidget& widget, int left, int top, int width, int height) {
    widget.setGeometry(Pixels(left, true), Pixels(top, false), Pixels(width, true), Pixels(height, false));
}

void Form1::SetTabOrder() {
    QWidget* previous = nullptr;
    for (const char* name : kTabOrder) {
        auto* widget = findChild<QWidget*>(QLatin1String(name));
        // Names not found and controls that take no focus, the labels among them, are skipped, so
        // the chain links the next focusable control to the last one kept.
        if (widget == nullptr || widget->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous != nullptr) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (const StepInfo& step : kSteps) {
            // Maps the focused box back to its command; m_boundCommand keeps its last value when
            // the focus goes anywhere else.
            if (watched == m_text[Slot(step.command)]) m_boundCommand = step.command;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMenu* Form1::EditMenu(QLineEdit& edit) {
    QMenu* menu = edit.createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    AddCompareEntry(*menu);
    return menu;
}

void Form1::AddCompareEntry(QMenu& menu) {
    QAction* compare = menu.addAction(QStringLiteral("&Schritte vergleichen..."));
    // Queued: the program starts after the menu has closed.
    connect(compare, &QAction::triggered, this, &Form1::CompareSteps, Qt::QueuedConnection);
}

void Form1::OpenMenuFromKeyboard() {
    // Without a focused control the form itself is the target; the menu opens at the target's
    // centre.
    QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
    const QPoint at = target->rect().center();
    // Delivered like the key's own event: a control without a menu of its
    // own passes it on to the form, whose menu opens.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    // The form's menu is created once in the constructor and reused; accepting the event keeps it
    // from reaching the parent.
    m_formMenu->popup(event->globalPos());
    event->accept();
}

void Form1::CompareSteps() {
    const QString program = CompareProgram();
    const QString bound = Text(m_boundCommand).text();
    // Returns quietly only when the program was found and the launcher reports a start; otherwise
    // the box tells "not found" apart from "could not be started".
    if (!program.isEmpty() && m_launch(program, {QStringLiteral("--bound"), bound})) return;
    const QString text = program.isEmpty()
                             ? QStringLiteral("Das Programm „zandrelvergleich“ wurde nicht gefunden.")
                             : QStringLiteral("„%1“ konnte nicht gestartet werden.").arg(program);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("zandrelbench"), text, QMessageBox::Ok, this);
    box.exec();
}

void Form1::Run(int command) {
    // A run starts once the last one's memory is back, so its stopwatch
    // never counts the giving back (tens of milliseconds at most).
    m_spent->WaitForThread();
    // Only RunError and std::bad_alloc become a message box; any other exception leaves Run.
    RunErrorCode code{};
    try {
        m_workbench->Click(command);
        // Only a run that returned normally hands its memory on here; a failed one goes on to
        // ReturnFreedMemory below.
        m_spent->GiveBackAfterPaint();
        return;
    } catch (const RunError& e) {
        code = e.Code();
    } catch (const std::bad_alloc&) {
        code = RunErrorCode::OutOfMemory;
    }
    ReturnFreedMemory();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("zandrelbench"), FromUtf8(GermanText(code)),
                    QMessageBox::Ok, this);
    // The detail text names the step of this command and its bound box's current text.
    box.setDetailedText(ErrorDetails(StepOfCommand(command), Text(command).text()));
    box.exec();
}

}  // namespace zandrel::bench

#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ListBox.h"
#include "SpentMemory.h"
#include "WidgetPanel.h"
#include "WrapButton.h"
#include "bench/Steps.h"
#include "bench/Workbench.h"

namespace zandrel::bench {

/// The detail text of an error box: the button's caption, the bound text as
/// typed (a long one by its start) and the bounds the panel takes.
QString ErrorDetails(const StepInfo& step, const QString& bound);

/// Starts a program with arguments as a process of its own; false when it
/// cannot be started.
using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

/// The comparison window's program: beside this program's executable, else
/// in the build tree's vergleich/ folder, else on the PATH; empty when none.
QString CompareProgram();

/// The workbench's window, "Algorithmus Optimierung": eight panels in two
/// rows of four, in the order of the steps, each button running its search
/// on its own panel. Controls keep their designer names (Text1 ... Text8,
/// List1 ... List8, Command1 ... Command8, Label1 ... Label8, Textbla(0 ... 7))
/// as object names. The form's own menu (right click on its background, or
/// the context-menu key or Shift+F10 where the focused control has no menu
/// of its own) starts the comparison window at the bound of the panel whose
/// bound box last had the focus.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The controls by their designer names; n is 1 ... 8, index 0 ... 7.
    qt::ListBox& List(int n) const { return *m_list.at(Slot(n)); }
    QLineEdit& Text(int n) const { return *m_text.at(Slot(n)); }
    WrapButton& Command(int n) const { return *m_command.at(Slot(n)); }
    QLabel& Label(int n) const { return *m_label.at(Slot(n)); }
    QLineEdit& Textbla(int index) const { return *m_textbla.at(static_cast<std::size_t>(index)); }

    void Command1_Click() { Run(1); }
    void Command2_Click() { Run(2); }
    void Command3_Click() { Run(3); }
    void Command4_Click() { Run(4); }
    void Command5_Click() { Run(5); }
    void Command6_Click() { Run(6); }
    void Command7_Click() { Run(7); }
    void Command8_Click() { Run(8); }

    /// The form's menu: "Schritte vergleichen...".
    QMenu& FormMenu() const { return *m_formMenu; }
    /// Starts zandrelvergleich --bound N as a process of its own, N as typed
    /// into the bound box that last had the focus (Text4, panel 1, before any).
    void CompareSteps();
    /// How CompareSteps starts the program (tests watch it).
    void SetLauncher(Launcher launcher) { m_launch = std::move(launcher); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::size_t Slot(int n) { return static_cast<std::size_t>(n - 1); }
    int Pixels(int twips, bool horizontal) const;
    void Place(QWidget& widget, int left, int top, int width, int height);
    void SetTabOrder();
    // Runs the search of Command<command>; a bound it cannot take is shown in
    // a message box, and every list keeps its items.
    void Run(int command);
    // A bound box's edit menu with the form's entry at its end.
    QMenu* EditMenu(QLineEdit& edit);
    void AddCompareEntry(QMenu& menu);
    // The context-menu key and Shift+F10: the focused control's menu, or the form's.
    void OpenMenuFromKeyboard();

    std::array<qt::ListBox*, 8> m_list{};
    std::array<QLineEdit*, 8> m_text{};
    std::array<WrapButton*, 8> m_command{};
    std::array<QLabel*, 8> m_label{};
    std::array<QLineEdit*, 8> m_textbla{};
    std::array<std::unique_ptr<qt::WidgetPanel>, 8> m_panels;
    std::unique_ptr<Workbench> m_workbench;
    qt::SpentMemory* m_spent = nullptr;  // a child of the form
    QMenu* m_formMenu = nullptr;
    int m_boundCommand = 4;  // the Text box that last had the focus: Text4 is panel 1's
    Launcher m_launch;
};

}  // namespace zandrel::bench

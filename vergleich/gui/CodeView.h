#pragma once

#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include "engine/StepTable.h"

namespace zandrel::vergleich {

/// "Der Code, der sich geändert hat": a step's search as it is compiled,
/// with what changed against the step before it marked line by line (added
/// lines green with "+", removed ones red with "−"), the button's number and
/// the comment naming the step left out of the comparison; below it the
/// helpers the step relies on, each under a heading with its name. Above
/// the code, in German, what the step changes and what one pass is. The
/// code keeps the English comments of its sources.
class CodeView final : public QWidget {
    Q_OBJECT

public:
    /// The block property that holds a code line's LineChange.
    static constexpr int kChangeProperty = QTextFormat::UserProperty + 1;
    /// The block property set on a helper's heading line (true): it is the
    /// view's own German text, not code.
    static constexpr int kHeadingProperty = QTextFormat::UserProperty + 2;

    explicit CodeView(QWidget* parent = nullptr);

    /// Shows step's code against previous's (none: the code alone). A step
    /// of another program than previous (the workbench's step 1 after the
    /// dialog) is shown alone, with a note saying why.
    void ShowStep(const engine::StepDef* step, const engine::StepDef* previous);

    QLabel& Caption() const { return *m_caption; }
    /// What the step changes and why it pays here or does not, and what one pass is.
    QLabel& Story() const { return *m_story; }
    QTextEdit& Text() const { return *m_text; }

private:
    QLabel* m_title;
    QLabel* m_caption;
    QLabel* m_story;
    QTextEdit* m_text;
};

}  // namespace zandrel::vergleich

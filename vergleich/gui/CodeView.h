#pragma once

#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include "engine/StepTable.h"

namespace zandrel::vergleich {

/// "Der Code, der sich geändert hat": a step's search as it is compiled,
/// with what changed against the step before it marked line by line (added
/// lines green with "+", removed ones red with "−").
class CodeView final : public QWidget {
    Q_OBJECT

public:
    /// The block property that holds a line's LineChange.
    static constexpr int kChangeProperty = QTextFormat::UserProperty + 1;

    explicit CodeView(QWidget* parent = nullptr);

    /// Shows step's code against previous's (none: the code alone).
    void ShowStep(const engine::StepDef* step, const engine::StepDef* previous);

    QLabel& Caption() const { return *m_caption; }
    QTextEdit& Text() const { return *m_text; }

private:
    QLabel* m_title;
    QLabel* m_caption;
    QTextEdit* m_text;
};

}  // namespace zandrel::vergleich

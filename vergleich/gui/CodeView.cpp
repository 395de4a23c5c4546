#include "CodeView.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "GermanText.h"
#include "vergleich/LineDiff.h"
#include "vergleich/StepCode.h"

namespace zandrel::vergleich {

namespace {

const QColor kAdded(215, 245, 215);
const QColor kRemoved(250, 218, 218);

}  // namespace

CodeView::CodeView(QWidget* parent) : QWidget(parent) {
    m_title = new QLabel(QStringLiteral("Der &Code, der sich geändert hat"), this);
    m_caption = new QLabel(this);
    m_caption->setWordWrap(true);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("Code"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_text->document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_title->setBuddy(m_text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_caption);
    layout->addWidget(m_text, 1);
}

void CodeView::ShowStep(const engine::StepDef* step, const engine::StepDef* previous) {
    m_text->clear();
    if (step == nullptr) {
        m_caption->clear();
        return;
    }
    const std::string code = StepCode(step->name);
    if (code.empty()) {
        m_caption->setText(QStringLiteral("%1: nicht unser Code").arg(StepTitle(*step)));
        m_text->setPlainText(
            QStringLiteral("// %1 ist libprimesieve, eine Bibliothek, die mit einem segmentierten Sieb\n"
                           "// des Eratosthenes die Primzahlen bis zur Schranke findet. Ihr Code ist nicht\n"
                           "// Teil dieses Programms; der Vergleich listet ihre Primzahlen in dieselbe Art\n"
                           "// Liste wie die Schritte und zeigt so, wie weit sie noch vorn liegt.")
                .arg(StepTitle(*step)));
        return;
    }
    const std::string before = previous != nullptr ? StepCode(previous->name) : std::string();
    const std::vector<DiffLine> lines = DiffLines(before, code);
    int added = 0, removed = 0;
    QTextCursor cursor(m_text->document());
    bool first = true;
    for (const DiffLine& line : lines) {
        if (!first) cursor.insertBlock();
        first = false;
        QTextBlockFormat block;
        block.setProperty(kChangeProperty, static_cast<int>(line.change));
        QString prefix = QStringLiteral("  ");
        if (previous != nullptr && line.change == LineChange::Added) {
            block.setBackground(kAdded);
            prefix = QStringLiteral("+ ");
            ++added;
        } else if (line.change == LineChange::Removed) {
            block.setBackground(kRemoved);
            prefix = QStringLiteral("− ");
            ++removed;
        }
        cursor.setBlockFormat(block);
        cursor.insertText(prefix + FromUtf8(line.text));
    }
    m_text->moveCursor(QTextCursor::Start);
    if (previous == nullptr) {
        m_caption->setText(QStringLiteral("%1: der erste Schritt des Vergleichs").arg(StepTitle(*step)));
    } else {
        m_caption->setText(QStringLiteral("%1 gegenüber %2: %3 Zeilen neu, %4 entfernt")
                               .arg(StepTitle(*step), StepTitle(*previous))
                               .arg(added)
                               .arg(removed));
    }
}

}  // namespace zandrel::vergleich

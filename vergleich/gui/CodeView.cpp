/*
 * Fills the CodeView widget with a step's code, compared line by line with the step before it, and
 * with the labels that describe the step. ShowStep clears the text and writes the story label. A
 * step with no code of its own gets a fixed note. Any other step gets the diff from DiffStepCode,
 * drawn through Writer, which appends one QTextDocument block per line, tags it with its
 * LineChange under kChangeProperty and colours added and removed lines. The step's helpers follow
 * under headings tagged with kHeadingProperty. The caption then counts the changed lines and names
 * the helpers gained or dropped.
 */
#include "CodeView.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "GermanText.h"
#include "vergleich/StepCode.h"
#include "vergleich/StepDiff.h"
#include "zandrel/Language.h"

namespace zandrel::vergleich {

namespace {

// The two light colours fill whole added or removed lines, the Strong pair marks the changed spans
// inside them, and kHeading fills helper headings.
const QColor kAdded(215, 245, 215);
const QColor kRemoved(250, 218, 218);
const QColor kAddedStrong(160, 220, 160);
const QColor kRemovedStrong(240, 165, 165);
const QColor kHeading(232, 232, 236);

// A step table text in the window's language (the program sets German).
QString Translated(std::string_view english) { return QString::fromUtf8(Tr(std::string(english).c_str())); }

// "1 Zeile", "3 Zeilen".
QString Lines(int count) {
    return count == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(count);
}

// Writes the view's lines into a document, one block each.
class Writer {
public:
    // Writer assumes an empty document: its first line goes into the block the document already
    // has, and every later line gets a new block. ShowStep clears the text before making a Writer,
    // which keeps this true.
    explicit Writer(QTextDocument* document) : m_cursor(document) {}

    /// A code line; `changed`: the parts of a marked line its partner lacks, drawn stronger.
    void Code(const DiffLine& line, bool marked, const std::vector<TextSpan>& changed = {}) {
        QTextBlockFormat block;
        // Each block carries its LineChange as an int, so code that reads the document can tell
        // changed lines without looking at the colours.
        block.setProperty(CodeView::kChangeProperty, static_cast<int>(line.change));
        // Two spaces keep unchanged lines in the same column as the "+ " and "− " prefixes.
        QString prefix = QStringLiteral("  ");
        QTextCharFormat strong;
        // When marked is false, lines get no colour and no prefix, even if they are Added or
        // Removed. This is the case for a step shown on its own.
        if (marked && line.change == LineChange::Added) {
            block.setBackground(kAdded);
            strong.setBackground(kAddedStrong);
            prefix = QStringLiteral("+ ");
        } else if (marked && line.change == LineChange::Removed) {
            block.setBackground(kRemoved);
            strong.setBackground(kRemovedStrong);
            // The prefix is the minus sign, not an ASCII hyphen, matching the tooltip text.
            prefix = QStringLiteral("− ");
        }
        const QTextCharFormat plain;
        Next(block, plain);
        m_cursor.insertText(prefix, plain);
        const std::string_view text = line.text;
        std::size_t at = 0;
        // Spans are used only on marked lines. They must come in order and must not overlap. For
        // example, "int x = 1;" with the span [8,9) is written as "int x = " plain, "1" strong and
        // ";" plain.
        for (const TextSpan& span : marked ? changed : std::vector<TextSpan>()) {
            m_cursor.insertText(FromUtf8(std::string(text.substr(at, span.begin - at))), plain);
            m_cursor.insertText(FromUtf8(std::string(text.substr(span.begin, span.end - span.begin))),
                                strong);
            at = span.end;
        }
        // Writes the rest of the line after the last span, or the whole line when there are no
        // spans.
        m_cursor.insertText(FromUtf8(std::string(text.substr(at))), plain);
    }

    void Heading(const QString& text) {
        // An empty Same line gives a blank, uncoloured block between the code above and the
        // heading. The first heading in the document gets no such gap.
        if (!m_first) Code({LineChange::Same, {}}, false);  // a blank line apart from the code above
        QTextBlockFormat block;
        block.setProperty(CodeView::kHeadingProperty, true);
        block.setBackground(kHeading);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        Next(block, bold);
        m_cursor.insertText(QStringLiteral("  ") + text, bold);
    }

private:
    // The char formats are set on both the block and the cursor. This way the text typed next, and
    // an empty line too, carry the chosen format.
    void Next(const QTextBlockFormat& block, const QTextCharFormat& chars) {
        if (!m_first) m_cursor.insertBlock();
        m_first = false;
        m_cursor.setBlockFormat(block);
        m_cursor.setBlockCharFormat(chars);
        m_cursor.setCharFormat(chars);
    }

    QTextCursor m_cursor;
    bool m_first = true;
};

// For example, "Neu verwendet: name, aus file". A helper whose change is Same falls through to
// "Verwendet:".
QString HelperHeading(const HelperDiff& helper) {
    const QString where =
        QStringLiteral("%1, aus %2").arg(FromUtf8(helper.name), FromUtf8(std::string(helper.file)));
    switch (helper.change) {
        case LineChange::Added: return QStringLiteral("Neu verwendet: ") + where;
        case LineChange::Removed: return QStringLiteral("Nicht mehr verwendet: ") + where;
        case LineChange::Same: break;
    }
    return QStringLiteral("Verwendet: ") + where;
}

}  // namespace

CodeView::CodeView(QWidget* parent) : QWidget(parent) {
    // The "&" makes C the access key, and setBuddy below sends that key's focus to the code.
    m_title = new QLabel(QStringLiteral("Der &Code, der sich geändert hat"), this);
    m_caption = new QLabel(this);
    m_caption->setWordWrap(true);
    m_story = new QLabel(this);
    m_story->setObjectName(QStringLiteral("Story"));
    m_story->setWordWrap(true);
    m_story->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("Code"));
    m_text->setReadOnly(true);
    // Without wrapping, each source line stays on one row, so its background and prefix line up
    // with it.
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // A fixed-width font keeps the columns of indented code aligned.
    m_text->document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setToolTip(
        QStringLiteral("Der Code, wie er kompiliert wird, mit den englischen Kommentaren seiner Quelltexte. "
                       "Grün mit „+“: neu gegenüber dem Schritt davor; rot mit „−“: entfernt. Die Nummer "
                       "des Knopfs und der Kommentar, der den Schritt nennt, zählen nicht als Änderung. "
                       "Unter dem Schritt steht, was er verwendet."));
    m_title->setBuddy(m_text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_caption);
    layout->addWidget(m_story);
    layout->addWidget(m_text, 1);
}

void CodeView::ShowStep(const engine::StepDef* step, const engine::StepDef* previous) {
    // Clearing comes first for every path. Writer needs an empty document, and a null step must
    // leave nothing shown.
    m_text->clear();
    if (step == nullptr) {
        m_caption->clear();
        m_story->clear();
        return;
    }
    QString story = Translated(step->changes);
    if (!step->onePass.empty()) {
        QString pass = Translated(step->onePass);
        // The pass sentence is capitalised and appended as a sentence of its own. trimmed() below
        // drops the leading space when changes is empty.
        if (!pass.isEmpty()) pass[0] = pass[0].toUpper();
        story += QLatin1Char(' ') + pass + QLatin1Char('.');
    }
    m_story->setText(story.trimmed());

    // A step without code of its own gets a fixed note in place of a diff, and returns before the
    // diff and counts.
    if (StepCode(step->name).empty()) {
        m_caption->setText(QStringLiteral("%1: nicht unser Code").arg(StepTitle(*step)));
        m_text->setPlainText(
            QStringLiteral("// %1 ist libprimesieve, eine Bibliothek, die mit einem segmentierten Sieb\n"
                           "// des Eratosthenes die Primzahlen bis zur Schranke findet. Ihr Code ist nicht\n"
                           "// Teil dieses Programms; der Vergleich listet ihre Primzahlen in dieselbe Art\n"
                           "// Liste wie die Schritte und zeigt so, wie weit sie noch vorn liegt.")
                .arg(StepTitle(*step)));
        return;
    }
    // When the steps are not shown against each other, an empty name goes to DiffStepCode and
    // marked is false, so no line is coloured.
    const bool against = previous != nullptr && ShownAgainst(previous->name, step->name);
    const StepDiff diff =
        DiffStepCode(against ? std::string_view(previous->name) : std::string_view(), step->name);
    Writer writer(m_text->document());
    // partners[i] holds the index of the line that line i replaces, or npos. ChangedTokens then
    // finds the parts of line i that its partner lacks.
    const std::vector<std::size_t> partners = ReplacedLines(diff.own);
    for (std::size_t i = 0; i < diff.own.size(); ++i) {
        const DiffLine& line = diff.own[i];
        writer.Code(line, against,
                    partners[i] == std::string_view::npos
                        ? std::vector<TextSpan>()
                        : ChangedTokens(diff.own[partners[i]].text, line.text));
    }
    // Lines that are empty or hold only spaces and tabs are not counted. Helper lines are not
    // counted either; their change is named by helper instead.
    int added = 0, removed = 0;  // the search's own lines, blank ones left out
    for (const DiffLine& line : diff.own) {
        if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
        added += line.change == LineChange::Added ? 1 : 0;
        removed += line.change == LineChange::Removed ? 1 : 0;
    }
    QStringList helpersAdded, helpersRemoved;
    for (const HelperDiff& helper : diff.helpers) {
        writer.Heading(HelperHeading(helper));
        // Helper lines are coloured but get no changed spans.
        for (const DiffLine& line : helper.lines) writer.Code(line, against);
        if (helper.change == LineChange::Added) helpersAdded << FromUtf8(helper.name);
        if (helper.change == LineChange::Removed) helpersRemoved << FromUtf8(helper.name);
    }
    // Moves the cursor back so the view opens at the top and not at the last line written.
    m_text->moveCursor(QTextCursor::Start);

    if (previous == nullptr) {
        m_caption->setText(QStringLiteral("%1: der erste Schritt des Vergleichs").arg(StepTitle(*step)));
    } else if (!against) {
        m_caption->setText(
            QStringLiteral("%1, für sich gezeigt: „%2“ davor ist ein anderes Programm; Zeile "
                           "für Zeile verglichen stünden nur zwei fremde Funktionen nebeneinander.")
                .arg(StepTitle(*step), StepTitle(*previous)));
    } else {
        // The first arg fills %1 to %3 and the second fills %4. For example, with 3 added lines
        // and 1 removed the caption ends "3 Zeilen neu, 1 entfernt".
        QString caption = QStringLiteral("%1 gegenüber %2: %3 neu, %4 entfernt")
                              .arg(StepTitle(*step), StepTitle(*previous), Lines(added))
                              .arg(removed);
        if (!helpersAdded.isEmpty())
            caption += QStringLiteral("; neu verwendet: ") + helpersAdded.join(u", ");
        if (!helpersRemoved.isEmpty())
            caption += QStringLiteral("; nicht mehr verwendet: ") + helpersRemoved.join(u", ");
        m_caption->setText(caption);
    }
}

}  // namespace zandrel::vergleich

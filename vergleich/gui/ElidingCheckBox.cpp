#include "ElidingCheckBox.h"

#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace zandrel::vergleich {

namespace {

int TextWidth(const QWidget& w, const QString& text) {
    return w.fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// Letters kept at the narrowest: the step's number and the start of its name.
constexpr int kMinimumLetters = 8;

}  // namespace

ElidingCheckBox::ElidingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QSize ElidingCheckBox::minimumSizeHint() const {
    const QSize whole = sizeHint();
    const int textWidth = TextWidth(*this, text());
    const int letters = fontMetrics().averageCharWidth() * kMinimumLetters;
    return {whole.width() - std::max(0, textWidth - letters), whole.height()};
}

// The room the text has: the width less the indicator and its spacing.
QString ElidingCheckBox::ShownText() const {
    const int room = width() - (sizeHint().width() - TextWidth(*this, text()));
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room), Qt::TextShowMnemonic);
}

bool ElidingCheckBox::Elided() const { return ShownText() != text(); }

void ElidingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawControl(QStyle::CE_CheckBox, option);
}

void ElidingCheckBox::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    // The whole name where it is cut; the window's own tooltip otherwise.
    QString whole = text();
    whole.remove(QRegularExpression(QStringLiteral("&(?!&)")))
        .replace(QStringLiteral("&&"), QStringLiteral("&"));
    setToolTip(Elided() ? whole : QString());
}

}  // namespace zandrel::vergleich

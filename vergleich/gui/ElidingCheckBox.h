#pragma once

#include <QCheckBox>

namespace zandrel::vergleich {

/// A check box whose text is cut with "…" where its column is too narrow,
/// the whole text then in its tooltip: a row of long step names must not make
/// the window wider than a small screen.
class ElidingCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    explicit ElidingCheckBox(const QString& text, QWidget* parent = nullptr);

    /// The box and the first few letters: the width it can shrink to.
    QSize minimumSizeHint() const override;
    /// Whether the text is cut at the present width.
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString ShownText() const;
};

}  // namespace zandrel::vergleich

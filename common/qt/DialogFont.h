#pragma once

#include <QFont>

namespace zandrel::qt {

/// The font both windows are laid out for: Carlito at 8 points, whose average
/// width and height at 96 DPI (6 x 13 pixels) are those of the classic
/// 8-point dialog font, so dialog units keep their size and a time of seven
/// digits fits every result box. Falls back to any sans serif.
inline QFont DialogFont() {
    QFont font(QStringLiteral("Carlito"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace zandrel::qt

#pragma once

#include <QIcon>

class QPainter;

namespace zandrel::qt {

/// Paints the programs' icon into the square (0, 0, size, size): a 4 x 4
/// number grid with the primes 2, 3, 5, 7, 11 and 13 lit, in colours of the
/// classic 16-colour palette. Used for the window icon and the installed
/// icon files alike.
void PaintIcon(QPainter& painter, int size);

/// The programs' icon, drawn at 32 x 32 and 16 x 16 pixels.
QIcon AppIcon();

}  // namespace zandrel::qt

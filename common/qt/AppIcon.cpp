/*
 * Draws the window programs' icons from plain filled rectangles, with no outline. PaintIcon picks
 * one of three painters by program and restores the painter's state afterwards. DrawIcon gives it
 * a transparent square pixmap, and AppIcon puts a 32 and a 16 pixel drawing into one QIcon.
 * ProgramNamed maps an executable's name to its Program.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace zandrel::qt {

namespace {

// Classic 16-colour palette.
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kGrey(128, 128, 128);
const QColor kMaroon(128, 0, 0);
const QColor kWhite(255, 255, 255);

void PaintNumberGrid(QPainter& painter, int size) {
    painter.setBrush(kNavy);
    painter.drawRect(0, 0, size, size);
    // At 32 pixels each cell is 8 wide and each square 6, inset by 1. At 16 a cell is 4 and a
    // square 3, inset by 0, since gap / 2 is then 0.
    const int cell = size / 4;
    const int gap = size >= 32 ? 2 : 1;
    for (int n = 1; n <= 16; ++n) {
        const bool prime = n == 2 || n == 3 || n == 5 || n == 7 || n == 11 || n == 13;
        painter.setBrush(prime ? kYellow : kGrey);
        // Numbers run row by row: 1 top left, 4 top right, 13 bottom left.
        const int row = (n - 1) / 4;
        const int col = (n - 1) % 4;
        painter.drawRect(col * cell + gap / 2, row * cell + gap / 2, cell - gap, cell - gap);
    }
}

void PaintStepBars(QPainter& painter, int size) {
    painter.setBrush(kTeal);
    painter.drawRect(0, 0, size, size);
    // At 16 pixels the slots are 2, the gap 1, the margin 1 and the tallest bar 14, so the bars
    // fall from 14 to 14 * 1 / 8 = 1.
    const int slot = size / 8;
    const int gap = std::max(1, slot / 3);
    const int margin = std::max(1, size / 16);
    const int tallest = size - 2 * margin;
    painter.setBrush(kYellow);
    for (int bar = 0; bar < 8; ++bar) {
        // Whole pixels, and at least one, so every bar shows at 16 pixels.
        const int height = std::max(1, tallest * (8 - bar) / 8);
        painter.drawRect(bar * slot + gap / 2, size - margin - height, slot - gap, height);
    }
}

void PaintSpeedupLadder(QPainter& painter, int size) {
    painter.setBrush(kMaroon);
    painter.drawRect(0, 0, size, size);
    const int margin = std::max(1, size / 8);
    const int line = std::max(1, size / 16);
    const int rows = 4;
    const int slot = (size - 2 * margin) / rows;
    const int gap = std::max(1, slot / 4);
    const int longest = size - 2 * margin - line;
    // The 1× line, and one bar per step from it, each longer than the one above.
    painter.setBrush(kWhite);
    painter.drawRect(margin, margin, line, rows * slot);
    painter.setBrush(kYellow);
    for (int row = 0; row < rows; ++row) {
        const int length = std::max(1, longest * (row + 1) / rows);
        painter.drawRect(margin + line, margin + row * slot + gap / 2, length, slot - gap);
    }
}

QPixmap DrawIcon(int size, Program program) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintIcon(painter, size, program);
    return pixmap;
}

}  // namespace

std::optional<Program> ProgramNamed(QStringView name) {
    if (name == QLatin1String("zandrel")) return Program::Zandrel;
    if (name == QLatin1String("zandrelbench")) return Program::Zandrelbench;
    if (name == QLatin1String("zandrelvergleich")) return Program::Zandrelvergleich;
    return std::nullopt;
}

void PaintIcon(QPainter& painter, int size, Program program) {
    // Saved and restored, so a caller's own pen and brush survive the icon.
    painter.save();
    painter.setPen(Qt::NoPen);
    switch (program) {
        case Program::Zandrel: PaintNumberGrid(painter, size); break;
        case Program::Zandrelbench: PaintStepBars(painter, size); break;
        case Program::Zandrelvergleich: PaintSpeedupLadder(painter, size); break;
    }
    painter.restore();
}

QIcon AppIcon(Program program) {
    QIcon icon;
    icon.addPixmap(DrawIcon(32, program));
    icon.addPixmap(DrawIcon(16, program));
    return icon;
}

}  // namespace zandrel::qt

#pragma once

#include <QIcon>
#include <QStringView>
#include <optional>

class QPainter;

namespace zandrel::qt {

/// The window programs, each with an icon of its own.
enum class Program {
    Zandrel,           ///< the calculation dialog
    Zandrelbench,      ///< the workbench "Algorithmus Optimierung"
    Zandrelvergleich,  ///< the comparison window "Schritte vergleichen"
};

/// Every window program, in the order above.
inline constexpr Program kPrograms[] = {Program::Zandrel, Program::Zandrelbench, Program::Zandrelvergleich};

/// The program of an executable's name ("zandrel", "zandrelbench",
/// "zandrelvergleich"), if it is
/// a window program.
std::optional<Program> ProgramNamed(QStringView name);

/// Paints a program's icon into the square (0, 0, size, size), in colours of
/// the classic 16-colour palette. zandrel: a 4 x 4 number grid on navy with the
/// primes 2, 3, 5, 7, 11 and 13 lit. zandrelbench: eight bars on teal, one per
/// panel, each shorter than the one before, as each step takes less time.
/// zandrelvergleich: a ladder of speedups on maroon, bars growing to the
/// right from a white 1× line, each longer than the one above it.
/// Used for the window icons and the installed icon files alike.
void PaintIcon(QPainter& painter, int size, Program program);

/// A program's icon, drawn at 32 x 32 and 16 x 16 pixels.
QIcon AppIcon(Program program);

}  // namespace zandrel::qt

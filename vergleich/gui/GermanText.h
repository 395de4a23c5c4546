#pragma once

// The window's numbers, German whatever the locale. What the command line
// also says (stop rules, verdicts, failures, warnings) the window takes from
// reports/ and its catalog instead, so the screen and the saved files agree.

#include <QLocale>
#include <QString>
#include <string>

#include "engine/Compare.h"
#include "engine/StepTable.h"
#include "stats/MedianInterval.h"

namespace zandrel::vergleich {

/// German number formats (decimal comma; group separators only where asked).
QLocale German();

QString FromUtf8(const std::string& text);

/// A step as the window names it: "5 Berechnen mit Wurzelfunktion",
/// "Dialog: Berechen in C++", or the reference's caption.
QString StepTitle(const engine::StepDef& step);

/// A column's title as the reports name it, its first letter upper case as
/// the window's headers are: "Warum" for "why".
QString Heading(const char* english);

/// A catalog text begun as a sentence: its first letter upper case.
QString Sentence(const std::string& text);

/// The shown intervals by their level: "95-%-Intervall".
QString IntervalName();

/// A factor with three significant digits, trailing zeros kept: "9,41×",
/// "1,00×", "0,781×"; from 100 on whole: "2325×".
QString Factor(double value);

/// A speedup as the window words it, never as a factor below 1: "9,41×",
/// "1,00×"; a slower step "2217× langsamer".
QString Speedup(double value);

/// A speedup with its 95 % interval: "1,26× [1,24–1,29]", "2217× langsamer
/// [2190–2240]"; the speedup alone when the interval is not valid.
QString FactorWithInterval(const stats::MedianInterval& factor);

/// A time in milliseconds with four significant digits: "0,8484", "2045".
QString Milliseconds(double ms);

/// A median time with its interval as ± percent of it: "0,8484 ±0,8 %".
QString TimeWithInterval(const stats::MedianInterval& time);

/// A whole number with German group separators: "302.350".
QString Count(std::uint64_t value);

/// A bound as the window names it: "20.000" for "20000"; a text that is not
/// a plain whole number as it was typed.
QString BoundText(const std::string& bound);

/// A step's interval across comparisons ("±1,2 %"), or how much of its
/// history is known yet, in the catalog's words as the reports say it.
QString AcrossComparisonsText(const engine::ComparedStep& step);

}  // namespace zandrel::vergleich

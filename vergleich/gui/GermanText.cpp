/*
 * Formats the window's numbers, bounds and step names in German whatever the system locale,
 * building on the reports' own texts so the screen words things as the saved reports do. Factor is
 * the core: Speedup, FactorWithInterval and the slower-step wording all go through it, and compare
 * its strings to decide whether a value below 1 is worth calling slower.
 */
#include "GermanText.h"
#include "reports/CompareReport.h"
#include "zandrel/Language.h"
#include "zandrel/Say.h"

#include <cmath>

namespace zandrel::vergleich {

QLocale German() {
    QLocale german(QLocale::German, QLocale::Germany);
    // Without group separators "20000" stays "20000"; Count builds its own locale because it wants
    // them. Trailing zeros keep three significant digits visible, so 1 becomes "1,00".
    german.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::IncludeTrailingZeroesAfterDot);
    return german;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString StepTitle(const engine::StepDef& step) { return FromUtf8(reports::StepTitle(step)); }

QString Sentence(const std::string& text) {
    QString sentence = FromUtf8(text);
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    return sentence;
}

QString Heading(const char* english) { return Sentence(Tr(english)); }

QString IntervalName() {
    return QStringLiteral("%1-%-Intervall").arg(FromUtf8(reports::ShownLevelText()));
}

QString Factor(double value) {
    if (!std::isfinite(value)) return QStringLiteral("–");
    // From 100 on, three significant digits in 'g' would turn to an exponent, so the value is
    // shown whole instead.
    if (value >= 100) return German().toString(value, 'f', 0) + QStringLiteral("×");
    return German().toString(value, 'g', 3) + QStringLiteral("×");
}

namespace {

// Below 1 only where the inverse does not round to 1,00: "0,998×" is "1,00×", not "1,00× langsamer".
bool Below(double value) { return value > 0 && value < 1 && Factor(1 / value) != Factor(1); }

}  // namespace

QString Speedup(double value) {
    if (Below(value)) return Factor(1 / value) + QStringLiteral(" langsamer");
    // For 0,998: 1/0,998 ≈ 1,002 gives "1,00×", the same as Factor(1), so Below is false and
    // "1,00×" is shown. Zero, negative or NaN values go to Factor unchanged.
    return value > 0 && value < 1 ? Factor(1) : Factor(value);  // a hair below 1 is 1,00×
}

QString FactorWithInterval(const stats::MedianInterval& factor) {
    if (!factor.valid) return Speedup(factor.median);
    const bool below = Below(factor.median);
    // "[1,24–1,29]": one sign for both ends; a slower step's ends inverted too.
    QString low = Factor(below ? 1 / factor.high : factor.low);
    QString high = Factor(below ? 1 / factor.low : factor.high);
    low.chop(1);
    high.chop(1);
    return QStringLiteral("%1 [%2–%3]").arg(Speedup(factor.median), low, high);
}

QString Milliseconds(double ms) {
    // The negated test also catches NaN, which would break log10.
    if (!(ms > 0)) return German().toString(ms, 'f', 0);
    // Four significant digits: 0,8484 has floor(log10) = −1, so 4 decimals; 2045 has 3, so 0
    // decimals. From 10000 on, max keeps it at 0.
    const int digits = std::max(0, 3 - static_cast<int>(std::floor(std::log10(ms))));
    return German().toString(ms, 'f', digits);
}

QString TimeWithInterval(const stats::MedianInterval& time) {
    if (!time.valid) return Milliseconds(time.median);
    return QStringLiteral("%1 ±%2 %")
        .arg(Milliseconds(time.median), German().toString(time.RelativeHalfWidth() * 100, 'f', 1));
}

QString Count(std::uint64_t value) {
    QLocale grouped(QLocale::German, QLocale::Germany);
    return grouped.toString(static_cast<qulonglong>(value));
}

QString BoundText(const std::string& bound) {
    const QString text = FromUtf8(bound).trimmed();
    bool whole = !text.isEmpty();
    // Only ASCII digits count, since isDigit also accepts other scripts' digits. On overflow
    // toULongLong clears whole, and the bound is shown as typed.
    for (const QChar c : text) whole = whole && c.isDigit() && c.unicode() < 128;
    const qulonglong value = whole ? text.toULongLong(&whole) : 0;
    return whole ? Count(value) : FromUtf8(bound);
}

QString AcrossComparisonsText(const engine::ComparedStep& step) {
    const stats::MedianInterval& across = step.acrossComparisons;
    if (across.valid) {
        return QStringLiteral("±%1 %").arg(German().toString(across.RelativeHalfWidth() * 100, 'f', 1));
    }
    return FromUtf8(Say("not yet known ({} of {})", step.history.comparisons, stats::kHistoryFrom));
}

}  // namespace zandrel::vergleich

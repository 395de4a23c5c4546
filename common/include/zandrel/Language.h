#pragma once

#include <string>
#include <string_view>

/// The language a program prints and draws its texts in: German under a
/// German locale, English otherwise (the window that is German by design sets
/// German). Texts are written in English in the code and looked up in the
/// German catalog (po/de.po, made into a .mo at build time and built into the
/// program, so it needs no installed locale).
namespace zandrel {

enum class Language { English, German };

/// The language texts come out in; English until set.
Language OutputLanguage();
void SetOutputLanguage(Language language);

/// German when the locale the environment asks for (LC_ALL, then
/// LC_MESSAGES, then LANG) is a German one ("de", "de_DE.UTF-8", ...).
Language LanguageFromEnvironment();

/// The text in the output language: `english` itself, or its German
/// translation from the catalog (`english` where it has none). The result
/// lives as long as the program.
const char* Tr(const char* english);

/// A number formatted in C style ("1.28", "0.0735", "1.2e+03") written with
/// the output language's decimal separator (German: "1,28").
std::string Decimal(std::string number);

}  // namespace zandrel

/// Marks a text for the catalog where it is looked up later (by Tr).
#define N_(text) text

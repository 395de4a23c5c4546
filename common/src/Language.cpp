/*
 * Keeps the process-wide output language and turns English texts into German through a GNU .mo
 * catalog built into the program. The catalog is read into a map only on the first lookup made
 * while German is chosen. Tr and Decimal read the language on every call, so SetOutputLanguage
 * affects every later call; LanguageFromEnvironment only reports a choice and sets nothing.
 */
#include "zandrel/Language.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

// The German catalog, compiled from po/de.po by msgfmt and built in (Catalog.cpp, generated).
extern const unsigned char kGermanCatalog[];
extern const std::size_t kGermanCatalogSize;

namespace zandrel {

namespace {

std::atomic<Language> g_language{Language::English};

std::uint32_t Word(const unsigned char* at, bool swapped) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return swapped ? __builtin_bswap32(w) : w;
}

// A GNU .mo file: a magic word, a revision, the number of strings, and the
// offsets of two tables of (length, offset) pairs, originals and translations.
std::unordered_map<std::string, const char*> ReadCatalog(const unsigned char* mo, std::size_t size) {
    std::unordered_map<std::string, const char*> catalog;
    if (size < 28) return catalog;
    // The magic word is read first in native byte order; if it does not match, the whole file is
    // read byte-swapped, and if that fails too the catalog stays empty.
    const bool swapped = Word(mo, false) != 0x950412deu;
    if (Word(mo, swapped) != 0x950412deu) return catalog;
    const std::uint32_t count = Word(mo + 8, swapped);
    const std::uint32_t originals = Word(mo + 12, swapped);
    const std::uint32_t translations = Word(mo + 16, swapped);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each table entry is 8 bytes (length, then offset); multiplying in 64 bits keeps a large
        // count from wrapping.
        const std::size_t o = originals + 8ull * i;
        const std::size_t t = translations + 8ull * i;
        // Entries lie one after another, so once one runs past the file every later one would too.
        if (o + 8 > size || t + 8 > size) break;
        const std::uint32_t oLength = Word(mo + o, swapped);
        const std::uint32_t oOffset = Word(mo + o + 4, swapped);
        const std::uint32_t tLength = Word(mo + t, swapped);
        const std::uint32_t tOffset = Word(mo + t + 4, swapped);
        // Using >= rather than > leaves at least one byte after each string for its terminating
        // NUL, which Tr relies on when it hands out the translation as a C string.
        if (std::size_t{oOffset} + oLength >= size || std::size_t{tOffset} + tLength >= size ||
            oLength == 0) {
            continue;  // the header (the empty original) and anything out of the file
        }
        // With duplicate originals, emplace keeps the first.
        catalog.emplace(std::string(reinterpret_cast<const char*>(mo + oOffset), oLength),
                        reinterpret_cast<const char*>(mo + tOffset));
    }
    return catalog;
}

const std::unordered_map<std::string, const char*>& German() {
    static const auto catalog = ReadCatalog(kGermanCatalog, kGermanCatalogSize);
    return catalog;
}

}  // namespace

Language OutputLanguage() { return g_language.load(); }

void SetOutputLanguage(Language language) { g_language.store(language); }

Language LanguageFromEnvironment() {
    const char* locale = nullptr;
    // The first variable set to a non-empty value wins, in this order of precedence.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    // "de", "de_DE.UTF-8" and "de@euro" give German; "deu" or "C" give English.
    return locale != nullptr && std::strncmp(locale, "de", 2) == 0 &&
                   (locale[2] == '\0' || locale[2] == '_' || locale[2] == '.' || locale[2] == '@')
               ? Language::German
               : Language::English;
}

const char* Tr(const char* english) {
    if (OutputLanguage() != Language::German) return english;
    const auto& catalog = German();
    const auto it = catalog.find(english);
    // An empty translation counts as untranslated and falls back to the English text.
    return it == catalog.end() || *it->second == '\0' ? english : it->second;
}

// Every '.' becomes ',' under German, e.g. "3.14" gives "3,14"; English leaves the text as it is.
std::string Decimal(std::string number) {
    if (OutputLanguage() == Language::German) {
        for (char& c : number) {
            if (c == '.') c = ',';
        }
    }
    return number;
}

}  // namespace zandrel

// One language per output: the German catalog translates every text the
// programs print, and a report comes out wholly in the language of the locale.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RunProgram.h"

// The German catalog the programs carry: po/de.po as msgfmt compiled it
// (common/CMakeLists.txt, Catalog.cpp).
extern const unsigned char kGermanCatalog[];
extern const std::size_t kGermanCatalogSize;

namespace zandrel::test {
namespace {

// --- The catalog ------------------------------------------------------------

// The (English, German) pairs of a GNU .mo file, its header left out.
std::vector<std::pair<std::string, std::string>> CatalogEntries(const unsigned char* mo, std::size_t size) {
    auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        if (at + 4 <= size) std::memcpy(&w, mo + at, 4);
        return w;  // msgfmt writes the byte order of the machine it runs on
    };
    std::vector<std::pair<std::string, std::string>> entries;
    if (size < 28 || word(0) != 0x950412deu) return entries;
    const auto text = [&](std::size_t table, std::uint32_t i) {
        const std::uint32_t length = word(table + 8ull * i);
        const std::uint32_t offset = word(table + 8ull * i + 4);
        return offset + std::size_t{length} <= size
                   ? std::string(reinterpret_cast<const char*>(mo + offset), length)
                   : std::string();
    };
    for (std::uint32_t i = 0; i < word(8); ++i) {
        std::string english = text(word(12), i);
        if (!english.empty()) entries.emplace_back(std::move(english), text(word(16), i));
    }
    return entries;
}

// The fmt replacement fields of a text, in order: "{}", "{:<9}", "{:.3g}".
std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex field(R"(\{[^{}]*\})");
    return {std::sregex_token_iterator(text.begin(), text.end(), field), std::sregex_token_iterator()};
}

std::string Leading(const std::string& text) { return text.substr(0, text.find_first_not_of(" \n")); }

std::string Trailing(const std::string& text) {
    const auto last = text.find_last_not_of(" \n");
    return last == std::string::npos ? text : text.substr(last + 1);
}

// Extraction as scripts/update-po.sh does it, into the build folder, then
// msgcmp: a text marked in the code but missing from po/de.po, untranslated
// or fuzzy there fails this test (the fix: scripts/update-po.sh, translate).
TEST(GermanCatalog, TranslatesEveryTextMarkedInTheSources) {
    const ProgramResult r = RunCapturingErrors(std::string("bash ") + ZANDREL_SOURCE_DIR +
                                               "/scripts/update-po.sh --check " + ZANDREL_PO_CHECK_DIR);
    if (r.exitCode == 77) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// A translation fmt fills with the English text's arguments: a field more or
// less throws at run time; a lost "zandrel-cli: " or line end shows in the output.
TEST(GermanCatalog, EveryTranslationKeepsTheFieldsPrefixAndEdgesOfItsText) {
    const auto entries = CatalogEntries(kGermanCatalog, kGermanCatalogSize);
    ASSERT_GT(entries.size(), 200u) << "the embedded catalog is empty or unreadable";
    const std::pair<std::string_view, std::string_view> prefixes[] = {
        {"zandrel-cli: ", "zandrel-cli: "}, {"warning: ", "Warnung: "}, {"note: ", "Hinweis: "}};
    for (const auto& [english, german] : entries) {
        SCOPED_TRACE(english);
        EXPECT_FALSE(german.empty());
        EXPECT_EQ(Placeholders(german), Placeholders(english)) << german;
        EXPECT_EQ(Leading(german), Leading(english)) << german;
        EXPECT_EQ(Trailing(german), Trailing(english)) << german;
        for (const auto& [from, to] : prefixes) {
            if (english.rfind(from, 0) == 0) {
                EXPECT_EQ(german.rfind(to, 0), 0u) << german;
            }
        }
    }
}

// --- One language per report -------------------------------------------------

// Words only English text has, and words only German text has. Matched
// whole and case-sensitively ("median" is English, "Median" German).
std::set<std::string> WordSet(const std::string& words) {
    std::istringstream in(words);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}
const std::set<std::string> kEnglishWords = WordSet(
    "the of and with step steps Steps speedup speedups median interval verified yes rounds processes runs "
    "warning per pass passes bound Machine processor cores load caption items wall clock Measurements Growth "
    "prediction spread points faster slower fewer previous first start dialog reference why");
const std::set<std::string> kGermanWords = WordSet(
    "der die das und je ja mit bei über Schritt Schritte Beschleunigung Beschleunigungen Runden Läufe "
    "Prozesse Durchlauf Durchläufe Schranke Messungen Rechner Wanduhr Einträge Beschriftung geprüft Wachstum "
    "Vorhersage Kerne Prozessor Median Streuung Punkte Last Beginn");

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The words of a text: runs of ASCII letters and of the bytes of UTF-8
// letters (ä, ö, ü, ß), split at the symbols the reports use (× ± – „ “).
std::vector<std::string> Words(const std::string& text) {
    static const std::set<std::string> symbols = {"×", "±", "–", "„", "“", "²", "…"};
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        i += length;
        if ((c < 0x80 && std::isalpha(c)) || (c >= 0x80 && !symbols.count(character))) {
            word += character;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The page's own text: no markup, no style, no chart (drawn by charts/,
// which words it in German whatever the locale), no step captions (names,
// German in every language: "Berechnen mit Break", "Berechen in C++"), and
// of the machine's facts only the plain numbers (a processor's or kernel's
// name and a version are as the machine states them).
std::string PageText(std::string html) {
    for (const auto& [open, close] : {std::pair{"<style>", "</style>"}, {"<svg", "</svg>"}}) {
        for (std::size_t at; (at = html.find(open)) != std::string::npos;) {
            const std::size_t end = html.find(close, at);
            html.replace(at, end == std::string::npos ? std::string::npos : end + std::strlen(close) - at,
                         " ");
        }
    }
    html = std::regex_replace(html, std::regex("Berechn?en[^<]*"), " ");
    const auto context = html.find("<table class=\"context\">");
    if (context != std::string::npos) {
        const std::string machine = html.substr(context);
        std::string kept;
        static const std::regex cell(R"(<td>([^<]*)</td>)");
        static const std::regex numbers(R"(^(\d+([.,]\d+)?\s*)+$)");
        std::size_t at = 0;
        for (std::sregex_iterator it(machine.begin(), machine.end(), cell), end; it != end; ++it) {
            kept += machine.substr(at, it->position() - at);
            if (std::regex_match(it->str(1), numbers)) kept += it->str(1);
            at = it->position() + it->length();
        }
        html = html.substr(0, context) + kept + machine.substr(at);
    }
    html = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    for (const auto& [entity, character] :
         {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        html = std::regex_replace(html, std::regex(entity), character);
    return html;
}

struct Locale {
    const char* name;
    const char* environment;
    const char* lang;                  // the page's lang attribute
    const std::set<std::string>* own;  // words its pages use
    const std::set<std::string>* foreign;
    const char* decimal;  // a decimal number as it writes one
    const char* foreignDecimal;
};

// The other language's decimal point; a separator followed by exactly three
// digits groups thousands ("199.970.001", "199,970,001") and is no decimal.
const Locale kLocales[] = {
    {"German", "LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8", "de", &kGermanWords, &kEnglishWords, R"(\d,\d)",
     R"(\d\.(?!\d{3}(?!\d))\d)"},
    {"English", "LC_ALL=C.UTF-8", "en", &kEnglishWords, &kGermanWords, R"(\d\.\d)",
     R"(\d,(?!\d{3}(?!\d))\d)"},
};

TEST(OneLanguage, AnHtmlReportIsWhollyInTheLanguageOfTheLocale) {
    const std::pair<const char*, std::string> commands[] = {
        {"compare", "compare 5 6 8 reference --bound 1000 --max-runs 6 --html "},
        {"sweep", "sweep 5 8 --from 1000 --to 10000 --points 3 --repeat 1 --html "},
    };
    for (const auto& [command, arguments] : commands) {
        for (const Locale& locale : kLocales) {
            SCOPED_TRACE(std::string(command) + ", " + locale.name);
            const std::string page =
                ::testing::TempDir() + "/one-language-" + command + "-" + locale.name + ".html";
            std::remove(page.c_str());
            const ProgramResult r =
                RunProgram(std::string(locale.environment) + " " + ZANDREL_CLI + " " + arguments + page);
            ASSERT_EQ(r.exitCode, 0) << r.out;
            const std::string html = ReadFile(page);
            EXPECT_NE(html.find(std::string("<html lang=\"") + locale.lang + "\">"), std::string::npos);
            const std::string text = PageText(html);

            std::set<std::string> own;
            std::set<std::string> foreign;
            for (const std::string& word : Words(text)) {
                if (locale.own->count(word)) own.insert(word);
                if (locale.foreign->count(word)) foreign.insert(word);
            }
            std::string listed;
            for (const std::string& word : foreign) listed += " " + word;
            EXPECT_TRUE(foreign.empty()) << "words of the other language:" << listed << "\n" << text;
            // Not a page stripped to nothing: its own language is there.
            EXPECT_GE(own.size(), 10u) << text;
            EXPECT_TRUE(std::regex_search(text, std::regex(locale.decimal))) << text;
            EXPECT_FALSE(std::regex_search(text, std::regex(locale.foreignDecimal))) << text;
        }
    }
}

// The C library's reason for a failure ("Auf dem Gerät ist kein Speicherplatz
// mehr verfügbar") comes in the output language where its locale is
// installed, and in UTF-8 like every other text, not with "?" for "ä".
TEST(OneLanguage, TheSystemsReasonForAFailureIsWrittenInUtf8) {
    const ProgramResult r = RunCapturingErrors(std::string("LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ") +
                                               ZANDREL_CLI + " run 5 --repeat 2 >/dev/full");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err.rfind("zandrel-cli: Schreiben in die Standardausgabe fehlgeschlagen: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('?'), std::string::npos) << r.err;
}

// The German help names what an option takes in German: none of the option
// parser's English type words.
TEST(OneLanguage, TheHelpsTypeWordsFollowTheLocale) {
    for (const char* command : {"run", "sweep", "verify", "compare"}) {
        SCOPED_TRACE(command);
        const ProgramResult r = RunProgram(std::string("LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ") + ZANDREL_CLI + " " +
                                           command + " --help");
        ASSERT_EQ(r.exitCode, 0);
        for (const char* english : {" FLOAT", " INT", " UINT", "INT in [", "UINT64"}) {
            EXPECT_EQ(r.out.find(english), std::string::npos) << english;
        }
        EXPECT_NE(r.out.find("GANZZAHL"), std::string::npos);
    }
}

// A malformed command line is answered in the output language too, though
// the option parser words its own messages in English.
TEST(OneLanguage, TheOptionParsersMessagesFollowTheLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"compare 8 --precision 0", "--precision: 0 ist keine Zahl von 0,01 bis 100"},
        {"compare 8 --fail-on-slower", "--fail-on-slower braucht --baseline oder --against"},
        {"run 5 --list --repeat 2", "--list lässt sich nicht mit --repeat verwenden"},
        {"compare 8 --format xml", "--format: xml ist keins von table, csv, json, markdown"},
        {"compare 8 --bogus", "hier nicht erwartet: --bogus"},
        {"compare", "step fehlt"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(args);
        const ProgramResult r = RunCapturingErrors(std::string("LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ") +
                                                   ZANDREL_CLI + " " + args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, std::string(said) + "\nMehr dazu mit --help.\n");
    }
}

}  // namespace
}  // namespace zandrel::test

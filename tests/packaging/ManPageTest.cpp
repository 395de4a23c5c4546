// zandrel-cli's man pages (English and German) and its --help: every
// subcommand's SYNOPSIS line names exactly the options its --help lists, so
// neither can gain or lose an option unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "RunProgram.h"

namespace {

using Options = std::set<std::string>;

// The long options in a subcommand's --help: every line that starts, after
// blanks, with "--name" or "-x,--name". --help itself is every command's.
Options HelpOptions(const std::string& help) {
    Options options;
    const std::regex option(R"(^\s+(?:-\w,)?(--[A-Za-z0-9][A-Za-z0-9-]*))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, option) && match[1] != "--help") options.insert(match[1]);
    }
    return options;
}

// The long options in the man page's SYNOPSIS entry of a subcommand: from
// the line ".B zandrel-cli SUBCOMMAND" to the next ".br" or section. The
// section is headed `synopsis` in the page's language.
Options SynopsisOptions(const std::string& page, const std::string& synopsis, const std::string& subcommand) {
    Options options;
    std::istringstream lines(page);
    bool inSynopsis = false;
    bool inEntry = false;
    const std::regex option(R"(--[A-Za-z0-9][A-Za-z0-9-]*)");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inSynopsis = line == ".SH " + synopsis;
            inEntry = false;
            continue;
        }
        if (!inSynopsis) continue;
        if (line == ".br") {
            inEntry = false;
        } else if (line == ".B zandrel-cli " + subcommand) {
            inEntry = true;
        } else if (inEntry) {
            // roff writes a hyphen that must stay one as "\-".
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
                options.insert(it->str());
            }
        }
    }
    return options;
}

std::string Listed(const Options& options) {
    std::string text;
    for (const std::string& option : options) text += " " + option;
    return text;
}

TEST(ManPage, EverySubcommandsSynopsisListsTheOptionsOfItsHelp) {
    const std::pair<const char*, const char*> pages[] = {{ZANDREL_CLI_MAN_PAGE, "SYNOPSIS"},
                                                         {ZANDREL_CLI_MAN_PAGE_DE, "ÜBERSICHT"}};
    for (const auto& [path, synopsis] : pages) {
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

        for (const std::string subcommand : {"run", "sweep", "verify", "compare"}) {
            SCOPED_TRACE(std::string(path) + ": " + subcommand);
            const auto help =
                zandrel::test::RunProgram(std::string(ZANDREL_CLI) + " " + subcommand + " --help");
            ASSERT_EQ(help.exitCode, 0);
            const Options inHelp = HelpOptions(help.out);
            const Options inPage = SynopsisOptions(page, synopsis, subcommand);
            ASSERT_FALSE(inHelp.empty()) << help.out;

            Options missing;
            Options extra;
            for (const std::string& option : inHelp) {
                if (!inPage.count(option)) missing.insert(option);
            }
            for (const std::string& option : inPage) {
                if (!inHelp.count(option)) extra.insert(option);
            }
            EXPECT_TRUE(missing.empty()) << "in --help, not in the man page's SYNOPSIS:" << Listed(missing);
            EXPECT_TRUE(extra.empty()) << "in the man page's SYNOPSIS, not in --help:" << Listed(extra);
        }
    }
}

// Every program has its page in English and in German (man shows the
// German one under a German locale), and each page names the other three.
TEST(ManPage, EveryProgramHasBothPagesAndTheyNameEachOther) {
    const char* programs[] = {"zandrel", "zandrelbench", "zandrelvergleich", "zandrel-cli"};
    const std::pair<const char*, const char*> languages[] = {{"", ".SH SEE ALSO"}, {"de/", ".SH SIEHE AUCH"}};
    for (const auto& [folder, seeAlso] : languages) {
        for (const std::string program : programs) {
            const std::string path = std::string(ZANDREL_PACKAGING_DIR) + "/" + folder + program + ".1.in";
            SCOPED_TRACE(path);
            std::ifstream file(path);
            ASSERT_TRUE(file);
            const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            const auto section = page.find(seeAlso);
            ASSERT_NE(section, std::string::npos);
            for (const std::string other : programs) {
                if (other == program) continue;
                EXPECT_NE(page.find(".BR " + other + " (1)", section), std::string::npos) << other;
            }
        }
    }
}

}  // namespace

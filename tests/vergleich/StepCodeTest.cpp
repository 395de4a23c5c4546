#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Steps.h"
#include "vergleich/CodeExtract.h"
#include "vergleich/StepCode.h"

using zandrel::vergleich::CodePiece;
using zandrel::vergleich::CodePieces;
using zandrel::vergleich::StepCode;

namespace {

std::string SourceFile(std::string_view file) {
    std::ifstream in(std::string(ZANDREL_SOURCE_DIR) + "/" + std::string(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The text built into the program is the function as the source file has
// it now, cut again here by the same extractor: a build that did not cut
// anew after an edit, or a piece taken from elsewhere, fails.
TEST(StepCode, EveryPieceIsTheCompiledSourceAsItStandsNow) {
    ASSERT_FALSE(CodePieces().empty());
    for (const CodePiece& piece : CodePieces()) {
        SCOPED_TRACE(std::string(piece.step) + ": " + std::string(piece.signature));
        const std::string source = SourceFile(piece.file);
        ASSERT_FALSE(source.empty()) << piece.file;
        std::string error;
        const auto now = zandrel::vergleich::ExtractFunction(source, piece.signature, error);
        ASSERT_TRUE(now.has_value()) << error;
        EXPECT_EQ(piece.text, *now);
    }
}

// Each workbench step shows the click handler of its own button (step 1 is
// Command4), and every test function a step's code calls is shown with it.
TEST(StepCode, EachStepShowsItsButtonsHandlerAndWhatItCalls) {
    for (const zandrel::bench::StepInfo& step : zandrel::bench::kSteps) {
        SCOPED_TRACE(step.step);
        const std::string code = StepCode(std::to_string(step.step));
        EXPECT_NE(code.find("void Workbench::Command" + std::to_string(step.command) + "_Click()"),
                  std::string::npos);
        for (int other = 1; other <= 8; ++other) {
            if (other != step.command) {
                EXPECT_EQ(code.find("Workbench::Command" + std::to_string(other) + "_Click()"),
                          std::string::npos);
            }
        }
    }
    for (const char* step : {"dialog", "1", "2", "3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE(step);
        const std::string code = StepCode(step);
        for (const char* function : {"IsPrime", "IsPrimeRoot", "PrimeTest"}) {
            const std::string call = std::string(function) + "(";
            const bool calls =
                code.find(" " + call) != std::string::npos || code.find("(" + call) != std::string::npos;
            const bool defines = code.find("Workbench::" + call) != std::string::npos ||
                                 code.find("bool " + call) != std::string::npos;
            EXPECT_EQ(calls, defines) << function;
        }
    }
    EXPECT_NE(StepCode("dialog").find("std::uint32_t CalcRun("), std::string::npos);
    EXPECT_EQ(StepCode("reference"), "");  // libprimesieve's code is not ours
}

// A helper is shown with exactly the steps whose code uses it, so editing a
// step to use another loop or class without listing it fails here.
TEST(StepCode, EachStepShowsTheHelpersItUses) {
    const char* helpers[] = {"ForNext", "Mod", "ReadBound", "HiddenList", "Index", "ForEachOddCandidate"};
    for (const char* step : {"dialog", "1", "2", "3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE(step);
        const std::string code = StepCode(step);
        const std::vector<zandrel::vergleich::StepHelper> shown = zandrel::vergleich::StepHelpers(step);
        for (const char* name : helpers) {
            const bool uses = code.find(std::string(name) + "(") != std::string::npos ||
                              code.find(std::string(name) + " ") != std::string::npos;
            bool listed = false;
            for (const auto& helper : shown) {
                if (helper.name != name) continue;
                listed = true;
                EXPECT_NE(helper.text.find(name), std::string::npos);
            }
            EXPECT_EQ(uses, listed) << name;
        }
    }
    ASSERT_EQ(zandrel::vergleich::StepHelpers("6").front().name, "ForNext");
    EXPECT_NE(zandrel::vergleich::StepHelpers("6").front().text.find("const Variant& step,"),
              std::string::npos);
    EXPECT_TRUE(zandrel::vergleich::StepHelpers("reference").empty());
}

#include <gtest/gtest.h>

#include <string>

#include "engine/StepTable.h"
#include "zandrel/Language.h"

using zandrel::engine::AllSteps;
using zandrel::engine::StepDef;

// The words a learner reads beside the figures: every step says what it
// changes, and two steps name their pass alike exactly when their passes
// are the same operation, so a column of passes never puts trial divisions
// and sieve elements side by side under one word.
TEST(StepTable, EveryStepSaysWhatItChangesAndWhatAPassIs) {
    for (const StepDef& step : AllSteps()) {
        SCOPED_TRACE(step.name);
        EXPECT_FALSE(step.changes.empty());
        EXPECT_FALSE(step.onePass.empty());
        for (const StepDef& other : AllSteps()) {
            EXPECT_EQ(step.onePass == other.onePass, step.dominant.name == other.dominant.name) << other.name;
        }
    }
}

// The window and a German terminal read these through the catalog: none is
// left in English there.
TEST(StepTable, TheTextsComeOutInGerman) {
    zandrel::SetOutputLanguage(zandrel::Language::German);
    for (const StepDef& step : AllSteps()) {
        SCOPED_TRACE(step.name);
        for (std::string_view text : {step.changes, step.onePass}) {
            const std::string english(text);
            EXPECT_NE(std::string(zandrel::Tr(english.c_str())), english);
        }
    }
    EXPECT_EQ(std::string(zandrel::Tr(std::string(zandrel::engine::FindStep("8")->onePass).c_str())),
              "ein Durchlauf = ein Element des Siebs, geschrieben oder gestrichen");
    zandrel::SetOutputLanguage(zandrel::Language::English);
}

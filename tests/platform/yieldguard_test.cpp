// The yielding run: commands ask while a run yields and are refused with its message; the
// registration ends with the yield and an inner yield gives the outer one back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prompt.h"
#include "platform/yieldguard.h"

using namespace platform;

TEST(YieldGuard, RefusesOnlyWhileARunYields) {
    ScopedScriptedPrompts prompts;
    EXPECT_FALSE(refusedWhileYielding());
    EXPECT_TRUE(prompts.script.shown().empty());
    {
        YieldingRun outer("A long run is in progress.", "Long run");
        EXPECT_EQ(yieldingRunMessage(), "A long run is in progress.");
        {
            YieldingRun inner("Another run is in progress.", "Other run");
            EXPECT_TRUE(refusedWhileYielding());
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            EXPECT_EQ(prompts.script.shown()[0].text, "Another run is in progress.");
            EXPECT_EQ(prompts.script.shown()[0].title, "Other run");
            EXPECT_EQ(prompts.script.shown()[0].icon, Icon::Exclamation);
        }
        EXPECT_TRUE(refusedWhileYielding());
        ASSERT_EQ(prompts.script.shown().size(), 2u);
        EXPECT_EQ(prompts.script.shown()[1].title, "Long run");
    }
    EXPECT_FALSE(refusedWhileYielding());
    EXPECT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_TRUE(yieldingRunMessage().empty());
}

// The refused click has put its own window in front: after the box the run's window comes
// forward (the innermost run's), so that its Stop is in sight.
TEST(YieldGuard, ARefusalBringsTheRunsWindowForwardAfterItsBox) {
    ScopedScriptedPrompts prompts;
    std::vector<std::string> steps;
    {
        YieldingRun outer("A long run is in progress.", "Long run", [&] { steps.push_back("outer forward"); });
        {
            YieldingRun inner("Another run is in progress.", "Other run", [&] {
                steps.push_back("inner forward after " + std::to_string(prompts.script.shown().size()) + " box");
            });
            EXPECT_TRUE(refusedWhileYielding());
        }
        EXPECT_TRUE(refusedWhileYielding());
    }
    EXPECT_FALSE(refusedWhileYielding());
    EXPECT_EQ(steps, (std::vector<std::string>{"inner forward after 1 box", "outer forward"}));
}

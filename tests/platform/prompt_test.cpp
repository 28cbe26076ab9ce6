/*
 * Checks what message and input boxes do while a scripted service stands in for a user. Each test
 * puts a ScopedScriptedPrompts on its stack; msgBox and inputBox are given no script, so they
 * reach it through the installed service, which also records the boxes in the order shown.
 */
#include <gtest/gtest.h>

#include "platform/prompt.h"

using namespace platform;

TEST(ScriptedPrompts, AnswersFromTheScriptAndRecordsWhatWasShown) {
    ScopedScriptedPrompts s;
    // Answers must be queued before the boxes are called. An input of nullopt stands apart from an
    // empty text: inputBox hands it back as nullopt, not as the proposed "7".
    s.script.pushAnswer(Answer::No);
    s.script.pushInput(std::nullopt);
    EXPECT_EQ(msgBox("Continue?", Buttons::YesNo, Icon::Question, "Continue"), Answer::No);
    EXPECT_EQ(inputBox("Value:", "Input Dialog Box", "7"), std::nullopt);
    ASSERT_EQ(s.script.shown().size(), 2u);
    EXPECT_EQ(s.script.shown()[0].title, "Continue");
    EXPECT_EQ(s.script.shown()[0].text, "Continue?");
    EXPECT_TRUE(s.script.shown()[1].isInput);
    EXPECT_EQ(s.script.shown()[1].proposed, "7");
}

TEST(ScriptedPrompts, EmptyScriptTakesTheFirstButtonAndTheProposedText) {
    ScopedScriptedPrompts s;
    EXPECT_EQ(msgBox("x", Buttons::RetryCancel), Answer::Retry);
    EXPECT_EQ(msgBox("x", Buttons::YesNoCancel), Answer::Yes);
    EXPECT_EQ(inputBox("p", "t", "abc"), std::optional<std::string>("abc"));
}

// A scripted service installed for a while gives back the one it found, also when it was
// installed inside another: the outer test's script keeps recording.
TEST(ScriptedPrompts, AScopedServicePutsBackTheServiceItFound) {
    ScopedScriptedPrompts outer;
    {
        ScopedScriptedPrompts inner;
        msgBox("inner");
        ASSERT_EQ(inner.script.shown().size(), 1u);
    }
    EXPECT_EQ(installedPromptService(), &outer.script);
    msgBox("outer");
    ASSERT_EQ(outer.script.shown().size(), 1u);
    EXPECT_EQ(outer.script.shown()[0].text, "outer");
}

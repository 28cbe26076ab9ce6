/*
 * Checks what inputDialog does to the string it is given, which serves as both proposal and
 * result. The prompt service is replaced during a test, so no real box opens. Entry, cancel and
 * failure must stay distinct.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/prompts.h"
#include "platform/prompt.h"
#include "support/restore.h"

namespace {

TEST(InputDialog, ConfirmingWithoutChangeKeepsTheValue) {
    platform::ScopedScriptedPrompts p;
    std::string v = "12.5";
    inputDialog("Give the value", v);
    EXPECT_EQ(v, "12.5");
    ASSERT_EQ(p.script.shown().size(), 1u);
    EXPECT_TRUE(p.script.shown()[0].isInput);
    EXPECT_EQ(p.script.shown()[0].title, "Input Dialog Box");
    EXPECT_EQ(p.script.shown()[0].text, "Give the value");
    EXPECT_EQ(p.script.shown()[0].proposed, "12.5");
}

TEST(InputDialog, EntryReplacesTheValueAndCancelEmptiesIt) {
    platform::ScopedScriptedPrompts p;
    // Answers are used in the order pushed; nullopt stands for Cancel.
    p.script.pushInput(std::string("7"));
    p.script.pushInput(std::nullopt);
    std::string v = "12.5";
    inputDialog("N?", v);
    EXPECT_EQ(v, "7");
    inputDialog("N?", v);
    EXPECT_EQ(v, "");
}

class FailingPrompts : public platform::PromptService {
public:
    platform::Answer message(const std::string&, const std::string&, platform::Buttons,
                             platform::Icon) override {
        throw std::runtime_error("no screen");
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        throw std::runtime_error("no screen");
    }
};

TEST(InputDialog, ABoxThatCannotBeShownLeavesTheValue) {
    FailingPrompts f;
    // Stands after f and before the switch, so it finds the earlier service and puts it back while
    // f still exists.
    const testsupport::RestoreSetting<platform::PromptService*> kept{platform::installedPromptService, platform::setPromptService};
    platform::setPromptService(&f);
    std::string v = "12.5";
    EXPECT_NO_THROW(inputDialog("N?", v));
    // Unlike Cancel, a failure does not empty the value.
    EXPECT_EQ(v, "12.5");
}

}  // namespace

#include <gtest/gtest.h>

#include <QApplication>

#include <QAbstractButton>
#include <QMessageBox>

#include "platform/prompt.h"
#include "platform/qt/qtprompts.h"
#include "support/restore.h"

TEST(QtPrompts, CanBeInstalledAndRemoved) {
    platform::PromptService* const found = platform::installedPromptService();
    {
        platform::QtPrompts qt;
        const testsupport::RestoreSetting<platform::PromptService*> kept{platform::installedPromptService,
                                                                          platform::setPromptService};
        platform::setPromptService(&qt);
        EXPECT_EQ(&platform::prompts(), &qt);
    }
    // Removed, the service found is in use again.
    EXPECT_EQ(platform::installedPromptService(), found);
}

// A box asking whether to go on with work in hand says so on its buttons: "Continue" (which
// answers as Retry) and "Cancel"; the Retry/Cancel box keeps its own captions.
TEST(QtPrompts, TheContinueCancelBoxNamesItsFirstButtonContinue) {
    struct Case {
        platform::Buttons buttons;
        QString first;
    };
    const Case cases[] = {{platform::Buttons::ContinueCancel, "&Continue"}, {platform::Buttons::RetryCancel, QString()}};
    for (const Case& c : cases) {
        const auto box = platform::QtPrompts::messageBox("Continue or Cancel DE iteration", "DE Interrupted", c.buttons,
                                                         platform::Icon::Question, nullptr);
        ASSERT_NE(box->button(QMessageBox::Retry), nullptr);
        ASSERT_NE(box->button(QMessageBox::Cancel), nullptr);
        EXPECT_EQ(box->buttons().size(), 2);
        if (!c.first.isEmpty()) EXPECT_EQ(box->button(QMessageBox::Retry)->text(), c.first);
        else EXPECT_NE(box->button(QMessageBox::Retry)->text(), "&Continue");
    }
    // Unanswered in a script, it goes on, as a Retry/Cancel box does.
    platform::ScopedScriptedPrompts prompts;
    EXPECT_EQ(platform::msgBox("x", platform::Buttons::ContinueCancel), platform::Answer::Retry);
}

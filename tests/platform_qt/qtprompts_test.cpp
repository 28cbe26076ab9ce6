#include <gtest/gtest.h>

#include <QApplication>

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

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/qtprompts.h"

TEST(QtPrompts, CanBeInstalledAndRemoved) {
    platform::QtPrompts qt;
    platform::setPromptService(&qt);
    EXPECT_EQ(&platform::prompts(), &qt);
    platform::setPromptService(nullptr);
    EXPECT_NE(&platform::prompts(), &qt);
}

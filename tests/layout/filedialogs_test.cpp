// filedialogs_test.cpp - every file dialog of the program is the dialog service's: no source
// under src/ but the service (platform/qt/dialogs.*) makes a QFileDialog or calls its static
// choosers, so that each Open dialog takes its proposal through the service's one rule (moved
// out of the program's folder by shell::proposedUserPath) and each dialog opens over the window
// whose command asked. The service's own Open dialogs pass their proposal through that rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

bool isService(const std::string& rel) { return rel == "platform/qt/dialogs.cpp" || rel == "platform/qt/dialogs.h"; }

TEST(FileDialogs, EveryFileDialogOfTheProgramIsTheServicesOwn) {
    const std::regex dialog(R"(\bQFileDialog\b|\bgetOpenFileNames?\b|\bgetSaveFileName\b|\bgetExistingDirectory\b)");
    std::vector<std::string> outside;
    int calls = 0;
    const int sources = layouttest::forEachSource(kSrc, [&](const std::string& rel, const std::string& text) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), dialog); it != std::sregex_iterator(); ++it)
            if (!isService(rel)) outside.push_back(rel + ": " + it->str());
        const std::regex open(R"(dialogs\(\)\s*\.\s*openFiles?\s*\()");
        calls += static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), open), std::sregex_iterator()));
    });
    ASSERT_GT(sources, 100);
    // The program's Open dialogs are many; each is the service's.
    EXPECT_GT(calls, 10);
    for (const std::string& o : outside) ADD_FAILURE() << o;
}

// The service's Open dialogs take their proposal through the one rule of the user's paths.
TEST(FileDialogs, TheServicesOpenDialogsTakeTheUserPathRule) {
    const std::string text = layouttest::readAll(kSrc / "platform/qt/dialogs.cpp");
    const std::regex front(R"(DialogService::openFiles?\s*\([^)]*\)\s*\{([^}]*)\})");
    int fronts = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), front); it != std::sregex_iterator(); ++it) {
        ++fronts;
        EXPECT_NE((*it)[1].str().find("userProposal("), std::string::npos) << it->str();
    }
    EXPECT_EQ(fronts, 2);
    const auto rule = text.find("QString userProposal(");
    ASSERT_NE(rule, std::string::npos);
    EXPECT_NE(text.find("shell::proposedUserPath(", rule), std::string::npos);
}

}  // namespace

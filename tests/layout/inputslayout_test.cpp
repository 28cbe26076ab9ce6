// inputslayout_test.cpp - no window writes into a run. The windows' units (the input window, the
// windows of calc/qt, fitting/qt, diffevol/qt, properties/qt, converters/qt, supmodel/qt,
// rmetools/qt, the shell and the main window) hold their settings (session/heldinputs.h): they
// neither touch the inputs of the session's run nor set its component counts; a command takes
// what they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

// A unit of a window: what the windows' library is built of.
bool windowUnit(const std::string& rel) {
    static const std::regex unit(R"(^((input|shell|windows)/[^/]+|[a-z]+/qt/.+|[a-z]+/[a-z]+/qt/.+)$)");
    return std::regex_match(rel, unit);
}

// The forms of a window working on the session's run's inputs or counts.
const std::regex& touchesTheRunsInputs() {
    static const std::regex r(
        R"(calcRun\s*\(\s*\)\s*\.\s*(inputs\b|nLargestComponents\s*=[^=]|nKeptComponents\s*=[^=])|applyComponentCount\s*\(\s*calcRun\s*\(\s*\))");
    return r;
}

std::vector<int> linesTouching(const std::string& text) {
    std::vector<int> lines;
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        const std::size_t comment = line.find("//");
        if (std::regex_search(comment == std::string::npos ? line : line.substr(0, comment), touchesTheRunsInputs()))
            lines.push_back(n);
    }
    return lines;
}

}  // namespace

// The rule itself: what it takes for a window's unit, and the forms it finds.
TEST(InputsLayout, TheRuleKnowsTheWindowsUnitsAndTheFormsOfWritingTheRun) {
    for (const char* rel : {"input/cfinput_tables.cpp", "calc/qt/frmoptions.cpp", "converters/qt/importcfpw90.cpp",
                            "properties/qt/showvector.cpp", "fitting/qt/cffitform.cpp", "shell/frmmain.cpp"})
        EXPECT_TRUE(windowUnit(rel)) << rel;
    for (const char* rel : {"input/model/ptgroups.h", "calc/rundriver.cpp", "session/heldinputs.cpp", "fitting/fitwindow.cpp"})
        EXPECT_FALSE(windowUnit(rel)) << rel;
    struct Case {
        const char* code;
        bool found;
    };
    const Case cases[] = {
        {"calcRun().inputs.useCCF = on ? -1 : 0;", true},
        {"const bool ccf = calcRun().inputs.useCCF != 0;", true},
        {"input::makeCurrentGroup(calcRun().inputs.curPtGroup, g);", true},
        {"calcRun().nLargestComponents = 3;", true},
        {"rundriver::applyComponentCount(calcRun(), componentCount());", true},
        {"holdInput([on](RunInputs& in) { in.useCCF = on ? -1 : 0; });", false},
        {"const bool ccf = heldInputs().useCCF != 0;", false},
        {"if (calcRun().nLargestComponents == 3) {", false},
        {"// calcRun().inputs.useCCF = 0 was written here", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!linesTouching(c.code).empty(), c.found) << c.code;
}

TEST(InputsLayout, NoWindowTouchesTheInputsOfTheSessionsRun) {
    std::vector<std::string> offending;
    int units = 0;
    layouttest::forEachSource(kSrc, [&](const std::string& rel, const std::string& text) {
        if (!windowUnit(rel)) return;
        ++units;
        for (int line : linesTouching(text)) offending.push_back(rel + ":" + std::to_string(line));
    });
    ASSERT_GT(units, 40);
    std::ostringstream list;
    for (const std::string& o : offending) list << "\n  " << o;
    EXPECT_TRUE(offending.empty()) << "A window holds its settings (holdInput, heldInputs) and a command takes them, "
                                      "but these places work on the session's run's inputs:"
                                   << list.str();
}

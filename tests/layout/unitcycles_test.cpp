// unitcycles_test.cpp - the include cycles between the units of src/ (a header with the sources
// that define it, tests/layout/unitgraph.h): the windows ask the main window and each other
// through narrow headers, so no window unit lies on a cycle. Failures name every unit of a cycle
// and the include lines that close it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "layout/unitgraph.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

// The windows' folders: any qt folder, windows, shell and input itself (input/model is plain).
bool windowUnit(const std::string& unit) {
    const fs::path folder = fs::path(unit).parent_path();
    if (folder.empty()) return false;
    for (const auto& part : folder)
        if (part == "qt") return true;
    const std::string top = folder.begin()->string();
    return top == "windows" || top == "shell" || folder == "input";
}

bool onAWindowCycle(const std::vector<std::string>& component) {
    for (const auto& u : component)
        if (windowUnit(u)) return true;
    return false;
}

// A scratch source tree, removed at the end of the test.
struct ScratchTree {
    fs::path root;
    ScratchTree() {
        root = testsupport::makeScratchFolder("unitcycles");
    }
    ~ScratchTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& file, const std::string& text) const {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    }
};

}  // namespace

// A source without a header of its own name is part of the header whose declarations it
// defines: a cycle closed only through such a source is found, and a main() whose comment
// names another header's function stays a unit of its own.
TEST(UnitCycles, ASourceWithoutAHeaderOfItsNameBelongsToTheHeaderItDefines) {
    struct Case {
        const char* name;
        bool moreIncludesTool;  // form_more.cpp includes b/tool.h
        std::vector<std::vector<std::string>> cycles;
    };
    const Case cases[] = {
        {"closed through the headerless source", true, {{"a/form", "b/tool"}}},
        {"open", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree tree;
        tree.write("a/form.h", "#pragma once\nclass Form {\npublic:\n    void run();\n    void stop();\n};\n");
        tree.write("a/form.cpp", "#include \"a/form.h\"\n\nvoid Form::stop() {}\n");
        tree.write("a/form_more.cpp", std::string("#include \"a/form.h\"\n") + (c.moreIncludesTool ? "#include \"b/tool.h\"\n" : "") +
                                          "\nvoid Form::run() {}\n");
        tree.write("b/tool.h", "#pragma once\n// Called by main() first.\nvoid tool();\n");
        tree.write("b/tool.cpp", "#include \"b/tool.h\"\n#include \"a/form.h\"\n\nvoid tool() { Form().stop(); }\n");
        tree.write("main.cpp", "#include \"b/tool.h\"\n\nint main() {\n    tool();\n}\n");
        const auto t = unitgraph::read(tree.root);
        EXPECT_EQ(t.unitOf.at("a/form_more.cpp"), "a/form");
        EXPECT_EQ(t.unitOf.at("main.cpp"), "main");
        EXPECT_EQ(unitgraph::cycles(unitgraph::graph(t)), c.cycles);
    }
}

// A header of declarations alone is part of the unit whose source defines its functions: a
// cycle of calls closed through such a header is found; a header with inline bodies, or one
// whose functions no includer defines, stays a unit of its own.
TEST(UnitCycles, AHeaderOfDeclarationsBelongsToTheUnitThatDefinesThem) {
    struct Case {
        const char* name;
        bool formCallsCommand;  // a/form.cpp includes c/cmd.h
        std::vector<std::vector<std::string>> cycles;
    };
    const Case cases[] = {
        {"closed through the declarations", true, {{"a/form", "c/cmd"}}},
        {"open", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree tree;
        tree.write("a/form.h", "#pragma once\nclass Form {\npublic:\n    void run();\n};\n");
        tree.write("a/form.cpp", std::string("#include \"a/form.h\"\n#include \"b/link.h\"\n") +
                                     (c.formCallsCommand ? "#include \"c/cmd.h\"\n" : "") +
                                     "\nvoid Form::run() {}\n\nnamespace link {\n\nbool open() { return true; }\n"
                                     "std::string name(int n) {\n    return {};\n}\n\n}  // namespace link\n");
        tree.write("b/link.h", "#pragma once\n#include <string>\nnamespace link {\n// Opens the form.\nbool open();\n"
                               "std::string name(int n);\n}  // namespace link\n");
        tree.write("b/inline.h", "#pragma once\ninline bool open() { return false; }\nbool name(int n);\n");
        tree.write("c/cmd.h", "#pragma once\nvoid cmd();\n");
        tree.write("c/cmd.cpp", "#include \"c/cmd.h\"\n#include \"b/link.h\"\n#include \"b/inline.h\"\n\nvoid cmd() { link::open(); }\n");
        const auto t = unitgraph::read(tree.root);
        EXPECT_EQ(t.unitOf.at("b/link.h"), "a/form");
        EXPECT_EQ(t.unitOf.at("b/inline.h"), "b/inline");
        EXPECT_EQ(unitgraph::cycles(unitgraph::graph(t)), c.cycles);
    }
}

// The finder reads the sources as they are laid out: the input window's sources are the input
// window's unit, the fitting window's commands the fitting window's, the program's main() its own.
TEST(UnitCycles, ReadsTheUnitsOfTheSources) {
    const auto t = unitgraph::read(kSrc);
    EXPECT_EQ(t.unitOf.at("input/cfinput_tables.cpp"), "input/cfinputform");
    EXPECT_EQ(t.unitOf.at("fitting/qt/fitcommands.cpp"), "fitting/qt/cffitform");
    EXPECT_EQ(t.unitOf.at("calc/complexcf_main.cpp"), "calc/complexcf");
    EXPECT_EQ(t.unitOf.at("shell/main.cpp"), "shell/main");
    EXPECT_EQ(t.unitOf.at("calc/qt/inputwindowlink.h"), "input/cfinputform");
    // Every cycle, for the record (the plain libraries' ones lie inside one folder each; the
    // folders themselves include each other round none, IncludeLayout.PlainFoldersIncludeEachOtherRoundNoCycle).
    const auto g = unitgraph::graph(t);
    for (const auto& c : unitgraph::cycles(g)) std::cout << "unit cycle:" << unitgraph::describe(t, g, c) << "\n";
}

// The main window, the Log Book, the documents, the start-up and the windows lie on no cycle: a
// window asks the main window through windows/windowaccess.h, the program's folder and switches
// through shell/programinfo.h, and the input window and the fitting window are lent the windows
// above them (the MOLCAS and superposition-model windows, the differential evolution) by those
// windows' own units; neither header includes a window. The run commands and the options window
// read the input window through calc/qt/inputwindowlink.h, which the input window defines and so
// counts as the input window's (its Run button calls the run commands they lend it), and the
// state window's header declares the installer of its transition panel, which the panel defines.
TEST(UnitCycles, TheWindowsIncludeEachOtherRoundNoCycle) {
    const auto t = unitgraph::read(kSrc);
    const auto g = unitgraph::graph(t);
    const auto found = unitgraph::cycles(g);
    std::set<std::string> onCycle;
    for (const auto& c : found) onCycle.insert(c.begin(), c.end());
    for (const char* u : {"shell/frmmain", "shell/display", "shell/frmdocument", "shell/startup", "shell/commandline",
                          "shell/programinfo", "windows/toolcommands", "windows/windowaccess", "fitting/qt/cffitform",
                          "diffevol/qt/diffevolution", "supmodel/qt/smform", "converters/qt/molcasform",
                          "converters/qt/wien2kform", "properties/qt/chartform", "rmetools/qt/rmecommands",
                          "input/cfinputform", "calc/qt/runcommands", "calc/qt/frmoptions",
                          "properties/qt/showvector", "properties/qt/transitionpanel"})
        EXPECT_FALSE(onCycle.count(u)) << u << " lies on a cycle";
    for (const auto& c : found)
        EXPECT_FALSE(onAWindowCycle(c)) << "windows include each other round a cycle:" << unitgraph::describe(t, g, c);
}

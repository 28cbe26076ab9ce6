// tempfolderlayout_test.cpp - no file of a fixed or guessable name in a shared folder: the
// system's temporary folder (and /var/tmp, /dev/shm) is named in src/ and tests/ only by the
// few places listed below, each of which makes a file or folder there exclusively under a
// name nobody can know first (mkstemp, mkdtemp) or only reads it. Everything else, the tests'
// files above all, lives in a folder of its own (tests/support/scratchdir.h): two test programs
// running at once (ctest -j), or another user's files or links in the shared folder, never meet
// a test's or the program's files so. Failures name every place as file:line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(TESSALIN_SOURCE_DIR);

// One way of naming a shared folder in the code.
struct Form {
    const char* name;
    const char* hint;  // a text every such place holds (judged before the pattern)
    std::regex pattern;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"the system's temporary folder", "temp_directory_path", std::regex(R"(\btemp_directory_path\s*\()")},
        {"the system's temporary folder", "QDir::temp", std::regex(R"(\bQDir::temp(Path)?\s*\()")},
        {"the system's temporary folder", "TempLocation", std::regex(R"(\bQStandardPaths::TempLocation\b)")},
        {"the system's temporary folder", "TempDir", std::regex(R"(\btesting::TempDir\s*\()")},
        {"the system's temporary folder", "TMPDIR", std::regex(R"(getenv\s*\(\s*"TMPDIR"\s*\))")},
        {"the system's temporary folder", "tmp", std::regex(R"(\b(P_tmpdir|tmpnam|tempnam)\b)")},
        {"a shared folder by its name", "/", std::regex(R"("(/tmp|/var/tmp|/dev/shm)(/[^"]*)?")")},
    };
    return f;
}

// The places that may name a shared folder, and why.
struct Allowed {
    const char* file;  // relative to the source tree
    const char* form;  // a Form's name
    const char* why;
};
const Allowed kAllowed[] = {
    {"tests/support/scratchdir.h", "the system's temporary folder",
     "the tests' own folders: made there by mkdtemp, a new name nobody knows, mode 0700"},
    {"tests/support/scratchdir.h", "a shared folder by its name", "/tmp where the system names no temporary folder"},
    {"src/platform/paths.cpp", "the system's temporary folder",
     "the solvers' scratch files, each made there by mkstemp; the data folder of a user without a home, "
     "taken only when it is the user's own (mode 0700, owner checked)"},
    {"src/platform/paths.cpp", "a shared folder by its name", "/tmp where the system names no temporary folder"},
    {"tests/fuzz/fuzztargets.cpp", "a shared folder by its name",
     "a memory file system as the parent of a folder made by mkdtemp"},
    {"tests/platform/xlsxfaults_test.cpp", "a shared folder by its name",
     "a file system the test mounts over /tmp in a mount namespace of its own; /var/tmp as the parent of a "
     "folder made by mkdtemp"},
    {"tests/core/hermitianeigen_test.cpp", "the system's temporary folder",
     "TMPDIR kept aside while it names a folder of the test's own, and put back"},
    {"tests/windows/windows_test.cpp", "the system's temporary folder",
     "read only: a print leaves nothing in the shared folder"},
    {"tests/properties_qt/statewindow_commands_test.cpp", "the system's temporary folder",
     "read only: a print leaves nothing in the shared folder"},
    {"tests/fitting/tablefiles_test.cpp", "a shared folder by its name", "a name the sanitiser shortens, never made"},
    {"tests/intensities/panelrules_test.cpp", "a shared folder by its name", "a path shown in a table's heading, never made"},
    {"tests/platform_qt/dialogs_test.cpp", "a shared folder by its name", "a scripted answer of a dialog, never made"},
    {"tests/platform_qt/launcher_test.cpp", "a shared folder by its name", "an odd path quoted for a shell, never made"},
    {"tests/layout/tempfolderlayout_test.cpp", "the system's temporary folder", "the rule's own cases"},
    {"tests/layout/tempfolderlayout_test.cpp", "a shared folder by its name", "the rule's own cases"},
    {"tests/layout/writerlayout_test.cpp", "the system's temporary folder", "the writer rule's own cases"},
};

bool allowed(const std::string& file, const std::string& form) {
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return file == a.file && form == a.form; });
}

// The text without its comments (a comment may name /tmp); string literals are kept.
std::string withoutComments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            if (c == '"' && i > 0 && s[i - 1] == 'R') {
                const std::size_t open = s.find('(', i);
                const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = s.find(close, open);
                const std::size_t stop = end == std::string::npos ? s.size() : end + close.size();
                out.append(s, i, stop - i);
                i = stop - 1;
                continue;
            }
            out += c;
            for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i) {
                out += s[i];
                if (s[i] == '\\' && i + 1 < s.size()) out += s[++i];
            }
            if (i < s.size()) out += s[i];
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            if (i < s.size()) out += '\n';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            for (i += 2; i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'); ++i)
                if (s[i] == '\n') out += '\n';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

struct Place {
    int line = 0;
    std::string form;
    std::string text;
};

std::vector<Place> placesIn(const std::string& source) {
    const std::string s = withoutComments(source);
    std::vector<Place> found;
    std::istringstream lines(s);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        std::string lastForm;
        for (const Form& f : forms()) {
            if (f.name == lastForm || line.find(f.hint) == std::string::npos || !std::regex_search(line, f.pattern))
                continue;
            const std::size_t first = line.find_first_not_of(" \t");
            found.push_back({n, f.name, line.substr(first == std::string::npos ? 0 : first, 120)});
            lastForm = f.name;
        }
    }
    return found;
}

}  // namespace

TEST(TempFolderLayout, TheRuleFindsEveryWayOfNamingASharedFolder) {
    struct Case {
        const char* code;
        const char* form;  // "" when no shared folder is named
    };
    const Case cases[] = {
        {"auto p = std::filesystem::temp_directory_path() / \"x.txt\";", "the system's temporary folder"},
        {"fs::path t = fs::temp_directory_path(ec);", "the system's temporary folder"},
        {"const QString p = QDir::temp().filePath(\"~tmpfile.txt\");", "the system's temporary folder"},
        {"QTemporaryFile f(QDir::tempPath() + \"/x\");", "the system's temporary folder"},
        {"auto d = QStandardPaths::writableLocation(QStandardPaths::TempLocation);", "the system's temporary folder"},
        {"std::string f = testing::TempDir() + \"a.txt\";", "the system's temporary folder"},
        {"const char* t = std::getenv(\"TMPDIR\");", "the system's temporary folder"},
        {"m->grab().save(\"/tmp/tessalin-main.png\");", "a shared folder by its name"},
        {"char dir[] = \"/var/tmp/x-XXXXXX\";", "a shared folder by its name"},
        {"fs::path base(\"/dev/shm\");", "a shared folder by its name"},
        {"const std::string p = \"/tmpfiles/a\";", ""},
        {"// writes /tmp/x.png\nint a = 1;", ""},
        {"/* QDir::tempPath() */ int b = 2;", ""},
        {"const testsupport::ScratchDir dir(\"hamprint\");", ""},
    };
    for (const Case& c : cases) {
        const std::vector<Place> found = placesIn(c.code);
        if (std::string(c.form).empty()) {
            EXPECT_TRUE(found.empty()) << c.code << "\n  found: " << (found.empty() ? "" : found[0].form);
        } else {
            ASSERT_EQ(found.size(), 1u) << c.code;
            EXPECT_EQ(found[0].form, c.form) << c.code;
        }
    }
}

TEST(TempFolderLayout, NoSourceOrTestNamesASharedFolderButTheListedPlaces) {
    std::vector<std::string> offending;
    int sources = 0;
    for (const char* top : {"src", "tests"}) {
        sources += layouttest::forEachSource(kRoot / top, [&](const std::string& rel, const std::string& text) {
            const std::string file = std::string(top) + "/" + rel;
            for (const Place& p : placesIn(text))
                if (!allowed(file, p.form)) offending.push_back(file + ":" + std::to_string(p.line) + ": " + p.form + ": " + p.text);
        });
    }
    ASSERT_GT(sources, 200);
    std::ostringstream list;
    for (const std::string& o : offending) list << "\n  " << o;
    EXPECT_TRUE(offending.empty()) << "A file in a shared folder has a name another program or user can know or take "
                                      "first: a test's files go in a testsupport::ScratchDir of their own, the "
                                      "program's in memory or beside their target. These places name a shared "
                                      "folder:"
                                   << list.str();
}

// Each place allowed still names a shared folder so (an entry that no longer applies is removed).
TEST(TempFolderLayout, EveryAllowedPlaceStillNamesTheFolderAsListed) {
    for (const Allowed& a : kAllowed) {
        const fs::path p = kRoot / a.file;
        ASSERT_TRUE(fs::exists(p)) << a.file;
        const std::vector<Place> found = placesIn(layouttest::readAll(p));
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Place& o) { return o.form == a.form; }))
            << a.file << " no longer names " << a.form << " (" << a.why << ")";
    }
}

// The user's data folder (the catalogues of saved files) is shared by every program of the user,
// the tests included: each test program is built with a data folder of its own
// (tests/support/owndatafolder.cpp), so that no test adds to the catalogues of the person
// running it, nor meets another test program's catalogue. Every test program the build makes
// (an add_executable of a test_ target) takes it.
TEST(TempFolderLayout, EveryTestProgramHasADataFolderOfItsOwn) {
    int programs = 0;
    std::vector<std::string> without;
    for (const fs::path& f : {kRoot / "cmake" / "TessalinModule.cmake", kRoot / "tests" / "CMakeLists.txt"}) {
        const std::string text = layouttest::readAll(f);
        static const std::regex made(R"(add_executable\s*\(\s*(test_[^\s)]*)([^)]*)\))");
        for (std::sregex_iterator it(text.begin(), text.end(), made), end; it != end; ++it) {
            ++programs;
            if ((*it)[2].str().find("support/owndatafolder.cpp") == std::string::npos)
                without.push_back(f.filename().string() + ": " + (*it)[1].str());
        }
    }
    EXPECT_GE(programs, 3);
    std::ostringstream list;
    for (const std::string& w : without) list << "\n  " << w;
    EXPECT_TRUE(without.empty()) << "These test programs would write into the user's own data folder:" << list.str();
}

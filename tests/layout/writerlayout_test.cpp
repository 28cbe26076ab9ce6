// writerlayout_test.cpp - every file the program writes goes through its one atomic writer: no
// source under src/ opens a file for writing itself (a QFile opened to write, a picture or a PDF
// written to a path, fopen with "w" or "a", an output stream, open() with O_WRONLY, O_RDWR or
// O_CREAT, a library or a copy writing a path), except the writer itself and the few places
// listed below with their reason. Failures name every offending statement as file:line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

// One way of opening a file for writing, told by the statement that does it.
struct Form {
    const char* name;
    const char* hint;  // a text every such statement holds (judged before the pattern, which is slower)
    std::regex statement;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"a QFile opened to write", "QIODevice::", std::regex(R"(QIODevice::(WriteOnly|ReadWrite|Append))")},
        {"a QFile opened to write", "QFile::", std::regex(R"(QFile::(WriteOnly|ReadWrite|Append))")},
        // A picture saved to a device (`save(&buffer, ...)`) stays in memory.
        {"a picture written to a path", "save", std::regex(R"(\.save\s*\(\s*[^&\s)])")},
        {"a picture writer on a path", "QImageWriter", std::regex(R"(\bQImageWriter\b\s*\w*\s*[({]\s*[^&\s)}])")},
        {"a PDF writer on a path", "QPdfWriter", std::regex(R"(\bQPdfWriter\b\s*\w*\s*[({]\s*[^&\s)}])")},
        {"a printer writing a file", "setOutputFileName", std::regex(R"(\bsetOutputFileName\s*\()")},
        {"Qt's own saving file", "QSaveFile", std::regex(R"(\bQSaveFile\b)")},
        {"Qt's own saving file", "QTextDocumentWriter", std::regex(R"(\bQTextDocumentWriter\b)")},
        // The mode is a literal of mode letters only ("wb", "a", "r+").
        {"fopen to write", "open", std::regex(R"(\bf(re)?open\s*\([^;]*"[rwabxe+]*[wa+][rwabxe+]*")")},
        {"an output stream", "stream", std::regex(R"(\b(ofstream|fstream)\b)")},
        {"an output stream", "ios", std::regex(R"(\bios(_base)?::(out|app|trunc)\b)")},
        {"open() to write", "O_", std::regex(R"(\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b)")},
        {"open() to write", "creat", std::regex(R"(\bcreat\s*\()")},
        {"open() to write", "temp", std::regex(R"(\bmk(o|s|os)?temps?\s*\()")},
        {"a file copied to a path", "copy", std::regex(R"(\bQFile::copy\s*\(|\b(fs|filesystem)::copy(_file)?\s*\()")},
        {"a library writing a path", "workbook_new", std::regex(R"(\bworkbook_new(_opt)?\s*\()")},
        {"a file cut in place", "truncate", std::regex(R"(\bf?truncate\s*\()")},
        {"a file cut in place", "resize_file", std::regex(R"(\bresize_file\s*\()")},
        {"a temporary file of Qt's", "QTemporaryFile", std::regex(R"(\bQTemporaryFile\b)")},
    };
    return f;
}

// The places that may write a file themselves, and why.
struct Allowed {
    const char* file;  // relative to src/
    const char* form;  // a Form's name
    const char* why;
};
const Allowed kAllowed[] = {
    {"platform/atomicfile.cpp", "open() to write", "the one atomic writer: its temporaries beside the target"},
    {"platform/atomicfile.cpp", "a file cut in place",
     "the one atomic writer: a file whose owner a rename would not keep, written over after a copy of it is made"},
    {"platform/xlsx.cpp", "a library writing a path", "the workbook library writes the atomic writer's own temporary"},
    {"states/runfiles.cpp", "fopen to write",
     "the run's own outputs: a device (nul:, /dev/null) and an appended file; a whole file by the atomic writer's temporary"},
    {"platform/paths.cpp", "open() to write", "scratch files of the solvers in the temporary folder, never a file of the user's"},
    {"platform/qt/dialogs.cpp", "a printer writing a file",
     "a print to a file goes to the atomic writer's temporary beside it (PrintJob), put in place when checked "
     "whole; the tests' scripted print dialog names the file"},
};

bool allowed(const std::string& file, const std::string& form) {
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return file == a.file && form == a.form; });
}

// Whether only blanks stand before position `i` on its line.
bool startsLine(const std::string& s, std::size_t i) {
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
    return i == 0 || s[i - 1] == '\n';
}

// The text of a source without its comments and its preprocessor lines (an #include of
// <fstream> opens nothing); string literals are kept (fopen's mode is one).
std::string withoutComments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '#' && startsLine(s, i)) {
            while (i < s.size() && s[i] != '\n') ++i;
            if (i < s.size()) out += '\n';
            continue;
        }
        if (c == '"' || c == '\'') {
            // A raw string R"(...)" holds no escapes.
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
            for (++i; i < s.size() && s[i] != c; ++i) {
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

// A statement that opens a file for writing: where it starts and how it does it.
struct Opening {
    int line = 0;
    std::string form;
    std::string text;
};

// The statements of `source` (split at ; { and }) that open a file for writing. A QBuffer
// opened to write is memory, not a file.
std::vector<Opening> openingsIn(const std::string& source) {
    const std::string s = withoutComments(source);
    std::vector<std::string> buffers;
    static const std::regex buffer(R"(\bQBuffer\s+(\w+))");
    for (std::sregex_iterator it(s.begin(), s.end(), buffer), end; it != end; ++it) buffers.push_back((*it)[1]);
    std::vector<Opening> found;
    int line = 1;
    std::size_t start = 0;
    int startLine = 1;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        const bool end = i == s.size() || s[i] == ';' || s[i] == '{' || s[i] == '}';
        if (!end) {
            if (s[i] == '\n') {
                ++line;
                if (s.find_first_not_of(" \t\r\n", start) >= i) startLine = line;
            }
            continue;
        }
        const std::string statement = s.substr(start, i - start);
        std::string lastForm;
        for (const Form& f : forms()) {
            if (f.name == lastForm) continue;  // one report of a form per statement
            if (statement.find(f.hint) == std::string::npos || !std::regex_search(statement, f.statement)) continue;
            static const std::regex opened(R"((\w+)\s*(\.|->)\s*open\s*\()");
            std::smatch m;
            if (std::string(f.name) == "a QFile opened to write" && std::regex_search(statement, m, opened) &&
                std::find(buffers.begin(), buffers.end(), m[1].str()) != buffers.end())
                continue;
            std::string shown = statement.substr(statement.find_first_not_of(" \t\r\n") == std::string::npos
                                                     ? 0
                                                     : statement.find_first_not_of(" \t\r\n"));
            std::replace(shown.begin(), shown.end(), '\n', ' ');
            found.push_back({startLine, f.name, shown.substr(0, 120)});
            lastForm = f.name;
        }
        start = i + 1;
        startLine = line;
    }
    return found;
}

using layouttest::readAll;

}  // namespace

// The rule itself: each form of opening a file for writing is found, also over several lines,
// and what only reads, or writes into memory, is not.
TEST(WriterLayout, TheRuleFindsEveryFormOfOpeningAFileForWriting) {
    struct Case {
        const char* code;
        const char* form;  // "" when nothing opens a file for writing
        int line;          // the line the statement found starts on
    };
    const Case cases[] = {
        {"QFile f(path);\nif (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;", "a QFile opened to write", 2},
        {"QFile f(path); f.open(QFile::Append);", "a QFile opened to write", 1},
        {"QFile f(path); f.open(QIODevice::ReadOnly);", "", 0},
        {"QBuffer buf(&bytes);\nbuf.open(QIODevice::WriteOnly);", "", 0},
        {"if (!img.save(f, \"PNG\")) failure = x;", "a picture written to a path", 1},
        {"pm.toImage().save(&buf, \"PNG\");", "", 0},
        {"QImageWriter w(path, \"png\");", "a picture writer on a path", 1},
        {"QPdfWriter pdf(f);", "a PDF writer on a path", 1},
        {"QPdfWriter pdf(&buffer);", "", 0},
        {"int n = 0;\nauto* w = new QPdfWriter(\n    fileName);", "a PDF writer on a path", 2},
        {"printer.setOutputFileName(name);", "a printer writing a file", 1},
        {"QSaveFile out(path);", "Qt's own saving file", 1},
        {"std::FILE* f = std::fopen(p.c_str(), append ? \"ab\" : \"wb\");", "fopen to write", 1},
        {"FILE* f = fopen(p, \"r+\");", "fopen to write", 1},
        {"std::FILE* f = std::fopen(\"/proc/self/statm\", \"r\");", "", 0},
        {"std::ofstream f(path, std::ios::binary | std::ios::trunc);", "an output stream", 1},
        {"std::ifstream in(path, std::ios::binary);", "", 0},
        {"int a = 1;\n\nconst int fd = ::open(name.c_str(),\n    O_WRONLY | O_CREAT | O_EXCL, 0666);", "open() to write", 3},
        {"const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);", "", 0},
        {"int fd = ::mkstemp(buf.data());", "open() to write", 1},
        {"QFile::copy(a, b);", "a file copied to a path", 1},
        {"fs::copy_file(a, b, ec);", "a file copied to a path", 1},
        {"lxw_workbook* wb = workbook_new(tmp.c_str());", "a library writing a path", 1},
        {"if (::ftruncate(fd, 0) != 0) return;", "a file cut in place", 1},
        {"fs::resize_file(p, 10);", "a file cut in place", 1},
        {"QTemporaryFile stage(QDir::tempPath() + \"/x\");", "a temporary file of Qt's", 1},
        {"// img.save(f, \"PNG\") wrote in place\nint x = 1;", "", 0},
        {"/* std::ofstream f(p); */ int y = 2;", "", 0},
        {"#include <fstream>\n  #include <QSaveFile>\nint z = 3;", "", 0},
        {"const char* s = \"a QFile opened with QIODevice::ReadOnly\";", "", 0},
    };
    for (const Case& c : cases) {
        const std::vector<Opening> found = openingsIn(c.code);
        if (std::string(c.form).empty()) {
            EXPECT_TRUE(found.empty()) << c.code << "\n  found: " << (found.empty() ? "" : found[0].form);
        } else {
            ASSERT_EQ(found.size(), 1u) << c.code;
            EXPECT_EQ(found[0].form, c.form) << c.code;
            EXPECT_EQ(found[0].line, c.line) << c.code;
        }
    }
}

TEST(WriterLayout, NoSourceOpensAFileForWritingButTheAtomicWriter) {
    std::vector<std::string> offending;
    const int sources = layouttest::forEachSource(kSrc, [&](const std::string& rel, const std::string& text) {
        for (const Opening& o : openingsIn(text))
            if (!allowed(rel, o.form)) offending.push_back(rel + ":" + std::to_string(o.line) + ": " + o.form + ": " + o.text);
    });
    ASSERT_GT(sources, 100);
    std::ostringstream list;
    for (const std::string& o : offending) list << "\n  " << o;
    EXPECT_TRUE(offending.empty()) << "Every file is written through platform::writeFileAtomically (or saveThroughTemp), "
                                      "but these statements open a file for writing themselves:"
                                   << list.str();
}

// Each place allowed still opens a file so (an entry that no longer applies is removed, so that
// the list stays the list of real exceptions).
TEST(WriterLayout, EveryAllowedPlaceStillWritesAsListed) {
    for (const Allowed& a : kAllowed) {
        const fs::path p = kSrc / a.file;
        ASSERT_TRUE(fs::exists(p)) << a.file;
        const std::vector<Opening> found = openingsIn(readAll(p));
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Opening& o) { return o.form == a.form; }))
            << a.file << " no longer has " << a.form << " (" << a.why << ")";
    }
}

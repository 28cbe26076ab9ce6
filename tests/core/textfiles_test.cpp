/*
 * Exercises the text-file layer on real files and on byte strings: printing line by line,
 * rewriting line ends, checking bytes, reading within a size bound, and wording exceptions.
 * Fixture tests work in a scratch folder created before and removed after each one, with input and
 * results passed in binary mode so that CR and LF compare exactly. A recording printer collects
 * printed lines, and scripted prompts collect message boxes; these must be installed before the
 * call that may raise one. The other tests need no folder and call the functions directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/textfiles.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

class RecordingPrinter : public LinePrinter {
public:
    void printLine(const std::string& line) override {
        // Throwing before push_back means that a line reading "fail" is not recorded, so a test
        // can tell a skipped line from a printed one.
        if (line == "fail") throw std::runtime_error("printer jam");
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

class TextFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeScratchFolder("textfiles");
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing, so
        // cleanup cannot turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = (dir / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. An existing file of that name is truncated.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir;
};

TEST_F(TextFilesTest, PrintTextFilePrintsEachLineAndSplitsQuotedFields) {
    // Covers three line endings at once: CR LF, LF and none. The quoted line arrives as a single
    // printLine call whose text holds three lines, with the quotes kept and the commas gone.
    std::string p = write("t.txt", "first\r\n\"a\",\"b\",\"c\"\nlast");
    RecordingPrinter pr;
    printTextFile(p, pr);
    EXPECT_EQ(pr.lines, (std::vector<std::string>{"first", "\"a\"\n\"b\"\n\"c\"", "last"}));
}

TEST_F(TextFilesTest, PrintTextFileOfAMissingFilePrintsNothing) {
    RecordingPrinter pr;
    printTextFile((dir / "missing.txt").string(), pr);
    printTextFile(dir.string(), pr);  // a folder is no file
    EXPECT_TRUE(pr.lines.empty());
}

TEST_F(TextFilesTest, PrintTextFileSkipsALineThatFailsToPrint) {
    // The exception from the second line must neither leave printTextFile nor end its loop, since
    // "b" is still expected.
    std::string p = write("t.txt", "a\nfail\nb\n");
    RecordingPrinter pr;
    printTextFile(p, pr);
    EXPECT_EQ(pr.lines, (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextFilesTest, ConvertToCrLf) {
    platform::ScopedScriptedPrompts prompts;
    std::string src = write("src.txt", "a\nb\n");
    std::string dst = (dir / "dst.txt").string();
    // A third argument of 1 writes CR LF and 0 writes LF. A fourth argument of 0 keeps the source,
    // while -1 deletes it once the output is written.
    convertLineEnds(src, dst, 1, 0);
    EXPECT_EQ(read(dst), "a\r\nb\r\n");
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(TextFilesTest, ConvertToLfAndDeleteTheSource) {
    platform::ScopedScriptedPrompts prompts;
    std::string src = write("src.txt", "a\r\nb\r\n");
    // The old destination is longer than the result, so leftover bytes would show if the file were
    // overwritten without being truncated.
    std::string dst = write("dst.txt", "an older and much longer file\n");
    convertLineEnds(src, dst, 0, -1);
    EXPECT_EQ(read(dst), "a\nb\n");
    EXPECT_FALSE(fs::exists(src));
}

TEST_F(TextFilesTest, ConvertKeepsOtherBytesAndLineEndings) {
    std::string src = write("src.txt", "x\ty\r\n\r\nlast");
    std::string dst = (dir / "dst.txt").string();
    convertLineEnds(src, dst, 0, 0);
    // LF mode gives "last" a line end that the source lacks; the CR LF call below leaves it
    // unterminated.
    EXPECT_EQ(read(dst), "x\ty\n\nlast\n");
    // A line already ending in CR LF keeps one CR LF in CR LF mode.
    convertLineEnds(src, dst, 1, 0);
    EXPECT_EQ(read(dst), "x\ty\r\n\r\nlast");
    std::string same = write("same.txt", "p\nq\n");
    // With one path for both, the source must be taken in before the output replaces it, or lines
    // would be lost.
    convertLineEnds(same, same, 1, 0);  // in place
    EXPECT_EQ(read(same), "p\r\nq\r\n");
}

TEST_F(TextFilesTest, ConvertFailureIsReportedInAMessageBox) {
    platform::ScopedScriptedPrompts prompts;
    convertLineEnds((dir / "missing.txt").string(), (dir / "out.txt").string(), 1, -1);
    // ASSERT stops here on an empty list, because the next line indexes its first entry.
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const auto& box = prompts.script.shown()[0];
    EXPECT_EQ(box.buttons, platform::Buttons::OK);
    EXPECT_EQ(box.title, "Tessalin");
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(box.text.rfind("Error: ", 0), 0u);
    EXPECT_NE(box.text.find("\nNumber: 53"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));

    std::string src = write("src.txt", "a\n");
    convertLineEnds(src, (dir / "no such folder" / "out.txt").string(), 1, -1);
    // The same prompts object is still recording, so the second box is appended. The delete flag
    // was -1 here too: the source survives because deletion depends on a successful write.
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_NE(prompts.script.shown()[1].text.find("Number: 75"), std::string::npos);
    EXPECT_TRUE(fs::exists(src));  // nothing deleted after a failed write
}

}  // namespace

// What the readers of text files take and refuse: control bytes name their line and column,
// an empty file (a byte-order mark alone included) is called empty, UTF-8 and Latin-1 letters
// pass.
TEST(TextFileBytes, ControlBytesAndEmptyFilesAreNamed) {
    // An empty problem means the bytes are accepted. Strings holding a NUL are built with a
    // length, since a plain literal would end there. Columns restart after each line end: the NUL
    // after the seven characters "F^2 730" is in column 8. The byte 0x7F is not refused, so the
    // ELF case is stopped by \x02 in column 5.
    struct Case {
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"", "The file is empty."},
        {"\xEF\xBB\xBF", "The file is empty."},
        {"title\r\nF^2 730", ""},
        {"\xEF\xBB\xBFW.T. Carnall\r\n", ""},
        {"Er\xC2\xB3\xE2\x81\xBA in Y\xE2\x82\x82O\xE2\x82\x83 \xE9t\xE9\ta\r", ""},   // UTF-8, Latin-1, tab
        {std::string("title\r\nF^2 730\0" "18\r\n", 18), "Line 2 holds the control byte \\x00 (column 8): this is not a text file."},
        {std::string("a\rb\rc\x1a", 6), "Line 3 holds the control byte \\x1A (column 2): this is not a text file."},
        {"a\n\n\x7f" "ELF\x02\x01", "Line 3 holds the control byte \\x02 (column 5): this is not a text file."},
        {"x\r\n\r\n\x0c", "Line 3 holds the control byte \\x0C (column 1): this is not a text file."},
    };
    for (const Case& c : cases) EXPECT_EQ(core::textFileProblem(c.bytes), c.problem) << core::plainText(c.bytes);
}

TEST(TextFileBytes, ByteOrderMarkLineEndsAndTrailingBlankLines) {
    EXPECT_EQ(core::plainText("\xEF\xBB\xBF" "a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(core::plainText("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");   // only at the start
    // CR CR LF (a CR LF file copied through a text-mode conversion) ends one line; lone CRs each end one.
    EXPECT_EQ(core::plainText("a\r\r\nb\r\rc"), "a\nb\n\nc");
    EXPECT_EQ(core::textFileProblem(std::string("a\r\r\nb\r\rc\0", 9)), "Line 4 holds the control byte \\x00 (column 2): this is not a text file.");
    // Trailing lines of only blanks and tabs are dropped, while leading empty lines and the blanks
    // after "x" stay. The million line ends must shrink to nothing as well.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"\n\nx  \r\n \t\r\n\r\n\n   ", {"", "", "x  "}},
        {"a\r\n" + std::string(1000000, '\n'), {"a"}},
        {" \t\r\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(core::textLines(c.text), c.lines) << core::plainText(c.text).substr(0, 20);
    // Unlike textLines, this keeps the original line ends, including the one after the last line
    // with content; "3" without one gains none.
    EXPECT_EQ(core::trimmedText("\xEF\xBB\xBF" "\"a\r\nb\"\r\n3\r\n\r\n  \r\n"), "\"a\r\nb\"\r\n3\r\n");
    EXPECT_EQ(core::trimmedText("3"), "3");
    EXPECT_EQ(core::trimmedText("\r\n \r\n"), "");
}

TEST_F(TextFilesTest, TheBoundedReadTakesRegularFilesWithinItsBoundAndOpensNothingElse) {
    const std::string atBound = write("at.txt", std::string(1000, 'a'));
    std::string bytes;
    EXPECT_EQ(core::readFileWithin(atBound, 1000, bytes).result, core::BoundedRead::Read);
    EXPECT_EQ(bytes.size(), 1000u);
    // The bound is inclusive: 1000 bytes pass at 1000 and fail at 999. bytes still holds the
    // previous read, so finding it empty afterwards shows that a refusal clears it.
    const core::BoundedFile over = core::readFileWithin(atBound, 999, bytes);
    EXPECT_EQ(over.result, core::BoundedRead::TooLarge);
    EXPECT_EQ(over.size, 1000u);
    EXPECT_TRUE(bytes.empty());

    const std::string pipe = (dir / "pipe.txt").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);  // no writer: an open for reading would wait for ever
    const std::string link = (dir / "zero.txt").string();
    // The link has to be judged by its target, a device that delivers bytes without end.
    fs::create_symlink("/dev/zero", link);
    struct Case {
        std::string path;
        core::BoundedRead result;
        std::string kind;
    };
    // Only NotRegular carries a kind; a folder and a missing path have results of their own and
    // leave it empty.
    for (const Case& c : {Case{pipe, core::BoundedRead::NotRegular, "a named pipe (FIFO)"},
                          Case{link, core::BoundedRead::NotRegular, "a character device"},
                          Case{dir.string(), core::BoundedRead::Folder, ""},
                          Case{(dir / "none.txt").string(), core::BoundedRead::Missing, ""}}) {
        SCOPED_TRACE(c.path);
        const core::BoundedFile r = core::readFileWithin(c.path, 1 << 20, bytes);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(core::notRegularFileKind(c.path), c.kind);
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(core::boundedReadProblem(core::readFileWithin(pipe, 10, bytes), pipe, "parameter file", 10),
              "Cannot read the parameter file " + pipe + ": it is a named pipe (FIFO), not a regular file");
    EXPECT_EQ(core::boundedReadProblem(over, atBound, "table", 999),
              "Cannot read the table " + atBound + ": it holds 1000 bytes, more than the bound of 999 bytes");
}

TEST(ShownPath, ControlCharactersAreEscapedAndLettersKept) {
    // 0x7F is escaped here, although textFileProblem lets it pass.
    EXPECT_EQ(core::shownPath("/data/two\nlines\tand\x7F.par"), "/data/two\\x0Alines\\x09and\\x7F.par");
    EXPECT_EQ(core::shownPath("/données/Nd\xC2\xB3\xE2\x81\xBA.par"), "/données/Nd\xC2\xB3\xE2\x81\xBA.par");
}

TEST(FailureText, TheLibrarysFailuresAreSaidInWordsAndTheProgramsKeepTheirMessage) {
    struct Case {
        std::function<void()> fail;
        std::string said;
    };
    const std::string inside = "A fault inside the program stopped the step.";
    // Type decides the wording, not the message alone. ios_base::failure derives from
    // runtime_error, so it must be told apart from the program's own runtime_error, whose message
    // is kept; likewise length_error and out_of_range are both logic_error but read differently.
    const std::vector<Case> cases = {
        {[] { throw std::bad_alloc(); }, "There is not enough memory to go on: the step was stopped."},
        {[] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
         "A table would grow larger than the program can hold: the step was stopped."},
        {[] { (void)std::vector<int>().at(3); }, inside},
        {[] { (void)std::stoi("x"); }, inside},
        {[] { throw std::ios_base::failure("basic_ios::clear: iostream error"); }, inside},
        {[] { throw std::runtime_error("Cannot read the parameter file a.par: it is a folder, not a file"); },
         "Cannot read the parameter file a.par: it is a folder, not a file"},
        {[] { throw std::runtime_error("Overflow"); }, "Overflow"},
    };
    for (const Case& c : cases) {
        try {
            c.fail();
            // Without this, a case that throws nothing would pass unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(failureText(e), c.said) << e.what();
        }
    }
}

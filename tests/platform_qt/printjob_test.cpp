// A print to a file goes through the one atomic writer: the pages are drawn into a temporary
// beside the file and put in place only when whole; a print that cannot be saved says so in the
// writer's words and leaves the old file byte for byte; nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QPainter>
#include <QPrinter>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wholePdf(const std::string& b) { return b.rfind("%PDF-", 0) == 0 && b.find("%%EOF", b.size() > 64 ? b.size() - 64 : 0) != std::string::npos; }

// Prints `pages` pages of text to `file` as a window's Print does, the dialog having chosen the
// file: "refused" when the job did not start, else what the job said at its end.
std::string printTo(const fs::path& file, int pages) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    qtdialogs::PrintJob job(printer, true);
    if (!job) return "refused";
    {
        QPainter p;
        if (!p.begin(&printer)) return "not started";
        for (int k = 0; k < pages; ++k) {
            if (k > 0) printer.newPage();
            // Many distinct texts: a PDF that grows with the pages.
            for (int line = 0; line < 60; ++line)
                p.drawText(100, 100 + line * 60, QString("Er3+ level %1 of page %2: %3").arg(line).arg(k).arg(line * 977 + k * 31));
        }
        p.end();
    }
    const std::string said = job.finish();
    EXPECT_EQ(printer.outputFileName().toStdString(), file.string());  // as the dialog chose it
    return said;
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
    return n;
}

}  // namespace

TEST(PrintJob, APrintToAFileReplacesItWholeAndLeavesNothingBeside) {
    platform::ScopedScriptedPrompts prompts;
    const testsupport::ScratchDir dir("printjob");
    const fs::path pdf = dir / "print.pdf";
    std::ofstream(pdf, std::ios::binary) << "an old print";
    EXPECT_EQ(printTo(pdf, 2), "");
    EXPECT_TRUE(wholePdf(read(pdf)));
    // Through a link, the file it points to; the link stays.
    const fs::path link = dir / "link.pdf";
    fs::create_symlink(pdf, link);
    EXPECT_EQ(printTo(link, 1), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(wholePdf(read(pdf)));
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"print.pdf", "link.pdf"}));
    EXPECT_TRUE(prompts.script.shown().empty());
}

// A print the file system cuts short (a file-size limit, as `ulimit -f`) keeps the old file and
// says why; so does a file that cannot be made (a folder that is not there, a loop of links, a
// read-only file where the user is not root).
TEST(PrintJob, APrintThatCannotBeSavedSaysSoAndKeepsTheOldFile) {
    platform::ScopedScriptedPrompts prompts;
    platform::ignoreFileSizeSignal();
    const testsupport::ScratchDir dir("printfaults");
    const fs::path pdf = dir / "print.pdf";
    const std::string old = "an old print that must stay";
    std::ofstream(pdf, std::ios::binary) << old;
    {
        rlimit kept {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
        rlimit small = kept;
        small.rlim_cur = 8192;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string said = printTo(pdf, 40);
        ::setrlimit(RLIMIT_FSIZE, &kept);
        EXPECT_EQ(said, "Cannot save " + pdf.string() + ": File too large. The file on disk is unchanged.");
        EXPECT_EQ(read(pdf), old);
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().back().text, said);
    }
    const fs::path nowhere = dir / "missing" / "print.pdf";
    EXPECT_EQ(printTo(nowhere, 1), "refused");
    EXPECT_EQ(prompts.script.shown().back().text,
              "Cannot save " + nowhere.string() + ": No such file or directory. Nothing was written.");
    const fs::path a = dir / "a.pdf", b = dir / "b.pdf";
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    EXPECT_EQ(printTo(a, 1), "refused");
    EXPECT_EQ(prompts.script.shown().back().text,
              "Cannot save " + a.string() + ": Too many levels of symbolic links. The file on disk is unchanged.");
    if (::geteuid() != 0) {
        fs::permissions(pdf, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(printTo(pdf, 1), "refused");
        EXPECT_EQ(prompts.script.shown().back().text,
                  "Cannot save " + pdf.string() + ": Permission denied. The file on disk is unchanged.");
        fs::permissions(pdf, fs::perms::owner_all);
    }
    EXPECT_EQ(read(pdf), old);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"print.pdf", "a.pdf", "b.pdf"}));
}

// everywriter_test.cpp - every writer of the program over an old file, under a full disk, 8 KB
// left, a file-size limit and a read-only folder: the old file stays byte for byte unless the
// writer says the file is saved, and then the file is whole; a refusal says why in the system's
// words and names the file; no temporary is left beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include "converters/qt/molcasform.h"
#include "converters/qt/wien2kform.h"
#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/xlsx.h"
#include "properties/qt/chartform.h"
#include "rmetools/magneticcombinations.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/tools/rmetoolio.h"
#include "shell/settings.h"
#include "support/writefaults.h"

namespace fs = std::filesystem;
using testsupport::DiskFault;
using testsupport::SaveSaid;

namespace {

// Numbers that do not repeat (a compressed workbook stays large): a linear congruential sequence.
double number(std::uint64_t& state) {
    // The state is unsigned, so the product wraps modulo 2^64 by definition and a given seed
    // yields the same sequence on each run. The caller owns the state; every call advances it by
    // one step.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits fit a double exactly, so the quotient lies in [0, 1) and the result in [-1,
    // 1). A shifted value of 2^52, for example, gives 0.5 * 2 - 1 = 0.
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
}

// Some 40 KB of text lines of numbers.
std::string manyLines(const char* lineEnd = "\r\n") {
    // The seed is local, so two calls with the same line end return the same bytes. The test
    // relies on this when it compares a save under a fault with the size of the earlier
    // undisturbed save.
    std::uint64_t s = 7;
    std::string t;
    // std::to_string gives six decimals, so a line takes at least 12 bytes with a one-byte line
    // end and 13 with CR LF. A thousand lines therefore exceed 8192 bytes and cannot fit where 8
    // KB are left.
    for (int i = 0; i < 1000; ++i) t += "B" + std::to_string(i % 7) + " " + std::to_string(number(s)) + lineEnd;
    return t;
}

// One way the program writes a file. The test calls save first in an undisturbed folder and then
// hands it to the fault helper, so a save must be repeatable and must build the same content each
// time.
struct Writer {
    const char* name;
    // The test also searches a refusal's message for this name, and it is the one thing in which
    // the four chart entries differ.
    const char* file;   // the name of the file it writes
    std::function<SaveSaid(const std::string& path)> save;
};

// Holds what the writers need: a scratch folder, scripted answers in place of message boxes and
// file dialogs, and a chart already drawn. The lambdas from writers() may capture the fixture, so
// they must not outlive it.
class EveryWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no writer runs without a
        // folder to write to.
        ASSERT_TRUE(scratch.isValid());
        std::vector<std::vector<double>> rows;
        // Thirty rows of five values: a temperature from 10 to 300 and four curves falling as 1/t.
        // The first row is 10, 1, 1.1, 0.9, 1.
        for (int t = 1; t <= 30; ++t) rows.push_back({10.0 * t, 1.0 / t, 1.1 / t, 0.9 / t, 1.0 / t});
        chart.resize(420, 320);
        chart.show();
        int code = 1;
        chart.plotmagnetigraph(code, static_cast<int>(rows.size()), 4, rows,
                               {"", "Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"});
        // Showing and plotting leave events in the queue. Handling them now lets the window be
        // laid out and painted before a writer saves its picture.
        QApplication::processEvents();
    }
    // Runs before the fixture's members are destroyed, so both windows go while the scripted
    // prompts and dialogs still exist.
    void TearDown() override {
        delete Wien2kForm::instance();
        delete MolcasForm::instance();
    }
    std::string at(const std::string& rel) const { return scratch.filePath(QString::fromStdString(rel)).toStdString(); }

    // The last message shown since `before` messages, "" for none.
    std::string shownSince(std::size_t before) const {
        // The count tells a new message from one left by an earlier writer, and it keeps back()
        // off an empty list. Where a save shows several messages, the last one counts.
        return prompts.script.shown().size() > before ? prompts.script.shown().back().text : std::string();
    }
    // A window's save through its save dialog, answered with `path`.
    SaveSaid windowSave(const std::string& path, const std::function<bool()>& save) {
        // The answer must be queued before save() runs, because the dialog opens inside that call.
        dialogs.script.files.push_back(QString::fromStdString(path));
        const std::size_t before = prompts.script.shown().size();
        // Success comes from the window's own result and not from the absence of a message, so a
        // window that returns false without a word is caught by the message checks of the test.
        const bool saved = save();
        return {saved, shownSince(before)};
    }
    // For writers that return an error text: "" becomes {true, ""}, and any other text becomes
    // {false, text}.
    static SaveSaid said(const std::string& message) { return {message.empty(), message}; }

    // Builds the list of writers, each reduced to one call that takes a path and returns a
    // SaveSaid. Random content is seeded inside the lambdas, so a repeated save draws the same
    // numbers and the sizes can be compared.
    std::vector<Writer> writers() {
        std::vector<Writer> w;
        w.push_back({"a text save (parameters, documents, tables)", "saved.par",
                     [](const std::string& p) { return said(platform::writeFileAtomically(p, manyLines())); }});
        w.push_back({"a catalogue line added", "cfpfile.log",
                     [](const std::string& p) { return said(platform::appendToFileAtomically(p, manyLines())); }});
        // Three thousand rows, each with two fresh numbers, leave the compression little to gain.
        // A braced list is evaluated from left to right, so the two draws keep their order.
        w.push_back({"a workbook", "levels.xlsx", [](const std::string& p) {
                         std::uint64_t s = 11;
                         platform::xlsx::Cells rows;
                         for (int r = 0; r < 3000; ++r)
                             rows.push_back({"level " + std::to_string(r), std::to_string(number(s)), std::to_string(number(s))});
                         return said(platform::xlsx::writeWorkbook(p, "levels", rows));
                     }});
        // The body is the same for all four names, so the picture format can come only from the
        // path given to the dialog.
        for (const char* file : {"chart.png", "chart.bmp", "chart.pdf", "chart.svg"})
            w.push_back({"the chart window's picture", file,
                         [this](const std::string& p) { return windowSave(p, [this] { return chart.save_Click(); }); }});
        // The click handler's outcome is read from the session's window tag, which has to be
        // "saved" afterwards.
        w.push_back({"the WIEN2k window's Save Input", "case.in1", [this](const std::string& p) {
                         Wien2kForm* f = Wien2kForm::instance();
                         f->session.inputText = manyLines("\r");
                         // The undisturbed save leaves "saved" in the tag. Without this reset a
                         // refused save that does not touch the tag would count as a success.
                         f->session.windowTag.clear();
                         f->inputRTbox->document()->setModified(false);
                         return windowSave(p, [f] {
                             f->form2saveinput_Click();
                             return f->session.windowTag == "saved";
                         });
                     }});
        // Works like the WIEN2k entry, with the tag reset before the click and read after it, but
        // the text has CR LF line ends.
        w.push_back({"the MOLCAS window's Save Input", "molcas.in", [this](const std::string& p) {
                         MolcasForm* f = MolcasForm::instance();
                         f->session.inputText = manyLines();
                         f->session.windowTag.clear();
                         f->inputRTbox->document()->setModified(false);
                         return windowSave(p, [f] {
                             f->form2saveinput_Click();
                             return f->session.windowTag == "saved";
                         });
                     }});
        w.push_back({"a state-label table", "f5state.lab", [](const std::string& p) {
                         std::vector<rme::StateLabelLine> terms;
                         // The running number makes the 800 labels distinct, from 2F0 to 2F799,
                         // while the second field cycles through 0 to 6.
                         for (int i = 0; i < 800; ++i) terms.push_back({"2F" + std::to_string(i), i % 7, "210", "21"});
                         return said(rme::writeStateLabelFile(p, "f5 LS terms: label  seniority  W  U", terms));
                     }});
        w.push_back({"a table of coefficients of fractional parentage", "f5ruv.val", [](const std::string& p) {
                         std::uint64_t s = 3;
                         std::vector<std::vector<double>> c(40, std::vector<double>(40));
                         for (auto& row : c)
                             for (double& x : row) x = number(s);
                         return said(rme::writeCFPTable(p, "f5 coefficients of fractional parentage", c));
                     }});
        w.push_back({"a single-value table", "f5rmu2.val", [](const std::string& p) {
                         std::uint64_t s = 5;
                         // DMatrix is indexed from 1, hence the loops from 1 to 60; 3600 values
                         // are set.
                         DMatrix m(60, 60);
                         for (long i = 1; i <= 60; ++i)
                             for (long j = 1; j <= 60; ++j) m(i, j) = number(s);
                         return said(rme::writeSingleValueTable(p, "f5 MATRIX U2", m, 1e-13));
                     }});
        w.push_back({"a three-particle table", "f5rmtic.val", [](const std::string& p) {
                         std::uint64_t s = 9;
                         std::vector<rme::MultiValueRecord> recs;
                         // The two indices differ in these records (1 and 2, 2 and 3, and so on),
                         // while the magnetic table below uses equal ones. The three draws in the
                         // braces happen from left to right.
                         for (long i = 1; i <= 200; ++i) recs.push_back({i, i + 1, {number(s), number(s), number(s)}});
                         return said(rme::writeThreeBodyTable(p, "three-particle operators for f5", recs));
                     }});
        w.push_back({"a magnetic table", "f5mess.val", [](const std::string& p) {
                         std::uint64_t s = 13;
                         std::vector<rme::MultiValueRecord> recs;
                         for (long i = 1; i <= 200; ++i) recs.push_back({i, i, {number(s), number(s), number(s)}});
                         return said(rme::writeZonedTable(p, "mk/T22 operator for f5", recs));
                     }});
        // Takes nothing but the path, so the content of this table comes from the writer itself.
        w.push_back({"the table of the coefficients ai", "mkpk2ai.txt",
                     [](const std::string& p) { return said(rme::writeAiCoefficientTable(p)); }});
        // This writer reports by exception. Construction, writing and commit all stand inside the
        // try, because a fault of the disk may surface at any of the three; the exception's text
        // becomes the refusal.
        w.push_back({"a table tool's output", "f5cross.txt", [](const std::string& p) {
                         try {
                             rmetools::TableOut o(p);
                             o.raw(manyLines());
                             o.commit();
                         } catch (const rmetools::ToolStopped& e) {
                             return SaveSaid{false, e.what()};
                         }
                         return SaveSaid{true, ""};
                     }});
        w.push_back({"the line-end copy", "converted.txt", [this](const std::string& p) {
                         // The test body must have written source.txt before this runs. It lies in
                         // the scratch folder itself, outside the folder handed to the fault
                         // helper.
                         const std::string source = at("source.txt");
                         const std::size_t before = prompts.script.shown().size();
                         convertLineEnds(source, p, 1, 0);
                         // The result of the conversion is judged by its message alone: no new
                         // message box means saved.
                         const std::string m = shownSince(before);
                         return SaveSaid{m.empty(), m};
                     }});
        w.push_back({"the eigen-solver's print-out", "eigen.txt", [](const std::string& p) {
                         std::uint64_t s = 17;
                         DMatrix a(40, 40);
                         // Both triangles are set from one draw, which keeps the matrix symmetric.
                         // The diagonal grows in steps of 10, to about 400, and so dominates the
                         // off-diagonal values, which lie in [-1, 1).
                         for (long i = 1; i <= 40; ++i)
                             for (long j = 1; j <= i; ++j) a(i, j) = a(j, i) = number(s) + (i == j ? 10.0 * i : 0.0);
                         DArray d(40);
                         try {
                             // The eigenvalues in d are not looked at; the call is made for the
                             // file it prints to the path in its last argument.
                             eigenSym(a, d, 40, p);
                         } catch (const ComputationAborted& e) {
                             return SaveSaid{false, e.what()};
                         }
                         return SaveSaid{true, ""};
                     }});
        return w;
    }

    // Members are destroyed in reverse order: the chart goes first, while prompts, dialogs and
    // settings still stand, and the scratch folder is removed last.
    QTemporaryDir scratch;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    chartform chart;
};

}  // namespace

// Saves with each writer undisturbed to learn the size of a whole file, then repeats the save over
// an old file under each fault and checks the outcome against what the writer said.
TEST_F(EveryWriter, AFaultOfTheDiskLeavesTheOldFileOrAWholeNewOneAndSaysWhy) {
    {
        // The inner block closes the stream, so the text is on disk before the line-end copy reads
        // it.
        std::ofstream src(at("source.txt"), std::ios::binary);
        src << manyLines("\n");
    }
    // The old file is 14 + 3000 + 2 = 3016 bytes, a pattern that no writer here produces, so a
    // partial overwrite shows.
    const std::string oldBytes = "the old file\r\n" + std::string(3000, 'o') + "\r\n";
    std::vector<std::string> skipped;
    for (const Writer& w : writers()) {
        // The whole file the writer writes where nothing fails.
        fs::create_directories(at("whole"));
        const std::string whole = at("whole/") + w.file;
        // Without a whole file there is no size to compare with, so a failure here ends the test
        // and does not move on to the next writer.
        ASSERT_TRUE(w.save(whole).saved) << w.name;
        const std::uintmax_t wholeSize = fs::file_size(whole);
        for (DiskFault fault : {DiskFault::FullDisk, DiskFault::EightKilobytesLeft, DiskFault::FileSizeLimit,
                                DiskFault::ReadOnlyFolder}) {
            SCOPED_TRACE(std::string(w.name) + " (" + w.file + ") under " + testsupport::faultName(fault));
            const testsupport::FaultReport r = testsupport::saveUnderFault(fault, at("faults"), w.file, oldBytes, w.save);
            // A fault that could not be set up here is noted and passed over, neither as a success
            // nor as a failure.
            if (!r.skipped.empty()) {
                skipped.push_back(std::string(testsupport::faultName(fault)) + ": " + r.skipped);
                continue;
            }
            // A file that fits in what is left may be saved; one that does not is refused.
            const bool fits = fault == DiskFault::EightKilobytesLeft && wholeSize + 4096 <= 8192;
            // Fits means at most 4096 bytes, since 4096 + 4096 = 8192; a whole file of 5000 bytes
            // must be refused. For a file that fits, either outcome is accepted and the checks
            // below judge it. Under the other three faults a refusal is always required.
            if (!fits) {
                EXPECT_FALSE(r.said.saved) << "said saved; the file holds " << r.fileNow.size() << " of " << wholeSize << " bytes";
            }
            if (r.said.saved) {
                // Sizes are compared, not bytes: a file cut short under a claim of success is what
                // this finds.
                EXPECT_EQ(r.fileNow.size(), wholeSize) << "said saved for a file that is not whole";
            } else {
                EXPECT_TRUE(r.oldKept) << "the old file now holds " << r.fileNow.size() << " bytes";
                EXPECT_NE(r.said.message.find(w.file), std::string::npos) << r.said.message;
                bool why = false;
                // One of the words listed for the fault is enough, as the system may word the same
                // failure in more than one way.
                for (const std::string& word : testsupport::faultWords(fault)) why = why || r.said.message.find(word) != std::string::npos;
                EXPECT_TRUE(why) << r.said.message;
            }
            // A manifest.txt may appear beside the file, but only after a successful save; after a
            // refusal the folder must hold nothing extra. The streamed text is evaluated only on
            // failure, when the set cannot be empty, so taking its first element is valid.
            EXPECT_TRUE(r.left.empty() || (r.said.saved && r.left == std::set<std::string>{"manifest.txt"}))
                << "left beside the file: " << *r.left.begin();
        }
    }
    // Listed on the console so that a passing run still shows which cases it did not cover.
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped) list += "\n  " + s;
        std::cout << "[ NOTE     ] cases not made here:" << list << "\n";
    }
}

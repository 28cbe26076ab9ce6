// filereaders_test.cpp - every reader of a user's file against files no reader can take whole: a
// file far over every bound, /dev/zero, a named pipe without a writer and one with a writer that
// never stops. Each is refused in words within seconds, under a bound of the address space, the
// window it was asked for unchanged and the program alive.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "calc/realcf_textfile.h"
#include "core/inputchecks.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fitset.h"
#include "fitting/tablefiles.h"
#include "input/cfinputform.h"
#include "input/model/parfile.h"
#include "platform/qt/rtf.h"
#include "properties/chiresults.h"
#include "rmetools/rmegenerator.h"
#include "rmetools/rmemanifest.h"
#include "rmetools/tools/rmetoolio.h"
#include "input/model/ptgroups.h"
#include "states/calcrun.h"
#include "states/termsmultiplets.h"
#include "states/rmefiles.h"
#include "platform/xlsx.h"
#include "shell_fixture.h"
#include "support/addressspace.h"
#include "support/fitmodel.h"
#include "supmodel/qt/smform.h"

namespace fs = std::filesystem;

namespace {

// What a window shows in its boxes and tables, to tell that a refused load changed nothing.
std::string shownBy(const QWidget* w) {
    // A null window gives an empty text. The File > Open reader needs this, since there may be no
    // active document window before or after the load.
    if (!w) return "";
    std::string out = w->windowTitle().toStdString() + "\n";
    for (const QLineEdit* e : w->findChildren<QLineEdit*>()) out += e->text().toStdString() + "|";
    // At most the first 4096 characters of a text box enter the comparison, which keeps the text
    // short for large documents.
    for (const QTextEdit* e : w->findChildren<QTextEdit*>()) out += e->toPlainText().left(4096).toStdString() + "|";
    // A cell that was never filled has no item, so the pointer is tested before its text is read.
    for (const QTableWidget* t : w->findChildren<QTableWidget*>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (const QTableWidgetItem* i = t->item(r, c)) out += i->text().toStdString() + "|";
    return out;
}

// A separator follows each cell, blank ones too, so a value that moves to another column changes
// the result: "a||" differs from "|a|".
std::string gridText(const FitTable& g) {
    std::string out;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) out += g.text(r, c) + "|";
    return out;
}

// One reader: `load` asks it for the file at a path and returns what it said (its message, or
// the last message box) and whether what it reads into is as it was.
struct Reader {
    const char* name;
    const char* extension;
    // False lets the message for the 200 MB file leave out the word "holds"; the words for pipes,
    // devices and folders are still required.
    bool refusesBySize;  // a file over its bound is refused for its size (a workbook for its bytes)
    // The first part of the pair is the message, the second is true when the target is as a
    // refusal should leave it. A reader that succeeds must yield false there.
    std::function<std::pair<std::string, bool>(const std::string& path)> load;
    // A folder is refused; the document windows open a folder's window of their own instead.
    bool refusesFolder = true;
};

// Adds to the shell fixture the makers of files that cannot be read whole. They put the extension
// on the name, because readers may choose their way by it, and they fail if the name already
// exists, except for the big file, which is truncated.
class FileReaders : public ShellTest {
protected:
    void SetUp() override {
        // The base class sets up first, since the folder tested below belongs to it.
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // A feeding process may still be blocked in open() or write(). It is killed and then
        // waited for, so that neither a running process nor a zombie outlasts the test.
        for (const pid_t w : writers) {
            ::kill(w, SIGKILL);
            ::waitpid(w, nullptr, 0);
        }
        ShellTest::TearDown();
    }
    std::string at(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // A file of 200 MB (sparse: it takes no room on the disk).
    std::string bigFile(const std::string& ext) {
        const std::string p = at("big" + ext);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        // 200 << 20 is 209,715,200 bytes. Extending the empty file this way makes a hole that
        // reads as zeros, so the size is real to a reader although nothing was written.
        EXPECT_EQ(::ftruncate(fd, off_t{200} << 20), 0);
        ::close(fd);
        return p;
    }
    std::string zeroDevice(const std::string& ext) {
        const std::string p = at("zero" + ext);
        // The link carries the name and extension that the reader sees, while opening it reaches
        // the character device, which never reports an end of file.
        EXPECT_EQ(::symlink("/dev/zero", p.c_str()), 0);
        return p;
    }
    std::string pipeWithoutWriter(const std::string& ext) {
        const std::string p = at("pipe" + ext);
        // A plain open for reading blocks on such a pipe until some process opens it for writing.
        // A reader that opens before it checks the kind of file would hang here.
        EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
        return p;
    }
    // A folder named as a file of the reader's kind.
    std::string folderNamed(const std::string& ext) {
        const std::string p = at("folder" + ext);
        EXPECT_TRUE(fs::create_directory(p));
        return p;
    }
    // A named pipe whose writer, once a reader opens it, writes zeros for ever.
    std::string pipeWithEndlessWriter(const std::string& ext) {
        const std::string p = at("fed" + ext);
        EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
        // The writer has to be a process of its own, since opening the pipe for writing blocks
        // until a reader comes. If the reader closes the pipe, the next write fails or SIGPIPE
        // ends the process. The child leaves through _exit, so it does not run the exit handlers
        // of the test program it was copied from.
        const pid_t w = ::fork();
        if (w == 0) {
            const int fd = ::open(p.c_str(), O_WRONLY);
            static const char zeros[65536] = {};
            while (fd >= 0 && ::write(fd, zeros, sizeof zeros) > 0) {
            }
            ::_exit(0);
        }
        // Only a real child is kept. A failed fork returns -1, and kill(-1, SIGKILL) in TearDown
        // would go to every process the user may signal.
        if (w > 0) writers.push_back(w);
        return p;
    }

    // Process ids of the pipe writers, which TearDown kills and reaps. They must be added in the
    // test process itself, as an entry made in a forked child would be lost with it.
    std::vector<pid_t> writers;
};

// Runs every reader on every kind of file, each pair in a bounded child process. The main window
// is started once in the parent, so the children begin from the same state, and a hang, a crash or
// a changed window in one does not reach the next.
TEST_F(FileReaders, EveryReaderRefusesInWordsWhatItCannotTakeWholeWithinSecondsAndKeepsItsWindow) {
    frmMain* m = startMain();
    ASSERT_NE(m, nullptr);
    // Gives "" when nothing was shown since the count, so that a silent refusal fails the check
    // for the file's name below.
    const auto lastShown = [this](std::size_t before) {
        return prompts.script.shown().size() > before ? prompts.script.shown().back().text : std::string();
    };
    // The lambdas reduce very different interfaces to one pair. They run in the child, so scripted
    // answers and window changes made in them do not pile up in the parent.
    const std::vector<Reader> readers = {
        {"input window: Load File", ".par", true,
         [&](const std::string& p) {
             CFinputForm* w = CFinputForm::instance();
             // The snapshot and the count of messages are both taken before the load; afterwards
             // the window has to show exactly the same text.
             const std::string before = shownBy(w);
             const std::size_t n = prompts.script.shown().size();
             const bool loaded = w->loadparfile(QString::fromStdString(p));
             return std::make_pair(lastShown(n), !loaded && shownBy(w) == before);
         }},
        {"parameter file of the input window", ".par", true,
         [](const std::string& p) {
             input::ParameterSet ps;
             const input::ParReadResult r = input::readParameterFile(p, ps);
             // Two things are asked for: the status says failed, and no parameter has been stored
             // in the set that was empty before.
             return std::make_pair(r.error, r.status == input::ParReadStatus::Failed && ps.cf.empty());
         }},
        {"parameter file of a calculation", ".par", true,
         [](const std::string& p) {
             calcio::InputFile f;
             const bool opened = f.open(p);
             // A refused file must also not be left open, which the second condition checks.
             return std::make_pair(f.openError(), !opened && !f.isOpen());
         }},
        {"energy table", ".txt", true,
         [](const std::string& p) {
             FitSet fset;
             CFfitModel w = testmodels::fitModelWithHeaders();
             // The table starts with its headers filled in, so the comparison would also notice a
             // load that clears the table before it refuses.
             const std::string before = gridText(w.Grid2);
             std::string message;
             const bool loaded = fitting::loadenergiestext(fset, w, p, message);
             return std::make_pair(message, !loaded && gridText(w.Grid2) == before);
         }},
        {"parameter table", ".txt", true,
         [](const std::string& p) {
             CFfitModel w = testmodels::fitModelWithHeaders();
             const std::string before = gridText(w.Grid1);
             std::string message;
             const bool loaded = fitting::loadparameterstext(w, p, message);
             return std::make_pair(message, !loaded && gridText(w.Grid1) == before);
         }},
        {"differential-evolution settings", ".txt", true,
         [](const std::string& p) {
             std::string text, error;
             const bool read = diffevol::readSettingsFile(p, text, error);
             // The text starts empty and must stay so; a partly read file handed out along with an
             // error would fail here.
             return std::make_pair(error, !read && text.empty());
         }},
        {"superposition-model data", ".txt", true,
         [&](const std::string& p) {
             smform* w = smform::instance();
             const std::string before = shownBy(w);
             const std::size_t n = prompts.script.shown().size();
             const bool loaded = w->loadDataFile(QString::fromStdString(p), false);
             return std::make_pair(lastShown(n), !loaded && shownBy(w) == before);
         }},
        {"workbook", ".xlsx", false,
         [](const std::string& p) {
             platform::xlsx::Cells rows;
             // The reader returns its complaint, and an empty string means success. Both workbook
             // entries call the same function and differ only in the extension of the path.
             const std::string why = platform::xlsx::readFirstSheet(p, rows);
             return std::make_pair(why, !why.empty() && rows.empty());
         }},
        {"old workbook", ".xls", false,
         [](const std::string& p) {
             platform::xlsx::Cells rows;
             const std::string why = platform::xlsx::readFirstSheet(p, rows);
             return std::make_pair(why, !why.empty() && rows.empty());
         }},
        {"converters' inputs", ".log", true,
         [](const std::string& p) {
             std::string bytes;
             // The bound is an argument of this shared read, so the caller decides how large a
             // file may be. On refusal the output string has to be empty.
             const std::string why = core::readInputFile(p, "file", core::kMaxConverterInputBytes, bytes);
             return std::make_pair(why, !why.empty() && bytes.empty());
         }},
        {"document window", ".gen", true,
         [&, m](const std::string& p) {
             // The number of windows and the active one are recorded first. A refused document
             // must neither add a window nor take the focus from the one in front.
             const std::size_t windows = documents().size(), n = prompts.script.shown().size();
             QMdiSubWindow* active = m->mdiArea()->activeSubWindow();
             prompts.script.pushAnswer(platform::Answer::No);  // the folder is not opened
             const frmDocument* d = m->LoadNewDoc(QString::fromStdString(p));
             return std::make_pair(lastShown(n), !d && documents().size() == windows &&
                                                     m->mdiArea()->activeSubWindow() == active);
         },
         false},
        {"susceptibility table", ".txt", true,
         [](const std::string& p) {
             // The outcome must be a fault, and its table must hold no rows, so partly read values
             // cannot be taken for a result.
             const props::ReadOutcome o = props::readChiText(p);
             return std::make_pair(o.message, o.status == props::ReadStatus::Fault && o.table.rows.empty());
         }},
        {"table of reduced matrix elements of a calculation", ".val", true,
         [&](const std::string& p) {
             CalcRun crun;
             DMatrix m(3, 3);
             // A marker that shows what the read did to the matrix. Unlike the other readers, this
             // one is expected to clear its target: after a refusal the 7 has to be 0, not left
             // standing.
             m(1, 1) = 7;
             const std::size_t n = prompts.script.shown().size();
             const bool read = readRMEfile(crun, p, crun.LSterms, m);
             return std::make_pair(lastShown(n), !read && m(1, 1) == 0);
         }},
        {"table tools: the numbers of a table", ".val", true,
         [](const std::string& p) {
             // The refusal comes as an exception and there is no target to inspect, so catching it
             // is enough for true. A normal return yields an empty message and false, which fails
             // the test. Other exception types are not caught here.
             try {
                 (void)rmetools::readTableNumbers(p, 3);
             } catch (const rmetools::ToolStopped& e) {
                 return std::make_pair(std::string(e.what()), true);
             }
             return std::make_pair(std::string(), false);
         }},
        {"table tools: a table of fractional parentage", ".val", true,
         [](const std::string& p) {
             DMatrix c;
             // Both sizes start at 0 and must still be 0 when the exception arrives, so a caller
             // cannot mistake them for the dimensions of a table.
             long nd = 0, np = 0;
             try {
                 rmetools::readCFPtable(p, c, nd, np);
             } catch (const rmetools::ToolStopped& e) {
                 return std::make_pair(std::string(e.what()), nd == 0 && np == 0);
             }
             return std::make_pair(std::string(), false);
         }},
        {"table tools: a table's header", ".val", true,
         [](const std::string& p) {
             try {
                 (void)rmetools::readHeaderField(p);
             } catch (const rmetools::ToolStopped& e) {
                 return std::make_pair(std::string(e.what()), true);
             }
             return std::make_pair(std::string(), false);
         }},
        {"table generator: a data file laid out with the tables", ".txt", true,
         [](const std::string& p) {
             // Caught as std::runtime_error, so a subclass passes too, with its own text as the
             // message.
             try {
                 (void)rme::readDataFile(p);
             } catch (const std::runtime_error& e) {
                 return std::make_pair(std::string(e.what()), true);
             }
             return std::make_pair(std::string(), false);
         }},
        {"manifest of the tables", ".txt", true,
         [](const std::string& p) {
             const rmemanifest::Listing l = rmemanifest::readListing(p);
             // The entries are optional: a refused listing has no value at all, which differs from
             // a manifest that was read and lists nothing.
             return std::make_pair(l.refusal, !l.entries.has_value());
         }},
        {"manifest of the tables: a table entered", ".val", true,
         [](const std::string& p) {
             std::string error;
             const std::string folder = fs::path(p).parent_path().string();
             // Entering a table must fail as a whole. If the file cannot be read, no manifest may
             // appear in its folder, so this relies on none being there beforehand.
             const bool entered = rmemanifest::record(folder, {p}, error);
             return std::make_pair(error, !entered && !fs::exists(fs::path(folder) / rmemanifest::kFileName));
         }},
        // A folder in a table's place is the run's to name (checkTableManifest).
        {"manifest of the tables: a listed table checked", ".val", true,
         [](const std::string& p) {
             const fs::path manifest = fs::path(p).parent_path() / rmemanifest::kFileName;
             // The manifest must list this very file name, or there would be no entry to check it
             // against. The stream is a temporary that closes at the end of the statement, so the
             // lines are on disk before verify reads them.
             std::ofstream(manifest, std::ios::binary)
                 << "Tables of reduced matrix elements in this folder: file name, size in bytes, FNV-1a 64-bit hash\n"
                 << fs::path(p).filename().string() << " 12 0123456789abcdef\n";
             const rmemanifest::Check c = rmemanifest::verify(p);
             // The folder is shared by all cases, and what a child process writes there outlives
             // it. The manifest is therefore removed before the result is returned.
             fs::remove(manifest);
             return std::make_pair(c.why, c.verdict == rmemanifest::Verdict::Damaged);
         },
         false},
        // A folder in the place of the folder's state labels or point-group table is the run's
        // to name (refuseFolderInPlace).
        {"state labels of the tables", ".lab", true,
         [&](const std::string& p) {
             Array1<termRecord> terms(120);
             Int16 count = 0;
             // The function is given a local copy, as the path received here is const.
             std::string path = p;
             const std::size_t n = prompts.script.shown().size();
             const bool read = readStateLabels(2, path, count, terms);
             // The count starts at 0 and has to stay there, so that no state label counts as read.
             return std::make_pair(lastShown(n), !read && count == 0);
         },
         false},
        {"point-group table", ".txt", true,
         [](const std::string& p) {
             const input::PtGroupReadResult r = input::readPtGroupTable(p);
             // The file must be reported as found and damaged. A table reported as merely absent
             // would hide the reason from the user.
             return std::make_pair(r.damaged, r.fileFound && !r.damaged.empty());
         },
         false},
        {"File > Open", ".eng", true,
         [&, m](const std::string& p) {
             const std::size_t windows = documents().size(), n = prompts.script.shown().size();
             QMdiSubWindow* active = m->mdiArea()->activeSubWindow();
             // Taken through shownBy, which accepts a null pointer, since no document window need
             // be active at this point.
             const std::string before = shownBy(active);
             prompts.script.pushAnswer(platform::Answer::No);
             // Both answers are queued before the menu call: the path for the file dialog, and
             // above it a No for the offer to open the folder. The menu handler gives no result,
             // so only the windows show whether something was opened.
             dialogs.script.files.push_back(QString::fromStdString(p));
             m->mnuFileOpen_Click();
             return std::make_pair(lastShown(n), documents().size() == windows &&
                                                     m->mdiArea()->activeSubWindow() == active &&
                                                     shownBy(active) == before);
         },
         false},
    };
    // A kind of file that cannot be read whole. The make function creates it anew for each reader
    // and returns its path; the refusal must contain the text in said.
    struct Hostile {
        const char* name;
        std::function<std::string(const std::string& ext)> make;
        const char* said;  // what the refusal says of the file
    };
    // The two pipes share one expected text, because the refusal has to come from the kind of
    // file, whether or not a writer is waiting behind it.
    const std::vector<Hostile> files = {
        {"a file of 200 MB", [&](const std::string& e) { return bigFile(e); }, "holds"},
        {"/dev/zero", [&](const std::string& e) { return zeroDevice(e); }, "character device"},
        {"a named pipe without a writer", [&](const std::string& e) { return pipeWithoutWriter(e); }, "named pipe"},
        {"a named pipe with an endless writer", [&](const std::string& e) { return pipeWithEndlessWriter(e); },
         "named pipe"},
        {"a folder", [&](const std::string& e) { return folderNamed(e); }, "folder"},
    };
    // A last message box of the document window offers the file's folder.
    for (const Reader& reader : readers) {
        for (const Hostile& file : files) {
            // These readers either open a window for a folder or leave a folder to be named
            // elsewhere, so the refusal is not asked of them.
            if (!reader.refusesFolder && std::string(file.name) == "a folder") continue;
            SCOPED_TRACE(std::string(reader.name) + " on " + file.name);
            // Made in the parent, before the child is started, so the process id of a pipe writer
            // lands in the list that TearDown works through.
            const std::string path = file.make(reader.extension);
            const auto started = std::chrono::steady_clock::now();
            const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool bounded) {
                ::alarm(30);  // a reader that waits for ever ends here, and the test says so
                const auto [message, unchanged] = reader.load(path);
                // The report is one string: a digit for the address-space bound, a digit for the
                // unchanged target, then the message. "11The file ..." means that both hold.
                return std::string(bounded ? "1" : "0") + (unchanged ? "1" : "0") + message;
            });
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The names repeat for readers with the same extension, and mkfifo, symlink and
            // create_directory fail on an existing name, so the path must be free again. For the
            // device this removes the link and not its target.
            fs::remove_all(path);
            ASSERT_TRUE(child.forked);
            // Stops before the report is read: a child ended by the alarm or by a crash has no
            // usable text.
            ASSERT_TRUE(child.ended) << "the reader hung or ended the program: status " << child.status;
            // The two digits must be there before they are indexed and before substr(2) is taken.
            ASSERT_GE(child.text.size(), 2u);
            EXPECT_EQ(child.text[0], '1') << "no address-space bound could be set";
            EXPECT_EQ(child.text[1], '1') << "the load changed what it reads into";
            const std::string message = child.text.substr(2);
            // Stricter than the 30 seconds of the alarm: a reader that finishes after 12 seconds,
            // say, is not killed but still fails.
            EXPECT_LT(seconds, 10.0);
            EXPECT_NE(message.find(fs::path(path).filename().string()), std::string::npos) << message;
            // For a workbook the word is waived for the 200 MB file alone; a pipe with the
            // extension .xlsx must still be called a named pipe.
            if (reader.refusesBySize || std::string(file.said) != "holds") {
                EXPECT_NE(message.find(file.said), std::string::npos) << message;
            }
            // Running out of memory under the bound and passing on the exception's own text is no
            // refusal in words, so fragments of such texts are ruled out.
            EXPECT_EQ(message.find("std::"), std::string::npos) << message;
            EXPECT_EQ(message.find("bad_alloc"), std::string::npos) << message;
        }
    }
}

// A path whose folder's name holds a line feed stays on its line in every refusal of the
// readers' one bounded read: missing, a folder and a file over the bound alike.
TEST_F(FileReaders, APathWithALineFeedIsShownOnItsLineByEveryReader) {
    // The folder's name contains a real line feed, so every path below it does too.
    const std::string folder = at("two\nlines");
    ASSERT_TRUE(fs::create_directory(folder));
    // Turns a thrown refusal into its text. If nothing is thrown the result is empty, and the
    // search for the folder's name then fails.
    const auto thrown = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const rmetools::ToolStopped& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // These readers run in the test process itself, without a child or an alarm, since a missing
    // file, a folder and a sparse regular file do not block an open.
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> readers = {
        {"energy table",
         [](const std::string& p) {
             FitSet fset;
             CFfitModel w = testmodels::fitModelWithHeaders();
             std::string message;
             fitting::loadenergiestext(fset, w, p, message);
             return message;
         }},
        {"parameter table",
         [](const std::string& p) {
             CFfitModel w = testmodels::fitModelWithHeaders();
             std::string message;
             fitting::loadparameterstext(w, p, message);
             return message;
         }},
        {"differential-evolution settings",
         [](const std::string& p) {
             std::string text, error;
             diffevol::readSettingsFile(p, text, error);
             return error;
         }},
        {"susceptibility table", [](const std::string& p) { return props::readChiText(p).message; }},
        {"table tools", [&](const std::string& p) { return thrown([&] { (void)rmetools::readTableNumbers(p, 3); }); }},
        {"table of a calculation",
         [&](const std::string& p) {
             CalcRun crun;
             DMatrix m(3, 3);
             // Earlier messages are dropped, so the box looked at afterwards can only come from
             // this read.
             prompts.script.clear();
             readRMEfile(crun, p, crun.LSterms, m);
             return prompts.script.shown().empty() ? std::string() : prompts.script.shown().back().text;
         }},
    };
    const std::string big = folder + "/big.txt";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Again a sparse file of 200 MB, made by hand because bigFile places its file directly in
        // the scratch folder and not below the folder with the line feed.
        EXPECT_EQ(::ftruncate(fd, off_t{200} << 20), 0);
        ::close(fd);
    }
    const std::string sub = folder + "/sub.txt";
    ASSERT_TRUE(fs::create_directory(sub));
    // Each reader meets three paths in the same folder, which reach different refusals: no file, a
    // folder, and a file that is too large. The third item of the tuple is the text that tells
    // them apart.
    for (const auto& [name, read] : readers)
        for (const auto& [what, path, says] : {std::tuple<const char*, std::string, const char*>{"missing", folder + "/none.txt", "File not found"},
                                               {"a folder", sub, "folder"},
                                               {"over the bound", big, "holds"}}) {
            SCOPED_TRACE(std::string(name) + ", " + what);
            const std::string message = read(path);
            // The message must contain the four visible characters \x0A in place of the line feed;
            // the next check makes sure that the raw character is not there as well.
            EXPECT_NE(message.find("two\\x0Alines"), std::string::npos) << message;
            EXPECT_EQ(message.find("two\nlines"), std::string::npos) << message;
            EXPECT_NE(message.find(says), std::string::npos) << message;
        }
    fs::remove_all(folder);
}

// Here the main window is started inside the child, with the path as its command line, so a start
// that hangs is ended by the alarm and the parent has no window of its own.
TEST_F(FileReaders, APipeOrADeviceNamedOnTheCommandLineIsSaidSoAndTheWindowsOpenWithoutIt) {
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "/dev/zero" : "a named pipe without a writer");
        const std::string path = device ? zeroDevice(".par") : pipeWithoutWriter(".gen");
        const std::size_t before = prompts.script.shown().size();
        const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool) {
            ::alarm(30);
            // The path is passed in double quotes, as one argument of the command line.
            frmMain* m = startMain("\"" + path + "\"");
            const bool noDocument = documents().empty();
            // Takes the first message after the start, not the last as elsewhere, so a later box
            // cannot hide the refusal.
            const std::string said =
                prompts.script.shown().size() > before ? prompts.script.shown()[before].text : std::string();
            // One digit says that the main window came up without a document, and the rest is the
            // message, which is compared below in full and not by fragments.
            return std::string(m && noDocument ? "1" : "0") + said;
        });
        fs::remove(path);
        ASSERT_TRUE(child.ended) << "the start hung or ended: status " << child.status;
        ASSERT_FALSE(child.text.empty());
        EXPECT_EQ(child.text[0], '1') << "a document window opened on it";
        EXPECT_EQ(child.text.substr(1), "Cannot read the file " + path + ": it is " +
                                            (device ? "a character device" : "a named pipe (FIFO)") +
                                            ", not a regular file");
    }
}

// Covers both sides of the size limit in one file: slightly too large it is refused and its folder
// offered, and cut to the limit it is shown.
TEST_F(FileReaders, ADocumentWindowRefusesAFileOverItsBoundAndOffersTheFilesFolder) {
    frmMain* m = startMain();
    ASSERT_NE(m, nullptr);
    const std::string big = at("large run.ev");
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line(99, 'x');
        // Lines of 99 characters and a line feed make 100 bytes. With the limit of 4194304 bytes
        // named in the message, n runs from 0 to 41943, which gives 41944 lines or 4194400 bytes,
        // just 96 too many. The block closes the stream before the file is opened.
        for (std::uintmax_t n = 0; n * 100 <= static_cast<std::uintmax_t>(rtf::kMaxShownFileBytes); ++n) out << line << '\n';
    }
    const std::size_t windows = documents().size(), before = prompts.script.shown().size();
    // Queued before the load, because the box with the offer appears while LoadNewDoc is running.
    prompts.script.pushAnswer(platform::Answer::Yes);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(m->LoadNewDoc(QString::fromStdString(big)), nullptr);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10.0);
    EXPECT_EQ(documents().size(), windows);
    // Guards the index in the next line; without a new message there would be no element at that
    // position.
    ASSERT_GT(prompts.script.shown().size(), before);
    // A reference into the list of messages, used only before the second load, which could add a
    // message and move the list's elements.
    const platform::ScriptedPrompts::Shown& box = prompts.script.shown()[before];
    // The size is taken from the file system, so the message must give the exact byte count and
    // not a rounded one.
    EXPECT_NE(box.text.find("The file " + big + " holds " + std::to_string(fs::file_size(big)) + " bytes"),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("a document window shows files of at most 4194304 bytes (4 MB)"), std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("Open its folder " + dir.path().toStdString()), std::string::npos) << box.text;
    EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
    // Yes opens the folder on the desktop (where the desktop has an opener).
    if (!launcher::findSystemProgram("xdg-open").isEmpty()) {
        // Checked only where xdg-open is installed. Exactly one program may have been started, and
        // its single argument is the folder, not the file.
        ASSERT_EQ(launches.rec.started.size(), 1u);
        EXPECT_EQ(launches.rec.started.back().args, QStringList{dir.path()});
    }

    // A file of the window's bound is shown whole.
    fs::resize_file(big, static_cast<std::uintmax_t>(rtf::kMaxShownFileBytes));
    const frmDocument* shown = m->LoadNewDoc(QString::fromStdString(big));
    ASSERT_NE(shown, nullptr);
    // One window more than at the start shows that the refused attempt left none behind and that
    // the second one opened a single window.
    EXPECT_EQ(documents().size(), windows + 1);
}

}  // namespace

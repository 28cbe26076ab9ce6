#include <QDir>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QFileInfo>
#include <QTextCursor>

#include "calc/runstate.h"
#include "core/logbook.h"
#include "session/session.h"
#include "platform/paths.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {
// ~Logbook.rtf and its numbered copies live in the folder the user last chose a file in, never
// in the program folder: tests work on a fresh program folder of their own (TESSALIN_HOME) and a
// fresh user folder.
class LogBookTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setenv("TESSALIN_HOME", home.path().toUtf8().constData(), 1);
        ASSERT_TRUE(user.isValid());
        shell::saveSetting("Files", "lastfolder", user.path().toStdString());
        Display::setLastSavedLogBookPath(QString());
    }
    // The program folder and the name the Log Book was last saved under go back to what the
    // test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    testsupport::RestoreSetting<QString> keptSavedPath{Display::lastSavedLogBookPath,
                                                       Display::setLastSavedLogBookPath};
    QTemporaryDir home, user;
};
}  // namespace

TEST_F(LogBookTest, ATestsMemoryBookIsNotTakenOver) {
    startMain();
    ScopedMemoryLogBook mem;
    Display* book = Display::instance();
    EXPECT_EQ(&logBook(), static_cast<LogBookSink*>(&mem.book));
    linePRINT("to memory");
    EXPECT_EQ(mem.book.text(), "to memory\r\n");
    EXPECT_EQ(book->plainText(), "");
    EXPECT_EQ(book->tag(), "Document");  // a fresh Log Book window starts with logging off
}

TEST_F(LogBookTest, OutputOperationsWriteToTheWindowAndObeyTheSwitch) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    EXPECT_EQ(&logBook(), static_cast<LogBookSink*>(book));
    linePRINT("first");
    linePRINT();
    setLogging("0");
    EXPECT_FALSE(loggingOn());
    linePRINT("silent");
    sPRINT("silent too");
    linePRINT2("always");
    setLogging("Document");
    EXPECT_FALSE(loggingOn());
    setLogging("1");
    EXPECT_EQ(book->plainText(), "first\n\nalways\n");
    statusPRINT("Work completed.");
    EXPECT_EQ(m->statusText(), "Work completed.");

    // sPRINT writes at the caret (replacing a selection); linePRINT still appends at the end.
    QTextCursor c = book->rtfText()->textCursor();
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    book->rtfText()->setTextCursor(c);
    sPRINT("FIRST");
    linePRINT("end");
    EXPECT_EQ(book->plainText(), "FIRST\n\nalways\nend\n");

    // The one coloured line of the program: blue (red + 256 green + 65536 blue).
    linePRINTc(std::string(59, '*'), 255 * 65536);
    QTextCursor probe(book->rtfText()->document());
    probe.setPosition(book->plainText().indexOf('*') + 1);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(0, 0, 255));
    linePRINT("after");
    probe.setPosition(book->plainText().indexOf("after") + 1);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::black));

    DMatrix mm;
    mm.redim(2, 3);
    mm(1, 1) = 1; mm(1, 2) = 2; mm(1, 3) = 3; mm(2, 1) = 4; mm(2, 2) = 5; mm(2, 3) = 6;
    book->rtfText()->moveCursor(QTextCursor::End);
    MPRINT(mm);
    EXPECT_TRUE(book->plainText().endsWith("after\n1  2  3  \n4  5  6  \n")) << book->plainText().toStdString();
}

TEST_F(LogBookTest, ClosingOrTheToolbarCloseButtonHidesItAndViewLogBookShowsItAgain) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("content");
    book->close();
    EXPECT_FALSE(book->isVisible());
    EXPECT_EQ(Display::instance(), book);
    linePRINT("while hidden");
    EXPECT_TRUE(loggingOn());
    m->mnuviewlogbook_Click();
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->plainText(), "content\nwhile hidden\n");
    m->tbToolBar_ButtonClick("Delete");
    EXPECT_FALSE(book->isVisible());
    m->tbToolBar_ButtonClick("View Details");
    EXPECT_TRUE(book->isVisible());
    // File > Close on the Log Book hides it too.
    m->mnuFileClose_Click();
    EXPECT_FALSE(book->isVisible());
}

// The toolbar's close hides every window whose caption holds "Log" or "Book" after its first
// character (the Log Book, the old Log Book, a document of a "Logs" folder: its caption is its
// path), keeping its content; it closes the others.
TEST_F(LogBookTest, CloseButtonHidesAWindowWhoseCaptionHoldsLogOrBookAndClosesTheOthers) {
    frmMain* m = startMain();
    openLogBook();
    QDir().mkpath(dir.filePath("Logs"));
    struct Case { const char* file; bool hidden; };
    for (const Case& c : {Case{"Logs/a.gen", true}, Case{"run_Book.gen", true}, Case{"plain.gen", false}}) {
        SCOPED_TRACE(c.file);
        const QString path = writeFile(c.file, "x");
        m->LoadNewDoc(path);
        ASSERT_EQ(documents().size(), 1u);
        QWidget* doc = documents().front();
        m->tbToolBar_ButtonClick("Delete");
        QApplication::processEvents();
        if (c.hidden) {
            ASSERT_EQ(documents().size(), 1u);
            EXPECT_FALSE(documents().front()->isVisible());
            delete doc;
        } else {
            EXPECT_TRUE(documents().empty());
        }
    }
    const QString path = writeFile("plain.gen", "x");
    // A running ultimate fit is stopped first, the windows stay.
    bool stopped = false;
    m->setUltimateFitStopper([&] { stopped = true; return true; });
    m->LoadNewDoc(path);
    calcRun().fitStep = 1;
    m->tbToolBar_ButtonClick("Delete");
    calcRun().fitStep = 0;
    QApplication::processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(LogBookTest, ClearAsksSavesKeepsTheOlderCopyAndRestarts) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    const QString saved = Display::savedLogBookPath();
    EXPECT_EQ(saved, user.path() + "/~Logbook.rtf");
    linePRINT("run one");
    prompts.script.pushAnswer(platform::Answer::No);
    m->mnuEditclearlogbook_Click();
    EXPECT_EQ(prompts.script.shown().back().title, "Clear Log Book");
    EXPECT_EQ(prompts.script.shown().back().buttons, platform::Buttons::YesNoCancel);
    EXPECT_TRUE(QString::fromStdString(prompts.script.shown().back().text).startsWith("Save the Log Book"));
    EXPECT_EQ(book->plainText(), "run one\n");
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_FALSE(m->recoverLogBookAction()->isEnabled());

    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_TRUE(m->recoverLogBookAction()->isEnabled());
    const QStringList l = book->plainText().split('\n');
    ASSERT_GE(l.size(), 2);
    EXPECT_TRUE(l[0].startsWith("Tessalin Log Book cleared and re-started on "));
    EXPECT_EQ(l[1], QString(55, '#'));

    linePRINT("run two");
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    // The older saved Log Book is kept as a numbered copy.
    ASSERT_TRUE(QFileInfo::exists(user.path() + "/~Logbook1.rtf"));
    // Nothing in the program's folder, which a clean of the build deletes.
    EXPECT_TRUE(QDir(home.path()).entryList({"~Logbook*"}).isEmpty());

    // Recover twice: two "Old Log Book" windows with the last cleared content.
    m->mnuEditrecoverlogbook_Click();
    m->mnuEditrecoverlogbook_Click();
    int old = 0;
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList()) {
        if (w->windowTitle() != "Old Log Book") continue;
        ++old;
        EXPECT_TRUE(qobject_cast<Display*>(w)->plainText().contains("run two"));
        EXPECT_FALSE(qobject_cast<Display*>(w)->plainText().contains("run one"));
    }
    EXPECT_EQ(old, 2);
    EXPECT_TRUE(book->plainText().startsWith("Tessalin Log Book cleared"));
}

// The folder chosen after a Clear does not lose the kept Log Book: Recover reads the file the
// Clear wrote.
TEST_F(LogBookTest, RecoverReadsTheFileTheClearWroteAfterAnotherFolderWasChosen) {
    frmMain* m = startMain();
    openLogBook();
    linePRINT("kept text");
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    const QString kept = user.path() + "/~Logbook.rtf";
    ASSERT_TRUE(QFileInfo::exists(kept));
    QTemporaryDir other;
    shell::saveSetting("Files", "lastfolder", other.path().toStdString());
    EXPECT_EQ(Display::savedLogBookPath(), other.path() + "/~Logbook.rtf");
    m->mnuEditrecoverlogbook_Click();
    bool shown = false;
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList())
        if (w->windowTitle() == "Old Log Book") shown = qobject_cast<Display*>(w)->plainText().contains("kept text");
    EXPECT_TRUE(shown);
}

// The last folder chosen is shared with other users (the temporary folder): ~Logbook.rtf, a
// name anybody knows, is not written there, where another user may have put a file or link of
// that name first, nor read back from there; it goes into the user's data folder.
TEST_F(LogBookTest, ClearInASharedLastFolderKeepsTheLogBookInTheDataFolder) {
    testsupport::ScratchDir scratch("logbook-shared");
    const fs::path shared = scratch / "shared";
    const fs::path data = scratch / "data";
    fs::create_directories(shared);
    fs::create_directories(data);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    testsupport::RestoreEnv xdg("XDG_DATA_HOME", data.string());
    shell::saveSetting("Files", "lastfolder", shared.string());
    // A file of that name put there first, writable by everybody (as another user would).
    const std::string planted = "planted by someone else";
    {
        std::ofstream(shared / "~Logbook.rtf", std::ios::binary) << planted;
    }
    ASSERT_EQ(::chmod((shared / "~Logbook.rtf").c_str(), 0666), 0);

    frmMain* m = startMain();
    openLogBook();
    linePRINT("private results");
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    const fs::path kept = data / "Tessalin" / "~Logbook.rtf";
    EXPECT_EQ(Display::savedLogBookPath().toStdString(), kept.string());
    EXPECT_TRUE(fs::is_regular_file(kept));
    std::ifstream in(shared / "~Logbook.rtf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), planted);
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(shared)) there.push_back(e.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{"~Logbook.rtf"});

    m->mnuEditrecoverlogbook_Click();
    bool shown = false;
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList())
        if (w->windowTitle() == "Old Log Book") shown = qobject_cast<Display*>(w)->plainText().contains("private results");
    EXPECT_TRUE(shown);
}

TEST_F(LogBookTest, ClearWithLoggingOffEmptiesAndStaysEmpty) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("text");
    setLogging("0");
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    EXPECT_TRUE(QFileInfo::exists(Display::savedLogBookPath()));
    EXPECT_EQ(book->plainText(), "");
    EXPECT_TRUE(m->recoverLogBookAction()->isEnabled());
}

TEST_F(LogBookTest, ClearThatCannotSaveKeepsTheText) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("precious");
    // A folder where the file should be: the save fails (also for a user who may write anywhere).
    QDir().mkpath(Display::savedLogBookPath() + "/x");
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuEditclearlogbook_Click();
    EXPECT_EQ(book->plainText(), "precious\n");
    EXPECT_EQ(prompts.script.shown().back().icon, platform::Icon::Exclamation);
}

TEST_F(LogBookTest, RecoverWithoutSavedFileOpensAnEmptyLogBookWindow) {
    frmMain* m = startMain();
    openLogBook();
    m->mnuEditrecoverlogbook_Click();
    QMdiSubWindow* w = m->activeChild();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, Display::instance());
    EXPECT_EQ(w->windowTitle(), "Log Book");
    EXPECT_EQ(qobject_cast<Display*>(w)->plainText(), "");
    // Writes go to the Log Book, not to this window.
    linePRINT("to the book");
    EXPECT_EQ(qobject_cast<Display*>(w)->plainText(), "");
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(LogBookTest, SaveAsWritesTheLogBookOnlyToAWritableFileAndKeepsItsCaption) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("line");
    dialogs.script.files = {dir.filePath("no/folder/log.rtf")};
    m->mnuFileSaveAs_Click();
    EXPECT_EQ(book->windowTitle(), "Log Book");
    // Its caption names no file: proposed as rich text in the folder last chosen.
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), shell::lastUserFolder() + "/Log Book.rtf");
    const QString p = dir.filePath("book.rtf");
    dialogs.script.files = {p};
    m->mnuFileSaveAs_Click();
    EXPECT_EQ(book->windowTitle(), "Log Book");   // the Log Book goes on under its own caption
    // Still the Log Book: found by the object, not by its caption.
    EXPECT_EQ(Display::instance(), book);
    m->tbToolBar_ButtonClick("Delete");
    EXPECT_FALSE(book->isVisible());
    EXPECT_TRUE(QFileInfo::exists(p));
}

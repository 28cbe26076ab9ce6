/*
 * Starts the program's shell under different command lines and stored settings and checks the
 * windows, documents, placement, recent files and solver thread count that result. shell::Main()
 * runs the whole start-up, while startMain() creates just the main window with its load step.
 * State passes from one start to the next through the settings store: a test writes text values or
 * calls closeMain(), which saves them, and then starts again. The input parameters window can
 * outlive a test, so the tests that meet it note beforehand whether it existed, check its load
 * only if it is new, and hide it at the end.
 */
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

#include "core/logbook.h"
#include "input/cfinputform.h"
#include "shell/helpviewer.h"
#include "platform/qt/windowplacement.h"
#include "shell/startup.h"
#include "shell/settings.h"
#include "core/workers.h"
#include "support/restore.h"
#include <cmath>
#include "shell_fixture.h"

namespace {
QStringList lines(const QString& text) { return text.split('\n'); }
}  // namespace

TEST_F(ShellTest, StartUpWithoutCommandLineShowsMainWindowLogBookBannerAndInputWindow) {
    // This has to be read before shell::Main(), which brings the input window into being. The
    // window loads its parameter file only once, so a window left by an earlier test would show
    // another title.
    const bool inputExisted = CFinputForm::exists();
    shell::setCommandLine("");
    shell::Main();
    frmMain* m = frmMain::instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->windowTitle(), "Tessalin 0.1.0");  // the program's name and version
    EXPECT_EQ(m->statusText(), "Status");
    EXPECT_EQ(m->documentCount(), 0);
    EXPECT_TRUE(m->recentFiles().entries().empty());

    Display* book = Display::instance();
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->windowTitle(), "Log Book");
    // First start: the Log Book lies inside the main window's area, the toolbar is not cut.
    EXPECT_TRUE(m->mdiArea()->viewport()->rect().contains(book->geometry()))
        << book->geometry().width() << "x" << book->geometry().height();
    EXPECT_GE(book->width(), 420);
    // A toolbar wider than the window would push its last buttons into an overflow menu.
    EXPECT_LE(m->toolBar()->sizeHint().width(), m->width());
    EXPECT_EQ(book->tag(), "1");
    EXPECT_TRUE(loggingOn());
    const QStringList l = lines(book->plainText());
    ASSERT_GE(l.size(), 3);
    EXPECT_TRUE(l[0].startsWith("Tessalin Log Book started on ")) << l[0].toStdString();
    EXPECT_TRUE(l[0].contains(" at "));
    // The time is cut out of the line itself, as the part after the last " at ", so the check
    // fixes the date and the wording but does not depend on the clock.
    EXPECT_EQ(l[0], "Tessalin Log Book started on " + shell::bannerDate() + " at " +
                        l[0].section(" at ", -1));
    EXPECT_EQ(l[1], QString(55, '#'));
    // What this build does with spreadsheets, plainly.
    EXPECT_EQ(l[2], "###Spreadsheet workbooks are read (.xlsx and old binary .xls) and written (.xlsx) by the program itself.");
    // The library behind the eigen-solves and its kernel, once.
    ASSERT_GE(l.size(), 4);
    // The rest of the line depends on the library and the processor of the machine, so only the
    // fixed parts are compared.
    EXPECT_TRUE(l[3].startsWith("Eigen-solves: OpenBLAS") && l[3].contains(", kernel ")) << l[3].toStdString();
    EXPECT_EQ(l.filter("Eigen-solves: ").size(), 1);
    EXPECT_EQ(shell::excelAvailable, -1);
    EXPECT_EQ(shell::spreadsheetApp, 0);
    EXPECT_EQ(shell::helpPath(), shell::programFolder() + "/help");
    EXPECT_FALSE(m->recoverLogBookAction()->isEnabled());

    // The Run menu's submenus in their order, whatever order their owners install them in.
    QStringList submenus;
    for (QAction* a : m->runMenu()->actions())
        if (a->menu()) submenus << a->text();
    EXPECT_EQ(submenus, QStringList({"&Fitting", "&Calculations of Energy Levels", "&Plot Graph",
                                     "&Build Reduced Matrix Elements", "Con&vert Reduced Matrix Elements",
                                     "Comp&are Reduced Matrix Elements", "Compare &Energy "}));

    // The input parameters window: free-standing, shown, with the start-up parameter file.
    CFinputForm* input = CFinputForm::instance();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isVisible());
    EXPECT_TRUE(input->isWindow());
    if (!inputExisted) {
        EXPECT_TRUE(input->windowTitle().endsWith("ruv/default.par")) << input->windowTitle().toStdString();
    }
    input->hide();
}

TEST_F(ShellTest, CommandLineParameterFileInQuotesOpensAsDocumentCaptionedWithItsPath) {
    QDir().mkpath(dir.filePath("my runs"));
    const QString par = writeFile("my runs/Er LaCl3.par", "#2\r\nEr3+:LaCl3\r\n");
    frmMain* m = startMain("\"" + par.toStdString() + "\"");
    ASSERT_EQ(documents().size(), 1u);
    frmDocument* d = documents()[0];
    EXPECT_EQ(d->windowTitle(), par);
    EXPECT_EQ(m->activeChild(), d);
    // The file has CR LF line ends, but the text widget gives back a single \n between paragraphs.
    EXPECT_TRUE(d->rtfText()->toPlainText().startsWith("#2\nEr3+:LaCl3"));
    // The same command line is the input window's start-up parameter file.
    EXPECT_EQ(shell::commandLineFile(), par.toStdString());
    EXPECT_TRUE(shell::namesParFile(shell::commandLineFile()));
}

TEST_F(ShellTest, StartUpWithACommandLineParameterFileOpensItAndTheInputWindowLoadsIt) {
    const bool inputExisted = CFinputForm::exists();
    QDir().mkpath(dir.filePath("my runs"));
    const QString par = dir.filePath("my runs/Nd LaF3.par");
    // A complete parameter file is copied because the input window loads it too, not just the
    // document window.
    ASSERT_TRUE(QFile::copy(shell::programFolder() + "/ruv/default.par", par));
    shell::setCommandLine("\"" + par.toStdString() + "\"");
    shell::Main();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0]->windowTitle(), par);
    EXPECT_TRUE(Display::instance()->plainText().startsWith("Tessalin Log Book started on "));
    CFinputForm* input = CFinputForm::instance();
    if (!inputExisted) {
        // Its load ran now, on this command line.
        EXPECT_EQ(input->windowTitle(), par);
        EXPECT_EQ(input->Tag(), "load");
    }
    input->hide();
}

TEST_F(ShellTest, CommandLineNamesTestedInLowerCaseAndOnlyKnownEndingsOpen) {
    struct Case { const char* name; bool opens; };
    const Case cases[] = {{"RUN.ENG", true}, {"run.event.txt", true}, {"notes.txt", false},
                          {"table.outbkq", true}, {"UPPER.PAR", true}};
    for (const Case& c : cases) {
        const QString path = writeFile(c.name, "data\r\n");
        // startMain() deletes the previous main window together with its documents, so documents()
        // counts only what this case opened.
        startMain(path.toStdString());
        EXPECT_EQ(documents().size(), c.opens ? 1u : 0u) << c.name;
        if (c.opens && !documents().empty()) {
            EXPECT_EQ(documents()[0]->windowTitle(), path);
        }
    }
    // A name that names no file, neither as written nor in the program folder: ignored.
    startMain("/no/such/folder/x.gen");
    EXPECT_TRUE(documents().empty());
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(ShellTest, CommandLineNameMissingHereIsTakenFromTheProgramFolder) {
    const QString name = "~shell_test_only.GEN";
    const QString inProgram = shell::programFolder() + "/" + name;
    QFile f(inProgram);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("from the program folder\r\n");
    f.close();
    const QString oldCwd = QDir::currentPath();
    // The temporary folder holds no file of this name, so the lookup as written fails and the
    // program folder has to supply it. The name stays relative for that reason.
    QDir::setCurrent(dir.path());
    startMain(name.toStdString());
    // The working folder and the program folder are put back before the first ASSERT that follows,
    // because a failing ASSERT leaves the function at once and would skip the clean-up.
    QDir::setCurrent(oldCwd);
    QFile::remove(inProgram);
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0]->windowTitle(), inProgram);
    EXPECT_TRUE(documents()[0]->rtfText()->toPlainText().startsWith("from the program folder"));
}

TEST_F(ShellTest, PlacementDefaultsOnFirstStartSavedAtCloseAndRestored) {
    frmMain* m = startMain();
    placement::WidgetPlacement wp(m);
    const double t = wp.twipsPerPixel();
    // Without a stored placement: most of the screen, centred.
    const QRect a = m->screen()->availableGeometry();
    // The default is 17/20 of the available area: 850 pixels for a height of 1000. The height must
    // match to a pixel, while the width has only a lower bound here and may come out larger.
    EXPECT_GE(m->frameGeometry().width(), a.width() * 17 / 20 - 1);
    EXPECT_NEAR(m->frameGeometry().height(), a.height() * 17 / 20, 1);
    EXPECT_NEAR(m->frameGeometry().center().x(), a.center().x(), 2);
    EXPECT_TRUE(a.contains(m->frameGeometry()));

    m->move(QPoint(150, 120));
    m->resize(600, 400);   // wholly on the screen (a place off it is brought back, below)
    const QRect outer = m->frameGeometry();
    closeMain();
    // Settings hold the outer frame in whole twips, not pixels. With 15 twips per pixel, the left
    // edge of 150 is stored as "2250". t was read earlier because closeMain() has deleted the
    // window by now.
    EXPECT_EQ(shell::getSetting("Settings", "MainLeft"), std::to_string(std::lround(outer.left() * t)));
    EXPECT_EQ(shell::getSetting("Settings", "MainTop"), std::to_string(std::lround(outer.top() * t)));
    EXPECT_EQ(shell::getSetting("Settings", "MainWidth"), std::to_string(std::lround(outer.width() * t)));
    EXPECT_EQ(shell::getSetting("Settings", "MainHeight"), std::to_string(std::lround(outer.height() * t)));

    // Restored as it was: the outer size, frame included, does not grow from run to run.
    m = startMain();
    // resize() sets the size without the frame, so restoring the stored outer size through it
    // unchanged would add the frame at each start; the second round would show such growth.
    EXPECT_EQ(m->frameGeometry(), outer);
    closeMain();
    m = startMain();
    EXPECT_EQ(m->frameGeometry(), outer);

    // Minimised at close: the stored placement stays.
    m->showMinimized();
    m->move(QPoint(10, 10));
    closeMain();
    // The stored value is still the 150 of the earlier move, not the 10 set while minimised.
    EXPECT_EQ(shell::getSetting("Settings", "MainLeft"), std::to_string(std::lround(150 * t)));
}

TEST_F(ShellTest, AStoredPlacementOffTheScreenIsBroughtWhollyOntoIt) {
    // Placements kept from another monitor: beyond the right edge, larger than the screen, above it.
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // A twip is 1/1440 inch, so 96 dots per inch give 15 twips per pixel. It is worked out from
    // the screen because no window exists yet.
    const double t = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    struct Case {
        double left, top, width, height;   // twips
    };
    // On a screen 1920 pixels wide that begins at 0, right() is 1919, so the first case starts at
    // pixel 2219, or 33285 twips at 15 per pixel. The second case cannot be cured by moving alone:
    // the window must shrink as well.
    const Case cases[] = {{(a.right() + 300) * t, 100 * t, 500 * t, 400 * t},
                          {0, 0, (a.width() + 900) * t, (a.height() + 600) * t},
                          {50 * t, -(a.height() * t), 400 * t, 300 * t}};
    for (const Case& c : cases) {
        shell::saveSetting("Settings", "MainLeft", std::to_string(std::lround(c.left)));
        shell::saveSetting("Settings", "MainTop", std::to_string(std::lround(c.top)));
        shell::saveSetting("Settings", "MainWidth", std::to_string(std::lround(c.width)));
        shell::saveSetting("Settings", "MainHeight", std::to_string(std::lround(c.height)));
        frmMain* m = startMain();
        // The window system may settle the position with a delay, so pending events are handled
        // before the frame is measured.
        QApplication::processEvents();
        EXPECT_TRUE(a.contains(m->frameGeometry()))
            << m->frameGeometry().x() << "," << m->frameGeometry().y() << " " << m->frameGeometry().width() << "x"
            << m->frameGeometry().height();
        delete m;
    }
}

TEST_F(ShellTest, StoredPlacementThatIsNoNumberIsReportedAndTheRestStillLoads) {
    const QString kept = writeFile("kept.gen", "x");
    shell::saveSetting("Settings", "MainWidth", "wide");
    shell::saveSetting("Files", "file0", kept.toStdString());
    frmMain* m = startMain();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Main form load error");
    EXPECT_EQ(prompts.script.shown()[0].text, "Type mismatch - ");
    EXPECT_EQ(prompts.script.shown()[0].icon, platform::Icon::Information);
    placement::WidgetPlacement wp(m);
    // The width falls back to 6500 twips, about 433 pixels at 15 twips per pixel; the tolerance of
    // 1 covers the rounding.
    EXPECT_NEAR(m->frameGeometry().width(), 6500 / wp.twipsPerPixel(), 1);
    // The recent-files list is not lost for this run (and so not at its end).
    ASSERT_EQ(m->recentFiles().size(), 1u);
    // Closing writes the list back. Had the bad width stopped the load before the list was read,
    // file0 would be overwritten with empty text here.
    closeMain();
    EXPECT_EQ(shell::getSetting("Files", "file0"), kept.toStdString());
}

TEST_F(ShellTest, RecentFilesAcrossTwoStarts) {
    const QString x = writeFile("x.gen", "x"), y = writeFile("y.eng", "y");
    shell::saveSetting("Files", "file0", "");
    shell::saveSetting("Files", "file1", x.toStdString());
    shell::saveSetting("Files", "file2", y.toStdString());
    frmMain* m = startMain();
    ASSERT_EQ(m->mruActions().size(), 2u);
    EXPECT_EQ(m->mruActions()[0]->text(), "&0 x.gen");
    EXPECT_EQ(m->mruActions()[1]->text(), "&1 y.eng");
    // The entries stand between the separator after "&Print..." and "E&xit".
    const QList<QAction*> file = m->fileMenu()->actions();
    // Counting back from "E&xit" with two entries: one step is the second entry, two the first,
    // three the separator and four "&Print...".
    const int exitAt = file.indexOf(file.last());
    EXPECT_EQ(file.last()->text(), "E&xit");
    EXPECT_EQ(file[exitAt - 1], m->mruActions()[1]);
    EXPECT_EQ(file[exitAt - 3]->isSeparator(), true);
    EXPECT_EQ(file[exitAt - 4]->text(), "&Print...");

    // Save As of a new document to z.txt puts it first.
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->setPlainText("zzz");
    const QString z = dir.filePath("z.txt");
    // The scripted dialog answers the Save As question with this path, so no file dialog waits for
    // a user.
    dialogs.script.files = {z};
    m->mnuFileSaveAs_Click();
    ASSERT_EQ(m->mruActions().size(), 3u);
    EXPECT_EQ(m->mruActions()[0]->text(), "&0 z.txt");
    EXPECT_EQ(m->mruActions()[2]->text(), "&2 y.eng");
    closeMain();
    EXPECT_EQ(shell::getSetting("Files", "file0"), z.toStdString());
    EXPECT_EQ(shell::getSetting("Files", "file1"), x.toStdString());
    EXPECT_EQ(shell::getSetting("Files", "file2"), y.toStdString());
    // The default "unset" tells a stored empty value from a key that was never written: free slots
    // are saved as well.
    EXPECT_EQ(shell::getSetting("Files", "file3", "unset"), "");

    // Second start: the same list; a click opens the file in a new document window.
    m = startMain();
    ASSERT_EQ(m->mruActions().size(), 3u);
    EXPECT_EQ(m->mruActions()[0]->text(), "&0 z.txt");
    m->mruActions()[2]->trigger();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0]->windowTitle(), y);
    EXPECT_EQ(documents()[0]->rtfText()->toPlainText(), "y");
    // An entry whose file has gone does nothing.
    QFile::remove(x);
    // Number 1 is still x, as opening y does not move it to the top. Otherwise z would stand here,
    // and since its file exists a second document would open.
    m->mruActions()[1]->trigger();
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_TRUE(prompts.script.shown().empty());
    // A run without a save writes the list back unchanged.
    closeMain();
    m = startMain();
    EXPECT_EQ(m->mruActions().size(), 3u);
}

TEST_F(ShellTest, RecentFilesSaveRules) {
    frmMain* m = startMain();
    const QString a = writeFile("a.txt", "a");
    m->saveMRU(a);
    m->saveMRU(a);
    EXPECT_EQ(m->recentFiles().size(), 1u);
    m->saveMRU(dir.filePath("never-written.txt"));  // no file: unchanged
    m->saveMRU(dir.path());                          // a folder: unchanged
    EXPECT_EQ(m->recentFiles().size(), 1u);
    // With a.txt that makes twelve files for ten places, so a.txt and f0 drop out and f1, the
    // oldest one left, gets number 9.
    for (int i = 0; i < 11; ++i) m->saveMRU(writeFile(QString("f%1.txt").arg(i), "f"));
    EXPECT_EQ(m->recentFiles().size(), 10u);
    EXPECT_EQ(m->mruActions().size(), 10u);
    EXPECT_EQ(m->mruActions()[9]->text(), "&9 f1.txt");
}

TEST(SolverThreadSetting, StartUpReadsTheThreadCountOfTheEigenSolvers) {
    shell::ScopedTestSettings scope;
    // The thread count lives outside the settings store, so it needs a restore of its own.
    const testsupport::RestoreSetting<int> keptThreads{requestedSolverThreads, setSolverThreads};
    // A request of 0 stands for the default, and solverThreads() then gives the number in effect,
    // which later checks compare with.
    const int hardware = [] {
        setSolverThreads(0);
        return solverThreads();
    }();
    shell::applySolverThreadSetting();  // missing: the processor count
    EXPECT_EQ(solverThreads(), hardware);
    shell::saveSetting("Calculation", "SolverThreads", "3");
    shell::applySolverThreadSetting();
    EXPECT_EQ(solverThreads(), 3);
    shell::saveSetting("Calculation", "SolverThreads", "1");
    shell::applySolverThreadSetting();
    EXPECT_EQ(solverThreads(), 1);
    // With a count of 1 no worker threads may be left from the setting of 3.
    EXPECT_EQ(solverWorkersRunning(), 0);
    // The first bad value meets a count of 1, so unusable text must set the default again and not
    // just leave the last count in force. Empty text counts as unusable too.
    for (const char* bad : {"many", "-4", ""}) {
        shell::saveSetting("Calculation", "SolverThreads", bad);
        shell::applySolverThreadSetting();
        EXPECT_EQ(solverThreads(), hardware) << bad;
    }
}

/*
 * Runs a real main window and checks what its menus, toolbar buttons, help commands and program
 * launchers do, along with the About box. Every test but the About box one stands on ShellTest: it
 * calls startMain(), acts through menu actions or click handlers, and then reads back the widgets,
 * the help viewer, the scripted prompts or the recorded launches. The help viewer and the run
 * state are shared and do not belong to the window, so the tests that open the viewer hide it
 * again and the one that sets the fit step puts it back to 0.
 */
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>

#include "calc/runstate.h"
#include "session/session.h"
#include "shell/frmabout.h"
#include "shell/helpviewer.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "windows/windowaccess.h"
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace {
// Flattens a menu into one list with "-" for each separator, so a single comparison covers
// wording, order and grouping.
QStringList captions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
}
}  // namespace

TEST_F(ShellTest, MenusHoldTheirItemsInOrder) {
    frmMain* m = startMain();
    QStringList top;
    for (QAction* a : m->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, QStringList({"&File", "&Edit", "&View", "&Run", "&Window", "&Help"}));
    EXPECT_EQ(captions(m->fileMenu()),
              QStringList({"&New", "&Open...", "&Close", "-", "&Save", "Save &As...", "-",
                           "Page Set&up...", "&Print...", "-", "E&xit"}));
    EXPECT_EQ(captions(m->editMenu()),
              QStringList({"&Undo", "-", "Cu&t  (Ctrl-X)", "Clear &Log Book", "&Recover old Log Book",
                           "&Copy (Ctrl-C)", "&Paste  (Ctrl-V)"}));
    EXPECT_EQ(captions(m->viewMenu()),
              QStringList({"&Toolbar", "Status &Bar", "-", "&Fonts", "Calculations with &Options",
                           "Show &Input Parameters Window", "&Log Book"}));
    // startMain() only builds the window, so the menu has no submenus yet; the start-up test finds
    // them here after shell::Main().
    EXPECT_EQ(captions(m->runMenu()), QStringList({"-", "Fi&le Manager (home folder)", "&Terminal"}));
    EXPECT_EQ(captions(m->helpMenu()),
              QStringList({"Help &Manual", "&Help on this window", "-", "&About "}));
    // Items of other windows go to their places.
    m->addViewCommand("Show Statevectors and Properties Window", [] {});
    // Fitting is added second but must come out above the input parameters item, with Statevectors
    // below it, so the place follows from the caption and not from the order of the calls.
    m->addViewCommand("Show Fitting &Window", [] {});
    EXPECT_EQ(captions(m->viewMenu()),
              QStringList({"&Toolbar", "Status &Bar", "-", "&Fonts", "Calculations with &Options",
                           "Show Fitting &Window", "Show &Input Parameters Window",
                           "Show Statevectors and Properties Window", "&Log Book"}));
}

TEST_F(ShellTest, ToolbarButtonsKeysTipsAndToggles) {
    frmMain* m = startMain();
    const char* keys[] = {"New", "Open", "Save", "Print", "Cut", "Copy", "Paste", "Bold", "Italic",
                          "Underline", "Align Left", "Center", "Align Right", "Forward", "Delete",
                          "Find", "Macro", "Properties", "View Details", "Help What's This1", "Help"};
    for (const char* k : keys) ASSERT_NE(m->toolButton(k), nullptr) << k;
    EXPECT_EQ(m->toolButton("Delete")->toolTip(), "Close Window or Stop Ultimate Fit");
    EXPECT_EQ(m->toolButton("Find")->toolTip(), "State Properties & Statevector Window");
    EXPECT_FALSE(m->toolButton("Help What's This1")->isVisible());
    // View > Toolbar twice leaves it visible and checked.
    m->toolbarAction()->trigger();
    EXPECT_FALSE(m->toolBar()->isVisible());
    m->toolbarAction()->trigger();
    EXPECT_TRUE(m->toolBar()->isVisible());
    EXPECT_TRUE(m->toolbarAction()->isChecked());
    m->statusBarAction()->trigger();
    EXPECT_FALSE(m->statusBar()->isVisible());

    // "Macro" acts only after a fit has been set up.
    int shown = 0;
    // The action keeps a reference to the local counter, so it must not run after this test body
    // ends.
    m->setToolAction("Macro", [&] { ++shown; });
    EXPECT_TRUE(m->toolButton("Macro")->isEnabled());
    m->tbToolBar_ButtonClick("Macro");
    EXPECT_EQ(shown, 0);
    // fitStep belongs to the shared run state and has to be 0 on entry for the first click to be
    // ignored. It goes back to 0 before the check, so later tests start from that value whatever
    // the outcome.
    calcRun().fitStep = 1;
    m->tbToolBar_ButtonClick("Macro");
    calcRun().fitStep = 0;
    EXPECT_EQ(shown, 1);
}

TEST_F(ShellTest, FormatButtonsActOnTheSelectionAndFollowIt) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->setPlainText("abc def");
    // textCursor() hands out a copy, so a changed selection takes effect only through
    // setTextCursor(). Positions 0 to 3 cover "abc".
    QTextCursor c = d->rtfText()->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    d->rtfText()->setTextCursor(c);
    m->tbToolBar_ButtonClick("Bold");
    EXPECT_TRUE(m->toolButton("Bold")->isChecked());
    m->tbToolBar_ButtonClick("Bold");
    EXPECT_FALSE(m->toolButton("Bold")->isChecked());
    m->tbToolBar_ButtonClick("Italic");
    // A selection that is only partly italic counts as not italic.
    c.setPosition(0);
    // Positions 0 to 5 now cover "abc d": three italic characters and two plain ones, so the
    // button must go off.
    c.setPosition(5, QTextCursor::KeepAnchor);
    d->rtfText()->setTextCursor(c);
    m->updateFormatButtons();
    EXPECT_FALSE(m->toolButton("Italic")->isChecked());
    m->tbToolBar_ButtonClick("Center");
    EXPECT_TRUE(d->rtfText()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(m->toolButton("Center")->isChecked());
    EXPECT_FALSE(m->toolButton("Align Left")->isChecked());
}

TEST_F(ShellTest, HelpOpensAtEachContextId) {
    frmMain* m = startMain();
    shell::setHelpPath(shell::programFolder() + "/help");
    for (int id : {10, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}) {
        ASSERT_TRUE(shell::showHelp(id)) << id;
        shell::HelpViewer* v = shell::HelpViewer::instance();
        EXPECT_EQ(v->currentContext(), id);
        EXPECT_TRUE(v->isVisible());
        EXPECT_FALSE(v->browser()->documentTitle().isEmpty()) << id;
        EXPECT_GT(v->browser()->toPlainText().size(), 100) << id;
    }
    // An unknown id returns false, yet the viewer still changes to a page with the message instead
    // of keeping the last topic.
    EXPECT_FALSE(shell::showHelp(12345));
    EXPECT_TRUE(shell::HelpViewer::instance()->browser()->toPlainText().contains("Help not found"));

    // F1: the Log Book 900, a document showing a file 1000, "Document n" and no window 100.
    openLogBook();
    m->mnuhelpwin_Click();
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 900);
    m->LoadNewDoc(writeFile("b.gen", "x"));
    m->mnuhelpwin_Click();
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 1000);
    m->LoadNewDoc();
    m->mnuhelpwin_Click();
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 100);
    m->mnuhelpmanual_Click();
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 10);
    m->tbToolBar_ButtonClick("Help");
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 10);
    shell::HelpViewer::instance()->hide();
}

// Every round works in one child, moves the viewer to the contents page, takes the active child
// away and then triggers the menu item, so the right page can only come from what the main window
// remembered.
TEST_F(ShellTest, HelpOnThisWindowFromTheMenuOpensThePageOfTheWindowWorkedInLast) {
    // The menu bar takes the click while no child window is active (the MDI area lets go of
    // its active child when another top-level window had the focus): the command still
    // opens the page of the child window the user worked in, as F1 in that window does.
    frmMain* m = startMain();
    shell::setHelpPath(shell::programFolder() + "/help");
    m->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m->isActiveWindow());
    struct Case {
        const char* child;   // "log": the Log Book; else a file name shown in a document window
        int page;
    };
    // The third case returns to the Log Book, which already exists by then, so the remembered
    // window must follow activation and not creation.
    const Case cases[] = {{"log", shell::kHelpLogBook}, {"c.gen", shell::kHelpDocument}, {"log", shell::kHelpLogBook}};
    for (const Case& c : cases) {
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses. The cast gives both branches of ?: the common type QMdiSubWindow*.
        QMdiSubWindow* w = std::string(c.child) == "log" ? static_cast<QMdiSubWindow*>(openLogBook())
                                                         : m->LoadNewDoc(writeFile(c.child, "x"));
        m->mdiArea()->setActiveSubWindow(w);
        m->tbToolBar_ButtonClick("Help");   // the contents page, to see the change
        ASSERT_EQ(shell::HelpViewer::instance()->currentContext(), shell::kHelpManual);
        m->mdiArea()->setActiveSubWindow(nullptr);
        ASSERT_EQ(m->mdiArea()->currentSubWindow(), nullptr);
        QAction* item = nullptr;
        for (QAction* a : m->menuBar()->actions())
            if (a->text() == "&Help")
                for (QAction* h : a->menu()->actions())
                    if (h->text() == "&Help on this window") item = h;
        ASSERT_NE(item, nullptr);
        // F1 sits on this same action, so the key and the menu click run the same command.
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));
        item->trigger();
        EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), c.page) << c.child;
    }
    shell::HelpViewer::instance()->hide();
}

// The windows reach the main window through windows/windowaccess.h: the one main window while it
// lives, none once it is gone (a window that asks then finds nothing rather than a freed window);
// the Log Book's status line reaches the status bar that way.
TEST_F(ShellTest, WindowsReachTheMainWindowWhileItLivesAndNoneAfter) {
    frmMain* m = startMain();
    EXPECT_EQ(windowaccess::mainWindow(), static_cast<windowaccess::MainWindow*>(m));
    EXPECT_EQ(windowaccess::mainWidget(), static_cast<QWidget*>(m));
    Display::instance()->setStatus("Log Book status");
    EXPECT_EQ(m->statusText(), "Log Book status");
    // After this frmMain::instance() has to be null, because TearDown() deletes whatever it
    // returns and would otherwise free the window twice.
    delete m;
    EXPECT_EQ(windowaccess::mainWindow(), nullptr);
    EXPECT_EQ(windowaccess::mainWidget(), nullptr);
    Display::instance()->setStatus("no main window");  // asks nobody
}

TEST(AboutBox, TitleVersionDescriptionAndButtons) {
    frmAbout box;
    EXPECT_EQ(box.windowTitle(), "About ");
    EXPECT_EQ(box.lblTitle->text(), "Tessalin - Spectroscopic Analysis of f-shell Ions");
    EXPECT_EQ(box.lblVersion->text(),
              QString("Version %1.%2.%3 for Linux").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    EXPECT_TRUE(box.lblDescription->text().startsWith(
        "This package is developed for the analysis of spectroscopic properties of f-shell ions "
        "doped at arbitrary symmetry sites.  "));
    EXPECT_TRUE(box.lblDescription->text().contains("@"));
    EXPECT_EQ(box.cmdOK->text(), "OK");
    EXPECT_TRUE(box.cmdOK->isDefault());
    EXPECT_EQ(box.cmdSysInfo->text(), "&System Info...");
    box.show();
    box.cmdOK->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
    // No fixture catches message boxes here, so the scripted prompts are installed before the
    // button that raises one. click() works although the box is hidden by now.
    platform::ScopedScriptedPrompts p;
    box.cmdSysInfo->click();
    ASSERT_EQ(p.script.shown().size(), 1u);
    EXPECT_TRUE(QString::fromStdString(p.script.shown()[0].text).contains("Qt"));
}

TEST_F(ShellTest, LaunchersStartFixedProgramsAndReportFailures) {
    frmMain* m = startMain();
    m->mnurunwinapp_Click();
    // Both outcomes are valid, depending on whether this machine has xdg-open: one recorded start
    // with the home folder as its only argument, or an error prompt.
    if (!launcher::findSystemProgram("xdg-open").isEmpty()) {
        EXPECT_TRUE(prompts.script.shown().empty());   // no text of another platform
        ASSERT_EQ(launches.rec.started.size(), 1u);
        EXPECT_EQ(launches.rec.started[0].args, QStringList{QDir::homePath()});
    } else {
        EXPECT_EQ(prompts.script.shown().back().title, "Error in File Manager");
    }
    // The record is emptied so that the loop below looks only at the terminal attempts. With fail
    // set the launcher reports an error, so the prompt is due whether or not a terminal is
    // installed.
    launches.rec.started.clear();
    launches.rec.fail = true;
    m->mnurundos_Click();
    EXPECT_EQ(prompts.script.shown().back().title, "Error in Terminal");
    for (const auto& s : launches.rec.started) EXPECT_TRUE(QFileInfo(s.program).isAbsolute());
}

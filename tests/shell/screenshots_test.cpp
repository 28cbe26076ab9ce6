// Pictures of the windows for a look by eye: run with
//   test_shell --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
// (writes the pictures in a new folder of the temporary folder, named on the output).
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTextEdit>

#include "core/logbook.h"
#include "input/cfinputform.h"
#include "shell/frmabout.h"
#include "shell/helpviewer.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "support/scratchdir.h"

#include <cstdio>

namespace {
// A new folder of its own for the pictures, kept when the test ends and named on the output.
QString shotFolder() {
    const QString dir = QString::fromStdString(testsupport::makeScratchFolder("screenshots").string());
    std::printf("pictures in %s\n", qPrintable(dir));
    return dir;
}
}  // namespace

TEST_F(ShellTest, DISABLED_Screenshots) {
    shell::saveSetting("Settings", "MainWidth", "15000");
    shell::saveSetting("Settings", "MainHeight", "10500");
    const QString shots = shotFolder();
    shell::Main();
    frmMain* m = frmMain::instance();
    linePRINT("*** Real crystal field calculation started");
    linePRINTc(std::string(59, '*'), 255 * 65536);
    linePRINT("  Energy levels of Er3+ (4f11) in LaCl3");
    m->LoadNewDoc(shell::programFolder() + "/ruv/default.par");
    QApplication::processEvents();
    m->grab().save(shots + "/main.png");
    if (CFinputForm::exists()) CFinputForm::instance()->grab().save(shots + "/input.png");
    for (QMenu* menu : {m->fileMenu(), m->editMenu(), m->viewMenu(), m->runMenu(), m->windowMenu(), m->helpMenu()}) {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        menu->grab().save(QString(shots + "/menu-%1.png").arg(menu->title().remove('&')));
        menu->hide();
    }
    frmAbout about;
    about.show();
    QApplication::processEvents();
    about.grab().save(shots + "/about.png");
    shell::showHelp(shell::kHelpLogBook);
    QApplication::processEvents();
    shell::HelpViewer::instance()->grab().save(shots + "/help.png");
    shell::HelpViewer::instance()->hide();
    if (CFinputForm::exists()) CFinputForm::instance()->hide();
}

// The first start as a new user sees it: no stored placement (writes first-start.png in the
// folder named on the output).
TEST_F(ShellTest, DISABLED_ScreenshotOfTheFirstStart) {
    const QString shots = shotFolder();
    shell::Main();
    QApplication::processEvents();
    frmMain::instance()->grab().save(shots + "/first-start.png");
    if (CFinputForm::exists()) CFinputForm::instance()->hide();
}

// startup.cpp - the start-up procedure.
#include "shell/startup.h"
#include "properties/qt/showvector.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <algorithm>

#include <stdexcept>
#include <string>

#include "calc/qt/runcommands.h"
#include "core/angular.h"
#include "core/logbook.h"
#include "core/eigensym.h"
#include "converters/qt/molcasform.h"
#include "core/workers.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "rmetools/qt/rmecommands.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "supmodel/qt/smform.h"

namespace shell {

void applySolverThreadSetting() {
    const std::string v = getSetting("Calculation", "SolverThreads", "0");
    int n = 0;
    try {
        n = std::stoi(v);
    } catch (const std::exception&) {
        n = 0;  // not a number: the processor count
    }
    setSolverThreads(n < 0 ? 0 : n);
}

void Main() {
    // 1. The main window (its load step opens a document named on the command line).
    frmMain* main = frmMain::instance() ? frmMain::instance() : new frmMain();
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    installRunMenus(main);
    installRmeMenus(main);
    main->show();
    // 2. Factorials.
    initFactorials();
    // Threads of the eigen-solvers.
    applySolverThreadSetting();
    // 4. The Log Book: loaded (switch off), captioned, switched on, shown.
    Display* book = Display::instance();
    if (!book->mdiArea()) main->mdiArea()->addSubWindow(book);
    book->setWindowTitle("Log Book");
    setLogBookSink(book);
    book->setTag("1");
    book->show();
    main->mdiArea()->setActiveSubWindow(book);
    // The Log Book and the document of the command line inside the main window's area, side by side.
    main->layOutStartUpWindows(book);
    // 5, 6. The banner.
    linePRINT(bannerLine().toStdString());
    linePRINT(std::string(55, '#'));
    // 7. Spreadsheet probe.
    main->checkExcel();
    // The library behind every eigen-solve, for whoever reproduces a result.
    linePRINT(eigenSolverLibraryText());
    // 8. The help pages beside the program.
    setHelpPath(programFolder() + "/help");
    // 9. (The fitting window is not loaded: its model says so until its load.)
    // 10. The input parameters window, free-standing; its load reads the start-up file.
    if (CFinputForm* input = CFinputForm::instance()) input->show();
    // The fit set-ups in the Run menus of both windows.
    installFitMenus();
    // The differential evolution in the fitting window's Run menu; the MOLCAS and the
    // superposition-model windows opened by the input window.
    installDifferentialEvolution();
    installMolcasCommand();
    installSuperpositionCommand();
    // The state properties and chart windows' commands in the main window.
    installPropertiesWindows();
}

}  // namespace shell

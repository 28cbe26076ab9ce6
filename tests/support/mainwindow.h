// mainwindow.h - the main window as the window tests start it: shown, with the Log Book in its
// document area and the Run menu's commands installed.
#pragma once

#include "calc/qt/runcommands.h"
#include "shell/display.h"
#include "shell/frmmain.h"

namespace guitest {

// `logTag` is the Log Book's Tag ("1" logs, "0" does not; nullptr leaves it as it is).
inline frmMain* showMainWindow(const char* logTag = "1", bool show = true) {
    frmMain::quitOnClose = false;
    frmMain* main = frmMain::instance() ? frmMain::instance() : new frmMain();
    if (show) main->show();
    Display* book = Display::instance();
    if (!book->mdiArea()) main->mdiArea()->addSubWindow(book);
    if (logTag) book->setTag(logTag);
    installRunMenus(main);
    return main;
}

}  // namespace guitest

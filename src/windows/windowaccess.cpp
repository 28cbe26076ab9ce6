// windowaccess.cpp - the main window as registered by itself, the commands lent to the windows.
#include "windows/windowaccess.h"

namespace windowaccess {

namespace {
MainWindow* theMainWindow = nullptr;
}  // namespace

MainWindow* mainWindow() { return theMainWindow; }

QWidget* mainWidget() { return theMainWindow ? theMainWindow->widget() : nullptr; }

void setMainWindow(MainWindow* window) { theMainWindow = window; }

InputWindowOpeners& inputWindowOpeners() {
    static InputWindowOpeners lent;
    return lent;
}

}  // namespace windowaccess

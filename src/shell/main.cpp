// main.cpp - the tessalin program: the application, its settings name, the command line,
// then the start-up procedure and the message loop.
#include <QApplication>
#include <clocale>
#include <QStringList>

#include "platform/atomicfile.h"
#include "platform/qt/qtprompts.h"
#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/toolicons.h"

int main(int argc, char** argv) {
    // A save or a run past the file-size limit fails in words; the program goes on.
    platform::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    // QApplication adopts the user's locale for the C library too; numbers in files are
    // always read and written with ".", so the C numeric conventions stay in force.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName("Tessalin");
    QApplication::setApplicationName("Tessalin");
    QApplication::setApplicationVersion("0.1.0");
    QApplication::setWindowIcon(programIcon());
    // The program ends when its main window closes, not when the last tool window does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The whole text after the program name is one file name.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    shell::setCommandLine(args.join(' ').toStdString());
    // Message and input boxes on screen.
    platform::QtPrompts screenPrompts;
    platform::PromptService* const found = platform::installedPromptService();
    platform::setPromptService(&screenPrompts);
    shell::Main();
    const int rc = app.exec();
    platform::setPromptService(found);
    return rc;
}

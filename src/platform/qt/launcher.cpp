// launcher.cpp - fixed programs by absolute path, started detached with fixed arguments.
#include "platform/qt/launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace launcher {

namespace {

// Looks up programs by name in three system folders and starts them detached through the launcher
// in force. startTerminal and openWithDesktop get an absolute path from findSystemProgram and hand
// it to launcherService(), which gives the object set by setLauncher or, while that is null, the
// default one here. The lookup reads the real disk even while a RecordingLauncher is installed.
class ProcessLauncher : public Launcher {
public:
    bool start(const QString& program, const QStringList& args, QString* error) override {
        if (!QFileInfo(program).isAbsolute() || !QFileInfo(program).isExecutable()) {
            if (error) *error = "Program not found: " + program;
            return false;
        }
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        qint64 pid = 0;
        // The child outlives p, which is destroyed on return. Only a failure to start is reported,
        // not how the program ends later.
        if (!p.startDetached(&pid)) {
            if (error) *error = "Cannot start " + program + ": " + p.errorString();
            return false;
        }
        return true;
    }
};

ProcessLauncher defaultLauncher;
Launcher* current = nullptr;

}  // namespace

QString findSystemProgram(const QString& program) {
    // The order decides: a program in /usr/local/bin hides one of the same name in /usr/bin.
    for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
        const QFileInfo fi(QString(dir) + program);
        if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    }
    return QString();
}

Launcher& launcherService() { return current ? *current : defaultLauncher; }
// The pointer is kept but not owned, so l must outlive its time as the current launcher.
void setLauncher(Launcher* l) { current = l; }
Launcher* installedLauncher() { return current; }

bool startTerminal(QString* error) {
    for (const char* name : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        const QString path = findSystemProgram(name);
        // The first name found settles it: if that program fails to start, the later names are not
        // tried.
        if (!path.isEmpty()) return launcherService().start(path, {}, error);
    }
    if (error) *error = "No terminal program (x-terminal-emulator, xterm) was found.";
    return false;
}

bool openWithDesktop(const QString& path, QString* error) {
    const QString opener = findSystemProgram("xdg-open");
    if (opener.isEmpty()) {
        if (error) *error = "The desktop's opener (xdg-open) was not found.";
        return false;
    }
    // The path is one argument of a program started directly: no shell reads it.
    return launcherService().start(opener, {path}, error);
}

bool RecordingLauncher::start(const QString& program, const QStringList& args, QString* error) {
    // Recorded before `fail` is looked at, so a refused start is listed too.
    started.push_back({program, args});
    if (fail && error) *error = "Cannot start " + program;
    return !fail;
}

}  // namespace launcher

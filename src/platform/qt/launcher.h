// launcher.h - starting other programs: fixed programs found by absolute path in the
// system folders and started directly (never through a shell with user text in it).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace launcher {

// The absolute path of `program` in /usr/local/bin, /usr/bin or /bin; empty when absent.
QString findSystemProgram(const QString& program);

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts `absoluteProgram` with `args` detached; false with `error` set on failure.
    virtual bool start(const QString& absoluteProgram, const QStringList& args, QString* error) = 0;
};

Launcher& launcherService();
void setLauncher(Launcher* l);
// The launcher installed now (nullptr: the system's).
Launcher* installedLauncher();

// Starts the desktop's terminal (x-terminal-emulator, else xterm).
bool startTerminal(QString* error);
// Opens a folder or file in the desktop's default application (xdg-open).
bool openWithDesktop(const QString& path, QString* error);

// Records what would be started (tests).
class RecordingLauncher : public Launcher {
public:
    struct Started { QString program; QStringList args; };
    std::vector<Started> started;
    bool fail = false;
    bool start(const QString& program, const QStringList& args, QString* error) override;
};

// Installs a fresh RecordingLauncher for the lifetime of the object; the launcher it found is
// in force again after it.
class ScopedRecordingLauncher {
public:
    ScopedRecordingLauncher() : previous_(installedLauncher()) { setLauncher(&rec); }
    ~ScopedRecordingLauncher() { setLauncher(previous_); }
    ScopedRecordingLauncher(const ScopedRecordingLauncher&) = delete;
    ScopedRecordingLauncher& operator=(const ScopedRecordingLauncher&) = delete;
    RecordingLauncher rec;

private:
    Launcher* previous_;
};

}  // namespace launcher

// shell_fixture.h - a main window under test: its own settings store, scripted prompts,
// dialogs and launcher, and a temporary folder for files.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

#include "core/logbook.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/launcher.h"
#include "shell/commandline.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/restore.h"

class ShellTest : public ::testing::Test {
protected:
    // The main window's close rule, the command line and the Log Book sink the tests set go back
    // to what they found.
    testsupport::Restore<bool> keptQuitOnClose{frmMain::quitOnClose, false};
    testsupport::RestoreSetting<std::string> keptCommandLine{shell::commandLineText, shell::setCommandLine};
    ScopedLogBookSink keptLogBook;
    void SetUp() override { shell::setCommandLine(""); }
    void TearDown() override { delete frmMain::instance(); }

    // A main window as the start-up creates it (its load step runs).
    frmMain* startMain(const std::string& commandLine = "") {
        delete frmMain::instance();
        shell::setCommandLine(commandLine);
        auto* m = new frmMain();
        m->show();
        return m;
    }
    // Closes the main window as the user does (saves placement and recent files).
    void closeMain() {
        frmMain* m = frmMain::instance();
        ASSERT_NE(m, nullptr);
        m->close();
        delete m;
    }
    // The Log Book shown in the main window with logging on (as the start-up leaves it).
    Display* openLogBook() {
        Display* book = Display::instance();
        setLogBookSink(book);
        frmMain* m = frmMain::instance();
        if (m && !book->mdiArea()) m->mdiArea()->addSubWindow(book);
        book->setTag("1");
        book->show();
        if (m) m->mdiArea()->setActiveSubWindow(book);
        return book;
    }
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        return path;
    }
    static QString readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll());
    }
    std::vector<frmDocument*> documents() const {
        std::vector<frmDocument*> out;
        for (QMdiSubWindow* w : frmMain::instance()->mdiArea()->subWindowList())
            if (auto* d = qobject_cast<frmDocument*>(w)) out.push_back(d);
        return out;
    }

    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    launcher::ScopedRecordingLauncher launches;
    QTemporaryDir dir;
};

/*
 * Checks how programs are found and started, and how the scripted services are swapped in and out.
 * The lookup gives an absolute path or an empty string, and starting takes that path with its
 * arguments as a separate list. The desktop test runs under a recording launcher, so it can read
 * what would have been started.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "platform/qt/dialogs.h"
#include "platform/qt/launcher.h"

TEST(Launcher, SystemProgramsAreFoundByAbsolutePathOnly) {
    const QString sh = launcher::findSystemProgram("sh");
    ASSERT_FALSE(sh.isEmpty());
    EXPECT_TRUE(QFileInfo(sh).isAbsolute());
    EXPECT_TRUE(launcher::findSystemProgram("no-such-program-xyz").isEmpty());
    // A name with a path in it is not looked up outside the system folders.
    EXPECT_TRUE(launcher::findSystemProgram("../../tmp/evil").isEmpty());
}

TEST(Launcher, PathsGoAsOneArgumentNeverThroughAShell) {
    launcher::ScopedRecordingLauncher rec;
    QString err;
    // Spaces, a semicolon and $(x) would be split or run by a shell; the last check needs the
    // string back whole as a single argument.
    const QString odd = "/tmp/a b; rm -rf ~ $(x).gen";
    const bool ok = launcher::openWithDesktop(odd, &err);
    // On a machine without xdg-open the call must fail before anything reaches the launcher.
    if (launcher::findSystemProgram("xdg-open").isEmpty()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rec.rec.started.empty());
        return;
    }
    ASSERT_TRUE(ok);
    // Asserted, since element 0 is read next.
    ASSERT_EQ(rec.rec.started.size(), 1u);
    EXPECT_TRUE(rec.rec.started[0].program.endsWith("/xdg-open"));
    EXPECT_EQ(rec.rec.started[0].args, QStringList{odd});
}

TEST(Launcher, RealLauncherRefusesRelativeOrMissingPrograms) {
    QString err;
    // A bare name is refused even though the first test finds sh on this system.
    EXPECT_FALSE(launcher::launcherService().start("sh", {}, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(launcher::launcherService().start("/no/such/program", {}, &err));
}

// The guards of the scripted services nest: an inner one's end puts back the outer's service.
TEST(Launcher, ScopedServicesPutBackWhatTheyFound) {
    launcher::Launcher* const foundLauncher = launcher::installedLauncher();
    qtdialogs::DialogService* const foundDialogs = qtdialogs::installedDialogService();
    {
        launcher::ScopedRecordingLauncher outer;
        qtdialogs::ScopedScriptedDialogs outerDialogs;
        {
            launcher::ScopedRecordingLauncher inner;
            qtdialogs::ScopedScriptedDialogs innerDialogs;
            // Addresses are compared, so it must be the very object the innermost guard holds.
            EXPECT_EQ(&launcher::launcherService(), &inner.rec);
            EXPECT_EQ(&qtdialogs::dialogs(), &innerDialogs.script);
        }
        EXPECT_EQ(&launcher::launcherService(), &outer.rec);
        EXPECT_EQ(&qtdialogs::dialogs(), &outerDialogs.script);
    }
    EXPECT_EQ(launcher::installedLauncher(), foundLauncher);
    EXPECT_EQ(qtdialogs::installedDialogService(), foundDialogs);
}

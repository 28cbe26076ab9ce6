// The Run menu's reduced-matrix-element groups offscreen: their place and items, and one command
// of each kind run on a scratch copy of the generated folder with scripted prompts and dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMdiArea>
#include <QTextEdit>
#include <deque>
#include <fstream>

#include "calc/qt/runcommands.h"
#include "core/logbook.h"
#include "support/restore.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "rmecommands/scratch.h"
#include "rmetools/qt/rmecommands.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "support/mainwindow.h"
#include "support/menus.h"

using namespace rmescratch;

namespace {

using guitest::findAction;

// Triggers the commands of the Run menu's reduced-matrix-element groups by object name and checks
// the tables they write, the log text and the recorded prompts. The scripted prompts and dialogs
// are members, so they stand before SetUp() shows the window and installs the menus. A test queues
// its answers before trigger(), since the command takes them while it runs, and looks at files,
// log and prompts afterwards. Tests with several runs clear the script between them. The last test
// swaps the scripted prompts for a service that accepts what is proposed, to show that the
// commands end.
class RmeMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() returns at once and gtest then leaves out the test body, so no test
        // sees main while it is still null.
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
        main = guitest::showMainWindow("1");
        installRmeMenus(main);
        // The log is reached through a shared instance; text from an earlier test would otherwise
        // satisfy the searches in logText().
        Display::instance()->rtfText()->clear();
    }
    std::string logText() { return Display::instance()->plainText().toStdString(); }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    frmMain* main = nullptr;
};

TEST_F(RmeMenus, GroupsStandInOrderAfterTheCalculationsAndBeforeTheLaunchers) {
    QStringList captions;
    // Only entries with a submenu are collected, so plain commands and separators do not shift the
    // positions compared below.
    for (QAction* a : main->runMenu()->actions())
        if (a->menu()) captions << a->text();
    const int calc = static_cast<int>(captions.indexOf("&Calculations of Energy Levels"));
    // indexOf() gives -1 for a missing caption, and mid(0, 4) would then compare the wrong
    // captions.
    ASSERT_GE(calc, 0);
    const QStringList expected{"&Build Reduced Matrix Elements", "Con&vert Reduced Matrix Elements", "Comp&are Reduced Matrix Elements",
                               "Compare &Energy "};
    EXPECT_EQ(captions.mid(calc + 1, 4), expected);
    const QList<QAction*> acts = main->runMenu()->actions();
    EXPECT_LT(acts.indexOf(findAction(main->runMenu(), "mnucompareenergycross_action")), acts.indexOf(main->runLaunchersSeparator()));
    const std::pair<const char*, int> sizes[] = {{"mnurunbuildrme", 12}, {"mnuconvertrme", 5}, {"mnucomparerme", 6}, {"mnucompareenergycross", 1}};
    for (const auto& [name, n] : sizes) {
        QMenu* m = main->runMenu()->findChild<QMenu*>(name);
        ASSERT_NE(m, nullptr) << name;
        // actions() counts separators too, so n is the number of entries and not of commands
        // alone.
        EXPECT_EQ(m->actions().size(), n) << name;
    }
    installRmeMenus(main);   // a second call adds nothing
    EXPECT_EQ(main->runMenu()->findChildren<QMenu*>("mnurunbuildrme").size(), 1);
}

TEST_F(RmeMenus, CountKindBuildsTheTable) {
    prompts.script.pushInput("4.5");   // halves to even: 4
    // The placeholder makes sure that a match with the original table can only come from the
    // command having rewritten the file.
    dir.write("f4meti.val", "blank\r\n");
    findAction(main->runMenu(), "mnurunthreeme")->trigger();
    EXPECT_EQ(compareRecords(readRecords(dir.rme("f4meti.val"), 6), readRecords(dir.orig("f4meti.val"), 6), 6, 1e-10, "f4meti"), 0);
    EXPECT_NE(logText().find("Finished building reduced matrix elements of the 3-particle operators  ti (ordinary)  for f4"), std::string::npos);
}

TEST_F(RmeMenus, LogKindWritesTheCompletionOnlyAfterANormalEnd) {
    auto& s = prompts.script;
    dir.write("f3rmu4.val", "blank\r\n");
    for (const char* x : {"f", "3", "4"}) s.pushInput(x);
    // Answers are taken in the order of the prompts, so this path must follow the letter and the
    // two numbers.
    s.pushInput(dir.rme("f3rmu4.val"));
    s.pushInput("3");
    findAction(main->runMenu(), "mnurununitop")->trigger();
    EXPECT_EQ(compareRecords(readRecords(dir.rme("f3rmu4.val"), 1), readRecords(dir.orig("f3rmu4.val"), 1), 1, 1e-10, "f3rmu4"), 0);
    EXPECT_NE(logText().find("Work completed at "), std::string::npos);
    // A run that stops: its reason, no completion line.
    Display::instance()->rtfText()->clear();
    // Drops what the first run left in the script, so that the second run starts with its own
    // answers.
    s.clear();
    dir.remove("f3ruv.val");
    for (const char* x : {"f", "3"}) s.pushInput(x);
    s.pushInput(std::nullopt);   // the missing RUV table is not given
    findAction(main->runMenu(), "mnurununitop")->trigger();
    EXPECT_NE(logText().find("*** Build of reduced matrix elements stopped: no file given"), std::string::npos) << logText();
    // Holds a meaning only because the log was cleared between the runs: the first one wrote the
    // same words.
    EXPECT_EQ(logText().find("Work completed at "), std::string::npos);
}

TEST_F(RmeMenus, ConfigurationKindChecksTheComplement) {
    prompts.script.pushInput("f3");
    findAction(main->runMenu(), "mnucomparefkRME")->trigger();
    const std::string t = logText();
    EXPECT_NE(t.find("Check for electrostatic interaction Slater parameter for configuration f3 starts at "), std::string::npos);
    // Each round searches from one past the start of the last match, so a line is counted once and
    // the loop ends at npos.
    std::size_t p = 0;
    int counts = 0;
    while ((p = t.find("Total number of mismatch cases = 0", p)) != std::string::npos) ++counts, ++p;
    // Three totals of zero are required: a total with mismatches, or a check that never ran,
    // lowers the count.
    EXPECT_EQ(counts, 3) << t;
}

// A count that is absent or not a number is read as 0: "f" and "fx" both lead to f0, while "d6"
// keeps its 6.
TEST_F(RmeMenus, ConfigurationEntryGivesLetterAndCount) {
    // Letter and count appear in the prompt for the first missing table.
    const std::pair<const char*, const char*> cases[] = {{"d6", "d6 configuration"}, {"f", "f0 configuration"}, {"fx", "f0 configuration"}};
    for (const auto& [entry, want] : cases) {
        prompts.script.clear();
        prompts.script.pushInput(entry);
        prompts.script.pushInput(std::nullopt);   // the missing table is not given
        findAction(main->runMenu(), "mnucomparefkRME")->trigger();
        // Prompt 0 asks for the configuration and prompt 1 for the table, so the second must exist
        // before its text is read.
        ASSERT_GE(prompts.script.shown().size(), 2u) << entry;
        EXPECT_NE(prompts.script.shown()[1].text.find(want), std::string::npos) << prompts.script.shown()[1].text;
    }
}

TEST_F(RmeMenus, OperatorNameCommandRejectsBadNames) {
    auto& s = prompts.script;
    for (const char* name : {"g2)10", "g)2(10", "g(13)1", "g(2)../x"}) {
        s.clear();
        s.pushInput(name);
        findAction(main->runMenu(), "mnubuildrmeoccf")->trigger();
        // Two prompts are the input box and the error; a command that went on with the name would
        // not stop at these.
        ASSERT_EQ(s.shown().size(), 2u) << name;
        // rfind() from position 0 can match only at the start, so this tests the beginning of the
        // text.
        EXPECT_EQ(s.shown()[1].text.rfind("Error in orthogonal CCF operator g(K)i ", 0), 0u) << name;
    }
    // The script still holds the prompts of the loop's last name, g(2)../x, which is refused for
    // its form. The name g(13)1 gets a message with the same beginning but a title about the rank.
    EXPECT_EQ(s.shown()[1].title, "Error in the operator name!");
    s.clear();
    s.pushInput("g(13)1");
    findAction(main->runMenu(), "mnubuildrmeoccf")->trigger();
    EXPECT_EQ(s.shown()[1].title, "Error in the ranke of the operator g(13)1");
}

TEST_F(RmeMenus, EnergyComparisonAndLineEndConversionUseTheDialogs) {
    // Line ends: an LF file comes out with CR ends and one more CR.
    dir.write("lf.txt", "a\nb\nc\n");
    // The first name answers the dialog for the source, the second the one for the result.
    dialogs.script.files = {QString::fromStdString(dir.rme("lf.txt")), QString::fromStdString(dir.rme("cr.txt"))};
    findAction(main->runMenu(), "mnuconvertnewcrossrme")->trigger();
    // Binary mode keeps the stream from translating the line ends under test.
    std::ifstream f(dir.rme("cr.txt"), std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The three LF become three CR and one CR is added at the end, hence two after "c".
    EXPECT_EQ(out, "a\rb\rc\r\r");
    // Cancel at the first dialog ends the energy command silently.
    dialogs.script.files = {""};
    findAction(main->runMenu(), "mnucompareFIenergiescross")->trigger();
    // The prompts were not cleared in between, so this also shows that the conversion above gave
    // no message.
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(RmeMenus, LineEndConversionOntoItsInputOrFromAFolderIsRefusedNamingIt) {
    dir.write("lf.txt", "a\nb\nc\n");
    const QString in = QString::fromStdString(dir.rme("lf.txt"));
    const QString folder = QString::fromStdString(dir.root());
    // The second pair differs from the first only in the case of the part below the root folder,
    // and is refused as the same file. The third gives a folder as the source.
    const std::pair<std::deque<QString>, std::string> cases[] = {
        {{in, in}, "would overwrite the file it is converted from"},
        {{in, in.toUpper().replace(0, folder.size(), folder)}, "would overwrite the file it is converted from"},
        {{folder, QString::fromStdString(dir.rme("out.txt"))}, dir.root() + " is a folder"},
    };
    for (const auto& [files, named] : cases) {
        prompts.script.clear();
        dialogs.script.files = files;
        findAction(main->runMenu(), "mnuconvertnewcrossrme")->trigger();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << named;
        EXPECT_NE(prompts.script.shown()[0].text.find(named), std::string::npos) << prompts.script.shown()[0].text;
        std::ifstream f(dir.rme("lf.txt"), std::ios::binary);
        // The source must keep its text after each refusal, so the check has to come before the
        // output is opened for writing.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), "a\nb\nc\n");
    }
}

}  // namespace

namespace {
// Answers every input box with what it proposes and every message with its first button, as
// pressing Enter does; past `limit` prompts it cancels, so that a command that would ask for
// ever ends and is told.
class DefaultAnswers : public platform::PromptService {
public:
    platform::Answer message(const std::string&, const std::string&, platform::Buttons, platform::Icon) override {
        ++shown;
        return platform::Answer::OK;
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string& proposed) override {
        // Messages and input boxes share the counter. With a limit of 200, an input box that is
        // prompt 200 still gets its proposal and one that is prompt 201 is cancelled.
        if (++shown > kLimit) return std::nullopt;
        return proposed;
    }
    // Well above the 40 that the test allows, so a command that keeps asking comes back and fails
    // there instead of hanging the run.
    static constexpr int kLimit = 200;
    int shown = 0;
};
}  // namespace

// Every build, conversion and comparison answered with its prompts' default answers comes to an
// end after a few questions (the interactive builders used to ask for the shell again and again).
TEST_F(RmeMenus, EveryCommandAnsweredWithItsDefaultsEnds) {
    for (const char* group : {"mnurunbuildrme", "mnuconvertrme", "mnucomparerme"}) {
        QMenu* m = main->runMenu()->findChild<QMenu*>(group);
        ASSERT_NE(m, nullptr) << group;
        for (QAction* a : m->actions()) {
            SCOPED_TRACE(a->objectName().toStdString());
            // Made anew for each command, so the count belongs to that command alone, and declared
            // outside the inner block so that it outlives its time as the installed service.
            DefaultAnswers answers;
            {
                // Must be built before the new service is installed, since it keeps the present
                // one to put back when the block ends.
                const testsupport::RestoreSetting<platform::PromptService*> keptPrompts{
                    platform::installedPromptService, platform::setPromptService};
                platform::setPromptService(&answers);
                // A file name left over from an earlier command must not answer this one's dialog.
                dialogs.script.files.clear();
                a->trigger();
            }
            EXPECT_LT(answers.shown, 40) << "asked " << answers.shown << " times";
        }
    }
}

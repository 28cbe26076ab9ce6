/*
 * Checks the parts of the shell that need no window: reading a file name from the command line,
 * the list of recent files, and the settings store. The list is a plain local object, while the
 * command line and the settings are shared state, so those tests hold a scope object that puts
 * them back.
 */
#include <gtest/gtest.h>

#include "shell/commandline.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "support/restore.h"

TEST(CommandLine, QuotesRemovedAndNameTestsIgnoreLetterCase) {
    const testsupport::RestoreSetting<std::string> keptCommandLine{shell::commandLineText, shell::setCommandLine};
    shell::setCommandLine("\"/home/me/my runs/er.par\"");
    EXPECT_EQ(shell::commandLineFile(), "/home/me/my runs/er.par");
    struct Case { const char* name; bool par; bool doc; };
    // The ending may stand inside the name, as in "x.par.bak", but its dot is needed: "parameters"
    // does not count. Each parameter file here is a start-up document too.
    const Case cases[] = {
        {"er.par", true, true},       {"ER.PAR", true, true},     {"x.par.bak", true, true},
        {"run.ENG", false, true},     {"run.event.txt", false, true}, {"a.gen", false, true},
        {"t.val", false, true},       {"s.lab", false, true},     {"p.ruv", false, true},
        {"q.outbkq", false, true},    {"notes.txt", false, false}, {"", false, false},
        {"parameters", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::namesParFile(c.name), c.par) << c.name;
        EXPECT_EQ(shell::namesStartupDocument(c.name), c.doc) << c.name;
    }
}

TEST(RecentFilesList, NumberedFromZeroNewestFirstAtMostTen) {
    RecentFiles mru;
    // Empty file0 and entries in file1 and file2 load as numbers 0 and 1.
    mru.load({"", "/a/x.gen", "/b/y.eng", "", "", "", "", "", "", ""});
    ASSERT_EQ(mru.size(), 2u);
    EXPECT_EQ(mru.caption(0), "&0 x.gen");
    EXPECT_EQ(mru.caption(1), "&1 y.eng");
    // A run without a save stores them back from file0: nothing is lost at the next load.
    std::vector<std::string> v = mru.values();
    // values() fills all ten slots, the free ones with empty text, so the old file2 entry is
    // overwritten and y.eng does not load twice.
    EXPECT_EQ(v[0], "/a/x.gen");
    EXPECT_EQ(v[1], "/b/y.eng");
    EXPECT_EQ(v[2], "");
    ASSERT_EQ(v.size(), 10u);

    mru.add("/c/z.txt");
    EXPECT_EQ(mru.caption(0), "&0 z.txt");
    EXPECT_EQ(mru.caption(2), "&2 y.eng");
    mru.add("/c/z.txt");  // twice in a row: once, at the top
    EXPECT_EQ(mru.size(), 3u);
    mru.add("/C/Z.txt");  // differs in letter case: a second entry
    EXPECT_EQ(mru.size(), 4u);
    // Twelve additions to a list of four leave the newest ten, f11 down to f2; f0, f1 and the four
    // older entries drop out.
    for (int i = 0; i < 12; ++i) mru.add("/d/f" + std::to_string(i) + ".txt");
    EXPECT_EQ(mru.size(), 10u);
    EXPECT_EQ(mru.entries().front(), "/d/f11.txt");
    EXPECT_EQ(mru.entries().back(), "/d/f2.txt");
    EXPECT_EQ(RecentFiles::fileName("C:\\calc\\er.gen"), "er.gen");
    EXPECT_EQ(RecentFiles::fileName("plain"), "plain");
    // A single & would mark a shortcut letter in the menu, so the caption doubles it.
    mru.add("/e/R&D.txt");
    EXPECT_EQ(mru.caption(0), "&0 R&&D.txt");
}

TEST(SettingsStore, TextValuesBySectionAndKeyInATestFolder) {
    shell::ScopedTestSettings scope;
    EXPECT_EQ(shell::getSetting("Files", "cfparameters", "none"), "none");
    shell::saveSetting("Files", "cfparameters", "/x/y.par");
    EXPECT_EQ(shell::getSetting("Files", "cfparameters"), "/x/y.par");
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(shell::settingsFile().rfind(scope.folder(), 0), 0u) << shell::settingsFile();
    shell::deleteSetting("Files", "cfparameters");
    EXPECT_EQ(shell::getSetting("Files", "cfparameters"), "");
}

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "platform/qt/dialogs.h"

TEST(Dialogs, ProgramFiltersBecomeQtFilters) {
    EXPECT_EQ(qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.eng)|*.eng|Excel|*.xls*"),
              "All Files (*);;Energies (*.eng);;Excel (*.xls*)");
    EXPECT_EQ(qtdialogs::qtFilter(""), "");
}

TEST(Dialogs, ScriptedDialogsAnswerInOrderAndRecordTitles) {
    qtdialogs::ScopedScriptedDialogs d;
    d.script.files = {"/tmp/a.txt", ""};
    EXPECT_EQ(qtdialogs::dialogs().openFile(nullptr, "Open", "", "x"), "/tmp/a.txt");
    EXPECT_EQ(qtdialogs::dialogs().saveFile(nullptr, "Save As", "", "y"), "");
    EXPECT_EQ(qtdialogs::dialogs().saveFile(nullptr, "Save", "", "z"), "");  // empty queue: cancel
    ASSERT_EQ(d.script.asked.size(), 3u);
    EXPECT_EQ(d.script.asked[1].title, "Save As");
    EXPECT_EQ(d.script.asked[1].proposed, "y");
    QPrinter printer;
    d.script.printToPdf = {""};
    EXPECT_FALSE(qtdialogs::dialogs().print(nullptr, "Print", printer, false));
    EXPECT_FALSE(qtdialogs::dialogs().font(nullptr, "Fonts", QFont()).has_value());
}

// An Open dialog never proposes a file that is not there: a missing file's folder, when the
// name carries one that exists, else nothing; an existing file or folder as it is.
TEST(Dialogs, AnOpenDialogProposesAFileThatExistsOrNoName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath("smdata.txt");
    {
        QFile f(there);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* what;
        QString proposed, expected;
    };
    const Case cases[] = {
        {"an existing file", there, there},
        {"a missing file in an existing folder", dir.filePath("default_Chi.xlsx"), dir.path()},
        {"a missing file in a missing folder", dir.filePath("gone/ceo2.in1"), QString()},
        {"a bare name of no file", "ceo2.in1", QString()},
        {"a folder", dir.path(), dir.path()},
        {"nothing", QString(), QString()},
    };
    qtdialogs::ScopedScriptedDialogs d;
    for (const Case& c : cases) {
        EXPECT_EQ(qtdialogs::DialogService::openProposal(c.proposed), c.expected) << c.what;
        d.script.asked.clear();
        qtdialogs::dialogs().openFile(nullptr, "Open", "", c.proposed);
        ASSERT_EQ(d.script.asked.size(), 1u);
        EXPECT_EQ(d.script.asked[0].proposed, c.expected) << c.what;
    }
    // A save dialog proposes the name as given (the file it will write).
    d.script.asked.clear();
    qtdialogs::dialogs().saveFile(nullptr, "Save", "", dir.filePath("new.txt"));
    EXPECT_EQ(d.script.asked[0].proposed, dir.filePath("new.txt"));
}

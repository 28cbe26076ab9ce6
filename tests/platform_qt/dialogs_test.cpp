#include <gtest/gtest.h>

#include <QPrinter>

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

// cfinputform_test.cpp - the input parameters window offscreen: start-up with the default
// parameters, typing, conversions of the crystal-field table, point-group layouts, save and
// reload, .ruv import, energy units, T2', failures that leave the window as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "session/heldinputs.h"
#include "session/session.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/commandline.h"
#include "shell/settings.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {
// Reads the file in binary, so line ends come through as stored and a CR LF counts in the
// comparisons. A file that cannot be opened gives an empty string and no error, so assert the save
// or its text before relying on a search that finds nothing.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// TESSALIN_SOURCE_DIR comes from the build. Reference data is read from the source tree, while
// whatever the window reads or writes lies in the scratch folder.
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
// Cells and boxes hold text; this turns one into a number where a test allows a tolerance. Where
// the exact digits matter, the text itself is compared.
double val(const QString& t) { return vb::Val(t.toStdString()); }

// An install folder of its own (RME/ and ruv/ beside a program), scripted prompts and
// dialogs, a memory Log Book and a test scope of the settings store.
class InputWindow : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // The user's data folder (the catalogues of saved files) in the scratch folder too.
    testsupport::RestoreEnv keptData{"XDG_DATA_HOME"};
    // The folders, the two data files and the environment must be in place before Form_Load, which
    // takes the default parameters and the point groups from them. An assertion failing here
    // leaves w null, which TearDown's delete accepts.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(fs::path(home.path().toStdString()) / "RME");
        fs::create_directories(fs::path(home.path().toStdString()) / "ruv");
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        // The last argument 1 replaces a value that is already set. The old one is held by
        // keptHome, constructed before SetUp runs.
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
        w = new CFinputForm;
        w->Form_Load();
    }
    // Deletes the window before the fixture's members go, so its destructor still finds the
    // scripted prompts, the memory Log Book and the scratch folder.
    void TearDown() override {
        delete w;
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QString qdir(const std::string& rel) const { return QString::fromStdString(dir(rel)); }
    // Types as a user does, through key events, so the window's handlers run and its tag turns to
    // "edit"; setTextMatrix is used where a cell is to be filled directly.
    void type(FlexGrid* g, int r, int c, const std::string& text) {
        g->setCurrent(r, c);
        // Code 127 (delete) goes first so that the text replaces the cell's content: row 1 of
        // Grid2 starts with 21.34, and typing 1234 leaves 1234 alone.
        g->pressKey(127);
        for (char ch : text) g->pressKey(ch);
    }

    // Members are destroyed in reverse order: the folder is removed after the scripts and the log
    // are gone, and the environment variables, declared above, are put back last.
    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    // In place before SetUp, so a message raised while the window starts is recorded too and a
    // test can check that there was none.
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};
}  // namespace

TEST_F(InputWindow, StartsWithTheDefaultParametersWithoutAnyMessage) {
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(w->Tag(), "default");
    EXPECT_TRUE(w->parameterFile().endsWith("/ruv/default.par")) << w->parameterFile().toStdString();
    EXPECT_EQ(w->Text1->text(), "Nd3+:LaF3");
    EXPECT_EQ(w->Combo1->currentText(), "Slater's F^k");
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 0), "F^2 ");
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 1), "73018");
    EXPECT_EQ(w->GridFIP->TextMatrix(4, 0), "Spin-orbit ");
    EXPECT_EQ(w->Grid2->TextMatrix(0, 2), "Value (cm^-1) ");
    EXPECT_EQ(w->Grid2->TextMatrix(13, 1), "P2 ");
    // A cell may hold a ratio to another parameter instead of a number: P6 is one tenth of P2
    // here.
    EXPECT_EQ(w->Grid2->TextMatrix(15, 2), "0.1P2");
    // Row 0 is the heading, so nine parameters make ten rows, and row r holds the r-th parameter.
    ASSERT_EQ(w->Grid1->Rows(), 10);
    EXPECT_EQ(w->Grid1->Cols(), 4);
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "Bkq ");
    EXPECT_EQ(w->Grid1->TextMatrix(7, 3), "-839");
    EXPECT_EQ(w->ruvTag(), "Wybourne");
    EXPECT_EQ(w->ptgpCombo->currentText().left(3), "C2v");
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    EXPECT_EQ(w->freeionpar[6]->text(), "2");
    // The 32 groups of crystalgroups.txt and two entries that are listed even when the file gives
    // none.
    EXPECT_EQ(w->ptgpCombo->count(), 34);
    EXPECT_FALSE(w->complexMode());
    EXPECT_FALSE(w->cubicMode());
    // Nd3+ has three 4f electrons; the count is shared through the input namespace, outside the
    // window.
    EXPECT_EQ(input::nElectronsInput, 3);
}

TEST_F(InputWindow, SavesBackByteIdenticallyAndReloads) {
    ASSERT_TRUE(w->saveTo(qdir("a.par")));
    // Byte for byte, so spacing, number format and line ends of the shipped file are all part of
    // what a save must keep.
    EXPECT_EQ(slurp(dir("a.par")), slurp(src("data/ruv/default.par")));
    EXPECT_EQ(w->Tag(), "saved");
    EXPECT_EQ(w->parameterFile(), qdir("a.par"));
    EXPECT_NE(log.book.text().find("## Input parameters saved to: "), std::string::npos);
    // The catalogue log, created silently by the first save in the user's data folder (the
    // program's folder goes with a new build or installation).
    EXPECT_EQ(slurp(dir("data/Tessalin/cfpfile.log")), "\"Nd3+:LaF3\",\"a.par\"\r\n");
    EXPECT_FALSE(fs::exists(dir("ruv/cfpfile.log")));
    // The scripted dialog hands out the queued name in place of a user's choice, so the name has
    // to be queued before the command that opens the dialog.
    dialogs.script.files.push_back(qdir("a.par"));
    w->form2loadfile_Click();
    EXPECT_EQ(w->Tag(), "load");
    EXPECT_EQ(input::parFileName, dir("a.par"));   // the whole path
    // The second save follows a load, so it checks the reader as well; the first could pass on
    // values that had not left the window since start-up.
    ASSERT_TRUE(w->saveTo(qdir("b.par")));
    EXPECT_EQ(slurp(dir("b.par")), slurp(dir("a.par")));
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(InputWindow, TypingIntoTheTables) {
    type(w->Grid1, 1, 3, "12+3");
    EXPECT_EQ(w->Tag(), "edit");
    // The uncertainty is rewritten on leaving the table, not while typing: 12+3 becomes 12(3).
    w->Grid1_LostFocus();
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "12(3)");
    type(w->Grid2, 1, 2, "1234");
    w->Grid2->pressKey(8);
    w->Grid2->pressKey('5');
    EXPECT_EQ(w->Grid2->TextMatrix(1, 2), "1235");
    w->Grid1->setCurrent(2, 3);
    // Code 13 is Enter, which moves the current cell one row down, here from 2 to 3.
    w->Grid1->pressKey(13);
    EXPECT_EQ(w->Grid1->Row(), 3);
    // Adding below row 2 and deleting again renumbers the rows.
    w->Grid1->setCurrent(2, 3);
    w->addBkq_click();
    EXPECT_EQ(w->Grid1->Rows(), 11);
    // The new row goes in below the current row 2 and is empty, so the old row 3 with 496 is now
    // row 4 and the last row is numbered 10.
    EXPECT_EQ(w->Grid1->TextMatrix(3, 3), "");
    EXPECT_EQ(w->Grid1->TextMatrix(10, 0), "10");
    EXPECT_EQ(w->Grid1->Row(), 10);
    // Adding left the current row at 10, and deletion takes the current row, so row 3 has to be
    // chosen again first.
    w->Grid1->setCurrent(3, 1);
    w->deletebkq_Click();
    // Renumbering on deletion pads the number to two places, hence the blank before the 3.
    EXPECT_EQ(w->Grid1->TextMatrix(3, 0), " 3");
    EXPECT_EQ(w->Grid1->TextMatrix(3, 3), "496");
}

// The minor table's tool tip follows its current row: one text on entering a cell, another on
// a double click, a third on a key press, for the two-body, three-body, Marvin and
// pseudomagnetic rows.
TEST_F(InputWindow, TheMinorTableTipsFollowTheRowOnEnteringDoubleClickingAndTyping) {
    // Each case names the first and the last row of a group, where a wrong limit would show, and
    // the three texts expected in the order in which the loop brings them up.
    struct Case {
        std::vector<int> rows;
        const char *enter, *doubleClick, *key;
    };
    const Case cases[] = {
        {{1, 3}, "2-particle configuration interaction parameters",
         "2-body parameters for configuration interaction correction: alpha*L(L+1)+beta*G(G2)+gamma*G(R7)",
         "configuration interaction correction: alpha*L(L+1)+beta*G(G2)+gamma*G(R7)"},
        {{4, 9}, "3-particle configuration interaction parameters T^i", "three-body parameters",
         "three-body parameters for configuration interaction correction"},
        {{10, 12}, "Marvin integrals for spin-spin and spin-other-orbit interactions M^k",
         "Marvel integrals for spin-spin and spin-other-orbit interactions. If left blank, M2=0.56*M0, M4=0.38*M0",
         "If M2 or M4 left blank, M2=0.56*M0, M4=0.38*M0"},
        {{13, 15}, "Electrostatically-correlated spin-orbit interaction parameters P^k",
         "Pseudomagnetic parameters for electrostatically correlated spin-orbit interactions. If left blank, "
         "P4=0.75*P2 and P6=0.5*P2",
         "If P4 or P6 left blank, P4=0.75*P2 and P6=0.5*P2"},
    };
    for (const Case& c : cases)
        for (int row : c.rows) {
            SCOPED_TRACE(row);
            // Another row first, so that entering this one is a change of cell.
            w->Grid2->setCurrent(row == 1 ? 2 : 1, 2);
            // EnterCell has to fire for the first text to appear. That is why the loop goes to row
            // 1 beforehand, or to row 2 when row 1 itself is under test.
            w->Grid2->setCurrent(row, 2);
            EXPECT_EQ(w->Grid2->toolTip().toStdString(), c.enter);
            w->Grid2_DblClick();
            EXPECT_EQ(w->Grid2->toolTip().toStdString(), c.doubleClick);
            // The key comes last in each round, and entering the next row must replace the text it
            // leaves behind.
            w->Grid2->pressKey('1');
            EXPECT_EQ(w->Grid2->toolTip().toStdString(), c.key);
        }
}

// Takes the table round Wybourne, Stevens, Wybourne, unit operators and Wybourne again, checking
// at each stop the heading, the tag or the menu entries that go with the convention.
TEST_F(InputWindow, WybourneStevensUnitWybourne) {
    std::vector<double> before;
    // Kept as numbers, since the values are compared by ratio after the round trip. None of the
    // nine default values is zero, so the division is sound.
    for (int r = 1; r < w->Grid1->Rows(); ++r) before.push_back(val(w->Grid1->TextMatrix(r, 3)));
    EXPECT_TRUE(w->mnuconvertwybourne2stevens->isEnabled());
    EXPECT_FALSE(w->mnuconvertstevens->isEnabled());
    w->mnuconvertwybourne2stevens_Click();
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "Akq<r^k> ");
    EXPECT_EQ(w->ruvCaption(), "Crystal Field Parameters (Stevens):-");
    EXPECT_NEAR(val(w->Grid1->TextMatrix(1, 3)), -128, 1e-9);   // A20 = B20 / 2
    EXPECT_TRUE(w->mnuconvertstevens->isEnabled());
    // From Stevens there is no direct way to the unit form; the table goes back to Wybourne first,
    // which is the order of the next steps.
    EXPECT_FALSE(w->mnuconvertCkq2Ukq->isEnabled());
    w->mnuconvertstevens_Click();
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "Bkq ");
    w->mnuconvertCkq2Ukq_Click();
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "Bkq(U) ");
    EXPECT_EQ(w->ruvTag(), "Unit");
    EXPECT_TRUE(w->mnuconvertUkq2Ckq->isEnabled());
    w->mnuconvertUkq2Ckq_Click();
    EXPECT_EQ(w->ruvTag(), "Wybourne");
    for (int r = 1; r < w->Grid1->Rows(); ++r)
        EXPECT_NEAR(val(w->Grid1->TextMatrix(r, 3)) / before[r - 1], 1, 1e-5) << r;
    // Saved in Stevens form, the count line names the convention, and it comes back.
    w->mnuconvertwybourne2stevens_Click();
    ASSERT_TRUE(w->saveTo(qdir("s.par")));
    EXPECT_NE(slurp(dir("s.par")).find("No. of crystal field parameters in Stevens' convention =  9 "), std::string::npos);
    // Loading has to set the convention from the count line, not keep the window's own; otherwise
    // the Stevens values would be read as Bkq.
    ASSERT_TRUE(w->loadparfile(qdir("s.par")));
    EXPECT_EQ(w->ruvTag(), "Stevens");
}

TEST_F(InputWindow, PointGroupLayouts) {
    // Joins k and q of a row, so a whole layout can be compared as one string of digit pairs.
    auto kq = [&](int r) {
        return w->Grid1->TextMatrix(r, 1).toStdString() + w->Grid1->TextMatrix(r, 2).toStdString();
    };
    // The backup comes before the first change of group, because selectGroup fills the new layout
    // from it. Without it there would be no source for B40 and B66 below, nor anything for
    // recovercfp to bring back.
    w->backupcfp();
    w->selectGroup(13, true);   // trigonal, real
    ASSERT_EQ(w->Grid1->Rows(), 7);
    // Read in pairs: B20, B40, B43, B60, B63, B66. With the heading that makes the seven rows, and
    // each q is a multiple of the fold, 3.
    EXPECT_EQ(kq(1) + kq(2) + kq(3) + kq(4) + kq(5) + kq(6), "204043606366");
    EXPECT_EQ(w->freeionpar[6]->text(), "3");
    EXPECT_FALSE(w->complexMode());
    EXPECT_EQ(w->Grid1->TextMatrix(2, 3), "496");   // B40 carried over from the backup
    EXPECT_EQ(w->Grid1->TextMatrix(6, 3), "-831");  // B66
    w->selectGroup(29, true);   // monoclinic: complex
    EXPECT_TRUE(w->complexMode());
    // Number, k, q, real part and, in complex mode, the imaginary part. The real default set gives
    // nothing for the new column, so it stays blank.
    EXPECT_EQ(w->Grid1->Cols(), 5);
    EXPECT_EQ(w->Grid1->TextMatrix(0, 4), "Im Bkq ");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 4), "");
    w->selectGroup(3, true);    // Th: B40, B60, B62, fold 2, cubic
    ASSERT_EQ(w->Grid1->Rows(), 4);
    EXPECT_EQ(kq(1) + kq(2) + kq(3), "406062");
    EXPECT_EQ(w->freeionpar[6]->text(), "2");
    EXPECT_TRUE(w->cubicMode());
    EXPECT_FALSE(w->complexMode());
    w->selectGroup(1, true);    // Oh
    EXPECT_EQ(w->Grid1->Rows(), 3);
    // Oh keeps B40 and B60, two rows under the heading, with fold 4 where Th had 2.
    EXPECT_EQ(w->freeionpar[6]->text(), "4");
    w->selectGroup(33, true);   // free ion
    // A free ion has no crystal field: just the heading is left, and the cubic mark goes off with
    // it.
    EXPECT_EQ(w->Grid1->Rows(), 1);
    EXPECT_FALSE(w->cubicMode());
    EXPECT_TRUE(prompts.script.shown().empty());
    // Recover returns to the backup, group and all.
    w->recovercfp();
    EXPECT_EQ(w->Grid1->Rows(), 10);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    EXPECT_EQ(w->Grid1->TextMatrix(7, 3), "-839");
}

TEST_F(InputWindow, RecoverIsDisabledUntilABackupExists) {
    // Starting up with the default parameters takes no backup of its own, so there is nothing yet
    // to recover.
    EXPECT_FALSE(w->mnurecovercfp->isEnabled());
    w->backupcfp();
    EXPECT_TRUE(w->mnurecovercfp->isEnabled());
}

TEST_F(InputWindow, ComplexAndCorrelationModesSurviveTheBackup) {
    w->selectGroup(29, true);
    w->Grid1->setTextMatrix(1, 4, "5");
    // Setting the mark does not run the handler, and the handler reads the mark, so the two calls
    // belong together in this order.
    w->mnuoptionsccf->setChecked(true);
    w->mnuoptionsccf_Click();
    // Five columns of the complex table and two more for the correlation values; a real table
    // needs just one more, as a later test shows.
    EXPECT_EQ(w->Grid1->Cols(), 7);
    w->backupcfp();
    // Leaving complex mode with a non-zero imaginary part asks first; No keeps it.
    prompts.script.pushAnswer(platform::Answer::No);
    w->form2complexcf_Click();
    EXPECT_TRUE(w->complexMode());
    prompts.script.pushAnswer(platform::Answer::Yes);
    w->form2complexcf_Click();
    EXPECT_FALSE(w->complexMode());
    // The window is in real mode by now, so Recover has to bring back the mode and the extra
    // columns as well as the cells, or the imaginary 5 would have no column.
    w->recovercfp();
    EXPECT_TRUE(w->complexMode());
    EXPECT_EQ(w->Grid1->Cols(), 7);
    EXPECT_EQ(w->Grid1->TextMatrix(1, 4), "5");
}

TEST_F(InputWindow, ImportsAParameterListAndMarksTheWindowEdited) {
    {
        // The inner block closes the stream, so the text is on disk before the import opens the
        // file.
        std::ofstream o(dir("x.ruv"));
        o << "2 -2 5\n2 0 100\n2 1 0\n2 2 0 4\n";
    }
    dialogs.script.files.push_back(qdir("x.ruv"));
    QString caption = w->parameterFile();
    w->mnuimportcfp_Click();
    ASSERT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "100");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 2), "2");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 4), "4");
    EXPECT_TRUE(w->complexMode());
    EXPECT_EQ(w->Tag(), "edit");
    // An import replaces the crystal field alone, so the window keeps the name of its parameter
    // file and is marked as edited.
    EXPECT_EQ(w->parameterFile(), caption);
    // The import took a backup of the old table first, so it can be undone.
    EXPECT_TRUE(w->mnurecovercfp->isEnabled());
}

// default.par's nine crystal-field rows as a list, B20 written as `b20`.
std::string defaultRowsWithB20(const std::string& b20) {
    // With -256 the first line is 12 characters long, its CR LF included; the split-row test below
    // cuts it off by that number. A change to the spacing here must be followed there.
    return "2  0  " + b20 + "\r\n2  2  -48\r\n4  0  496\r\n4  2  521\r\n4  4  563\r\n6  0  641\r\n6  2  -839\r\n"
           "6  4  -408\r\n6  6  -831\r\n";
}

TEST_F(InputWindow, AListWhoseValueIsNoNumberIsRefusedAndTheTableStaysAsItWas) {
    // Words as a paper or a PDF gives a number, and words that only begin with one: none may
    // drop the row or reach the table as text.
    const std::vector<std::string> words = {
        "\xE2\x88\x92" "256",        // minus sign U+2212
        "(-256)",
        "\xEF\xBC\x92\xEF\xBC\x95\xEF\xBC\x96",  // fullwidth digits
        "0x1p3",
        "NaN(0x1)",
        "\xC2\xBD",                   // one half
        "\xC2\xAD" "256",             // soft hyphen before the value
        "\xEF\xBB\xBF" "256",        // byte order mark before the value
        "-256cm-1",
        "1.5.",
        "-2,56",
        "inf",
    };
    // Caption, tag and all cell texts are taken once before the loop: as each import is refused,
    // every round must find the same state.
    const QString caption = w->parameterFile();
    const QString tag = w->Tag();
    const input::TextTable before = w->Grid1->texts();
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        {
            std::ofstream o(dir("b20.ruv"), std::ios::binary);
            o << defaultRowsWithB20(word);
        }
        // The script keeps what it has shown, so it is emptied each round for the count of one
        // message to mean this file alone.
        prompts.script.clear();
        dialogs.script.files.push_back(qdir("b20.ruv"));
        w->mnuimportcfp_Click();
        // An assertion, not an expectation, because the next line takes element 0.
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string said = prompts.script.shown()[0].text;
        // rfind with position 0 matches at the start of the text or not at all, so the message
        // must open with the file, the line and the word. quotedWord gives the word in the form
        // the message uses, which matters for bytes that do not print.
        EXPECT_EQ(said.rfind("b20.ruv, line 1, real part: " + core::quotedWord(word), 0), 0u) << said;
        EXPECT_NE(said.find("Nothing of the file was taken"), std::string::npos) << said;
        EXPECT_EQ(w->Grid1->texts(), before);
        EXPECT_EQ(w->Tag(), tag);
        EXPECT_EQ(w->parameterFile(), caption);
    }
    // The same list with a plain -256 is taken whole, B20 first, and saves as it reads.
    {
        std::ofstream o(dir("b20.ruv"), std::ios::binary);
        o << defaultRowsWithB20("-256");
    }
    prompts.script.clear();
    dialogs.script.files.push_back(qdir("b20.ruv"));
    w->mnuimportcfp_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
    ASSERT_EQ(w->Grid1->Rows(), 10);
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "-256");
    EXPECT_EQ(w->Grid1->TextMatrix(9, 3), "-831");
    EXPECT_EQ(w->Tag(), "edit");
}

// A list with a row split across a line end or a row of a word too many is refused whole: the
// table keeps its nine rows (nothing read before the bad line is kept), the window stays saved,
// and Save writes the table as it was.
TEST_F(InputWindow, AListWithALineOfFewerOrMoreWordsThanItsFormLeavesTheTableAsItWas) {
    const struct {
        std::string list;
        const char* says;
    } cases[] = {
        {"2  0  -25\r\n6\r\n" + defaultRowsWithB20("-256").substr(12), "split.ruv, line 2, the crystal-field row: the word q is missing"},
        {"2  0  -25\n\n6\n", "split.ruv, line 2, the crystal-field row: the word k is missing"},
        {defaultRowsWithB20("-256") + "6  4  6  4  0\r\n", "split.ruv, line 10, B64: \"0\" is a word too many (the line holds k q re [im])"},
        {"6 4 6 4 0\n", "split.ruv, line 1, B64: \"0\" is a word too many (the line holds k q re [im])"},
    };
    // Sets the tag to "saved" and gives the bytes that every later save must repeat.
    ASSERT_TRUE(w->saveTo(qdir("kept.par")));
    const std::string savedBefore = slurp(dir("kept.par"));
    const QString tag = w->Tag();
    const input::TextTable before = w->Grid1->texts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // The temporary stream is closed at the end of this statement, so the import below reads a
        // complete file.
        std::ofstream(dir("split.ruv"), std::ios::binary) << c.list;
        prompts.script.clear();
        dialogs.script.files.push_back(qdir("split.ruv"));
        w->mnuimportcfp_Click();
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text.rfind(c.says, 0), 0u) << prompts.script.shown()[0].text;
        EXPECT_EQ(prompts.script.shown()[0].title, "Error in Crystal Field Parameters file");
        EXPECT_EQ(w->Grid1->texts(), before);
        EXPECT_FALSE(w->complexMode());
        EXPECT_EQ(w->Tag(), tag);
        // The backup is the table as it was: Recover gives it back unchanged.
        w->recovercfp();
        EXPECT_EQ(w->Grid1->texts(), before);
        // Written over the same name each round: had a refused row reached the table, the bytes
        // would differ from the first save.
        ASSERT_TRUE(w->saveTo(qdir("kept.par")));
        EXPECT_EQ(slurp(dir("kept.par")), savedBefore);
    }
}

TEST_F(InputWindow, EnergyUnitConversionAndTheSavedUnit) {
    // The arguments are the unit converted from, the unit converted to and the range of
    // parameters, with 1 for cm^-1, 2 for meV and 4 for mRy.
    w->energyUnitConversion(1, 2, 0);   // cm^-1 to meV, All: no question
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(w->eunitCaption(), "Energy unit: meV");
    EXPECT_EQ(w->Grid2->TextMatrix(0, 2), "Value (meV) ");
    EXPECT_EQ(input::energyUnitFactor, 8.06573);
    // The energies are divided by the number of cm^-1 in one meV: -256 becomes about -31.739, and
    // F^2 goes from 73018 to about 9052.87.
    EXPECT_NEAR(val(w->Grid1->TextMatrix(1, 3)), -256 / 8.06573, 1e-4);
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(1, 1)), 73018 / 8.06573, 1e-2);
    // A ratio to M0 has no unit, so converting must leave the cell's text alone.
    EXPECT_EQ(w->Grid2->TextMatrix(11, 2), "0.56M0");
    ASSERT_TRUE(w->saveTo(qdir("m.par")));
    // The option line of default.par carries no /Eunit and is saved back without one; after the
    // change to meV the unit is written as 2.
    EXPECT_NE(slurp(dir("m.par")).find("/IRnotation= 1 /Eunit=2 /ptgp= 26 "), std::string::npos);
    // mRy to cm^-1 asks; No only renames the unit.
    prompts.script.pushAnswer(platform::Answer::No);
    double b20 = val(w->Grid1->TextMatrix(1, 3));
    // The table is in meV at this point, but the unit converted from is the one passed in, not the
    // one shown. With the answer No the numbers stay and the label alone changes, so the values
    // compare exactly.
    w->energyUnitConversion(4, 1, 0);
    EXPECT_EQ(prompts.script.shown().back().title, "Conversion of energy unit");
    EXPECT_EQ(w->eunitTag(), "1");
    EXPECT_EQ(val(w->Grid1->TextMatrix(1, 3)), b20);
}

TEST_F(InputWindow, T2PrimeSwitchShiftsTheSlaterParameters) {
    // N = 3: c = 1/(70 sqrt2); F^2 moves by c 825/14 T2 with T2 = 298.
    w->mnuoptionsT2p->setChecked(true);   // as the menu's trigger does
    // The handler switches the label of row 4 and the Slater parameters in one go. The two belong
    // together, since T2' stands for a T2 whose two-body part has gone into F^2, F^4 and F^6.
    w->mnuoptionsT2p_Click();
    // The flag holds -1 for on and 0 for off, in the Visual Basic manner; comparing it with 1
    // would fail.
    EXPECT_EQ(input::useT2prime, -1);
    EXPECT_EQ(w->Grid2->TextMatrix(4, 1), "T2'");
    double c = 1 / (70 * std::sqrt(2.0));
    // c is about 0.0101, so F^2 rises by about 177.39 to 73195.39, and F^6 falls by about 335.76
    // to 35421.24. The tolerance 0.006 just admits a value rounded to two decimals.
    EXPECT_NEAR(val(w->freeionpar[1]->text()), 73018 + c * 825.0 / 14 * 298, 0.006);
    EXPECT_NEAR(val(w->freeionpar[3]->text()), 35757 - c * 111.54 * 298, 0.006);
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 0), "F^2' ");
    w->mnuoptionsT2p->setChecked(false);
    w->mnuoptionsT2p_Click();
    // Wider than the 0.006 above, because the value has been rounded twice, once on the way out
    // and once on the way back.
    EXPECT_NEAR(val(w->freeionpar[1]->text()), 73018, 0.011);
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 0), "F^2 ");
}

TEST_F(InputWindow, FailedLoadsAndSavesLeaveEverythingAsItWas) {
    {
        // Holds nothing but a header line, which must be recognised as another kind of parameter
        // set and refused under its own title.
        std::ofstream o(dir("d.par"), std::ios::binary);
        o << "\"Input parameters for Orvalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n";
    }
    QString caption = w->parameterFile();
    dialogs.script.files.push_back(qdir("d.par"));
    w->form2loadfile_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Wrong set of input parameters");
    EXPECT_EQ(w->parameterFile(), caption);
    // The Log Book line belongs to a load that succeeded; a refused file must not be recorded as
    // the source of the parameters.
    EXPECT_EQ(log.book.text().find("## Input parameters taken from"), std::string::npos);
    EXPECT_EQ(w->Grid1->Rows(), 10);
    // A half-written file: the previous parameters stay.
    std::string full = slurp(src("data/ruv/default.par"));
    {
        std::ofstream o(dir("h.par"), std::ios::binary);
        // Cut just before the other free-ion parameters: the ion line, the electrostatic values
        // and the electron count are read without error before the end comes, so the reader may
        // not hand anything over until the whole file is in.
        o << full.substr(0, full.find("Alpha"));
    }
    EXPECT_FALSE(w->loadparfile(qdir("h.par")));
    EXPECT_EQ(w->Grid2->TextMatrix(1, 2), "21.34");
    // A save into a missing folder keeps the caption and the state.
    w->Grid1->setCurrent(1, 3);
    // An edit first, so the failed save has a state to keep: the tag must stay "edit", or the
    // change could be lost without a question.
    w->Grid1->pressKey('0');
    EXPECT_FALSE(w->saveTo(qdir("missing/x.par")));
    EXPECT_EQ(w->Tag(), "edit");
    EXPECT_EQ(w->parameterFile(), caption);
    // Quotes in a quoted text are refused before anything is written.
    w->Text2->setText("a \"quoted\" reference");
    EXPECT_FALSE(w->saveTo(qdir("q.par")));
    EXPECT_FALSE(fs::exists(dir("q.par")));
}

TEST_F(InputWindow, SaveCheckRefusesBadRowsWithoutTidying) {
    w->Grid1->setTextMatrix(1, 1, "3");
    // A blank value is no error in itself: with the rank corrected the save goes through and drops
    // this row. It stands here to show that a refused save does not tidy the table.
    w->Grid1->setTextMatrix(2, 3, "");
    EXPECT_FALSE(w->saveTo(qdir("bad.par")));
    std::string text = prompts.script.shown().back().text;
    // Entries are counted as the rows are, from 1, so the number in the message is the one the
    // user sees in the first column.
    EXPECT_NE(text.find("Invalid k in entry # 1"), std::string::npos) << text;
    // In the one text of the rank rule, as the file's reader and the run refuse the rank.
    EXPECT_NE(text.find("Invalid CF operator Rank = 3: the rank must be 2, 4 or 6"), std::string::npos) << text;
    EXPECT_EQ(w->Grid1->Rows(), 10);   // nothing tidied: the save did not go ahead
    w->Grid1->setTextMatrix(1, 1, "2");
    ASSERT_TRUE(w->saveTo(qdir("good.par")));
    EXPECT_EQ(w->Grid1->Rows(), 9);    // the empty row went
}

TEST_F(InputWindow, IonTextGivesTheElectronCount) {
    w->Text1->setText("Er3+:LaCl3");
    w->Text1_LostFocus();
    // Atomic number 68, less the 54 electrons of the xenon core and the charge 3, gives 11. The
    // box holds it with a leading blank.
    EXPECT_EQ(w->freeionpar[5]->text(), " 11");
    w->Text1->setText("Er3-");
    w->Text1_LostFocus();
    // With charge -3 the same sum is 68 - 54 + 3 = 17, more than the 14 places of an f shell, so
    // the earlier count stays in the box.
    EXPECT_EQ(w->freeionpar[5]->text(), " 11");   // N = 17 refused
    EXPECT_EQ(prompts.script.shown().back().title, "Invalid ion");
}

TEST_F(InputWindow, CloseBoxWithCancelledSaveKeepsTheWindow) {
    // The window has to be shown first, since the last check is that it is still visible.
    w->show();
    w->Grid1->setCurrent(1, 3);
    w->Grid1->pressKey('1');
    dialogs.script.files.push_back("");   // Cancel in the save dialog
    // close() returns false when the window turns the close event down, which it does once the
    // save offered for the edited table is cancelled.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(InputWindow, ScreenshotWithTheDefaultParameters) {
    w->show();
    // Lets the pending layout and paint events run, so the picture is taken of the window in its
    // final arrangement.
    QApplication::processEvents();
    QPixmap p = w->grab();
    // This local name hides the fixture's dir() for the rest of the test; the picture goes to a
    // folder of its own.
    const testsupport::ScratchDir dir("inputshot");
    EXPECT_TRUE(p.save(QString::fromStdString(dir.file("input_window.png"))));
}

TEST_F(InputWindow, ElectrostaticTypeChangeConvertsTheShownValues) {
    w->Combo1->setCurrentIndex(0);   // Racah's E^k, from the committed F^k (N = 3)
    // The reduced integrals F_k = F^k / D_k of f electrons, with D_2 = 225, D_4 = 1089 and D_6 =
    // 184041/25: about 324.524, 48.475 and 4.857. The two combinations below then give E^1 near
    // 4848.72 and E^3 near 490.49.
    double F2 = 73018.0 / 225, F4 = 52789.0 / 1089, F6 = 35757.0 * 25 / 184041;
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(1, 1)), (70 * F2 + 231 * F4 + 2002 * F6) / 9, 0.006);
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(3, 1)), (5 * F2 + 6 * F4 - 91 * F6) / 3, 0.006);
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 0), "E^1 ");
    EXPECT_EQ(w->GridFIP->TextMatrix(0, 0), "E^0 ");
    // The tag keeps the type of the committed values, 2 for F^k, while the table shows E^k. As
    // long as it does so, choosing a type is just another view.
    EXPECT_EQ(w->combo1Tag(), "2");   // nothing committed yet
    w->Combo1->setCurrentIndex(2);    // back: the committed values again
    // Compared as text: the committed value is shown again, not one converted to E^k and back,
    // which could differ in its last digits.
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 1), "73018");
}

TEST_F(InputWindow, T2SwitchDoesNothingForTwoElectrons) {
    // T2 is a three-body parameter and has no effect with fewer than three electrons, so the
    // switch takes its own mark off again and leaves flag and label as they were.
    w->freeionpar[5]->setText("2");
    w->mnuoptionsT2p->setChecked(true);
    w->mnuoptionsT2p_Click();
    EXPECT_FALSE(w->mnuoptionsT2p->isChecked());
    EXPECT_EQ(input::useT2prime, 0);
    EXPECT_EQ(w->Grid2->TextMatrix(4, 1), "T2 ");
}

TEST_F(InputWindow, AnElectronCountThatIsNoWholeNumberIsRefusedByEveryCommandInSavesWords) {
    // Two fractions, a number with a letter after it and a number too large for a double: reading
    // as many digits as possible would turn some of these into a plausible count.
    for (const char* text : {"3.6", "2.5", "11x", "1e400"}) {
        SCOPED_TRACE(text);
        // Each round starts from a valid count, and the messages are cleared after it is set, so
        // what is counted below comes from the bad text.
        w->freeionpar[5]->setText("11");
        prompts.script.clear();
        w->freeionpar[5]->setText(text);
        // Save's verdict and words.
        EXPECT_FALSE(w->checkcfptable());
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string saveSays = prompts.script.shown()[0].text;
        // The start shared by all the messages, with no blank between the equals sign and the text
        // as typed, for example "N =3.6".
        const std::string says = "Invalid No. of f-shell Electrons: N =" + std::string(text);
        ASSERT_NE(saveSays.find(says), std::string::npos) << saveSays;
        const std::size_t open = saveSays.find(" (", saveSays.find(says));
        // Cuts out the reason with its brackets and the blank before them; the + 1 takes in the
        // closing bracket. Save may list several faults in one box, so the reason is lifted from
        // its text to build the exact message each command must show.
        const std::string why = saveSays.substr(open, saveSays.find(')', open) - open + 1);
        const std::string logBefore = log.book.text();
        const input::TextTable fip = w->GridFIP->texts();
        // The commands that read the count: each refuses with the same words and changes nothing.
        const std::vector<std::pair<const char*, std::function<void()>>> commands = {
            {"leaving the box", [&] { w->freeionpar_LostFocus(5); }},
            {"electrostatic strength", [&] { w->mnucalculateESstrength_Click(); }},
            {"orthogonal functions", [&] { w->mnufunctionsorthESP_Click(); }},
            {"to orthogonal operators", [&] { w->mnuoptionsracah2ortho_Click(); }},
            {"T2'", [&] { w->mnuoptionsT2p->setChecked(true); w->mnuoptionsT2p_Click(); }},
        };
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(name);
            prompts.script.clear();
            // Set afresh each time, so a command that stored a count read from the bad text would
            // show, whichever command ran before it.
            input::nElectronsInput = 11;
            run();
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            EXPECT_EQ(prompts.script.shown()[0].text, says + why);
            EXPECT_EQ(input::nElectronsInput, 11);
            // The results of these commands go to the Log Book, so an unchanged log shows that the
            // refusal came before any calculation was written.
            EXPECT_EQ(log.book.text(), logBefore);
            EXPECT_EQ(w->GridFIP->texts(), fip);
        }
        // The last command set the mark itself before running the handler, so the handler must
        // have taken it off when it refused.
        EXPECT_FALSE(w->mnuoptionsT2p->isChecked());
    }
}

TEST_F(InputWindow, CubicApproximationIsAdoptedInTheWybourneConvention) {
    // Starts from Stevens on purpose: the strengths are sums of squares of Wybourne values, and
    // the Akq<r^k> of the table would give other numbers if they were used unconverted.
    w->mnuconvertwybourne2stevens_Click();   // a Stevens table
    prompts.script.pushAnswer(platform::Answer::Yes);
    w->mnuCubicApproxCFPC4_Click();
    EXPECT_NE(log.book.text().find("Cubic approximation of crystal field parameters along 4-fold [001] axis:"),
              std::string::npos);
    // A cubic field along the 4-fold axis has two independent parameters, B40 and B60; those with
    // q = 4 follow from them and are not rows of the table.
    ASSERT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->ruvTag(), "Wybourne");
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "Bkq ");
    EXPECT_TRUE(w->cubicMode());
    EXPECT_EQ(w->freeionpar[6]->text(), "4");
    // B40 = sqrt(21/4) s4 with s4^2 = (B40^2 + 2 B42^2 + 2 B44^2)/9 of the Wybourne set.
    double s4 = std::sqrt((496.0 * 496 + 2 * 521.0 * 521 + 2 * 563.0 * 563) / 9);
    // In numbers: s4 is about 397.61, so B40 comes to about 911.04. The factor 2 in the sum counts
    // each q above zero for -q as well, and 9 is 2k + 1 for k = 4.
    EXPECT_NEAR(val(w->Grid1->TextMatrix(1, 3)), std::sqrt(21.0 / 4) * s4, 0.01);
    double s6 = std::sqrt((641.0 * 641 + 2 * 839.0 * 839 + 2 * 408.0 * 408 + 2 * 831.0 * 831) / 13);
    // The same for k = 6 with 2k + 1 = 13: s6 is about 521.30 and B60 about 664.53.
    EXPECT_NEAR(val(w->Grid1->TextMatrix(2, 3)), std::sqrt(13.0 / 8) * s6, 0.01);
    // Show all: the cubic partners in the [001] setting.
    w->mnuShowAllRUV_Click();
    // The listing goes to the Log Book and includes the partners with q = 4 and -4, although the
    // table holds the two rows with q = 0 alone.
    EXPECT_NE(log.book.text().find("All Crystal Field Parameters for Nd3+:LaF3"), std::string::npos);
    EXPECT_NE(log.book.text().find("B4 4 = "), std::string::npos);
    EXPECT_NE(log.book.text().find("B6-4 = "), std::string::npos);
}

TEST_F(InputWindow, OrthogonalParametersAreNotSaved) {
    w->Combo1->setCurrentIndex(0);
    w->GridFIP_LeaveCell();
    // Read after the switch to E^k and before the change of operators, as the values that the way
    // back must reproduce. With alpha 21.34, beta -593 and gamma 1445 the shift expected of E^1 is
    // 17.07 - 19.77 + 57.80, about 55.11.
    const double e1 = val(w->GridFIP->TextMatrix(1, 1)), e3 = val(w->GridFIP->TextMatrix(3, 1));
    const QString box1 = w->freeionpar[1]->text();
    prompts.script.pushAnswer(platform::Answer::Yes);
    w->mnuoptionsracah2ortho_Click();
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 0), "E^1' ");
    EXPECT_EQ(w->Grid2->TextMatrix(1, 1), "Alpha' ");
    // E^1' = E^1 + 4/5 alpha + beta/30 + gamma/25 (Judd, Crosswhite & Crosswhite 1968).
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(1, 1)), e1 + 0.8 * 21.34 - 593.0 / 30 + 1445.0 / 25, 0.011);
    EXPECT_EQ(w->freeionpar[1]->text(), box1);   // the committed values are not replaced
    EXPECT_TRUE(w->orthogonalShown());
    // The file has no mark for primed parameters, so they would be read back as conventional ones;
    // the save is refused until the table is converted back.
    EXPECT_FALSE(w->saveTo(qdir("o.par")));
    EXPECT_FALSE(fs::exists(dir("o.par")));
    // And back: E^1, E^3 (its T2 term taken off again: the T2' mark was clear) and alpha return.
    w->mnuoptionracah2conventional_Click();
    EXPECT_FALSE(w->orthogonalShown());
    // 0.011 leaves room for two roundings to two decimals, one in each direction.
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(1, 1)), e1, 0.011);
    EXPECT_NEAR(val(w->GridFIP->TextMatrix(3, 1)), e3, 0.011);
    EXPECT_NEAR(val(w->Grid2->TextMatrix(1, 2)), 21.34, 0.011);
    EXPECT_EQ(w->Grid2->TextMatrix(1, 1), "Alpha ");
}

TEST_F(InputWindow, NewEntryAndTheProposedSaveName) {
    prompts.script.pushAnswer(platform::Answer::Yes);
    w->newentry_Click();
    EXPECT_EQ(w->Tag(), "new");
    EXPECT_EQ(w->parameterFile(), "Input Parameters - Edit");
    // A new entry empties the values but keeps the layout of the chosen group, so the user fills
    // in numbers without typing k and q again.
    EXPECT_EQ(w->Grid1->TextMatrix(3, 1), "4 ");   // k and q stay
    EXPECT_EQ(w->Grid1->TextMatrix(3, 3), "");
    EXPECT_EQ(input::parFileName, "");
    w->Text1->setText("Er3+:LaCl3 / test");
    dialogs.script.files.push_back("");   // Cancel
    // The new entry is blank, and the save checks the tables before it opens the dialog; these
    // lines fill in just enough to get that far.
    for (int r = 1; r < w->Grid1->Rows(); ++r) w->Grid1->setTextMatrix(r, 3, "1");
    // GridFIP has no heading row: rows 0 to 4 are the average energy, the three electrostatic
    // parameters and the spin-orbit one.
    for (int j = 0; j < 5; ++j) w->GridFIP->setTextMatrix(j, 1, "1");
    w->freeionpar[5]->setText("11");
    w->freeionpar[6]->setText("2");
    // A cancelled dialog makes the save return false, and the name proposed can still be read from
    // the script.
    EXPECT_FALSE(w->form2savetext_click());
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().title, "Save Parameters");
    // The colon, the slash and each blank become an underscore, so " / " gives three of them. The
    // plus sign stays.
    EXPECT_TRUE(dialogs.script.asked.back().proposed.endsWith("/Er3+_LaCl3___test.par"))
        << dialogs.script.asked.back().proposed.toStdString();
}

TEST_F(InputWindow, VersionOneFileLeavesALogBookNote) {
    {
        // The older form: no header line, three other free-ion parameters and a single
        // crystal-field row.
        std::ofstream o(dir("v1.par"), std::ios::binary);
        o << "\"Er3+:LaCl3 {C3h}\"\r\n\"ref\"\r\nElectrostatic ineraction parameters  type =  2 \r\n"
             "Eav           500\r\nF^2           95000\r\nF^4           68000\r\nF^6           52000\r\n"
             "Spin-orbit    2370\r\nNo. of f-shell Electrons: N = 11\r\nFold of Symmetry: n = 6\r\n"
             "No. of other free-ion parameters =  3 \r\nAlpha         17\r\nBeta          -600\r\nGamma         1800\r\n"
             "No. of crystal field parameters in Wybourne's convention =  1 \r\n2  0  200\r\n/ptgp= 12 \r\n";
    }
    ASSERT_TRUE(w->loadparfile(qdir("v1.par")));
    // The file gives 500 for Eav, but the box shows 0: the average energy of a version 1 file is
    // not taken over, and the Log Book note tells the user of the version.
    EXPECT_EQ(w->freeionpar[0]->text(), "0");
    EXPECT_NE(log.book.text().find("Version #1 parameter file"), std::string::npos);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 12);
}

// A file without "/ptgp=" has no site point group, whatever file was loaded before: the copy of
// default.par without its option line loads alike after a file of group 2 and after default.par.
TEST_F(InputWindow, AFileWithoutAPointGroupLoadsAlikeWhateverWasLoadedBefore) {
    const std::string full = slurp(src("data/ruv/default.par"));
    const std::size_t opt = full.find("/IRnotation= 1 /ptgp= 26 ");
    // The three copies are cut at this position, so the test stops here if the option line of
    // default.par is ever written differently.
    ASSERT_NE(opt, std::string::npos);
    std::ofstream(dir("group2.par"), std::ios::binary) << full.substr(0, opt) + "/IRnotation= 1 /ptgp= 2 \r\n";
    // One copy ends before the option line and the other has an option line that names no group;
    // both must come out the same.
    std::ofstream(dir("bare.par"), std::ios::binary) << full.substr(0, opt);
    std::ofstream(dir("noss.par"), std::ios::binary) << full.substr(0, opt) + "/noss\r\n";
    for (const char* copy : {"bare.par", "noss.par"})
        for (const char* before : {"group2.par", "ruv/default.par"}) {
            SCOPED_TRACE(std::string(copy) + " after " + before);
            ASSERT_TRUE(w->loadparfile(qdir(before)));
            // Makes sure a group was selected before the copy is loaded; otherwise the -1 below
            // could be there from the start and prove nothing.
            ASSERT_NE(w->ptgpCombo->currentIndex(), -1);
            ASSERT_TRUE(w->loadparfile(qdir(copy)));
            // Qt's index for no selection. The held group must be emptied with it, name and number
            // of irreps included, or a later calculation could still use the group of the earlier
            // file.
            EXPECT_EQ(w->ptgpCombo->currentIndex(), -1);
            EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 0);
            EXPECT_EQ(heldInputs().curPtGroup.groupname, "");
            EXPECT_EQ(heldInputs().curPtGroup.nIrreps2, 0);
            EXPECT_FALSE(w->cubiccf->isChecked());
        }
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
}

TEST_F(InputWindow, CorrelationValuesMoveToTheirColumnInComplexMode) {

    w->mnuoptionsccf->setChecked(true);
    w->mnuoptionsccf_Click();
    w->ccftypeCombo->setCurrentIndex(1);
    // One correlation column follows the four of the real table. In complex mode column 4 becomes
    // the imaginary part and the correlation values start at 5, so the 7 has to move or it would
    // be read as an imaginary crystal-field value.
    ASSERT_EQ(w->Grid1->Cols(), 5);
    EXPECT_EQ(w->Grid1->TextMatrix(0, 4), "SCCF");
    w->Grid1->setTextMatrix(1, 4, "7");
    w->form2complexcf_Click();
    ASSERT_EQ(w->Grid1->Cols(), 7);
    EXPECT_EQ(w->Grid1->TextMatrix(1, 4), "");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 5), "7");
    EXPECT_EQ(w->Grid1->TextMatrix(0, 5), "Re SCCF");
    // Saved and read back with the correlation block.
    w->sccfText->setText("0.1 0.2 0.3");
    ASSERT_TRUE(w->saveTo(qdir("c.par")));
    std::string t = slurp(dir("c.par"));
    // The correlation block has as many rows as the crystal-field table, nine here, whether or not
    // a value was typed in them.
    EXPECT_NE(t.find("/ccf/sccf\r\nck            0.1 0.2 0.3\r\nNo. of SCCF parameters =  9 \r\n"), std::string::npos);
    ASSERT_TRUE(w->loadparfile(qdir("c.par")));
    EXPECT_EQ(w->Grid1->Cols(), 7);
    // Trimmed, because a value read from a file may carry blanks that a typed one does not.
    EXPECT_EQ(w->Grid1->TextMatrix(1, 5).trimmed(), "7");
    ASSERT_TRUE(w->saveTo(qdir("c2.par")));
    // Complex mode, correlation type and coefficients must all survive for the second file to
    // equal the first.
    EXPECT_EQ(slurp(dir("c2.par")), t);
}

TEST_F(InputWindow, ActualShellRefusesAnInvalidElectronCount) {
    // One more than the 14 electrons an f shell can hold, so there is no actual shell to calculate
    // with; both the menu mark and the check box must go back.
    w->freeionpar[5]->setText("15");
    w->mnuoptionsactualshell->setChecked(true);
    w->mnuoptionsactualshell_Click();
    EXPECT_FALSE(w->mnuoptionsactualshell->isChecked());
    EXPECT_FALSE(w->Checkactualshell->isChecked());
}

// Works on a bare grid without the window's handlers, so what is checked here is the grid's own
// behaviour, which the window's tests rely on.
TEST(FlexGridTest, CellsEventsAndKeys) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    g.setTextMatrix(0, 0, "No.");
    EXPECT_EQ(g.TextMatrix(0, 0), "No.");
    int enter = 0, leave = 0;
    std::vector<int> keys;
    // Connected after the grid has been sized and filled, so the counters start with the one
    // setCurrent below, which must leave the old cell and enter the new one once each.
    QObject::connect(&g, &FlexGrid::EnterCell, [&] { ++enter; });
    QObject::connect(&g, &FlexGrid::LeaveCell, [&] { ++leave; });
    QObject::connect(&g, &FlexGrid::KeyPress, [&](int c) { keys.push_back(c); });
    g.setCurrent(2, 1);
    EXPECT_EQ(enter, 1);
    EXPECT_EQ(leave, 1);
    EXPECT_EQ(g.Row(), 2);
    g.setColWidth(1, 1500);
    EXPECT_EQ(g.ColWidth(1), 1500);
    g.setRowData(3, 42);
    EXPECT_EQ(g.RowData(3), 42);
    // Inserts at row 1, so the row that was 3 becomes 4 and its data value 42 moves with it.
    EXPECT_TRUE(g.AddItem(1));
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_EQ(g.RowData(4), 42);
    EXPECT_FALSE(g.RemoveItem(0));   // the fixed row stays
    // The grid passes the code on as it is; what a key does to the cell is left to whoever
    // listens.
    g.pressKey(127);
    EXPECT_EQ(keys, std::vector<int>{127});
}

TEST_F(InputWindow, StartUpTakesTheParameterFileOfTheCommandLine) {
    ASSERT_TRUE(w->saveTo(qdir("start.par")));
    // Constructed before the command line is set, which shows that Form_Load reads it and not the
    // constructor.
    CFinputForm second;
    {
        // Puts the old command line back at the end of the block, so windows opened by later tests
        // start with the default parameters again.
        const testsupport::RestoreSetting<std::string> keptCommandLine{shell::commandLineText, shell::setCommandLine};
        shell::setCommandLine("\"" + dir("start.par") + "\"");
        second.Form_Load();
    }
    // "load" and not "default": a file named on the command line counts as one the user opened.
    EXPECT_EQ(second.Tag(), "load");
    EXPECT_EQ(second.parameterFile(), qdir("start.par"));
    EXPECT_EQ(second.Grid1->Rows(), 10);
}

TEST_F(InputWindow, MissingPointGroupFileNamesTheInstallFile) {
    // The fixture's window has read the file already, so a second window is started to meet the
    // missing one.
    fs::remove(dir("RME/crystalgroups.txt"));
    prompts.script.clear();
    CFinputForm second;
    second.Form_Load();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown()[0].title, "Missing file");
    EXPECT_NE(prompts.script.shown()[0].text.find("crystalgroups.txt"), std::string::npos);
    // The two entries that need no file remain, so the window can still be used for a free ion.
    ASSERT_EQ(second.ptgpCombo->count(), 2);
    EXPECT_EQ(second.ptgpCombo->itemText(0), "Free-ion");
}

// Load File of damaged or unusable files: the box says why, naming the line; the window keeps
// its parameters and caption.
TEST_F(InputWindow, LoadFileOfAMalformedFileNamesTheLineAndChangesNothing) {
    const std::string full = slurp(src("data/ruv/default.par"));
    // Writes the text with the first occurrence of `from` replaced and returns the path, so the
    // table of cases can create its files while it is built. If `from` does not occur, replace
    // throws and the test fails instead of using an unchanged file.
    auto write = [&](const std::string& name, std::string text, const std::string& from, const std::string& to) {
        if (!from.empty()) text.replace(text.find(from), from.size(), to);
        std::ofstream(dir(name), std::ios::binary) << text;
        return dir(name);
    };
    fs::create_directories(dir("folder.par"));
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {write("three.par", full, "convention =  9 ", "convention =  3 "),
         "Line 28 declares 3 crystal-field parameters, but 9 crystal-field rows follow it. The count and the rows must agree."},
        {write("twelve.par", full, "convention =  9 ", "convention =  12 "),
         "Line 28 declares 12 crystal-field parameters, but only 9 crystal-field rows follow it."},
        {write("nan.par", full, "6  0  641", "6  0  nan"),
         "nan.par, line 34, B60: \"nan\" is not a number"},
        {write("binary.par", full, "N = 3", std::string("N = \x02\x9b", 6)),
         "Line 10 holds the control byte \\x02 (column 31): this is not a text file."},
        {dir("folder.par"), "it is a folder, not a file"},
        {dir("missing.par"), "File not found: "},
    };
    const QString caption = w->parameterFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        prompts.script.clear();
        dialogs.script.files.push_back(QString::fromStdString(c.path));
        w->form2loadfile_Click();
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_NE(prompts.script.shown()[0].text.find(c.says), std::string::npos) << prompts.script.shown()[0].text;
        // Checked after every file, since a reader that had already handed over its first lines
        // would leave the old caption above a mixture of old and new values.
        EXPECT_EQ(w->parameterFile(), caption);
        EXPECT_EQ(w->Grid1->Rows(), 10);
        EXPECT_EQ(w->Grid2->TextMatrix(1, 2), "21.34");
    }
    // An ion line without "{...}" loads, as the calculation runs it: all of it is the ion.
    prompts.script.clear();
    // Without braces there are no system features, and the whole line goes to the ion box.
    dialogs.script.files.push_back(QString::fromStdString(
        write("plain.par", full, "\"Nd3+:LaF3 {C2v approximation of the C2 site}\"", "\"Nd3+:LaF3\"")));
    w->form2loadfile_Click();
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown().back().text;
    EXPECT_EQ(w->parameterFile().toStdString(), dir("plain.par"));
    EXPECT_EQ(w->Text1->text(), "Nd3+:LaF3");
}

TEST_F(InputWindow, EmptyOrDamagedPointGroupFileIsNamed) {
    std::string sound;
    {
        std::ifstream in(src("data/RME/crystalgroups.txt"), std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        sound = o.str();
    }
    struct Case {
        const char* what;
        std::string text;
        const char* holds;
        int listed;
    };
    // Finds the eleventh opening bracket and goes back to the line end before it. As each group
    // starts with a bracketed line, the text up to there holds ten whole groups and no part of
    // another.
    const std::size_t eleventh = [&] {
        std::size_t p = 0;
        for (int n = 0; n < 11; ++n) p = sound.find('[', p + 1);
        return sound.rfind('\n', p);
    }();
    // The combo box lists the groups that could be read and the two fixed entries: 0 + 2 = 2 and
    // 10 + 2 = 12.
    const Case cases[] = {{"empty", "", "it holds 0 of the 32", 2}, {"ten groups", sound.substr(0, eleventh), "it holds 10 of the 32", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the file under the name the window reads, so each case needs a new window to
        // load it.
        std::ofstream(dir("RME/crystalgroups.txt"), std::ios::binary | std::ios::trunc) << c.text;
        prompts.script.clear();
        CFinputForm second;
        second.Form_Load();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown()[0].title, "Damaged file");
        EXPECT_NE(prompts.script.shown()[0].text.find("crystalgroups.txt is empty or damaged"), std::string::npos);
        EXPECT_NE(prompts.script.shown()[0].text.find(c.holds), std::string::npos) << prompts.script.shown()[0].text;
        EXPECT_EQ(second.ptgpCombo->count(), c.listed);
    }
}

// Each optional part of a file, loaded with the part (file A) and then without it (file B):
// afterwards the window shows only what B holds, and a save of it writes nothing of A.
TEST_F(InputWindow, AFileWithoutAnOptionalPartShowsNothingOfThePreviousFile) {
    const std::string base = slurp(src("data/ruv/default.par"));
    // Makes a variant of default.par by replacing the first match of each text in turn. Later
    // changes see the result of earlier ones, so the swap of the names Alpha and Gamma gives the
    // value with each name to tell the two lines apart.
    auto edited = [&](std::vector<std::pair<std::string, std::string>> changes) {
        std::string t = base;
        for (const auto& [from, to] : changes) {
            const std::size_t at = t.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            // A text that is not found has been reported by the line above; going on without it
            // avoids the exception replace would throw.
            if (at != std::string::npos) t.replace(at, from.size(), to);
        }
        return t;
    };
    // Takes the place of the option line. 7.25 is the one value that is not zero and serves as the
    // mark to look for in the later save.
    const std::string ccfBlock =
        "/IRnotation= 1 /ptgp= 26 /ccf/sccf\r\nck            0.1 0.2 0.3\r\nNo. of SCCF parameters =  9 \r\n"
        "2  0  7.25\r\n2  2  0\r\n4  0  0\r\n4  2  0\r\n4  4  0\r\n6  0  0\r\n6  2  0\r\n6  4  0\r\n6  6  0\r\n";
    // Each case pairs a file with the part and one without it, and names the field that would give
    // away a leftover. The mark must not occur in file B, since the save of B is searched for it.
    struct Case {
        const char* part;
        std::string fileA, fileB;            // .par texts, or .ruv texts with `ruv`
        bool ruv;
        std::function<QString(CFinputForm*)> shown;   // the field that part fills
        QString afterA, afterB;              // what it shows after A, after B
        std::string markOfA;                 // a text only A's part holds
    } cases[] = {
        {"system features in braces", base,
         edited({{"\"Nd3+:LaF3 {C2v approximation of the C2 site}\"", "\"Nd3+:LaF3\""}}), false,
         [](CFinputForm* f) { return f->Text3->text(); }, "C2v approximation of the C2 site", "", "C2v approximation"},
        {"empty braces", base, edited({{" {C2v approximation of the C2 site}", " {}"}}), false,
         [](CFinputForm* f) { return f->Text3->text(); }, "C2v approximation of the C2 site", "", "C2v approximation"},
        {"label of the spin-orbit line", edited({{"Spin-orbit    885.3", "zeta          885.3"}}),
         edited({{"Spin-orbit    885.3", "885.3"}}), false, [](CFinputForm* f) { return f->fiplabel[4].trimmed(); },
         "zeta", "Spin-orbit", "zeta"},
        {"names of the other free-ion lines", edited({{"Alpha         21.34", "Gamma         21.34"}, {"Gamma         1445", "Alpha         1445"}}),
         edited({{"Alpha         21.34", "21.34"}, {"Gamma         1445", "1445"}}), false,
         [](CFinputForm* f) { return f->Grid2->TextMatrix(1, 1).trimmed() + "|" + f->Grid2->TextMatrix(3, 1).trimmed(); },
         "Gamma|Alpha", "Alpha|Gamma", "Gamma         21.34"},
        {"imaginary parts of the crystal field", edited({{"2  2  -48\r\n", "2  2  -48  17.5\r\n"}}), base, false,
         [](CFinputForm* f) { return f->Grid1->TextMatrix(2, 4) + (f->complexMode() ? "|complex" : "|real"); },
         "17.5|complex", "|real", "17.5"},
        {"correlation crystal field", edited({{"/IRnotation= 1 /ptgp= 26 \r\n", ccfBlock}}), base, false,
         [](CFinputForm* f) { return f->sccfText->text() + (f->Checkccf->isChecked() ? "|ccf" : "|no ccf"); },
         "0.1 0.2 0.3|ccf", "|no ccf", "7.25"},
        {"text after the braces", edited({{"{C2v approximation of the C2 site}", "{C2 site} 1989 set"}}), base, false,
         [](CFinputForm* f) { return f->Text3->text(); }, "C2 site", "C2v approximation of the C2 site", "1989 set"},
        {"imaginary column of a .ruv list", "2 0 100\n2 2 5 4.5\n", "2 0 100\n2 2 5\n", true,
         [](CFinputForm* f) { return f->Grid1->TextMatrix(2, 4) + (f->complexMode() ? "|complex" : "|real"); },
         "4.5|complex", "|real", "4.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const std::string ext = c.ruv ? ".ruv" : ".par";
        std::ofstream(dir(std::string("A") + ext), std::ios::binary) << c.fileA;
        std::ofstream(dir(std::string("B") + ext), std::ios::binary) << c.fileB;
        // Both files go through the same window one after the other; a new window for B would have
        // nothing left over to find.
        for (const char* name : {"A", "B"}) {
            dialogs.script.files.push_back(qdir(name + ext));
            if (c.ruv) w->mnuimportcfp_Click();
            else w->form2loadfile_Click();
            EXPECT_EQ(c.shown(w), std::string(name) == "A" ? c.afterA : c.afterB) << "after " << name;
        }
        ASSERT_TRUE(w->saveTo(qdir("saved.par")));
        // The field can look right while the data behind it is stale, so the saved text is
        // searched as well.
        EXPECT_EQ(slurp(dir("saved.par")).find(c.markOfA), std::string::npos);
        EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown().front().text;
        // Back to the default parameters, so the next case does not start from file B of this one.
        w->mnuoptionsdefaultp_Click();
    }
    // A line with text after the braces is saved as it was loaded, the features edited or not.
    std::ofstream(dir("G.par"), std::ios::binary) << edited({{"{C2v approximation of the C2 site}", "{C2 site} 1989 set"}});
    dialogs.script.files.push_back(qdir("G.par"));
    w->form2loadfile_Click();
    // The box shows what is inside the braces, so the words after them have to be kept elsewhere;
    // without that the save would drop text the user cannot see.
    ASSERT_TRUE(w->saveTo(qdir("G_saved.par")));
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown().front().text;
    EXPECT_NE(slurp(dir("G_saved.par")).find("\"Nd3+:LaF3 {C2 site} 1989 set\"\r\n"), std::string::npos);
    // The edit replaces the part inside the braces, and the words after them must still follow.
    w->Text3->setText("C2 site, 4 K");
    ASSERT_TRUE(w->saveTo(qdir("G_saved.par")));
    EXPECT_NE(slurp(dir("G_saved.par")).find("\"Nd3+:LaF3 {C2 site, 4 K} 1989 set\"\r\n"), std::string::npos);
    w->mnuoptionsdefaultp_Click();

    // The default parameters after a file of other features show those of the default file.
    std::ofstream(dir("F.par"), std::ios::binary) << edited({{"{C2v approximation of the C2 site}", "{site D3h}"}});
    dialogs.script.files.push_back(qdir("F.par"));
    w->form2loadfile_Click();
    EXPECT_EQ(w->Text3->text(), "site D3h");
    // The command has to set the features from the default file, as any load does, and not leave
    // those of the file before.
    w->mnuoptionsdefaultp_Click();
    EXPECT_EQ(w->Text3->text(), "C2v approximation of the C2 site");
}

// rotations_test.cpp - the input window's Rotate RUV submenu and its Log Book calculators
// offscreen, prompts scripted: menu commands, re-prompts, Cancel, the Log Book lines, the fold
// rule, the refusals, recovery, and the spectrum of a rotated set through the complex program.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "session/heldinputs.h"
#include "session/session.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {
// Drives the input window offscreen through its rotation and Log Book menus. The fixture copies
// the group table and the default set into a scratch home, points the environment at it and only
// then loads the window. A test then takes the loaded set or writes its own table, queues answers,
// triggers a menu item and reads the outcome from the grid, the held point group, the fold box,
// the shown prompts and the log text. Prompts and log text pile up over the calls of one test, so
// a test clears them before it counts prompts or compares the whole text.
const fs::path kStartFolder = fs::current_path();   // the test programs' folder, RME/ beside them
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
// Reads the leading number and ignores what follows, so a cell "-50.0000(1.000)" gives -50 and its
// bracketed uncertainty plays no part in a numeric check.
double val(const QString& t) { return vb::Val(t.toStdString()); }

// The members are destroyed only after TearDown, so the scripted prompts, the dialogs and the
// memory log outlive the window that uses them.
class Rotations : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // A run separate from the session's, used by the spectrum test alone, so its results do not
    // overwrite what the window's session holds.
    CalcRun crun;
    // The input window's rotations set the correlation switch of the session's run; it goes back
    // to what the test found.
    testsupport::Restore<decltype(calcRun().inputs.useCCF)> keptCCF{calcRun().inputs.useCCF};
    void SetUp() override {
        // A failed assertion here ends SetUp and skips the test body. TearDown still runs, with w
        // at its initial null, which delete accepts.
        ASSERT_TRUE(home.isValid());
        fs::create_directories(fs::path(home.path().toStdString()) / "RME");
        fs::create_directories(fs::path(home.path().toStdString()) / "ruv");
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        // This must come before the window is built and loaded: the tests below count on a window
        // that starts with the copied default set and its group 26.
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        w = new CFinputForm;
        w->Form_Load();
    }
    void TearDown() override {
        delete w;
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    // The match is on the exact caption, including the "&" of the shortcut and any trailing blank,
    // as in "One electron &Hamiltonian matrix elements ".
    QAction* item(QMenu* m, const QString& caption) {
        for (QAction* a : m->actions())
            if (a->text() == caption) return a;
        ADD_FAILURE() << "no menu item " << caption.toStdString();
        return nullptr;
    }
    // Answers are queued first because trigger() runs the whole command before it returns. A
    // std::nullopt stands for Cancel, and an empty list suits the commands that ask nothing, such
    // as the axis turns and the recovery.
    void rotate(const QString& caption, std::initializer_list<std::optional<std::string>> answers) {
        for (auto& a : answers) prompts.script.pushInput(a);
        // No menu opens offscreen, so the signal is emitted by hand; the window refreshes the
        // enabled state of its items on it.
        emit w->mnuRotateRUV->aboutToShow();
        item(w->mnuRotateRUV, caption)->trigger();
    }
    // A command of "&Calculate in Logbook"; a calculator loop ends on a last empty answer.
    void calc(const QString& caption, std::initializer_list<std::optional<std::string>> answers, bool loop = true) {
        for (auto& a : answers) prompts.script.pushInput(a);
        // A looping calculator asks again after each answer, so its queue has to end in a Cancel.
        // Commands that ask once or not at all pass loop = false, which leaves no stray answer for
        // the next command.
        if (loop) prompts.script.pushInput(std::nullopt);
        emit w->mnufunctionscalculate->aboutToShow();
        item(w->mnufunctionscalculate, caption)->trigger();
    }
    // A table of its own in group g (rows "k q value [imaginary]").
    void setTable(int g, std::vector<std::vector<std::string>> rows, bool cplx = false) {
        // The group and the mode are settled before the cells are written, because the mode
        // decides how many columns the grid has.
        w->selectGroup(g, false);
        // The click switches the mode in either direction, so it is made only when the present
        // mode differs from the wanted one. The queued Yes answers the question the switch may
        // ask.
        if (w->complexMode() != cplx) {
            prompts.script.pushAnswer(platform::Answer::Yes);
            w->form2complexcf_Click();
        }
        // Row 0 is the header, so n data rows need n + 1 grid rows.
        w->Grid1->setRows(static_cast<int>(rows.size()) + 1);
        for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
            w->Grid1->setTextMatrix(r, 0, QString::number(r));
            // Column 0 holds the row number and the data start in column 1. A row shorter than the
            // grid is filled up with empty texts, which also wipes what an earlier table left
            // there: {"2", "0", "100"} in a five-column grid leaves column 4 empty.
            for (int c = 0; c < w->Grid1->Cols() - 1; ++c)
                w->Grid1->setTextMatrix(r, c + 1,
                                        c < static_cast<int>(rows[r - 1].size()) ? QString::fromStdString(rows[r - 1][c]) : "");
        }
        // Drops whatever the preparation showed, so a test can count the prompts of its own
        // command from zero.
        prompts.script.clear();
    }
    QString cell(int k, int q, int col = 3) {
        for (int r = 1; r < w->Grid1->Rows(); ++r)
            if (val(w->Grid1->TextMatrix(r, 1)) == k && val(w->Grid1->TextMatrix(r, 2)) == q) return w->Grid1->TextMatrix(r, col);
        return "<none>";
    }
    bool logHas(const std::string& t) const { return log.book.text().find(t) != std::string::npos; }

    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};

// The records count from 1. The energies are sorted because two runs are compared index by index,
// whatever order each program stores its levels in.
std::vector<double> levels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstatesused; ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}
}  // namespace

TEST_F(Rotations, RotateCoordinatesWritesTheRotatedTable) {
    setTable(34, {{"2", "0", "100(2)"}});
    w->freeionpar[6]->setText("6");
    // Cancel changes nothing; two numbers are refused.
    rotate("Rotate Coordinates", {std::nullopt});
    // Two rows are the header and the single B20 row, so the cancelled command added nothing.
    EXPECT_EQ(w->Grid1->Rows(), 2);
    prompts.script.clear();
    rotate("Rotate Coordinates", {"10 20"});
    // The question itself counts as a shown prompt, so the refusal is the second entry, at index
    // 1.
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_EQ(prompts.script.shown()[1].text, "Incorrect input of Euler's rotation angles: 10 20");
    EXPECT_EQ(prompts.script.shown()[1].title, "Error in Rotation of RUV");
    EXPECT_EQ(prompts.script.shown()[1].icon, platform::Icon::Critical);
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "100(2)");
    EXPECT_EQ(log.book.text(), "");
    // "0 90 0".
    rotate("Rotate Coordinates", {"0 90 0"});
    // At 90 degrees the q = 1 part, which goes with sin(b)cos(b), vanishes. Only q = 0 and q = 2
    // remain, which with the header makes three rows.
    ASSERT_EQ(w->Grid1->Rows(), 3);
    // B20 becomes 100 (3cos²b - 1)/2 = -50 and B22 becomes 100 sqrt(3/8) sin²b = 61.2372. The
    // uncertainty 2 is scaled by the size of the same factors: 2 x 0.5 = 1.000 and 2 x 0.612 =
    // 1.225.
    EXPECT_EQ(cell(2, 0), "-50.0000(1.000)");
    EXPECT_EQ(cell(2, 2), "61.2372(1.225)");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 0), "2");
    EXPECT_FALSE(w->complexMode());
    // The box was set to 6 by hand; the rotated table holds q = 0 and 2, so the command brings it
    // to 2.
    EXPECT_EQ(w->freeionpar[6]->text(), "2");
    EXPECT_EQ(w->Tag(), "edit");
    EXPECT_EQ(log.book.text(), std::string(47, '#') + "\r\nThe coordinates frame for the RUV has been rotated by "
                               "Euler's angles: 0 90 0\r\n" + std::string(47, '#') + "\r\n");
    // "45 0 0" on B22 switches complex mode on; the Im Bkq item is off in real mode.
    setTable(34, {{"2", "2", "200"}});
    emit w->mnuRotateRUV->aboutToShow();
    EXPECT_FALSE(w->mnurotatecoordinatesBkqzero->isEnabled());
    // The phase is q times the angle, 2 x 45 = 90 degrees, which turns the real 200 into a purely
    // imaginary -200. A real table cannot hold that, hence the switch to complex mode and a fifth
    // column.
    rotate("Rotate Coordinates", {"45 0 0"});
    EXPECT_TRUE(w->complexMode());
    EXPECT_EQ(w->Grid1->Cols(), 5);
    EXPECT_EQ(cell(2, 2, 4), "-200.000");
    EXPECT_EQ(w->Grid1->TextMatrix(0, 4), "Im Bkq ");
    // The Im Bkq item follows complex mode when the submenu opens.
    emit w->mnuRotateRUV->aboutToShow();
    EXPECT_TRUE(w->mnurotatecoordinatesBkqzero->isEnabled());
}

TEST_F(Rotations, DefaultSetOffItsAxisBecomesUserDefinedAndRecovers) {
    // The texts are kept before any turn, to be compared with the recovered table cell by cell.
    const input::TextTable start = w->Grid1->texts();
    ASSERT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    // A tilt by 45 degrees brings in odd q, here B21, which the default set does not have. The
    // group therefore changes to 34 and the fold drops to 1. The combo index is the group number
    // less one.
    rotate("Rotate Coordinates", {"0 45 0"});
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 34);
    EXPECT_EQ(w->ptgpCombo->currentIndex(), 33);
    EXPECT_EQ(w->freeionpar[6]->text(), "1");
    EXPECT_NE(cell(2, 1), "<none>");
    // A second turn on top of the first: the recovery below has to go back past both, and out of
    // the complex mode this one switches on.
    rotate("Rotate Coordinates", {"10 20 30"});
    EXPECT_TRUE(w->complexMode());
    log.book.clear();
    rotate("Recover to Initial RUV", {});
    EXPECT_EQ(w->Grid1->texts(), start);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    EXPECT_EQ(w->ptgpCombo->currentIndex(), 25);
    EXPECT_EQ(w->freeionpar[6]->text(), "2");
    EXPECT_FALSE(w->complexMode());
    EXPECT_EQ(w->ruvTag(), "Wybourne");
    EXPECT_EQ(log.book.text(), "The coordinates frame for the RUV has been recovered to the initial one.\r\n");
}

TEST_F(Rotations, StevensTableKeepsItsConvention) {
    w->mnuconvertwybourne2stevens_Click();
    ASSERT_EQ(w->ruvTag(), "Stevens");
    const input::TextTable start = w->Grid1->texts();
    // The phase is q x 90 degrees: 180 for q = 2, a factor -1, and 360 for q = 4, a factor +1. In
    // the table kept above, row 2 is the (2, 2) row and row 5 the (4, 4) row.
    rotate("Rotate Coordinates", {"0 0 90"});
    EXPECT_EQ(w->ruvTag(), "Stevens");
    EXPECT_EQ(w->RUVLabel->title(), "Crystal Field Parameters (Stevens):-");
    // About z by 90 degrees B22 changes its sign, B44 keeps it; |Akq| stays (to the rounding).
    EXPECT_NEAR(val(cell(2, 2)), -val(QString::fromStdString(start[2][3])), 0.02);
    EXPECT_NEAR(val(cell(4, 4)), val(QString::fromStdString(start[5][3])), 0.02);
    rotate("Recover to Initial RUV", {});
    // The texts must be identical, not just close, which turning rounded cells back would not
    // guarantee.
    EXPECT_EQ(w->Grid1->texts(), start);
}

TEST_F(Rotations, FoldOfTdAndD6hStaysAtSave) {
    // The fold is the text the box must still show once the set is saved.
    struct Case { int group; QString fold; };
    for (Case c : {Case{4, "4"}, Case{6, "6"}, Case{3, "2"}, Case{5, "2"}}) {
        w->selectGroup(c.group, true);
        // Each row gets a nonzero value, so no q of the group drops out of the table for want of a
        // parameter.
        for (int r = 1; r < w->Grid1->Rows(); ++r) w->Grid1->setTextMatrix(r, 3, "100");
        prompts.script.clear();
        ASSERT_TRUE(w->saveTo(QString::fromStdString(dir("g.par")))) << c.group;
        // Saving must not question the fold that selecting the group has set, so no prompt may
        // carry "Fold" in its title.
        for (const auto& s : prompts.script.shown()) EXPECT_EQ(s.title.find("Fold"), std::string::npos) << c.group;
        EXPECT_EQ(w->freeionpar[6]->text(), c.fold) << c.group;
    }
}

// One row of rank 3 makes the command refuse the whole table: the valid B20 row is not turned
// either, and nothing reaches the log. The message names the row by its number and its k and q.
TEST_F(Rotations, RowsARotationCannotCarryAreRefused) {
    setTable(34, {{"2", "0", "100"}, {"3", "0", "5"}});
    rotate("Rotate Coordinates", {"0 30 0"});
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_EQ(prompts.script.shown()[1].title, "Error in rotating RUV");
    EXPECT_NE(prompts.script.shown()[1].text.find("#2 (k = 3, q = 0)"), std::string::npos);
    EXPECT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->Grid1->TextMatrix(2, 3), "5");
    EXPECT_EQ(log.book.text(), "");
}

TEST_F(Rotations, CorrelationValuesStayOnTheirRows) {
    // Setting the check mark does not run the click handler, so the handler is called on its own
    // afterwards.
    w->mnuoptionsccf->setChecked(true);
    w->mnuoptionsccf_Click();
    ASSERT_NE(heldInputs().useCCF, 0);
    ASSERT_EQ(w->Grid1->Cols(), 5);
    // Each row fills just one of its two value columns: the first has only a crystal-field value,
    // the second only a correlation value. A mix-up of the columns during the turn would show at
    // once.
    setTable(34, {{"2", "0", "100", ""}, {"4", "0", "", "50"}});
    rotate("Rotate Coordinates", {"0 90 30"});
    EXPECT_TRUE(w->complexMode());
    // Complex mode gives each of the two values an imaginary partner: columns 3 and 4 hold the
    // crystal field, 5 and 6 the correlation field.
    ASSERT_EQ(w->Grid1->Cols(), 7);
    EXPECT_NEAR(val(cell(2, 0)), -50, 1e-3);
    // A 90 degree tilt multiplies a (4, 0) value by P4(0) = 3/8, so 50 becomes 18.75.
    EXPECT_NEAR(val(cell(4, 0, 5)), 50 * 3.0 / 8, 1e-3);
    EXPECT_NE(cell(4, 2, 6), "");
    // The inverse of the turn (a, b, c) is (-c, -b, -a), so 0 90 30 is undone by -30 -90 0. The
    // starting values come back only to within the rounding of the cells, hence the wider
    // tolerance.
    rotate("Rotate Coordinates", {"-30 -90 0"});
    EXPECT_NEAR(val(cell(2, 0)), 100, 0.05);
    EXPECT_NEAR(val(cell(4, 0, 5)), 50, 0.05);
}

TEST_F(Rotations, GarnetSites) {
    setTable(26, {{"2", "0", "200"}, {"2", "2", "50"}});
    w->freeionpar[6]->setText("2");
    rotate("Garnet Equivalent Coordinates", {std::nullopt});
    // The table is printed before the question, also when it is cancelled.
    const std::string b8(8, ' ');
    // For sites 3 and 4 the turned B20 is -200/2 + 2 x 0.61237 x 50 = -38.763; for sites 5 and 6
    // the B22 part enters with the other sign and gives -161.237.
    EXPECT_TRUE(logHas("B20    200.000" + b8 + " 200.000" + b8 + "-38.7628" + b8 + "-38.7628" + b8 + "-161.237" + b8 + "-161.237"));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Rotation of Crystal Field Parameters for Equivalent Sites in Garnets");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "200");
    log.book.clear();
    rotate("Garnet Equivalent Coordinates", {"3"});
    EXPECT_TRUE(logHas("### Rotation from Site 1 to Site 3 by Euler's angles: 0 90 0\r\n"));
    EXPECT_NEAR(val(cell(2, 0)), -38.7628, 1e-3);
    // The suffix "f" asks for the way back from the site: the middle angle changes from 90 to -90,
    // and B20 and B22 return to 200 and 50.
    rotate("Garnet Equivalent Coordinates", {"3f"});
    EXPECT_TRUE(logHas("### Rotation to Site 1 from Site 3 by Euler's angles: 0 -90 0\r\n"));
    EXPECT_NEAR(val(cell(2, 0)), 200, 0.01);
    EXPECT_NEAR(val(cell(2, 2)), 50, 0.01);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    prompts.script.clear();
    rotate("Garnet Equivalent Coordinates", {"7"});
    rotate("Garnet Equivalent Coordinates", {"x"});
    // Site 1 is a valid answer and brings no message, so the five answers leave four texts to
    // compare.
    rotate("Garnet Equivalent Coordinates", {"1"});
    rotate("Garnet Equivalent Coordinates", {"3x"});
    rotate("Garnet Equivalent Coordinates", {"3.5f"});
    // A site outside 1 to 6, and an answer that is no site (it was taken as its leading digits or
    // as 0), naming the box and the word.
    std::vector<std::string> said;
    // The questions are in the same list as the messages; only the messages are collected.
    for (const auto& s : prompts.script.shown())
        if (!s.isInput) {
            said.push_back(s.text);
            EXPECT_EQ(s.title, "Error in Rotation of RUV for Garnet System");
        }
    const std::string box = "Incorrect input: Rotation of Crystal Field Parameters for Equivalent Sites in Garnets, word site: ";
    EXPECT_EQ(said, (std::vector<std::string>{"Incorrect input: ", box + "\"x\" is not a number.",
                                              box + "\"3x\" is not a number.", box + "\"3.5f\" is not a whole number."}));
}

TEST_F(Rotations, AxisTurnsOfACubicSet) {
    w->selectGroup(1, true);   // Oh: B40, B60, fold 4
    w->Grid1->setTextMatrix(1, 3, "1000");
    w->Grid1->setTextMatrix(2, 3, "100");
    ASSERT_EQ(w->freeionpar[6]->text(), "4");
    // The middle angle is the one between [001] and [111], arccos(1/sqrt 3) = 54.7356 degrees.
    rotate("Rotate from [001] to [111] axis", {});
    EXPECT_TRUE(logHas("The coordinates frame for the RUV has been rotated from [001] to [111] axis with  Euler's angles: "
                       "45 54.7356103172453 0\r\n"));
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 34);
    EXPECT_FALSE(w->cubicMode());
    EXPECT_EQ(w->freeionpar[6]->text(), "3");
    // The table lists only B40, but its cubic q = 4 partners have to take part in the turn. B40
    // alone would give 1000 x P4(1/sqrt 3) = -389; the implied B44 and B4-4 add -278, which makes
    // -667.
    EXPECT_NEAR(val(cell(4, 0)), -2.0 / 3 * 1000, 0.01);
    EXPECT_NEAR(val(cell(4, 3)), std::sqrt(10.0 / 7) * 2.0 / 3 * 1000, 0.02);
    // The angles of the first turn come back negated and in reverse order. The set is now written
    // out in full, so B44 and B64 stand in rows of their own.
    rotate("Rotate from [111] to [001] axis", {});
    EXPECT_TRUE(logHas("The coordinates frame for the RUV has been rotated from [111] to [001] axis with  Euler's angles: "
                       "0 -54.7356103172453 -45\r\n"));
    EXPECT_NEAR(val(cell(4, 0)), 1000, 0.01);
    EXPECT_NEAR(val(cell(4, 4)), std::sqrt(5.0 / 14) * 1000, 0.01);
    EXPECT_NEAR(val(cell(6, 4)), -std::sqrt(7.0 / 2) * 100, 0.01);
    EXPECT_EQ(w->freeionpar[6]->text(), "4");
    // Recover: the cubic group, its fold and its cubic mark.
    rotate("Recover to Initial RUV", {});
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 1);
    EXPECT_TRUE(w->cubicMode());
    // Back to the header with B40 and B60: the q = 4 rows the turns wrote out are gone again.
    EXPECT_EQ(w->Grid1->Rows(), 3);
}

TEST_F(Rotations, ImBkqZero) {
    setTable(34, {{"4", "2", "3", "4"}, {"6", "3", "0", "2"}}, true);
    w->freeionpar[6]->setText("1");
    rotate("Rotate to set an &ImBkq=0", {"4 2"});
    ASSERT_GE(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].proposed, "6 3");   // the last row with an imaginary part
    // 3 + 4i has the modulus 5 and the phase 53.13 degrees. Turning by 53.13 / q = 26.56505
    // degrees for q = 2 moves all of it into the real part, and the imaginary cell is left blank,
    // not "0".
    EXPECT_NEAR(val(cell(4, 2)), 5, 1e-3);
    EXPECT_EQ(cell(4, 2, 4), "");
    EXPECT_TRUE(logHas("The coordinates frame for the RUV has been rotated by 26.56505 deg. to set ImB4 2 = 0\r\n"));
    setTable(34, {{"6", "3", "0", "2"}}, true);
    // A comma separates k and q as well as a blank does. The phase of 2i is 90 degrees, so q = 3
    // needs 30; no imaginary part is left, and complex mode goes off.
    rotate("Rotate to set an &ImBkq=0", {"6,3"});
    EXPECT_NEAR(val(cell(6, 3)), 2, 1e-3);
    EXPECT_FALSE(w->complexMode());
    EXPECT_TRUE(logHas("rotated by 30.0 deg. to set ImB6 3 = 0\r\n"));
    // The three refusals.
    setTable(34, {{"4", "2", "3", "4"}}, true);
    prompts.script.clear();
    // Three different causes: q is missing, q = 0 is real by itself, and the table has no such
    // row. None of them may touch the table, which the check of column 4 confirms.
    rotate("Rotate to set an &ImBkq=0", {"4"});
    rotate("Rotate to set an &ImBkq=0", {"4,0"});
    rotate("Rotate to set an &ImBkq=0", {"4 3"});
    std::vector<std::string> texts;
    for (const auto& s : prompts.script.shown())
        if (!s.isInput) texts.push_back(s.text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Need to provide both k and q value to rotate Im Bkq=0. Your input is just: 4");
    EXPECT_EQ(texts[1], "No need or impossible to rotate Im B4,0 to zero as it should be zero in itself!");
    EXPECT_EQ(texts[2], "There is no ImB4 3 found to set it zero!");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 4), "4");
    // Stevens: the angle comes from the Wybourne form, so B42 ends real there too.
    setTable(34, {{"4", "2", "3", "4"}}, true);
    w->mnuconvertwybourne2stevens_Click();
    rotate("Rotate to set an &ImBkq=0", {"4 2"});
    EXPECT_EQ(w->ruvTag(), "Stevens");
    EXPECT_FALSE(w->complexMode());
}

TEST_F(Rotations, CalculatorsFromTheMenu) {
    log.book.setTag("0");
    calc("&RME <L||C(k)||L'>", {"3 2 3"});
    EXPECT_EQ(log.book.tag(), "1");   // opening the submenu switched logging on
    EXPECT_TRUE(logHas("RME <L||C(k)|L'>(3 2 3) = -1.3662601"));
    // The symbol takes six numbers and gets five. The calculator asks again under the
    // "Re-Calculation" title, and the queued Cancel then ends it.
    calc("&3j symbol", {"1 1 0 0 0"});   // too few: asked again, then ended
    EXPECT_EQ(prompts.script.shown().back().title, "Re-Calculation of 3j symbol");
    calc("&6j symbol", {"1 1 1 1 1 1"});
    EXPECT_TRUE(logHas("6j(1 1 1 1 1 1) = 0.16666666"));
    calc("&9j symbol", {"1 1 0 1 1 0 0 0 0"});
    EXPECT_TRUE(logHas("9j(1 1 0 1 1 0 0 0 0) = 0.333333"));
    // Half-integer values may be typed as fractions. For j = 1/2 at 90 degrees the row is cos 45
    // and -sin 45.
    calc("Rotation &matrix d(J)(mm')", {"1/2 90"});
    EXPECT_TRUE(logHas("m= 1/2\t 0.7071068\t-0.7071068\t\r\n"));
}

TEST_F(Rotations, OneElectronCommands) {
    setTable(34, {{"2", "0", "100"}});
    calc("&One electron crystal field", {"3"}, false);
    EXPECT_TRUE(logHas("One-electron crystal field calculation for orbital l = 3"));
    // For l = 3 the diagonal elements of C(2,0) run from -1/3 at |m| = 3 to 4/15 at m = 0. With
    // B20 = 100 the lowest of the seven levels is -33.3333 and the highest 26.66667.
    EXPECT_TRUE(logHas("  E(1) = -33.3333"));
    EXPECT_TRUE(logHas("  E(7) =  26.66667"));
    log.book.clear();
    calc("One electron &Hamiltonian matrix elements ", {"3"}, false);
    EXPECT_TRUE(logHas("Crystal field Hamiltonian matrix elements for k=2 q=0( 0.37333"));
    log.book.clear();
    calc("&One electron crystal field", {"x"}, false);
    calc("&One electron crystal field", {"0"}, false);
    EXPECT_EQ(log.book.text(), "");
    // A k cell that is no number, and an l beyond the factorial table: a message, nothing printed.
    setTable(34, {{"k", "0", "100"}});
    prompts.script.clear();
    calc("&One electron crystal field", {}, false);   // refused before its question
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_FALSE(prompts.script.shown().back().isInput);
    // A valid table again, so the refusal that follows comes from l = 40 alone.
    setTable(34, {{"2", "0", "100"}});
    calc("&One electron crystal field", {"40"}, false);
    EXPECT_FALSE(prompts.script.shown().back().isInput);
    EXPECT_EQ(log.book.text(), "");
}

TEST_F(Rotations, StrengthsAndInvariantsFromTheMenu) {
    calc("&Electrostatic repulsion strength", {}, false);
    EXPECT_TRUE(logHas("Normlised Electrostatic Parameter E1 = "));
    EXPECT_TRUE(logHas("Total electrostatic repulsion splitting = "));
    calc("Orthonormalised electrostatic &parameters", {}, false);
    EXPECT_TRUE(logHas("Orthonormlised Electrostatic Parameter E6 = "));
    setTable(34, {{"2", "0", "100(5)"}});
    log.book.clear();
    calc("&Crystal field invariants and strength", {}, false);
    // With B20 alone the invariant is 100 / sqrt(5) = 44.72136, its uncertainty 5 / sqrt(5) =
    // 2.236. The strength equals that times 1.366260, the size of <3||C(2)||3>.
    EXPECT_TRUE(logHas("CF Rotational invariants s2 = 44.72136(2.236)\r\n"));
    EXPECT_TRUE(logHas("Crystal field strength = 61.10101(3.055)\r\n"));
    // An invalid rank: only the message; the cubic approximation keeps its table.
    setTable(34, {{"2", "0", "100"}, {"1", "0", "5"}});
    log.book.clear();
    prompts.script.clear();
    calc("&Crystal field invariants and strength", {}, false);
    EXPECT_EQ(log.book.text(), "");
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid CF operator Rank = 1: the rank must be 2, 4 or 6");
    EXPECT_EQ(prompts.script.shown().back().title, "Error in calculation of CF invariants");
    w->mnuCubicApproxCFPC4_Click();
    EXPECT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->Grid1->TextMatrix(2, 3), "5");
}

// Turning the coordinate frame leaves the energies of the ion unchanged, so the real program on
// the original set and the complex program on the turned one must give the same levels.
TEST_F(Rotations, RotatedDefaultSetKeepsItsSpectrum) {
    const fs::path bin = kStartFolder;
    if (!fs::exists(bin / "RME" / "f3state.lab")) GTEST_SKIP() << "no generated f3 tables beside the tests";
    rotate("Rotate Coordinates", {"30 45 60"});
    ASSERT_TRUE(w->complexMode());
    const std::string rotated = dir("rotated.par");
    ASSERT_TRUE(w->saveTo(QString::fromStdString(rotated)));
    // The home moves to the generated tables only after the turned set is saved, since the
    // calculations need those tables and the scratch home has none.
    setenv("TESSALIN_HOME", bin.string().c_str(), 1);
    auto run = [this](std::string par, bool complex) {
        std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = complex ? "" : "/cf";
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = complex ? 1 : 0;
        bool ok = complex ? complexCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun)
                          : realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun);
        // EXPECT is used because the lambda returns a value; an ASSERT needs a function returning
        // void.
        EXPECT_TRUE(ok);
        // The levels are copied out before the next call reuses the same run.
        return levels(crun);
    };
    std::vector<double> real = run(src("data/ruv/default.par"), false);
    std::vector<double> cplx = run(rotated, true);
    // Equal sizes are required, since the loop indexes both lists; the lower bound keeps an almost
    // empty result from passing.
    ASSERT_EQ(real.size(), cplx.size());
    ASSERT_GT(real.size(), 100u);
    double worst = 0;
    for (std::size_t i = 0; i < real.size(); ++i) worst = std::max(worst, std::fabs(real[i] - cplx[i]));
    // The turned parameters went through rounded cell texts and the saved file, so the spectra
    // agree closely but not exactly.
    EXPECT_LT(worst, 0.05);
}

TEST_F(Rotations, PublicOperationsForOtherWindows) {
    // Another window's grid in its own convention; the window's own modes for its own grid.
    input::TextTable stevens = {{"No.", "k", "q", "Akq<r^k> "}, {"1", "2", "0", "50(2.5)"}};
    double sk2[7] = {0}, err[7] = {0}, sigma = 0, sigmaErr = 0;
    // In the Stevens convention 50(2.5) means a Wybourne B20 of 100(5), which gives the 44.72136
    // of the menu test. The arrays are indexed by the rank itself, hence seven elements, and hold
    // the squares of the invariants.
    ASSERT_TRUE(w->CalculateInvariantSk(stevens, "Stevens", false, false, sk2, err, sigma, sigmaErr));
    EXPECT_NEAR(std::sqrt(sk2[2]), 44.72136, 1e-4);
    EXPECT_NEAR(sigmaErr, 3.05505, 1e-4);
    // Without a named convention the window's own applies, so the same 50 is not doubled and gives
    // 50 / sqrt(5) = 22.36.
    ASSERT_TRUE(w->CalculateInvariantSk(stevens, sk2, err, sigma, sigmaErr));   // read as Wybourne
    EXPECT_NEAR(std::sqrt(sk2[2]), 50 / std::sqrt(5.0), 1e-9);
    // The rotation by angles, and the fold check of the table.
    setTable(34, {{"2", "0", "100"}});
    DArray angles(1, 3);
    // The array counts from 1, so this is the middle angle, the same turn as typing "0 90 0".
    angles(2) = 90;
    ASSERT_TRUE(w->rotatecoordinates(angles));
    EXPECT_EQ(cell(2, 2), "61.2372");
    w->freeionpar[6]->setText("5");
    w->checksymmetryfold();
    EXPECT_EQ(w->freeionpar[6]->text(), "2");
}

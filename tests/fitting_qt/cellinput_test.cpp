// Typing into the fitting window's tables as a user does, with the keys the window system
// delivers: a typed character replaces the text of the cell just entered (F2 or a double click
// edits it in place), and a text its column does not take is refused when the cell is left,
// with the old text back and the reason in a message box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/inputchecks.h"
#include "fitting/cellentry.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "fitting/tablefiles.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "windows/toolcommands.h"

namespace fs = std::filesystem;

namespace {

void key(FlexGrid* g, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(g, &press);
}

// Characters as typed on the keyboard.
void type(FlexGrid* g, const std::string& text) {
    for (char c : text) key(g, 0, QString(QChar(c)));
}

void doubleClick(FlexGrid* g) {
    const QPointF at(g->viewport()->width() / 2.0, g->viewport()->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, g->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &e);
}

class FitCellInput : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        f->show();
        // A g-factor table of a few rows to type into, shown below the energy table.
        f->model().mnuoptionshowgfit.checked = true;
        f->model().gridg.setRows(4);
        f->model().gridg.touch();
        f->showModel();
        prompts.script.clear();
    }
    FlexGrid* view(int which) const { return which == 1 ? f->Grid1 : which == 2 ? f->Grid2 : f->gridg; }
    FitTable& table(int which) const {
        CFfitModel& m = f->model();
        return which == 1 ? m.Grid1 : which == 2 ? m.Grid2 : m.gridg;
    }
};

struct Typed {
    const char* what;
    int which;   // 1 parameters, 2 energies, 3 g-factors
    int row, col;
    const char* keys;
};

TEST_F(FitCellInput, TypingReplacesTheEnteredCellAndF2EditsInPlace) {
    FlexGrid* g = f->Grid1;
    FitTable& t = f->model().Grid1;
    const int r = 2;   // a free-ion parameter with option 1
    ASSERT_EQ(t.text(r, pgrid::Opt), "1");
    // "0" typed into the option cell holding 1 makes it 0, not 10.
    g->setCurrent(r, pgrid::Opt);
    type(g, "0");
    EXPECT_EQ(t.text(r, pgrid::Opt), "0");
    EXPECT_EQ(g->TextMatrix(r, pgrid::Opt).toStdString(), "0");
    key(g, Qt::Key_Down);
    EXPECT_EQ(g->Row(), r + 1);
    EXPECT_TRUE(prompts.script.shown().empty());
    // In the same cell the next keys add to the text typed so far.
    g->setCurrent(r, pgrid::Initial);
    type(g, "-12.5");
    EXPECT_EQ(t.text(r, pgrid::Initial), "-12.5");
    // F2 edits the text in place: the keys are added to it.
    g->setCurrent(r + 1, pgrid::Initial);
    const std::string before = t.text(r + 1, pgrid::Initial);
    key(g, Qt::Key_F2);
    type(g, "5");
    EXPECT_EQ(t.text(r + 1, pgrid::Initial), before + "5");
    // Backspace edits in place too.
    g->setCurrent(r + 2, pgrid::Initial);
    const std::string third = t.text(r + 2, pgrid::Initial);
    key(g, Qt::Key_Backspace);
    EXPECT_EQ(t.text(r + 2, pgrid::Initial), third.substr(0, third.size() - 1));
    // Delete empties the cell.
    t.setText(r + 2, pgrid::Error, "0.5");
    f->showModel();
    g->setCurrent(r + 2, pgrid::Error);
    key(g, Qt::Key_Delete);
    EXPECT_EQ(t.text(r + 2, pgrid::Error), "");
    // A double click edits in place as well (the g-factor table has no double-click command).
    FlexGrid* gg = f->gridg;
    f->model().gridg.setText(1, ggrid::Obs, "2.0");
    f->showModel();
    gg->setCurrent(1, ggrid::Obs);
    doubleClick(gg);
    type(gg, "5");
    EXPECT_EQ(f->model().gridg.text(1, ggrid::Obs), "2.05");
}

TEST_F(FitCellInput, TextsTheColumnDoesNotTakeAreRefusedWithTheOldValueBack) {
    const Typed refused[] = {
        {"a link typed over a free option (1 then 0 gives 10)", 1, 2, pgrid::Opt, "10"},
        {"a word in the option column", 1, 2, pgrid::Opt, "abc"},
        {"an option of 2", 1, 3, pgrid::Opt, "2"},
        {"a link to a row the table does not have", 1, 3, pgrid::Opt, "-999"},
        {"an initial value with two points", 1, 4, pgrid::Initial, "1.2.3"},
        {"an observed energy of two numbers", 2, 2, egrid::Obs, "4x6"},
        {"an observed energy with an open bracket", 2, 2, egrid::Obs, "[123"},
        {"an error that is a word", 2, 2, egrid::Error, "big"},
        {"a state with a fraction", 2, 2, egrid::State, "4.5"},
        {"a negative state", 2, 2, egrid::State, "-3"},
        {"a g label with an unknown component", 3, 1, ggrid::State, "5w"},
        {"an observed g of two numbers", 3, 1, ggrid::Obs, "2 3"},
    };
    for (const Typed& c : refused) {
        SCOPED_TRACE(c.what);
        FlexGrid* g = view(c.which);
        FitTable& t = table(c.which);
        const std::string old = t.text(c.row, c.col);
        prompts.script.clear();
        g->setCurrent(c.row, c.col);
        type(g, c.keys);
        ASSERT_EQ(t.text(c.row, c.col), c.keys);
        key(g, Qt::Key_Down);   // leaves the cell
        EXPECT_EQ(t.text(c.row, c.col), old);
        EXPECT_EQ(g->TextMatrix(c.row, c.col).toStdString(), old);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const auto& box = prompts.script.shown()[0];
        EXPECT_EQ(box.title, c.which == 1   ? "Invalid parameter value"
                             : c.which == 2 ? "Invalid energy table value"
                                            : "Invalid g-factor table value");
        // in the words a table file holding the word in this column is refused with
        EXPECT_EQ(box.text.rfind("\"" + std::string(c.keys) + "\" is", 0), 0u) << box.text;
        EXPECT_NE(box.text.find("\"" + old + "\" is restored"), std::string::npos) << box.text;
    }
}

TEST_F(FitCellInput, TextsTheColumnTakesStand) {
    const Typed taken[] = {
        {"fixed", 1, 2, pgrid::Opt, "0"},
        {"linked", 1, 3, pgrid::Opt, "-1"},
        {"tied to row 2", 1, 4, pgrid::Opt, "-2"},
        {"an initial value with an exponent", 1, 4, pgrid::Initial, "-1.5E+3"},
        {"an observed energy", 2, 2, egrid::Obs, "1234.5"},
        {"a withheld level", 2, 3, egrid::Obs, "[1234.5]"},
        {"a level not observed", 2, 4, egrid::Obs, "U"},
        {"a negative error (relative level)", 2, 2, egrid::Error, "-2"},
        {"a state", 2, 2, egrid::State, "12"},
        {"a g label with its component", 3, 1, ggrid::State, "5x"},
        {"a g label in capitals", 3, 2, ggrid::State, "7Z"},
        {"a g label without a component", 3, 3, ggrid::State, "9"},
    };
    for (const Typed& c : taken) {
        SCOPED_TRACE(c.what);
        FlexGrid* g = view(c.which);
        FitTable& t = table(c.which);
        prompts.script.clear();
        g->setCurrent(c.row, c.col);
        type(g, c.keys);
        key(g, Qt::Key_Down);
        EXPECT_EQ(t.text(c.row, c.col), c.keys);
        EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    }
}

// A tie "-n" names a row that holds a parameter: the rows from 2 to the last parameter row
// are taken when typed, the statistics rows below and rows past the table are refused at once,
// and the refusal names the range the typing takes.
TEST_F(FitCellInput, TiesAreTakenForTheRowsThatHoldParametersOnly) {
    const int nPar = calcRun().nPar;
    FitTable& t = table(1);
    ASSERT_GT(t.rows(), nPar + 2);
    ASSERT_EQ(t.text(nPar + 1, 0), "N \\ Np");
    const struct {
        int tie;
        bool taken;
    } cases[] = {{2, true}, {nPar, true}, {nPar + 1, false}, {nPar + 2, false}, {t.rows(), false}};
    const std::string range = "n from 2 to " + std::to_string(nPar) + ")";
    for (const auto& c : cases) {
        const std::string typed = "-" + std::to_string(c.tie);
        SCOPED_TRACE(typed);
        const std::string old = t.text(3, pgrid::Opt);
        prompts.script.clear();
        f->Grid1->setCurrent(3, pgrid::Opt);
        type(f->Grid1, typed);
        key(f->Grid1, Qt::Key_Down);
        if (c.taken) {
            EXPECT_EQ(t.text(3, pgrid::Opt), typed);
            EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
            t.setText(3, pgrid::Opt, "1");
            f->showModel();
        } else {
            EXPECT_EQ(t.text(3, pgrid::Opt), old);
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            EXPECT_NE(prompts.script.shown()[0].text.find(range), std::string::npos) << prompts.script.shown()[0].text;
        }
    }
}

// An observed energy typed into a row without a state: the row shows no calculated figures,
// neither when the cell is left nor after Update Energies, and is not marked as a deviation.
TEST_F(FitCellInput, ARowWithoutAStateShowsNoCalculatedFigures) {
    CFfitModel& m = f->model();
    FitTable& t = m.Grid2;
    const int r = 5;
    for (const char* state : {"", "--"}) {
        SCOPED_TRACE(std::string("State# \"") + state + "\"");
        t.setText(r, egrid::State, state);
        f->showModel();
        prompts.script.clear();
        f->Grid2->setCurrent(r, egrid::Obs);
        type(f->Grid2, "1234.5");
        key(f->Grid2, Qt::Key_Down);
        EXPECT_EQ(t.text(r, egrid::Obs), "1234.5");
        for (int c = egrid::Calc; c <= egrid::FitErr; ++c) EXPECT_EQ(t.text(r, c), "") << "column " << c;
        f->updateenergies_Click();
        for (int c = egrid::Calc; c <= egrid::FitErr; ++c) EXPECT_EQ(t.text(r, c), "") << "column " << c;
        EXPECT_NE(t.fore(r, egrid::Calc), kFitRed);
        EXPECT_NE(t.fore(r, egrid::Diff), kFitRed);
        // the rows with a state keep theirs
        EXPECT_TRUE(t.textIsNumber(r + 1, egrid::Calc));
    }
}

TEST_F(FitCellInput, ACommandAfterTypingTakesTheCellAsLeft) {
    // "4x6" typed, then AutoMatch without leaving the cell: the text is refused first, so
    // AutoMatch sees the old energy.
    FitTable& t = f->model().Grid2;
    const std::string old = t.text(3, egrid::Obs);
    f->Grid2->setCurrent(3, egrid::Obs);
    type(f->Grid2, "4x6");
    f->Cmdauto_Click();
    EXPECT_EQ(t.text(3, egrid::Obs), old);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown()[0].title, "Invalid energy table value");
}

TEST_F(FitCellInput, LeavingTheTableForAButtonLeavesTheTypedCell) {
    f->activateWindow();
    f->Grid1->setFocus();
    QApplication::processEvents();
    if (!f->Grid1->hasFocus()) GTEST_SKIP() << "no keyboard focus on this platform";
    FitTable& t = f->model().Grid1;
    const std::string old = t.text(2, pgrid::Opt);
    f->Grid1->setCurrent(2, pgrid::Opt);
    type(f->Grid1, "abc");
    f->cmdRun->setFocus();   // a press on the Run button takes the focus first
    QApplication::processEvents();
    EXPECT_EQ(t.text(2, pgrid::Opt), old);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Invalid parameter value");
}

TEST_F(FitCellInput, ClearOfSeveralFilledCellsAsksFirst) {
    toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(f);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->form2clear, nullptr);
    EXPECT_EQ(c->form2clear->shortcut(), QKeySequence("Ctrl+A"));
    CFfitModel& m = f->model();
    for (int r = 1; r <= 10; ++r) m.Grid2.setText(r, egrid::Obs, std::to_string(100 * r));
    m.Grid2.setText(11, egrid::Obs, "");
    m.Grid2.setText(12, egrid::Obs, "");
    f->showModel();
    auto select = [&](int r0, int r1) {
        f->Grid2->setFocus();
        f->Grid2->setCurrent(r0, egrid::Obs);
        f->Grid2->setRowSel(r1);
    };
    struct Case {
        const char* what;
        int r0, r1;
        bool asks;
        platform::Answer answer;
        bool emptied;
    };
    const Case cases[] = {
        {"ten observed energies, Cancel", 1, 10, true, platform::Answer::Cancel, false},
        {"one filled cell among empty ones", 10, 12, false, platform::Answer::OK, true},
        {"the rest of the energies, OK", 1, 9, true, platform::Answer::OK, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> before;
        for (int r = k.r0; r <= k.r1; ++r) before.push_back(m.Grid2.text(r, egrid::Obs));
        prompts.script.clear();
        prompts.script.pushAnswer(k.answer);
        select(k.r0, k.r1);
        c->form2clear->trigger();
        if (k.asks) {
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            const auto& box = prompts.script.shown()[0];
            EXPECT_EQ(box.title, "Clear");
            EXPECT_EQ(box.buttons, platform::Buttons::OKCancel);
            int filled = 0;
            for (const auto& t : before) filled += !t.empty();
            EXPECT_NE(box.text.find(std::to_string(filled) + " filled cells"), std::string::npos) << box.text;
        } else {
            EXPECT_TRUE(prompts.script.shown().empty());
        }
        for (int r = k.r0; r <= k.r1; ++r) {
            const std::string want = k.emptied ? "" : before[r - k.r0];
            EXPECT_EQ(m.Grid2.text(r, egrid::Obs), want) << "row " << r;
            EXPECT_EQ(f->Grid2->TextMatrix(r, egrid::Obs).toStdString(), want) << "row " << r;
        }
    }
}

}  // namespace

namespace {
// Characters as typed on the keyboard, outside ASCII too (the window system delivers each with
// its text).
void typeText(FlexGrid* g, const std::string& utf8) {
    for (QChar c : cellText(utf8)) key(g, 0, QString(c));
}
// The reason of a refusal box of a typed cell: its text before the restored value, with its full stop.
std::string typedReason(const std::string& box) { return box.substr(0, box.find(" The value ")); }
}  // namespace

// A word typed into a value cell gets the verdict the same word gets in that column of a table
// file, in the same words: what the window takes a file gives, and back. Characters outside
// ASCII (a minus sign U+2212, a no-break space, a thin space, fullwidth digits, the Arabic
// decimal separator, a vulgar half, and the invisible zero-width space, soft hyphen and
// byte-order mark) go into the word and refuse it naming it, never dropped.
TEST_F(FitCellInput, ATypedWordIsJudgedAsTheSameWordInATableFile) {
    const std::string nines(60, '9');
    struct Case {
        const char* what;
        int which;
        int row, col;
        std::string word;
        bool taken;
    };
    const Case cases[] = {
        {"an observed energy with its uncertainty", 2, 2, egrid::Obs, "640(5)", true},
        {"another observed energy with its uncertainty", 2, 2, egrid::Obs, "1977(5)", true},
        {"an initial value with its uncertainty", 1, 2, pgrid::Initial, "640(5)", true},
        {"a final value with its uncertainty", 1, 2, pgrid::Final, "1977(5)", true},
        {"a previous value with its uncertainty", 1, 2, pgrid::Previous, "640(5)", true},
        {"a parameter error with its uncertainty", 1, 2, pgrid::Error, "1977(5)", true},
        {"an option written with a point", 1, 2, pgrid::Opt, "1.0", true},
        {"a state with a plus sign", 2, 2, egrid::State, "+3", true},
        {"a state written with a point", 2, 2, egrid::State, "3.0", true},
        {"a state with an exponent", 2, 2, egrid::State, "3e0", true},
        {"a g state with its component", 3, 1, ggrid::State, "5x", true},
        {"a state beyond 32767, cut at 40 characters", 2, 2, egrid::State, nines, false},
        {"a state followed by a word", 2, 2, egrid::State, "12 abc", false},
        {"an observed energy split by a blank", 2, 2, egrid::Obs, "1 000", false},
        {"two numbers as an initial value", 1, 2, pgrid::Initial, "1 2", false},
        {"an observed energy past a double", 2, 2, egrid::Obs, "1e400", false},
        {"the minus sign U+2212", 2, 2, egrid::Obs, "\u2212" "5", false},
        {"a no-break space inside a number", 2, 2, egrid::Obs, "1\u00A0" "5", false},
        {"a thin space inside a number", 1, 2, pgrid::Initial, "1\u2009" "000", false},
        {"fullwidth digits", 2, 2, egrid::Obs, "\uFF11\uFF12", false},
        {"the Arabic decimal separator", 1, 2, pgrid::Final, "1\u066B" "5", false},
        {"a vulgar half", 2, 2, egrid::Error, "\u00BD", false},
        {"a g error followed by a word", 3, 1, ggrid::Error, "0.1 x", false},
        // Invisible characters are typed too, never dropped ("6<zero-width space>40" was 640).
        {"a zero-width space inside a number", 2, 2, egrid::Obs, "6\u200B" "40", false},
        {"a soft hyphen before a number", 1, 2, pgrid::Initial, "\u00AD" "5", false},
        {"a byte-order mark before a number", 2, 2, egrid::Error, "\uFEFF" "1", false},
        {"a zero-width space after a state", 2, 2, egrid::State, "3\u200B", false},
        // Nearer to 0 than a Single holds, as too large a number is; a zero is a zero.
        {"an observed energy nearer to 0 than a Single holds", 2, 2, egrid::Obs, "1e-400", false},
        {"an initial value nearer to 0, spelt plainly", 1, 2, pgrid::Initial, "0." + std::string(60, '0') + "1", false},
        {"a state nearer to 0", 2, 2, egrid::State, "1d-400", false},
        {"a final value of 0 with an exponent", 1, 2, pgrid::Final, "0e-400", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlexGrid* g = view(c.which);
        FitTable& t = table(c.which);
        const std::string old = t.text(c.row, c.col);

        // The file: one row holding the word in this column, the other cells sound.
        fitting::ParsedTable file;
        file.title = "t";
        file.hasTitle = true;
        std::vector<std::string> row = c.which == 1 ? std::vector<std::string>{"F^2", "1", "73018", "73018", "73018", "0"}
                                                    : std::vector<std::string>{"4I11/2", "1970", "1", "3"};
        row.resize(static_cast<std::size_t>(t.cols()));
        row[static_cast<std::size_t>(c.col)] = c.word;
        std::string fileSays;
        bool fileTakes = false;
        {
            CFfitModel copy = f->model();
            FitSet fset;
            if (c.which == 1) {
                file.rows = {row};
                file.rowLines = {3};
                fileTakes = fitting::applyParameterTable(copy, file, fileSays);
            } else {
                file.rows = {{"4I9/2", "0", "1", "1"}};
                file.rowLines = {3};
                if (c.which == 2) {
                    file.rows = {row};
                } else {
                    file.grows = {row};
                    file.growLines = {7};
                    file.hasGSection = true;
                }
                fileTakes = fitting::applyEnergyTable(fset, copy, file, " (", fileSays);
            }
        }
        EXPECT_EQ(fileTakes, c.taken) << fileSays;

        // The same word typed into the window.
        prompts.script.clear();
        g->setCurrent(c.row, c.col);
        typeText(g, c.word);
        ASSERT_EQ(t.text(c.row, c.col), c.word);
        key(g, Qt::Key_Down);   // leaves the cell
        if (c.taken) {
            EXPECT_EQ(t.text(c.row, c.col), c.word);
            EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
            t.setText(c.row, c.col, old);
            f->showModel();
            continue;
        }
        EXPECT_EQ(t.text(c.row, c.col), old);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string box = prompts.script.shown()[0].text;
        // the reason in the file's words, naming the word as typed and the column
        const std::string reason = typedReason(box);
        EXPECT_NE(fileSays.find("): " + reason), std::string::npos) << box << "\n" << fileSays;
        EXPECT_EQ(box.rfind(core::quotedWord(c.word), 0), 0u) << box;
        EXPECT_LT(box.size(), 300u) << box;
    }
}

// clipboard_test.cpp - Copy, Cut, Clear and Paste, and the bracket rewrites, on real
// grids and text boxes: the block text, the whole-grid widening, fixed cells that keep
// their headers and names, the cleaning of pasted text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QTextEdit>

#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "windows/toolcommands.h"

using namespace toolwindows;

namespace {

// Runs the clipboard commands and judges them by what ends up on the clipboard, in the cells and
// in the recorded prompts. A grid test takes a grid whose texts spell their own coordinates, marks
// a block with select, runs a command and compares, so a text in the wrong place tells where it
// came from. The clipboard is shared by the whole process, so a test that expects it untouched
// puts a marker text there first. The bracket rewrites and menu rules are plain functions, called
// directly.
QClipboard* cb() { return QGuiApplication::clipboard(); }

// A grid of `rows` x `cols` whose cell (r, c) reads "r.c", with the given fixed rows and columns.
std::unique_ptr<FlexGrid> numberedGrid(int rows, int cols, int fixedRows = 1, int fixedCols = 1) {
    auto g = std::make_unique<FlexGrid>();
    // The size is set before the fixed counts and the texts, so that the indices used below lie
    // inside the grid.
    g->setRows(rows);
    g->setCols(cols);
    g->setFixedRows(fixedRows);
    g->setFixedCols(fixedCols);
    // The fixed cells are numbered too: the header of column 2 reads "0.2", which lets a test see
    // whether a command touched it.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g->setTextMatrix(r, c, QString("%1.%2").arg(r).arg(c));
    return g;
}

// (row, col) is the current cell and (rowSel, colSel) the opposite corner. They need not be in
// ascending order: 3, 2, 1, 1 marks rows 1 to 3 and columns 1 to 2 from the bottom-right.
void select(FlexGrid* g, int row, int col, int rowSel, int colSel) {
    g->setRow(row);
    g->setCol(col);
    g->setRowSel(rowSel);
    g->setColSel(colSel);
}

}  // namespace

TEST(GridBlockText, TabsBetweenCellsCarriageReturnsBetweenRowsNothingAfter) {
    auto g = numberedGrid(4, 4);
    g->setTextMatrix(1, 1, "1");
    g->setTextMatrix(1, 2, "2");
    g->setTextMatrix(2, 1, "3");
    g->setTextMatrix(2, 2, "4");
    // The same block from either corner.
    for (auto [r, c, rs, cs] : {std::array{1, 1, 2, 2}, std::array{2, 2, 1, 1}, std::array{2, 1, 1, 2}}) {
        // All three pairs of corners span rows 1 to 2 and columns 1 to 2, so the text has to start
        // at the smallest row and column, not at the current cell.
        select(g.get(), r, c, rs, cs);
        copyControl(g.get(), Widening::None);
        EXPECT_EQ(cb()->text(), QString("1\t2\r3\t4"));
    }
    // A block of one cell has no separator at all, neither a tab nor a closing carriage return.
    select(g.get(), 3, 3, 3, 3);
    copyControl(g.get(), Widening::None);
    EXPECT_EQ(cb()->text(), "3.3");
}

TEST(GridBlockText, ClipWritesFromTheBlockCornerAndNeverGrows) {
    auto g = numberedGrid(4, 3);
    // Rows 2 to 3 and columns 1 to 2 reach the last row and column of this grid, so a field past
    // the block is past the grid as well.
    select(g.get(), 2, 1, 3, 2);
    // A field past the block's last column or row refuses the whole paste, as a word too many of
    // a line of the grid's file: nothing is written, nothing dropped.
    for (const char* wide : {"a\tb\tc\rd\te", "a\tb\rd\te\re2", "a\tb\rd\te\r\t\rlost"}) {
        // The three texts overflow in turn to the right ("c" at column 3), below ("e2" at row 4)
        // and below an empty row ("lost" at row 5). The prompts are scripted afresh for each, so
        // the count of one belongs to this text alone.
        platform::ScopedScriptedPrompts prompts;
        EXPECT_FALSE(g->setClip(wide)) << wide;
        ASSERT_EQ(prompts.script.shown().size(), 1u) << wide;
        EXPECT_NE(prompts.script.shown()[0].text.find("is a word too many"), std::string::npos);
        EXPECT_NE(prompts.script.shown()[0].text.find("Nothing is pasted."), std::string::npos);
        // "a" would fit at (2,1), so its old text shows that the whole clip is checked before the
        // first cell is written.
        EXPECT_EQ(g->TextMatrix(2, 1), "2.1");
    }
    {
        platform::ScopedScriptedPrompts prompts;
        EXPECT_FALSE(g->setClip("a\tb\tc"));
        // The message gives the row by index and by its label in column 0, and names the last
        // column by its header text, here "0.2" for column 2.
        EXPECT_EQ(prompts.script.shown()[0].text, "Row 2 (2.0): \"c\" is a word too many (the row ends at column \"0.2\"). Nothing is pasted.");
    }
    // Empty fields past the block are no words.
    EXPECT_TRUE(g->setClip("a\tb\t\rd\te\r"));
    // The accepted text has an empty third field in its first line and a final carriage return
    // that opens an empty third line. Both lie outside the block and are passed over.
    EXPECT_EQ(g->TextMatrix(2, 1), "a");
    EXPECT_EQ(g->TextMatrix(2, 2), "b");
    EXPECT_EQ(g->TextMatrix(3, 1), "d");
    EXPECT_EQ(g->TextMatrix(3, 2), "e");
    EXPECT_EQ(g->Rows(), 4);
    EXPECT_EQ(g->Cols(), 3);
    EXPECT_EQ(g->TextMatrix(1, 1), "1.1");
}

TEST(CopyCommand, TextBoxCopiesItsSelectionOnlyAndLeavesTheClipboardWithoutOne) {
    QLineEdit box("abcdef");
    // The marker shows that a copy without a selection leaves the old clipboard text instead of
    // replacing it with an empty one.
    cb()->setText("before");
    box.deselect();
    copyControl(&box, Widening::FullSelection);
    EXPECT_EQ(cb()->text(), "before");
    // setSelection takes a start and a length, so (2, 2) marks "cd".
    box.setSelection(2, 2);
    copyControl(&box, Widening::FullSelection);
    EXPECT_EQ(cb()->text(), "cd");
    // A rich-text box is not acted on.
    QTextEdit rich("text");
    rich.selectAll();
    cb()->setText("kept");
    copyControl(&rich, Widening::FullSelection);
    EXPECT_EQ(cb()->text(), "kept");
}

// The two triggers of the whole-grid widening.
TEST(CopyCommand, WideningTriggers) {
    struct Case {
        const char* what;
        int fixedRows, fixedCols, row, col, rowSel, colSel;
        Widening rule;
        bool widens;
    };
    // FullSelection needs a block that starts at row 1 and the first non-fixed column and runs
    // down and right to the last cell; without a fixed row, a start at row 0 does not count.
    // FirstCell looks at the current cell alone: with two fixed columns (1,2) triggers it, and the
    // extent of the block makes no difference.
    const Case cases[] = {
        {"all non-fixed cells from (1,1)", 1, 1, 1, 1, 3, 3, Widening::FullSelection, true},
        {"the same from the bottom-right", 1, 1, 3, 3, 1, 1, Widening::FullSelection, false},
        {"stops short of the last row", 1, 1, 1, 1, 2, 3, Widening::FullSelection, false},
        {"input window's copy never widens", 1, 1, 1, 1, 3, 3, Widening::None, false},
        {"first cell alone, with labels", 1, 1, 1, 1, 1, 1, Widening::FirstCell, true},
        {"elsewhere, with labels", 1, 1, 2, 1, 3, 3, Widening::FirstCell, false},
        {"batch-like grid without fixed column", 1, 0, 1, 0, 3, 3, Widening::FullSelection, true},
        {"no fixed row, full-selection asks for row 1", 0, 1, 0, 1, 3, 3, Widening::FullSelection, false},
        {"no fixed row, first cell trigger holds", 0, 1, 0, 1, 3, 3, Widening::FirstCell, true},
        {"two fixed columns, first cell", 1, 2, 1, 2, 1, 2, Widening::FirstCell, true},
    };
    for (const Case& k : cases) {
        auto g = numberedGrid(4, 4, k.fixedRows, k.fixedCols);
        select(g.get(), k.row, k.col, k.rowSel, k.colSel);
        // Read before the copy, because a widening copy moves the selection and Clip would then
        // give the whole grid.
        const QString unchanged = g->Clip();
        copyControl(g.get(), k.rule);
        if (k.widens) {
            EXPECT_TRUE(cb()->text().startsWith("0.0\t0.1\t0.2\t0.3\r1.0")) << k.what;
            EXPECT_TRUE(cb()->text().endsWith("3.3")) << k.what;
            // The widening is left visible in the grid: the selection itself now runs from (0,0)
            // to (3,3), fixed cells included. A command run next therefore acts on the whole grid.
            EXPECT_EQ(g->Row(), 0) << k.what;
            EXPECT_EQ(g->Col(), 0) << k.what;
            EXPECT_EQ(g->RowSel(), 3) << k.what;
            EXPECT_EQ(g->ColSel(), 3) << k.what;
        } else {
            EXPECT_EQ(cb()->text(), unchanged) << k.what;
        }
    }
}

TEST(CopyCommand, PlainTableWithAColumnHeaderCountsItAsItsFixedRow) {
    QTableWidget t(2, 2);
    t.setHorizontalHeaderLabels({"Input", "Energies"});
    // In Qt a header counts as visible only while its table is shown, so the table is shown before
    // the copy.
    t.show();
    // setItem hands the new item to the table, which deletes it.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) t.setItem(r, c, new QTableWidgetItem(QString("%1%2").arg(r).arg(c)));
    // Setting the current cell replaces the selection, so it has to come before the range is
    // marked.
    t.setCurrentCell(0, 0);
    t.setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    copyControl(&t, Widening::FullSelection);
    // The column labels become the first line of the text. The row header adds no field, so each
    // line has two.
    EXPECT_EQ(cb()->text(), QString("Input\tEnergies\r00\t01\r10\t11"));
}

TEST(CutAndClear, BlockFromTheBottomRightEmptiesSixCellsAndKeepsTheCurrentCell) {
    for (bool cut : {true, false}) {
        auto g = numberedGrid(7, 5);
        cb()->setText("before");
        // The block covers rows 3 to 5 and columns 2 to 3, which makes the six cells counted
        // below.
        select(g.get(), 5, 3, 3, 2);
        if (cut) cutControl(g.get());
        else clearControl(g.get());
        // Counting over the whole grid catches a cell emptied outside the block; the loop after it
        // shows that the six are the right ones.
        int empty = 0;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) empty += g->TextMatrix(r, c).isEmpty();
        EXPECT_EQ(empty, 6);
        for (int r = 3; r <= 5; ++r)
            for (int c = 2; c <= 3; ++c) EXPECT_TRUE(g->TextMatrix(r, c).isEmpty());
        // The current cell stays at the corner where the marking began and is not moved to the
        // top-left of the block.
        EXPECT_EQ(g->Row(), 5);
        EXPECT_EQ(g->Col(), 3);
        // Cut and clear empty the same cells and differ here: cut leaves the block text, in
        // reading order from the top-left, while clear leaves the marker.
        EXPECT_EQ(cb()->text(), cut ? QString("3.2\t3.3\r4.2\t4.3\r5.2\t5.3") : QString("before"));
    }
}

TEST(CutAndClear, TextBoxLosesItsSelection) {
    QLineEdit box("abcdef");
    box.setSelection(2, 2);
    cb()->setText("before");
    cutControl(&box);
    EXPECT_EQ(box.text(), "abef");
    EXPECT_EQ(cb()->text(), "cd");
    // setText drops the selection, so it is marked again before the clear.
    box.setText("abcdef");
    box.setSelection(2, 2);
    clearControl(&box);
    EXPECT_EQ(box.text(), "abef");
    EXPECT_EQ(cb()->text(), "cd");
    // Cut with nothing selected leaves an empty text on the clipboard.
    box.deselect();
    cutControl(&box);
    EXPECT_EQ(box.text(), "abef");
    // Unlike a copy without a selection, which keeps the old text, the cut replaces "cd" by an
    // empty text.
    EXPECT_EQ(cb()->text(), "");
}

// Headers and parameter names are never emptied or overwritten; with the fixed column
// switched off (label editing) the labels are ordinary cells again.
TEST(CutAndClear, FixedCellsSurviveAndAWidenedCopyPastesBack) {
    auto g = numberedGrid(4, 3);
    select(g.get(), 1, 1, 3, 2);
    copyControl(g.get(), Widening::FullSelection);   // widened to the whole grid
    const QString whole = cb()->text();
    // The widened copy left the whole grid selected, so this clear also runs over row 0 and column
    // 0 and has to skip them.
    clearControl(g.get());
    EXPECT_EQ(g->TextMatrix(0, 0), "0.0");
    EXPECT_EQ(g->TextMatrix(0, 2), "0.2");
    EXPECT_EQ(g->TextMatrix(3, 0), "3.0");
    EXPECT_TRUE(g->TextMatrix(3, 2).isEmpty());
    // The header now differs from the copied one, so a paste that wrote into fixed cells would
    // turn it back to "0.1".
    g->setTextMatrix(0, 1, "renamed");
    // The copied text starts with the header field "0.0", so the paste starts at (0,0) for each
    // field to land on the cell it came from.
    g->setRow(0);
    g->setCol(0);
    cb()->setText(whole);
    pasteControl(g.get());
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 3; ++c) EXPECT_EQ(g->TextMatrix(r, c), QString("%1.%2").arg(r).arg(c));
    EXPECT_EQ(g->TextMatrix(0, 1), "renamed");   // the header field was dropped

    // With no fixed column, (1,0) is an ordinary cell and the cut empties it, though row 0 is
    // still fixed.
    g->setFixedCols(0);
    select(g.get(), 1, 0, 1, 0);
    cutControl(g.get());
    EXPECT_TRUE(g->TextMatrix(1, 0).isEmpty());
}

TEST(PasteCommand, GridCases) {
    // expect also lists cells next to the pasted ones, to show that they keep their texts.
    struct Case {
        const char* what;
        QString clip;
        int row, col;
        std::vector<std::tuple<int, int, QString>> expect;
        bool refused = false;
    };
    // In a grid of five rows and four columns, a paste at row 4 has no room for a second line, and
    // "a, b, c, d" from column 2 runs out at "c". An empty field is treated by context: after "5"
    // it leaves its cell alone, but a lone tab empties both cells. "[1234.5]" loses its closing
    // bracket at the end of the text and keeps a blank for it before a tab.
    const Case cases[] = {
        {"CR LF table at (2,1)", "1\t2\r\n3\t4\r\n", 2, 1,
         {{2, 1, "1"}, {2, 2, "2"}, {3, 1, "3"}, {3, 2, "4"}, {4, 1, "4.1"}, {2, 3, "2.3"}}},
        // A field past the grid's last row or column refuses the paste: nothing is written, nothing dropped.
        {"last row refuses the other rows", "1\t2\r\n3\t4\r\n", 4, 1, {{4, 1, "4.1"}, {4, 2, "4.2"}, {3, 1, "3.1"}}, true},
        {"long row refused at the last column", "a\tb\tc\td", 1, 2, {{1, 2, "1.2"}, {1, 3, "1.3"}}, true},
        {"empty last field leaves its cell", "5\t\r\n", 1, 1, {{1, 1, "5"}, {1, 2, "1.2"}}},
        {"brackets taken off", "[1234.5]", 1, 1, {{1, 1, "1234.5"}}},
        {"closing bracket inside leaves a blank", "[1234.5]\t2", 1, 1, {{1, 1, "1234.5 "}, {1, 2, "2"}}},
        {"a lone tab empties two cells", "\t", 1, 1, {{1, 1, ""}, {1, 2, ""}, {1, 3, "1.3"}}},
        {"CR LF alone changes nothing", "\r\n", 1, 1, {{1, 1, "1.1"}, {2, 1, "2.1"}}},
        {"blanks alone change nothing", "   ", 1, 1, {{1, 1, "1.1"}}},
    };
    for (const Case& k : cases) {
        auto g = numberedGrid(5, 4);
        select(g.get(), k.row, k.col, k.row, k.col);
        cb()->setText(k.clip);
        platform::ScopedScriptedPrompts prompts;
        pasteControl(g.get());
        for (auto& [r, c, t] : k.expect) EXPECT_EQ(g->TextMatrix(r, c), t) << k.what << " at " << r << "," << c;
        EXPECT_EQ(g->Rows(), 5) << k.what;
        EXPECT_EQ(g->Cols(), 4) << k.what;
        EXPECT_EQ(g->Row(), k.row) << k.what;
        // The accepted cases start in column 1 and end there. The refused one that starts in
        // column 2 has to stay in column 2.
        EXPECT_EQ(g->Col(), k.refused ? k.col : 1) << k.what;
        EXPECT_EQ(prompts.script.shown().size(), k.refused ? 1u : 0u) << k.what;
        EXPECT_EQ(cb()->text(), k.clip) << k.what;   // the clipboard is never changed
        // Drawing has to be on again after a refused paste too, or the grid would stop showing
        // changes.
        EXPECT_TRUE(g->Redraw()) << k.what;
    }
}

TEST(PasteCommand, TextBoxTakesTheTextAtItsSelectionOrCaret) {
    QLineEdit box("abcdef");
    cb()->setText("XY");
    // With "cd" marked the pasted text replaces it; further down, with the caret at 2 and nothing
    // marked, it is inserted.
    box.setSelection(2, 2);
    pasteControl(&box);
    EXPECT_EQ(box.text(), "abXYef");
    box.setText("abcdef");
    box.setCursorPosition(2);
    pasteControl(&box);
    EXPECT_EQ(box.text(), "abXYcdef");
    EXPECT_EQ(cb()->text(), "XY");
}

TEST(BracketRewrites, OneText) {
    struct Case { QString in, toggled, errors, noBlanks, cut; };
    // errorBrackets splits at blanks but not at tabs: "1234.5 12 3" keeps two parts and gives
    // "1234.5(12)", "1 234\t5" gives "1(234\t5)", and the closing blank of " 12 " leaves an empty
    // second part, "12()". removeBlanks takes out tabs as well. cutUncertainty cuts at a round
    // bracket, so "1234.5 (12)" keeps its blank, but "(12)" stays whole because nothing stands
    // before the bracket.
    const Case cases[] = {
        {"1234.5", "[1234.5]", "1234.5", "1234.5", "1234.5"},
        {"[1234.5]", "1234.5", "[1234.5]", "[1234.5]", "[1234.5]"},
        {"1234.5 12", "1234.5 12", "1234.5(12)", "1234.512", "1234.5 12"},
        {"  1234.5 12", "  1234.5 12", "1234.5(12)", "1234.512", "  1234.5 12"},
        {"1234.5 12 3", "1234.5 12 3", "1234.5(12)", "1234.5123", "1234.5 12 3"},
        {"1234.5 (12)", "1234.5 (12)", "1234.5(12)", "1234.5(12)", "1234.5 "},
        {"1 234\t5", "1 234\t5", "1(234\t5)", "12345", "1 234\t5"},
        {"(12)", "(12)", "(12)", "(12)", "(12)"},
        {"U", "U", "U", "U", "U"},
        {"", "", "", "", ""},
        {"[1234.5", "1234.5", "[1234.5", "[1234.5", "[1234.5"},
        {" 12 ", "[ 12 ]", "12()", "12", " 12 "},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(togglebrackets(k.in), k.toggled) << k.in.toStdString();
        // Twice gives the text back, except a lone bracket, which is lost.
        EXPECT_EQ(togglebrackets(togglebrackets(k.in)), k.in == "[1234.5" ? QString("[1234.5]") : k.in)
            << k.in.toStdString();
        EXPECT_EQ(errorBrackets(k.in), k.errors) << k.in.toStdString();
        EXPECT_EQ(removeBlanks(k.in), k.noBlanks) << k.in.toStdString();
        EXPECT_EQ(cutUncertainty(k.in), k.cut) << k.in.toStdString();
    }
}

TEST(BracketRewrites, BlockToggledTwiceComesBackAndTextBoxRewritesSelectionOrAll) {
    auto g = numberedGrid(4, 3);
    // One block now holds a plain number, a bracketed number and a text that is no number, so one
    // call shows all three outcomes.
    g->setTextMatrix(2, 1, "[5.5]");
    g->setTextMatrix(3, 2, "U");
    const auto before = g->texts();
    select(g.get(), 3, 2, 1, 1);
    rewriteControl(g.get(), togglebrackets);
    EXPECT_EQ(g->TextMatrix(1, 1), "[1.1]");
    EXPECT_EQ(g->TextMatrix(2, 1), "5.5");
    EXPECT_EQ(g->TextMatrix(3, 2), "U");
    EXPECT_EQ(g->TextMatrix(0, 1), "0.1");
    g->setTextMatrix(2, 1, "[5.5]");
    rewriteControl(g.get(), togglebrackets);
    g->setTextMatrix(2, 1, "[5.5]");
    EXPECT_EQ(g->texts(), before);

    // Without a selection the whole text is rewritten. With "a b" marked below, the blanks after
    // it stay.
    QLineEdit box("1234.5 12");
    rewriteControl(&box, errorBrackets);
    EXPECT_EQ(box.text(), "1234.5(12)");
    box.setText("a b c d");
    box.setSelection(0, 3);
    rewriteControl(&box, removeBlanks);
    EXPECT_EQ(box.text(), "ab c d");
}

#include "windows/menurules.h"

// Every case of the fitting window's Run rule: the units digit of the run type, the
// superposition-model mark and the g-factor fit.
TEST(FittingMenuRules, RunMenuByRunTypeSmMarkAndGFactors) {
    struct Case {
        int icalctype;
        bool sm, gfit;
        bool realCalc, complexCalc, freeCalc, realFit, complexFit, freeFit, smFit;
    };
    // A units digit of 0, 1 or 5 selects the real, complex or free-ion items, so 10 behaves like
    // 0. A g-factor fit switches off those three fits but not the superposition-model fit, which
    // needs the mark and is not offered for 5 even with it.
    const Case cases[] = {
        {0, false, false, true, false, false, true, false, false, false},
        {10, true, false, true, false, false, true, false, false, true},
        {1, false, false, false, true, false, false, true, false, false},
        {11, true, false, false, true, false, false, true, false, true},
        {5, true, false, false, false, true, false, false, true, false},
        {15, false, true, false, false, true, false, false, false, false},
        {10, true, true, true, false, false, false, false, false, true},
        {1, false, true, false, true, false, false, false, false, false},
    };
    for (const Case& k : cases) {
        const toolwindows::FitRunMenu m = toolwindows::fitRunMenuRule(k.icalctype, k.sm, k.gfit);
        SCOPED_TRACE(::testing::Message() << k.icalctype << " sm " << k.sm << " g " << k.gfit);
        EXPECT_EQ(m.realCalc, k.realCalc);
        EXPECT_EQ(m.complexCalc, k.complexCalc);
        EXPECT_EQ(m.freeIonCalc, k.freeCalc);
        EXPECT_EQ(m.realFit, k.realFit);
        EXPECT_EQ(m.complexFit, k.complexFit);
        EXPECT_EQ(m.freeIonFit, k.freeFit);
        EXPECT_EQ(m.smFit, k.smFit);
        // deSmFit has no column of its own because it has to follow smFit.
        EXPECT_EQ(m.deSmFit, k.smFit);
        EXPECT_TRUE(m.diffEvolution);
    }
}

TEST(FittingMenuRules, OptionsMenuWritesTheHighestLevelInAFreeIonRun) {
    // Units digit 5 makes this a free-ion run: 41 becomes the highest level and the tag text, and
    // the ccf item is off although true is passed.
    const toolwindows::FitOptionsMenu free = toolwindows::fitOptionsMenuRule(15, true, 41);
    EXPECT_TRUE(free.writeHighest);
    EXPECT_EQ(free.highestlevel, 41);
    EXPECT_EQ(free.maxLevelsTag, "41");
    EXPECT_FALSE(free.maxLevelsEnabled);
    EXPECT_FALSE(free.ccfEnabled);
    for (bool ccf : {false, true}) {
        // With units digit 0 nothing is written, and the ccf item follows the argument.
        const toolwindows::FitOptionsMenu real = toolwindows::fitOptionsMenuRule(10, ccf, 41);
        EXPECT_FALSE(real.writeHighest);
        EXPECT_TRUE(real.maxLevelsEnabled);
        EXPECT_EQ(real.ccfEnabled, ccf);
    }
}

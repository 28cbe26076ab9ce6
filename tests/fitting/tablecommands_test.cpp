// The Edit commands of the energy table: zero shift, crystal-field splittings, sorting,
// unobserved levels, row and column edits.
#include "session/session.h"
#include "fitting/tablecommands.h"

#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

// Rows of (label, Obs.Energy, Error, State#, Calc.Energy).
CFfitModel table(const std::vector<std::vector<std::string>>& rows) {
    CFfitModel w;
    // Row 0 is the header, so the grid needs one row more than the data.
    w.Grid2.setRows(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) w.Grid2.setText(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c]);
        // Each row gets its starting position plus 100 as row data (first row 100, second 101), so
        // a test can tell which row moved where.
        w.Grid2.setRowData(static_cast<int>(r) + 1, static_cast<long>(r) + 100);
    }
    return w;
}

// Reads one column as text from row 1 down, leaving out the header row; the comparisons are
// therefore exact to the digit.
std::vector<std::string> column(const FitTable& t, int c) {
    std::vector<std::string> out;
    for (int r = 1; r < t.rows(); ++r) out.push_back(t.text(r, c));
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(EnergyTableCommands, SetZeroShiftsObservedAndWithheldButNotRelativeLevels) {
    CFfitModel w = table({{"a", "12.5", "5"}, {"b", "110.2", "5"}, {"c", "[230.0]", "5"}, {"d", "U", "1"},
                          {"e", "1500.75", "5"}, {"f", "30", "-5"}});
    mnutsetzeroOE_Click(w);
    // The first row's 12.5 is taken off each observed energy: 110.2 becomes 97.7000, and the
    // withheld 230.0 becomes 217.50 inside its brackets. The 30 stays because its negative error
    // marks it as relative. The parentheses around V{...} keep the macro from splitting at its
    // commas.
    EXPECT_EQ(column(w.Grid2, 1), (V{"0.0000", "97.7000", "[217.50]", "U", "1488.25", "30"}));
    // With "U" in the first row there is no zero to subtract, so the 10 below it stays.
    CFfitModel u = table({{"a", "U"}, {"b", "10"}});
    mnutsetzeroOE_Click(u);
    EXPECT_EQ(column(u.Grid2, 1), (V{"U", "10"}));
}

TEST(EnergyTableCommands, CrystalFieldSplittingsChangeOnlyTheGroupsMarkedInThisRun) {
    CFfitModel w = table({{"a", "0", "5*", "1"}, {"b", "10", "5", "2"}, {"c", "25", "5", "3"},
                          {"d", "2000", "10*", "4"}, {"e", "2100", "10", "5"}});
    convertCFSplittings(w);
    // A star opens a group and is removed; the members below it get a negative error and the
    // distance to the starred row, as in 2100 - 2000 = 100.
    EXPECT_EQ(column(w.Grid2, 2), (V{"5", "-5", "-5", "10", "-10"}));
    EXPECT_EQ(column(w.Grid2, 1), (V{"0", "10", "25", "2000", "100"}));
    // No star is left after the first run. Were the groups converted again, the 100 would have
    // 2000 subtracted a second time.
    convertCFSplittings(w);
    EXPECT_EQ(column(w.Grid2, 2), (V{"5", "-5", "-5", "10", "-10"}));
    EXPECT_EQ(column(w.Grid2, 1), (V{"0", "10", "25", "2000", "100"})) << "a second run changes nothing";

    // withheld members and references; the reference is the member's own group even without a
    // state number; a U reference converts nothing; a "#" above every marker stops the marking
    CFfitModel v = table({{"a", "100", "5*", "1"}, {"b", "[2100.5]", "5", "2"}, {"c", "[3000]", "5*", ""},
                          {"d", "3050", "5", "4"}, {"e", "U", "5*", "5"}, {"f", "4000", "", "6"}});
    convertCFSplittings(v);
    // The withheld member gives 2100.5 - 100 = 2000.5 and keeps its brackets; 3050 is measured
    // from the withheld 3000.
    EXPECT_EQ(column(v.Grid2, 1), (V{"100", "[2000.5]", "[3000]", "50", "U", "4000"}));
    EXPECT_EQ(column(v.Grid2, 2), (V{"5", "-5", "5", "-5", "5", "0"}));
    CFfitModel h = table({{"a", "0", "#", "1"}, {"b", "10", "5*", "2"}, {"c", "20", "5", "3"}});
    convertCFSplittings(h);
    EXPECT_EQ(column(h.Grid2, 1), (V{"0", "10", "20"}));
    EXPECT_EQ(column(h.Grid2, 2), (V{"#", "5*", "5"}));
}

TEST(EnergyTableCommands, SortByObservedEnergyPlacesUnobservedLevelsInTheScheme) {
    const std::vector<std::vector<std::string>> rows = {
        {"s4", "300", "1", "4", "310"}, {"s2", "U", "1", "2", "90"}, {"s5", "[150]", "1", "5", "400"},
        {"s1", "0", "1", "1", "0"}, {"s3", "U", "1", "3", "250"}};
    CFfitModel w = table(rows);
    w.Grid2.col = 1;
    sortEnergyTable(w, true);
    // The "U" rows land where their calculated 90 and 250 fall among the observed 0, 150 and 300.
    // State 5 goes by its withheld 150, not by its calculated 400.
    EXPECT_EQ(column(w.Grid2, 3), (V{"1", "2", "5", "3", "4"}));
    // State 1 began as the fourth row, which was given 3 + 100.
    EXPECT_EQ(w.Grid2.rowData(1), 103) << "status words travel with their rows";
    EXPECT_EQ(w.Grid2.cols(), egrid::Cols);
    sortEnergyTable(w, false);
    EXPECT_EQ(column(w.Grid2, 3), (V{"4", "3", "5", "2", "1"}));
    EXPECT_EQ(w.Grid2.col, 1);
    // another column: generic order, numbers by value
    w.Grid2.col = 4;
    sortEnergyTable(w, true);
    // Compared as text, "90" would come after "400".
    EXPECT_EQ(column(w.Grid2, 4), (V{"0", "90", "250", "310", "400"}));
}

TEST(EnergyTableCommands, UnobservedLevelsAreShownAndRemoved) {
    CalcRun crun;
    crun.levelrecords.redim(1, 10);
    crun.nstatesused = 10;
    // Ten states in pairs make five levels, starting at states 1, 3, 5, 7 and 9; the table below
    // lacks 3 and 7.
    for (int s = 1; s <= 10; ++s) {
        crun.levelrecords.write()(s).ndeg = 2;
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
    }
    CFfitModel w = table({{"a", "0", "1", "1"}, {"b", "100", "1", "5"}, {"c", "200", "1", "9"}});
    w.Grid2.row = 3;
    mnushowunobslevels_Click(crun, w);
    EXPECT_EQ(column(w.Grid2, 3), (V{"1", "3", "5", "7", "9"}));
    EXPECT_EQ(column(w.Grid2, 1), (V{"0", "U", "100", "U", "200"}));
    EXPECT_EQ(w.Grid2.row, 1);
    // A lower-case "u" and an empty energy count as unobserved too, so only state 1 survives the
    // removal.
    w.Grid2.setText(5, 1, "u");
    w.Grid2.setText(3, 1, "");
    mnuremoveunobslevels_Click(w);
    EXPECT_EQ(column(w.Grid2, 3), (V{"1"}));
    CFfitModel all = table({{"a", "U"}, {"b", "U"}});
    mnuremoveunobslevels_Click(all);
    EXPECT_EQ(all.Grid2.rows(), 2) << "a table keeps one data row";
}

TEST(EnergyTableCommands, RowCommandsAndDeleteBelowAsksFirst) {
    platform::ScopedScriptedPrompts prompts;
    CFfitModel w = table({{"a"}, {"b"}, {"c"}, {"d"}});
    w.Grid2.row = 2;
    // Answers are queued before the command that asks for them.
    prompts.script.pushInput("2.5");  // halves to even: 2
    mnueditaddmultiplerows_Click(w.Grid2);
    EXPECT_EQ(column(w.Grid2, 0), (V{"a", "b", "", "", "c", "d"}));
    prompts.script.pushAnswer(platform::Answer::No);
    mnueditdeleteall_Click(w.Grid2);
    // Six data rows and the header: answering No deletes nothing.
    EXPECT_EQ(w.Grid2.rows(), 7);
    prompts.script.pushAnswer(platform::Answer::Yes);
    mnueditdeleteall_Click(w.Grid2);
    EXPECT_EQ(column(w.Grid2, 0), (V{"a"}));
    mnueditdeleterow_Click(w.Grid2);
    // Deleting the only data row still leaves the header and one row.
    EXPECT_EQ(w.Grid2.rows(), 2);
}

TEST(EnergyTableCommands, ColumnEditCutsEntries) {
    // "a  b" shows that each cut takes a single blank: the left cut ends at the first, the right
    // cut starts at the last, and the other blank stays. For "  single" the right cut therefore
    // removes the word itself.
    const struct { const char* in; const char* left; const char* right; const char* space; } cases[] = {
        {"4I9/2 Z1", "Z1", "4I9/2", "4I9/2Z1"},
        {"  single", "single", " ", "single"},
        {"a  b", " b", "a ", "ab"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removeLeftEntry(c.in), c.left) << c.in;
        EXPECT_EQ(removeRightEntry(c.in), c.right) << c.in;
        EXPECT_EQ(removeSpace(c.in), c.space) << c.in;
    }
    FitTable t(3, 3);
    t.setText(1, 1, "x y");
    t.setText(2, 2, "p q");
    t.row = 2;
    t.col = 2;
    // The current cell (2, 2) and the arguments 1, 1 are opposite corners of the edited block, so
    // both filled cells lose their left entry.
    columnEdit(t, ColumnEdit::Left, 1, 1);
    EXPECT_EQ(t.text(1, 1), "y");
    EXPECT_EQ(t.text(2, 2), "q");
}

// The table model under the fitting window: cells keep the full value beside the text
// until someone types, numbers read as the windows read them, rows move with their data.
#include "fitting/fittable.h"

#include <gtest/gtest.h>

#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "platform/vbtext.h"

namespace {

TEST(FitTable, KeepsTheFullValueBesideItsTextUntilTheCellIsTyped) {
    FitTable t(3, 6);
    t.setNumber(1, 4, 1234.56789012, "1234.57");
    EXPECT_EQ(t.text(1, 4), "1234.57");
    EXPECT_DOUBLE_EQ(*t.number(1, 4), 1234.56789012);
    EXPECT_DOUBLE_EQ(t.leadingNumber(1, 4), 1234.56789012);
    // The text alone reads as what it shows, as the refresh's comparisons read it.
    EXPECT_EQ(t.textValue(1, 4), 1234.57);
    EXPECT_TRUE(t.textIsNumber(1, 4));
    t.setText(1, 4, "1234.5");
    EXPECT_FALSE(t.value(1, 4).has_value());
    EXPECT_DOUBLE_EQ(*t.number(1, 4), 1234.5);
}

TEST(FitTable, ReadsNumbersWholeOrByTheirLeadingNumber) {
    FitTable t(2, 3);
    struct Case { const char* text; bool whole; double leading; } cases[] = {
        {" 12.5 ", true, 12.5}, {"[12.5]", false, 0.0}, {"U", false, 0.0},
        {"", false, 0.0}, {"12(3)", false, 12.0}, {"-1", true, -1.0}, {"1E3", true, 1000.0},
    };
    for (const auto& c : cases) {
        t.setText(1, 1, c.text);
        EXPECT_EQ(t.isNumber(1, 1), c.whole) << c.text;
        EXPECT_DOUBLE_EQ(t.leadingNumber(1, 1), c.leading) << c.text;
        // What the cell keeps of its text is what the text reads as, in the table, in a copy
        // of it and through the view the matching works on.
        const FitTable copy = t;
        const fitting::FitTableView view(const_cast<FitTable&>(copy));
        for (const auto& [value, whole] : {std::pair{t.textValue(1, 1), t.textIsNumber(1, 1)},
                                           std::pair{copy.textValue(1, 1), copy.textIsNumber(1, 1)},
                                           std::pair{view.textValue(1, 1), view.textIsNumber(1, 1)}}) {
            EXPECT_EQ(value, vb::Val(c.text)) << c.text;
            EXPECT_EQ(whole, vb::IsNumeric(c.text)) << c.text;
        }
    }
    t.clearRows(1);
    EXPECT_EQ(t.textValue(1, 1), 0.0);
    EXPECT_FALSE(t.textIsNumber(1, 1));
}

TEST(FitTable, OutsideTheTableReadsEmptyAndWritesNothing) {
    FitTable t(2, 2);
    EXPECT_EQ(t.text(5, 0), "");
    EXPECT_FALSE(t.setText(2, 0, "x"));
    EXPECT_FALSE(t.setNumber(-1, 0, 1.0, "1"));
    EXPECT_EQ(t.rowData(7), 0);
    EXPECT_FALSE(t.number(0, 9).has_value());
}

TEST(FitTable, RowsMoveWithTheirCellsColoursAndDataWords) {
    FitTable t(3, 2);
    t.setText(1, 0, "a");
    t.setText(2, 0, "b");
    t.setRowData(2, 22012);
    t.setFore(2, 0, kFitRed);
    ASSERT_TRUE(t.insertRow(1));
    EXPECT_EQ(t.rows(), 4);
    EXPECT_EQ(t.text(1, 0), "");
    EXPECT_EQ(t.text(3, 0), "b");
    EXPECT_EQ(t.rowData(3), 22012);
    EXPECT_EQ(t.fore(3, 0), kFitRed);
    ASSERT_TRUE(t.removeRow(2));
    EXPECT_EQ(t.text(2, 0), "b");
    t.setRows(5);
    EXPECT_EQ(t.text(2, 0), "b");
    EXPECT_EQ(t.cols(), 2);
    auto r0 = t.revision();
    t.clearRows(1);
    EXPECT_GT(t.revision(), r0);
    EXPECT_EQ(t.text(2, 0), "");
    EXPECT_EQ(t.rowData(2), 0);
}

TEST(FitTable, ControlTagsReadAsLeadingNumbers) {
    FitControl c;
    EXPECT_EQ(c.tagInt(), 0);
    c.tag = "11";
    EXPECT_EQ(c.tagInt() % 10, 1);
    c.tag = "62.7";
    EXPECT_EQ(c.tagInt(), 63);
    EXPECT_DOUBLE_EQ(c.tagValue(), 62.7);
}

TEST(FitTable, TheWindowModelHasItsThreeTablesWithTheirColumns) {
    CFfitModel m;
    EXPECT_EQ(m.Grid1.cols(), 6);
    EXPECT_EQ(m.Grid2.cols(), 11);
    EXPECT_EQ(m.gridg.cols(), 10);
    EXPECT_EQ(m.label2, "Energy levels");
}

TEST(FitTable, ATableShowingAFitSetsRowsKeepsThemThere) {
    FitSet fset;
    FitTable t(3, egrid::Cols);
    t.setText(1, egrid::Obs, "100.5");
    t.setColWidth(egrid::Obs, 900);
    t.show(fset.energyRows);
    // The rows it held move into the fit set; the layout stays the table's.
    ASSERT_EQ(fset.energyRows.rows(), 3);
    EXPECT_EQ(fset.energyRows.cell(1, egrid::Obs)->text, "100.5");
    EXPECT_EQ(t.colWidth(egrid::Obs), 900);

    // Every change through the table is a change of the fit set's rows.
    t.setNumber(2, egrid::Calc, 212.345678, "212.3457");
    t.setRowData(2, 22012);
    ASSERT_TRUE(t.insertRow(1));
    EXPECT_EQ(fset.energyRows.rows(), 4);
    EXPECT_EQ(*fset.energyRows.cell(3, egrid::Calc)->value, 212.345678);
    EXPECT_EQ(fset.energyRows.rowData(3), 22012);

    // A copy holds rows of its own: changing it leaves the fit set as it was.
    FitTable scratch = t;
    scratch.setText(2, egrid::Obs, "U");
    scratch.removeRow(1);
    EXPECT_EQ(fset.energyRows.rows(), 4);
    EXPECT_EQ(fset.energyRows.cell(2, egrid::Obs)->text, "100.5");

    // Assigning a table writes its rows into the fit set's, and counts as a change even
    // when the table assigned has seen fewer changes.
    const auto before = t.revision();
    t = FitTable(1, egrid::Cols);
    EXPECT_EQ(fset.energyRows.rows(), 1);
    EXPECT_NE(t.revision(), before);
    EXPECT_EQ(scratch.rows(), 3);
}

TEST(FitShared, ObservedEnergyArraysAreSizedFromZeroAndCleared) {
    FitSet fset;
    fset.redimObservedEnergies(4);
    fset.obsenergy(4) = 3.0;
    fset.redimObservedEnergies(4);
    EXPECT_EQ(fset.obsenergy.lbound(), 0);
    EXPECT_EQ(fset.obserror.ubound(), 4);
    EXPECT_EQ(fset.obsenergy(4), 0.0);
}

}  // namespace

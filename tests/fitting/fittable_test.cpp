// The table model under the fitting window: cells keep the full value beside the text
// until someone types, numbers read as the windows read them, rows move with their data.
#include "fitting/fittable.h"

#include <gtest/gtest.h>

#include "fitting/fitset.h"

namespace {

TEST(FitTable, KeepsTheFullValueBesideItsTextUntilTheCellIsTyped) {
    FitTable t(3, 6);
    t.setNumber(1, 4, 1234.56789012, "1234.57");
    EXPECT_EQ(t.text(1, 4), "1234.57");
    EXPECT_DOUBLE_EQ(*t.number(1, 4), 1234.56789012);
    EXPECT_DOUBLE_EQ(t.leadingNumber(1, 4), 1234.56789012);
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
    }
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

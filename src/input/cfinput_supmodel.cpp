// cfinput_supmodel.cpp - the input window and the superposition-model window: "SM Calc"
// opens it for results, and its Return hands its crystal-field table over.
#include <QLineEdit>
#include <QPushButton>

#include "input/cfinputform.h"
#include "platform/qt/flexgrid.h"
#include "windows/windowaccess.h"

// Shows the superposition-model window for results and gives it the ion description
// wherever its own boxes are empty.
void CFinputForm::Command1SM_Click() {
    if (auto open = windowaccess::inputWindowOpeners().superposition) open(Text1->text(), Text2->text(), Text3->text());
}

void CFinputForm::mnuSMcalculation_Click() { Command1SM_Click(); }

// The model's table replaces the crystal-field table; the old one is backed up first
// ("Recover to Initial RUV" brings it back) and the tables are marked unsaved.
void CFinputForm::adoptSuperpositionTable(const input::TextTable& t, bool complex, bool stevens) {
    backupcfp();
    const bool was = loading_;
    loading_ = true;   // the old imaginary parts are in the backup: no question
    setComplex(complex);
    loading_ = was;
    const int rows = t.size() < 2 ? 2 : static_cast<int>(t.size());
    Grid1->setRows(rows);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < Grid1->Cols(); ++c) Grid1->setTextMatrix(r, c, "");
    for (std::size_t r = 1; r < t.size(); ++r)
        for (std::size_t c = 0; c < t[r].size() && static_cast<int>(c) < Grid1->Cols(); ++c)
            Grid1->setTextMatrix(static_cast<int>(r), static_cast<int>(c), QString::fromStdString(t[r][c]));
    if (t.size() < 2) Grid1->setTextMatrix(1, 0, "1");
    setcfpconvention(stevens ? 1 : 0);
    tableUnit_[kCfTable] = unitOfWord();
    setTag("edit");
}

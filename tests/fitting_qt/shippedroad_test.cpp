// The road a new user takes first: Run > Fitting > Fit Real Crystal Field on the shipped
// default.par with the 40 sample levels and the window's own options. Its first Run names the
// free parameters the observed levels cannot determine and the Opt. cells to change; the steps
// the help page gives for this road reach a fit step that asks nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>
#include <QRegularExpression>
#include <set>
#include <string>

#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "platform/prompt.h"
#include "shell/startup.h"
#include "support/defaultpar.h"

namespace {

std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

class ShippedRoad : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        m = &f->model();
        // The sample levels, as the window takes them for default.par.
        if (m->Grid2.rows() - 1 != 40 || m->Grid2.text(1, egrid::State) != "1") f->mnuoptionsdefaultp_Click();
        ASSERT_EQ(m->Grid2.rows() - 1, 40);
        prompts.script.clear();
    }
    // The rows of the parameter table whose option is free, by name.
    std::set<std::string> freeRows() const {
        std::set<std::string> out;
        for (int r = 1; r < m->Grid1.rows(); ++r)
            if (m->Grid1.isNumber(r, pgrid::Opt) && m->Grid1.leadingNumber(r, pgrid::Opt) >= 1)
                out.insert(trimmed(m->Grid1.text(r, pgrid::Name)));
        return out;
    }
    CFfitModel* m = nullptr;
};

// The names the help page gives for the Opt. cells to set to 0 on this road.
std::vector<std::string> cellsTheHelpFixes() {
    QFile page(shell::programFolder() + "/help/fitting.html");
    if (!page.open(QIODevice::ReadOnly)) return {};
    const QString html = QString::fromUtf8(page.readAll());
    const QRegularExpressionMatch found = QRegularExpression(R"(<span class="optcells">([^<]*)</span>)").match(html);
    std::vector<std::string> out;
    if (!found.hasMatch()) return out;
    for (const QString& name : found.captured(1).split(',', Qt::SkipEmptyParts)) out.push_back(name.trimmed().toStdString());
    return out;
}

}  // namespace

TEST_F(ShippedRoad, FirstRunNamesTheFreeElectrostaticRowsAndTheCellsToChange) {
    if (!setUpDone()) return;
    const std::string before = m->Grid1.text(2, pgrid::Final);
    prompts.script.pushAnswer(platform::Answer::No);
    f->cmdrun_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const std::string text = prompts.script.shown()[0].text;
    ASSERT_NE(text.find("Just 4 different observed terms are not good enough to fit for 12 electrostatic"), std::string::npos)
        << text;
    // The advice names each free electrostatic row as the table shows it, and how many to fix.
    const std::string advice = text.substr(text.find(">>Need to fix some free parameters for electrostatic"));
    for (const char* row : {"Slater F^2", "Slater F^4", "Slater F^6", "Alpha", "Beta", "Gamma", "T2", "T3", "T4", "T6", "T7", "T8"}) {
        ASSERT_TRUE(freeRows().count(row)) << row << " in " << advice;
        EXPECT_NE(advice.find(std::string(row)), std::string::npos) << row << " in " << advice;
    }
    EXPECT_NE(advice.find("Opt. cells of 8 of them"), std::string::npos) << advice;
    EXPECT_EQ(advice.find("Spin-orbit"), std::string::npos) << advice;   // enough multiplets for the magnetic ones
    // No: nothing was fitted.
    EXPECT_EQ(m->Grid1.text(2, pgrid::Final), before);
}

TEST_F(ShippedRoad, TheHelpsStepsReachAFitStepThatAsksNothing) {
    if (!setUpDone()) return;
    const std::vector<std::string> fix = cellsTheHelpFixes();
    ASSERT_EQ(fix.size(), 9u);
    for (const std::string& name : fix) {
        int row = 0;
        for (int r = 1; r < m->Grid1.rows() && row == 0; ++r)
            if (trimmed(m->Grid1.text(r, pgrid::Name)) == name) row = r;
        ASSERT_GT(row, 0) << name;
        m->Grid1.setText(row, pgrid::Opt, "0");
    }
    f->showModel();
    const std::set<std::string> free = freeRows();
    for (const char* kept : {"Slater F^2", "Slater F^4", "Slater F^6"}) EXPECT_TRUE(free.count(kept)) << kept;
    const std::string before = m->Grid1.text(2, pgrid::Final);
    f->cmdrun_Click();
    for (const auto& s : prompts.script.shown()) ADD_FAILURE() << "asked: " << s.text;
    // The step fitted: F^2 moved, and the statistics rows carry the levels and free parameters.
    EXPECT_NE(m->Grid1.text(2, pgrid::Final), before);
    EXPECT_EQ(fitSet().nfitpar, static_cast<int>(free.size()));
    EXPECT_EQ(fitSet().nobsrows, 40);
}

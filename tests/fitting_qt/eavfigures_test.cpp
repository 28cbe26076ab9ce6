// Eav free and fixed in the fitting window, offscreen on default.par with noisy observed levels:
// after each action every figure shown (the statistics rows, the Calc column, Eav) is a
// recalculation at the values shown; a fixed Eav stays where it was typed and the levels are
// then measured from the lowest one, whatever Eav; a Run with Eav fixed does not climb.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "fitting/tablefiles.h"
#include "fitting/fittableview.h"
#include "fitting/levellookups.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/keptresults.h"
#include <QFile>
#include <filesystem>
namespace fs = std::filesystem;

namespace {

// Deviations of the observed levels from the calculated ones, as a spectrum measured with
// errors of 5 to 10 cm-1 would show (a fixed table: the test is the same on every run).
constexpr double kNoise[] = {6.1, -8.4, 5.3, -7.7, 9.2, -5.6, 7.9, -9.8, 5.0, -6.5, 8.8, -7.1, 6.6, -9.0, 5.9, -8.2};

struct Shown {
    int n = 0;
    double rms = 0, se = 0;
};

// The parameter values shown, a calculation at them, and every figure of the energy table
// and the statistics rows against it; the window's own state comes back as it was.
Shown figuresOfTheShownValues(CFfitForm* f, const std::string& after) {
    SCOPED_TRACE("after " + after);
    CFfitModel& m = f->model();
    CalcRun& crun = calcRun();
    Shown out;
    const int r = crun.nPar + 2;
    EXPECT_TRUE(m.Grid1.isNumber(r, 4));
    EXPECT_TRUE(m.Grid1.isNumber(r, 5));
    if (!m.Grid1.isNumber(r, 4) || !m.Grid1.isNumber(r, 5)) return out;
    out.rms = *m.Grid1.number(r, 4);
    out.se = *m.Grid1.number(r, 5);
    const testsupport::KeptResults kept(crun);
    for (int p = 1; p <= crun.nPar; ++p) crun.parvalues(p) = *m.Grid1.number(p, 4);
    const int kind = crun.icalctype % 10;
    EXPECT_TRUE(m.runCalculation(crun, fitSet(), {kind, static_cast<Int16>(kind), 2}));
    std::vector<double> E(crun.nstates() + 1, 0.0);
    for (int s = 1; s <= crun.nstates(); ++s) E[s] = crun.levelrecords(s).energy;
    // The fit's one zero: heights above the lowest level where Eav is not free or the levels at
    // these values stand far from zero (the lowest beyond a tenth of their span), the energies
    // as they stand otherwise.
    const bool eavFree = vb::Trim(m.Grid1.text(1, 1)) == "1";
    const bool heights = !eavFree || std::fabs(E[1]) > 0.1 * std::fabs(E[crun.nstates()] - E[1]);
    kept.putBack(crun);
    std::vector<double> obs, calc, shownCalc;
    for (int row = 1; row < m.Grid2.rows(); ++row) {
        const auto o = m.Grid2.number(row, 1);
        const auto st = m.Grid2.number(row, 3);
        if (!o || !st) continue;
        const int s = static_cast<int>(*st);
        EXPECT_TRUE(s >= 1 && s < static_cast<int>(E.size())) << "row " << row;
        if (s < 1 || s >= static_cast<int>(E.size())) return out;
        obs.push_back(*o);
        calc.push_back(E[s]);
        shownCalc.push_back(*m.Grid2.number(row, 4));
    }
    out.n = static_cast<int>(obs.size());
    EXPECT_GT(out.n, fitSet().nfitpar);
    if (out.n <= fitSet().nfitpar) return out;
    const double zero = heights ? E[1] : 0.0;
    double ss = 0;
    for (int k = 0; k < out.n; ++k) {
        EXPECT_NEAR(shownCalc[static_cast<std::size_t>(k)], calc[static_cast<std::size_t>(k)] - zero, 1e-3)
            << "Calc of observed row " << k + 1;
        const double d = obs[static_cast<std::size_t>(k)] - (calc[static_cast<std::size_t>(k)] - zero);
        ss += d * d;
    }
    const double rms = std::sqrt(ss / out.n);
    EXPECT_NEAR(out.rms, rms, 1e-6 * std::max(1.0, rms));
    EXPECT_NEAR(out.se, rms * std::sqrt(double(out.n) / (out.n - fitSet().nfitpar)), 1e-6 * std::max(1.0, rms));
    EXPECT_EQ(m.Grid1.text(crun.nPar + 1, 4), std::to_string(out.n) + "\\" + std::to_string(fitSet().nfitpar))
        << "the N \\ Np row";
    return out;
}

class EavFigures : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        CFfitModel& m = f->model();
        guitest::observeLowestCalculated(f, 60);
        for (int r = 1; r <= 60 && r < m.Grid2.rows(); ++r) {
            const double obs = *m.Grid2.number(r, 1) + (r == 1 ? 0.0 : kNoise[r % 16]);
            m.Grid2.setNumber(r, 1, obs, std::to_string(obs));
        }
        m.mnuoptionsautomatch.checked = false;
        m.mnuoptionsautoupdate.checked = true;
        // Eav, the electrostatic, spin-orbit and crystal-field rows free.
        std::vector<int> free = {1, 2, 3, 4, 5};
        for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool isFree = std::find(free.begin(), free.end(), p) != free.end();
            if (isFree) m.Grid1.setText(p, 1, "1");
            else if (m.Grid1.leadingNumber(p, 1) >= 0) m.Grid1.setText(p, 1, "0");
        }
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
    }

    Shown expectFiguresOfTheShownValues(const std::string& after) { return figuresOfTheShownValues(f, after); }

    // The Log Book's figures of the last Run: those after the step, or at Eav as the adjustment
    // after it left it, equal the window's.
    void expectTheLogBookSaysTheWindowsFigures() {
        CFfitModel& m = f->model();
        const int r = calcRun().nPar + 2;
        const std::string log = book.book.text();
        std::string rmsRow, adjusted;
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t end = log.find_first_of("\r\n", at);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(at, end - at);
            if (line.rfind("RMS Dev.|S.E.", 0) == 0) rmsRow = line, adjusted.clear();
            if (line.rfind("Eav adjusted after the step: ", 0) == 0) adjusted = line;
            at = end + 1;
        }
        ASSERT_FALSE(rmsRow.empty()) << log.substr(0, 3000);
        std::vector<double> v;
        if (adjusted.empty()) {
            std::istringstream in(rmsRow.substr(13));
            for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
            ASSERT_EQ(v.size(), 3u) << rmsRow;
            v.erase(v.begin());  // the figure before the step
        } else {
            const std::size_t from = adjusted.find("RMS Dev. at the adjusted values = ");
            ASSERT_NE(from, std::string::npos) << adjusted;
            std::istringstream in(adjusted.substr(from + 34));
            for (std::string w; in >> w;)
                if (w != "|" && w != "S.E.") v.push_back(std::strtod(w.c_str(), nullptr));
            ASSERT_GE(v.size(), 2u) << adjusted;
        }
        EXPECT_NEAR(v[0], *m.Grid1.number(r, 4), 0.006) << (adjusted.empty() ? rmsRow : adjusted);
        EXPECT_NEAR(v[1], *m.Grid1.number(r, 5), 0.006) << (adjusted.empty() ? rmsRow : adjusted);
    }

    void runSteps(Int16 code, int n) {
        for (int i = 0; i < n; ++i) {
            calcRun().icalctype = code;
            f->cmdRun->click();
        }
    }

    ScopedMemoryLogBook book;
};

TEST_F(EavFigures, FiguresBelongToTheEavShownAndAFixedEavStays) {
    CFfitModel& m = f->model();
    Shown s = expectFiguresOfTheShownValues("the set-up and Update Energies");
    // Eav free: the Ultimate Fit, then scaled steps.
    ASSERT_NE(f->CmdUfit, nullptr);
    f->CmdUfit->click();
    ASSERT_NE(book.book.text().find("*** Ultimate fit successfully completed after "), std::string::npos)
        << book.book.text().substr(0, 4000);
    s = expectFiguresOfTheShownValues("the Ultimate Fit");
    for (int run = 1; run <= 8; ++run) {
        runSteps(50, 1);
        s = expectFiguresOfTheShownValues("a scaled step with Eav free");
        expectTheLogBookSaysTheWindowsFigures();
    }
    const Shown atMinimum = s;
    ASSERT_GT(atMinimum.rms, 1.0);  // the noise leaves a minimum above zero
    const double eavAtMinimum = *m.Grid1.number(1, 4);
    // Eav fixed at its optimum: the figures are those at it, measured from the lowest level,
    // Eav stays, and no step climbs.
    struct Case {
        Int16 code;       // 50 the scaled step, 10 the least-squares step
        bool descending;  // whether the RMS deviation of the steps may only fall
    };
    for (const Case c : {Case{50, true}, Case{10, false}}) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        m.Grid1.setText(1, 1, "0");
        m.Grid1.setNumber(1, 4, eavAtMinimum, std::to_string(eavAtMinimum));
        m.tag = "Edited";
        m.Grid1.tag = "Edited";
        f->updateenergies_Click();
        book.book.clear();
        s = expectFiguresOfTheShownValues("fixing Eav");
        // Measured from the lowest level, the levels fit no worse than with an offset free.
        EXPECT_GE(s.rms, atMinimum.rms * (1 - 1e-6));
        double before = s.rms;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE("Run " + std::to_string(run));
            const std::size_t from = book.book.text().size();
            runSteps(c.code, 1);
            s = expectFiguresOfTheShownValues("a Run with Eav fixed");
            expectTheLogBookSaysTheWindowsFigures();
            EXPECT_EQ(*m.Grid1.number(1, 4), eavAtMinimum) << "the fixed Eav moved";
            EXPECT_EQ(m.Grid1.text(1, 1), "0");
            // The scaled step does not climb; a least-squares step that does says so, and why.
            if (c.descending) {
                EXPECT_LE(s.rms, before * (1 + 1e-4)) << "the step climbed";
            } else if (s.rms > before * (1 + 1e-6)) {
                EXPECT_NE(book.book.text().find("The step raised the RMS Dev. from ", from), std::string::npos)
                    << "a step climbed without a word";
            }
            before = s.rms;
        }
        EXPECT_EQ(book.book.text().find("Eav adjusted after the step: "), std::string::npos);
    }
    const Shown fixedAtOptimum = s;
    // A fixed Eav typed 300 cm-1 above its optimum: Update Energies keeps it, and the figures are
    // those at it; Runs from there descend with Eav where it was typed.
    const double typed = std::round(eavAtMinimum) + 300.0;
    double last = 0;
    m.Grid1.setText(1, 1, "0");
    m.Grid1.setNumber(1, 4, typed, std::to_string(typed));
    m.tag = "Edited";
    m.Grid1.tag = "Edited";
    f->updateenergies_Click();
    EXPECT_EQ(*m.Grid1.number(1, 4), typed) << "the fixed Eav moved";
    EXPECT_EQ(m.Grid1.text(1, 1), "0");
    s = expectFiguresOfTheShownValues("a typed fixed Eav and Update Energies");
    // Heights above the lowest level do not depend on Eav: the figures are those at the optimum.
    EXPECT_NEAR(s.rms, fixedAtOptimum.rms, 1e-6 * fixedAtOptimum.rms);
    last = s.rms;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("Run " + std::to_string(run));
        runSteps(50, 1);
        EXPECT_EQ(*m.Grid1.number(1, 4), typed) << "the fixed Eav moved";
        s = expectFiguresOfTheShownValues("a Run at the typed fixed Eav");
        expectTheLogBookSaysTheWindowsFigures();
        EXPECT_LE(s.rms, last * (1 + 1e-4));
        last = s.rms;
    }
}

// Load Exptal Data: the statistics rows show no figure of the table before; Update Energies
// then shows those of the table loaded (none where no row has a state).
TEST_F(EavFigures, LoadExptalDataShowsNoFiguresOfTheTableBefore) {
    CFfitModel& m = f->model();
    const int nPar = calcRun().nPar;
    expectFiguresOfTheShownValues("the set-up");
    struct Case {
        const char* name;
        int rows;
        bool states;  // State# given, or "--" as printed lists write an unassigned level
    };
    const Case cases[] = {{"without State#", 61, false}, {"with State#", 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.Grid1.isNumber(nPar + 2, 4));  // the figures of the table before
        const std::string file = tmp.filePath(QString::fromStdString(std::string(c.name).substr(0, 4) + ".txt")).toStdString();
        {
            CFfitModel w;
            for (int col = 0; col < egrid::Cols; ++col) w.Grid2.setText(0, col, m.Grid2.text(0, col));
            w.Grid2.setRows(c.rows + 1);
            for (int r = 1; r <= c.rows; ++r) {
                w.Grid2.setText(r, egrid::Label, m.Grid2.text(r, egrid::Label));
                const auto obs = m.Grid2.number(r, egrid::Obs);
                w.Grid2.setText(r, egrid::Obs, obs ? std::to_string(*obs + 3.0) : "U");
                w.Grid2.setText(r, egrid::Error, "1");
                w.Grid2.setText(r, egrid::State, c.states ? m.Grid2.text(r, egrid::State) : "--");
            }
            fitting::GValueContext g;
            g.haveStates = false;
            const std::string bytes = fitting::savegridtext(calcRun(), w.Grid2, true, "Levels", g);
            FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        dialogs.script.files.push_back(QString::fromStdString(file));
        f->form2loadfile_Click();
        ASSERT_EQ(m.Grid2.rows(), c.rows + 1);
        for (int col : {4, 5}) {
            EXPECT_FALSE(m.Grid1.isNumber(nPar + 2, col)) << "a figure of the table before: " << m.Grid1.text(nPar + 2, col);
            EXPECT_EQ(m.Grid1.text(nPar + 1, col), "") << "a count of the table before";
        }
        f->updateenergies_Click();
        EXPECT_NE(m.label2.find("(" + std::to_string(c.rows) + " levels)"), std::string::npos) << m.label2;
        if (c.states) {
            expectFiguresOfTheShownValues("Load Exptal Data and Update Energies");
        } else {
            EXPECT_EQ(m.Grid1.text(nPar + 1, 4), "0\\" + std::to_string(fitSet().nfitpar));
            EXPECT_FALSE(m.Grid1.isNumber(nPar + 2, 4)) << m.Grid1.text(nPar + 2, 4);
            EXPECT_FALSE(m.Grid1.isNumber(nPar + 2, 5)) << m.Grid1.text(nPar + 2, 5);
            // State# back for the next case: the figures of a table with levels.
            for (int r = 1; r <= c.rows; ++r) m.Grid2.setText(r, egrid::State, std::to_string(r));
            f->updateenergies_Click();
        }
    }
}

// The window opened on a parameter file with Eav 0 and the observed levels asked for: the
// figures it opens with are those at the Eav it shows.
class EavFiguresAtOpening : public guitest::DefaultParTest {
protected:
    ScopedMemoryLogBook book;
};

TEST_F(EavFiguresAtOpening, TheFiguresTheWindowOpensWithBelongToTheEavShown) {
    main = guitest::showMainWindow("1");
    installFitMenus();
    if (!loadDefaultPar("nd.par")) return;  // Eav 0, as the program's own file has it
    const fs::path levels = fs::current_path() / "ruv" / "defaulteng.txt";
    if (!fs::exists(levels)) GTEST_SKIP() << "no ruv/defaulteng.txt beside the program";
    const QString copy = tmp.filePath("ndlevels.txt");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(levels.string()), copy));
    dialogs.script.files.push_back(copy);
    if (!openRealCfFit()) return;
    CFfitForm* f = CFfitForm::instance();
    ASSERT_GT(f->model().Grid2.rows(), 10) << "the observed levels were not loaded";
    figuresOfTheShownValues(f, "the opening");
    f->updateenergies_Click();
    figuresOfTheShownValues(f, "Update Energies with nothing changed");
}

}  // namespace

// The figures of the fitting window after its Runs, offscreen on default.par: every RMS
// deviation, S.E. and calculated energy shown is recalculated at the parameter values shown
// beside it; the Log Book's figures of each step say whether they are those before or after
// it and agree with the window; fit steps are numbered once each; a refused step is said in
// the status line and in one message.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"

namespace fs = std::filesystem;

namespace {

// The numbers after the label of a Log Book table line.
std::vector<double> numbersAfter(const std::string& line, std::size_t from) {
    std::vector<double> v;
    std::istringstream in(line.substr(from));
    std::string w;
    while (in >> w) {
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (end != w.c_str()) v.push_back(x);
    }
    return v;
}

// The last line of `text` that begins with `head`.
std::string lastLineStarting(const std::string& text, const std::string& head) {
    std::string found;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(head, 0) == 0) found = line;
        at = end + 1;
    }
    return found;
}

class FitFigures : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        CFfitModel& m = f->model();
        truth = calcRun().parvalues;
        guitest::observeLowestCalculated(f, 60);
        m.mnuoptionsautomatch.checked = false;
    }
    // The free rows (Eav free or fixed) moved by 2-3 % from default.par, the window armed.
    void moveAndArm(bool eavFree) {
        CFfitModel& m = f->model();
        std::vector<int> free = {2, 3, 4, 5, 6, 7, 8};
        for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
        int k = 0;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool isFree = std::find(free.begin(), free.end(), p) != free.end() || (p == 1 && eavFree);
            if (isFree) m.Grid1.setText(p, 1, "1");
            else if (m.Grid1.leadingNumber(p, 1) >= 0) m.Grid1.setText(p, 1, "0");
            const double v = p == 1 ? 0.0 : isFree ? truth(p) * (1.0 + ((k++ % 2) ? 0.02 : -0.025)) : truth(p);
            m.Grid1.setNumber(p, 4, v, std::to_string(v));
        }
        m.tag = "Edited";
        m.cmdupdatesv.tag = "1";
        calcRun().fitStep = 1;
        f->showModel();
    }
    // Every figure of the energy table and of the statistics rows against a calculation at the
    // parameter values the table shows.
    void expectFiguresOfTheShownValues(bool shown) {
        CFfitModel& m = f->model();
        const int r = calcRun().nPar + 2;
        if (!shown) {
            EXPECT_FALSE(m.Grid1.isNumber(r, 4)) << "an RMS deviation of other values";
            EXPECT_FALSE(m.Grid1.isNumber(r, 5)) << "an S.E. of other values";
            return;
        }
        ASSERT_TRUE(m.Grid1.isNumber(r, 4));
        const double rmsShown = *m.Grid1.number(r, 4);
        const DArray keepValues = calcRun().parvalues;
        for (int p = 1; p <= calcRun().nPar; ++p) calcRun().parvalues(p) = *m.Grid1.number(p, 4);
        const int kind = calcRun().icalctype % 10;
        ASSERT_TRUE(m.runCalculation(calcRun(), fitSet(), {kind, static_cast<Int16>(kind), 2}));
        calcRun().parvalues = keepValues;
        // The table shows absolute energies or energies above the lowest state.
        double zero = 0;
        int n = 0;
        double ss = 0;
        bool zeroChosen = false;
        for (int row = 1; row < m.Grid2.rows(); ++row) {
            const auto obs = m.Grid2.number(row, 1);
            const auto st = m.Grid2.number(row, 3);
            if (!obs || !st) continue;
            const double e = calcRun().levelrecords(static_cast<long>(*st)).energy;
            const double shownCalc = *m.Grid2.number(row, 4);
            if (!zeroChosen) {
                zero = std::fabs(shownCalc - e) < 1e-3 ? 0.0 : calcRun().levelrecords(1).energy;
                zeroChosen = true;
            }
            EXPECT_NEAR(shownCalc, e - zero, 1e-3) << "Calc of row " << row;
            ss += (*obs - (e - zero)) * (*obs - (e - zero));
            ++n;
        }
        ASSERT_GT(n, fitSet().nfitpar);
        const double rms = std::sqrt(ss / n);
        EXPECT_NEAR(rmsShown, rms, 1e-6 * std::max(1.0, rms));
        ASSERT_TRUE(m.Grid1.isNumber(r, 5));
        EXPECT_NEAR(*m.Grid1.number(r, 5), rms * std::sqrt(double(n) / (n - fitSet().nfitpar)), 1e-6 * std::max(1.0, rms));
    }

    ScopedMemoryLogBook book;
    DArray truth;
};

TEST_F(FitFigures, EveryFigureBelongsToTheValuesShownBesideIt) {
    struct Case {
        Int16 code;  // 10 the least-squares step, 50 the scaled step
        bool eavFree, autoUpdate, store;
    };
    const Case cases[] = {
        {10, true, true, false},  {10, false, true, false}, {10, true, false, false},
        {10, false, false, true}, {50, true, true, false},  {50, false, false, true},
    };
    CFfitModel& m = f->model();
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + (c.eavFree ? ", Eav free" : ", Eav fixed") +
                     (c.autoUpdate ? ", automatic update" : "") + (c.store ? ", store properties" : ""));
        moveAndArm(c.eavFree);
        m.mnuoptionsautoupdate.checked = c.autoUpdate;
        m.mnustoreaddproperties.checked = c.store;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE("Run " + std::to_string(run));
            calcRun().icalctype = c.code;
            const int stepBefore = calcRun().fitStep;
            book.book.clear();
            f->cmdRun->click();
            const std::string log = book.book.text();
            const bool shown = c.autoUpdate || c.store;
            // The Log Book numbers a step by the fit step: a Run after a step without the
            // recalculation starts afresh at 3 (steps 1 and 2 recalculate first), else it counts
            // on; its results carry the counter the step leaves (1 without the recalculation),
            // its last line the counter at its end.
            const std::size_t started = log.find("############### fitting #");
            ASSERT_NE(started, std::string::npos) << log.substr(0, 3000);
            const int number = std::atoi(log.c_str() + started + 25);
            if (stepBefore <= 1) EXPECT_EQ(number, 3);
            else EXPECT_TRUE(number == 3 || number == stepBefore + 1) << number << " after " << stepBefore;
            EXPECT_NE(log.find("iteration # " + std::to_string(shown ? number : 1) + " "), std::string::npos);
            EXPECT_NE(log.find("fitting #" + std::to_string(calcRun().fitStep) + " completed"), std::string::npos);
            expectFiguresOfTheShownValues(shown);
            // The Log Book's statistics row: the figures after the step are those of the window,
            // unless a line after it says which values the window's figures are.
            const std::string rmsRow = lastLineStarting(log, "RMS Dev.|S.E.");
            ASSERT_FALSE(rmsRow.empty());
            const std::string adjusted = lastLineStarting(log, "Eav adjusted after the step: ");
            if (!shown) {
                EXPECT_NE(rmsRow.find("not calculated"), std::string::npos) << rmsRow;
            } else if (adjusted.empty()) {
                const std::vector<double> v = numbersAfter(rmsRow, 13);
                ASSERT_EQ(v.size(), 3u) << rmsRow;
                EXPECT_NEAR(v[1], *m.Grid1.number(calcRun().nPar + 2, 4), 0.006) << rmsRow;
                EXPECT_NEAR(v[2], *m.Grid1.number(calcRun().nPar + 2, 5), 0.0006) << rmsRow;
            } else {
                const std::size_t at = adjusted.find("RMS Dev. at the adjusted values = ");
                ASSERT_NE(at, std::string::npos) << adjusted;
                const std::vector<double> v = numbersAfter(adjusted, at + 34);
                ASSERT_GE(v.size(), 2u) << adjusted;
                EXPECT_NEAR(v[0], *m.Grid1.number(calcRun().nPar + 2, 4), 1e-4) << adjusted;
                EXPECT_NEAR(v[1], *m.Grid1.number(calcRun().nPar + 2, 5), 1e-3) << adjusted;
            }
            // Eav as the Log Book's table leaves it, or as the adjustment line says it moved.
            const std::string eavRow = lastLineStarting(log, m.Grid1.text(1, 0) + "(");
            ASSERT_FALSE(eavRow.empty());
            const double eavShown = *m.Grid1.number(1, 4);
            if (!adjusted.empty()) {
                const std::size_t arrow = adjusted.find("-> ");
                ASSERT_NE(arrow, std::string::npos);
                const double moved = std::strtod(adjusted.c_str() + arrow + 3, nullptr);
                EXPECT_NEAR(moved, eavShown, 1e-6 * std::max(1.0, std::fabs(eavShown)));
            } else {
                const std::vector<double> v = numbersAfter(eavRow, m.Grid1.text(1, 0).size() + 8);
                ASSERT_GE(v.size(), 2u) << eavRow;
                EXPECT_NEAR(v[1], eavShown, 0.006) << eavRow;
            }
        }
    }
}

// More free parameters than observed levels and Yes to carry on: the step is refused, and the
// status line and one message say so (the Log Book once), the values stay.
TEST_F(FitFigures, ARefusedStepIsSaidInTheStatusLineAndOneMessage) {
    CFfitModel& m = f->model();
    moveAndArm(true);
    for (int r = 9; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, 1, "U");
    f->updateenergies_Click();
    m.mnuoptionsautoupdate.checked = true;
    std::vector<std::string> before;
    for (int p = 1; p <= calcRun().nPar; ++p) before.push_back(m.Grid1.text(p, 4));
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);  // "Still continue to carry out the fit?"
    prompts.script.pushAnswer(platform::Answer::OK);
    book.book.clear();
    calcRun().icalctype = 10;
    f->cmdRun->click();
    int messages = 0;
    for (const auto& s : prompts.script.shown())
        if (s.title == "Fit step refused") {
            ++messages;
            EXPECT_NE(s.text.find("singular"), std::string::npos) << s.text;
        }
    EXPECT_EQ(messages, 1);
    EXPECT_NE(book.book.status().find("singular"), std::string::npos) << book.book.status();
    const std::string log = book.book.text();
    const std::size_t first = log.find("Fit step refused");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Fit step refused", first + 1), std::string::npos);
    for (int p = 1; p <= calcRun().nPar; ++p) EXPECT_EQ(m.Grid1.text(p, 4), before[p - 1]) << "row " << p;
}

}  // namespace

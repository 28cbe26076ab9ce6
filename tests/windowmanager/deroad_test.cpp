// deroad_test.cpp - the road a user walks with the mouse from a table without State#: the
// fitting window's Run > Differential Evolution > Free-ion and CF parameters fit, the search's
// Run, Return, then the fitting window's Ultimate Fit. Each window the road needs comes up in
// front with the focus; Return hands the set back with the deviation the search showed; the
// Ultimate Fit of that set is not refused or failed and ends no higher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <cmath>

#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/desearch.h"
#include "wmfixture.h"
#include "xsession.h"

TEST_F(UnderWindowManager, DifferentialEvolutionReturnAndUltimateFitWalkedWithTheMouse) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << xsession::lastWaitNote();
    CFfitModel& m = f->model();
    const int P = calcRun().nPar, nFIP = calcRun().nFIP;
    // The 40 lowest levels observed at their calculated heights, no State# given, Eav and the
    // crystal field free, the crystal field started at 80 % of the values that made the levels.
    guitest::observeLowestCalculated(f, 40);
    prompts.script.clear();  // the new set's title and its adoption, answered by their defaults
    for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
    for (int p = 1; p <= P; ++p) {
        const bool isFree = p == 1 || p > nFIP;
        if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
        else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
        if (p > nFIP) {
            const double v = m.Grid1.leadingNumber(p, pgrid::Final) * 0.8;
            m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
        }
    }
    m.mnuoptionsautomatch.checked = true;
    m.tag = "Edited";
    f->showModel();
    ASSERT_TRUE(bringToFront(f)) << "the fitting window";

    // The search's window from the fitting window's menu, in front of it with the focus; a new
    // window (it opens with Auto match unticked), which the set-up gives Auto match without a
    // question, as the table's rows have no State#.
    diffevolution::unloadInstance();
    QApplication::processEvents();
    clickMenuPath(f, {"&Run", "&Differential Evolution", "&Free-ion and CF parameters fit"});
    ASSERT_TRUE(xsession::waitFor([] { return diffevolution::exists() && diffevolution::instance()->isVisible(); }));
    diffevolution* w = diffevolution::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(w)) << xsession::lastWaitNote();
    EXPECT_TRUE(inFrontWithTheFocus(w)) << "the search's window; stacking " << stackingText();
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << "asked at the set-up: " << sh.title << ": " << sh.text;
    EXPECT_TRUE(w->Checkautomatch->isChecked());

    // Run, clicked: the search ends with its final results in the window.
    guitest::setUpMatchingSearch(*w, "12", "11");
    ScopedMemoryLogBook book;
    ASSERT_TRUE(clickOn(w->cmdrun));
    ASSERT_TRUE(xsession::waitFor([w] { return w->model().frame2 == "Final Results"; }, 120000)) << w->model().frame2;
    const double searched = vb::Val(w->model().textRms);
    ASSERT_GT(searched, 0);

    // Return, clicked: the search's window goes, the fitting window is in front with the focus
    // and shows the set with the deviation the search showed.
    ASSERT_TRUE(clickOn(w->Cmdreturn));
    ASSERT_TRUE(xsession::waitFor([w] { return !w->isVisible(); })) << "the search's window stays";
    EXPECT_TRUE(inFrontWithTheFocus(f)) << "the fitting window after Return; stacking " << stackingText();
    ASSERT_TRUE(clickOn(f->updateenergies));
    const auto shownRms = [&] { return m.Grid1.leadingNumber(P + 2, pgrid::Final); };
    ASSERT_TRUE(xsession::waitFor([&] { return std::fabs(shownRms() - searched) < 2e-3; }))
        << "the fitting window shows " << shownRms() << ", the search showed " << searched;

    // Ultimate Fit, clicked (the set of the search is fitted without a question; the values of
    // its passes not asked for at its end): not refused, not failed, no higher; the fitting
    // window in front with the focus.
    book.book.clear();
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::No);
    ASSERT_TRUE(clickOn(f->CmdUfit));
    // Done when it has started and its button reads "U&ltimate Fit" again (it reads "Stop" meanwhile).
    const auto ended = [&] {
        return book.book.text().find("*** Ultimate fit started") != std::string::npos && f->CmdUfit->text() == "U&ltimate Fit";
    };
    ASSERT_TRUE(xsession::waitFor(ended, 120000))
        << book.book.text().substr(0, 3000);
    const std::string log = book.book.text();
    EXPECT_EQ(log.find("*** Ultimate fit failed"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Fit step refused"), std::string::npos) << log.substr(0, 4000);
    EXPECT_LE(shownRms(), searched * (1 + 1e-4)) << "the search ended at " << searched;
    EXPECT_TRUE(inFrontWithTheFocus(f)) << "the fitting window after the Ultimate Fit; stacking " << stackingText();
    EXPECT_TRUE(xsession::isAbove(f, main)) << "stacking " << stackingText();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("Show values of parameters of those fits?"), std::string::npos)
        << prompts.script.shown()[0].text;
}

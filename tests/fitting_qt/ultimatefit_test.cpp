// The ultimate fit offscreen on default.par: the program's own lowest levels observed, values
// moved in the parameter table, "&Ultimate Fit": the verdict in the Log Book and the values
// back; the main toolbar's stop and Esc end a running fit; Esc while idle starts none.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"

namespace fs = std::filesystem;

namespace {

QAction* findByText(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->objectName() == text || a->text() == text) return a;
        if (a->menu())
            if (QAction* s = findByText(a->menu(), text)) return s;
    }
    return nullptr;
}

class UltimateFitRoad : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        CFfitModel& m = f->model();
        truth = calcRun().parvalues;
        // Observed: the lowest 100 doublets as calculated.
        guitest::observeLowestCalculated(f, 100);
        free = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
        int k = 0;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool isFree = std::find(free.begin(), free.end(), p) != free.end();
            if (isFree) m.Grid1.setText(p, 1, "1");
            else if (m.Grid1.leadingNumber(p, 1) >= 0) m.Grid1.setText(p, 1, "0");
            if (isFree && p > 1) {
                const double v = truth(p) * (1.0 + ((k++ % 2) ? 0.02 : -0.025));
                m.Grid1.setNumber(p, 4, v, std::to_string(v));
            }
        }
        m.mnuoptionsautomatch.checked = false;
        m.tag = "Edited";
        m.cmdupdatesv.tag = "1";
        f->showModel();
    }
    ScopedMemoryLogBook book;
    DArray truth;
    std::vector<int> free;
};

TEST_F(UltimateFitRoad, RecoversTheValuesAndWritesTheVerdict) {
    ASSERT_NE(f->CmdUfit, nullptr);
    f->CmdUfit->click();
    CFfitModel& m = f->model();
    const std::string log = book.book.text();
    EXPECT_NE(log.find("*** Ultimate fit started at "), std::string::npos);
    EXPECT_NE(log.find("*** Ultimate fit successfully completed after "), std::string::npos);
    for (int p : free)
        if (p > 1) { EXPECT_NEAR(*m.Grid1.number(p, 4), truth(p), 1e-3 * std::fabs(truth(p))) << "row " << p; }
    EXPECT_LT(m.Grid1.leadingNumber(calcRun().nPar + 2, 4), 0.01);
    EXPECT_EQ(f->CmdUfit->text().toStdString(), "U&ltimate Fit");
}

// Yes to the offer of the fits' parameter values brings the Log Book they are written into to
// the front (it was behind the fitting window), at its end; the status bar says how the fit
// ended.
TEST_F(UltimateFitRoad, YesToTheValuesShowsTheLogBookAndTheStatusSaysHowTheFitEnded) {
    CFfitModel& m = f->model();
    m.mnuoptionsfitreportvalues.checked = true;
    Display* logBook = Display::instance();
    logBook->hide();
    prompts.script.clear();   // every question answered Yes
    f->CmdUfit->click();
    bool offered = false;
    for (const auto& sh : prompts.script.shown())
        offered = offered || sh.text.find("Show values of parameters of those fits?") != std::string::npos;
    ASSERT_TRUE(offered);
    EXPECT_NE(book.book.text().find("*** Ultimate fit successfully completed after "), std::string::npos);
    EXPECT_TRUE(logBook->isVisible());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), logBook);
    EXPECT_FALSE(m.valuesInLogBook);
    EXPECT_EQ(book.book.status().rfind("Ultimate Fit successfully completed at ", 0), 0u) << book.book.status();
}

// The box for the number of different levels proposes the number the menu shows.
TEST_F(UltimateFitRoad, NumberOfDifferentLevelsProposesTheNumberTheMenuShows) {
    CFfitModel& m = f->model();
    fitting::mnuenergylevelsettings_Open(fitSet(), m);
    const std::string caption = m.optionsmaxnolevels.caption;
    const std::size_t from = caption.find(": "), to = caption.find(" |");
    ASSERT_NE(from, std::string::npos) << caption;
    ASSERT_NE(to, std::string::npos) << caption;
    const std::string shown = caption.substr(from + 2, to - from - 2);
    ASSERT_NE(shown, "All") << caption;
    prompts.script.clear();
    prompts.script.pushInput(std::nullopt);   // Cancel
    fitting::optionsmaxnolevels_Click(fitSet(), calcRun(), m);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Number of Different Levels");
    EXPECT_EQ(prompts.script.shown().back().proposed, shown) << caption;
}

TEST_F(UltimateFitRoad, ToolbarStopAndEscEndARunningFitAndEscWhileIdleStartsNone) {
    CFfitModel& m = f->model();
    // Esc (the window's shortcut) while idle starts nothing.
    QShortcut* esc = nullptr;
    for (QShortcut* s : f->findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_Escape)) esc = s;
    ASSERT_NE(esc, nullptr);
    emit esc->activated();
    QApplication::processEvents();
    EXPECT_EQ(book.book.text().find("*** Ultimate fit started at "), std::string::npos);
    EXPECT_EQ(m.CmdUfit.caption, "U&ltimate Fit");
    // The toolbar's stop during the first pass ends the fit after that pass.
    QAction* stop = main->toolButton("Delete");
    ASSERT_NE(stop, nullptr);
    QTimer::singleShot(0, [stop] { stop->trigger(); });
    f->CmdUfit->click();
    std::string log = book.book.text();
    EXPECT_NE(log.find("***************** Iteration #1 *****************"), std::string::npos);
    EXPECT_EQ(log.find("***************** Iteration #2 *****************"), std::string::npos);
    EXPECT_NE(log.find("*** Ultimate fit stopped after 1 iterations at "), std::string::npos);
    EXPECT_EQ(m.CmdUfit.tag, "0");
    // Esc in a running fit: the same.
    book.book.clear();
    f->setFocus();
    QTimer::singleShot(0, [esc] { emit esc->activated(); });
    f->CmdUfit->click();
    log = book.book.text();
    EXPECT_NE(log.find("***************** Iteration #1 *****************"), std::string::npos);
    EXPECT_EQ(log.find("***************** Iteration #2 *****************"), std::string::npos);
    EXPECT_NE(log.find("*** Ultimate fit stopped after 1 iterations at "), std::string::npos);
    EXPECT_EQ(m.CmdUfit.tag, "0");
    EXPECT_EQ(f->CmdUfit->text().toStdString(), "U&ltimate Fit");
}

}  // namespace

namespace {

TEST_F(UltimateFitRoad, RunMenuOffersTheItemsOfTheRunTypeCode) {
    QMenu* run = nullptr;
    for (QAction* a : f->menuBar()->actions())
        if (a->text() == "&Run") run = a->menu();
    ASSERT_NE(run, nullptr);
    struct Case {
        Int16 code;
        const char* enabledFit;
        const char* disabledFit;
    };
    for (const Case& c : {Case{50, "&Real CF fit", "&Complex CF fit"}, Case{51, "&Complex CF fit", "&Free-ion fit"},
                          Case{55, "&Free-ion fit", "&Real CF fit"}}) {
        calcRun().icalctype = c.code;
        emit run->aboutToShow();
        QAction* on = findByText(run, c.enabledFit);
        QAction* off = findByText(run, c.disabledFit);
        ASSERT_NE(on, nullptr);
        ASSERT_NE(off, nullptr);
        EXPECT_TRUE(on->isEnabled()) << c.code;
        EXPECT_FALSE(off->isEnabled()) << c.code;
    }
    EXPECT_NE(findByText(run, "&Ultimate Fit"), nullptr);
    EXPECT_NE(findByText(run, "&Superposition Model Fit"), nullptr);
}

}  // namespace

namespace {

// A Run with a plain code calculates the levels of the current values and leaves the fitting
// window loaded, with its tables.
TEST_F(UltimateFitRoad, ARunWithAPlainCodeCalculatesAndKeepsTheWindow) {
    CFfitModel& m = f->model();
    for (Int16 code : {Int16(0), Int16(5)}) {
        SCOPED_TRACE(code);
        calcRun().icalctype = code;
        const int rows = m.Grid2.rows();
        m.Grid2.setText(2, egrid::Calc, "stale");
        calcRun().levelrecords.clear();
        f->cmdRun->click();
        ASSERT_TRUE(CFfitForm::loaded());
        EXPECT_EQ(CFfitForm::instance(), f);
        EXPECT_EQ(calcRun().icalctype % 10, code);  // the refresh makes a plain code a fit code of its kind
        EXPECT_GT(calcRun().nstates(), 0);
        EXPECT_EQ(m.Grid2.rows(), rows);
        EXPECT_NE(m.Grid2.text(2, egrid::Calc), "stale");
        EXPECT_TRUE(m.Grid2.isNumber(2, egrid::Calc));
    }
}

// A Run that leaves the energies out of date (neither "Automatic &update" nor "&Store
// additional properties") paints "Update SV" light green; a Run that recalculates does not,
// and the next command that resets the button colours (here AutoMatch) takes the green away.
TEST_F(UltimateFitRoad, UpdateSVIsLightGreenAfterARunThatLeftTheEnergiesOutOfDate) {
    CFfitModel& m = f->model();
    ASSERT_NE(f->cmdRun, nullptr);
    ASSERT_NE(f->cmdupdatesv, nullptr);
    const QString green = "rgb(128,255,128)";
    struct Case {
        bool autoUpdate, storeProperties, green;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.autoUpdate) + std::to_string(c.storeProperties));
        calcRun().icalctype = 10;
        m.mnuoptionsautoupdate.checked = c.autoUpdate;
        m.mnustoreaddproperties.checked = c.storeProperties;
        f->cmdRun->click();
        EXPECT_NE(book.book.text().find("******** Results of Fitting - iteration # "), std::string::npos);
        EXPECT_EQ(f->cmdupdatesv->styleSheet().contains(green), c.green) << f->cmdupdatesv->styleSheet().toStdString();
        EXPECT_EQ(m.cmdupdatesv.backColor.has_value(), c.green);
        if (c.green) { EXPECT_FALSE(m.Grid1.isNumber(calcRun().nPar + 2, 4)); }  // the RMS deviation is out of date too
        f->Cmdauto_Click();
        EXPECT_FALSE(f->cmdupdatesv->styleSheet().contains(green));
        EXPECT_FALSE(m.cmdupdatesv.backColor.has_value());
    }
}

}  // namespace

// The verdict stays in the status bar while the user opens the fitting window's menus and
// their submenus to look at them.
TEST_F(UltimateFitRoad, TheVerdictStaysInTheStatusBarWhenAMenuOpens) {
    prompts.script.clear();
    f->CmdUfit->click();
    const std::string verdict = book.book.status();
    ASSERT_EQ(verdict.rfind("Ultimate Fit ", 0), 0u) << verdict;
    std::vector<QMenu*> menus;
    for (QAction* a : f->menuBar()->actions())
        if (a->menu()) menus.push_back(a->menu());
    while (!menus.empty()) {
        QMenu* m = menus.back();
        menus.pop_back();
        SCOPED_TRACE(m->title().toStdString());
        m->popup(QPoint(0, 0));
        QApplication::processEvents();
        for (QAction* a : m->actions()) {
            if (a->isSeparator()) continue;
            m->setActiveAction(a);   // the pointer over the item
            QApplication::processEvents();
            if (a->menu()) menus.push_back(a->menu());
        }
        m->close();
        QApplication::processEvents();
        EXPECT_EQ(book.book.status(), verdict);
    }
}

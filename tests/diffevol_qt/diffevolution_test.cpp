// A synthetic fit through the real windows: the levels of Pr3+ (f^2) at a D3h site from known
// B20, B40, B60; those three moved by 20 %; a seeded differential-evolution run from the
// fitting window's menu recovers them, and Return hands them back to the fitting window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QMenu>
#include <QMdiArea>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTableWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/frmoptions.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "platform/yieldguard.h"
#include "properties/qt/showvector.h"
#include "rmetools/qt/rmecommands.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/runmode.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"
#include "support/settingsweep.h"

namespace fs = std::filesystem;
using namespace diffevol;

namespace {

const double kTrue[4] = {150, -350, -650, 450};  // B20, B40, B60, B66 (cm^-1)

void writePar(const std::string& path, const double b[4]) {
    std::ofstream o(path);
    o << "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\n"
      << "\"Pr3+:LaCl3 {D3h site, synthetic levels}\"\n\"test set\"\n"
      << "Electrostatic ineraction parameters  type =  2 \nEav           0\nF^2           68955\nF^4           50505\n"
      << "F^6           33098\nSpin-orbit    751\nNo. of f-shell Electrons: N = 2\nFold of Symmetry: n = 6\n"
      << "No. of other free-ion parameters =  15 \nAlpha         22.9\nBeta          -674\nGamma         1520\n"
      << "T2            0\nT3            0\nT4            0\nT6            0\nT7            0\nT8            0\n"
      << "M0            1.76\nM2            0.56M0\nM4            0.31M0\nP2            275\nP4            0.5P2\n"
      << "P6            0.1P2\nNo. of crystal field parameters in Wybourne's convention =  4 \n"
      << "2  0  " << b[0] << "\n4  0  " << b[1] << "\n6  0  " << b[2] << "\n6  6  " << b[3] << "\n/IRnotation= 1 /ptgp= 9 \n";
}

using guitest::findAction;

QAction* findInMenuBar(QMainWindow* w, const QString& name) {
    for (QAction* a : w->menuBar()->actions())
        if (a->menu())
            if (QAction* s = findAction(a->menu(), name)) return s;
    return nullptr;
}

struct GatedCommand {
    const char* what;
    std::function<void()> command;
};


class DEFit : public ::testing::Test {
protected:
    // The mode of the session's run, which the fit set-ups of SetUp and the tests set, goes back
    // to what the test found.
    testsupport::Restore<Int16> keptStep{calcRun().fitStep}, keptType{calcRun().icalctype},
        keptStore{calcRun().inputs.storeaddprops};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        if (!fs::exists(fs::current_path() / "RME" / "f2state.lab")) GTEST_SKIP() << "no RME tables beside the program";
        main = guitest::showMainWindow("0");
        installFitMenus();
        // The true levels.
        const std::string par = tmp.filePath("pr.par").toStdString();
        writePar(par, kTrue);
        const bool loaded = inputlink::loadFile(par);
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        ASSERT_TRUE(loaded);
        mnufitrealcf_Click();
        ASSERT_TRUE(CFfitForm::loaded());
        ASSERT_GT(calcRun().nstates(), 40);
        for (int s = 1; s <= calcRun().nstates(); ++s) truth.push_back(calcRun().levelrecords(s).energy - calcRun().levelrecords(1).energy);
        CFfitForm::unloadInstance();
        // The start: B20, B40 and B60 moved by 20 %.
        const double moved[4] = {kTrue[0] * 1.2, kTrue[1] * 1.2, kTrue[2] * 1.2, kTrue[3]};
        const std::string start = tmp.filePath("pr_start.par").toStdString();
        startPar = start;
        writePar(start, moved);
        ASSERT_TRUE(inputlink::loadFile(start));
        mnufitrealcf_Click();
        ASSERT_TRUE(CFfitForm::loaded());
        form = CFfitForm::instance();
        CFfitModel& m = form->model();
        // The start is the file's parameters (Eav fixed at the file's value) with the test's own table.
        const double eav = guitest::emptyTheOpeningTable(form, true);
        ASSERT_EQ(calcRun().parvalues(1), eav);
        prompts.script.clear();
        for (int r = 1; r <= calcRun().nPar; ++r) m.Grid1.setText(r, pgrid::Opt, r > calcRun().nFIP && r <= calcRun().nFIP + 3 ? "1" : "0");
        // Observed: the first state of each of the 30 lowest levels, error 1.
        std::vector<int> states;
        for (int s = 1; s <= calcRun().nstates() && states.size() < 30; s += std::max<int>(1, calcRun().levelrecords(s).ndeg)) states.push_back(s);
        m.Grid2.clearRows(1);
        m.Grid2.setRows(static_cast<int>(states.size()) + 1);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            m.Grid2.setText(r, egrid::Label, "L" + std::to_string(r));
            m.Grid2.setText(r, egrid::Obs, vb::Format(truth[states[i] - 1], "0.000"));
            m.Grid2.setText(r, egrid::Error, "1");
            m.Grid2.setText(r, egrid::State, std::to_string(states[i]));
        }
        m.Grid2.tag = "load";
        m.Grid1.tag = "Edited";
        form->showModel();
    }
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        CFfitForm::unloadInstance();
    }
    // Opens the window from the fitting window's menu and runs a seeded new run.
    // The window opened by Functions > the differential-evolution item of the fitting window.
    diffevolution* openFromMenu() {
        QAction* a = findInMenuBar(form, "mnudecfpfit");
        EXPECT_NE(a, nullptr);
        if (!a) return nullptr;
        a->trigger();
        EXPECT_TRUE(diffevolution::exists());
        return diffevolution::instance();
    }
    diffevolution* runFromMenu(bool nls, bool automatch) {
        diffevolution* w = openFromMenu();
        if (!w) return nullptr;
        EXPECT_EQ(w->windowTitle(), "Differential Evolution - Free-ion and Crystal Field Parameters");
        EXPECT_EQ(calcRun().icalctype % 100 / 10, 2);
        DEWindowModel& d = w->model();
        EXPECT_EQ(d.grid.rows(), 4);
        EXPECT_EQ(d.controls.np, "30");
        d.strategy = 1;  // "New run - current settings"
        d.controls.maxIterations = "100";
        d.controls.err = "0.2";
        d.controls.np = "15";
        d.controls.nls = nls;
        d.controls.automatch = automatch;
        d.controls.seed = "20261215";
        w->showModel();
        w->cmdrun_Click();
        return w;
    }
    void expectRecovered(const diffevol::DEWindowModel& d) {
        for (const auto& sh : prompts.script.shown())
            if (sh.title != "Can't start running yet") ADD_FAILURE() << sh.title << ": " << sh.text;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(calcRun().parvalues(calcRun().nFIP + 1 + j), kTrue[j], 0.01 * std::fabs(kTrue[j])) << "B" << 2 * (j + 1) << "0";
        EXPECT_LT(vb::Val(d.textRms), 1.0);
    }
    // Every command of every window that calculates, fits, changes the mode or unloads a window
    // the differential-evolution run `w` works in.
    std::vector<GatedCommand> commandsOfEveryWindow(diffevolution* w) {
    auto trigger = [](QObject* root, const char* name) {
        return [root, name] {
            QAction* act = root ? root->findChild<QAction*>(name) : nullptr;
            if (!act) ADD_FAILURE() << "no action " << name;
            else act->trigger();
        };
    };
    auto fitAction = [this](const QString& text) {
        return [this, text] {
            QAction* found = nullptr;
            for (QAction* m : form->menuBar()->actions())
                if (m->menu())
                    for (QAction* s : m->menu()->findChildren<QAction*>())
                        if (s->text() == text) found = s;
            if (!found) ADD_FAILURE() << "no fitting-window item " << text.toStdString();
            else found->trigger();
        };
    };
    // The options window with a parameter file and a general output still to be named (its Run
    // would ask for the name) and one batch row; the state window loaded.
    frmOptions* o = frmOptions::instance();
    o->genfilenames(QString::fromStdString(startPar));
    o->cfgeneralfilecheck->setChecked(true);
    o->cfgeneralfiletext->setText("");
    o->bjFlexGrid1->setRowCount(1);
    o->bjFlexGrid1->setItem(0, 0, new QTableWidgetItem(QFileInfo(QString::fromStdString(startPar)).fileName()));
    o->setBatchTag(QFileInfo(QString::fromStdString(startPar)).absolutePath() + "/");
    showvector* sv = showvector::instance();
    // The main window's table tools, as the program's start installs them.
    installRmeMenus(main);
    return {
        {"main window: Real Crystal Field Calculation", trigger(main, "mnuruntarquel")},
        {"main window: Complex Crystal Field Calculation", trigger(main, "mnuruntarquel2")},
        {"main window: Free-ion Calculation", trigger(main, "mnurunfi")},
        {"main window: Main Run", [] { mainrun_Click(); }},
        {"main window: Fit Real Crystal Field", trigger(main, "mnufitrealcf")},
        {"main window: Fit Free-Ion Parameters", trigger(main, "mnufitfreeion")},
        {"input window: Run", [] { runFromInputWindow(); }},
        {"input window: Run with options", [] { runWithOptionsFromInputWindow(0); }},
        {"the run driver itself", [] { runtarquel(0); }},
        {"main window: close (the program's end)", [this] { main->close(); }},
        {"fitting window: Run button", [this] { form->cmdrun_Click(); }},
        {"fitting window: Ultimate Fit", [this] { form->CmdUfit_Click(); }},
        {"fitting window: Least-Squares Real CF fit", fitAction("&Real CF fit")},
        {"fitting window: Real CF calculation", fitAction("&Real CF calculation")},
        {"fitting window: Update statevectors", fitAction("&Update statevectors")},
        {"fitting window: Set fit for all parameters", fitAction("Set fit for all parameters")},
        {"fitting window: differential evolution, free-ion and CF", [] { mnudecfpfit_Click(); }},
        {"fitting window: differential evolution, superposition model", [] { mnudesmfit_Click(); }},
        {"fitting window: unload", [] { CFfitForm::unloadInstance(); }},
        {"this window: Reset", [w] { w->Cmdreset_Click(); }},
        {"this window: Return", [w] { w->Cmdreturn_Click(); }},
        {"this window: Load", [w] { w->Cmdload_Click(); }},
        {"this window: Exit", [w] { w->mnuexit_Click(); }},
        {"this window: unload", [] { diffevolution::unloadInstance(); }},
        {"this window: New Run", [w] { w->mnunewrun_Click(); }},
        {"this window: Re-run", [w] { w->mnurerun_Click(); }},
        {"this window: Apply best set", [w] { w->mnuusebest_Click(); }},
        {"this window: the slider", [w] { w->Slider1->setValue(70); }},
        {"this window: a strategy picked", [w] { emit w->Combo1->activated(3); }},
        {"this window: Close", [w] { w->Cmdclose_Click(); }},
        {"this window: its close box", [w] { w->close(); }},
        {"this window: Ordinary DE", trigger(w, "mnuordinaryde")},
        {"this window: Accelerated DE", trigger(w, "mnuacceleratedde")},
        {"this window: the accelerated scheme's button", [w] { w->Optionde[1]->click(); }},
        {"this window: Auto match of energy states", trigger(w, "mnuautomatch")},
        {"this window: the Auto match box", [w] { w->Checkautomatch->click(); }},
        {"this window: Non-linear Least Squares Fit", trigger(w, "mnunlsfit")},
        {"this window: the NLS Fit box", [w] { w->CheckNLSFit->click(); }},
        {"this window: Normal Dist. for Initialisation", trigger(w, "mnunormaldist")},
        {"this window: the g-factor weighting box", [w] { w->weightedgECheck->click(); }},
        {"main window: Build RME, orthogonal CCF operator", trigger(main, "mnubuildrmeoccf")},
        {"main window: Build RME, zi for Hsoo and Hci", trigger(main, "mnubuildrmzi")},
        {"main window: Build RME, coefficients of fractional parentage", trigger(main, "mnumakecfp")},
        {"main window: Convert RME, spin-spin zi to mk", trigger(main, "mnuconvertss")},
        {"main window: Compare RME, fk", trigger(main, "mnucomparefkRME")},
        {"options window: Run", [o] { o->selectTab(0); o->cmdrun_Click(); }},
        {"options window: Run > Real CF", [o] { o->mnurunrealcf_Click(); }},
        {"options window: Run > Complex CF", [o] { o->mnucomplexCF_Click(); }},
        {"options window: Run > Free-ion", [o] { o->mnurunfreeion_Click(); }},
        {"options window: Run on the batch jobs", [o] { o->selectTab(1); o->cmdrun_Click(); o->selectTab(0); }},
        {"options window: the batch jobs", [o] { o->batchjobs(0); }},
        {"state window: Refresh", [sv] { sv->cmdrefresh_Click(); }},
        {"state window: Refresh Statevector", [sv] { sv->mnurefreshsv->trigger(); }},
        {"state window: Calculate g-factors", [sv] { sv->mnucalculategfactors_Click(); }},
        {"state window: Show Transition Intensities", [sv] { sv->CheckshowMD->setChecked(!sv->CheckshowMD->isChecked()); }},
        {"state window: View > Show MD (w/ EQ) Transition", [sv] { sv->mnushowmd->trigger(); }},
        {"fitting window: AutoMatch", [this] { form->Cmdauto_Click(); }},
        {"fitting window: Update SV", [this] { form->cmdupdatesv_Click(); }},
        {"fitting window: Adopt", [this] { form->cmdadopt_Click(); }},
        {"fitting window: Update Energies", [this] { form->updateenergies_Click(); }},
        {"fitting window: Free-ion and CF parameters fit", fitAction("&Free-ion and CF parameters fit")},
        {"fitting window: Free-ion calculation", fitAction("Free-ion calculation")},
        {"fitting window: Set fit for free-ion parameters only", fitAction("Set fit for free-ion parameters only")},
    };
    }
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    frmMain* main = nullptr;
    CFfitForm* form = nullptr;
    std::vector<double> truth;
    std::string startPar;
    // The session's run: its parameter values and the energies and g values of its states.
    static std::vector<double> runValues() {
        std::vector<double> v;
        for (int p = 1; p <= calcRun().nPar; ++p) v.push_back(calcRun().parvalues(p));
        return v;
    }
    // Every cell of a table, row by row.
    static std::string tableText(const FitTable& t) {
        std::string all;
        for (int r = 0; r < t.rows(); ++r)
            for (int c = 0; c < t.cols(); ++c) all += t.text(r, c) + "|";
        return all;
    }
    // The State# of rows 2/3 and 12/13 swapped, AutoMatch ticked, at most 8 iterations: a road
    // whose matching mends the rows and refits from the start values.
    void swapTwoPairsUnderAutoMatch(CFfitModel& m) {
        m.mnuoptionsautomatch.checked = true;
        m.mnuoptionsmaxiteration.tag = "8";
        for (const auto& [a, b] : {std::pair{2, 3}, std::pair{12, 13}}) {
            const std::string sa = m.Grid2.text(a, egrid::State), sb = m.Grid2.text(b, egrid::State);
            m.Grid2.setText(a, egrid::State, sb);
            m.Grid2.setText(b, egrid::State, sa);
        }
        form->showModel();
    }
    static std::vector<double> runEnergies() {
        std::vector<double> v;
        for (int i = 1; i <= calcRun().nstates(); ++i) {
            const levelRecord& l = calcRun().levelrecords(i);
            v.insert(v.end(), {l.energy, l.gz, l.gx, l.gy, l.gz1, l.gz2});
        }
        return v;
    }
};

}  // namespace

TEST_F(DEFit, SeededRunRecoversTheCrystalFieldAndReturnsIt) {
    diffevolution* w = runFromMenu(false, false);
    ASSERT_NE(w, nullptr);
    const DEWindowModel& d = w->model();
    EXPECT_EQ(d.frame2, "Final Results");
    expectRecovered(d);
    CFfitModel& m = form->model();
    const std::string before = m.Grid1.text(calcRun().nFIP + 1, pgrid::Final);
    w->Cmdreturn_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(m.Grid1.text(calcRun().nFIP + 1, pgrid::Previous), before);
    EXPECT_NEAR(vb::Val(m.Grid1.text(calcRun().nFIP + 1, pgrid::Final)), kTrue[0], 1.5);
    EXPECT_EQ(m.tag, "Edited");
}

TEST_F(DEFit, WithTheLeastSquaresStepAndAutoMatch) {
    diffevolution* w = runFromMenu(true, true);
    ASSERT_NE(w, nullptr);
    expectRecovered(w->model());
}

TEST_F(DEFit, StopRequestRetryGoesOnCancelLeavesTheBestSet) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    d.strategy = 1;
    d.controls.maxIterations = "1";
    d.controls.seed = "7";
    w->showModel();
    // Max Iteration 1: one generation, the box then reads 2.
    w->cmdrun_Click();
    EXPECT_EQ(d.textIteration, "2");
    // A stop request at the first check: Retry goes on to the end.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Retry);
    d.runTag = "1";
    d.controls.maxIterations = "2";
    w->showModel();
    // The Tag is cleared as every run starts; a key on the button during the run sets it.
    QTimer::singleShot(0, [w] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(w->cmdrun, &key);
    });
    w->cmdrun_Click();
    EXPECT_EQ(d.frame2, "Final Results");
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "DE Interrupted");
    EXPECT_EQ(prompts.script.shown().front().text, "Continue or Cancel DE iteration");
    // Its buttons say what they do: Continue (answering Retry) and Cancel.
    EXPECT_EQ(prompts.script.shown().front().buttons, platform::Buttons::ContinueCancel);
    // Cancel: the run ends at once, the fit state holds the best set of the last generation.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::OK);  // the refusal below
    prompts.script.pushAnswer(platform::Answer::Cancel);
    const std::string nameBefore = d.grid.text(1, dgrid::Name);
    QTimer::singleShot(0, [w] {
        w->model().grid.setText(1, dgrid::Name, "kept");
        w->Cmdreset_Click();  // refused while the run yields
        w->model().runTag = "1";
    });
    d.controls.maxIterations = "50";
    w->showModel();
    w->cmdrun_Click();
    bool asked = false;
    for (const auto& s : prompts.script.shown())
        if (s.title == "DE Interrupted") asked = true;
    EXPECT_TRUE(asked);
    bool refused = false;
    for (const auto& sh : prompts.script.shown())
        if (sh.text == kRunInProgress) refused = true;
    EXPECT_TRUE(refused);
    EXPECT_EQ(d.grid.text(1, dgrid::Name), "kept");
    (void)nameBefore;
    EXPECT_EQ(d.runCaption, "&Run");
    for (int j = 1; j <= d.state.ND; ++j) EXPECT_EQ(calcRun().parvalues(fitSet().freeParIndex(j)), d.state.best[j]);
}

// The "DE Interrupted" box answered Cancel before the run's first generation ends, while the
// population is drawn (NP 30: the first check at the 20th member) or in the first generation
// (NP 15: the first check at its first member): the run's mode, values, the energies and g
// values of its states, the fit set and the fitting window's tables are as the run found
// them. Cancelled after a generation, the run keeps the best set of that generation.
TEST_F(DEFit, CancelledBeforeItsFirstGenerationTheRunIsAsFound) {
    struct Case {
        const char* what;
        const char* np;
        bool afterAGeneration;
    } cases[] = {
        {"while the population is drawn", "30", false},
        {"in the first generation", "15", false},
        {"after the first generation", "15", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        diffevolution* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        d.strategy = 1;
        d.controls.maxIterations = "50";
        d.controls.np = c.np;
        d.controls.seed = "7";
        w->showModel();
        // The run's values other than the fitting window's: a run that starts takes the window's.
        calcRun().parvalues(fitSet().freeParIndex(1)) += 3.0;
        CFfitModel& m = form->model();
        auto tables = [&m] {
            std::string t;
            for (const FitTable* g : {&m.Grid1, &m.Grid2, &m.gridg}) {
                for (int r = 0; r < g->rows(); ++r)
                    for (int col = 0; col < g->cols(); ++col) t += g->text(r, col) + "|";
                t += "\n";
            }
            return t + m.tag;
        };
        auto fitSetSeen = [] {
            std::vector<double> v = {double(fitSet().nfitpar), double(fitSet().nfixedpar), double(fitSet().ncfpar),
                                     double(fitSet().nobsrows)};
            for (int i = fitSet().smpar.lbound(); i <= fitSet().smpar.ubound(); ++i) v.push_back(fitSet().smpar(i));
            return v;
        };
        const RunMode mode = RunMode::of(calcRun());
        const std::vector<double> values = runValues(), energies = runEnergies(), fset = fitSetSeen();
        const std::string found = tables();
        prompts.script.clear();
        prompts.script.pushAnswer(platform::Answer::Cancel);
        // The stop request comes at the first check, or at the first after a generation ended.
        int waits = 0;
        std::function<void()> ask = [&] {
            if (c.afterAGeneration && w->model().textIteration == "0" && ++waits < 100000) QTimer::singleShot(0, ask);
            else w->model().runTag = "1";
        };
        QTimer::singleShot(0, ask);
        w->cmdrun_Click();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().back().title, "DE Interrupted");
        EXPECT_EQ(d.runCaption, "&Run");
        if (!c.afterAGeneration) {
            EXPECT_EQ(d.textIteration, "0");
            EXPECT_EQ(RunMode::of(calcRun()), mode);
            EXPECT_EQ(runValues(), values);
            EXPECT_EQ(runEnergies(), energies);
            EXPECT_EQ(fitSetSeen(), fset);
            EXPECT_EQ(tables(), found);
        } else {
            EXPECT_NE(d.textIteration, "0");
            EXPECT_NE(runValues(), values);
            for (int j = 1; j <= d.state.ND; ++j)
                EXPECT_EQ(calcRun().parvalues(fitSet().freeParIndex(j)), d.state.best[j]);
        }
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}

TEST_F(DEFit, SettingsSaveAndLoadThroughTheWindow) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    d.controls.accelerated = true;
    d.controls.automatch = true;
    d.controls.np = "45";
    w->showModel();
    const QString file = tmp.filePath("de.txt");
    dialogs.script.files.push_back(file);
    w->Cmdsave_Click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(d.grid.tag, "saved");
    d.controls = DEControls{};
    d.grid.setText(2, dgrid::Initial, "999");
    w->showModel();
    dialogs.script.files.push_back(file);
    w->Cmdload_Click();
    EXPECT_TRUE(w->Optionde[1]->isChecked());
    EXPECT_TRUE(w->mnuacceleratedde->isChecked());
    EXPECT_TRUE(w->Checkautomatch->isChecked());
    EXPECT_EQ(w->TextNP->text(), "45");
    EXPECT_NE(d.grid.text(2, dgrid::Initial), "999");
    EXPECT_EQ(w->Combo1->currentIndex(), 1);
}

// The window's menus among the others: the fitting window's one Run menu carries the
// differential-evolution submenu after its own items, and this window's Edit menu the tool
// windows' Copy, Cut and Paste.
TEST_F(DEFit, MenusMeetTheFittingWindowAndTheCommonCommands) {
    int runMenus = 0;
    QMenu* run = nullptr;
    for (QAction* a : form->menuBar()->actions())
        if (a->menu() && a->text() == "&Run") ++runMenus, run = a->menu();
    ASSERT_EQ(runMenus, 1);
    QStringList items;
    for (QAction* a : run->actions()) items << a->text();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.front(), "&Least-Squares Method");
    EXPECT_EQ(items.back(), "&Differential Evolution");
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    QMenu* edit = w->findChild<QMenu*>("mnuedit");
    ASSERT_NE(edit, nullptr);
    QStringList e;
    for (QAction* a : edit->actions())
        if (!a->isSeparator()) e << a->text();
    EXPECT_EQ(e, (QStringList{"&Copy", "C&ut", "&Paste"}));
}

// While a run yields, the commands of every window that would start a calculation or a fit
// step, or unload the fitting window or this one, are refused with one message and change
// nothing; the Run button's stop request still works.
TEST_F(DEFit, CommandsThatWouldDisturbAYieldingRunAreRefused) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    d.strategy = 1;
    d.controls.maxIterations = "50";
    d.controls.seed = "11";
    w->showModel();
    const std::vector<GatedCommand> rows = commandsOfEveryWindow(w);
    struct Before {
        Int16 type, step;
        long states;
        std::string fitted, tag, slider;
        int strategy;
        std::uint64_t published;
        std::vector<double> values, energies;
        bool automatch, nls, accelerated, normal, weighted;
    };
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_EQ(platform::yieldingRunMessage(), kRunInProgress);
        for (const GatedCommand& r : rows) {
            prompts.script.clear();
            const Before b{calcRun().icalctype, calcRun().fitStep, calcRun().nstates(), form->model().Grid1.text(calcRun().nFIP + 1, pgrid::Final),
                           form->model().tag, std::to_string(w->Slider1->value()), w->Combo1->currentIndex(),
                           session().publishedRuns, runValues(), runEnergies(),
                           w->Checkautomatch->isChecked(), w->CheckNLSFit->isChecked(), w->Optionde[1]->isChecked(),
                           w->Checkbestinit->isChecked(), w->weightedgECheck->isChecked()};
            r.command();
            const auto& shown = prompts.script.shown();
            ASSERT_EQ(shown.size(), 1u) << r.what;
            EXPECT_EQ(shown.front().text, kRunInProgress) << r.what;
            // The refusal says how to end the run: the Stop of the window that runs it.
            EXPECT_NE(shown.front().text.find("press Stop (or Esc) in the Differential Evolution window"), std::string::npos)
                << shown.front().text;
            EXPECT_EQ(calcRun().icalctype, b.type) << r.what;
            EXPECT_EQ(calcRun().fitStep, b.step) << r.what;
            EXPECT_EQ(calcRun().nstates(), b.states) << r.what;
            EXPECT_TRUE(CFfitForm::loaded() && CFfitForm::instance() == form) << r.what;
            EXPECT_EQ(form->model().Grid1.text(calcRun().nFIP + 1, pgrid::Final), b.fitted) << r.what;
            EXPECT_TRUE(diffevolution::exists() && diffevolution::instance() == w) << r.what;
            EXPECT_TRUE(main->isVisible()) << r.what;
            EXPECT_EQ(std::to_string(w->Slider1->value()), b.slider) << r.what;
            EXPECT_EQ(w->Combo1->currentIndex(), b.strategy) << r.what;
            EXPECT_TRUE(w->isVisible()) << r.what << ": the window of the run and its Stop button stay in sight";
            EXPECT_EQ(w->Checkautomatch->isChecked(), b.automatch) << r.what;
            EXPECT_EQ(w->CheckNLSFit->isChecked(), b.nls) << r.what;
            EXPECT_EQ(w->Optionde[1]->isChecked(), b.accelerated) << r.what;
            EXPECT_EQ(w->mnuautomatch->isChecked(), b.automatch) << r.what;
            EXPECT_EQ(w->mnunlsfit->isChecked(), b.nls) << r.what;
            EXPECT_EQ(w->mnuacceleratedde->isChecked(), b.accelerated) << r.what;
            EXPECT_EQ(w->Checkbestinit->isChecked(), b.normal) << r.what;
            EXPECT_EQ(w->weightedgECheck->isChecked(), b.weighted) << r.what;
            EXPECT_EQ(w->model().runCaption, "Stop") << r.what;
            EXPECT_EQ(session().publishedRuns, b.published) << r.what << ": no run published";
            EXPECT_EQ(runValues(), b.values) << r.what;
            EXPECT_EQ(runEnergies(), b.energies) << r.what;
        }
        // Saving the settings starts nothing and is not refused; Stop works: Cancel ends the run.
        prompts.script.clear();
        dialogs.script.files.push_back(tmp.filePath("during.txt"));
        w->Cmdsave_Click();
        EXPECT_TRUE(prompts.script.shown().empty());
        EXPECT_TRUE(QFile::exists(tmp.filePath("during.txt")));
        prompts.script.pushAnswer(platform::Answer::Cancel);
        w->cmdrun_Click();
        EXPECT_EQ(w->model().runTag, "1");
    });
    w->cmdrun_Click();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
    EXPECT_EQ(d.runCaption, "&Run");
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "DE Interrupted");
    // After the run the same commands are accepted again: a calculation runs.
    prompts.script.clear();
    EXPECT_EQ(runtarquel(static_cast<Int16>(calcRun().icalctype % 10)), rundriver::RunStatus::Completed);
}

// The commands of every window refused during the yields of a seeded run leave it to end as
// the same run ends undisturbed: the same best set, deviations and parameter values, and no
// message but the refusals.
TEST_F(DEFit, ARunWhoseYieldsRefusedCommandsEndsAsItWouldHave) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    const std::vector<GatedCommand> rows = commandsOfEveryWindow(w);
    struct End {
        std::vector<double> best, values;
        std::string rms, wssd, frame;
    };
    auto seededRun = [&](bool disturbed) {
        d.strategy = 1;
        d.controls.maxIterations = "3";
        d.controls.seed = "11";
        w->showModel();
        prompts.script.clear();
        int refusals = 0;
        if (disturbed)
            QTimer::singleShot(0, [&] {
                for (const GatedCommand& r : rows) {
                    const std::size_t before = prompts.script.shown().size();
                    r.command();
                    EXPECT_EQ(prompts.script.shown().size(), before + 1) << r.what;
                    ++refusals;
                }
            });
        w->cmdrun_Click();
        EXPECT_EQ(refusals, disturbed ? static_cast<int>(rows.size()) : 0);
        for (const auto& sh : prompts.script.shown())
            EXPECT_EQ(sh.text, kRunInProgress) << sh.title << ": " << sh.text;
        return End{d.state.best, runValues(), d.textRms, d.textWssd, d.frame2};
    };
    const End undisturbed = seededRun(false);
    ASSERT_EQ(undisturbed.frame, "Final Results");
    const End disturbed = seededRun(true);
    EXPECT_EQ(disturbed.frame, undisturbed.frame);
    EXPECT_EQ(disturbed.best, undisturbed.best);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.rms, undisturbed.rms);
    EXPECT_EQ(disturbed.wssd, undisturbed.wssd);
}

// While an ultimate fit of the fitting window yields, the commands of every window (the
// differential-evolution window open beside it) are refused with the fit's one message and
// change nothing; the fit ends bit for bit as the same fit whose yields nobody disturbed.
// Its own button, which then reads "Stop", is its stop request and is served.
TEST_F(DEFit, EveryCommandIsRefusedWhileAnUltimateFitYields) {
    const RunMode fitMode = RunMode::of(calcRun());
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    // The window of the other run stays open; the fit is the fitting window's own.
    runmode::enter(calcRun(), fitMode);
    std::vector<GatedCommand> rows;
    for (GatedCommand& r : commandsOfEveryWindow(w))
        if (std::string(r.what) != "fitting window: Ultimate Fit") rows.push_back(std::move(r));
    form->model().mnuoptionsmaxiteration.tag = "3";
    const CalcRun startRun = calcRun();
    const FitSet startFit = fitSet();
    const CFfitModel startTables = form->model();
    struct Before {
        RunMode mode;
        std::uint64_t published;
        std::vector<double> values, energies;
        std::string parameters, energyTable;
    };
    struct End {
        std::vector<double> values, energies;
        std::string parameters, energyTable;
        std::vector<std::string> boxes;
    };
    auto ultimateFit = [&](bool disturbed) {
        calcRun() = startRun;
        fitSet() = startFit;
        form->model() = startTables;
        form->showModel();
        prompts.script.clear();
        int yields = 0;
        if (disturbed)
            QTimer::singleShot(0, [&] {
                ++yields;
                EXPECT_EQ(platform::yieldingRunMessage(), fitting::kUltimateFitInProgress);
                EXPECT_EQ(form->model().CmdUfit.caption, "Stop");
                for (const GatedCommand& r : rows) {
                    const std::size_t shownBefore = prompts.script.shown().size();
                    const Before b{RunMode::of(calcRun()), session().publishedRuns, runValues(), runEnergies(),
                                   tableText(form->model().Grid1), tableText(form->model().Grid2)};
                    r.command();
                    const auto& shown = prompts.script.shown();
                    ASSERT_EQ(shown.size(), shownBefore + 1) << r.what;
                    EXPECT_EQ(shown.back().text, fitting::kUltimateFitInProgress) << r.what;
                    EXPECT_EQ(shown.back().title, "Ultimate Fit") << r.what;
                    EXPECT_EQ(RunMode::of(calcRun()), b.mode) << r.what;
                    EXPECT_EQ(session().publishedRuns, b.published) << r.what << ": no run published";
                    EXPECT_EQ(runValues(), b.values) << r.what;
                    EXPECT_EQ(runEnergies(), b.energies) << r.what;
                    EXPECT_EQ(tableText(form->model().Grid1), b.parameters) << r.what;
                    EXPECT_EQ(tableText(form->model().Grid2), b.energyTable) << r.what;
                    EXPECT_TRUE(CFfitForm::loaded() && CFfitForm::instance() == form) << r.what;
                    EXPECT_TRUE(diffevolution::exists() && diffevolution::instance() == w) << r.what;
                    EXPECT_TRUE(main->isVisible()) << r.what;
                    EXPECT_EQ(form->model().CmdUfit.tag, "1") << r.what << ": no stop request";
                }
            });
        form->CmdUfit_Click();
        EXPECT_EQ(yields, disturbed ? 1 : 0);
        // The fit's own boxes, the refusals left out.
        std::vector<std::string> boxes;
        std::size_t refusals = 0;
        for (const auto& sh : prompts.script.shown())
            if (sh.text != fitting::kUltimateFitInProgress) boxes.push_back(sh.title + ": " + sh.text);
            else ++refusals;
        EXPECT_EQ(refusals, disturbed ? rows.size() : 0u) << "the fit's own work is never refused";
        return End{runValues(), runEnergies(), tableText(form->model().Grid1), tableText(form->model().Grid2), boxes};
    };
    const End undisturbed = ultimateFit(false);
    const End disturbed = ultimateFit(true);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.energies, undisturbed.energies);
    EXPECT_EQ(disturbed.parameters, undisturbed.parameters);
    EXPECT_EQ(disturbed.energyTable, undisturbed.energyTable);
    EXPECT_EQ(disturbed.boxes, undisturbed.boxes);
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
    // The stop request: the fit's own button in its first yield ends it after that pass.
    calcRun() = startRun;
    fitSet() = startFit;
    form->model() = startTables;
    form->model().mnuoptionsmaxiteration.tag = "10";
    form->showModel();
    prompts.script.clear();
    int yields = 0;
    QTimer::singleShot(0, [&] {
        ++yields;
        form->CmdUfit_Click();
        EXPECT_EQ(form->model().CmdUfit.tag, "0");
    });
    form->CmdUfit_Click();
    EXPECT_EQ(yields, 1);
    for (const auto& sh : prompts.script.shown()) EXPECT_NE(sh.text, fitting::kUltimateFitInProgress);
    EXPECT_EQ(form->model().CmdUfit.caption, "U&ltimate Fit");
}

// An ultimate fit with AutoMatch ticked and two pairs of State# swapped settles the matching and
// then fits the settled assignment again from the start values: every one of its yields, those
// of that refit too, holds the fit's yielding run. Fired in each yield, the options window's Run,
// the differential-evolution set-up, the fitting window's Run and its Ultimate Fit button (where
// it does not read "Stop") are refused with the fit's message, and the fit ends bit for bit as
// the same fit undisturbed.
TEST_F(DEFit, EveryYieldOfAnUltimateFitAndItsRefitHoldsTheGate) {
    const RunMode fitMode = RunMode::of(calcRun());
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    runmode::enter(calcRun(), fitMode);
    std::vector<GatedCommand> rows;
    for (GatedCommand& r : commandsOfEveryWindow(w)) {
        const std::string what = r.what;
        if (what == "options window: Run" || what == "fitting window: differential evolution, free-ion and CF" ||
            what == "fitting window: Run button" || what == "fitting window: Ultimate Fit")
            rows.push_back(std::move(r));
    }
    ASSERT_EQ(rows.size(), 4u);
    CFfitModel& m = form->model();
    swapTwoPairsUnderAutoMatch(m);
    const CalcRun startRun = calcRun();
    const FitSet startFit = fitSet();
    const CFfitModel startTables = form->model();
    struct End {
        std::vector<double> values, energies;
        std::string parameters, energyTable, log;
    };
    const std::string refitLine = "Refit of the assignment from the start values";
    auto ultimateFit = [&](bool disturbed, int& yields, int& refitYields) {
        ScopedMemoryLogBook book;
        calcRun() = startRun;
        fitSet() = startFit;
        form->model() = startTables;
        form->showModel();
        prompts.script.clear();
        yields = refitYields = 0;
        QTimer everyYield;
        everyYield.setInterval(0);
        QObject::connect(&everyYield, &QTimer::timeout, [&] {
            ++yields;
            const bool inRefit = book.book.text().find(refitLine) != std::string::npos;
            if (inRefit) ++refitYields;
            EXPECT_EQ(platform::yieldingRunMessage(), fitting::kUltimateFitInProgress) << "yield " << yields;
            if (!disturbed) return;
            for (const GatedCommand& r : rows) {
                if (std::string(r.what) == "fitting window: Ultimate Fit" && form->model().CmdUfit.caption == "Stop")
                    continue;  // its stop request, no command
                const std::size_t shownBefore = prompts.script.shown().size();
                const RunMode mode = RunMode::of(calcRun());
                const std::uint64_t published = session().publishedRuns;
                const std::vector<double> values = runValues();
                r.command();
                const auto& shown = prompts.script.shown();
                ASSERT_EQ(shown.size(), shownBefore + 1) << r.what << (inRefit ? " in the refit" : "");
                EXPECT_EQ(shown.back().text, fitting::kUltimateFitInProgress) << r.what;
                EXPECT_EQ(RunMode::of(calcRun()), mode) << r.what;
                EXPECT_EQ(session().publishedRuns, published) << r.what;
                EXPECT_EQ(runValues(), values) << r.what;
            }
        });
        everyYield.start();
        form->CmdUfit_Click();
        everyYield.stop();
        return End{runValues(), runEnergies(), tableText(form->model().Grid1), tableText(form->model().Grid2),
                   book.book.text()};
    };
    int yields = 0, refitYields = 0;
    const End undisturbed = ultimateFit(false, yields, refitYields);
    ASSERT_NE(undisturbed.log.find(refitLine), std::string::npos) << "the fit refits from the start values";
    EXPECT_GT(refitYields, 0) << "the refit yields";
    const int undisturbedYields = yields;
    const End disturbed = ultimateFit(true, yields, refitYields);
    // The timer fires once in a yield as a rule, but the event loop may fold two of its fires into
    // one where the refusals of a yield take their time: the road is judged by the run's end below.
    EXPECT_NEAR(yields, undisturbedYields, 1);
    EXPECT_GT(refitYields, 0);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.energies, undisturbed.energies);
    EXPECT_EQ(disturbed.parameters, undisturbed.parameters);
    EXPECT_EQ(disturbed.energyTable, undisturbed.energyTable);
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
}

// While an ultimate fit yields, the user's input reaches no widget of any window but the fit's
// Stop: a click, a double click, a typed letter, Space and the wheel, sent to every button, box,
// text field, slider and grid of the fitting, differential-evolution, options and main windows
// (found in the windows as they stand), change nothing and start nothing; a click on Stop is
// the stop request, served.
TEST_F(DEFit, AYieldKeepsTheUsersInputFromEveryWidgetButStop) {
    const RunMode fitMode = RunMode::of(calcRun());
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    runmode::enter(calcRun(), fitMode);
    form->model().mnuoptionsmaxiteration.tag = "10";
    form->showModel();
    frmOptions* o = frmOptions::instance();
    QPushButton* stop = form->findChild<QPushButton*>("CmdUfit");
    ASSERT_NE(stop, nullptr);
    int emitted = 0;
    auto stateOf = [](QWidget* x) -> std::string {
        if (auto* b = qobject_cast<QAbstractButton*>(x)) return b->isChecked() ? "on" : "off";
        if (auto* e = qobject_cast<QLineEdit*>(x)) return e->text().toStdString();
        if (auto* c = qobject_cast<QComboBox*>(x)) return std::to_string(c->currentIndex());
        if (auto* sl = qobject_cast<QSlider*>(x)) return std::to_string(sl->value());
        if (auto* t = qobject_cast<QTableWidget*>(x)) {
            std::string all = std::to_string(t->currentRow()) + "," + std::to_string(t->currentColumn());
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (QTableWidgetItem* i = t->item(r, c)) all += "|" + i->text().toStdString();
            return all;
        }
        return "";
    };
    std::vector<QWidget*> widgets;
    for (QWidget* top : std::initializer_list<QWidget*>{form, w, o, main})
        for (QWidget* x : top->findChildren<QWidget*>()) {
            if (x == stop || !(qobject_cast<QAbstractButton*>(x) || qobject_cast<QLineEdit*>(x) ||
                               qobject_cast<QComboBox*>(x) || qobject_cast<QSlider*>(x) || qobject_cast<QTableWidget*>(x)))
                continue;
            // A modal box (a window's About box, opened by an earlier test or by help meanwhile)
            // takes its own input during a yield: what it asks is answered, as the filter says.
            if (auto* d = qobject_cast<QDialog*>(x->window()); d && d->isModal()) continue;
            widgets.push_back(x);
            if (auto* b = qobject_cast<QAbstractButton*>(x)) QObject::connect(b, &QAbstractButton::clicked, [&] { ++emitted; });
            if (auto* c = qobject_cast<QComboBox*>(x)) QObject::connect(c, &QComboBox::activated, [&] { ++emitted; });
            if (auto* e = qobject_cast<QLineEdit*>(x)) QObject::connect(e, &QLineEdit::textEdited, [&] { ++emitted; });
        }
    ASSERT_GT(widgets.size(), 40u);
    auto send = [](QWidget* x) {
        const QPointF at(x->width() / 2.0, x->height() / 2.0), global = x->mapToGlobal(at);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, at, global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QApplication::sendEvent(x, &e);
        }
        for (const auto& [key, text] : {std::pair{Qt::Key_X, QString("x")}, std::pair{Qt::Key_Space, QString(" ")},
                                        std::pair{Qt::Key_Down, QString()}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text), release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(x, &press);
            QApplication::sendEvent(x, &release);
        }
        QWheelEvent wheel(QPointF(1, 1), x->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(x, &wheel);
    };
    int yields = 0;
    std::vector<std::string> changed;
    QTimer::singleShot(0, [&] {
        ++yields;
        ASSERT_EQ(form->model().CmdUfit.caption, "Stop");
        for (QWidget* x : widgets) {
            const std::string before = stateOf(x);
            const int emittedBefore = emitted;
            send(x);
            if (stateOf(x) != before || emitted != emittedBefore)
                changed.push_back(x->window()->windowTitle().toStdString() + ": " + x->metaObject()->className() + " " +
                                  x->objectName().toStdString());
        }
        EXPECT_EQ(form->model().CmdUfit.tag, "1") << "no stop request";
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(stop->width() / 2.0, stop->height() / 2.0),
                          stop->mapToGlobal(QPointF(stop->width() / 2.0, stop->height() / 2.0)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, press.position(), press.globalPosition(), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(stop, &press);
        QApplication::sendEvent(stop, &release);
        EXPECT_EQ(form->model().CmdUfit.tag, "0") << "Stop pressed is the stop request";
    });
    form->CmdUfit_Click();
    EXPECT_EQ(yields, 1);
    std::string list;
    for (const std::string& c : changed) list += "\n  " + c;
    EXPECT_TRUE(changed.empty()) << changed.size() << " widgets took the user's input while the fit yielded:" << list;
    EXPECT_EQ(form->model().CmdUfit.caption, "U&ltimate Fit");
}

// A run with nothing to judge its trials by (no observed level; g-factors in the fit without a
// g row) ends with one message and leaves the parameter values as they were.
TEST_F(DEFit, NothingToJudgeEndsTheRunWithOneMessage) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    struct Case {
        const char* what;
        bool noLevels, gWithoutRows;
        const char* text;
    } cases[] = {
        {"no observed level", true, false, "There is no observed energy level with a calculated state to judge the trial by."},
        {"g-factors without a g row", false, true,
         "g-factors take part in the fit, but the g-factor table holds no observed g value."},
    };
    for (const Case& c : cases) {
        const Int16 keepRows = fitSet().nobsrows;
        if (c.noLevels) fitSet().nobsrows = 0;
        if (c.gWithoutRows) {
            fitSet().gfitflag = -1;
            fitSet().nObsG = 0;
        }
        std::vector<double> before;
        for (int p = 1; p <= calcRun().nPar; ++p) before.push_back(calcRun().parvalues(p));
        d.strategy = 1;
        d.controls.seed = "3";
        w->showModel();
        prompts.script.clear();
        w->cmdrun_Click();
        const auto& shown = prompts.script.shown();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, c.text) << c.what;
        EXPECT_EQ(shown[0].title, "Error in running Differential Evolution") << c.what;
        for (int p = 1; p <= calcRun().nPar; ++p) EXPECT_EQ(calcRun().parvalues(p), before[p - 1]) << c.what << " row " << p;
        EXPECT_EQ(d.runCaption, "&Run") << c.what;
        EXPECT_TRUE(platform::yieldingRunMessage().empty());
        fitSet().nobsrows = keepRows;
        fitSet().gfitflag = 0;
    }
}

// Save: a file that cannot be written is named, the old file and the grid's Tag stay. Load: a
// file of another set fills the rows of the same name and names the others once.
TEST_F(DEFit, SettingsFilesThatFailOrBelongToAnotherSet) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    const std::string tagBefore = d.grid.tag;
    dialogs.script.files.push_back(tmp.filePath("no such folder/de.txt"));
    prompts.script.clear();
    w->Cmdsave_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(d.grid.tag, tagBefore);
    const QString file = tmp.filePath("de.txt");
    dialogs.script.files.push_back(file);
    w->Cmdsave_Click();
    EXPECT_EQ(d.grid.tag, "saved");
    // The same file with its second row renamed, and an extra row of another parameter.
    std::ifstream in(file.toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    in.close();
    ASSERT_GE(lines.size(), 12u + 6u);
    // Eleven control lines and the seed line, then a name line and a values line per row.
    const std::string second = lines[14];
    lines[14] = "B99";
    lines.push_back("B77");
    lines.push_back("1 2 3");
    {
        std::ofstream out(file.toStdString());
        for (const std::string& l : lines) out << l << "\n";
    }
    d.grid.setText(1, dgrid::Initial, "999");
    d.grid.setText(2, dgrid::Initial, "888");
    w->showModel();
    dialogs.script.files.push_back(file);
    prompts.script.clear();
    w->Cmdload_Click();
    EXPECT_NE(d.grid.text(1, dgrid::Initial), "999");  // matching row filled
    EXPECT_EQ(d.grid.text(2, dgrid::Initial), "888");  // its name is not in the file
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("B99"), std::string::npos);
    EXPECT_NE(prompts.script.shown()[0].text.find("B77"), std::string::npos);
    EXPECT_EQ(prompts.script.shown()[0].text.find(second), std::string::npos);
}

// The least-squares path without a fit set builds it by the fit control's own rules (a free
// row's link names its position among the free parameters); without a free row it says so
// and calculates nothing.
TEST_F(DEFit, TheLeastSquaresPathBuildsAMissingFitSet) {
    QAction* a = findInMenuBar(form, "mnudecfpfit");
    ASSERT_NE(a, nullptr);
    a->trigger();
    CFfitModel& m = form->model();
    int calculations = 0;
    ObjectiveContext ctx;
    ctx.fit = &m;
    ctx.nls = true;
    ctx.runCalculation = [&](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
        ++calculations;
        return runmode::inMode(run, modeOf(req),
                               [&] { return runtarquel(static_cast<Int16>(req.kind)) == rundriver::RunStatus::Completed; });
    };
    fitSet().freeParIndex.redim(0, calcRun().nPar + 6);
    fitSet().nfitpar = 0;
    fitSet().obsstate.redim(0, fitSet().nobsrows);
    prompts.script.clear();
    double aw = -1, av = -1;
    setupcffitquick(fitSet(), calcRun(), ctx, 0, aw, av);
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
    ASSERT_EQ(fitSet().nfitpar, 3);
    for (int h = 1; h <= 3; ++h) {
        EXPECT_EQ(fitSet().freeParIndex(h), calcRun().nFIP + h);
        EXPECT_EQ(fitSet().parLink(calcRun().nFIP + h).ifitpar, h);
    }
    EXPECT_EQ(fitSet().nobsrows, 30);
    EXPECT_EQ(calculations, 2);
    EXPECT_GE(aw, 0.0);
    EXPECT_GE(av, 0.0);
    // No free row.
    for (int r = 1; r <= calcRun().nPar; ++r) m.Grid1.setText(r, pgrid::Opt, "0");
    fitSet().freeParIndex.redim(0, calcRun().nPar + 6);
    fitSet().nfitpar = 0;
    calculations = 0;
    prompts.script.clear();
    aw = av = -1;
    setupcffitquick(fitSet(), calcRun(), ctx, 0, aw, av);
    EXPECT_EQ(calculations, 0);
    EXPECT_EQ(aw, -1);
    EXPECT_EQ(av, -1);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "No parameter selected for fitting!");
    EXPECT_EQ(prompts.script.shown()[0].title, "Fitting problem");
}

namespace {

// The State# column of the fitting window's energy table.
// Every cell's text and the value behind it, row by row.
std::vector<std::string> cellsOf(const FitTable& t) {
    std::vector<std::string> v;
    for (int r = 0; r < t.rows(); ++r) {
        std::string row;
        for (int c = 0; c < t.cols(); ++c) {
            const auto x = t.value(r, c);
            row += t.text(r, c) + "|" + (x ? vb::CStr(*x) : std::string("-")) + "|";
        }
        v.push_back(row);
    }
    return v;
}

std::vector<std::string> stateColumn(const CFfitModel& m) {
    std::vector<std::string> s;
    for (int r = 1; r < m.Grid2.rows(); ++r) s.push_back(m.Grid2.text(r, egrid::State));
    return s;
}

// The mean, RMS and weighted RMS deviations of the observed rows as the energy table shows
// them after a refresh: Obs.Energy against Calc.E of every assigned row, each row by its error.
void tableDeviations(const CFfitModel& m, double& mean, double& rms, double& wrms) {
    double D = 0, S = 0, W = 0;
    int n = 0;
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        const auto o = m.Grid2.number(r, egrid::Obs), c = m.Grid2.number(r, egrid::Calc);
        const auto s = m.Grid2.number(r, egrid::State);
        if (!o || !c || !s) continue;
        double e = m.Grid2.leadingNumber(r, egrid::Error);
        if (e == 0) e = 1;
        D += *o - *c;
        S += (*o - *c) * (*o - *c);
        W += (*o - *c) * (*o - *c) / (e * e);
        ++n;
    }
    mean = D / n;
    rms = std::sqrt(S / n);
    wrms = std::sqrt(W / n);
}

}  // namespace

// A run with or without the re-match of the levels and the least-squares step, twice with one
// seed, then Return: the runs leave the user's assignment alone and repeat exactly; Return
// writes the set whose deviations the window reports (a refresh of the energy table at the
// written values gives them again), its assignment, and no error of the old values.
TEST_F(DEFit, RunsRepeatKeepTheAssignmentAndReturnTheSetTheirFiguresBelongTo) {
    CFfitModel& m = form->model();
    // Errors that tell the weighted deviation from the plain one, and the fit errors of an
    // earlier least-squares fit beside every value.
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        m.Grid2.setText(r, egrid::Error, r % 3 == 0 ? "2" : "1");
        // Observed levels off their calculation by up to 8 cm-1, as measured ones are.
        const double off = r > 1 ? 4.0 * ((r * 7) % 5 - 2) : 0.0;
        m.Grid2.setText(r, egrid::Obs, vb::Format(vb::Val(m.Grid2.text(r, egrid::Obs)) + off, "0.000"));
    }
    // Two rows given each other's states, as a first guess may have them.
    const std::string s7 = m.Grid2.text(7, egrid::State);
    m.Grid2.setText(7, egrid::State, m.Grid2.text(8, egrid::State));
    m.Grid2.setText(8, egrid::State, s7);
    for (int p = 1; p <= calcRun().nPar; ++p) m.Grid1.setText(p, pgrid::Error, "50.47");
    m.Grid1.setText(calcRun().nPar + 2, pgrid::Error, "0.500");
    // Eav 0 leaves the calculated levels far below the observed ones (they are compared
    // relative to the ground level); Eav near the offset puts the calculated ground level
    // 30 cm-1 above the observed one (they are compared as calculated).
    const FitTable farFromZero = m.Grid1;
    const double eav = 30 - calcRun().levelrecords(1).energy;
    m.Grid1.setNumber(1, pgrid::Final, eav, vb::Format(eav, "0.000"));
    const FitTable nearZero = m.Grid1, energies = m.Grid2;
    struct Case {
        const char* what;
        bool automatch, nls, farFromZero;
    } cases[] = {
        {"plain trials", false, false, false},
        {"plain trials, levels far from zero", false, false, true},
        {"trials re-matched", true, false, false},
        {"trials refined by a least-squares step", false, true, false},
        {"trials re-matched and refined", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FitTable& params = c.farFromZero ? farFromZero : nearZero;
        m.Grid1 = params;
        m.Grid2 = energies;
        m.tag = "Edited";
        form->showModel();
        const std::vector<std::string> assigned = stateColumn(m);
        diffevolution* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        struct Result {
            std::string wrms, rms;
            std::vector<double> best, values;
        };
        auto run = [&] {
            d.strategy = 1;
            d.controls.maxIterations = "8";
            d.controls.err = "0.001";
            d.controls.np = "15";
            d.controls.nls = c.nls;
            d.controls.automatch = c.automatch;
            d.controls.seed = "4242";
            w->showModel();
            prompts.script.clear();
            // While the run goes on, the fitting window keeps showing its tables as they were:
            // the trials re-match on tables of their own.
            const std::vector<std::string> shownEnergies = cellsOf(m.Grid2), shownParameters = cellsOf(m.Grid1);
            const std::string shownTitle = m.label2;
            int looks = 0;
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (platform::yieldingRunMessage().empty()) return;
                ++looks;
                EXPECT_EQ(cellsOf(m.Grid2), shownEnergies) << "look " << looks;
                EXPECT_EQ(cellsOf(m.Grid1), shownParameters) << "look " << looks;
                EXPECT_EQ(m.label2, shownTitle) << "look " << looks;
            });
            watch.start();
            w->cmdrun_Click();
            watch.stop();
            EXPECT_GT(looks, 1);
            for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
            EXPECT_EQ(d.frame2, "Final Results");
            // The user's assignment stays as it was while the run has not been returned.
            EXPECT_EQ(stateColumn(m), assigned);
            Result r{d.textWssd, d.textRms, d.state.best, {}};
            for (int p = 1; p <= calcRun().nPar; ++p) r.values.push_back(calcRun().parvalues(p));
            return r;
        };
        const Result first = run(), second = run();
        EXPECT_EQ(second.wrms, first.wrms);
        EXPECT_EQ(second.rms, first.rms);
        EXPECT_EQ(second.best, first.best);
        EXPECT_EQ(second.values, first.values);

        // Return, then the fitting window's own refresh of the states at what it shows.
        ScopedMemoryLogBook book;
        w->Cmdreturn_Click();
        std::vector<double> written;
        for (int p = 1; p <= calcRun().nPar; ++p) written.push_back(m.Grid1.leadingNumber(p, pgrid::Final));
        for (int j = 1; j <= d.state.ND; ++j)
            EXPECT_NEAR(written[fitSet().freeParIndex(j) - 1], vb::Val(d.grid.text(j, dgrid::Fitted)), 5e-4) << "free row " << j;
        // The assignment comes back with the set when the trials were re-matched, and the Log
        // Book names every row it moves.
        if (c.automatch) {
            EXPECT_EQ(stateColumn(m), d.bestAssignment);
            // The two exchanged rows get their own states back.
            EXPECT_EQ(m.Grid2.text(7, egrid::State), energies.text(8, egrid::State));
            EXPECT_EQ(m.Grid2.text(8, egrid::State), energies.text(7, egrid::State));
            for (int r = 1; r < m.Grid2.rows(); ++r)
                if (m.Grid2.text(r, egrid::State) != assigned[r - 1]) {
                    EXPECT_NE(book.book.text().find(" " + m.Grid2.text(r, egrid::Label) + " " + assigned[r - 1] + "->" +
                                                    m.Grid2.text(r, egrid::State) + ";"),
                              std::string::npos)
                        << "row " << r;
                }
        } else {
            EXPECT_EQ(stateColumn(m), assigned);
        }
        // Eav is fixed here: it stays where it was, and the figures are those at it.
        EXPECT_EQ(written[0], params.leadingNumber(1, pgrid::Final)) << "the fixed Eav moved";
        const std::string returnedRms = m.Grid1.text(calcRun().nPar + 2, pgrid::Final);
        EXPECT_EQ(returnedRms, d.textRms);
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool changed = m.Grid1.leadingNumber(p, pgrid::Final) != params.leadingNumber(p, pgrid::Final);
            EXPECT_EQ(m.Grid1.text(p, pgrid::Error), changed ? "" : "50.47") << "row " << p;
        }
        // The standard error of the old values goes when a value changed; with none changed it
        // is the one of these values.
        bool anyChanged = false;
        for (int p = 1; p <= calcRun().nPar; ++p)
            anyChanged = anyChanged || m.Grid1.leadingNumber(p, pgrid::Final) != params.leadingNumber(p, pgrid::Final);
        const std::string seShown = m.Grid1.text(calcRun().nPar + 2, pgrid::Error);
        if (anyChanged) { EXPECT_EQ(seShown, ""); }
        const std::string eavShown = m.Grid1.text(1, pgrid::Final);
        form->cmdupdatesv_Click();
        EXPECT_EQ(m.Grid1.text(1, pgrid::Final), eavShown) << "the fixed Eav moved";
        if (!anyChanged) { EXPECT_EQ(m.Grid1.text(calcRun().nPar + 2, pgrid::Error), seShown); }
        for (int p = 1; p <= calcRun().nPar; ++p)
            EXPECT_NEAR(m.Grid1.leadingNumber(p, pgrid::Final), written[p - 1], 5e-4) << "row " << p;
        double mean = 1, rms = 0, wrms = 0;
        tableDeviations(m, mean, rms, wrms);
        EXPECT_NEAR(rms, vb::Val(d.textRms), 6e-4);
        EXPECT_NEAR(wrms, vb::Val(d.textWssd), 6e-4);
        EXPECT_NEAR(m.Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final), vb::Val(d.textRms), 6e-4);

        // The export carries an uncertainty only beside the values that kept theirs.
        CFinputForm* in = CFinputForm::instance();
        ASSERT_NE(in, nullptr);
        form->mnuexportcfd_Click();
        auto uncertaintyBeside = [&](int p, const std::string& cell) {
            const bool changed = m.Grid1.leadingNumber(p, pgrid::Final) != params.leadingNumber(p, pgrid::Final);
            EXPECT_EQ(cell.find('(') != std::string::npos, !changed) << "row " << p << ": " << cell;
        };
        for (int r = 1; r < in->Grid1->Rows(); ++r) uncertaintyBeside(calcRun().nFIP + r, in->Grid1->TextMatrix(r, 3).toStdString());
        // Eav and the Slater parameters in the input window's boxes.
        for (int j = 0; j < 4; ++j)
            if (in->freeionpar[j]) uncertaintyBeside(j + 1, in->freeionpar[j]->text().toStdString());
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}

// Opened from the fitting window's menu, the window asks nothing before it shows (the strategy
// list stands at its first entry, whose message is for a user who picks it), however it was
// left; and a run leaves its frame where the user put it.
TEST_F(DEFit, OpeningAsksNothingAndARunLeavesTheWindowWhereItIs) {
    struct Case {
        const char* what;
        std::function<void(diffevolution*)> leave;
    } cases[] = {
        {"first use", nullptr},
        {"after Close", [](diffevolution* w) { w->Cmdclose_Click(); }},
        {"after Exit", [](diffevolution* w) { w->mnuexit_Click(); }},
    };
    diffevolution* last = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.leave && last) {
            c.leave(last);
            QApplication::processEvents();
        }
        prompts.script.clear();
        diffevolution* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        last = w;
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->mnuautomatch->isChecked(), w->Checkautomatch->isChecked());
        EXPECT_EQ(w->mnunlsfit->isChecked(), w->CheckNLSFit->isChecked());
    }
    diffevolution* w = last;
    EXPECT_EQ(w->Combo1->currentIndex(), 0);
    // The first entry picked by hand says what it is for.
    prompts.script.clear();
    emit w->Combo1->activated(0);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Please select a strategy to run!");
    EXPECT_EQ(prompts.script.shown()[0].title, "Can't start running yet");

    w->move(240, 130);
    QApplication::processEvents();
    const QRect frame = w->frameGeometry();
    DEWindowModel& d = w->model();
    d.strategy = 1;
    d.controls.maxIterations = "2";
    d.controls.seed = "5";
    w->showModel();
    prompts.script.clear();
    w->cmdrun_Click();
    QApplication::processEvents();
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
    EXPECT_EQ(d.frame2, "Final Results");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->frameGeometry().topLeft(), frame.topLeft());
}

// Reopened from the fitting window after a run and a change of its values, the window's result
// boxes start at 0 again: the previous run's deviations are not shown as if they were the new
// values' ones.
TEST_F(DEFit, ReopenedOnOtherValuesTheResultBoxesStartAtZero) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    d.strategy = 1;
    d.controls.maxIterations = "2";
    d.controls.seed = "5";
    w->showModel();
    w->cmdrun_Click();
    QApplication::processEvents();
    ASSERT_EQ(d.frame2, "Final Results");
    ASSERT_NE(w->Textrmsdev->text(), "0");
    ASSERT_NE(w->Textwssd->text(), "0");
    w->Cmdclose_Click();
    QApplication::processEvents();
    // Other values in the fitting window: B20 moved.
    CFfitModel& m = form->model();
    const int b20 = calcRun().nFIP + 1;
    m.Grid1.setText(b20, pgrid::Final, vb::Format(vb::Val(m.Grid1.text(b20, pgrid::Final)) * 0.9, "0.000"));
    form->showModel();
    w = openFromMenu();
    ASSERT_NE(w, nullptr);
    for (QLineEdit* box : {w->Textiteration, w->Textchanges, w->Textwssd, w->Textrmsdev})
        EXPECT_EQ(box->text(), "0") << box->objectName().toStdString();
}

// Eav free at 0 gets the range 0 to 0 (a range in proportion to a value has no width at 0), and
// the table says how its ranges are made and that such a parameter stays unless its limits are
// typed.
TEST_F(DEFit, AParameterAtZeroGetsNoRangeAndTheTableSaysSo) {
    CFfitModel& m = form->model();
    ASSERT_EQ(m.Grid1.leadingNumber(1, pgrid::Final), 0.0);
    m.Grid1.setText(1, pgrid::Opt, "1");
    form->showModel();
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    const DEWindowModel& d = w->model();
    ASSERT_EQ(d.grid.rows(), 5);
    EXPECT_EQ(d.grid.text(1, dgrid::Name), m.Grid1.text(1, 0));
    EXPECT_EQ(d.grid.text(1, dgrid::Lower), "0.00");
    EXPECT_EQ(d.grid.text(1, dgrid::Upper), "0.00");
    const QString tip = w->findChild<FlexGrid*>("Grid1")->toolTip();
    EXPECT_TRUE(tip.contains("initial value is 0 gets the range 0 to 0 and stays at 0 unless its limits are typed"))
        << tip.toStdString();
}

// Eav free at 0 takes the mean offset of the levels in every trial, far outside its range 0 to
// 0: the set-up says that its limits do not bound it, and the run searches (its trials are
// judged and accepted) and recovers the crystal field. A crystal-field parameter free at 0
// cannot move, and the set-up says so.
TEST_F(DEFit, EavFreeAtZeroSearchesAndAParameterAtZeroIsNamed) {
    CFfitModel& m = form->model();
    const FitTable params = m.Grid1;
    struct Case {
        const char* what;
        int zeroRow;          // the row freed at 0
        const char* note;     // the set-up's line, after the row's name
        bool recovers;
    } cases[] = {
        {"Eav free at 0", 1, " takes the mean offset of the observed levels in every trial: its limits (0.00 to 0.00) do not bound it.",
         true},
        {"B66 free at 0", calcRun().nFIP + 4, " has the range 0.00 to 0.00: the run cannot move it (type wider limits into the table to search it).",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.Grid1 = params;
        m.Grid1.setText(c.zeroRow, pgrid::Opt, "1");
        m.Grid1.setNumber(c.zeroRow, pgrid::Final, 0.0, "0");
        m.tag = "Edited";
        form->showModel();
        diffevolution* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        d.strategy = 1;
        d.controls.maxIterations = "60";
        d.controls.err = "0.01";
        d.controls.np = "20";
        d.controls.seed = "99";
        w->showModel();
        prompts.script.clear();
        ScopedMemoryLogBook book;
        w->cmdrun_Click();
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        const std::string name = m.Grid1.text(c.zeroRow, 0);
        EXPECT_NE(book.book.text().find(name + c.note), std::string::npos) << book.book.text().substr(0, 2000);
        if (c.recovers) {
            EXPECT_GT(d.state.changes, 0);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(calcRun().parvalues(calcRun().nFIP + 1 + j), kTrue[j], 0.02 * std::fabs(kTrue[j])) << "B" << 2 * (j + 1) << "0";
            EXPECT_LT(vb::Val(d.textRms), 2.0);
        } else {
            EXPECT_EQ(calcRun().parvalues(c.zeroRow), 0.0);
        }
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}

// The help says that the Log Book's seed typed into the Seed box repeats a run exactly, and
// that an empty box takes a seed from the clock; the window does so: two runs with the box
// empty take two seeds, the seed of the first typed into the box repeats the first run draw for
// draw, the seed goes into the settings file and comes back from it, and a seed that is not a
// whole number is refused before anything runs.
TEST_F(DEFit, TheSeedTheLogBookNamesRepeatsTheRunAsTheHelpSays) {
    QFile page(QString(TESSALIN_SOURCE_DIR) + "/data/help/diffevol.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(page.readAll()).simplified();
    EXPECT_TRUE(help.contains("With the <b>Seed</b> box empty every run takes a new seed from the clock"));
    EXPECT_TRUE(help.contains("Run repeats that run exactly, draw for draw, from the same starting values"));

    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    QLineEdit* seedBox = w->findChild<QLineEdit*>("Textseed");
    ASSERT_NE(seedBox, nullptr);
    EXPECT_EQ(seedBox->text(), "");
    struct Run {
        std::string seed, draws, rms;
        std::vector<std::vector<double>> x;
    };
    auto run = [&](const QString& typed) {
        d.strategy = 1;
        d.controls.maxIterations = "5";
        d.controls.err = "0.001";
        d.controls.np = "15";
        w->showModel();
        seedBox->setText(typed);
        prompts.script.clear();
        ScopedMemoryLogBook book;
        w->cmdrun_Click();
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        const std::string log = book.book.text();
        Run r;
        const auto at = log.find("||Seed = ");
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return r;
        r.seed = log.substr(at + 9, log.find('\r', at) - at - 9);
        // Everything the run drew and judged: the population's lines and the final table.
        const auto from = log.find("NP: 1 "), to = log.find("**** CF Fitting by Differential Evolution Method completed");
        EXPECT_NE(from, std::string::npos);
        EXPECT_NE(to, std::string::npos);
        if (from == std::string::npos || to == std::string::npos) return r;
        r.draws = log.substr(from, to - from);
        r.rms = d.textRms;
        r.x = d.state.x;
        return r;
    };
    const Run first = run(""), second = run("");
    ASSERT_FALSE(first.seed.empty());
    EXPECT_NE(first.seed, second.seed);  // each from the clock
    const Run again = run(QString::fromStdString(first.seed));
    EXPECT_EQ(again.seed, first.seed);
    EXPECT_EQ(again.draws, first.draws);
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.rms, first.rms);
    EXPECT_NE(second.x, first.x);

    // Saved with the other settings and loaded back.
    const QString file = tmp.filePath("seeded.txt");
    dialogs.script.files.push_back(file);
    w->Cmdsave_Click();
    seedBox->setText("");
    w->readControls();
    dialogs.script.files.push_back(file);
    prompts.script.clear();
    w->Cmdload_Click();
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
    EXPECT_EQ(seedBox->text().toStdString(), first.seed);

    // A seed that is not a whole number: refused, nothing runs.
    const std::string iterationBefore = d.textIteration;
    d.strategy = 1;
    w->showModel();
    seedBox->setText("12x");
    prompts.script.clear();
    w->cmdrun_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "DE Fit - Run Error!!");
    EXPECT_NE(prompts.script.shown()[0].text.find("\"12x\""), std::string::npos);
    EXPECT_EQ(d.textIteration, iterationBefore);
}

// A run whose mutation steps are large against its limits (F 2, limits +-25 %) drops most of
// its trials at the limits: the Log Book says how many counted and what helps, and the Results
// frame's time label points to it. A run whose trials mostly count (small steps, a first
// population close to the start) says nothing of the kind.
TEST_F(DEFit, ARunThatDroppedMostTrialsAtTheLimitsSaysSo) {
    struct Case {
        const char* what;
        int slider;
        const char* f;
        const char* sd;
        bool noted;
    } cases[] = {
        {"large steps in narrow limits", 10, "2", "1.0", true},
        {"small steps, a first population close to the start", 40, "0.5", "0.01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        diffevolution* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        d.strategy = 1;
        d.controls.sd = c.sd;
        d.controls.f = c.f;
        d.controls.err = "0.000001";
        d.controls.seed = "17";
        d.controls.slider = c.slider;
        Slider1_Change(fitSet(), calcRun(), d, form->model());
        w->showModel();
        prompts.script.clear();
        ScopedMemoryLogBook book;
        w->cmdrun_Click();
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        const std::string log = book.book.text();
        EXPECT_EQ(log.find("trials lay within the limits and were judged") != std::string::npos, c.noted);
        EXPECT_EQ(d.labelTime.find(" - most trials fell outside the limits (see the Log Book)") != std::string::npos, c.noted)
            << d.labelTime;
        EXPECT_EQ(w->Labeltime->text().toStdString(), d.labelTime);
        EXPECT_EQ(2 * d.state.outside > d.state.trials, c.noted) << d.state.outside << " of " << d.state.trials;
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}

namespace {
void keyInto(QWidget* w, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
}  // namespace

// A word typed into the parameter grid reaches the cell whole, characters outside ASCII and
// invisible ones included (typed "−90" was 90, "9<no-break space>0" 90 and fullwidth "９０" an
// empty cell), and is judged when the cell is left as a values line of the settings file judges
// the same word, in its words; refused, the value before comes back.
TEST_F(DEFit, ATypedWordIsJudgedAsTheSameWordInASettingsFile) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    struct Case {
        const char* what;
        int col;
        std::string word;
        bool taken;
    };
    const Case cases[] = {
        {"an initial value", dgrid::Initial, "-90", true},
        {"an upper limit with an exponent", dgrid::Upper, "1.5E+02", true},
        {"the minus sign U+2212", dgrid::Lower, "\u2212" "90", false},
        {"a no-break space", dgrid::Initial, "9\u00A0" "0", false},
        {"fullwidth digits", dgrid::Upper, "\uFF19\uFF10", false},
        {"a zero-width space", dgrid::Initial, "6\u200B" "40", false},
        {"a soft hyphen", dgrid::Lower, "\u00AD" "5", false},
        {"a byte-order mark", dgrid::Upper, "\uFEFF" "5", false},
        {"a value and a unit", dgrid::Fitted, "640 cm-1", false},
        {"a decimal comma", dgrid::Initial, "1,5", false},
        // Nearer to 0 than a Single holds, as too large a number is; a zero is a zero.
        {"a value nearer to 0 than a Single holds", dgrid::Initial, "1e-400", false},
        {"an upper limit nearer to 0, spelt plainly", dgrid::Upper, "0." + std::string(60, '0') + "1", false},
        {"an initial 0 with an exponent", dgrid::Initial, "-0.0e-400", true},
    };
    const std::string head = "0.01\r\n50\r\n0.8\r\nFalse\r\n0.9\r\n0.8\r\n1\r\n1\r\n10\r\n0\r\n0\r\nSeed =\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A settings file whose row holds the word in this column, the other cells sound.
        std::string values[4] = {"1", "0", "2", "1"};
        values[c.col - 1] = c.word;
        const std::string file = head + "B20\r\n" + values[0] + "  " + values[1] + "  " + values[2] + "  " + values[3] + "\r\n";
        std::string fileSays;
        EXPECT_EQ(diffevol::parseSettings(file, 3, &fileSays).has_value(), c.taken) << fileSays;

        prompts.script.clear();
        FlexGrid* g = w->Grid1;
        g->setCurrent(1, c.col);
        const std::string old = d.grid.text(1, c.col);
        while (!d.grid.text(1, c.col).empty()) keyInto(g, Qt::Key_Backspace);
        for (QChar ch : cellText(c.word)) keyInto(g, ch.unicode() < 128 ? ch.toUpper().unicode() : 0, QString(ch));
        ASSERT_EQ(d.grid.text(1, c.col), c.word);
        ASSERT_EQ(g->TextMatrix(1, c.col).toStdString(), c.word);
        g->setCurrent(2, c.col);   // leaves the cell
        if (c.taken) {
            EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
            EXPECT_EQ(d.grid.text(1, c.col), c.word);
            d.grid.setText(1, c.col, old);
            w->showModel();
            continue;
        }
        EXPECT_EQ(d.grid.text(1, c.col), old);
        EXPECT_EQ(g->TextMatrix(1, c.col).toStdString(), old);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string box = prompts.script.shown()[0].text;
        const std::string reason = box.substr(0, box.find(": the value "));
        ASSERT_NE(reason, box);
        EXPECT_NE(fileSays.find("): " + reason), std::string::npos) << box << "\n" << fileSays;
    }
}

// Saved and loaded through the window, the grid comes back cell for cell, empty cells between
// filled ones included (a filled "Fitted" cell after empty limits came back as the lower limit).
TEST_F(DEFit, SavedSettingsLoadBackCellForCell) {
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    ASSERT_EQ(d.grid.rows(), 4);
    const char* cells[3][4] = {{"", "-100", "", "7"}, {"12.5", "", "", ""}, {"", "", "300", "-40.25"}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) d.grid.setText(r, c, cells[r - 1][c - 1]);
    w->showModel();
    const QString file = tmp.filePath("cells.txt");
    dialogs.script.files.push_back(file);
    w->Cmdsave_Click();
    ASSERT_TRUE(QFile::exists(file));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) d.grid.setText(r, c, "");
    w->showModel();
    dialogs.script.files.push_back(file);
    prompts.script.clear();
    w->Cmdload_Click();
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(d.grid.text(r, c), cells[r - 1][c - 1]) << "row " << r << ", column " << c;
            EXPECT_EQ(w->Grid1->TextMatrix(r, c).toStdString(), cells[r - 1][c - 1]) << "row " << r << ", column " << c;
        }
}

// After a run every value of the window's table is seen whole without scrolling: the initial
// values with the digits the fitting window shows (the cell keeps the whole value), and no
// column narrower than its texts or beyond the table's right edge.
TEST_F(DEFit, AfterARunTheTableShowsEveryValueWhole) {
    diffevolution* w = runFromMenu(false, false);
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    FlexGrid* g = w->Grid1;
    const DEWindowModel& d = w->model();
    CFfitModel& m = form->model();
    for (int k = 1; k < d.grid.rows(); ++k) {
        SCOPED_TRACE(d.grid.text(k, 0));
        const int p = fitSet().freeParIndex(k);
        std::string shown = m.Grid1.text(p, pgrid::Final);
        if (const auto open = shown.find('('); open != std::string::npos) shown.resize(open);
        EXPECT_EQ(vb::Trim(d.grid.text(k, 1)), vb::Trim(shown));
        ASSERT_TRUE(d.grid.number(k, 1).has_value());
        EXPECT_EQ(*d.grid.number(k, 1), m.Grid1.leadingNumber(p, pgrid::Final));
        EXPECT_FALSE(vb::Trim(d.grid.text(k, 4)).empty());
    }
    g->horizontalScrollBar()->setValue(0);
    const QFontMetrics fm(g->font());
    for (int c = 0; c < g->Cols(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width());
        for (int r = 0; r < g->Rows(); ++r)
            EXPECT_LE(fm.horizontalAdvance(g->TextMatrix(r, c)), g->columnWidth(c)) << g->TextMatrix(r, c).toStdString();
    }
}

// Every widget and action of every open window, found as the windows stand while a seeded
// differential-evolution run yields, is changed there by the program (which the yield's input
// filter does not hold back): check boxes and option buttons clicked, combo boxes set to their
// next entry, text boxes and grid cells given another text, sliders moved, buttons clicked and
// actions triggered; the run's Stop aside. The run ends bit for bit as the same run undisturbed,
// on the inputs it took when it started; the settings the windows changed are held for the
// next command.
using guitest::inputsText;
using guitest::KeptHeldInputs;
using guitest::openWindows;

TEST_F(DEFit, EverySettingOfEveryWindowChangedInAYieldLeavesTheDERunAsUndisturbed) {
    if (!guitest::firstTestOfTheProcess()) GTEST_SKIP() << "the sweep runs in a process of its own";
    const KeptHeldInputs kept;
    launcher::ScopedRecordingLauncher launched;  // the help the sweep asks for opens nothing
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    (void)commandsOfEveryWindow(w);  // the options and state windows loaded, as in the command table
    DEWindowModel& d = w->model();
    const CalcRun startRun = calcRun();
    const FitSet startFit = fitSet();
    struct End {
        std::vector<double> best, values, energies;
        std::string rms, wssd, frame, inputs;
    };
    std::size_t fired = 0;
    std::string inputsAtStart;
    auto seededRun = [&](bool disturbed) {
        calcRun() = startRun;
        fitSet() = startFit;
        d.strategy = 1;
        d.controls.maxIterations = "3";
        d.controls.seed = "11";
        w->showModel();
        prompts.script.clear();
        if (disturbed)
            QTimer::singleShot(0, [&] {
                inputsAtStart = inputsText(calcRun().inputs);
                ASSERT_EQ(platform::yieldingRunMessage(), kRunInProgress);
                const std::vector<guitest::SettingChange> rows = guitest::settingChangesOf(openWindows(), {static_cast<const QObject*>(w->cmdrun)});
                for (const guitest::SettingChange& r : rows) {
                    r.fire();
                    ++fired;
                    EXPECT_EQ(inputsText(calcRun().inputs), inputsAtStart) << r.kind << " " << r.what;
                }
            });
        w->cmdrun_Click();
        return End{d.state.best, runValues(), runEnergies(), d.textRms, d.textWssd, d.frame2, inputsText(calcRun().inputs)};
    };
    const End undisturbed = seededRun(false);
    ASSERT_EQ(undisturbed.frame, "Final Results");
    const End disturbed = seededRun(true);
    EXPECT_GT(fired, 200u) << "the sweep found the windows' widgets";
    EXPECT_GT(heldInputCount(), 0u) << "settings changed in the yield wait for the next command";
    EXPECT_EQ(disturbed.frame, undisturbed.frame);
    EXPECT_EQ(disturbed.best, undisturbed.best);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.energies, undisturbed.energies);
    EXPECT_EQ(disturbed.rms, undisturbed.rms);
    EXPECT_EQ(disturbed.wssd, undisturbed.wssd);
    EXPECT_EQ(disturbed.inputs, undisturbed.inputs);
    EXPECT_EQ(disturbed.inputs, inputsAtStart) << "the run's inputs are those it took when it started";
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
}

// The same sweep in the first yield of an ultimate fit and in the first yield of its refit from
// the start values (AutoMatch ticked, two pairs of State# swapped), the fit's stop requests taken
// back: the fit ends bit for bit as the same fit undisturbed, on the inputs it took when it
// started.
TEST_F(DEFit, EverySettingOfEveryWindowChangedInAYieldLeavesTheUltimateFitAndItsRefitAsUndisturbed) {
    if (!guitest::firstTestOfTheProcess()) GTEST_SKIP() << "the sweep runs in a process of its own";
    const KeptHeldInputs kept;
    launcher::ScopedRecordingLauncher launched;  // the help the sweep asks for opens nothing
    const RunMode fitMode = RunMode::of(calcRun());
    diffevolution* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    (void)commandsOfEveryWindow(w);
    runmode::enter(calcRun(), fitMode);
    CFfitModel& m = form->model();
    swapTwoPairsUnderAutoMatch(m);
    const CalcRun startRun = calcRun();
    const FitSet startFit = fitSet();
    const CFfitModel startTables = form->model();
    struct End {
        std::vector<double> values, energies;
        std::string parameters, energyTable, inputs;
        bool refitted;
    };
    const std::string refitLine = "Refit of the assignment from the start values";
    QPushButton* stop = form->findChild<QPushButton*>("CmdUfit");
    ASSERT_NE(stop, nullptr);
    std::string inputsAtStart;
    std::size_t fired = 0;
    int sweeps = 0;
    std::vector<std::string> stopRequests;
    auto ultimateFit = [&](bool disturbed) {
        ScopedMemoryLogBook book;
        calcRun() = startRun;
        fitSet() = startFit;
        form->model() = startTables;
        form->showModel();
        prompts.script.clear();
        bool sweptInFit = false, sweptInRefit = false;
        QTimer everyYield;
        everyYield.setInterval(0);
        QObject::connect(&everyYield, &QTimer::timeout, [&] {
            const bool inRefit = book.book.text().find(refitLine) != std::string::npos;
            if (!disturbed || (inRefit ? sweptInRefit : sweptInFit)) return;
            (inRefit ? sweptInRefit : sweptInFit) = true;
            ++sweeps;
            if (!inRefit) inputsAtStart = inputsText(calcRun().inputs);
            EXPECT_EQ(platform::yieldingRunMessage(), fitting::kUltimateFitInProgress);
            for (const guitest::SettingChange& r : guitest::settingChangesOf(openWindows(), {static_cast<const QObject*>(stop)})) {
                const std::string tag = form->model().CmdUfit.tag;
                r.fire();
                ++fired;
                // The fit's stop requests (its Stop and what asks the same) are no setting: taken back.
                if (form->model().CmdUfit.tag != tag) {
                    stopRequests.push_back(r.what);
                    form->model().CmdUfit.tag = tag;
                }
                EXPECT_EQ(inputsText(calcRun().inputs), inputsAtStart) << r.kind << " " << r.what << (inRefit ? " in the refit" : "");
            }
        });
        everyYield.start();
        form->CmdUfit_Click();
        everyYield.stop();
        return End{runValues(), runEnergies(), tableText(form->model().Grid1), tableText(form->model().Grid2),
                   inputsText(calcRun().inputs), book.book.text().find(refitLine) != std::string::npos};
    };
    const End undisturbed = ultimateFit(false);
    ASSERT_TRUE(undisturbed.refitted) << "the fit refits from the start values";
    const End disturbed = ultimateFit(true);
    EXPECT_EQ(sweeps, 2) << "a sweep in the fit and one in its refit";
    // Those that ask the fit to stop are the fitting window's Ultimate Fit item, which reads as its
    // Stop while it runs, and the main window's "Close Window or Stop Ultimate Fit": nothing else.
    EXPECT_FALSE(stopRequests.empty());
    for (const std::string& s : stopRequests)
        EXPECT_NE(s.find("Ultimate Fit\""), std::string::npos) << "a change that is no stop request stopped the fit: " << s;
    EXPECT_GT(fired, 400u);
    EXPECT_GT(heldInputCount(), 0u);
    EXPECT_TRUE(disturbed.refitted);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.energies, undisturbed.energies);
    EXPECT_EQ(disturbed.parameters, undisturbed.parameters);
    EXPECT_EQ(disturbed.energyTable, undisturbed.energyTable);
    EXPECT_EQ(disturbed.inputs, undisturbed.inputs);
    EXPECT_EQ(disturbed.inputs, inputsAtStart);
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
}

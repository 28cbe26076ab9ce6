// Two roads of the differential evolution through the real windows: a superposition-model fit
// whose ligands come from the superposition-model window, and a crystal-field fit with observed
// g-factors, where a trial is judged on its energies and its g values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "diffevol/deobjective.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/grefresh.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/gfactors.h"
#include "states/states_shared.h"
#include "supmodel/bkq/smbkq.h"
#include "supmodel/qt/smform.h"
#include "supmodel/smcalc.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/restore.h"
#include "support/settingsweep.h"
#include "platform/yieldguard.h"

namespace fs = std::filesystem;
using namespace diffevol;

namespace {

// A parameter file of f^N at a D3h site with the crystal field B20, B40, B60, B66.
void writePar(const std::string& path, int N, const double b[4]) {
    std::ofstream o(path);
    o << "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\n"
      << "\"f^" << N << " at a D3h site {synthetic levels}\"\n\"test set\"\n"
      << "Electrostatic ineraction parameters  type =  2 \nEav           0\nF^2           68955\nF^4           50505\n"
      << "F^6           33098\nSpin-orbit    " << (N == 1 ? 3000 : 751) << "\nNo. of f-shell Electrons: N = " << N
      << "\nFold of Symmetry: n = 6\n"
      << "No. of other free-ion parameters =  15 \nAlpha         22.9\nBeta          -674\nGamma         1520\n"
      << "T2            0\nT3            0\nT4            0\nT6            0\nT7            0\nT8            0\n"
      << "M0            1.76\nM2            0.56M0\nM4            0.31M0\nP2            275\nP4            0.5P2\n"
      << "P6            0.1P2\nNo. of crystal field parameters in Wybourne's convention =  4 \n"
      << "2  0  " << b[0] << "\n4  0  " << b[1] << "\n6  0  " << b[2] << "\n6  6  " << b[3] << "\n/IRnotation= 1 /ptgp= 9 \n";
}

// The g values of the lowest calculated states (both kinds of ion).
void calculateG(int last) {
    last = std::min<int>(calcRun().nstates(), last);
    if (calcRun().nelectrons % 2 == 1) gfactorsKramers(calcRun(), calcRun().nstates(), 0, static_cast<Int16>(last), 1);
    else gfactorsNonKramers(calcRun(), calcRun().nstates(), 0, static_cast<Int16>(last), 1);
}

// A trigonal prism of six ligands at the reference distance: a D3h site, whose sums give
// exactly B20, B40, B60 and B66.
const double kPrism[6][3] = {{2.5, 50, 0}, {2.5, 50, 120}, {2.5, 50, 240},
                             {2.5, 130, 0}, {2.5, 130, 120}, {2.5, 130, 240}};
const double kIntrinsic[7] = {0, 0, 600, 0, 450, 0, 350};  // B2, B4, B6 (cm^-1)
const double kExponent[7] = {0, 0, 5, 0, 6, 0, 7};

class DERoads : public ::testing::Test {
protected:
    // The g-factor switch of the session's fit and the mode of its run, which the fits set,
    // go back to what the test found.
    testsupport::Restore<Int16> keptG{fitSet().gfitflag}, keptStep{calcRun().fitStep}, keptType{calcRun().icalctype};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        if (!fs::exists(fs::current_path() / "RME" / "f2state.lab")) GTEST_SKIP() << "no RME tables beside the program";
        main = guitest::showMainWindow("0");
        installFitMenus();
    }
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        if (CFfitForm::loaded() && CFfitForm::instance()->model().mnuoptionshowgfit.checked)
            fitting::mnuoptionshowgfit_Click(fitSet(), CFfitForm::instance()->model());
        CFfitForm::unloadInstance();
        if (smform::exists()) delete smform::instance();
    }
    // Loads a parameter file and opens the fitting window on it (real crystal field).
    bool openFit(const std::string& name, int N, const double b[4]) {
        const std::string par = tmp.filePath(QString::fromStdString(name)).toStdString();
        writePar(par, N, b);
        if (!inputlink::loadFile(par)) return false;
        mnufitrealcf_Click();
        if (!CFfitForm::loaded()) return false;
        form = CFfitForm::instance();
        // The test starts from the file's parameters (Eav fixed at the file's value) with no
        // observed level.
        const double eav = guitest::emptyTheOpeningTable(form, true);
        return calcRun().parvalues(1) == eav;
    }
    // The calculated levels relative to the lowest one.
    static std::vector<double> levels() {
        std::vector<double> e;
        for (int s = 1; s <= calcRun().nstates(); ++s) e.push_back(calcRun().levelrecords(s).energy - calcRun().levelrecords(1).energy);
        return e;
    }
    // Observed: the first state of each of the `count` lowest levels, error 1; every row fixed.
    void observe(const std::vector<double>& truth, int count) {
        CFfitModel& m = form->model();
        for (int r = 1; r <= calcRun().nPar; ++r) m.Grid1.setText(r, pgrid::Opt, "0");
        std::vector<int> states;
        for (int s = 1; s <= calcRun().nstates() && static_cast<int>(states.size()) < count;
             s += std::max<int>(1, calcRun().levelrecords(s).ndeg))
            states.push_back(s);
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
        m.tag = "Edited";
    }
    void seeded(DEWindowModel& d, const char* np, const char* maxIterations, const char* err) {
        d.strategy = 1;  // "New run - current settings"
        d.controls.np = np;
        d.controls.maxIterations = maxIterations;
        d.controls.err = err;
        d.controls.seed = "20261215";
    }
    void noUnexpectedMessages(std::initializer_list<const char*> expectedTitles) {
        for (const auto& sh : prompts.script.shown()) {
            bool expected = sh.title == "Can't start running yet";
            for (const char* t : expectedTitles) expected = expected || sh.title == t;
            if (!expected) ADD_FAILURE() << sh.title << ": " << sh.text;
        }
    }
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    frmMain* main = nullptr;
    CFfitForm* form = nullptr;
};

}  // namespace

// Pr3+ (f^2) in a trigonal prism: levels from known intrinsic parameters; the start moves them
// by 20 %. The window is opened by the fitting window's menu, asks for the superposition-model
// data when it loads for a superposition-model fit, and a seeded run recovers the intrinsic
// parameters and the crystal field they give, reading the ligands once for the run.
TEST_F(DERoads, SuperpositionModelRunFromTheLigandsOfTheSuperpositionWindow) {
    const double placeholder[4] = {100, -100, -100, 100};
    ASSERT_TRUE(openFit("pr0.par", 2, placeholder));
    ASSERT_EQ(calcRun().ncfterms, 4);
    // The true crystal field is the superposition-model sum over the prism.
    supmodel::LigandSet set;
    set.R0 = 2.5;
    for (const auto& l : kPrism) set.ligands.push_back({l[0], l[1], l[2]});
    Int16 count = 0;
    std::string why;
    ASSERT_TRUE(supmodel::smBkq(calcRun(), set, kIntrinsic, kExponent, count, &why)) << why;
    double trueCF[4];
    for (int i = 0; i < 4; ++i) trueCF[i] = calcRun().parvalues(calcRun().nFIP + 1 + i);
    for (int i = 0; i < 4; ++i) EXPECT_GT(std::fabs(trueCF[i]), 10.0) << "term " << i + 1;
    CFfitForm::unloadInstance();
    ASSERT_TRUE(openFit("pr_true.par", 2, trueCF));
    const std::vector<double> truth = levels();
    CFfitForm::unloadInstance();
    double startCF[4];
    for (int i = 0; i < 4; ++i) startCF[i] = 1.2 * trueCF[i];
    ASSERT_TRUE(openFit("pr_start.par", 2, startCF));
    observe(truth, 30);
    // The superposition-model rows: B2, B4, B6 free from 20 % off, the exponents fixed.
    CFfitModel& m = form->model();
    m.Grid1.setRows(calcRun().nPar + 9);
    const char* names[6] = {"B2", "t2", "B4", "t4", "B6", "t6"};
    for (int j = 1; j <= 6; ++j) {
        const int r = calcRun().nPar + 2 + j;
        const int k = 2 * ((j + 1) / 2);
        const double v = j % 2 == 1 ? 1.2 * kIntrinsic[k] : kExponent[k];
        m.Grid1.setText(r, pgrid::Name, names[j - 1]);
        m.Grid1.setText(r, pgrid::Opt, j % 2 == 1 ? "1" : "0");
        m.Grid1.setText(r, pgrid::Initial, vb::CStr(v));
        m.Grid1.setText(r, pgrid::Final, vb::CStr(v));
    }
    m.Checkshowsmpar = 1;
    m.mnuoptionshowSMpar.checked = true;
    form->showModel();

    // First use: the window is created while the fit code is still a least-squares one.
    mnudesmfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    EXPECT_EQ(calcRun().icalctype, 30);
    // Unloaded and opened again for a superposition-model fit, its load asks for the data and,
    // on OK, opens the superposition-model window with its Return tagged for the fit.
    diffevolution::instance()->mnuexit_Click();
    QApplication::processEvents();
    ASSERT_FALSE(diffevolution::exists());
    prompts.script.clear();
    mnudesmfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "SM settings required");
    EXPECT_EQ(prompts.script.shown().front().text,
              "You need to provide Superposition Model parameters and ligand positions");
    ASSERT_TRUE(smform::exists());
    smform* sm = smform::instance();
    EXPECT_TRUE(sm->isVisible());
    EXPECT_EQ(sm->returnTag(), "Fit");
    diffevolution* w = diffevolution::instance();
    DEWindowModel& d = w->model();
    EXPECT_EQ(d.caption, "Differential Evolution - Free-ion and Superposition Model Parameters");
    // Three free rows, then one row for each crystal-field parameter.
    ASSERT_EQ(d.grid.rows(), 1 + 3 + 4);
    EXPECT_EQ(d.grid.text(1, dgrid::Name), "B2");
    EXPECT_EQ(d.grid.text(3, dgrid::Name), "B6");
    EXPECT_EQ(d.grid.text(4, dgrid::Name), m.Grid1.text(calcRun().nFIP + 1, pgrid::Name));
    EXPECT_EQ(d.labelND, "3 Free Parameters");

    // The ligands as the user types them into the superposition-model window.
    sm->nligand->setText("6");
    sm->nligand_LostFocus();
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) sm->Grid2->setTextMatrix(i + 1, c + 1, QString::number(kPrism[i][c]));
    sm->refdistance->setText("2.5");
    supmodel::LigandSet typed;
    ASSERT_TRUE(sm->ligandSet(typed, why)) << why;
    ASSERT_EQ(typed.ligands.size(), 6u);

    seeded(d, "30", "100", "0.05");
    w->showModel();
    prompts.script.clear();
    // An edit of the ligands while the run yields does not reach the run: it read them at its start.
    QTimer::singleShot(0, [sm] { sm->Grid2->setTextMatrix(1, 1, "3.5"); });
    w->cmdrun_Click();
    noUnexpectedMessages({});
    EXPECT_EQ(d.frame2, "Final Results");
    supmodel::LigandSet edited;
    ASSERT_TRUE(sm->ligandSet(edited, why)) << why;
    EXPECT_EQ(edited.ligands[0].R, 3.5);  // the window holds the edit; the run did not take it
    for (int k = 2; k <= 6; k += 2)
        EXPECT_NEAR(fitSet().smpar(k - 1), kIntrinsic[k], 0.01 * kIntrinsic[k]) << "B" << k;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(calcRun().parvalues(calcRun().nFIP + 1 + i), trueCF[i], 0.01 * std::fabs(trueCF[i]) + 0.5) << "term " << i + 1;
        // The crystal-field rows show what the best set gives.
        EXPECT_NEAR(vb::Val(d.grid.text(4 + i, dgrid::Fitted)), trueCF[i], 0.01 * std::fabs(trueCF[i]) + 0.5);
    }
    EXPECT_LT(vb::Val(d.textRms), 1.0);
    // Return: the intrinsic parameters into the superposition-model rows, old values kept.
    const std::string before = m.Grid1.text(calcRun().nPar + 3, pgrid::Final);
    w->Cmdreturn_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(m.Grid1.text(calcRun().nPar + 3, pgrid::Previous), before);
    EXPECT_NEAR(vb::Val(m.Grid1.text(calcRun().nPar + 3, pgrid::Final)), kIntrinsic[2], 0.01 * kIntrinsic[2]);
    EXPECT_EQ(m.tag, "Edited");
}

// Ce3+ (f^1, Kramers doublets) at a D3h site with observed g-factors. The spin-orbit coupling
// is made large (3000 cm^-1), so that 2F7/2 lies far above and the calculated g values of the
// ground multiplet are those of pure |J = 5/2, +-M> doublets (g_par = 2 gJ |M|); a
// trial is judged on energies and g values (separately or weighted together), and a seeded
// run recovers the crystal field on both.
TEST_F(DERoads, GFactorsInTheFitJudgeEveryTrial) {
    const double trueCF[4] = {250, -450, -600, 700};
    ASSERT_TRUE(openFit("ce_true.par", 1, trueCF));
    ASSERT_EQ(calcRun().nstates(), 14);
    const std::vector<double> truth = levels();
    calculateG(6);
    // Independent truth: 2F5/2, gJ = 1 + (gs - 1)(J(J+1) - L(L+1) + S(S+1)) / (2J(J+1)).
    const double gs = 2.0023, J = 2.5, L = 3, S = 0.5;
    const double gJ = 1 + (gs - 1) * (J * (J + 1) - L * (L + 1) + S * (S + 1)) / (2 * J * (J + 1));
    std::vector<double> gpar = {std::fabs(calcRun().levelrecords(1).gz), std::fabs(calcRun().levelrecords(3).gz),
                                std::fabs(calcRun().levelrecords(5).gz)};
    std::sort(gpar.begin(), gpar.end());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(gpar[i], 2 * gJ * (0.5 + i), 0.05 * 2 * gJ * (0.5 + i)) << "doublet " << i;
    const double g[3][2] = {{calcRun().levelrecords(1).gz, calcRun().levelrecords(1).gx},
                            {calcRun().levelrecords(3).gz, calcRun().levelrecords(3).gx},
                            {calcRun().levelrecords(5).gz, calcRun().levelrecords(5).gx}};
    CFfitForm::unloadInstance();

    double startCF[4];
    for (int i = 0; i < 4; ++i) startCF[i] = 1.2 * trueCF[i];
    ASSERT_TRUE(openFit("ce_start.par", 1, startCF));
    observe(truth, 7);
    CFfitModel& m = form->model();
    for (int r = calcRun().nFIP + 1; r <= calcRun().nFIP + 4; ++r) m.Grid1.setText(r, pgrid::Opt, "1");
    // The g-factor table: g_par and g_perp of the three lowest doublets, error 0.02.
    fitting::mnuoptionshowgfit_Click(fitSet(), m);
    ASSERT_NE(fitSet().gfitflag, 0);
    m.gridg.setRows(7);
    for (int c = 0; c < 6; ++c) {
        const int r = c + 1;
        const int s = 1 + 2 * (c / 2);
        m.gridg.setText(r, ggrid::Label, "G" + std::to_string(r));
        m.gridg.setText(r, ggrid::Obs, vb::Format(g[c / 2][c % 2], "0.00000"));
        m.gridg.setText(r, ggrid::Error, "0.02");
        m.gridg.setText(r, ggrid::State, std::to_string(s) + (c % 2 == 0 ? "z" : "x"));
    }
    fitting::updategfactorsNow(fitSet(), calcRun(), m);
    ASSERT_EQ(fitSet().nObsG, 6);
    form->showModel();
    mnudecfpfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    diffevolution* w = diffevolution::instance();
    DEWindowModel& d = w->model();
    ASSERT_EQ(d.grid.rows(), 5);

    // One trial judged: the true set fits energies and g values, the start set neither.
    ObjectiveContext ctx;
    ctx.fit = &m;
    ctx.gseparate = true;
    ctx.runCalculation = [](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
        return runmode::inMode(run, modeOf(req),
                               [&] { return runtarquel(static_cast<Int16>(req.kind)) == rundriver::RunStatus::Completed; });
    };
    ctx.computeGFactors = [] { calculateG(8); };
    auto judged = [&](const double cf[4], bool separate, double& e, double& gdev) {
        ctx.gseparate = separate;
        std::vector<double> u = {0, cf[0], cf[1], cf[2], cf[3]};
        objectivefn(fitSet(), calcRun(), ctx, 2, 4, u, e, gdev);
    };
    double e = -1, gdev = -1;
    judged(trueCF, true, e, gdev);
    EXPECT_LT(e, 0.01);     // weighted energy deviation
    EXPECT_LT(gdev, 0.05);  // weighted g deviation, judged apart
    double e0 = -1, g0 = -1;
    judged(startCF, true, e0, g0);
    EXPECT_GT(e0, 1.0);
    EXPECT_GT(g0, 0.1);
    EXPECT_GT(g0, 10 * gdev);
    // Weighted together: one deviation over the n + m = 7 + 6 rows of both weighted sums.
    double ew = -1, gw = -1;
    judged(startCF, false, ew, gw);
    EXPECT_NEAR(13 * ew * ew, 7 * e0 * e0 + 6 * g0 * g0, 1e-6 * (7 * e0 * e0 + 6 * g0 * g0));
    EXPECT_GT(gw, 0.0);

    // A run with the weighting box unticked judges both deviations apart.
    d.weightedG = false;
    seeded(d, "40", "200", "0.001");
    w->showModel();
    prompts.script.clear();
    w->cmdrun_Click();
    noUnexpectedMessages({});
    EXPECT_EQ(d.label5, "WRMS Dev(E)");
    EXPECT_EQ(d.label6, "WRMS Dev(g)");
    EXPECT_EQ(d.frame2, "Final Results");
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(calcRun().parvalues(calcRun().nFIP + 1 + i), trueCF[i], 0.01 * std::fabs(trueCF[i])) << "term " << i + 1;
    EXPECT_LT(vb::Val(d.textWssd), 1.0);  // energies within their errors
    EXPECT_LT(vb::Val(d.textRms), 1.0);   // g values within theirs
}

// Every widget and action of every open window (the superposition-model window among them), found
// as the windows stand while a seeded superposition-model search yields, is changed there by the
// program (check boxes and option buttons clicked, combo boxes set to their next entry, text
// boxes and grid cells given another text, sliders moved, buttons clicked, actions triggered; the
// run's Stop aside): the search ends bit for bit as the same search undisturbed, on the inputs it
// took when it started.
TEST_F(DERoads, EverySettingOfEveryWindowChangedInAYieldLeavesTheSuperpositionSearchAsUndisturbed) {
    const guitest::KeptHeldInputs kept;
    launcher::ScopedRecordingLauncher launched;  // the help the sweep asks for opens nothing
    const double start[4] = {100, -100, -100, 100};
    ASSERT_TRUE(openFit("pr_sm.par", 2, start));
    CFfitModel& m = form->model();
    m.Grid1.setRows(calcRun().nPar + 9);
    const char* names[6] = {"B2", "t2", "B4", "t4", "B6", "t6"};
    for (int j = 1; j <= 6; ++j) {
        const int r = calcRun().nPar + 2 + j;
        const int k = 2 * ((j + 1) / 2);
        const double v = j % 2 == 1 ? 1.2 * kIntrinsic[k] : kExponent[k];
        m.Grid1.setText(r, pgrid::Name, names[j - 1]);
        m.Grid1.setText(r, pgrid::Opt, j % 2 == 1 ? "1" : "0");
        m.Grid1.setText(r, pgrid::Initial, vb::CStr(v));
        m.Grid1.setText(r, pgrid::Final, vb::CStr(v));
    }
    observe(levels(), 20);
    m.Checkshowsmpar = 1;
    m.mnuoptionshowSMpar.checked = true;
    form->showModel();
    mnudesmfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    diffevolution::instance()->mnuexit_Click();
    QApplication::processEvents();
    ASSERT_FALSE(diffevolution::exists());
    mnudesmfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    ASSERT_TRUE(smform::exists());
    smform* sm = smform::instance();
    diffevolution* w = diffevolution::instance();
    DEWindowModel& d = w->model();
    ASSERT_EQ(d.caption, "Differential Evolution - Free-ion and Superposition Model Parameters");
    sm->nligand->setText("6");
    sm->nligand_LostFocus();
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) sm->Grid2->setTextMatrix(i + 1, c + 1, QString::number(kPrism[i][c]));
    sm->refdistance->setText("2.5");
    const CalcRun startRun = calcRun();
    const FitSet startFit = fitSet();
    const CFfitModel startTables = form->model();
    struct End {
        std::vector<double> best, values, smpar;
        std::string rms, frame, inputs;
    };
    std::string inputsAtStart;
    std::size_t fired = 0;
    auto search = [&](bool disturbed) {
        calcRun() = startRun;
        fitSet() = startFit;
        form->model() = startTables;
        form->showModel();
        seeded(d, "15", "4", "0.05");
        w->showModel();
        prompts.script.clear();
        if (disturbed)
            QTimer::singleShot(0, [&] {
                inputsAtStart = guitest::inputsText(calcRun().inputs);
                ASSERT_FALSE(platform::yieldingRunMessage().empty());
                for (const guitest::SettingChange& r : guitest::settingChangesOf(guitest::openWindows(), {static_cast<const QObject*>(w->cmdrun)})) {
                    r.fire();
                    ++fired;
                    EXPECT_EQ(guitest::inputsText(calcRun().inputs), inputsAtStart) << r.kind << " " << r.what;
                }
            });
        w->cmdrun_Click();
        std::vector<double> values, smpar;
        for (int p = 1; p <= calcRun().nPar; ++p) values.push_back(calcRun().parvalues(p));
        for (int k = 1; k <= 6; ++k) smpar.push_back(fitSet().smpar(k));
        return End{d.state.best, values, smpar, d.textRms, d.frame2, guitest::inputsText(calcRun().inputs)};
    };
    const End undisturbed = search(false);
    ASSERT_EQ(undisturbed.frame, "Final Results");
    const End disturbed = search(true);
    EXPECT_GT(fired, 200u);
    EXPECT_EQ(disturbed.frame, undisturbed.frame);
    EXPECT_EQ(disturbed.best, undisturbed.best);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.smpar, undisturbed.smpar);
    EXPECT_EQ(disturbed.rms, undisturbed.rms);
    EXPECT_EQ(disturbed.inputs, undisturbed.inputs);
    EXPECT_EQ(disturbed.inputs, inputsAtStart);
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
}

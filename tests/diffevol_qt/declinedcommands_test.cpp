// Commands of the windows of a fit on default.par that are declined, refused or cancelled: each
// kind of fit of the fitting window (its Run of a least-squares and of a scaled fit, the real
// and complex least-squares fits, the free-ion and CF parameters fit, the superposition-model
// fit, the ultimate fit), the set-ups of a differential evolution, Update SV, the update and
// recovery of the state vectors and the calculations of energy levels of the fitting and of the
// main window, with every Opt cell 0 and "Still continue to carry out the fit?" answered
// No and Yes, and with the parameter file removed after loading and the open dialog cancelled;
// Update energies, Adopt and New entry with their recalculation made to fail (the eigenvalue
// sweeps cut to one), which they say.
// Each asks its questions and takes its file before it writes anything: the run (its mode,
// values and the energies and g values of its states), the fit set, the fitting window's tables
// and the open windows are as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calc/qt/runcommands.h"
#include "core/eigenparts.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "properties/qt/showvector.h"
#include "session/session.h"
#include "states/runmode.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace {

using platform::Answer;

// Everything such a command may write, as one text to compare whole.
std::string snapshot() {
    std::ostringstream s;
    s.precision(17);
    const CalcRun& r = calcRun();
    const RunMode mode = RunMode::of(r);
    s << "mode " << mode.fitStep << "/" << mode.icalctype << " published " << session().publishedRuns << "\nvalues";
    for (int p = 1; p <= r.nPar; ++p) s << " " << r.parvalues(p);
    s << "\nstates " << r.nstates() << ":";
    for (int i = 1; i <= r.nstates() && i <= r.levelrecords.ubound(); ++i) {
        const levelRecord& l = r.levelrecords(i);
        s << " " << l.energy << " " << l.gJ << " " << l.gx << " " << l.gy << " " << l.gz << " " << l.gz1 << " " << l.gz2
          << " " << l.gz3;
    }
    const FitSet& f = fitSet();
    s << "\nfit set: free " << f.nfitpar << " fixed " << f.nfixedpar << " cf " << f.ncfpar << " observed " << f.nobsrows
      << "\n";
    s << "windows: fitting " << CFfitForm::loaded() << " differential evolution " << diffevolution::exists()
      << " state vectors " << showvector::exists() << "\n";
    if (CFfitForm::loaded()) {
        const CFfitModel& m = CFfitForm::instance()->model();
        for (const FitTable* t : {&m.Grid1, &m.Grid2, &m.gridg}) {
            for (int row = 0; row < t->rows(); ++row)
                for (int c = 0; c < t->cols(); ++c) s << t->text(row, c) << "|";
            s << "\n";
        }
        s << "tag " << m.tag << "\n";
    }
    return s.str();
}

QAction* fittingItem(CFfitForm* f, const QString& text) {
    for (QAction* m : f->menuBar()->actions())
        if (m->menu())
            for (QAction* a : m->menu()->findChildren<QAction*>())
                if (a->text() == text) return a;
    return nullptr;
}

class DeclinedCommands : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        installPropertiesWindows();
        installRunMenus(main);
    }
    void TearDown() override {
        diffevolution::unloadInstance();
        showvector::unloadInstance();
        QApplication::processEvents();
        guitest::DefaultParTest::TearDown();
    }
};

TEST_F(DeclinedCommands, LeaveTheRunTheFitSetTheTablesAndTheWindowsAsTheyWere) {
    enum class Way { NothingFreeNo, NothingFreeYes, FileGoneDialogCancelled, RecalculationFails };
    struct Case {
        const char* what;
        Int16 code, step;  // the run's mode when the command is given
        std::function<void(CFfitForm*)> command;
        std::vector<Way> ways;
    };
    auto item = [](const char* text) {
        return [text](CFfitForm* f) {
            QAction* a = fittingItem(f, text);
            if (!a) ADD_FAILURE() << "no fitting-window item " << text;
            else {
                a->setEnabled(true);
                a->trigger();
            }
        };
    };
    const std::vector<Way> all = {Way::NothingFreeNo, Way::NothingFreeYes, Way::FileGoneDialogCancelled};
    const std::vector<Way> fileGone = {Way::FileGoneDialogCancelled};
    const std::vector<Way> failing = {Way::RecalculationFails};
    const Case cases[] = {
        {"fitting window: Run of a least-squares fit", 10, 3, [](CFfitForm* f) { f->cmdrun_Click(); }, all},
        {"fitting window: Run of a scaled fit", 50, 3, [](CFfitForm* f) { f->cmdrun_Click(); }, all},
        {"fitting window: Least-Squares Real CF fit", 10, 3, item("&Real CF fit"), all},
        {"fitting window: Least-Squares Complex CF fit", 11, 3, item("&Complex CF fit"), all},
        {"fitting window: Free-ion and CF parameters fit", 10, 3, item("&Free-ion and CF parameters fit"), all},
        {"fitting window: Superposition Model Fit, its parameters not shown", 60, 3, item("&Superposition Model Fit"),
         {Way::NothingFreeNo}},
        {"fitting window: Ultimate Fit of a least-squares fit", 10, 3, [](CFfitForm* f) { f->CmdUfit_Click(); }, all},
        {"fitting window: Ultimate Fit of a scaled fit", 50, 3, [](CFfitForm* f) { f->CmdUfit_Click(); }, all},
        {"fitting window: Update SV of a differential evolution's set", 20, 4, [](CFfitForm* f) { f->cmdupdatesv_Click(); },
         fileGone},
        {"fitting window: Real CF calculation", 10, 3, item("&Real CF calculation"), fileGone},
        {"fitting window: Update statevectors", 10, 3, item("&Update statevectors"), fileGone},
        {"fitting window: differential evolution, free-ion and CF parameters", 50, 3, [](CFfitForm*) { mnudecfpfit_Click(); },
         {Way::NothingFreeNo, Way::FileGoneDialogCancelled}},
        {"fitting window: differential evolution, superposition model, its parameters not shown", 50, 3,
         [](CFfitForm*) { mnudesmfit_Click(); }, {Way::NothingFreeNo, Way::FileGoneDialogCancelled}},
        {"fitting window: Complex CF calculation", 11, 3, item("&Complex CF  calculation "), fileGone},
        {"fitting window: Free-ion calculation", 15, 3, item("Free-ion calculation"), fileGone},
        {"fitting window: Recover parameters from previous fit", 10, 3, item("Recover parameters from previous fit"),
         fileGone},
        {"main window: Complex Crystal Field Calculation", 50, 3, [](CFfitForm*) { mnuruntarquel2_Click(); }, fileGone},
        {"main window: Real Crystal Field Calculation", 50, 3, [](CFfitForm*) { mnuruntarquel_Click(); }, fileGone},
        {"main window: Free-ion Calculation", 50, 3, [](CFfitForm*) { mnurunfi_Click(); }, fileGone},
        {"main window: Main Run", 50, 3, [](CFfitForm*) { mainrun_Click(); }, fileGone},
        {"fitting window: Update energies", 10, 3, [](CFfitForm* f) { f->updateenergies_Click(); }, failing},
        {"fitting window: Adopt", 10, 3, [](CFfitForm* f) { f->cmdadopt_Click(); }, failing},
        {"fitting window: New entry", 10, 3, [](CFfitForm* f) { f->newentry_Click(); }, failing},
        {"fitting window: Adopt of a complex CF fit", 11, 3, [](CFfitForm* f) { f->cmdadopt_Click(); }, failing},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const Way way : c.ways) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::NothingFreeNo    ? ", every Opt 0, \"continue?\" No"
                                                : way == Way::NothingFreeYes ? ", every Opt 0, \"continue?\" Yes"
                                                : way == Way::RecalculationFails
                                                    ? ", the recalculation failing"
                                                    : ", the file removed, the dialog cancelled"));
            diffevolution::unloadInstance();
            showvector::unloadInstance();
            QApplication::processEvents();
            prompts.script.clear();
            if (!loadDefaultPar(QString("case%1.par").arg(++n))) return;
            if (!openRealCfFit()) {
                if (!IsSkipped()) ADD_FAILURE() << "the fitting window did not open";
                return;
            }
            CFfitForm* f = CFfitForm::instance();
            CFfitModel& m = f->model();
            // The state window is open: it refreshes after an ultimate fit.
            showvector::instance();
            if (way == Way::RecalculationFails) {
                // Edited values: the refresh recalculates the states first.
                m.Grid1.tag = "Edited";
            } else if (way != Way::FileGoneDialogCancelled) {
                for (int p = 1; p < m.Grid1.rows(); ++p)
                    if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 1) m.Grid1.setText(p, pgrid::Opt, "0");
                m.Grid1.touch();
            } else {
                ASSERT_TRUE(QFile::remove(par));
                // Three crystal-field parameters free: the file is what the fits need.
                for (int p = calcRun().nFIP + 1; p <= calcRun().nFIP + 3; ++p) m.Grid1.setText(p, pgrid::Opt, "1");
                m.Grid1.touch();
            }
            // The main window's calculations ask first whether the input window's edits are to
            // be saved: No; the other questions of a command whose dialog is cancelled: Yes.
            const bool mainWindow = std::string(c.what).rfind("main window", 0) == 0;
            if (mainWindow && way == Way::FileGoneDialogCancelled) CFinputForm::instance()->setTag("edit");
            calcRun().icalctype = c.code;
            calcRun().fitStep = c.step;
            f->showModel();
            prompts.script.clear();
            dialogs.script.files.clear();
            dialogs.script.asked.clear();
            for (int i = 0; i < 8; ++i) dialogs.script.files.push_back("");
            if (mainWindow && way == Way::FileGoneDialogCancelled) prompts.script.pushAnswer(Answer::No);
            for (int i = 0; i < 20; ++i) prompts.script.pushAnswer(way == Way::NothingFreeNo ? Answer::No : Answer::Yes);
            const std::string before = snapshot();
            const std::string caption = m.label2;
            {
                // The eigenvalues never converge while the command runs.
                struct SolvesFail {
                    bool found = eigenparts::failingSolves;
                    explicit SolvesFail(bool cut) {
                        if (cut) eigenparts::failingSolves = true;
                    }
                    ~SolvesFail() { eigenparts::failingSolves = found; }
                } cut(way == Way::RecalculationFails);
                c.command(f);
            }
            QApplication::processEvents();
            EXPECT_EQ(snapshot(), before);
            if (way == Way::RecalculationFails) {
                EXPECT_EQ(m.label2, caption);
                bool said = false;
                for (const auto& p : prompts.script.shown())
                    said = said || p.text.find("did not complete") != std::string::npos;
                EXPECT_TRUE(said) << "the failed recalculation was not said";
            }
            // The command came to its question, its refusal or its file.
            EXPECT_FALSE(prompts.script.shown().empty() && dialogs.script.asked.empty()) << "the command asked nothing";
            if (way == Way::FileGoneDialogCancelled && std::string(c.what).find("its parameters not shown") == std::string::npos) {
                std::string said;
                for (const auto& p : prompts.script.shown()) said += "\n" + p.title + ": " + p.text;
                EXPECT_FALSE(dialogs.script.asked.empty()) << "no open dialog, only" << said;
            }
            if (CFinputForm::exists()) CFinputForm::instance()->setTag("load");
        }
    }
    std::size_t ways = 0;
    for (const Case& c : cases) ways += c.ways.size();
    EXPECT_EQ(static_cast<std::size_t>(n), ways) << "every case was given";
}

}  // namespace

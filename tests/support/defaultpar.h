// defaultpar.h - the window tests' road into the program: its default.par copied into a scratch
// folder and loaded, the fitting window opened on it by Run > Fit Real Crystal Field, and the
// fitting window unloaded again after the test.
//
// The steps that may skip or fail return false then; a SetUp or test body that calls them
// returns at once (`if (!guitest::loadDefaultPar(par)) return;`), as GTEST_SKIP and ASSERT_*
// inside the helper only leave the helper.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/mainwindow.h"
#include "support/restore.h"
#include "support/menus.h"

namespace guitest {

namespace detail {

inline void copyAndLoadDefaultPar(const QString& par) {
    const std::filesystem::path src = std::filesystem::current_path() / "ruv" / "default.par";
    if (!std::filesystem::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(src.string()), par));
    ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
}

inline void openRealCfFit(frmMain* main) {
    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
}

inline bool goOn() { return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure(); }

}  // namespace detail

// The program's default.par (ruv/ beside the test program) copied to `par` and loaded in the
// input window; false when the test is skipped for want of it, or failed.
inline bool loadDefaultPar(const QString& par) {
    detail::copyAndLoadDefaultPar(par);
    return detail::goOn();
}

// Run > Fit Real Crystal Field on `main`: true when the fitting window is open after it.
inline bool openRealCfFit(frmMain* main) {
    detail::openRealCfFit(main);
    return detail::goOn();
}

// A new energy set in the fitting window `f` whose lowest `n` levels are observed at their
// calculated energies, the others unobserved ("U").
inline void observeLowestCalculated(CFfitForm* f, int n) {
    CFfitModel& m = f->model();
    f->newentry_Click();
    for (int r = 1; r <= n && r < m.Grid2.rows(); ++r) m.Grid2.setText(r, 1, m.Grid2.text(r, 4));
    for (int r = n + 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, 1, "U");
    f->updateenergies_Click();
}

// The table of calculated levels that Cancel at the opening leaves in the fitting window `f`,
// replaced by an empty one for a test that makes its own table, and the states updated at the
// values shown. With `fileEav`, Eav goes back to the parameter file's value, fixed (the opening
// fitted it to the ground row of that table); the value is returned.
inline double emptyTheOpeningTable(CFfitForm* f, bool fileEav) {
    CFfitModel& m = f->model();
    double eav = 0.0;
    if (fileEav) {
        m.Grid1.setText(1, pgrid::Opt, "0");
        eav = calcRun().freeIonParams(calcRun().freeIonParams.lbound());
        m.Grid1.setNumber(1, pgrid::Final, eav, std::to_string(eav));
    }
    m.Grid2.clearRows(1);
    m.Grid2.setRows(1);
    f->cmdupdatesv_Click();
    return eav;
}

// The fitting window unloaded, the fit step and the calculation type back at their start.
inline void unloadFitWindow() {
    CFfitForm::unloadInstance();
    calcRun().fitStep = 0;
    calcRun().icalctype = 0;
}

// A window test on a copy of default.par: the scripted settings, prompts and open/save dialogs
// (declared first, so they outlive everything the test's windows do), a scratch folder, the main
// window and the path of the copy. Its TearDown unloads the fitting window; the mode of the
// session's run (fit step, calculation type and the additional-properties switch, which the
// test's fits and runs set) goes back to what the test found.
class DefaultParTest : public ::testing::Test {
protected:
    void TearDown() override { CFfitForm::unloadInstance(); }

    testsupport::Restore<Int16> keptStep{calcRun().fitStep}, keptType{calcRun().icalctype},
        keptStore{calcRun().inputs.storeaddprops};
    // default.par copied into the scratch folder as `name` (its path in `par`) and loaded.
    bool loadDefaultPar(const QString& name = "default.par") {
        par = tmp.filePath(name);
        return guitest::loadDefaultPar(par);
    }
    bool openRealCfFit() { return guitest::openRealCfFit(main); }

    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    frmMain* main = nullptr;
    QString par;
};

// A test of the fitting window `f` opened on default.par, the main window shown with its Log
// Book logging and the fitting menus installed. A SetUp that adds its own steps calls this one
// first and returns when it skipped or failed.
class RealCfFitTest : public DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = showMainWindow("1");
        installFitMenus();
        if (!loadDefaultPar() || !openRealCfFit()) return;
        f = CFfitForm::instance();
    }
    bool setUpDone() const { return detail::goOn(); }
    CFfitForm* f = nullptr;
};

}  // namespace guitest

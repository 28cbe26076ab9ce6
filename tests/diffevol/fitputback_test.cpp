// Fit commands that are refused, declined or fail, on default.par (Nd3+:LaF3) through the
// calculation the windows give a fit: each kind of fit (the fitting window's Run, the least-
// squares, free-ion, scaled and superposition-model fits, the ultimate fit, the set-up of a
// differential evolution, the calculations of energy levels, the updates of the state vectors
// and the recovery of the previous fit's values) with every Opt cell 0 and "Still continue to carry out the fit?"
// answered No and Yes, with the parameter file removed after it was loaded, and with the open
// dialog cancelled. None of them may leave a trace in the run (its mode, values, errors, the
// energies and g values of its states), the fit set or the tables: a command asks its questions
// and takes its file before it writes anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../fitting/fitrun_fixture.h"
#include "core/logbook.h"
#include "diffevol/dewindow.h"
#include "fitting/fitcalculation.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitrun.h"
#include "platform/vbtext.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "platform/prompt.h"
#include "session/rungate.h"
#include "states/runmode.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using platform::Answer;

namespace {

// Everything a fit command may write, as text and numbers to compare whole.
struct Seen {
    RunMode mode;
    Int16 ncfterms = 0;
    std::vector<double> values, errors, states;
    std::string tables, tag;
    std::vector<double> fitSet;

    static Seen of(const FitSet& fset, const CalcRun& crun, const CFfitModel& w) {
        Seen s;
        s.mode = RunMode::of(crun);
        s.ncfterms = crun.ncfterms;
        for (int p = 1; p <= crun.nPar; ++p) {
            s.values.push_back(crun.parvalues(p));
            s.errors.push_back(crun.parerrors(p));
        }
        for (int i = 1; i <= crun.nstates() && i <= crun.levelrecords.ubound(); ++i) {
            const levelRecord& l = crun.levelrecords(i);
            s.states.insert(s.states.end(), {l.energy, l.gJ, l.gx, l.gy, l.gz, l.gz1, l.gz2, l.gz3});
        }
        for (const FitTable* t : {&w.Grid1, &w.Grid2, &w.gridg}) {
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->cols(); ++c) s.tables += t->text(r, c) + "|";
            s.tables += "\n";
        }
        s.tag = w.tag;
        s.fitSet = {double(fset.nfitpar), double(fset.nfixedpar), double(fset.ncfpar), double(fset.nobsrows)};
        for (int i = fset.smpar.lbound(); i <= fset.smpar.ubound(); ++i) s.fitSet.push_back(fset.smpar(i));
        return s;
    }
};

void expectSame(const Seen& a, const Seen& b) {
    EXPECT_EQ(a.mode, b.mode) << "mode " << a.mode.fitStep << "/" << a.mode.icalctype << " became " << b.mode.fitStep
                              << "/" << b.mode.icalctype;
    EXPECT_EQ(a.ncfterms, b.ncfterms);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.states, b.states) << "energies or g values of the states";
    EXPECT_EQ(a.tables, b.tables);
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.fitSet, b.fitSet);
}

// The windows' inputs of a calculation for the time of a test: the input window's parameter
// file and the answer of the open dialog.
struct WindowFiles {
    WindowFiles(std::string current, std::string dialog) : found(windowServices()) {
        WindowServices s = found;
        s.takeInputs = [current, dialog]() -> std::optional<RunInputs> {
            const std::optional<std::string> par = rundriver::parameterFileOf(current, [dialog] { return dialog; });
            if (!par) return std::nullopt;
            RunInputs in;
            in.parfile = *par;
            return in;
        };
        setWindowServices(s);
    }
    ~WindowFiles() { setWindowServices(found); }
    WindowFiles(const WindowFiles&) = delete;
    WindowFiles& operator=(const WindowFiles&) = delete;
    WindowServices found;
};

using Command = std::function<void(FitSet&, CalcRun&, CFfitModel&)>;

}  // namespace

TEST(FitPutBack, ARefusedDeclinedOrFailedFitCommandLeavesTheRunTheFitSetAndTheTablesAsFound) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME")) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const testsupport::ScratchDir dirScratch("fitputback");
    const fs::path dir = dirScratch.path();
    fs::create_directories(dir);
    struct Gone {
        fs::path d;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(d, ec);
        }
    } gone{dir};

    struct Kind {
        const char* what;
        Int16 code, step;
        Command command;
        bool asksFirst = false;    // "Conduct Ultimate Fit ...?" first, answered Yes
        bool calculates = false;   // a calculation only: no free parameters to ask for
        bool cancelledOnly = false;  // refreshes whose calculation is asked for only: the dialog cancelled
    };
    using namespace fitting;
    const Kind kinds[] = {
        {"the fitting window's Run of a least-squares fit", 10, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { cmdrun_sub(f, r, w); }},
        {"the fitting window's Run of a scaled fit", 50, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { cmdrun_sub(f, r, w); }},
        {"the fitting window's Run of a plain calculation", 0, 1, [](FitSet& f, CalcRun& r, CFfitModel& w) { cmdrun_sub(f, r, w); }},
        {"Least-Squares Real CF fit", 10, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { mnurealcffit_Click(f, r, w, false); }},
        {"Least-Squares Free-ion fit", 15, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { mnufreeionfit_Click(f, r, w); }},
        {"Free-ion and CF parameters fit", 10, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { mnuSDMFICFPfit_Click(f, r, w); }},
        {"Ultimate Fit of a plain run", 0, 4, [](FitSet& f, CalcRun& r, CFfitModel& w) { CmdUfit_Click(f, r, w); }, true},
        {"Ultimate Fit of a scaled fit", 50, 4, [](FitSet& f, CalcRun& r, CFfitModel& w) { CmdUfit_Click(f, r, w); }},
        {"Calculations of Energy Levels: Real CF calculation", 10, 3,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { EXPECT_FALSE(mnuruncalculation(f, r, w, 0)); }, false, true},
        {"Calculations of Energy Levels: Free-ion calculation", 15, 3,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { EXPECT_FALSE(mnuruncalculation(f, r, w, 5)); }, false, true},
        {"Update SV before a fit is set up", 10, 0, [](FitSet& f, CalcRun& r, CFfitModel& w) { cmdupdatesv_Click(f, r, w); },
         false, true},
        {"Update SV of a differential evolution's set", 20, 4,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { cmdupdatesv_Click(f, r, w); }, false, true, true},
        {"Update statevectors", 10, 3, [](FitSet& f, CalcRun& r, CFfitModel& w) { mnuupdatesvcfp_Click(f, r, w); }, false,
         true},
        {"Recover parameters from previous fit", 10, 3,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { mnurecoverparpv_Click(f, r, w); }, false, true},
        {"Differential Evolution set-up", 10, 3,
         [](FitSet& f, CalcRun& r, CFfitModel& w) {
             // The window's grid was saved: the set-up checks the fit set again.
             diffevol::DEWindowModel d;
             d.grid.tag = "saved";
             EXPECT_FALSE(diffevol::prepareFreeIonAndCF(f, r, d, w));
         }},
    };
    enum class Way { NothingFreeNo, NothingFreeYes, FileRemoved, DialogCancelled };
    struct WayCase {
        const char* what;
        Way way;
    } ways[] = {
        {"every Opt 0, \"continue?\" No", Way::NothingFreeNo},
        {"every Opt 0, \"continue?\" Yes", Way::NothingFreeYes},
        {"the parameter file removed after loading", Way::FileRemoved},
        {"the open dialog cancelled", Way::DialogCancelled},
    };
    for (const Kind& k : kinds) {
        for (const WayCase& wc : ways) {
            // The set-up of a differential evolution is refused by its checks (answered Yes, it
            // is set up) or by the dialog cancelled. A plain calculation has no free parameters
            // to ask for.
            const bool setUp = std::string(k.what) == "Differential Evolution set-up";
            const bool nothingFree = wc.way == Way::NothingFreeNo || wc.way == Way::NothingFreeYes;
            if (setUp && wc.way != Way::NothingFreeNo && wc.way != Way::DialogCancelled) continue;
            if (k.cancelledOnly && wc.way != Way::DialogCancelled) continue;
            if (((k.code == 0 && k.step < 4) || k.calculates) && nothingFree) continue;
            SCOPED_TRACE(std::string(k.what) + ", " + wc.what);
            ScopedMemoryLogBook book;
            platform::ScopedScriptedPrompts prompts;
            FitSet fset;
            CalcRun crun;
            CFfitModel w;
            ASSERT_TRUE(fitruntest::loadDefaultFit(fset, crun, w));
            w.gridEventsOn = -1;
            std::vector<int> free = {2, 3, 4, 5};
            for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
            fitruntest::markFreeRows(crun, w, free);
            fitruntest::observeLowestDoublets(crun, w, 40);
            fitruntest::moveFreeRowsAndArm(crun, w, crun.parvalues, free, 1.0);
            // A previous fit's values other than the values now: Recover has something to take.
            for (int p = 1; p <= crun.nPar; ++p)
                if (vb::IsNumeric(w.Grid1.text(p, pgrid::Final)))
                    w.Grid1.setText(p, pgrid::Previous, std::to_string(w.Grid1.leadingNumber(p, pgrid::Final) + 7.0));
            // The parameter file the input window loaded, a copy of default.par.
            const fs::path par = dir / "loaded.par";
            fs::copy_file("ruv/default.par", par, fs::copy_options::overwrite_existing);
            const bool noFile = wc.way == Way::DialogCancelled;
            const WindowFiles files(noFile ? std::string() : par.string(),
                                    wc.way == Way::FileRemoved ? par.string() : std::string());
            // As the fitting window hands them to its commands: the file is taken first.
            w.runCalculation = fitRecalculation(w.takeInputs);
            if (wc.way == Way::FileRemoved) fs::remove(par);
            if (wc.way == Way::NothingFreeNo || wc.way == Way::NothingFreeYes) {
                for (int p = 1; p < w.Grid1.rows(); ++p)
                    if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 1) w.Grid1.setText(p, pgrid::Opt, "0");
                w.Grid1.touch();
            }
            crun.icalctype = k.code;
            crun.fitStep = k.step;
            w.tag = "fitting";
            const Answer answer = wc.way == Way::NothingFreeNo ? Answer::No : Answer::Yes;
            if (k.asksFirst) prompts.script.pushAnswer(Answer::Yes);
            for (int i = 0; i < 20; ++i) prompts.script.pushAnswer(answer);
            const Seen before = Seen::of(fset, crun, w);
            k.command(fset, crun, w);
            expectSame(before, Seen::of(fset, crun, w));
            // A dialog the user cancelled needs no message; every other way says why.
            if (wc.way != Way::DialogCancelled) { EXPECT_FALSE(prompts.script.shown().empty()) << "the command said nothing"; }
        }
    }
}

// A superposition-model fit asked for while its parameters are not shown is refused with its
// message, whichever answer, and leaves everything as it found it.
TEST(FitPutBack, ASuperpositionFitWithoutItsParametersShownChangesNothing) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME")) GTEST_SKIP() << "default.par or RME/ not beside the program";
    for (const Answer a : {Answer::No, Answer::Yes}) {
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        FitSet fset;
        CalcRun crun;
        CFfitModel w;
        ASSERT_TRUE(fitruntest::loadDefaultFit(fset, crun, w));
        crun.icalctype = 60;
        crun.fitStep = 3;
        prompts.script.pushAnswer(a);
        const Seen before = Seen::of(fset, crun, w);
        int shown = 0;
        EXPECT_FALSE(fitting::mnuSDMSMfit_Click(fset, crun, w, [&] { ++shown; }).ok);
        EXPECT_EQ(shown, a == Answer::Yes ? 1 : 0);
        expectSame(before, Seen::of(fset, crun, w));
    }
}

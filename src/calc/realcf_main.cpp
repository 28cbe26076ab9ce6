// realcf_main.cpp - the driver of the real-Hamiltonian calculation program: banner, files,
// dispatch on the fit step, the phases of a full calculation in order, and the failure status.
#include "calc/realcf_main.h"

#include <cmath>

#include "states/calcrun.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_context.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_format.h"
#include "calc/realcf_freeion.h"
#include "calc/realcf_output.h"
#include "calc/realcf_readpar.h"
#include "calc/realcf_rmeset.h"
#include "calc/rundriver.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/errors.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/jmbasis.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

namespace {

// Runs one step; a fault shows the general error box. Retry is offered only where asking
// again can help (a file that could not be created); any other fault is shown once and
// ends the run. A step that keeps failing ends the run after a few retries.
template <class F>
void runStep(F&& step) {
    for (int attempt = 0;; ++attempt) {
        try {
            step();
            return;
        } catch (const ComputationAborted&) {
            throw;  // refusals and the user's No/Cancel: the message was shown
        } catch (const RunFileError& e) {
            if (!e.retryable) {
                platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Error in real CF main program");
                throw RunEnded(e.what());
            }
            platform::Answer a = platform::msgBox(failureText(e), platform::Buttons::RetryCancel,
                                                  platform::Icon::Exclamation, "Error in real CF main program");
            if (a != platform::Answer::Retry || attempt >= 4) throw RunEnded(e.what());
        } catch (const std::exception& e) {
            platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in real CF main program");
            throw RunEnded(failureText(e));
        }
    }
}

// Opens an output of the run; a file that cannot be created is a fault naming it and why.
void openOutput(RunFile& f, const std::string& path) {
    if (!f.open(path)) throw RunFileError(f.openError(), !core::isFolder(path));  // a folder is not mended by Retry
}

void askPath(std::string& path, const std::string& prompt) {
    if (!path.empty()) return;
    auto a = platform::inputBox(prompt, "Input Dialog Box", path);
    path = a ? *a : std::string();
}

void refuseSharedOutputs(const RealCFRun& run) { refuseClashingOutputNames(run, "Error in real CF main program"); }

void banner(const CalcRun& crun) {
    if (crun.fitStep == 0) {
        printRunBanner(kRealCFMajorVersion);
    } else if (crun.fitStep == 1) {
        linePRINT("### Free-ion and Crystal Field Fitting - Step # " + std::to_string(crun.fitStep) +
                  " for initialisation of Hamiltonian matrices");
    } else if (crun.fitStep == 2) {
        linePRINT("### Free-ion and Crystal Field Fitting - Step # " + std::to_string(crun.fitStep) +
                  " for updating of eigenvectors");
    }
}

// Steps 8 to 13 of a full calculation.
void fullCalculation(CalcRun& crun, RealCFRun& run) {
    // Nothing of an earlier run leaks in.
    clearLastRunTables(crun);
    crun.secondOrderShift.clear();
    crun.freeionEave = 0;
    fillLletters(crun);

    runStep([&] {
        if (!run.par.open(run.req.parfile)) throw RunFileError(run.par.openError(), run.par.openRetryable() && !core::isFolder(run.req.parfile));
        readCalcParameterFile(crun, run);
    });
    RunFile& ev = runFile(crun, 3);
    runStep([&] {
        std::string lab = rmeTablePath(crun.shellLetter, crun.nelecRME, "state.lab");
        run.freeIonOnly = run.req.runoptions.find("/fi") != std::string::npos || run.ncfLinesAnnounced <= 0;
        runcheck::checkTableManifest(lab, "state-label file");
        if (!readStateLabels(2, lab, crun.nTerms, crun.LSterms)) throw RunEnded("No state labels in " + lab);
        termSL(crun.nTerms, crun.LSterms);
        crun.rmeLS.redim(1, crun.nTerms, 1, crun.nTerms);
        run.hamLS.redim(1, crun.nTerms, 1, crun.nTerms);
        askPath(run.req.evfile, "Store up eigenvectors and energies in ");
        refuseSharedOutputs(run);
        if (!calcio::isNullDevice(run.req.evfile)) {
            if (crun.icalctype < 10) linePRINT("Store up eigenvectors and energies in " + core::shownPath(run.req.evfile));
            linePRINT("min. value of eigenstate to be processed is " + run.req.minvalue);
            linePRINT("no. of lowest energy eigenvectors to be stored (0 for all) = " + run.req.nvectors);
            openOutput(ev, run.req.evfile);
        }
        crun.minComponent = calcfmt::leadingNumber(run.req.minvalue);
        if (!listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets))
            throw RunEnded("Too many J-multiplets");
        crun.freeionHJ.redim(1, crun.nJmultiplets, 1, crun.nJmultiplets);
        crun.rmeV11J.redim(1, crun.nJmultiplets, 1, crun.nJmultiplets);
        crun.fiMatElem.redim(1, crun.nFIP, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
        crun.fiOpJ.redim(1, crun.nFIP + 3, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
    });
    runStep([&] {
        loadUnitTensorGroup(crun, run);
        loadSCCFGroup(crun, run);
        loadOCCFGroup(crun, run);
        loadLCCFGroup(crun, run);
    });
    crun.nbasis = countJMbasis(crun);
    run.totalStates = crun.nbasis;
    askPath(run.req.engfile, "Store up sorted Eigen energies in ");
    refuseSharedOutputs(run);
    if (!calcio::isNullDevice(run.req.engfile)) linePRINT("Store up sorted Eigen energies in " + core::shownPath(run.req.engfile));
    runStep([&] {
        if (!calcio::isNullDevice(run.req.evfile)) {
            calcio::titleLine(ev, crun.systemtitle + " in " + run.req.parfile);
            calcio::number(ev, crun.foldSym).endLine();
            writeMultipletList(crun);
        }
        linePRINT(crun.systemtitle + " in " + core::shownPath(run.req.parfile));
        if (crun.inputs.curPtGroup.ptGroupNo >= 1)
            linePRINT("Fold of symmetry = " + std::to_string(crun.foldSym) + " (Site-symmetry: " +
                      crun.inputs.curPtGroup.groupname + ")");
        else
            linePRINT("Fold of symmetry = " + std::to_string(crun.foldSym));
        buildFreeIonHJ(crun, run);
        if (run.freeIonOnly) freeIonPhase(crun, run);
        else crystalFieldPhase(crun, run);
        runFile(crun, 3).close();
    });
}

}  // namespace

bool realCFmain(const RunRequest& req, CalcRun& crun) {
    RealCFRun run;
    RunOutputs outputs(crun.outputFiles);
    run.req = req;
    recordMode(req, crun);
    std::string& parPath = run.req.parfile;
    std::string& genPath = run.req.genfile;
    bool ok = false;
    try {
        banner(crun);
        crun.iprinthm = (req.runoptions.find("/printhm") != std::string::npos && !calcio::isNullDevice(req.evfile)) ? -1 : 0;
        if (crun.icalctype < 10) linePRINT("*** Starting time: " + core::dateText() + " " + core::timeText());
        crun.shellLetter = "f";
        crun.shellL = 3;
        crun.maxRankCF = 6;
        crun.reducedCkTable.redim(1, crun.maxRankCF);
        askPath(parPath, "Get parameters from ");
        if (crun.fitStep == 0) linePRINT("Get parameters from " + core::shownPath(parPath));
        askPath(genPath, "General output to ");
        if (crun.fitStep == 0) linePRINT("General output to " + core::shownPath(genPath));
        refuseSharedOutputs(run);
        runStep([&] {
            // Every output named so far can be written: found before anything is computed.
            for (const std::string* p : {&run.req.evfile, &run.req.engfile}) {
                if (p->empty() || calcio::isNullDevice(*p)) continue;
                const std::string problem = outputTargetProblem(*p);
                if (!problem.empty()) throw RunFileError(outputFileError(*p, problem), !core::isFolder(*p));
            }
            openOutput(runFile(crun, 4), genPath);
            writeGeneralOutputHeader(runFile(crun, 4), parPath);
        });
        if (crun.fitStep >= 2) {
            runStep([&] { fastRecalculation(crun, run); });
            runStep([&] { outputs.commit(); });
        } else if (crun.fitStep == 1) {
            runStep([&] { fitStepMatrices(crun, run); });
            runStep([&] { outputs.commit(); });
        } else {
            fullCalculation(crun, run);
            // The outputs replace those of the last run only now that the run is complete.
            runStep([&] { outputs.commit(); });
            if (crun.icalctype < 10)
                linePRINT("***** Work Completed on " + core::dateText() + "  " + core::timeText() + " *****");
        }
        ok = true;
    } catch (const std::exception& e) {
        // Already reported (refusal message, the user's Cancel, the error box); the Log Book
        // keeps the reason so that no caller mistakes the run for a completed one.
        logRunStopped(e);
        ok = false;
    }
    run.par.close();
    closeAllRunFiles(crun);
    crun.files.par = run.req.parfile;
    crun.files.gen = run.req.genfile;
    crun.files.ev = run.req.evfile.empty() ? req.evfile : run.req.evfile;
    crun.files.eng = run.req.engfile.empty() ? req.engfile : run.req.engfile;
    return ok;
}

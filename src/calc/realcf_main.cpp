// realcf_main.cpp - the driver of the real-Hamiltonian calculation program: banner, files,
// dispatch on the fit step, the phases of a full calculation in order, and the failure status.
#include "calc/realcf_main.h"

#include <cmath>

#include "calc/calc_shared.h"
#include "calc/realcf_blocks.h"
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
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/jmbasis.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

namespace {

RealCFRun* gRun = nullptr;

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
                platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Error in real CF main program");
                throw RunEnded(e.what());
            }
            platform::Answer a = platform::msgBox(e.what(), platform::Buttons::RetryCancel,
                                                  platform::Icon::Exclamation, "Error in real CF main program");
            if (a != platform::Answer::Retry || attempt >= 4) throw RunEnded(e.what());
        } catch (const std::exception& e) {
            platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in real CF main program");
            throw RunEnded(e.what());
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

void banner() {
    if (calcRun().fitStep == 0) {
        printRunBanner(kRealCFMajorVersion);
    } else if (calcRun().fitStep == 1) {
        linePRINT("### Free-ion and Crystal Field Fitting - Step # " + std::to_string(calcRun().fitStep) +
                  " for initialisation of Hamiltonian matrices");
    } else if (calcRun().fitStep == 2) {
        linePRINT("### Free-ion and Crystal Field Fitting - Step # " + std::to_string(calcRun().fitStep) +
                  " for updating of eigenvectors");
    }
}

// Steps 8 to 13 of a full calculation.
void fullCalculation(RealCFRun& run) {
    // Nothing of an earlier run leaks in.
    clearLastRunTables();
    calcRun().secondOrderShift.clear();
    calcRun().freeionEave = 0;
    fillLletters();

    runStep([&] {
        if (!run.par.open(run.parPath)) throw RunFileError(run.par.openError(), !core::isFolder(run.parPath));
        readCalcParameterFile(run);
    });
    RunFile& ev = runFile(3);
    runStep([&] {
        std::string lab = rmeTablePath(calcRun().shellLetter, calcRun().nelecRME, "state.lab");
        run.freeIonOnly = run.runoptions.find("/fi") != std::string::npos || run.ncfLinesAnnounced <= 0;
        if (!readStateLabels(2, lab, calcRun().nTerms, calcRun().LSterms)) throw RunEnded("No state labels in " + lab);
        termSL(calcRun().nTerms, calcRun().LSterms);
        calcRun().rmeLS.redim(1, calcRun().nTerms, 1, calcRun().nTerms);
        run.hamLS.redim(1, calcRun().nTerms, 1, calcRun().nTerms);
        askPath(run.evPath, "Store up eigenvectors and energies in ");
        refuseSharedOutputs(run);
        if (!calcio::isNullDevice(run.evPath)) {
            if (calcRun().icalctype < 10) linePRINT("Store up eigenvectors and energies in " + run.evPath);
            linePRINT("min. value of eigenstate to be processed is " + run.minCoefText);
            linePRINT("no. of lowest energy eigenvectors to be stored (0 for all) = " + run.nVectorsText);
            openOutput(ev, run.evPath);
        }
        calcRun().minComponent = calcfmt::leadingNumber(run.minCoefText);
        if (!listJmultiplets(calcRun().nTerms, calcRun().LSterms, calcRun().nJmultiplets, calcRun().Jmultiplets))
            throw RunEnded("Too many J-multiplets");
        calcRun().freeionHJ.redim(1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
        calcRun().rmeV11J.redim(1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
        calcRun().fiMatElem.redim(1, calcRun().nFIP, 1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
        calcRun().fiOpJ.redim(1, calcRun().nFIP + 3, 1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
    });
    runStep([&] {
        loadUnitTensorGroup(run);
        loadSCCFGroup(run);
        loadOCCFGroup(run);
        loadLCCFGroup(run);
    });
    calcRun().nstates = countJMbasis();
    run.totalStates = calcRun().nstates;
    askPath(run.engPath, "Store up sorted Eigen energies in ");
    refuseSharedOutputs(run);
    if (!calcio::isNullDevice(run.engPath)) linePRINT("Store up sorted Eigen energies in " + run.engPath);
    runStep([&] {
        if (!calcio::isNullDevice(run.evPath)) {
            calcio::titleLine(ev, calcRun().systemtitle + " in " + run.parPath);
            calcio::number(ev, calcRun().foldSym).endLine();
            writeMultipletList();
        }
        linePRINT(calcRun().systemtitle + " in " + run.parPath);
        if (input::curPtGroup.ptGroupNo >= 1)
            linePRINT("Fold of symmetry = " + std::to_string(calcRun().foldSym) + " (Site-symmetry: " +
                      input::curPtGroup.groupname + ")");
        else
            linePRINT("Fold of symmetry = " + std::to_string(calcRun().foldSym));
        buildFreeIonHJ(run);
        if (run.freeIonOnly) freeIonPhase(run);
        else crystalFieldPhase(run);
        runFile(3).close();
    });
}

}  // namespace

RealCFRun& currentRun() {
    static RealCFRun idle;
    return gRun ? *gRun : idle;
}

bool realCFmain(std::string& parPath, std::string& evPath, std::string& engPath, std::string& genPath,
                std::string& minCoefText, std::string& nVectorsText, std::string& runoptions,
                double& groundShift) {
    RealCFRun run;
    gRun = &run;
    RunOutputs outputs;
    run.minCoefText = minCoefText;
    run.nVectorsText = nVectorsText;
    run.runoptions = runoptions;
    run.groundShift = groundShift;
    bool ok = false;
    try {
        banner();
        calcRun().iprinthm = (runoptions.find("/printhm") != std::string::npos && !calcio::isNullDevice(evPath)) ? -1 : 0;
        if (calcRun().icalctype < 10) linePRINT("*** Starting time: " + core::dateText() + " " + core::timeText());
        calcRun().shellLetter = "f";
        calcRun().shellL = 3;
        calcRun().maxRankCF = 6;
        calcRun().reducedCkTable.redim(1, calcRun().maxRankCF);
        askPath(parPath, "Get parameters from ");
        if (calcRun().fitStep == 0) linePRINT("Get parameters from " + parPath);
        askPath(genPath, "General output to ");
        if (calcRun().fitStep == 0) linePRINT("General output to " + genPath);
        run.parPath = parPath;
        run.evPath = evPath;
        run.engPath = engPath;
        run.genPath = genPath;
        refuseSharedOutputs(run);
        runStep([&] {
            // Every output named so far can be written: found before anything is computed.
            for (const std::string* p : {&evPath, &engPath}) {
                if (p->empty() || calcio::isNullDevice(*p)) continue;
                const std::string problem = outputTargetProblem(*p);
                if (!problem.empty()) throw RunFileError(outputFileError(*p, problem), !core::isFolder(*p));
            }
            openOutput(runFile(4), genPath);
            writeGeneralOutputHeader(runFile(4), parPath);
        });
        if (calcRun().fitStep >= 2) {
            runStep([&] { fastRecalculation(run); });
            runStep([&] { outputs.commit(); });
        } else if (calcRun().fitStep == 1) {
            runStep([&] { fitStepMatrices(run); });
            runStep([&] { outputs.commit(); });
        } else {
            fullCalculation(run);
            evPath = run.evPath;
            engPath = run.engPath;
            // The outputs replace those of the last run only now that the run is complete.
            runStep([&] { outputs.commit(); });
            if (calcRun().icalctype < 10)
                linePRINT("***** Work Completed on " + core::dateText() + "  " + core::timeText() + " *****");
        }
        ok = true;
    } catch (const std::exception& e) {
        // Already reported (refusal message, the user's Cancel, the error box); the Log Book
        // keeps the reason so that no caller mistakes the run for a completed one.
        linePRINT(std::string("*** Calculation stopped: ") + e.what());
        ok = false;
    }
    run.par.close();
    closeAllRunFiles();
    evPath = run.evPath.empty() ? evPath : run.evPath;
    engPath = run.engPath.empty() ? engPath : run.engPath;
    gRun = nullptr;
    return ok;
}

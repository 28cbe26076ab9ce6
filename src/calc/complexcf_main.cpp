// complexcf_main.cpp - the complex-Hamiltonian calculation program: the frame of one run
// (banner, files, dispatch on the fit step), the basis loading and the error handling.
#include "calc/complexcf.h"

#include <filesystem>
#include <functional>

#include "calc/calc_shared.h"
#include "calc/realcf_format.h"
#include "calc/realcf_readpar.h"
#include "calc/realcf_rmeset.h"
#include "calc/realcf_textfile.h"
#include "calc/rundriver.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/prompts.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/printstates.h"
#include "states/runfiles.h"
#include "states/sortstates.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

namespace complexcf {

namespace {

const char* const kErrorTitle = "Error in main program for complex CF";

// Runs one step; a failure shows the error box. Retry is offered only where asking again
// can help (a file that could not be created): Retry runs the step again, Cancel ends the
// run. Any other failure is shown once and ends the run. A refusal already reported
// (RunEnded) ends the run silently.
bool guarded(const std::function<bool()>& step) {
    for (int attempt = 0;; ++attempt) {
        try {
            return step();
        } catch (const RunEnded&) {
            return false;
        } catch (const RunFileError& e) {
            if (!e.retryable) {
                platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation, kErrorTitle);
                return false;
            }
            const platform::Answer a = platform::msgBox(e.what(), platform::Buttons::RetryCancel,
                                                        platform::Icon::Exclamation, kErrorTitle);
            // A step that keeps failing ends the run after a few retries.
            if (a != platform::Answer::Retry || attempt >= 4) return false;
        } catch (const std::exception& e) {
            platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation, kErrorTitle);
            return false;
        }
    }
}

void refuseSharedOutputs(const RealCFRun& a) { refuseClashingOutputNames(a, kErrorTitle); }

void openingLines(CalcRun& crun) {
    if (crun.fitStep == 0) {
        printRunBanner(kComplexCFMajorVersion);
    } else if (crun.fitStep == 1 && crun.icalctype > 9) {
        linePRINT("### Complex Crystal Field Fitting - Step # " + std::to_string(crun.fitStep) +
                  " for initialisation of Hamiltonian");
    } else if (crun.fitStep == 2 && crun.icalctype > 9) {
        linePRINT("### Complex Crystal Field Fitting - Step # " + std::to_string(crun.fitStep) +
                  " for updating of eigenvectors");
    }
}

// The tables are found in RME/ of the current folder, which the input window's load
// makes the program folder (as for the real program).
void setUp(CalcRun& crun) {
    fillLletters(crun);
    crun.shellLetter = "f";
    crun.shellL = orbitalL("f");
    crun.maxRankCF = static_cast<Int16>(2 * crun.shellL);
    crun.reducedCkTable.redim(1, crun.maxRankCF);
}

void openFiles(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (a.parPath.empty()) inputDialog("Get parameters from ", a.parPath);
    if (crun.fitStep < 1) linePRINT("Get parameters from " + a.parPath);
    if (!a.par.open(a.parPath)) throw RunFileError(a.par.openError(), !core::isFolder(a.parPath));
    if (a.genPath.empty()) inputDialog("General output to ", a.genPath);
    if (crun.fitStep < 1) linePRINT("General output to " + a.genPath);
    refuseSharedOutputs(a);
    // Every output named so far can be written: found before anything is computed.
    for (const std::string* p : {&a.evPath, &a.engPath}) {
        if (p->empty() || calcio::isNullDevice(*p)) continue;
        const std::string problem = outputTargetProblem(*p);
        if (!problem.empty()) throw RunFileError(outputFileError(*p, problem), !core::isFolder(*p));
    }
    RunFile& f4 = runFile(4);
    if (!f4.open(a.genPath)) throw RunFileError(f4.openError(), !core::isFolder(a.genPath));
    writeGeneralOutputHeader(f4, a.parPath);
}

// The basis of the configuration: LS terms, J-multiplets, the state-vector file.
void loadBasis(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    std::string labels = rmeTablePath(crun.shellLetter, crun.nelecRME, "state.lab");
    if (!readStateLabels(2, labels, crun.nTerms, crun.LSterms) || crun.nTerms < 1)
        throw RunEnded("No LS terms in " + labels);
    termSL(crun.nTerms, crun.LSterms);
    crun.rmeLS.redim(crun.nTerms, crun.nTerms);
    a.hamLS.redim(crun.nTerms, crun.nTerms);
    a.ssTermMat.redim(crun.nTerms, crun.nTerms);
    a.sooTermMat.redim(crun.nTerms, crun.nTerms);
    crun.fiOpTerm.redim(1, crun.nFIP + 3, 1, crun.nTerms, 1, crun.nTerms);
    crun.fiOpTrace.redim(crun.nFIP + 3);
    if (crun.icalctype < 10) linePRINT("Store up Eigenvectors and energies in " + a.evPath);
    run.evFileFlag = "n";
    if (!calcio::isNullDevice(a.evPath)) {
        if (a.evPath.empty()) inputDialog("Store up Eigenvectors and energies in ", a.evPath);
        refuseSharedOutputs(a);
        linePRINT("min. value of eigenstate to be processed is " + a.minCoefText);
        linePRINT("no. of lowest energy eigenvectors to be stored (0 for all) = " + a.nVectorsText);
        if (!runFile(3).open(a.evPath)) throw RunFileError(runFile(3).openError(), !core::isFolder(a.evPath));
        run.evFileFlag = "y";
    }
    crun.minComponent = calcfmt::leadingNumber(a.minCoefText);
    if (!listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets))
        throw RunEnded("Too many J-multiplets");
    crun.nstates = countJMbasis(crun);
    crun.rmeU2J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeU4J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeU6J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeV11J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.freeionHJ.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.fiMatElem.redim(1, crun.nFIP, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
    crun.fiOpJ.redim(1, crun.nFIP + 3, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
}

bool fullCalculation(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] {
            // Nothing of an earlier run leaks in (as in the real program).
            clearLastRunTables(crun);
            crun.complexcf.icomplexpar.clear();
            crun.complexcf.componentTrace.clear();
            fillLletters(crun);
            readCalcParameterFile(crun, a);
            return true;
        }))
        return false;
    if (!guarded([&] { loadBasis(crun, run); return true; })) return false;
    if (!guarded([&] {
            // Reduced matrix elements and the LS-term operators, then the correlation tables.
            loadUnitTensorGroup(crun, a);
            run.relativeToGround = a.refToGround;
            loadSCCFGroup(crun, a);
            loadOCCFGroup(crun, a);
            loadLCCFGroup(crun, a);
            return true;
        }))
        return false;
    if (a.engPath.empty()) inputDialog("Store up sorted Eigen energies in ", a.engPath);
    if (!guarded([&] { refuseSharedOutputs(a); return true; })) return false;
    if (a.engPath != "nul:") linePRINT("Store up sorted Eigen energies in " + a.engPath);
    if (!guarded([&] { return runCFBlocks(crun, run); })) return false;
    // The outputs replace those of the last run only now that the run is complete.
    if (!guarded([&] { run.outputs->commit(); return true; })) return false;
    if (crun.icalctype < 10)
        linePRINT("***** Work Completed on " + core::dateText() + "  " + core::timeText() + " *****");
    return true;
}

bool componentUpdate(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] { return updateFromComponents(crun, run); })) return false;
    return guarded([&] {
        const bool recalculation = crun.fitStep >= 9999;
        if (recalculation && a.engPath.empty()) {
            inputDialog("Store up sorted Eigen energies in ", a.engPath);
            refuseSharedOutputs(a);
        }
        if (recalculation || !(crun.icalctype >= 30 && crun.icalctype <= 49)) {
            if (!sortCFstates(crun, crun.nCFstatesStored, crun.levelrecords)) return false;
            assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords);
            // The energy zero comes from the ground state of the sorted list.
            setGroundReference(crun, run);
        }
        const bool writeEng = crun.icalctype < 10 && (!recalculation || !calcio::isNullDevice(a.engPath));
        runFile(3).close();
        if (writeEng) {
            if (!runFile(3).open(a.engPath)) throw RunFileError(runFile(3).openError(), !core::isFolder(a.engPath));
            Int16 nst = crun.nCFstatesStored;
            Int16 nv = static_cast<Int16>(calcfmt::roundInt16(calcfmt::leadingNumber(a.nVectorsText)));
            if (!printCFstatesC(crun, nst, nv)) return false;
            if (recalculation) writeEnergyTable(crun, run);
            setGroundReference(crun, run);
            runFile(3).close();
        }
        return true;
    });
}

bool runPhases(CalcRun& crun, ComplexRun& run) {
    openingLines(crun);
    RealCFRun& a = run.base;
    crun.iprinthm = (a.runoptions.find("/printhm") != std::string::npos && !calcio::isNullDevice(a.evPath))
                   ? -1 : 0;
    if (crun.icalctype < 10)
        linePRINT("*** Starting time: " + core::dateText() + " " + core::timeText());
    setUp(crun);
    if (!guarded([&] { openFiles(crun, run); return true; })) return false;
    run.fitStepCopy = crun.fitStep;
    if (run.fitStepCopy > 1)
        return componentUpdate(crun, run) && guarded([&] { run.outputs->commit(); return true; });
    if (run.fitStepCopy < 1) return fullCalculation(crun, run);
    return guarded([&] {
        if (crun.icalctype < 20 || crun.icalctype >= 50)
            if (!prepareFitParameters(crun, run)) return false;
        return buildFitComponents(crun, run);
    }) && guarded([&] { run.outputs->commit(); return true; });
}

}  // namespace

}  // namespace complexcf

bool complexCFmain(CalcRun& crun, std::string& parfile, std::string& evfile, std::string& engfile,
                   std::string& genfile, std::string& minvalue, std::string& nvectors,
                   std::string& runoptions, double& eshift) {
    complexcf::ComplexRun run;
    RunOutputs outputs;
    run.outputs = &outputs;
    RealCFRun& a = run.base;
    a.parPath = parfile;
    a.evPath = evfile;
    a.engPath = engfile;
    a.genPath = genfile;
    a.minCoefText = minvalue;
    a.nVectorsText = nvectors;
    a.runoptions = runoptions;
    a.groundShift = eshift;
    bool ok = false;
    try {
        ok = complexcf::runPhases(crun, run);
    } catch (const std::exception& e) {
        platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in main program for complex CF");
        ok = false;
    }
    a.par.close();
    closeAllRunFiles();
    parfile = a.parPath;
    evfile = a.evPath;
    engfile = a.engPath;
    genfile = a.genPath;
    return ok;
}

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

void openingLines() {
    if (calcRun().fitStep == 0) {
        printRunBanner(kComplexCFMajorVersion);
    } else if (calcRun().fitStep == 1 && calcRun().icalctype > 9) {
        linePRINT("### Complex Crystal Field Fitting - Step # " + std::to_string(calcRun().fitStep) +
                  " for initialisation of Hamiltonian");
    } else if (calcRun().fitStep == 2 && calcRun().icalctype > 9) {
        linePRINT("### Complex Crystal Field Fitting - Step # " + std::to_string(calcRun().fitStep) +
                  " for updating of eigenvectors");
    }
}

// The tables are found in RME/ of the current folder, which the input window's load
// makes the program folder (as for the real program).
void setUp() {
    fillLletters();
    calcRun().shellLetter = "f";
    calcRun().shellL = orbitalL("f");
    calcRun().maxRankCF = static_cast<Int16>(2 * calcRun().shellL);
    calcRun().reducedCkTable.redim(1, calcRun().maxRankCF);
}

void openFiles(ComplexRun& run) {
    RealCFRun& a = run.base;
    if (a.parPath.empty()) inputDialog("Get parameters from ", a.parPath);
    if (calcRun().fitStep < 1) linePRINT("Get parameters from " + a.parPath);
    if (!a.par.open(a.parPath)) throw RunFileError(a.par.openError(), !core::isFolder(a.parPath));
    if (a.genPath.empty()) inputDialog("General output to ", a.genPath);
    if (calcRun().fitStep < 1) linePRINT("General output to " + a.genPath);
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
void loadBasis(ComplexRun& run) {
    RealCFRun& a = run.base;
    std::string labels = rmeTablePath(calcRun().shellLetter, calcRun().nelecRME, "state.lab");
    if (!readStateLabels(2, labels, calcRun().nTerms, calcRun().LSterms) || calcRun().nTerms < 1)
        throw RunEnded("No LS terms in " + labels);
    termSL(calcRun().nTerms, calcRun().LSterms);
    calcRun().rmeLS.redim(calcRun().nTerms, calcRun().nTerms);
    a.hamLS.redim(calcRun().nTerms, calcRun().nTerms);
    a.ssTermMat.redim(calcRun().nTerms, calcRun().nTerms);
    a.sooTermMat.redim(calcRun().nTerms, calcRun().nTerms);
    calcRun().fiOpTerm.redim(1, calcRun().nFIP + 3, 1, calcRun().nTerms, 1, calcRun().nTerms);
    calcRun().fiOpTrace.redim(calcRun().nFIP + 3);
    if (calcRun().icalctype < 10) linePRINT("Store up Eigenvectors and energies in " + a.evPath);
    run.evFileFlag = "n";
    if (!calcio::isNullDevice(a.evPath)) {
        if (a.evPath.empty()) inputDialog("Store up Eigenvectors and energies in ", a.evPath);
        refuseSharedOutputs(a);
        linePRINT("min. value of eigenstate to be processed is " + a.minCoefText);
        linePRINT("no. of lowest energy eigenvectors to be stored (0 for all) = " + a.nVectorsText);
        if (!runFile(3).open(a.evPath)) throw RunFileError(runFile(3).openError(), !core::isFolder(a.evPath));
        run.evFileFlag = "y";
    }
    calcRun().minComponent = calcfmt::leadingNumber(a.minCoefText);
    if (!listJmultiplets(calcRun().nTerms, calcRun().LSterms, calcRun().nJmultiplets, calcRun().Jmultiplets))
        throw RunEnded("Too many J-multiplets");
    calcRun().nstates = countJMbasis();
    calcRun().rmeU2J.redim(calcRun().nJmultiplets, calcRun().nJmultiplets);
    calcRun().rmeU4J.redim(calcRun().nJmultiplets, calcRun().nJmultiplets);
    calcRun().rmeU6J.redim(calcRun().nJmultiplets, calcRun().nJmultiplets);
    calcRun().rmeV11J.redim(calcRun().nJmultiplets, calcRun().nJmultiplets);
    calcRun().freeionHJ.redim(calcRun().nJmultiplets, calcRun().nJmultiplets);
    calcRun().fiMatElem.redim(1, calcRun().nFIP, 1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
    calcRun().fiOpJ.redim(1, calcRun().nFIP + 3, 1, calcRun().nJmultiplets, 1, calcRun().nJmultiplets);
}

bool fullCalculation(ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] {
            // Nothing of an earlier run leaks in (as in the real program).
            clearLastRunTables();
            calcRun().complexcf.icomplexpar.clear();
            calcRun().complexcf.componentTrace.clear();
            fillLletters();
            readCalcParameterFile(a);
            return true;
        }))
        return false;
    if (!guarded([&] { loadBasis(run); return true; })) return false;
    if (!guarded([&] {
            // Reduced matrix elements and the LS-term operators, then the correlation tables.
            loadUnitTensorGroup(a);
            run.relativeToGround = a.refToGround;
            loadSCCFGroup(a);
            loadOCCFGroup(a);
            loadLCCFGroup(a);
            return true;
        }))
        return false;
    if (a.engPath.empty()) inputDialog("Store up sorted Eigen energies in ", a.engPath);
    if (!guarded([&] { refuseSharedOutputs(a); return true; })) return false;
    if (a.engPath != "nul:") linePRINT("Store up sorted Eigen energies in " + a.engPath);
    if (!guarded([&] { return runCFBlocks(run); })) return false;
    // The outputs replace those of the last run only now that the run is complete.
    if (!guarded([&] { run.outputs->commit(); return true; })) return false;
    if (calcRun().icalctype < 10)
        linePRINT("***** Work Completed on " + core::dateText() + "  " + core::timeText() + " *****");
    return true;
}

bool componentUpdate(ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] { return updateFromComponents(run); })) return false;
    return guarded([&] {
        const bool recalculation = calcRun().fitStep >= 9999;
        if (recalculation && a.engPath.empty()) {
            inputDialog("Store up sorted Eigen energies in ", a.engPath);
            refuseSharedOutputs(a);
        }
        if (recalculation || !(calcRun().icalctype >= 30 && calcRun().icalctype <= 49)) {
            if (!sortCFstates(calcRun().nCFstatesStored, calcRun().levelrecords)) return false;
            assignDegeneracyIR(calcRun().nCFstatesStored, calcRun().levelrecords);
            // The energy zero comes from the ground state of the sorted list.
            setGroundReference(run);
        }
        const bool writeEng = calcRun().icalctype < 10 && (!recalculation || !calcio::isNullDevice(a.engPath));
        runFile(3).close();
        if (writeEng) {
            if (!runFile(3).open(a.engPath)) throw RunFileError(runFile(3).openError(), !core::isFolder(a.engPath));
            Int16 nst = calcRun().nCFstatesStored;
            Int16 nv = static_cast<Int16>(calcfmt::roundInt16(calcfmt::leadingNumber(a.nVectorsText)));
            if (!printCFstatesC(nst, nv)) return false;
            if (recalculation) writeEnergyTable(run);
            setGroundReference(run);
            runFile(3).close();
        }
        return true;
    });
}

bool runPhases(ComplexRun& run) {
    openingLines();
    RealCFRun& a = run.base;
    calcRun().iprinthm = (a.runoptions.find("/printhm") != std::string::npos && !calcio::isNullDevice(a.evPath))
                   ? -1 : 0;
    if (calcRun().icalctype < 10)
        linePRINT("*** Starting time: " + core::dateText() + " " + core::timeText());
    setUp();
    if (!guarded([&] { openFiles(run); return true; })) return false;
    run.fitStepCopy = calcRun().fitStep;
    if (run.fitStepCopy > 1)
        return componentUpdate(run) && guarded([&] { run.outputs->commit(); return true; });
    if (run.fitStepCopy < 1) return fullCalculation(run);
    return guarded([&] {
        if (calcRun().icalctype < 20 || calcRun().icalctype >= 50)
            if (!prepareFitParameters(run)) return false;
        return buildFitComponents(run);
    }) && guarded([&] { run.outputs->commit(); return true; });
}

}  // namespace

}  // namespace complexcf

bool complexCFmain(std::string& parfile, std::string& evfile, std::string& engfile,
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
        ok = complexcf::runPhases(run);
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

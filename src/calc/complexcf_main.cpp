// complexcf_main.cpp - the complex-Hamiltonian calculation program: the frame of one run
// (banner, files, dispatch on the fit step), the basis loading and the error handling.
#include "calc/complexcf.h"

#include <filesystem>
#include <functional>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_readpar.h"
#include "calc/realcf_rmeset.h"
#include "calc/realcf_textfile.h"
#include "calc/rundriver.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/errors.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/prompts.h"
#include "core/textfiles.h"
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

// Shared by the message boxes of guarded and by the check for clashing file names.
const char* const kErrorTitle = "Error in main program for complex CF";

// Runs one step; a failure shows the error box. Retry is offered only where asking again
// can help (a file that could not be created): Retry runs the step again, Cancel ends the
// run. Any other failure is shown once and ends the run. A refusal already shown (RunEnded)
// shows no second box. Every way the run ends here leaves its reason in the Log Book.
bool guarded(const std::function<bool()>& step) {
    // Attempts count from 0, so a step runs at most five times: once, then up to four retries.
    // Each retry starts the step from its beginning while changes already made to the run remain,
    // so a step must be able to run over its own partial results.
    for (int attempt = 0;; ++attempt) {
        try {
            // A plain false ends the run without a box or a log entry from here; a step that
            // returns it has to report the reason itself.
            return step();
        } catch (const RunEnded& e) {
            logRunStopped(e);
            return false;
        } catch (const RunFileError& e) {
            if (!e.retryable) {
                platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, kErrorTitle);
                logRunStopped(e);
                return false;
            }
            const platform::Answer a = platform::msgBox(failureText(e), platform::Buttons::RetryCancel,
                                                        platform::Icon::Exclamation, kErrorTitle);
            // A step that keeps failing ends the run after a few retries.
            if (a != platform::Answer::Retry || attempt >= 4) {
                logRunStopped(e);
                return false;
            }
        } catch (const std::exception& e) {
            platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, kErrorTitle);
            logRunStopped(e);
            return false;
        }
    }
}

// Called again whenever another output name becomes known, because a name typed at a prompt can
// clash with one accepted earlier.
void refuseSharedOutputs(const RealCFRun& a) { refuseClashingOutputNames(a, kErrorTitle); }

// Only a plain run and the first two steps of a fit announce themselves; later steps, such as a
// recalculation at 9999, print nothing here.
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
    // The highest crystal-field rank that can act within a shell is 2l, which is 6 for f
    // electrons.
    crun.maxRankCF = static_cast<Int16>(2 * crun.shellL);
    crun.reducedCkTable.redim(1, crun.maxRankCF);
}

// The parameter file is opened first, so a missing one is found before the general output is
// touched. Names typed at the prompts are stored in the request; a retry therefore does not ask
// for them again.
void openFiles(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (a.req.parfile.empty()) inputDialog("Get parameters from ", a.req.parfile);
    if (crun.fitStep < 1) linePRINT("Get parameters from " + core::shownPath(a.req.parfile));
    if (!a.par.open(a.req.parfile)) throw RunFileError(a.par.openError(), a.par.openRetryable() && !core::isFolder(a.req.parfile));
    if (a.req.genfile.empty()) inputDialog("General output to ", a.req.genfile);
    if (crun.fitStep < 1) linePRINT("General output to " + core::shownPath(a.req.genfile));
    refuseSharedOutputs(a);
    // Every output named so far can be written: found before anything is computed.
    for (const std::string* p : {&a.req.evfile, &a.req.engfile}) {
        // An empty name is passed over because its prompt comes later in the run, and the null
        // device needs no check.
        if (p->empty() || calcio::isNullDevice(*p)) continue;
        const std::string problem = outputTargetProblem(*p);
        // Retry is not offered when the name is a folder, since trying the same name again could
        // not succeed.
        if (!problem.empty()) throw RunFileError(outputFileError(*p, problem), !core::isFolder(*p));
    }
    RunFile& f4 = runFile(crun, 4);
    if (!f4.open(a.req.genfile)) throw RunFileError(f4.openError(), !core::isFolder(a.req.genfile));
    writeGeneralOutputHeader(f4, a.req.parfile);
}

// The basis of the configuration: LS terms, J-multiplets, the state-vector file.
void loadBasis(CalcRun& crun, ComplexRun& run) {
    // The order follows the sizes: the label file gives nTerms, which sizes the LS-term matrices,
    // and the terms give nJmultiplets, which sizes the matrices between multiplets.
    RealCFRun& a = run.base;
    std::string labels = rmeTablePath(crun.shellLetter, crun.nelecRME, "state.lab");
    runcheck::checkTableManifest(labels, "state-label file");
    if (!readStateLabels(2, labels, crun.nTerms, crun.LSterms) || crun.nTerms < 1)
        throw RunEnded("No LS terms in " + labels);
    termSL(crun.nTerms, crun.LSterms);
    crun.rmeLS.redim(crun.nTerms, crun.nTerms);
    a.hamLS.redim(crun.nTerms, crun.nTerms);
    a.ssTermMat.redim(crun.nTerms, crun.nTerms);
    a.sooTermMat.redim(crun.nTerms, crun.nTerms);
    // The three rows beyond nFIP hold the separate magnetic operators that buildFitComponents
    // later adds together into shared parameter rows.
    crun.fiOpTerm.redim(1, crun.nFIP + 3, 1, crun.nTerms, 1, crun.nTerms);
    crun.fiOpTrace.redim(crun.nFIP + 3);
    if (crun.icalctype < 10) linePRINT("Store up Eigenvectors and energies in " + core::shownPath(a.req.evfile));
    // The flag turns to "y" only after the file has opened, and runCFBlocks writes the generated
    // vectors only when it finds that value.
    run.evFileFlag = "n";
    if (!calcio::isNullDevice(a.req.evfile)) {
        if (a.req.evfile.empty()) inputDialog("Store up Eigenvectors and energies in ", a.req.evfile);
        refuseSharedOutputs(a);
        linePRINT("min. value of eigenstate to be processed is " + a.req.minvalue);
        linePRINT("no. of lowest energy eigenvectors to be stored (0 for all) = " + a.req.nvectors);
        if (!runFile(crun, 3).open(a.req.evfile)) throw RunFileError(runFile(crun, 3).openError(), !core::isFolder(a.req.evfile));
        run.evFileFlag = "y";
    }
    crun.minComponent = calcfmt::leadingNumber(a.req.minvalue);
    if (!listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets))
        throw RunEnded("Too many J-multiplets");
    // Counts the basis over all blocks. runCFBlocks takes the size of its eigenvector matrices
    // from this, so it has to be set before the block loop.
    crun.nbasis = countJMbasis(crun);
    crun.rmeU2J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeU4J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeU6J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.rmeV11J.redim(crun.nJmultiplets, crun.nJmultiplets);
    crun.freeionHJ.redim(crun.nJmultiplets, crun.nJmultiplets);
    // One row per free-ion parameter, against nFIP + 3 in fiOpJ, where the magnetic operators are
    // still apart.
    crun.fiMatElem.redim(1, crun.nFIP, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
    crun.fiOpJ.redim(1, crun.nFIP + 3, 1, crun.nJmultiplets, 1, crun.nJmultiplets);
}

// Runs the phases in their order of need: parameter file, basis, reduced matrix elements, block
// loop, outputs. Each has its own guarded call, so a retry repeats one phase and keeps the results
// of those before it.
bool fullCalculation(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] {
            // Nothing of an earlier run leaks in (as in the real program).
            clearLastRunTables(crun);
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
    // The energy file is opened only after the block loop, so its name is asked for here, followed
    // by a new check for clashes.
    if (a.req.engfile.empty()) inputDialog("Store up sorted Eigen energies in ", a.req.engfile);
    if (!guarded([&] { refuseSharedOutputs(a); return true; })) return false;
    if (a.req.engfile != "nul:") linePRINT("Store up sorted Eigen energies in " + core::shownPath(a.req.engfile));
    if (!guarded([&] { return runCFBlocks(crun, run); })) return false;
    // The outputs replace those of the last run only now that the run is complete.
    if (!guarded([&] { run.outputs->commit(); return true; })) return false;
    if (crun.icalctype < 10)
        linePRINT("***** Work Completed on " + core::dateText() + "  " + core::timeText() + " *****");
    return true;
}

// Handles the fit steps above 1: new eigenvectors from the stored components, then sorting, energy
// zero and, where wanted, the energy file. It reads no parameter file contents and builds no
// basis; both must remain in crun from the earlier steps.
bool componentUpdate(CalcRun& crun, ComplexRun& run) {
    RealCFRun& a = run.base;
    if (!guarded([&] { return updateFromComponents(crun, run); })) return false;
    return guarded([&] {
        // Step numbers from 9999 upwards mark a recalculation, which sorts for each icalctype and
        // may write the energy table.
        const bool recalculation = crun.fitStep >= 9999;
        if (recalculation && a.req.engfile.empty()) {
            inputDialog("Store up sorted Eigen energies in ", a.req.engfile);
            refuseSharedOutputs(a);
        }
        // For icalctype 30 to 49 the sorting is left out unless this is a recalculation, so the
        // level records then stay in block order and the energy zero is not set here.
        if (recalculation || !(crun.icalctype >= 30 && crun.icalctype <= 49)) {
            if (!sortCFstates(crun, crun.nCFstatesStored, crun.levelrecords.write())) throw RunEnded("Error in sorting energies");
            assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords.write());
            // The energy zero comes from the ground state of the sorted list.
            setGroundReference(crun, run);
        }
        // No energy file is written for icalctype 10 and above. Below that, a recalculation leaves
        // it out when the name is the null device, whereas the other steps do not test for it.
        const bool writeEng = crun.icalctype < 10 && (!recalculation || !calcio::isNullDevice(a.req.engfile));
        runFile(crun, 3).close();
        if (writeEng) {
            if (!runFile(crun, 3).open(a.req.engfile)) throw RunFileError(runFile(crun, 3).openError(), !core::isFolder(a.req.engfile));
            Int16 nst = crun.nCFstatesStored;
            Int16 nv = static_cast<Int16>(calcfmt::roundInt16(calcfmt::leadingNumber(a.req.nvectors)));
            if (!printCFstatesC(crun, nst, nv)) throw RunEnded("Error in storing up energies");
            if (recalculation) writeEnergyTable(crun, run);
            setGroundReference(crun, run);
            runFile(crun, 3).close();
        }
        return true;
    });
}

// Chooses the work by fit step: below 1 a full calculation, 1 the fit preparation, above 1 an
// update from components. All of them open the files first and commit the outputs only after their
// own work has succeeded.
bool runPhases(CalcRun& crun, ComplexRun& run) {
    openingLines(crun);
    RealCFRun& a = run.base;
    // The matrix printout needs both the option and a real state-vector file; -1 stands for on.
    crun.iprinthm = (a.req.runoptions.find("/printhm") != std::string::npos && !calcio::isNullDevice(a.req.evfile))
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
        // For icalctype 20 to 49 the parameter rows are left as they are and only the components
        // are built, so parvalues and nPar must already be set.
        if (crun.icalctype < 20 || crun.icalctype >= 50)
            if (!prepareFitParameters(crun, run)) return false;
        return buildFitComponents(crun, run);
    }) && guarded([&] { run.outputs->commit(); return true; });
}

}  // namespace

}  // namespace complexcf

bool complexCFmain(const RunRequest& req, CalcRun& crun) {
    complexcf::ComplexRun run;
    // The outputs object lives as long as this call and the run only points to it, so the pointer
    // must not be kept after the return.
    RunOutputs outputs(crun.outputFiles);
    run.outputs = &outputs;
    RealCFRun& a = run.base;
    a.req = req;
    recordMode(req, crun);
    bool ok = false;
    // Catches what is thrown outside the guarded steps, for instance in setUp or at a prompt
    // between two phases, and turns it into a message and a false result.
    try {
        ok = complexcf::runPhases(crun, run);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in main program for complex CF");
        ok = false;
    }
    // Closing comes after the try block so that it happens for success, failure and cancellation
    // alike.
    a.par.close();
    closeAllRunFiles(crun);
    // The names are taken from the run's own copy of the request, which includes those typed at
    // prompts, and are handed back even after a failed run.
    crun.files.par = a.req.parfile;
    crun.files.gen = a.req.genfile;
    crun.files.ev = a.req.evfile;
    crun.files.eng = a.req.engfile;
    return ok;
}

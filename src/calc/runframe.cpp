// runframe.cpp - the frame shared by the real and complex calculation programs: the opening
// banner, the head of the general output file and the clearing of the last run's tables.
#include "calc/runframe.h"

#include "states/calcrun.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_readpar.h"
#include "calc/realcf_textfile.h"
#include "calc/rundriver.h"
#include "core/clocktext.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/product.h"
#include "core/textfiles.h"
#include "platform/prompt.h"
#include "states/runfiles.h"
#include "states/states_shared.h"

void printRunBanner(int majorVersion) {
    linePRINT(" " + std::string(70, '*'));
    linePRINT(product::nameAndVersion() + " for any f-state ions");
    linePRINT(" including electrostatic (2-body), spin-orbit, two/three-particle and magnetic interactions ");
    linePRINT(" and all CF interactions at general site-symmetry  (Linux version " +
              std::to_string(majorVersion) + " )");
    linePRINT(" " + std::string(69, '*'));
}

void writeGeneralOutputHeader(RunFile& gen, const std::string& parPath) {
    gen.print(core::timeText());
    calcio::zone(gen).print(core::dateText());
    calcio::zone(gen).print(core::shownPath(parPath)).endLine();
    gen.line(std::string(53, '*'));
}

void logRunStopped(const std::string& reason) { linePRINT("*** Calculation stopped: " + reason); }
void logRunStopped(const std::exception& e) { logRunStopped(failureText(e)); }

void clearLastRunTables(CalcRun& crun) {
    resetStatesRunState(crun);
    resetParameterSet(crun);
    crun.freeionHJ.clear();
    crun.fiMatElem.clear();
    crun.fiOpJ.clear();
    crun.fiOpTerm.clear();
    crun.fiOpTrace.clear();
    crun.cfMatElem.clear();
    crun.ncfcomp = 0;
    // A new calculation: what the fit steps kept of the last fit goes with it.
    forgetFitStepResults(crun);
}

void refuseClashingOutputNames(const RealCFRun& run, const std::string& title) {
    const std::string problem = rundriver::outputNamesProblem(run.req.parfile, run.req.genfile, run.req.evfile, run.req.engfile);
    if (problem.empty()) return;
    platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, title);
    throw RunEnded(problem);
}

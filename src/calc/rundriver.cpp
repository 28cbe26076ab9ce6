// rundriver.cpp - derives the output names and the option text of a run and
// starts the real, complex or free-ion calculation program.
#include "calc/rundriver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/vbtext.h"
#include "platform/prompt.h"
#include "states/runmode.h"
#include "states/runfiles.h"

namespace rundriver {

namespace {

// The slot is made on first use, so it can be set during program start whatever the order in which
// other static objects are built. An empty slot means the built-in program runs.
CalcProgram& realProgramSlot() {
    static CalcProgram p;
    return p;
}
CalcProgram& complexProgramSlot() {
    static CalcProgram p;
    return p;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The path as one spelling: "/" for "\\", absolute, without "." and ".." steps, lower case.
std::string normalised(const std::string& p) {
    // The path is compared as text only, so the file need not exist. If no absolute path can be
    // made, the spelling as given is still compared, in lower case and with "/" separators.
    std::string s = p;
    std::replace(s.begin(), s.end(), '\\', '/');
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(s), ec);
    if (!ec) s = abs.lexically_normal().generic_string();
    return lower(s);
}

// The names the program used (asked for when the request left them empty) go back into
// the request.
void takeFileNames(const CalcRun& crun, RunRequest& r) {
    r.parfile = crun.files.par;
    r.genfile = crun.files.gen;
    r.evfile = crun.files.ev;
    r.engfile = crun.files.eng;
}

// The names are copied back whether the program succeeded or returned false, but not when it
// throws.
bool runBuiltInRealProgram(CalcRun& crun, RunRequest& r) {
    const bool ok = realCFmain(r, crun);
    takeFileNames(crun, r);
    return ok;
}

// A program set from outside takes the built-in one's place entirely. It gets the request but not
// the run, and any file names it settles must be put into the request by itself.
bool runRealProgram(CalcRun& crun, RunRequest& r) {
    if (realProgramSlot()) return realProgramSlot()(r);
    return runBuiltInRealProgram(crun, r);
}

bool runComplexProgram(CalcRun& crun, RunRequest& r) {
    if (complexProgramSlot()) return complexProgramSlot()(r);
    const bool ok = complexCFmain(r, crun);
    takeFileNames(crun, r);
    return ok;
}

// The outputs of a request that are files, as "a.gen, a.ev and a.eng".
std::string outputList(const RunRequest& r, bool existingOnly = false) {
    std::vector<std::string> names;
    for (const std::string* out : {&r.genfile, &r.evfile, &r.engfile}) {
        // With an error code, exists does not throw; a path that cannot be examined counts as not
        // existing and is left out of the text.
        std::error_code ec;
        if (!out->empty() && !isNul(*out) && (!existingOnly || std::filesystem::exists(*out, ec))) names.push_back(*out);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == names.size() ? " and " : ", ")) + names[i];
    return text;
}

}  // namespace

// Both conditions must hold: step 0 with icalctype 1 replaces the outputs, while step 1, or
// icalctype 11 at step 0, does not.
bool replacesOutputs(CalcRun& crun) { return crun.fitStep == 0 && crun.icalctype < 10; }

// Setting an empty program brings the built-in one back.
void setRealProgram(CalcProgram program) { realProgramSlot() = std::move(program); }
void setComplexProgram(CalcProgram program) { complexProgramSlot() = std::move(program); }
CalcProgram realProgram() { return realProgramSlot(); }
CalcProgram complexProgram() { return complexProgramSlot(); }

// With the suffix ".gen", "run.PAR" becomes "run.gen". A path without the .par extension comes
// back unchanged, so callers must be ready for an output name equal to the input name.
std::string replaceParExtension(const std::string& parPath, const std::string& suffix) {
    // The extension is what follows the last "." of the last path component.
    std::size_t slash = parPath.find_last_of("/\\");
    std::size_t dot = parPath.rfind('.');
    // A dot before the last separator belongs to a folder: in "d.par/run" the file has no
    // extension, and cutting there would lose the file name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return parPath;
    if (lower(parPath.substr(dot)) != ".par") return parPath;
    return parPath.substr(0, dot) + suffix;
}

// From "x.par" a free-ion run gets "x_fi.gen", "x_fi.ev" and "x_fi.eng", so it does not overwrite
// the crystal-field outputs of the same parameters. If the path does not end in .par, all three
// names equal the path itself, which validateRequest refuses.
OutputNames deriveOutputNames(const std::string& parPath, bool freeIon) {
    OutputNames n;
    const std::string pre = freeIon ? "_fi" : "";
    n.gen = replaceParExtension(parPath, pre + ".gen");
    n.ev = replaceParExtension(parPath, pre + ".ev");
    n.eng = replaceParExtension(parPath, pre + ".eng");
    return n;
}

bool isNul(const std::string& name) { return lower(name) == "nul:"; }

// Compares the spellings first, which also works for files not yet written, then asks the file
// system, which finds two names linked to one file. An empty name matches nothing, not even
// another empty one.
bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (normalised(a) == normalised(b)) return true;
    std::error_code ec;
    const std::filesystem::path pa(a), pb(b);
    // The file system can compare only files that exist; a failed comparison gives false.
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
        return std::filesystem::equivalent(pa, pb, ec);
    return false;
}

// Tests the three pairs and reports the first clash; an empty text means there is none.
std::string sharedOutputProblem(const std::string& gen, const std::string& ev, const std::string& eng) {
    const std::string* outs[3] = {&gen, &ev, &eng};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const std::string& a = *outs[i];
            const std::string& b = *outs[j];
            // Several outputs may share the null device, and an empty name has not been chosen
            // yet, so neither counts as a clash.
            if (a.empty() || b.empty() || isNul(a) || isNul(b)) continue;
            if (samePath(a, b))
                return "The output files " + a + " and " + b +
                       " are one file: one output would overwrite the other. Give each output its own name.";
        }
    return "";
}

// Returns the reason for a refusal, or an empty text when the request may run. The outputs are
// compared with the parameter file before they are compared with each other, so the danger to the
// input is reported first.
std::string validateRequest(const RunRequest& req) {
    if (req.parfile.empty()) return "No parameter file given.";
    for (const std::string* out : {&req.genfile, &req.evfile, &req.engfile}) {
        if (out->empty() || isNul(*out)) continue;
        if (samePath(*out, req.parfile)) {
            const std::string& p = req.parfile;
            // The advice depends on the extension: without .par the derived output names equal the
            // parameter file, so renaming that file also solves the problem.
            const bool parExtension = p.size() >= 4 && vb::LCase(p.substr(p.size() - 4)) == ".par";
            return "The output file " + *out + " is the parameter file itself: the run would overwrite it. " +
                   (parExtension ? "Give the output another name."
                                 : "Give the output another name, or the parameter file the extension .par.");
        }
    }
    return sharedOutputProblem(req.genfile, req.evfile, req.engfile);
}

std::string outputNamesProblem(const std::string& par, const std::string& gen, const std::string& ev,
                               const std::string& eng) {
    // With no parameter file chosen yet, the outputs can still be checked against each other;
    // validateRequest would stop at the empty name.
    if (par.empty()) return sharedOutputProblem(gen, ev, eng);
    RunRequest r;
    r.parfile = par;
    r.genfile = gen;
    r.evfile = ev;
    r.engfile = eng;
    return validateRequest(r);
}

// Each option is put in front of those before it, so the text is built from back to front: a real
// calculation with both switches gives "/cf/printhm/actualshell". The complex kind adds no option
// of its own.
std::string buildRunOptions(CalcKind kind, bool actualShell, bool printHm) {
    std::string o = actualShell ? "/actualshell" : "";
    if (printHm) o = "/printhm" + o;
    if (kind == CalcKind::RealCF) o = "/cf" + o;
    if (kind == CalcKind::FreeIon) o = "/fi" + o;
    return o;
}

// Only the last digit counts: 1 and 11 are complex, 5 and 15 free-ion, and the rest real. The
// remainder of a negative code is negative in C++, so -5 gives -5 and needs its sign removed.
CalcKind kindOfCode(Int16 code) {
    int d = code % 10;
    if (d < 0) d = -d;
    if (d == 1) return CalcKind::ComplexCF;
    if (d == 5) return CalcKind::FreeIon;
    return CalcKind::RealCF;
}

// Works on the caller's request, which afterwards holds the mode and the file names of the
// built-in program. A refused request or a std::exception from the program ends as Failed with a
// message and a Log Book entry, so callers need only look at the status.
RunStatus startCalculation(CalcRun& crun, CalcKind kind, RunRequest& req) {
    // The run is calculated in the mode its callers have set.
    takeMode(crun, req);
    const std::string refusal = validateRequest(req);
    if (!refusal.empty()) {
        platform::msgBox(refusal, platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running crystal field package");
        logRunStopped(refusal);
        return RunStatus::Failed;
    }
    // Only a full plain calculation replaces the outputs: the set-up run of a fit, its steps
    // and the recalculations of the windows write into a set that is never put in place, so
    // that the files of the last full run stay one set of one parameter set.
    std::optional<RunOutputs> discarded;
    // This must exist before the program starts and live until the function returns, so that it
    // covers the files opened during the whole calculation.
    if (!replacesOutputs(crun)) discarded.emplace(crun.outputFiles);
    bool ok = false;
    try {
        // Free-ion calculations also go through the real program; their kind reaches it in the
        // option text of the request.
        ok = kind == CalcKind::ComplexCF ? runComplexProgram(crun, req) : runRealProgram(crun, req);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running crystal field package");
        logRunStopped(e);
        ok = false;
    }
    // Only files a full calculation left are named (none may exist yet).
    if (discarded && crun.fitStep == 0) {
        // This notice is limited to step 0, so the later steps of a fit do not repeat it. If none
        // of the files exists, nothing is printed.
        const std::string kept = outputList(req, true);
        if (!kept.empty())
            linePRINT("The calculations of the fit leave the files of the last full calculation (" + kept +
                      ") as they were.");
    }
    return ok ? RunStatus::Completed : RunStatus::Failed;
}

// False for an empty name, the null device, a folder, a missing file and a file of zero bytes, so
// a caller can open the path without further tests.
bool fileHasContent(const std::string& path) {
    if (path.empty() || isNul(path)) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // On failure file_size returns the largest possible number, which would pass the size test;
    // the error code, tested after the call, rules that out.
    return std::filesystem::file_size(path, ec) >= 1 && !ec;
}

// Failed leaves the switch and shares the last text with a status value outside the list.
std::string failureStatusText(RunStatus status) {
    switch (status) {
        case RunStatus::Completed: return "Work completed.";
        case RunStatus::Cancelled: return "Calculation cancelled.";
        case RunStatus::Failed: break;
    }
    return "Calculation failed.";
}

// The user is asked only if the current name is not an existing file. An empty answer, or no way
// to ask, gives nothing; a chosen name is returned as it is, without a test that the file exists.
std::optional<std::string> parameterFileOf(const std::string& current, const std::function<std::string()>& choose) {
    std::error_code ec;
    if (!current.empty() && std::filesystem::is_regular_file(current, ec)) return current;
    std::string chosen = choose ? choose() : std::string();
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

// Two components more than asked for are kept, up to 20: 5 gives 7, while 18 and 19 both give 20.
void applyComponentCount(CalcRun& crun, int n) {
    crun.nLargestComponents = static_cast<Int16>(n);
    crun.nKeptComponents = static_cast<Int16>(n + 2 > 20 ? 20 : n + 2);
}

void applyInputs(CalcRun& crun, const RunInputs& in) {
    // A count of zero or less leaves the component numbers the run already has.
    if (in.componentCount > 0) applyComponentCount(crun, in.componentCount);
    crun.inputs.parfile = in.parfile;
    crun.inputs.actualShell = in.actualShell;
    crun.inputs.componentCount = in.componentCount;
    crun.inputs.highestlevel = in.highestlevel;
    crun.inputs.gfitflag = in.gfitflag;
}

// Starts from a copy of the request asked for, then overwrites the mode, the file names and the
// option text. The mode comes from the run, so it must be set there before this call; a mode in
// `asked` has no effect here.
RunRequest requestOf(const CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in) {
    RunRequest req = asked;
    takeMode(crun, req);
    const CalcKind kind = kindOfCode(ntype);
    req.parfile = in.parfile;
    const OutputNames names = deriveOutputNames(req.parfile, kind == CalcKind::FreeIon);
    req.genfile = names.gen;
    req.evfile = names.ev;
    req.engfile = names.eng;
    // Must come after the names are set, or the derived name would replace it. With icalctype 10
    // or more and no additional properties to store, the energy output of a crystal-field run is
    // discarded.
    if (kind != CalcKind::FreeIon && crun.inputs.storeaddprops == 0 && crun.icalctype >= 10) req.engfile = "nul:";
    req.minvalue = "0.002";
    req.nvectors = std::to_string(static_cast<long>(asked.highestlevel));
    req.eshift = 0.0;
    req.runoptions = buildRunOptions(kind, in.actualShell, false);
    return req;
}

// Unlike runtarquel, this does not store the inputs in the run, opens no documents and gives no
// busy signal.
RunStatus recalculate(CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in,
                      RunRequest* lastRequest) {
    // The calculation runs in the mode asked for; the run is left in the mode it was in.
    const RunMode mode{asked.fitStep, asked.icalctype};
    return runmode::inMode(crun, mode, [&] {
        RunRequest req;
        try {
            std::error_code ec;
            // Tested before the request is built. The exception goes to the handler below, which
            // shows the message and returns Failed, leaving lastRequest unchanged.
            if (in.parfile.empty() || !std::filesystem::is_regular_file(in.parfile, ec))
                throw std::runtime_error("The parameter file \"" + in.parfile + "\" of the fit does not exist.");
            req = requestOf(crun, ntype, asked, in);
        } catch (const std::exception& e) {
            platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in running crystal field package");
            return RunStatus::Failed;
        }
        const RunStatus status = startCalculation(crun, kindOfCode(ntype), req);
        // Filled after a failed calculation too, with the request as the program left it.
        if (lastRequest) *lastRequest = req;
        if (mode.fitStep == 0) clearLevelFitErrors(crun);
        return status;
    });
}

RunStatus runtarquel(CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in, const DriverHooks& hooks,
                     RunRequest* lastRequest) {
    // The destructor ends the busy state on each way out, including an exception. It holds a
    // reference, so the hooks must outlive the call.
    struct BusyGuard {
        const DriverHooks& h;
        explicit BusyGuard(const DriverHooks& hk) : h(hk) { if (h.busy) h.busy(true); }
        ~BusyGuard() { if (h.busy) h.busy(false); }
    } busy(hooks);

    RunRequest req;
    const CalcKind kind = kindOfCode(ntype);
    try {
        // The inputs are stored in the run before the calculation starts and stay there if it
        // fails. The mode is the one the run is already in.
        applyInputs(crun, in);
        req = requestOf(crun, ntype, asked, in);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running crystal field package");
        return RunStatus::Failed;
    }

    const RunStatus status = startCalculation(crun, kind, req);
    if (lastRequest) *lastRequest = req;

    // Documents are opened only after a completed run with icalctype below 10. At a fit step of 1
    // or more just the energy file is offered; otherwise all three are, in the order gen, ev, eng.
    // Names come from the request after the run, so they are those the program used.
    if (status == RunStatus::Completed && crun.icalctype < 10 && hooks.openDocument) {
        if (crun.fitStep < 1 && fileHasContent(req.genfile)) hooks.openDocument(req.genfile);
        if (crun.fitStep < 1 && fileHasContent(req.evfile)) hooks.openDocument(req.evfile);
        if (fileHasContent(req.engfile)) hooks.openDocument(req.engfile);
    }
    // Done at step 0 whether or not the calculation succeeded; the steps of a fit leave the level
    // errors in place.
    if (crun.fitStep == 0) clearLevelFitErrors(crun);
    return status;
}

}  // namespace rundriver

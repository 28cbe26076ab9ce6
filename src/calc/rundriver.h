// rundriver.h - the plain part of the run driver: the run request of one
// calculation, output-name derivation, the option text, starting the real,
// complex or free-ion program, and the status of the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "states/calcrun.h"
#include "calc/runrequest.h"
#include "core/arrays.h"

namespace rundriver {

// Kind of Hamiltonian: the units digit of icalctype.
enum class CalcKind : Int16 { RealCF = 0, ComplexCF = 1, FreeIon = 5 };

// How a run ended. Only Completed may open outputs and write "Work completed.".
enum class RunStatus { Completed, Failed, Cancelled };

// The request every starter passes to a calculation program.
using RunRequest = ::RunRequest;

// The three output names of a parameter file.
struct OutputNames {
    std::string gen, ev, eng;
};

// Output names of `parPath`: the extension ".par" (any letter case) replaced by
// ".gen", ".ev", ".eng" (free ion: "_fi.gen", "_fi.ev", "_fi.eng"). A path whose
// extension is not ".par" keeps its name, so that the run is refused below.
OutputNames deriveOutputNames(const std::string& parPath, bool freeIon);

// The same rule for one output: `suffix` is ".gen", ".eng", "_fi.ev", ...
std::string replaceParExtension(const std::string& parPath, const std::string& suffix);

// True when two paths name the same file (compared without regard to letter
// case and "\" versus "/", and through the file system when both exist).
bool samePath(const std::string& a, const std::string& b);

// Two of the outputs (general, state vectors, energies; "nul:" and empty names aside)
// that name one file: the message refusing the run, else "".
std::string sharedOutputProblem(const std::string& gen, const std::string& ev, const std::string& eng);

// True when `name` is the null device "nul:" (any letter case).
bool isNul(const std::string& name);

// Checks a request before it starts: an output path equal to the parameter
// path, or two outputs with one path, refuse the run. Returns "" when the request may run, else the message.
std::string validateRequest(const RunRequest& req);

// The check of validateRequest for the names a calculation program holds after asking for one
// (an empty name is asked for): an output naming the parameter file (when that is known), or
// two outputs naming one file, give the message refusing the run; else "".
std::string outputNamesProblem(const std::string& par, const std::string& gen, const std::string& ev,
                               const std::string& eng);

// Option text: "/actualshell" first, then "/printhm" in front, then the kind
// word ("/cf" real, "/fi" free ion, nothing for complex) in front.
std::string buildRunOptions(CalcKind kind, bool actualShell, bool printHm);

// True when a calculation started now replaces the output files: a full plain calculation
// (fitStep 0, icalctype below 10). The set-up run of a fit, the fit steps and the
// recalculations (fitStep 1 and above) leave the files of the last full run as they were.
bool replacesOutputs(CalcRun& crun);

// Runs the calculation program of `kind` with `req` (realCFmain in real or
// free-ion mode, complexCFmain). fitStep and icalctype are set by the caller.
// A refused request returns Failed without starting a program.
RunStatus startCalculation(CalcRun& crun, CalcKind kind, RunRequest& req);

// The calculation programs as the driver calls them (true = the run completed).
// Tests may replace them; an empty function restores the built-in program.
using CalcProgram = std::function<bool(RunRequest&)>;
void setRealProgram(CalcProgram program);
void setComplexProgram(CalcProgram program);
// The replacements in effect (empty: the built-in program).
CalcProgram realProgram();
CalcProgram complexProgram();

// Units digit of a run-type code, as a kind (0 real, 1 complex, 5 free ion;
// any other digit is treated as real).
CalcKind kindOfCode(Int16 code);

// What the driver shows of a run (all may be left empty in headless use: no documents).
struct DriverHooks {
    // Opens one output in a document window captioned with its path.
    std::function<void(const std::string&)> openDocument;
    // Hourglass on (true) / off (false).
    std::function<void(bool)> busy;
};

// What a command took for its calculations (states/runinputs.h).
using RunInputs = ::RunInputs;

// The run driver runtarquel(ntype) on the inputs `in` a command took when it started: output
// names of its parameter file, option text, the program of the units digit of `ntype`; after a
// plain, completed run the non-empty outputs open in the order .gen, .ev, .eng. `asked` gives
// the levels to keep (highestlevel) and whether g-factors take part in the fit (gfitflag); the
// mode is the run's own (its fitStep, icalctype, propaccuracy). Fills `lastRequest` with what
// was run when given.
RunStatus runtarquel(CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in, const DriverHooks& hooks,
                     RunRequest* lastRequest = nullptr);

// The parameter file of a command: `current` (the input window's) when it is a file, else the
// one `choose` gives (the open dialog, "" when cancelled); empty when none was chosen.
std::optional<std::string> parameterFileOf(const std::string& current, const std::function<std::string()>& choose);

// Sets the run's number of largest components to print to `n` (1 to 20) and the number kept
// to two more, at most 20.
void applyComponentCount(CalcRun& crun, int n);

// Sets what the inputs carry for the run itself: the component counts, and the parameter file,
// shell, component count and levels of the inputs recorded in its own (the settings the run
// holds are left as they are: the gate took them into the run when it admitted the command, and
// a parameter file read since may have set the correlation and the group).
void applyInputs(CalcRun& crun, const RunInputs& in);

// The request of a run of code `ntype` on `in`: output names from the parameter file, the
// option text, levels and g-factor switch from `asked`, the mode the run's own. Throws when
// no output names can be made of the parameter file.
RunRequest requestOf(const CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in);

// A calculation of `ntype` on inputs the windows held when a fit started, asking nothing and
// opening no document: the recalculations of the fits. `asked` gives the run-type code and
// the mode (icalctype, fitStep), the levels to keep and the g-factor switch; the run is
// calculated in that mode and left in the mode it was in (fitStep, icalctype, propaccuracy).
// A parameter file that does not exist or unusable names fail with the driver's message.
// `lastRequest`, when given, receives the request the calculation ran on.
RunStatus recalculate(CalcRun& crun, Int16 ntype, const RunRequest& asked, const RunInputs& in,
                      RunRequest* lastRequest = nullptr);

// True when the file exists and holds at least one byte.
bool fileHasContent(const std::string& path);

// Status-bar text of a run that did not complete.
std::string failureStatusText(RunStatus status);

}  // namespace rundriver

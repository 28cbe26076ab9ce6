// susceptibility.h - van Vleck susceptibility of the calculated levels at one temperature, the
// Curie constant from two temperatures, the ground-level constants and the temperature run.
//
// Units: susceptibility in emu/mol, Curie constants in K emu/mol, energies in cm^-1.
// Constants: k_B = 0.69502 cm^-1/K, N_A mu_B^2 / k_B = 0.37515 K emu/mol,
// 2 N_A mu_B^2 = 0.52147 emu cm^-1/mol.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "properties/moments.h"

namespace props {

constexpr double kBoltzmann = 0.69502;
constexpr double kCurieFactor = 0.37515;
constexpr double kVanVleckFactor = 0.52147;
constexpr double kBoltzmannCutoff = 15.0;
constexpr double kLevelGapMin = 1e-5;     // closer levels count as one level
constexpr double kLevelGapMax = 10000.0;  // wider gaps add no van Vleck term

struct Chi {
    double avg = 0, x = 0, y = 0, z = 0;
};

// The susceptibility at temperature t (K). Empty with `error` set when t is not above 0 or
// the moment table does not reach a level the thermal sum needs; never partial sums.
std::optional<Chi> chiAt(const LevelSet& levels, const MomentTable& m, double t, std::string* error = nullptr);

// The model chi = C/T + alpha through two temperatures, and the effective moments
// (mu = sqrt(3 C / 0.37515) on average, sqrt(C_a / 0.37515) per axis; empty for C < 0).
struct CurieResult {
    Chi C, alpha;
    std::optional<Chi> mu;
};
CurieResult curieFromTwo(const Chi& chi1, double t1, const Chi& chi2, double t2);

// Log Book lines of the Curie report at t1 (date in the system's short form).
std::vector<std::string> curieReport(const CurieResult& r, double t1, const std::string& date);

// The two temperatures of the "Calculate Curie Constant" entry (empty or cancelled: 0.001 and
// 0.0002; one number a: a and a/5; two: those two; a third word is a word too many). Every word
// is a number of a parameter's range, read whole. The first is 0.001 when not above 0. Empty
// with `error` set when a word is refused (naming the box and the word), when the second is not
// above 0 or equals the first (no Curie constant can be drawn through such points).
std::optional<std::pair<double, double>> curieTemperatures(const std::optional<std::string>& entry,
                                                           std::string* error = nullptr);

// Ground-level Curie constants (average, x, y, z) and temperature-independent terms.
struct LowTempChi {
    Chi C, alpha;
};
LowTempChi lowTempChi(const LevelSet& levels, const MomentTable& m);

// Why moments of an ion of `nelectrons` electrons cannot be a result ("" when they can): with
// an odd number every level is made of Kramers doublets, and the ground one has a magnetic
// moment (a Curie term) unless both of its g values vanish; elements that are all zero within
// the ground level (state vectors that are not those of the levels) contradict Kramers'
// theorem and are no susceptibility. `m` holds at least the ground level's states.
std::string kramersContradiction(int nelectrons, const LevelSet& levels, const MomentTable& m);

// ---------------------------------------------------------------- temperature run
struct RunParams {
    double lower = 0, upper = 300, step = 0.1;
    bool fixedStep = false;
};
// The run parameters of the entry "lower upper [step]" (empty or cancelled: 0 300, automatic),
// every word a number of a parameter's range, read whole; a fourth word is a word too many.
// Empty with `error` set (naming the box and the word) when the entry is refused.
std::optional<RunParams> runParamsFromEntry(const std::optional<std::string>& entry, std::string* error = nullptr);
// An automatic grid without a Curie term (|C| < 1e-8) becomes a fixed-step grid (step at least
// 1, lower limit rounded down).
RunParams adjustForCurie(RunParams p, double curieAverage);

struct GridPoint {
    double t = 0;          // the temperature computed and written
    bool closing = false;  // the closing point of a fixed-step grid
};
// The temperatures of a run in the order of computation. `stop` is asked before each point of a
// fixed-step grid and each group of ten of the automatic grid (and may yield meanwhile). The
// points of a fixed-step grid whose lower limit and step have at most nine decimals lie on that
// decimal grid (no sum of rounded steps drifts off it).
std::vector<GridPoint> temperatureGrid(const RunParams& p, const std::function<bool()>& stop = {});

// The question for the range of a run; its note says how temperatureGrid spaces the points.
extern const char* const kChiRangePrompt;

// Log Book lines naming every limit and step of the run that is not the one entered: an entry
// replaced by its default, the fixed 1 K grid of a ground level without Curie term, and the
// coarser steps a fixed-step grid takes from 200 K and 400 K on. Empty when the run is as entered.
std::vector<std::string> gridNotes(const std::optional<std::string>& entry, const RunParams& used);

// ---------------------------------------------------------------- moments listing
// The range of "Calculate Magnetic Moments": initial state and j range, all clamped to
// 1..nstates(), each a whole number read whole; empty for fewer than two words or more than three,
// and for a word that is no whole number (with `error` naming the box and the word).
struct MomentRange {
    int i = 0, jfrom = 0, jto = 0;
};
std::optional<MomentRange> momentRange(const std::optional<std::string>& entry, int nstates,
                                       std::string* error = nullptr);

}  // namespace props

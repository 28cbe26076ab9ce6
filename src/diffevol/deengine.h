// deengine.h - the differential-evolution optimiser: random draws, parent choice, the
// comparison of two pairs of deviations, the start checks, the search-range rule, and the
// run itself (initial population, generations of mutation, crossover and selection, the
// stop tests and the Log Book report) over an objective that judges one vector.
// Plain C++: the window passes its settings in and shows what the run reports back.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace diffevol {

// Uniform single-precision draws from [0, 1) of a Mersenne twister; a run seeds it once.
class DERandom {
public:
    explicit DERandom(std::uint32_t seed = 5489u) : gen_(seed) {}
    float draw();
    void seed(std::uint32_t s) { gen_.seed(s); }

private:
    std::mt19937 gen_;
};

// A seed from the clock (a run without a fixed seed).
std::uint32_t clockSeed();

// Which deviation decides a comparison.
enum class Judge {
    First,     // no g-factors: the first deviation (AWSSD), strictly smaller
    Second,    // g-factors judged with energies: the second deviation, strictly smaller
    Both       // g-factors judged apart: neither deviation worse (ties count as better)
};
Judge judgeOf(bool gfit, bool gseparate);

// True when the new pair (AWSSD, Avdev) is better than the reference (objfn1i, objfn2i).
bool DEcriteria(Judge judge, double objfn1i, double AWSSD, double objfn2i, double Avdev);

// A member index in 1..NP1 other than i1, i2 and i3 (NP1 <= 3: its message and 0).
int genrandomr(DERandom& rnd, int NP1, int i1, int i2, int i3);
// A standard normal deviate by the polar method.
double normaldist(DERandom& rnd);

// The controls a run reads when it starts.
struct DESettings {
    int np = 10;              // population size NP
    float cr = 0.9f;          // crossover probability
    float f = 0.8f;           // mutation scale factor
    float jitter = 0.1f;      // width of the jitter of F
    double err = 0.01;        // threshold of the stop tests
    std::string errText = "0.01";  // ERR as typed (Log Book)
    double lambda = 0.8;      // pull towards the best set (accelerated scheme)
    bool accelerated = false;
    bool normalInit = true;   // initial members from a normal distribution around the start
    double sd = 1.0;
    long maxIterations = 50;  // 0 or less: 1000
    bool automatch = false;   // reported only; the objective does the matching
    bool nls = false;
    Judge judge = Judge::First;
    bool gfit = false;        // chooses the wording of the member lines
    bool gseparate = false;
    bool fixedSeed = false;   // a seed given back (the window's Seed box): `seed` instead of the clock
    std::uint32_t seed = 0;
    // Lines the Log Book gets after the settings of a run (what the set-up found about the ranges).
    std::vector<std::string> notes;
};

// Generations in a row over which the best member's deviations must stay unchanged (within
// ERR x 0.001 of themselves) for the run to stop as one that no longer changes.
inline constexpr int kNoChangeGenerations = 50;

// The first start check that fails (its message), or "" (SD, ERR, Lambda, CR, F in order).
std::string settingsProblem(const DESettings& s);
// NP must exceed both ND and 3: the message, or "".
std::string populationProblem(int ND, int NP);

// Search range of a start value v at the fraction `fchange`: crystal-field parameters
// move by 2.5 x fchange x |v|, all others by fchange x |v|.
struct Range {
    double lower = 0, upper = 0;
};
Range limitRule(double v, bool crystalField, float fchange);

// Judges one vector. Indices of `u` run from 1 to ND (element 0 unused).
class DEObjective {
public:
    virtual ~DEObjective() = default;
    // Evaluates u and writes the two deviations; may rewrite u (refined values, Eav).
    // A failure throws; the run then ends.
    virtual void evaluate(std::vector<double>& u, double& AWSSD, double& Avdev) = 0;
    // The best set of a completed generation (superposition-model kinds derive their
    // crystal-field values here).
    virtual void generationBest(const std::vector<double>& best) { (void)best; }
    // End of every run that reached its population, completed or not: the best set (the
    // start values when no generation completed) goes into the fit state.
    virtual void finish(const std::vector<double>& best, bool completed) { (void)best; (void)completed; }
    // Once before the first generation.
    virtual void beforeGenerations() {}
    // True for a component that the objective sets itself whatever the trial holds (Eav, which
    // takes the mean offset of the levels): the limits do not judge it.
    virtual bool setsItself(int j) const { (void)j; return false; }
};

// What a run keeps between runs (the window's state; a re-run continues from it).
struct DEState {
    int ND = 0, NP = 0;
    std::vector<std::vector<double>> x;  // x[i][j], member i = 0..NP, component j = 0..ND; member 0 zeros
    std::vector<double> objfn1, objfn2;  // 1..NP
    std::vector<double> best, lower, upper;  // 1..ND
    double AWSSD = 0, Avdev = 0, prevAWSSD = 0;
    // 0 no run yet; -1 running; 1 limit reached (or below ERR before the first generation),
    // 2 a deviation below ERR, 3 the best member unchanged over kNoChangeGenerations
    // generations, 4 spread below ERR.
    int state = 0;
    bool belowErrAtStart = false;  // state 1 set before the first generation
    int unchanged = 0;             // generations in a row whose best member did not change
    double lastBest1 = 0, lastBest2 = 0;  // the best member's deviations of the last generation
    int ibest = 0;
    double bestobj1 = 1e190, bestobj2 = 1e190;
    long iteration = 0;    // the "Iteration#" box
    long changes = 0;      // the "Update#" box (accepted trials of this run)
    long cumulative = 0;   // accepted trials over the window's runs
    double percent = 0;    // acceptance percentage at the end of a run
    std::uint32_t seed = 0;  // the seed of the last run
    long evaluations = 0;    // objective calls of the last run
    long trials = 0;         // trial vectors made in the generations of the last run
    long outside = 0;        // of them, those outside the limits (dropped)
};

// The reason a completed run gives in its completion line (" (...)"); ERR as the Log Book writes it.
std::string stopReason(const DEState& st, double ERR, long maxIterations);
// The Log Book's note at the end of a run when most trials fell outside the limits, "" otherwise.
std::string limitsNote(const DEState& st);

// What the run reports to the window while it goes.
struct DEHooks {
    std::function<void(const std::string&)> log;   // a Log Book line
    // Yields; false when the user cancelled the run at this stop check.
    std::function<bool()> stopCheck;
    std::function<std::string()> dateText, timeText;
    // After every completed generation (the best set and the result boxes).
    std::function<void(const DEState&)> generationDone;
    // After each accepted trial (the "Update#" box).
    std::function<void(const DEState&)> changed;
    // After the first generation: asked when the estimate exceeds an hour; false stops.
    std::function<bool(double minutes)> goAhead;
    // Estimated minutes still needed, after every generation.
    std::function<void(double minutes)> estimate;
};

enum class DEEnd { Completed, Refused, Cancelled, Failed };

struct DEOutcome {
    DEEnd end = DEEnd::Refused;
    std::string message;   // the refusal or failure text (the caller shows it)
    std::string title;     // its title
};

// The run: a new run builds a population around `initial` (1..ND) within [lower, upper]
// (1..ND); a re-run (rerun and st.state != 0) continues the population of `st`.
DEOutcome runde(DEState& st, const DESettings& s, bool rerun, const std::vector<double>& initial,
                const std::vector<double>& lower, const std::vector<double>& upper, DEObjective& obj,
                const DEHooks& hooks);

// Number texts of the report.
std::string fixed3(double v);        // "0.000" form
std::string fixed2(double v);        // "0.00" form
std::string shortest(double v);      // up to 15 significant digits
std::string shortestSingle(float v); // up to 7 significant digits

}  // namespace diffevol

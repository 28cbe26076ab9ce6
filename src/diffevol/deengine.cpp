// deengine.cpp - the differential-evolution run.
#include "diffevol/deengine.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace diffevol {

// Searches for the parameter set with the smallest deviations by differential evolution. runde
// checks the settings, seeds the generator, builds a population of NP vectors or keeps the one in
// `st` for a rerun, and lets each member compete with one trial per generation until st.state is
// no longer negative. The objective leaves two deviations in st.AWSSD and st.Avdev, and DEcriteria
// compares them with stored ones as the Judge asks. Members and parameters are counted from 1. A
// stop request travels as a Canceled exception to the end of runde.
float DERandom::draw() {
    // 24 random bits: every value is exact in single precision and below 1.
    return static_cast<float>(gen_() >> 8) * (1.0f / 16777216.0f);
}

// The cast keeps the low 32 bits, so the upper half of the system time is folded in first; the
// steady clock is mixed in so that the seed does not hang on one clock alone.
std::uint32_t clockSeed() {
    const auto t = std::chrono::system_clock::now().time_since_epoch().count();
    const auto s = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(t ^ (s << 7) ^ (t >> 32));
}

// Without gfit the first deviation decides; with it the second one, or both when they are to be
// judged separately.
Judge judgeOf(bool gfit, bool gseparate) {
    if (!gfit) return Judge::First;
    return gseparate ? Judge::Both : Judge::Second;
}

// True when the new pair (AWSSD, Avdev) beats the old one (objfn1i, objfn2i). First and Second ask
// for a strictly smaller deviation. Both asks that neither gets worse, and ties pass.
bool DEcriteria(Judge judge, double objfn1i, double AWSSD, double objfn2i, double Avdev) {
    switch (judge) {
        case Judge::First: return objfn1i > AWSSD;
        case Judge::Second: return objfn2i > Avdev;
        case Judge::Both: {
            // Equal means a difference below 1e-5 of the sum: 1 and 1.00001 are equal (0.00002
            // against 0.00001), 1 and 1.0001 are not.
            auto equal = [](double a, double b) { return std::fabs(a + b) * 1e-5 > std::fabs(a - b); };
            if (objfn2i < Avdev && !equal(objfn2i, Avdev)) return false;
            return objfn1i >= AWSSD || equal(objfn1i, AWSSD);
        }
    }
    return false;
}

// Returns a member number from 1 to NP1 other than i1, i2 and i3. At most three numbers are
// excluded, so with four or more members the search for a free one ends.
int genrandomr(DERandom& rnd, int NP1, int i1, int i2, int i3) {
    if (NP1 <= 3) {
        platform::msgBox("Too narrow range for generating random index");
        return 0;
    }
    const float r = rnd.draw();
    // The shifted draw can pass NP1 and is wrapped round: with NP1 10 and r 0.95, 10.5 becomes 10,
    // then 0, then member 1.
    int n = static_cast<int>(std::floor((static_cast<double>(r) + 0.1) * NP1)) % NP1 + 1;
    while (n == i1 || n == i2 || n == i3) n = n % NP1 + 1;
    return n;
}

// Polar method: points are drawn in the square until one falls inside the unit circle, so the
// number of draws varies from call to call. The second normal value the method could give is not
// used.
double normaldist(DERandom& rnd) {
    double a, b, w;
    do {
        const float r = rnd.draw();
        const float q = rnd.draw();
        a = 2.0 * r - 1.0;
        b = 2.0 * q - 1.0;
        w = a * a + b * b;
    } while (w >= 1.0);
    // The exact centre would need the logarithm of 0 and a division by 0.
    if (w == 0) return 0.0;
    return a * std::sqrt(-2.0 * std::log(w) / w);
}

// The tests are written as !(x > 0) so that NaN is refused too. SD matters only for a normally
// distributed start and is checked only then.
std::string settingsProblem(const DESettings& s) {
    if (s.normalInit && !(s.sd > 0)) return "Positive value of SD is needed!";
    if (!(s.err > 0)) return "Positive value of ERR is needed!";
    if (!(s.lambda > 0) || s.lambda > 1) return "Positive and <=1 value of Lambda is needed!";
    if (!(s.cr > 0) || s.cr > 1) return "Positive and <=1 value of CR is needed!";
    if (!(s.f > 0)) return "Positive value of F is needed!";
    return {};
}

std::string populationProblem(int ND, int NP) {
    // Three parents besides the member itself: fewer members than four leave no choice.
    if (NP <= ND || NP <= 3)
        return "Value of NP (No. of Parents) should be greater than " + std::to_string(std::max(ND, 3));
    return {};
}

// The magnitude of v keeps the lower limit below the upper one for negative values: -40 with
// fchange 0.5 and crystalField gives w 50 and the range -90 to 10. A v of 0 gives a range of no
// width.
Range limitRule(double v, bool crystalField, float fchange) {
    const double w = (crystalField ? 2.5 : 1.0) * static_cast<double>(fchange) * std::fabs(v);
    return Range{v - w, v + w};
}

namespace {
// A value that rounds to zero is shown as zero: no "-0.00" for a small negative value.
std::string unsignedZero(std::string t) {
    // "-0.00" loses its sign, while "-0.01" has a digit other than 0 and keeps it.
    if (!t.empty() && t[0] == '-' && t.find_first_not_of("0.", 1) == std::string::npos) t.erase(0, 1);
    return t;
}
}  // namespace

std::string fixed3(double v) { return unsignedZero(vb::Format(v, "0.000")); }
std::string fixed2(double v) { return unsignedZero(vb::Format(v, "0.00")); }
std::string shortest(double v) { return vb::CStr(v); }
std::string shortestSingle(float v) { return vb::CStr(v); }

std::string stopReason(const DEState& st, double ERR, long maxIterations) {
    switch (st.state) {
        case 1:
            // State 1 has two causes, which this flag tells apart: no generation was needed, or
            // the limit was reached.
            if (st.belowErrAtStart) return " (RMS Dev < " + shortest(ERR) + " before the first generation)";
            return " (Max. no. of iteration = " + std::to_string(maxIterations) + " reached)";
        case 2: return " (minimal RMS Dev < " + shortest(ERR) + ")";
        case 3:
            return " (no change: the best set's RMS Dev unchanged over " + std::to_string(kNoChangeGenerations) +
                   " generations)";
        case 4: return " (SD of RMS Dev < " + shortest(ERR) + ")";
        default: return {};
    }
}

std::string limitsNote(const DEState& st) {
    // The note appears only when more than half of the trials fell outside: 600 of 1000 gives
    // "40.00 %", 500 of 1000 gives none. The first test also keeps the division from a zero count.
    if (st.trials <= 0 || 2 * st.outside <= st.trials) return {};
    const double inside = 100.0 * static_cast<double>(st.trials - st.outside) / static_cast<double>(st.trials);
    return "Only " + vb::Format(inside, "0.00") + " % of the " + std::to_string(st.trials) +
           " trials lay within the limits and were judged (a trial outside them is dropped): the run has barely "
           "searched. Wider limits (the \"Parameter limits\" slider, or limits typed into the table) or the "
           "\"New run - ultimate solution\" strategy let more trials count.";
}

namespace {

// Not derived from std::exception, so a handler for ordinary errors does not take a stop request
// for a failure.
struct Canceled {};

std::string padLeft(const std::string& s, std::size_t n) {
    return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

}  // namespace

// `initial` holds ND + 1 elements, the first of which is no parameter. `st` outlives the call: it
// carries the population for a rerun. Errors derived from std::exception come back in the outcome.
DEOutcome runde(DEState& st, const DESettings& s, bool rerun, const std::vector<double>& initial,
                const std::vector<double>& lower, const std::vector<double>& upper, DEObjective& obj,
                const DEHooks& hooks) {
    const std::string kSettingTitle = "Error in setting Differential Evolution parameter";
    auto log = [&](const std::string& t) {
        if (hooks.log) hooks.log(t);
    };
    auto date = [&] { return hooks.dateText ? hooks.dateText() : std::string(); };
    auto time = [&] { return hooks.timeText ? hooks.timeText() : std::string(); };
    DEOutcome out;
    // Settings.
    const float CR = s.cr, F = s.f, jitter = s.jitter;
    const double lambda = s.lambda, ERR = s.err;
    // A limit of zero or less stands for 1000 generations.
    const long maxIter = s.maxIterations <= 0 ? 1000 : s.maxIterations;
    // A weight of 1 or 0 that picks one of the two base vectors in the mutation below.
    const double scheme = s.accelerated ? 1.0 : 0.0;
    if (std::string p = settingsProblem(s); !p.empty()) {
        out.message = p;
        out.title = kSettingTitle;
        return out;
    }
    // A rerun needs a population from before; with st.state still 0 it is treated as a new run.
    const bool newRun = !(rerun && st.state != 0);
    if (newRun) {
        const int ND = static_cast<int>(initial.size()) - 1;
        if (std::string p = populationProblem(ND, s.np); !p.empty()) {
            out.message = p;
            out.title = kSettingTitle;
            return out;
        }
    }
    // The seed is stored before the first draw, so the log can show it and a later run can repeat
    // the draws.
    st.seed = s.fixedSeed ? s.seed : clockSeed();
    DERandom rnd(st.seed);
    st.evaluations = 0;
    const auto started = std::chrono::steady_clock::now();
    bool reachedPopulation = false;
    auto stopCheck = [&] {
        if (hooks.stopCheck && !hooks.stopCheck()) throw Canceled{};
    };
    // `u` is passed for changing: the objective may alter the vector, and callers go on with what
    // it leaves.
    auto evaluate = [&](std::vector<double>& u) {
        ++st.evaluations;
        obj.evaluate(u, st.AWSSD, st.Avdev);
    };
    try {
        if (newRun) {
            const int ND = static_cast<int>(initial.size()) - 1;
            const int NP = s.np;
            // These two values must survive the reset of `st`: the running total of changes and
            // the seed already used for `rnd`.
            const long cumulative = st.cumulative;
            const std::uint32_t seed = st.seed;
            st = DEState{};
            st.cumulative = cumulative;
            st.seed = seed;
            st.ND = ND;
            st.NP = NP;
            st.x.assign(NP + 1, std::vector<double>(ND + 1, 0.0));
            st.objfn1.assign(NP + 1, 0.0);
            st.objfn2.assign(NP + 1, 0.0);
            st.best = initial;
            st.lower = lower;
            st.upper = upper;
            // Limits shorter than the parameter list are filled with 0, so the loops below can
            // index up to ND.
            st.lower.resize(ND + 1, 0.0);
            st.upper.resize(ND + 1, 0.0);
            log(std::string(69, '#'));
            log("**** CF Fitting by Differential Evolution Method started on " + date() + " at " + time() + " *****");
            std::vector<double> u(ND + 1, 0.0);
            for (int i = 1; i <= NP; ++i) {
                for (int j = 1; j <= ND; ++j) {
                    double v;
                    // The first member is the starting set itself, so the search cannot lose it
                    // before a better trial replaces it.
                    if (i == 1) {
                        v = st.best[j];
                    } else if (s.normalInit) {
                        const double g = normaldist(rnd);
                        // SD is measured in half widths of the range: best 4, limits 0 and 10, SD
                        // 0.5 and a draw of 1 give 4 + 2.5 = 6.5. Values beyond a limit are set to
                        // it.
                        v = st.best[j] + g * s.sd * std::fabs(st.upper[j] - st.lower[j]) / 2.0;
                        if (v < st.lower[j]) v = st.lower[j];
                        if (v > st.upper[j]) v = st.upper[j];
                    } else {
                        const float r = rnd.draw();
                        v = st.lower[j] + r * (st.upper[j] - st.lower[j]);
                    }
                    u[j] = v;
                }
                evaluate(u);
                // The member is the vector the objective judged (refined values, Eav).
                st.x[i] = u;
                st.objfn1[i] = st.AWSSD;
                st.objfn2[i] = st.Avdev;
                const std::string d1 = fixed3(st.AWSSD), d2 = fixed3(st.Avdev);
                const std::string n = "NP: " + std::to_string(i);
                if (s.gfit && s.gseparate)
                    log(n + "  Weighted RMS Dev. for energies = " + d1 + "  for g-factors = " + d2);
                else if (s.gfit)
                    log(n + "  Weighted RMS Dev. for energies and g-factors = " + d1 +
                        "  RMS Dev. for energies and weighted g-factors = " + d2);
                else
                    log(n + "  Weighted RMS Dev.= " + d1 + "  RMS Dev. = " + d2);
                // A stop is asked for after every twentieth member while the population is being
                // built.
                if (i % 20 == 0) stopCheck();
            }
        }
        const int ND = st.ND, NP = st.NP;
        reachedPopulation = true;
        // Before the first generation.
        {
            std::string l1 = "No. of parameters = " + std::to_string(ND) + "  ||No. of parents = " + std::to_string(NP) +
                             "  ||Max. no. of iteration = " + std::to_string(maxIter);
            std::string l2 = "ERR = " + s.errText + " ||Lambda = " + shortest(lambda) + " ||CR = " + shortestSingle(CR) +
                             "  ||F = " + shortestSingle(F);
            if (s.normalInit) l2 += "  ||SD = " + shortest(s.sd);
            // The seed of the random draws: the run repeats exactly from it.
            l2 += "  ||Seed = " + std::to_string(st.seed);
            std::string l3 = s.accelerated ? "Accelerated scheme." : "Ordinary Scheme.";
            l3 += s.automatch ? "  Auto match of energy levels." : " .Use fixed energy levels.";
            l3 += s.nls ? "  Incorporate NLS F  it." : "  ";
            log(l1 + "\r" + l2 + "\r" + l3 + "\r");
            for (const std::string& n : s.notes) log(n);
        }
        // The counters start anew for a rerun too, while members, their deviations and the best
        // set are kept.
        st.iteration = 0;
        st.changes = 0;
        st.trials = 0;
        st.outside = 0;
        st.unchanged = 0;
        st.belowErrAtStart = false;
        // -1 means running; the loop ends as soon as a reason to stop replaces it.
        st.state = -1;
        // One of the two deviations below ERR is enough. The loop is then not entered and the run
        // goes straight to its closing steps.
        if (st.Avdev < ERR || st.AWSSD < ERR) {
            st.state = 1;
            st.belowErrAtStart = true;
        }
        obj.beforeGenerations();
        std::vector<double> v(ND + 1, 0.0), u(ND + 1, 0.0);
        while (st.state < 0) {
            // Larger than deviations met in practice, so the first member judged becomes the best
            // so far.
            st.bestobj1 = st.bestobj2 = 1e190;
            st.ibest = 0;
            for (int i = 1; i <= NP; ++i) {
                stopCheck();
                // Three different members, none of them i. Where fewer numbers are excluded, i is
                // passed again as a filler.
                const int r1 = genrandomr(rnd, NP, i, i, i);
                const int r2 = genrandomr(rnd, NP, i, i, r1);
                const int r3 = genrandomr(rnd, NP, i, r1, r2);
                const auto& x = st.x;
                for (int j = 1; j <= ND; ++j) {
                    const float r = rnd.draw();
                    // The factor is drawn anew for each parameter, within half the jitter of F: F
                    // 0.5 and jitter 0.2 give 0.4 to 0.6.
                    const float Fjit = F + (r - 0.5f) * jitter;
                    // The accelerated scheme starts from the member itself and moves it towards
                    // the best set, the ordinary one starts from member r1. Example: member 2,
                    // best 4, lambda 0.5 give 3; a difference of 1 between r2 and r3 with Fjit 0.5
                    // makes it 3.5.
                    v[j] = scheme * (x[i][j] + lambda * (st.best[j] - x[i][j])) + (1 - scheme) * x[r1][j] +
                           static_cast<double>(Fjit) * (x[r2][j] - x[r3][j]);
                }
                u = x[i];
                const float rj = rnd.draw();
                const int jrand = static_cast<int>(std::floor((static_cast<double>(rj) + 0.1) * ND)) % ND + 1;
                // One parameter is taken from the mutant in any case, so the trial never merely
                // repeats the member by bad luck with CR.
                u[jrand] = v[jrand];
                for (int m = 1; m <= ND - 1; ++m) {
                    // Walks over the other parameters, wrapping at ND: with ND 4 and jrand 3 the
                    // order is 4, 1, 2.
                    const int j = (jrand + m - 1) % ND + 1;
                    if (rnd.draw() < CR) u[j] = v[j];
                }
                // Parameters the objective sets itself are exempt from the limits. The negated
                // test also rejects NaN.
                auto inside = [&] {
                    for (int j = 1; j <= ND; ++j)
                        if (!obj.setsItself(j) && !(st.lower[j] <= u[j] && u[j] <= st.upper[j])) return false;
                    return true;
                };
                ++st.trials;
                // The limits are tested before the evaluation, to save its cost, and again after
                // it, because the objective may have moved the parameters.
                bool inLimits = inside();
                if (inLimits) {
                    st.prevAWSSD = st.AWSSD;
                    evaluate(u);
                    inLimits = inside();
                }
                if (!inLimits) ++st.outside;
                if (inLimits && DEcriteria(s.judge, st.objfn1[i], st.AWSSD, st.objfn2[i], st.Avdev)) {
                    st.objfn1[i] = st.AWSSD;
                    st.objfn2[i] = st.Avdev;
                    st.x[i] = u;
                    ++st.changes;
                    if (hooks.changed) hooks.changed(st);
                }
                // The member's stored deviations are compared, after a possible replacement, so a
                // member whose trial failed can still be the best of the generation.
                if (DEcriteria(s.judge, st.bestobj1, st.objfn1[i], st.bestobj2, st.objfn2[i])) {
                    st.bestobj2 = st.objfn2[i];
                    st.bestobj1 = st.objfn1[i];
                    st.ibest = i;
                }
                // State 2 does not break off the generation: the remaining members still get their
                // trials.
                if (DEcriteria(s.judge, ERR, st.AWSSD, ERR, st.Avdev)) st.state = 2;
            }
            // End of the generation.
            if (st.ibest > 0) {
                // When no member beat the starting values, ibest is 0 and this block is skipped,
                // so the earlier best set stays.
                for (int j = 1; j <= ND; ++j) st.best[j] = st.x[st.ibest][j];
                obj.generationBest(st.best);
                double spread = 0;
                // Divided by NP below, this is the mean distance of the members' second deviation
                // from the best member's; a value under ERR means that the population has drawn
                // together.
                for (int i = 1; i <= NP; ++i) spread += std::fabs(st.objfn2[i] - st.objfn2[st.ibest]);
                if (DEcriteria(s.judge, ERR, st.objfn1[st.ibest], ERR, st.objfn2[st.ibest])) st.state = 2;
                else if (spread / NP < ERR) st.state = 4;
                // No change: the best member of this generation against that of the last one, both
                // deviations within ERR x 0.001 of themselves, over kNoChangeGenerations in a row.
                // Two trials of different members that happen to score alike say nothing of it.
                const double b1 = st.objfn1[st.ibest], b2 = st.objfn2[st.ibest];
                // With ERR 0.01 and a deviation of 5 the tolerance is 0.00005.
                auto same = [&](double now, double before) { return std::fabs(now) * 0.001 * ERR >= std::fabs(now - before); };
                // The first generation has no predecessor; lastBest1 and lastBest2 may still hold
                // the values of an earlier run.
                if (st.iteration > 0 && same(b1, st.lastBest1) && same(b2, st.lastBest2)) ++st.unchanged;
                else st.unchanged = 0;
                st.lastBest1 = b1;
                st.lastBest2 = b2;
                if (st.unchanged >= kNoChangeGenerations && st.state < 0) st.state = 3;
            }
            ++st.iteration;
            // The limit counts only when no other reason has been found, so the log names the more
            // telling one.
            if (st.iteration >= maxIter && st.state < 0) st.state = 1;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
            // Mean time per generation times the generations left: 2 minutes for 10 of 100 leave
            // 0.2 x 90 = 18.
            const double minutes = elapsed / st.iteration * std::max<long>(0, maxIter - st.iteration);
            if (hooks.estimate) hooks.estimate(minutes);
            if (hooks.generationDone) hooks.generationDone(st);
            // The question is put once, after the first generation, and only when more than an
            // hour is expected.
            if (st.iteration == 1 && st.state < 0 && minutes > 60 && hooks.goAhead && !hooks.goAhead(minutes))
                throw Canceled{};
        }
        // End of the run.
        obj.finish(st.best, true);
        log(std::string(64, '#'));
        for (int i = 1; i <= NP; ++i) {
            std::string line;
            for (int j = 1; j <= ND; ++j) line += " " + padLeft(fixed3(st.x[i][j]), 12);
            log(line + " || " + fixed3(st.objfn2[i]));
        }
        log("**** CF Fitting by Differential Evolution Method completed on " + date() + " at " + time() +
            stopReason(st, ERR, maxIter) + " *****");
        if (const std::string n = limitsNote(st); !n.empty()) log(n);
        st.cumulative += st.changes;
        // The share of trials that replaced a member: 50 changes in 10 generations of 20 members
        // are 25 %. It must be computed before the counter is raised below, and a run without
        // generations gives 0.
        st.percent = st.iteration > 0 ? 100.0 * st.changes / (static_cast<double>(st.iteration) * NP) : 0.0;
        ++st.iteration;
        out.end = DEEnd::Completed;
        return out;
    } catch (const Canceled&) {
        out.end = DEEnd::Cancelled;
        try {
            // A cancelled run still hands over the best set so far, with false to mark the early
            // end. Should that fail, the outcome changes from cancelled to failed.
            if (reachedPopulation || st.ND > 0) obj.finish(st.best, false);
        } catch (const std::exception& e) {
            out.end = DEEnd::Failed;
            out.message = e.what();
            out.title = "Error in running Differential Evolution";
        }
        return out;
    } catch (const std::exception& e) {
        out.end = DEEnd::Failed;
        out.message = e.what();
        out.title = "Error in running Differential Evolution";
        try {
            // A second error from finish is swallowed so that the message of the first one reaches
            // the user.
            if (st.ND > 0) obj.finish(st.best, false);
        } catch (...) {
        }
        return out;
    }
}

}  // namespace diffevol

// susceptibility.cpp - thermal sums over the calculated levels, Curie constants, temperature grids.
#include "properties/susceptibility.h"

#include <algorithm>
#include <cmath>

#include "core/boxnumbers.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace props {

namespace {
// The boxes of the Curie constant, the susceptibility run and the magnetic moments: each answer
// read whole, every word a number of a parameter's range (a state number a whole one).
const core::NumberBox kCurieBox{"Curie Constant", "[T1] [T2]"};
const core::NumberBox kChiRangeBox{"magnetic susceptibility", "[lower] [upper] [step]"};
const core::NumberBox kMomentRangeBox{"Calculation of Magnetic Moments between given states", "i [jfrom] jto",
                                      core::BoxWordKind{core::kParameterBound, true}};

// The answer read by its box; nothing (and `error`) when the box refuses it. A cancel reads as an
// answer without words.
std::optional<core::BoxAnswer> answerOf(const core::NumberBox& box, const std::optional<std::string>& entry,
                                        std::string* error) {
    core::BoxAnswer a = core::readBox(box, entry.value_or(""));
    if (a.ok) return a;
    if (error) *error = a.problem + ".";
    return std::nullopt;
}
}  // namespace

// Averages the susceptibility over the levels with Boltzmann weights. Each populated level k adds
// a Curie part from states at its own energy and a Van Vleck part from levels at other energies,
// and the sums are divided by Z. On failure the result is empty and the reason goes to `error`
// when one is given.
std::optional<Chi> chiAt(const LevelSet& lv, const MomentTable& m, double t, std::string* error) {
    auto fail = [&](const std::string& e) -> std::optional<Chi> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (!(t > 0)) return fail("Temperature = 0 not acceptable!");
    const int nl = lv.nlevels();
    if (nl < 1) return fail("No calculated states to sum over.");
    const double e1 = lv.energy[1];
    double sx = 0, sy = 0, sz = 0, Z = 0;
    for (int k = 1; k <= nl; ++k) {
        const int n = lv.first[k], d = lv.count[k];
        const double En = lv.energy[n];
        const double x = (En - e1) / (kBoltzmann * t);
        // Leaves the loop altogether, which relies on the levels being in ascending energy: the
        // levels after this one would weigh even less.
        if (x > kBoltzmannCutoff) break;
        if (n + d - 1 > m.nretained())
            return fail("The magnetic-moment elements do not reach state " + std::to_string(n + d - 1) + ".");
        const double w = std::exp(-x);
        // The weight counts once for each of the d states of the level, while the moment sums
        // below already run over those states.
        Z += w * d;
        const double c = w * kCurieFactor / t;
        double Cx = 0, Cy = 0, Cz = 0, Vx = 0, Vy = 0, Vz = 0;
        for (int q = 1; q <= nl; ++q) {
            const int mm = lv.first[q], dm = lv.count[q];
            const double g = lv.energy[mm] - En;
            const double ag = std::fabs(g);
            // Levels closer than kLevelGapMin are treated as degenerate and go to the Curie part,
            // which keeps the division by g away from vanishing gaps.
            const bool same = q == k || ag <= kLevelGapMin;
            if (!same && !(ag < kLevelGapMax)) continue;
            for (int i = 0; i < dm; ++i)
                for (int j = 0; j < d; ++j) {
                    const int a = mm + i, b = n + j;
                    if (same) {
                        Cx += m.m2(0, b, a); Cy += m.m2(1, b, a); Cz += m.m2(2, b, a);
                    } else {
                        // g keeps its sign, so a level q below k enters with a negative divisor
                        // and offsets part of what the pair gives when the roles are swapped.
                        Vx += m.m2(0, b, a) / g; Vy += m.m2(1, b, a) / g; Vz += m.m2(2, b, a) / g;
                    }
                }
        }
        sx += kVanVleckFactor * Vx * w + Cx * c;
        sy += kVanVleckFactor * Vy * w + Cy * c;
        sz += kVanVleckFactor * Vz * w + Cz * c;
    }
    if (!(Z > 0)) return fail("Empty partition sum.");
    Chi r;
    r.x = sx / Z; r.y = sy / Z; r.z = sz / Z;
    r.avg = (r.x + r.y + r.z) / 3;
    if (!std::isfinite(r.avg) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z))
        return fail("Arithmetic overflow in the thermal sums.");
    return r;
}

// Solves chi = C/T + alpha from two temperatures, which must be nonzero and different. With chi
// 2.1 at 1 K and 10.1 at 0.2 K, dinv is 4, C is 8 / 4 = 2 and alpha is 2.1 - 2 = 0.1.
CurieResult curieFromTwo(const Chi& c1, double t1, const Chi& c2, double t2) {
    CurieResult r;
    const double dinv = 1 / t2 - 1 / t1;
    auto C = [&](double a, double b) { return (b - a) / dinv; };
    r.C = {C(c1.avg, c2.avg), C(c1.x, c2.x), C(c1.y, c2.y), C(c1.z, c2.z)};
    r.alpha = {c1.avg - r.C.avg / t1, c1.x - r.C.x / t1, c1.y - r.C.y / t1, c1.z - r.C.z / t1};
    // The moments are square roots, so mu stays unset as soon as one constant is negative. The
    // factor 3 undoes the averaging: the total is the root of the summed squares of the x, y and z
    // moments.
    if (r.C.avg >= 0 && r.C.x >= 0 && r.C.y >= 0 && r.C.z >= 0)
        r.mu = Chi{std::sqrt(3 * r.C.avg / kCurieFactor), std::sqrt(r.C.x / kCurieFactor),
                   std::sqrt(r.C.y / kCurieFactor), std::sqrt(r.C.z / kCurieFactor)};
    return r;
}

std::vector<std::string> curieReport(const CurieResult& r, double t1, const std::string& date) {
    const std::string sep = "     ";
    auto four = [&](const Chi& c, const std::string& pat, bool expo) {
        auto f = [&](double v) { return expo ? vb::Format(v, "0.0000e+##") : formatAuto(v, pat); };
        return f(c.avg) + sep + f(c.x) + sep + f(c.y) + sep + f(c.z);
    };
    std::vector<std::string> l;
    l.push_back(std::string(62, '#'));
    l.push_back("Magnetic Susceptibility results at " + vb::CStr(t1) + "K (unit: emu/mol) " + date);
    l.push_back("Curie Constant C (K*emu/mol): C(Average)   C(x)   C(y)    C(z)");
    l.push_back(four(r.C, "#0.000000", false));
    // The escapes are the UTF-8 bytes of the Greek letters. A hex escape takes in all hex digits
    // that follow it, so the character after it must not be 0-9 or a-f; here it is a blank or a
    // bracket.
    l.push_back("\xCE\xB1 Constant (emu/mol):  \xCE\xB1(Average)   \xCE\xB1(x)   \xCE\xB1(y)    \xCE\xB1(z)");
    l.push_back(four(r.alpha, "", true));
    l.push_back("Effective moment (Bohr magneton): \xCE\xBC(total)   \xCE\xBC(x)   \xCE\xBC(y)    \xCE\xBC(z)");
    // Without moments the heading above stays and its value line is left out.
    if (r.mu) l.push_back(four(*r.mu, "#0.000000", false));
    l.push_back(std::string(62, '#'));
    return l;
}

std::optional<std::pair<double, double>> curieTemperatures(const std::optional<std::string>& entry,
                                                           std::string* error) {
    const auto a = answerOf(kCurieBox, entry, error);
    if (!a) return std::nullopt;
    // An answer without words keeps this pair, 0.001 K and 0.0002 K. A single temperature gets a
    // fifth of itself as partner: "2" gives 2 K and 0.4 K.
    double t1 = 0.001, t2 = 0.001 / 5;
    if (a->has(0)) {
        t1 = (*a)[0];
        if (!(t1 > 0)) t1 = 0.001;
        t2 = a->has(1) ? (*a)[1] : t1 / 5;
    }
    // Equal temperatures would make the difference of 1/T in curieFromTwo zero. Unlike a first
    // value that is not positive, which is replaced, a bad second one is refused.
    if (!(t2 > 0) || t2 == t1) {
        if (error)
            *error = "The second temperature must be above 0 K and differ from the first (" + vb::CStr(t1) + " K).";
        return std::nullopt;
    }
    return std::make_pair(t1, t2);
}

// The limit of chiAt for T towards 0, where the ground level alone is populated: C and alpha come
// straight from its d1 states, without a temperature. Without states or moments the result keeps
// its defaults.
LowTempChi lowTempChi(const LevelSet& lv, const MomentTable& m) {
    LowTempChi r;
    const int n = lv.nstates();
    if (n < 1 || m.nretained() < 1) return r;
    // Kept between 1 and the number of retained states, since d1 is both a divisor and a bound for
    // the moment table.
    int d1 = lv.count[1];
    if (d1 < 1) d1 = 1;
    if (d1 > m.nretained()) d1 = m.nretained();
    double cx = 0, cy = 0, cz = 0;
    for (int i = 1; i <= d1; ++i)
        for (int j = 1; j <= d1; ++j) {
            cx += m.m2(0, i, j); cy += m.m2(1, i, j); cz += m.m2(2, i, j);
        }
    r.C = {0, kCurieFactor / d1 * cx, kCurieFactor / d1 * cy, kCurieFactor / d1 * cz};
    r.C.avg = (r.C.x + r.C.y + r.C.z) / 3;
    double ax = 0, ay = 0, az = 0;
    for (int k = d1 + 1; k <= n; ++k)
        for (int i = 1; i <= d1; ++i) {
            const double g = lv.energy[k] - lv.energy[i];
            // Drops states practically degenerate with the ground level, whose division by g would
            // blow up, and states at kLevelGapMax or beyond.
            if (!(g > 1e-6) || !(g < kLevelGapMax)) continue;
            ax += m.m2(0, i, k) / g; ay += m.m2(1, i, k) / g; az += m.m2(2, i, k) / g;
        }
    r.alpha = {0, kVanVleckFactor * ax / d1, kVanVleckFactor * ay / d1, kVanVleckFactor * az / d1};
    r.alpha.avg = (r.alpha.x + r.alpha.y + r.alpha.z) / 3;
    return r;
}

// An empty text means no contradiction was found. Even electron numbers are not tested, since
// Kramers' theorem protects the degeneracy for odd ones only.
std::string kramersContradiction(int nelectrons, const LevelSet& lv, const MomentTable& m) {
    if (nelectrons % 2 == 0 || lv.nlevels() < 1) return {};
    const int d = std::min(lv.count[1], m.nretained());
    double sum = 0;
    for (int i = 1; i <= d; ++i)
        for (int j = 1; j <= d; ++j) sum += m.m2(0, i, j) + m.m2(1, i, j) + m.m2(2, i, j);
    // The three directions are summed, so a ground level magnetic along a single axis still
    // passes.
    if (d >= 1 && sum > 1e-12) return {};
    return "The ground level of this f^" + std::to_string(nelectrons) +
           " ion has no magnetic moment in the states of the run: with an odd number of electrons every level is a "
           "Kramers doublet, whose Curie term vanishes only when both of its g values do, and the state vectors "
           "the run holds are not those of its levels. No susceptibility is calculated: calculate the states again "
           "(Run in the fitting window, or a calculation from the input window) and repeat.";
}

// Out-of-range values are replaced rather than refused, and gridNotes reports these replacements.
// The lower limit is settled first because the upper one is tested against it: "5 2 0" gives 5 to
// 300 K in steps of 1 K.
std::optional<RunParams> runParamsFromEntry(const std::optional<std::string>& entry, std::string* error) {
    const auto a = answerOf(kChiRangeBox, entry, error);
    if (!a) return std::nullopt;
    RunParams p;
    if (a->has(0)) {
        p.lower = (*a)[0];
        if (p.lower <= 0) p.lower = 0;
    }
    if (a->has(1)) {
        p.upper = (*a)[1];
        if (p.upper <= p.lower) p.upper = 300;
    }
    if (a->has(2)) {
        p.step = (*a)[2];
        if (p.step <= 0) p.step = 1;
        // Selects the stepping branch of temperatureGrid; a range without a step leaves it as it
        // is.
        p.fixedStep = true;
    }
    return p;
}

// Applies when no step was chosen and the Curie term practically vanishes: the grid changes to
// steps of at least 1 K from a whole-number lower limit, for example 0 instead of 0.5.
RunParams adjustForCurie(RunParams p, double curieAverage) {
    if (!p.fixedStep && std::fabs(curieAverage) < 1e-8) {
        p.fixedStep = true;
        if (p.step < 1) p.step = 1;
        p.lower = std::floor(p.lower);
    }
    return p;
}

namespace {
// The number of decimals (0..9) of a value typed as a decimal, -1 when it needs more.
int decimalsOf(double x) {
    double scale = 1;
    for (int d = 0; d <= 9; ++d, scale *= 10) {
        const double y = x * scale;
        // The tolerance grows with the value, as floating-point error does. For 0.25 the products
        // 0.25 and 2.5 are not whole but 25 is, so the answer is 2.
        if (std::fabs(y - std::nearbyint(y)) <= 1e-9 * std::max(1.0, std::fabs(y))) return d;
    }
    return -1;
}

// The factor of the step at temperature t of a fixed-step grid.
double stepFactor(double t) { return t < 200 ? 1 : t < 400 ? 2 : 5 * std::floor(t / 400); }
}  // namespace

// The text repeats numbers from stepFactor and temperatureGrid (0.001 K, 90 points a decade, the
// limits at 200 K and 400 K), so a change there has to be made here too.
const char* const kChiRangePrompt =
    "Give lower and upper temperature and temperature interval (in K) for magnetic susceptibility calculation:\n"
    "Note: a lower temperature of 0 is calculated at 0.001 K. Without an interval the smart temperature grid "
    "is used (90 temperatures a decade). An interval given also grows with the temperature: it is doubled "
    "from 200 K and multiplied by 5 x (T/400, whole part) from 400 K on.";

// Builds the temperatures in ascending order, either in growing fixed steps or with 90 points a
// decade. `stop` may be empty; otherwise it is asked before each point.
std::vector<GridPoint> temperatureGrid(const RunParams& p, const std::function<bool()>& stop) {
    std::vector<GridPoint> g;
    auto stopped = [&] { return stop && stop(); };
    if (p.fixedStep) {
        // A lower limit of 0.001 stands for 0, so that a 1 K step continues with 1, 2, 3 and not
        // with 1.001.
        double lower = p.lower == 0.001 ? 0.0 : p.lower;
        const int dl = decimalsOf(lower), ds = decimalsOf(std::fabs(p.step));
        // Carries the finer decimals of limit and step; 0 switches the rounding off when either
        // needs more than nine.
        const double scale = dl < 0 || ds < 0 ? 0.0 : std::pow(10.0, std::max(dl, ds));
        double last = 0.001;
        for (double t = lower; t <= p.upper;) {
            if (stopped()) break;
            const double tc = t <= 0 ? 0.001 : t;
            g.push_back({tc, false});
            last = tc;
            // The factor follows the temperature being left, so a step of 1 K goes from 199 to 200
            // and then to 202. A step of 0 would leave t where it is.
            t += std::fabs(p.step) * stepFactor(t);
            // Removes the error that repeated addition builds up, such as 0.30000000000000004
            // after three steps of 0.1, which could push the last point past the upper limit.
            if (scale > 0) t = std::nearbyint(t * scale) / scale;
        }
        // Closes the range when the steps miss its end, with the flag set on the added point: 0 to
        // 10 K in steps of 4 gives 0.001, 4, 8 and then 10.
        if (last < p.upper) g.push_back({p.upper, true});
        return g;
    }
    const int e1 = p.lower > 0.0001 ? static_cast<int>(std::floor(std::log(p.lower) / std::log(10.0))) : -4;
    const int e2 = static_cast<int>(std::floor(std::log(p.upper) / std::log(10.0)));
    for (int d = e1; d <= e2; ++d) {
        // Each decade is walked in two-digit values: for d = 1 the scale is 1 and t runs 10, 11 up
        // to 99; for d = 0 it runs 1.0, 1.1 up to 9.9. Points outside the limits are dropped
        // below.
        const double s = std::pow(10.0, d - 1);
        for (int mm = 1; mm <= 9; ++mm) {
            for (int j = 0; j <= 9; ++j) {
                if (stopped()) break;
                const double t = s * (10 * mm + j);
                if (t >= p.lower && t <= p.upper) g.push_back({t, false});
            }
        }
    }
    return g;
}

// Reads the entry again and compares it with the parameters in use, so its conditions have to
// match the replacements in runParamsFromEntry. A refused entry gives no notes.
std::vector<std::string> gridNotes(const std::optional<std::string>& entry, const RunParams& used) {
    std::vector<std::string> notes;
    const auto a = answerOf(kChiRangeBox, entry, nullptr);
    if (!a) return notes;
    const std::vector<std::string>& w = a->words;
    const std::string K = " K";
    if (a->has(0) && (*a)[0] < 0)
        notes.push_back("The lower limit entered (" + w[0] + K + ") is below 0 K: 0 K is taken.");
    if (a->has(1) && (*a)[1] <= std::max(0.0, (*a)[0]))
        notes.push_back("The upper limit entered (" + w[1] + K + ") is not above the lower limit: " +
                        vb::CStr(used.upper) + K + " is taken.");
    if (a->has(2) && (*a)[2] <= 0)
        notes.push_back("The step entered (" + w[2] + K + ") is not above 0 K: " + vb::CStr(used.step) + K +
                        " is taken.");
    // A fixed step that was not typed is the mark adjustForCurie leaves.
    if (!a->has(2) && used.fixedStep)
        notes.push_back("The ground level has no Curie term: the run takes fixed steps of " + vb::CStr(used.step) + K +
                        " from " + vb::CStr(used.lower) + K + " in place of the automatic grid.");
    if (used.fixedStep && used.upper >= 200) {
        std::string s = "The step grows with the temperature:";
        std::string sep = " ";
        // Visits the temperatures where stepFactor changes: 200, 400 and then each further 400. A
        // 1 K step up to 1000 K is listed as 2 K from 200, 5 K from 400 and 10 K from 800.
        for (double from = 200; from <= used.upper; from = from < 400 ? 400 : from + 400) {
            s += sep + vb::CStr(std::fabs(used.step) * stepFactor(from)) + K + " from " + vb::CStr(from) + K;
            sep = ", ";
        }
        notes.push_back(s + " on.");
    }
    return notes;
}

std::optional<MomentRange> momentRange(const std::optional<std::string>& entry, int nstates, std::string* error) {
    // Returns without touching `error`, so a caller can tell a cancelled or blank entry from a
    // refused one.
    if (!entry || entry->find_first_not_of(" \t") == std::string::npos) return std::nullopt;  // nothing asked
    const auto a = answerOf(kMomentRangeBox, entry, error);
    if (!a || nstates < 1) return std::nullopt;
    // Limits the value before the conversion to int, so a huge number cannot overflow it: with 10
    // states, 20 becomes 10 and 0 becomes 1.
    auto clamp = [&](double v) {
        if (v < 1) v = 1;
        if (v > nstates) v = nstates;
        return static_cast<int>(std::floor(v));
    };
    MomentRange r;
    r.i = clamp((*a)[0]);
    // The optional middle word has its own slot; when it is absent the range starts at state 1 and
    // jto is still read from slot 2.
    r.jfrom = a->has(1) ? clamp((*a)[1]) : 1;
    r.jto = clamp((*a)[2]);
    return r;
}

}  // namespace props

// mdelements.cpp - partner lists of the magnetic-dipole operator and its elements.
#include "properties/intensities/mdelements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/angular.h"

namespace intensities {

namespace {
// Gives (-1)^x for an x that is a whole number up to rounding. The rounding absorbs the small
// error a sum of half-integers may carry, and a negative odd x leaves the remainder -1, which
// still counts as odd.
double phase(double x) { return (std::lround(x) % 2 == 0) ? 1.0 : -1.0; }
// Doubles a half-integer quantum number into an exact integer, 7/2 into 7, so that the map of
// basis states compares integers and not doubles.
long twice(double x) { return std::lround(2 * x); }
// A lower bound of |re + i im| (exact when im is 0).
inline double lowerModulus(double re, double im) {
    // The factor is 1/sqrt(2), and (|re| + |im|)/sqrt(2) reaches the modulus only when both parts
    // are equally large. For 3 + 4i it gives 4.95 against the true 5, without a square root.
    return im == 0.0 ? std::fabs(re) : (std::fabs(re) + std::fabs(im)) * 0.7071067811865475;
}
}  // namespace

// Closes in from both ends and stops at the first non-zero coefficient on each side; zeros between
// them stay in the range. The coefficients 0, 0, 0.6, 0, 0.8, 0 give lo = 2 and hi = 5. A state of
// zeros gives lo = hi = n, an empty range, which differs from hi = -1 for the whole basis.
void setNonZeroRange(MdVector& v, long n) {
    long lo = 0, hi = n;
    auto zero = [&v](long k) { return v.re[k] == 0.0 && (!v.im || v.im[k] == 0.0); };
    while (lo < hi && zero(lo)) ++lo;
    while (hi > lo && zero(hi - 1)) --hi;
    v.lo = lo;
    v.hi = hi;
}

// Walks over the final basis states and appends the partners of each one to a single array, with
// first_ marking where each list begins. The coefficients play no part here, so one operator
// serves all states over the same basis.
MdOperator::MdOperator(const std::vector<MdTerm>& terms, const std::vector<MdBasisState>& basis, bool freeIon,
                       double gL, double gS)
    : freeIon_(freeIon) {
    // Basis states by (term, 2J, 2MJ).
    std::map<std::tuple<int, long, long>, int> index;
    // In a free-ion basis the MJ part of the key is forced to 0, as it is in the lookup further
    // down. Of two basis states with the same key the later one wins.
    for (std::size_t a = 0; a < basis.size(); ++a)
        index[{basis[a].term, twice(basis[a].J), freeIon ? 0L : twice(basis[a].MJ)}] = static_cast<int>(a);
    first_.assign(basis.size() + 1, 0);
    for (std::size_t b = 0; b < basis.size(); ++b) {
        // The start is noted before the term is checked, so a state skipped for an index outside
        // the terms gets an empty list and the lists after it stay aligned.
        first_[b] = static_cast<int>(partners_.size());
        const MdBasisState& fb = basis[b];
        if (fb.term < 0 || fb.term >= static_cast<int>(terms.size())) continue;
        const double S = terms[static_cast<std::size_t>(fb.term)].S, L = terms[static_cast<std::size_t>(fb.term)].L;
        const double Jp = fb.J;
        for (int dJ = -1; dJ <= 1; ++dJ) {
            const double J = Jp + dJ;   // J of the initial basis state
            if (J < 0) continue;
            // A vector operator has no element between J = 0 and J' = 0, as the triangle 0, 1, 0
            // does not close. For J' = 0 this leaves J = 1 alone.
            if (J == 0 && Jp == 0) continue;
            // Reduced elements between the J-multiplets: orbital phase with J, spin phase with J'.
            const double RL = phase(S + L + J + 1) * sixj(static_cast<float>(J), 1.0f, static_cast<float>(Jp),
                                                          static_cast<float>(L), static_cast<float>(S), static_cast<float>(L)) *
                              std::sqrt((2 * J + 1) * (2 * Jp + 1) * L * (L + 1) * (2 * L + 1));
            const double RS = phase(S + L + Jp + 1) * sixj(static_cast<float>(J), 1.0f, static_cast<float>(Jp),
                                                           static_cast<float>(S), static_cast<float>(L), static_cast<float>(S)) *
                              std::sqrt((2 * J + 1) * (2 * Jp + 1) * S * (S + 1) * (2 * S + 1));
            const double R = gL * RL + gS * RS;
            // A multiplet pair without a reduced element gets no partners, which keeps the later
            // sums short.
            if (R == 0.0) continue;
            if (freeIon) {
                const auto it = index.find({fb.term, twice(J), 0L});
                // The free-ion element goes into component 1, the slot that squared and squaredSum
                // read for such a basis.
                if (it != index.end()) partners_.push_back({it->second, 1, R});
                continue;
            }
            for (int q = -1; q <= 1; ++q) {
                const double MJ = fb.MJ + q;   // q = MJ - MJ'
                // The tolerance keeps MJ = J from being lost to rounding. For J' = MJ' = 5/2 and J
                // = 3/2 only q = -1 passes, with MJ = 3/2.
                if (std::fabs(MJ) > J + 1e-6) continue;
                const auto it = index.find({fb.term, twice(J), twice(MJ)});
                if (it == index.end()) continue;
                // This is the Wigner-Eckart factor. The lower row -MJ, q, MJ' adds up to zero
                // because MJ was formed as MJ' + q, and the symbol vanishes for any other sum.
                const double w = phase(J - MJ) * threej(static_cast<float>(J), 1.0f, static_cast<float>(Jp),
                                                        static_cast<float>(-MJ), static_cast<float>(q), static_cast<float>(fb.MJ));
                if (w == 0.0) continue;
                partners_.push_back({it->second, q + 1, R * w});
            }
        }
    }
    // The closing entry lets the list of the last basis state end at first_[b + 1] like the
    // others.
    first_[basis.size()] = static_cast<int>(partners_.size());
}

// The pair form works straight from the coefficients and ignores the lo and hi of the final state.
// Its two screens decide which terms count, and the form that takes an applied state has to
// reproduce them.
std::array<std::complex<double>, 3> MdOperator::amplitudes(const MdVector& ci, const MdVector& cf) const {
    std::array<double, 3> re{}, im{};
    const long n = size();
    for (long b = 0; b < n; ++b) {
        const double fr = cf.re[b], fi = cf.im ? cf.im[b] : 0.0;
        if (fr == 0.0 && fi == 0.0) continue;
        for (int t = first_[static_cast<std::size_t>(b)]; t < first_[static_cast<std::size_t>(b) + 1]; ++t) {
            const Partner& p = partners_[static_cast<std::size_t>(t)];
            const double ar = ci.re[p.alpha], ai = ci.im ? ci.im[p.alpha] : 0.0;
            // Written as a negated comparison so that a coefficient that is not a number is
            // skipped too.
            if (!(std::fabs(ar) + std::fabs(ai) > 1e-8)) continue;
            // p = conj(c(alpha, i)) c(beta, f)
            const double pr = ar * fr + ai * fi, pi = ar * fi - ai * fr;
            // Two coefficients may pass one by one and still fail here: 1e-5 times 1e-5 is 1e-10
            // and is left out.
            if (!(std::fabs(pr) + std::fabs(pi) > 1e-9)) continue;
            re[static_cast<std::size_t>(p.q)] += p.k * pr;
            im[static_cast<std::size_t>(p.q)] += p.k * pi;
        }
    }
    return {std::complex<double>(re[0], im[0]), std::complex<double>(re[1], im[1]), std::complex<double>(re[2], im[2])};
}

// Pays off when one initial state is paired with many final ones. The result copies the MdVector,
// whose members are pointers, so the coefficient arrays must outlive it.
MdOperator::Applied MdOperator::apply(const MdVector& ci) const {
    Applied a;
    a.initial = ci;
    const long n = size();
    for (auto& v : a.v) v.assign(static_cast<std::size_t>(n), {0.0, 0.0});
    // A basis state that no partner enters keeps the infinite value. It then passes the test in
    // amplitudes and adds its zero sum.
    a.smallest.assign(static_cast<std::size_t>(n), HUGE_VAL);
    for (long b = 0; b < n; ++b)
        for (int t = first_[static_cast<std::size_t>(b)]; t < first_[static_cast<std::size_t>(b) + 1]; ++t) {
            const Partner& p = partners_[static_cast<std::size_t>(t)];
            const double ar = ci.re[p.alpha], ai = ci.im ? ci.im[p.alpha] : 0.0;
            if (!(std::fabs(ar) + std::fabs(ai) > 1e-8)) continue;
            a.v[p.q][static_cast<std::size_t>(b)] += std::complex<double>(p.k * ar, -p.k * ai);
            a.smallest[static_cast<std::size_t>(b)] = std::min(a.smallest[static_cast<std::size_t>(b)], lowerModulus(ar, ai));
        }
    // A complex state returns with `first` empty, and amplitudes takes that as the sign that the
    // sorted lists do not exist.
    if (ci.im) return a;
    a.first.assign(static_cast<std::size_t>(n + 1), 0);
    a.full.assign(static_cast<std::size_t>(n), {0.0, 0.0, 0.0});
    a.largest.assign(static_cast<std::size_t>(n), 0.0);
    a.least.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<std::pair<double, const Partner*>> list;
    for (long b = 0; b < n; ++b) {
        a.first[static_cast<std::size_t>(b)] = static_cast<int>(a.magnitude.size());
        list.clear();
        for (int t = first_[static_cast<std::size_t>(b)]; t < first_[static_cast<std::size_t>(b) + 1]; ++t) {
            const Partner& p = partners_[static_cast<std::size_t>(t)];
            const double ar = ci.re[p.alpha];
            if (std::fabs(ar) > 1e-8) list.push_back({std::fabs(ar), &p});
        }
        // With falling magnitudes, the partners that pass the product screen for a given final
        // coefficient form the head of the list, so one stored running sum answers for them. Equal
        // magnitudes keep their partner order.
        std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        std::array<double, 3> sum{};
        for (const auto& [m, p] : list) {
            sum[static_cast<std::size_t>(p->q)] += p->k * ci.re[p->alpha];
            a.magnitude.push_back(m);
            a.cumulative.push_back(sum);
        }
        // Without partners `largest` stays 0, and amplitudes skips the basis state on its first
        // test.
        if (!list.empty()) {
            a.full[static_cast<std::size_t>(b)] = sum;
            a.largest[static_cast<std::size_t>(b)] = list.front().first;
            a.least[static_cast<std::size_t>(b)] = list.back().first;
        }
    }
    a.first[static_cast<std::size_t>(n)] = static_cast<int>(a.magnitude.size());
    return a;
}

std::array<std::complex<double>, 3> MdOperator::amplitudes(const Applied& ai, const MdVector& cf) const {
    std::array<double, 3> re{}, im{};
    const MdVector& ci = ai.initial;
    const long n = size();
    if (!ci.im && !cf.im && !ai.first.empty()) {
        // Real states: the partners whose product with c(beta) passes the screen are the first
        // ones by |c(alpha)|, |c(alpha) c(beta)| > 1e-9; mostly all of them or none.
        const long lo = cf.hi >= 0 ? cf.lo : 0, hi = cf.hi >= 0 ? std::min(cf.hi, n) : n;
        const double* largest = ai.largest.data();
        const double* least = ai.least.data();
        for (long b = lo; b < hi; ++b) {
            const double fr = cf.re[b];
            const double afr = std::fabs(fr);
            const auto bb = static_cast<std::size_t>(b);
            if (!(largest[bb] * afr > 1e-9)) continue;
            const std::array<double, 3>* c = &ai.full[bb];
            // When the smallest partner fails but the largest passes, the cut lies inside the
            // list. Magnitudes 0.8, 1e-3 and 1e-7 with a final coefficient of 1e-4 give 8e-5, 1e-7
            // and 1e-11, so the running sum at the second partner is taken.
            if (!(least[bb] * afr > 1e-9)) {
                int j = ai.first[bb];
                const int end = ai.first[bb + 1];
                while (j + 1 < end && ai.magnitude[static_cast<std::size_t>(j + 1)] * afr > 1e-9) ++j;
                c = &ai.cumulative[static_cast<std::size_t>(j)];
            }
            re[0] += (*c)[0] * fr;
            re[1] += (*c)[1] * fr;
            re[2] += (*c)[2] * fr;
        }
        return {std::complex<double>(re[0], 0.0), std::complex<double>(re[1], 0.0), std::complex<double>(re[2], 0.0)};
    }
    const long lo = cf.hi >= 0 ? cf.lo : 0, hi = cf.hi >= 0 ? std::min(cf.hi, n) : n;
    for (long b = lo; b < hi; ++b) {
        const double fr = cf.re[b], fi = cf.im ? cf.im[b] : 0.0;
        if (fr == 0.0 && fi == 0.0) continue;
        const auto bb = static_cast<std::size_t>(b);
        if (ai.smallest[bb] * lowerModulus(fr, fi) > 1e-9) {
            // Every product passes the screen (|Re p| + |Im p| >= |p|).
            const std::complex<double> c(fr, fi);
            for (int q = 0; q < 3; ++q) {
                const std::complex<double> x = ai.v[q][bb] * c;
                re[static_cast<std::size_t>(q)] += x.real();
                im[static_cast<std::size_t>(q)] += x.imag();
            }
            continue;
        }
        // Some product may fail the screen here, so the partners are taken one by one with the
        // same two tests as in the pair form.
        for (int t = first_[bb]; t < first_[bb + 1]; ++t) {
            const Partner& p = partners_[static_cast<std::size_t>(t)];
            const double ar = ci.re[p.alpha], aim = ci.im ? ci.im[p.alpha] : 0.0;
            if (!(std::fabs(ar) + std::fabs(aim) > 1e-8)) continue;
            const double pr = ar * fr + aim * fi, pi = ar * fi - aim * fr;
            if (!(std::fabs(pr) + std::fabs(pi) > 1e-9)) continue;
            re[static_cast<std::size_t>(p.q)] += p.k * pr;
            im[static_cast<std::size_t>(p.q)] += p.k * pi;
        }
    }
    return {std::complex<double>(re[0], im[0]), std::complex<double>(re[1], im[1]), std::complex<double>(re[2], im[2])};
}

double selectPolarisation(const std::array<double, 3>& P, int ipolar) {
    switch (ipolar) {
        case 0: return P[1];
        case 1: return P[0] + P[2];
        case 2: return P[0] + P[1] + P[2];
        default: return 0.0;
    }
}

double MdOperator::squared(const MdVector& ci, const MdVector& cf, int ipolar, double muB) const {
    const auto a = amplitudes(ci, cf);
    if (freeIon_) return muB * muB * std::norm(a[1]);
    return muB * muB * selectPolarisation({std::norm(a[0]), std::norm(a[1]), std::norm(a[2])}, ipolar);
}

// Squares each pair's amplitude before adding, so different pairs do not interfere. Its default
// muB differs from that of squared: for a single pair the default results differ by the factor
// (9.273/9.27401)^2, about 0.9998.
double MdOperator::squaredSum(const std::vector<MdVector>& initial, const std::vector<MdVector>& final, int ipolar,
                              double muB) const {
    std::array<double, 3> P{};
    double reduced = 0.0;
    for (const MdVector& i : initial)
        for (const MdVector& f : final) {
            const auto a = amplitudes(i, f);
            if (freeIon_) reduced += std::norm(a[1]);
            else
                for (int q = 0; q < 3; ++q) P[static_cast<std::size_t>(q)] += std::norm(a[static_cast<std::size_t>(q)]);
        }
    if (freeIon_) return muB * muB * reduced;
    return muB * muB * selectPolarisation(P, ipolar);
}

}  // namespace intensities

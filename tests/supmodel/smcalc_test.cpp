// smcalc_test.cpp - the superposition sums against independent forms: spherical harmonics
// (std::sph_legendre), the addition theorem, rotations of the parameter set, numerical
// derivatives and worked numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <complex>
#include <random>

#include "analysis/invariants.h"
#include "analysis/rotations.h"
#include "states/calcrun.h"
#include "core/uncertainty.h"
#include "input/model/cfconventions.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/bkq/smbkq.h"
#include "supmodel/lattice.h"
#include "supmodel/smcalc.h"

using namespace supmodel;

namespace {
// Checks the superposition sums over ligands, first singly through smSum and then through the
// calculations built on it. A LigandSet carries positions, R0 and the convention flag, while
// SmTables holds the same data as window texts, which smcalculation and getLigandPositions read.
// Expected values come from formulas computed here, from turned copies of a set, from finite
// differences or from fixed numbers. Angles are in degrees throughout, so kPi converts them
// wherever a standard function is called.
const double kPi = 4 * std::atan(1.0);

// C(k)q(theta, phi) with the Condon-Shortley phase, q >= 0.
std::complex<double> Ckq(int k, int q, double thDeg, double phDeg) {
    // std::sph_legendre expects radians and already contains the Condon-Shortley sign and the
    // normalisation of Y.
    const double y = std::sph_legendre(k, q, thDeg * kPi / 180);
    // The root removes the factor (2k + 1) / 4 pi of Y, so that C(k)0 is 1 on the z axis.
    return std::sqrt(4 * kPi / (2 * k + 1)) * y * std::polar(1.0, q * phDeg * kPi / 180);
}

// A fixed seed repeats the same positions on each run. R stays within 0.2 to 0.3 around R0 = 0.25,
// so R0 / R lies between about 0.83 and 1.25, and phi also covers negative angles and those above
// 180.
LigandSet randomSet(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> R(0.2, 0.3), th(0, 180), ph(-180, 360);
    LigandSet s;
    s.R0 = 0.25;
    for (int i = 0; i < n; ++i) s.ligands.push_back({R(g), th(g), ph(g)});
    return s;
}

// Indexed directly by rank k: places 2, 4 and 6 hold the intrinsic parameters, the others are
// zero. tk holds the matching exponents of R0 / R.
const double Bk[7] = {0, 0, 410, 0, 95, 0, 33};
const double tk[7] = {0, 0, 3.2, 0, 5.5, 0, 7.1};

// All distances equal R0, so the radial factor is 1 for whatever exponent is passed and only the
// angular part is left. Two ligands lie on the z axis and four in the xy plane, 90 degrees apart.
LigandSet octahedron() {
    LigandSet s;
    s.R0 = 1;
    s.ligands = {{1, 0, 0}, {1, 180, 0}, {1, 90, 0}, {1, 90, 90}, {1, 90, 180}, {1, 90, 270}};
    return s;
}
}  // namespace

TEST(SuperpositionSums, EqualSphericalHarmonicSums) {
    const LigandSet w = randomSet(8, 7);
    LigandSet st = w;
    st.stevens = true;
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            // The reference adds Bk (R0 / R)^tk times the complex conjugate of C(k)q, so the
            // imaginary part follows -sin(q phi).
            std::complex<double> ref = 0;
            for (const Ligand& L : w.ligands)
                ref += Bk[k] * std::pow(w.R0 / L.R, tk[k]) * std::conj(Ckq(k, q, L.theta, L.phi));
            const SmSum s = smSum(w, Bk[k], tk[k], k, q, 0);
            ASSERT_TRUE(s.ok);
            EXPECT_NEAR(s.re, ref.real(), 1e-9 * Bk[k]) << k << q;
            // For q = 0 the phase factor is 1, so the imaginary part is expected to be zero and
            // not the rounding residue of the reference.
            EXPECT_NEAR(s.im, q == 0 ? 0 : ref.imag(), 1e-9 * Bk[k]) << k << q;
            // The Stevens table (A_k = B_k / c_k), converted as the input window converts it.
            const SmSum a = smSum(st, Bk[k] / stevensIntrinsicFactor(k), tk[k], k, q, 0);
            // Copies are needed because toWybourneValue converts its last two arguments in place.
            double re = a.re, im = a.im;
            input::toWybourneValue(1, k, q, re, im);
            EXPECT_NEAR(re, ref.real(), 1e-9 * Bk[k]) << k << q;
            EXPECT_NEAR(im, q == 0 ? 0 : ref.imag(), 1e-9 * Bk[k]) << k << q;
        }
}

// A set keeps what it derived from its positions between sums; every change of a ligand, of
// R0, of the exponent or of the ligand count is seen: the sums equal those of a fresh copy.
TEST(SuperpositionSums, ASetSummedAgainAfterAChangeEqualsAFreshSet) {
    LigandSet kept = randomSet(8, 3);
    // The set is taken by value, so clearing the derived terms here leaves those stored in kept
    // untouched.
    auto fresh = [](LigandSet s) {
        s.terms = LigandTerms{};
        return s;
    };
    auto same = [&](const char* what, double t) {
        for (int k = 2; k <= 6; k += 2)
            for (int q = 0; q <= k; ++q)
                for (int quantity = 0; quantity <= 2; ++quantity) {
                    // The kept set is summed with whatever it stored earlier, the fresh copy from
                    // nothing. Both do the same arithmetic on the same input, which is why exact
                    // equality is asked below.
                    const SmSum a = smSum(kept, Bk[k], t, k, q, quantity), b = smSum(fresh(kept), Bk[k], t, k, q, quantity);
                    ASSERT_TRUE(a.ok && b.ok) << what;
                    EXPECT_EQ(a.re, b.re) << what << " k" << k << " q" << q << " quantity " << quantity;
                    EXPECT_EQ(a.im, b.im) << what << " k" << k << " q" << q << " quantity " << quantity;
                }
    };
    same("first sums", 5.0);
    // The changes add up, and each follows a full round of sums, so kept holds terms of the
    // previous state at the moment it is altered.
    kept.ligands[3].theta += 10;
    same("a turned ligand", 5.0);
    kept.ligands[5].R *= 1.1;
    same("a moved ligand", 5.0);
    kept.ligands[0].phi -= 30;
    same("a ligand turned about z", 5.0);
    kept.R0 = 0.26;
    same("another R0", 5.0);
    // Nothing in the set changes here; only the exponent passed to the sum differs from the one
    // used before.
    same("another exponent", 6.5);
    kept.ligands.push_back({0.24, 33, 44});
    same("one ligand more", 6.5);
    // Erasing the first ligand also moves the others down one place, so terms stored by index no
    // longer belong to the same ligand.
    kept.ligands.erase(kept.ligands.begin());
    same("one ligand less", 6.5);
    // Only some ligands.
    const std::vector<int> only{1, 3};
    // The sums before this one ran over all ligands, so a result kept from them must not be
    // returned for the selection.
    const SmSum a = smSum(kept, Bk[4], 6.5, 4, 2, 0, &only), b = smSum(fresh(kept), Bk[4], 6.5, 4, 2, 0, &only);
    EXPECT_EQ(a.re, b.re);
    EXPECT_EQ(a.im, b.im);
}

TEST(SuperpositionSums, InvariantsFollowTheAdditionTheorem) {
    SmTables t;
    const LigandSet s = randomSet(8, 11);
    // Row 0 is the heading, so ligand i of the set stands in row i + 1, with its cells as text.
    t.grid2 = {{"No.", "R", "Theta", "Phi"}};
    for (std::size_t i = 0; i < s.ligands.size(); ++i)
        t.grid2.push_back({std::to_string(i + 1), vb::CStr(s.ligands[i].R), vb::CStr(s.ligands[i].theta),
                           vb::CStr(s.ligands[i].phi)});
    t.nligand = "8";
    t.refdistance = "0.25";
    t.complex = true;
    // Only the heading is given; smcalculation adds the parameter rows itself.
    t.grid1 = {{"No.", "k", "q", "Real Bkq", "Im Bkq"}};
    // Row r of grid3 belongs to rank 2r: column 1 takes the intrinsic parameter and column 2 the
    // exponent.
    for (int r = 1; r <= 3; ++r) t.grid3[r][1] = vb::CStr(Bk[2 * r]), t.grid3[r][2] = vb::CStr(tk[2 * r]);
    std::string err;
    ASSERT_TRUE(smcalculation(t, err)) << err;
    // One heading row plus 3 + 5 + 7 rows for q = 0..k of ranks 2, 4 and 6.
    ASSERT_EQ(t.grid1.size(), 16u);
    double S2[7] = {0}, Se[7] = {0}, sig = 0, sige = 0;
    analysis::InvariantModes m;
    // The imaginary column has to be counted, since a set without symmetry has non-zero imaginary
    // parts.
    m.complexMode = true;
    ASSERT_TRUE(analysis::calculateInvariantSk(t.grid1, m, S2, Se, sig, sige));
    for (int k = 2; k <= 6; k += 2) {
        double ref = 0;
        for (const Ligand& a : s.ligands)
            for (const Ligand& b : s.ligands) {
                const double na[3] = {std::sin(a.theta * kPi / 180) * std::cos(a.phi * kPi / 180),
                                      std::sin(a.theta * kPi / 180) * std::sin(a.phi * kPi / 180),
                                      std::cos(a.theta * kPi / 180)};
                const double nb[3] = {std::sin(b.theta * kPi / 180) * std::cos(b.phi * kPi / 180),
                                      std::sin(b.theta * kPi / 180) * std::sin(b.phi * kPi / 180),
                                      std::cos(b.theta * kPi / 180)};
                // The scalar product of the two unit vectors is the cosine of the angle between
                // the ligands.
                const double c = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
                // By the addition theorem the sum over q becomes a Legendre polynomial for each
                // pair of ligands. The clamp is needed because rounding can lift the cosine of a
                // ligand with itself just above 1, outside the range std::legendre accepts.
                ref += Bk[k] * std::pow(s.R0 / a.R, tk[k]) * Bk[k] * std::pow(s.R0 / b.R, tk[k]) *
                       std::legendre(k, std::clamp(c, -1.0, 1.0));
            }
        ref /= 2 * k + 1;
        // The invariant is quadratic in the parameters, so their rounding errors enter multiplied
        // by its root; the limit therefore grows with sqrt(ref).
        EXPECT_NEAR(S2[k], ref, 2e-3 * std::sqrt(ref) * 4) << k;   // the table holds three decimals
    }
}

TEST(SuperpositionSums, TurningLigandsEqualsTurningParameters) {
    const LigandSet s = randomSet(8, 3);
    for (auto w : {std::array<double, 3>{30, 45, 60}, {0, 90, 0}, {17, 123, -40}}) {
        LigandSet frame = s, pos = s;
        for (std::size_t i = 0; i < s.ligands.size(); ++i) {
            // The frame set turns the ligands by the negated angles, the pos set by the angles
            // themselves; each is paired below with the rotation matrix of the opposite sign.
            rotateDirection(-w[0], -w[1], -w[2], s.ligands[i].theta, s.ligands[i].phi, frame.ligands[i].theta,
                            frame.ligands[i].phi);
            rotateDirection(w[0], w[1], w[2], s.ligands[i].theta, s.ligands[i].phi, pos.ligands[i].theta,
                            pos.ligands[i].phi);
        }
        for (int k = 2; k <= 6; k += 2) {
            // Rank vector: 1..k+1 real parts of q = k..0, k+2..2k+1 imaginary parts of q = 1..k.
            DArray before(1, 2 * k + 1);
            for (int q = 0; q <= k; ++q) {
                const SmSum v = smSum(s, Bk[k], tk[k], k, q, 0);
                // For k = 2 the real parts of q = 2, 1, 0 go to places 1, 2, 3 and the imaginary
                // parts of q = 1, 2 to places 4 and 5.
                before(k + 1 - q) = v.re;
                // Without the condition, q = 0 would overwrite its real part, because both indices
                // are then k + 1.
                if (q > 0) before(k + 1 + q) = v.im;
            }
            for (int sign : {1, -1}) {
                const DMatrix T = analysis::ruvRotationMatrix(k, sign * w[0], sign * w[1], sign * w[2]);
                // Turning the parameters by +w must equal summing over ligands turned by -w, and
                // the reverse for the other sign.
                const LigandSet& turned = sign == 1 ? frame : pos;
                for (int q = 0; q <= k; ++q) {
                    double re = 0, im = 0;
                    for (int j = 1; j <= 2 * k + 1; ++j) {
                        // One row of the matrix product: row k + 1 - q gives the real part and row
                        // k + 1 + q the imaginary one. For q = 0 im stays 0.
                        re += T(k + 1 - q, j) * before(j);
                        if (q > 0) im += T(k + 1 + q, j) * before(j);
                    }
                    const SmSum v = smSum(turned, Bk[k], tk[k], k, q, 0);
                    EXPECT_NEAR(v.re, re, 1e-9 * Bk[k]) << k << " " << q << " sign " << sign;
                    EXPECT_NEAR(v.im, im, 1e-9 * Bk[k]) << k << " " << q << " sign " << sign;
                }
            }
        }
    }
    // The same through the text rotation of the input window's rows (rank 4, rounded texts).
    StrArray vals(1, 9);
    DArray before(1, 9);
    for (int q = 0; q <= 4; ++q) {
        const SmSum v = smSum(s, Bk[4], tk[4], 4, q, 0);
        before(5 - q) = v.re;
        if (q > 0) before(5 + q) = v.im;
    }
    for (int i = 1; i <= 9; ++i) vals(i) = vb::CStr(before(i));
    DArray ang(1, 3);
    ang(1) = 30, ang(2) = 45, ang(3) = 60;
    // The nine texts are replaced by the rotated values, which are read back below with the same
    // index rule as before.
    analysis::rotateRUV(4, vals, ang, 1);
    LigandSet frame = s;
    for (std::size_t i = 0; i < s.ligands.size(); ++i)
        rotateDirection(-30, -45, -60, s.ligands[i].theta, s.ligands[i].phi, frame.ligands[i].theta, frame.ligands[i].phi);
    for (int q = 0; q <= 4; ++q) {
        const SmSum v = smSum(frame, Bk[4], tk[4], 4, q, 0);
        // The limit is much wider than above because the values have passed through rounded texts.
        EXPECT_NEAR(v.re, vb::Val(vals(5 - q)), 1e-3) << q;
        if (q > 0) { EXPECT_NEAR(v.im, vb::Val(vals(5 + q)), 1e-3) << q; }
    }
}

TEST(SuperpositionSums, RotateDirectionWorkedNumbers) {
    double th = 0, ph = 0;
    rotateDirection(-30, -45, -60, 54.7356, 45, th, ph);
    // Phi is brought into 0 to 360 before comparing, since angles that differ by a full turn mean
    // the same direction.
    if (ph < 0) ph += 360;
    if (ph > 360) ph -= 360;
    EXPECT_NEAR(th, 56.1047, 1e-4);
    EXPECT_NEAR(ph, 168.1683, 1e-4);
    rotateDirection(30, 45, 60, 54.7356, 45, th, ph);
    if (ph < 0) ph += 360;
    if (ph > 360) ph -= 360;
    EXPECT_NEAR(th, 98.5938, 1e-4);
    EXPECT_NEAR(ph, 312.3407, 1e-4);
    rotateDirection(0, -90, 0, 90, 0, th, ph);   // frame 0 90 0
    // The x axis has become the z axis, where phi has no meaning, so only theta is checked.
    EXPECT_NEAR(th, 0, 1e-9);
    rotateDirection(0, -90, 0, 0, 0, th, ph);
    EXPECT_NEAR(th, 90, 1e-9);
    // The z axis turns into -x, which is theta = 90 and phi = 180.
    EXPECT_NEAR(ph, 180, 1e-9);
}

TEST(SuperpositionSums, DerivativesEqualCentralDifferences) {
    const LigandSet s = randomSet(8, 5);
    for (bool stevens : {false, true}) {
        LigandSet x = s;
        x.stevens = stevens;
        for (int k = 2; k <= 6; k += 2)
            for (int q = 0; q <= k; ++q)
                for (int imag : {0, -1}) {
                    const double h = 1e-5;
                    // The last argument selects the result: 0 the value, 1 its derivative by the
                    // intrinsic parameter, 2 that by the exponent. Differences of the value
                    // therefore check the two analytic forms.
                    const double dB = (smBkqDerivatives(x, Bk[k] + h, tk[k], k, q, imag, 0) -
                                       smBkqDerivatives(x, Bk[k] - h, tk[k], k, q, imag, 0)) / (2 * h);
                    const double dt = (smBkqDerivatives(x, Bk[k], tk[k] + h, k, q, imag, 0) -
                                       smBkqDerivatives(x, Bk[k], tk[k] - h, k, q, imag, 0)) / (2 * h);
                    // The 1 in the limit keeps it usable where the derivative vanishes, as for the
                    // imaginary part at q = 0, while the second term scales it for large
                    // derivatives.
                    EXPECT_NEAR(smBkqDerivatives(x, Bk[k], tk[k], k, q, imag, 1), dB, 1e-6 * (1 + std::fabs(dB)));
                    EXPECT_NEAR(smBkqDerivatives(x, Bk[k], tk[k], k, q, imag, 2), dt, 1e-5 * (1 + std::fabs(dt)));
                }
        // A selector outside 0 to 2 yields 0.
        EXPECT_EQ(smBkqDerivatives(x, Bk[2], tk[2], 2, 1, 0, 7), 0);
    }
}

TEST(SuperpositionSums, SmBkqWritesTheTermsOfTheWindowTable) {
    CalcRun crun;
    SmTables t;
    const LigandSet s = randomSet(8, 9);
    t.grid2 = {{"No.", "R", "Theta", "Phi"}};
    for (std::size_t i = 0; i < s.ligands.size(); ++i)
        t.grid2.push_back({std::to_string(i + 1), vb::CStr(s.ligands[i].R), vb::CStr(s.ligands[i].theta),
                           vb::CStr(s.ligands[i].phi)});
    t.nligand = "8";
    t.refdistance = "0.25";
    t.complex = true;
    for (int r = 1; r <= 3; ++r) t.grid3[r][1] = vb::CStr(Bk[2 * r]), t.grid3[r][2] = vb::CStr(tk[2 * r]);
    std::string err;
    ASSERT_TRUE(smcalculation(t, err)) << err;
    // The terms: every real part and every non-zero imaginary part.
    crun.nFIP = 20;
    crun.ncfterms = 0;
    for (std::size_t r = 1; r < t.grid1.size(); ++r) {
        const Int16 k = static_cast<Int16>(std::stoi(t.grid1[r][1])), q = static_cast<Int16>(std::stoi(t.grid1[r][2]));
        // The counter is raised before it is used as index, as the terms count from 1, and the
        // empty record clears iimag for the real part.
        crun.CFterms(++crun.ncfterms) = ruvRecord{};
        crun.CFterms(crun.ncfterms).k = k, crun.CFterms(crun.ncfterms).q = q;
        // For q = 0 there is no imaginary part, so no second term is made.
        if (q != 0) {
            crun.CFterms(++crun.ncfterms) = ruvRecord{};
            crun.CFterms(crun.ncfterms).k = k, crun.CFterms(crun.ncfterms).q = q, crun.CFterms(crun.ncfterms).iimag = -1;
        }
    }
    // Each rank gives 2k + 1 terms: 5 + 9 + 13 = 27.
    ASSERT_EQ(crun.ncfterms, 27);
    // Five places are too few on purpose: the results reach index 20 + 27 = 47, so smBkq has to
    // enlarge the array.
    crun.parvalues.redim(1, 5);
    LigandSet set;
    ASSERT_TRUE(getLigandPositions(t, set, err));
    Int16 count = 0;
    ASSERT_TRUE(smBkq(crun, set, Bk, tk, count));
    EXPECT_EQ(count, 27);
    int n = 0;
    for (std::size_t r = 1; r < t.grid1.size(); ++r) {
        // n advances in the order in which the terms were made, real before imaginary, so each
        // value meets its own table cell. The limit allows half a unit of the third decimal and a
        // little more.
        EXPECT_NEAR(crun.parvalues(crun.nFIP + ++n), vb::Val(t.grid1[r][3]), 6e-4);
        if (t.grid1[r][2] != "0") { EXPECT_NEAR(crun.parvalues(crun.nFIP + ++n), vb::Val(t.grid1[r][4]), 6e-4); }
    }
    // Stevens arguments give the same Wybourne terms.
    set.stevens = true;
    // The divisors 2, 8 and 16 for ranks 2, 4 and 6 turn 410, 95 and 33 into 205, 11.875 and
    // 2.0625.
    const double Ak[7] = {0, 0, Bk[2] / 2, 0, Bk[4] / 8, 0, Bk[6] / 16};
    // The first results are set aside because the next call writes to the same places.
    DArray before = crun.parvalues;
    ASSERT_TRUE(smBkq(crun, set, Ak, tk, count));
    for (int i = 1; i <= 27; ++i) EXPECT_NEAR(crun.parvalues(crun.nFIP + i), before(crun.nFIP + i), 1e-9 * 410);
    // Faults are returned, never asked.
    LigandSet bad = set;
    bad.R0 = 0;
    std::string why;
    EXPECT_FALSE(smBkq(crun, bad, Bk, tk, count, &why));
    EXPECT_EQ(why, "Reference ligand distance = 0!");
    bad = set;
    // Index 3 is reported as ligand #4, since the message counts from 1.
    bad.ligands[3].R = 0;
    EXPECT_FALSE(smBkq(crun, bad, Bk, tk, count, &why));
    EXPECT_EQ(why, "Ligand distance is 0 for ligand #4");
    bad = set;
    // The added ligands have a valid distance, so it is the number 101 that gets the set refused.
    bad.ligands.resize(101, Ligand{1, 0, 0});
    EXPECT_FALSE(smBkq(crun, bad, Bk, tk, count, &why));
    // An odd rank among the terms is refused. This changes crun itself, so it has to come after
    // the other cases.
    crun.CFterms(1).k = 3;
    EXPECT_FALSE(smBkq(crun, set, Bk, tk, count, &why));
}

TEST(SuperpositionSums, WorkedNumbers) {
    LigandSet o = octahedron();
    o.stevens = true;
    // Each of the two axial ligands gives 1 and each of the four in the plane 3/8: 2 + 1.5 = 3.5.
    EXPECT_NEAR(smSum(o, 1, 5, 4, 0, 0).re, 3.5, 1e-12);
    // The axial ligands give nothing for q = 4; the four in the plane give 35/8 each, as cos(4
    // phi) is 1 for all of them.
    EXPECT_NEAR(smSum(o, 1, 5, 4, 4, 0).re, 17.5, 1e-12);
    // The axial pair gives 2 and the four in the plane -5/16 each: 2 - 1.25 = 0.75.
    EXPECT_NEAR(smSum(o, 1, 7, 6, 0, 0).re, 0.75, 1e-12);
    EXPECT_NEAR(smSum(o, 1, 7, 6, 4, 0).re, -15.75, 1e-12);
    // Rank 2 cancels in a regular octahedron: 2 * 1 + 4 * (-1/2) = 0 for q = 0, and cos(2 phi)
    // alternates between 1 and -1 for q = 2.
    for (int q = 0; q <= 2; ++q) EXPECT_EQ(smSum(o, 1, 3, 2, q, 0).re, 0);
    EXPECT_EQ(smSum(o, 1, 5, 4, 3, 0).re, 0);
    o.stevens = false;
    EXPECT_NEAR(smSum(o, 1, 5, 4, 0, 0).re, 3.5, 1e-12);
    // The Wybourne sum is the Stevens one divided by the ratio of the two normalisations, here
    // sqrt(70).
    EXPECT_NEAR(smSum(o, 1, 5, 4, 4, 0).re, 17.5 / std::sqrt(70.0), 1e-12);
    EXPECT_NEAR(smSum(o, 1, 7, 6, 4, 0).re, -15.75 / (3 * std::sqrt(14.0)), 1e-12);
    EXPECT_NEAR(coordinationFactor(2, 1, 45, 0, true), 3, 1e-12);
    EXPECT_NEAR(coordinationFactor(2, 1, 45, 0, false), -0.61237, 1e-5);
    // A negative q selects the sine part. With q = 2 and phi = 45 the sine is sin(90) = 1, so only
    // the polar factor, the normalisation and the sign remain.
    EXPECT_NEAR(coordinationFactor(4, -2, 45, 45, false), -polarFactor(4, 2, 45) / (2 * std::sqrt(10.0)), 1e-12);
    EXPECT_NEAR(coordinationFactor(4, -2, 45, 45, true), polarFactor(4, 2, 45), 1e-12);   // Stevens sine +F
    for (int k = 2; k <= 6; k += 2) {
        EXPECT_DOUBLE_EQ(polarFactor(k, 0, 0), 1);
        // On the z axis only q = 0 survives, because the polar factor for q > 0 vanishes with
        // sin(theta).
        for (int q = 1; q <= k; ++q) EXPECT_NEAR(polarFactor(k, q, 0), 0, 1e-15);
    }
    EXPECT_EQ(coordinationFactor(3, 0, 10, 10, false), 0);
    // An order above the rank and a rank above 6 are reported through ok.
    EXPECT_FALSE(smSum(o, 1, 5, 4, 5, 0).ok);
    EXPECT_FALSE(smSum(o, 1, 5, 8, 0, 0).ok);

    // 400(20) to Stevens and back.
    SmTables t;
    t.grid3[1][1] = "400(20)";
    t.grid3[2][1] = "400(20)";
    t.grid3[3][1] = "160";
    applyConvention(t, true, false);
    EXPECT_EQ(vb::Val(t.grid3[1][1]), 200);
    // The uncertainty in parentheses is divided by the same factor as the value: 400(20) becomes
    // 200(10) for rank 2 and 50(2.5) for rank 4.
    EXPECT_EQ(vb::Val(uncertaintyPart(t.grid3[1][1])), 10);
    EXPECT_EQ(vb::Val(t.grid3[2][1]), 50);
    EXPECT_EQ(vb::Val(uncertaintyPart(t.grid3[2][1])), 2.5);
    EXPECT_EQ(vb::Val(t.grid3[3][1]), 10);
    // A value given without an uncertainty must not gain an empty pair of parentheses.
    EXPECT_EQ(uncertaintyPart(t.grid3[3][1]), "");
    EXPECT_EQ(t.grid3[0][1], "Intrinsic Ak");
    applyConvention(t, false, false);
    EXPECT_EQ(vb::Val(t.grid3[1][1]), 400);
    EXPECT_EQ(vb::Val(uncertaintyPart(t.grid3[1][1])), 20);
}

// The boxes and the ligand cells of the window are read by the rule of number fields: a word
// that is not one number ("12abc", read 12 by its leading number) or one nearer to 0 than the
// field holds ("1e-400", read 0) refuses the calculation naming the field and the word.
TEST(SuperpositionSums, ABoxOrLigandCellThatIsNoNumberRefusesTheCalculation) {
    // Builds a complete valid input anew for each case, so that the single spoiled cell is the
    // sole cause of a refusal.
    auto tables = [] {
        SmTables t;
        const LigandSet s = randomSet(8, 5);
        t.grid2 = {{"No.", "R", "Theta", "Phi"}};
        for (std::size_t i = 0; i < s.ligands.size(); ++i)
            t.grid2.push_back({std::to_string(i + 1), vb::CStr(s.ligands[i].R), vb::CStr(s.ligands[i].theta),
                               vb::CStr(s.ligands[i].phi)});
        t.nligand = "8";
        t.refdistance = "0.25";
        t.grid1 = {{"No.", "k", "q", "Real Bkq"}};
        for (int r = 1; r <= 3; ++r) t.grid3[r][1] = vb::CStr(Bk[2 * r]), t.grid3[r][2] = vb::CStr(tk[2 * r]);
        t.allLigands = false;
        // The list mixes a comma and blanks as separators, and both must be accepted.
        t.ligandslist = "1, 2 3";
        return t;
    };
    {
        // The unspoiled tables have to pass first; otherwise the refusals below would prove
        // nothing.
        SmTables t = tables();
        std::string err;
        ASSERT_TRUE(smcalculation(t, err)) << err;
    }
    const struct {
        const char* what;
        std::function<void(SmTables&)> spoil;
        const char* said;
        bool ligandSet;   // the ligand positions alone are refused too
    } cases[] = {
        {"a word in the list", [](SmTables& t) { t.ligandslist = "1 12abc"; }, "Ligand list: \"12abc\" is not a number", false},
        {"an underflow in the list", [](SmTables& t) { t.ligandslist = "1e-400, 2"; }, "Ligand list: \"1e-400\" lies nearer to 0", false},
        {"a word in a distance", [](SmTables& t) { t.grid2[2][1] = "12abc"; }, "Ligand #2: \"12abc\" is not a number", true},
        {"an underflow in an angle", [](SmTables& t) { t.grid2[3][2] = "1e-400"; }, "Ligand #3: \"1e-400\" lies nearer to 0", true},
        {"a word in the count", [](SmTables& t) { t.nligand = "8abc"; }, "Number of ligands: \"8abc\" is not a number", true},
        {"a word in R0", [](SmTables& t) { t.refdistance = "0.25x"; }, "Reference distance R0: \"0.25x\" is not a number", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmTables t = tables();
        c.spoil(t);
        // A copy taken before the call shows that a refused calculation leaves the parameter table
        // as it was.
        const input::TextTable bkq = t.grid1;
        std::string err;
        EXPECT_FALSE(smcalculation(t, err));
        // Only a part of the message is searched for, so the text may go on after the quoted word.
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(t.grid1, bkq) << "no parameter written";
        // The ligand list plays no part in reading the positions, so only the cases marked true
        // must fail here too. The message is cleared first, so that it can come only from this
        // second call.
        if (c.ligandSet) {
            LigandSet set;
            err.clear();
            EXPECT_FALSE(getLigandPositions(t, set, err));
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        }
    }
}

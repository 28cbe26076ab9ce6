// magnetic.cpp - spin-spin, spin-other-orbit and correlated spin-orbit tables (Judd, Crosswhite & Crosswhite,
// Phys. Rev. 169, 130 (1968)): two-electron double tensors in f^2, then the parentage recursion for f^3..f^12.
// With c_k = -(2l+1)(l k l; 0 0 0) and X(a, b) = sum_{i != j} [u_i(a) x u_j(b)](1) . [t_i(0) x t_j(1)](1):
//   m_k(ss)  = 6 [(k+1)(k+2)(2k+1)(2k+3)(2k+5)/5]^(1/2) |c_k c_(k+2)| sum_{i != j} [u_i(k) x u_j(k+2)](2) . [t_i(1) x t_j(1)](2)
//   m_k(soo) = -c_k^2 [(k+1)(2k+1)(2k+3)(2l+k+2)(2l-k)/2]^(1/2) (X(k, k+1) + 2 X(k+1, k))
//              - c_(k+2)^2 [(k+2)(2k+3)(2k+5)(2l+k+3)(2l-k-1)/2]^(1/2) (X(k+2, k+1) + 2 X(k+1, k+2))
//   p_k      = c_k^2 / (6 sqrt 2) ([(2l+k+1)(2l-k+1)k(2k-1)/(2k+1)]^(1/2) X(k, k-1)
//              - [(2l+k+2)(2l-k)(k+1)(2k+3)/(2k+1)]^(1/2) X(k, k+1)),
// normalisations and signs as in JCC 1968, Tables I, II and VII (the f^2 values).
#include "rmetools/magnetic.h"

#include <cmath>

#include "rmetools/onebodytensors.h"
#include "rmetools/rmegenerator.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/twobodytensors.h"

namespace rme {

namespace {

constexpr double l = kShellL;

double ck(int k) { return -(2.0 * l + 1.0) * threej2(2 * kShellL, 2 * k, 2 * kShellL, 0, 0, 0); }

}  // namespace

std::vector<TwoBodyPart> spinSpinParts(int k) {
    const double f = 6.0 * std::sqrt((k + 1.0) * (k + 2.0) * (2 * k + 1.0) * (2 * k + 3.0) * (2 * k + 5.0) / 5.0) *
                     std::fabs(ck(k) * ck(k + 2));
    return {{f, 1, 1, k, k + 2}};
}

std::vector<TwoBodyPart> spinOtherOrbitParts(int k) {
    const double a = -ck(k) * ck(k) * std::sqrt((k + 1.0) * (2 * k + 1.0) * (2 * k + 3.0) * (2 * l + k + 2) * (2 * l - k) / 2.0);
    const double b = -ck(k + 2) * ck(k + 2) *
                     std::sqrt((k + 2.0) * (2 * k + 3.0) * (2 * k + 5.0) * (2 * l + k + 3) * (2 * l - k - 1) / 2.0);
    std::vector<TwoBodyPart> p{{a, 0, 1, k, k + 1}, {2 * a, 0, 1, k + 1, k}};
    if (b != 0.0) {
        p.push_back({b, 0, 1, k + 2, k + 1});
        p.push_back({2 * b, 0, 1, k + 1, k + 2});
    }
    return p;
}

std::vector<TwoBodyPart> correlatedSpinOrbitParts(int k) {
    const double f = ck(k) * ck(k) / (6.0 * std::sqrt(2.0));
    std::vector<TwoBodyPart> p;
    const double a = std::sqrt((2 * l + k + 1) * (2 * l - k + 1) * k * (2 * k - 1.0) / (2 * k + 1.0));
    const double b = std::sqrt((2 * l + k + 2) * (2 * l - k) * (k + 1.0) * (2 * k + 3.0) / (2 * k + 1.0));
    if (k >= 1 && a != 0.0) p.push_back({f * a, 0, 1, k, k - 1});
    if (b != 0.0) p.push_back({-f * b, 0, 1, k, k + 1});
    return p;
}

void computeMagneticTables(std::vector<std::unique_ptr<ShellTables>>& shells) {
    ShellTables& f2 = *shells[2];
    for (int i = 0; i < 3; ++i) {
        f2.SS[i] = directTwoBody(f2.cfg, 2, 2, spinSpinParts(2 * i));
        f2.SOO[i] = directTwoBody(f2.cfg, 1, 1, spinOtherOrbitParts(2 * i));
        f2.SOO[3 + i] = directTwoBody(f2.cfg, 1, 1, correlatedSpinOrbitParts(2 * i + 2));
    }
    for (int N = 3; N <= 12; ++N) {
        ShellTables& d = *shells[static_cast<std::size_t>(N)];
        const ShellTables& p = *shells[static_cast<std::size_t>(N - 1)];
        auto ss = recurseByParentage(d.cfg, p.cfg, d.cfp, {&p.SS[0], &p.SS[1], &p.SS[2]}, 2, 2, 2);
        auto so = recurseByParentage(d.cfg, p.cfg, d.cfp, {&p.SOO[0], &p.SOO[1], &p.SOO[2], &p.SOO[3], &p.SOO[4], &p.SOO[5]}, 1, 1, 2);
        for (int i = 0; i < 3; ++i) d.SS[i] = std::move(ss[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 6; ++i) d.SOO[i] = std::move(so[static_cast<std::size_t>(i)]);
    }
}

void writeMagneticFiles(const std::string& folder, int N, const ShellTables& sh, std::vector<std::string>& written) {
    if (N < 2 || N > 12 || sh.SS[0].rows() == 0) return;
    const long n = sh.SS[0].rows();
    std::vector<MultiValueRecord> ss, soo;
    // One record of (i, j) over the values of mats: values below 1e-9 written as 0, the record kept when any is not.
    auto add = [](std::vector<MultiValueRecord>& recs, long i, long j, const DMatrix* mats, int count) {
        MultiValueRecord r{i, j, {}};
        double t = 0.0;
        for (int k = 0; k < count; ++k) {
            double v = mats[k](i, j);
            if (std::fabs(v) < 1e-9) v = 0.0;
            r.values.push_back(v);
            t += v * v;
        }
        if (t > 1e-14) recs.push_back(r);
    };
    for (long i = 1; i <= n; ++i)
        for (long j = i; j <= n; ++j) {
            add(ss, i, j, sh.SS, 3);
            add(soo, i, j, sh.SOO, 6);
        }
    const std::string a = folder + "/f" + std::to_string(N) + "mess.val";
    const std::string b = folder + "/f" + std::to_string(N) + "mesooci.val";
    if (const std::string why =
            writeZonedTable(a, "Reduced matrix elements of mk/T22 operator (Hss) for f" + std::to_string(N) + " shell", ss);
        !why.empty())
        throw std::runtime_error(why);
    written.push_back(a);
    if (const std::string why = writeZonedTable(b, "Reduced matrix elements of mk (Hsoo with k=0,2,4) and pk (ci with k=2,4,6) for f" +
                                                       std::to_string(N) + " shell",
                                                   soo);
        !why.empty())
        throw std::runtime_error(why);
    written.push_back(b);
}

}  // namespace rme

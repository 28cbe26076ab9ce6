// smcalc.cpp - coordination factors, superposition sums and the window's table filling.
#include "supmodel/smcalc.h"

#include <cmath>

#include "core/inputchecks.h"
#include "core/uncertainty.h"
#include "platform/vbtext.h"
#include "supmodel/gratio.h"

namespace supmodel {

namespace {
const double kPi = 4.0 * std::atan(1.0);
double rad(double deg) { return deg * kPi / 180.0; }

std::string cell(const input::TextTable& t, std::size_t r, std::size_t c) { return input::cellAt(t, r, c); }
// Pads missing rows and cells with empty text, so a write beyond the table's present size is
// allowed, even into a table that has no header row yet.
void setCell(input::TextTable& t, std::size_t r, std::size_t c, const std::string& s) {
    if (t.size() <= r) t.resize(r + 1);
    if (t[r].size() <= c) t[r].resize(c + 1);
    t[r][c] = s;
}
std::string fixed3(double v) { return vb::Format(v, "###0.000"); }
}  // namespace

// The two-digit key joins rank and order, so k = 4, absq = 3 selects case 43; absq must not be
// negative. At theta = 0 (c2 = 1, s2 = 0) the three order-0 cases give 1, for instance (35 - 30 +
// 3) / 8, and the other orders vanish because each carries a factor s.
double polarFactor(int k, int absq, double thetaDeg) {
    const double c = std::cos(rad(thetaDeg)), s = std::sin(rad(thetaDeg));
    const double c2 = c * c, s2 = s * s;
    switch (k * 10 + absq) {
        case 20: return (3 * c2 - 1) / 2;
        case 21: return 6 * s * c;
        case 22: return 1.5 * s2;
        case 40: return (35 * c2 * c2 - 30 * c2 + 3) / 8;
        case 41: return 5 * s * (7 * c2 * c - 3 * c);
        case 42: return 2.5 * s2 * (7 * c2 - 1);
        case 43: return 35 * c * s2 * s;
        case 44: return 35.0 / 8 * s2 * s2;
        case 60: return (231 * c2 * c2 * c2 - 315 * c2 * c2 + 105 * c2 - 5) / 16;
        case 61: return 21.0 / 4 * s * (33 * c2 * c2 * c - 30 * c2 * c + 5 * c);
        case 62: return 105.0 / 32 * s2 * (33 * c2 * c2 - 18 * c2 + 1);
        case 63: return 105.0 / 8 * s2 * s * (11 * c2 * c - 3 * c);
        case 64: return 63.0 / 16 * s2 * s2 * (11 * c2 - 1);
        case 65: return 693.0 / 8 * c * s2 * s2 * s;
        case 66: return 231.0 / 32 * s2 * s2 * s2;
        default: return 0;
    }
}

bool validRankOrder(int k, int q) { return (k == 2 || k == 4 || k == 6) && std::abs(q) <= k; }

// The sign of q picks the part: cosine for q >= 0, sine for q < 0. Only the Wybourne branch
// divides by the ratio and turns the sine's sign, so a change here must be matched in
// smSumNormalised, which repeats these formulas on stored terms.
double coordinationFactor(int k, int q, double thetaDeg, double phiDeg, bool stevens) {
    if (!validRankOrder(k, q)) return 0;
    const int aq = std::abs(q);
    const double F = polarFactor(k, aq, thetaDeg);
    if (stevens) return q >= 0 ? F * std::cos(aq * rad(phiDeg)) : F * std::sin(aq * rad(phiDeg));
    // Each use of gratio in this file comes after a call of initCFnormFactors; keep that order.
    initCFnormFactors();
    const double g = gratio(k, aq);
    return q >= 0 ? F * std::cos(aq * rad(phiDeg)) / g : -F * std::sin(aq * rad(phiDeg)) / g;
}

// Ranks other than 2, 4 and 6 give 0, so a caller that divides by the result, as applyConvention
// does, must pass one of these three.
double stevensIntrinsicFactor(int k) { return k == 2 ? 2 : k == 4 ? 8 : k == 6 ? 16 : 0; }

double stevensLambda(int k, int absq) {
    // An order of either sign is accepted, since the check and the ratio both work on its absolute
    // value.
    if (!validRankOrder(k, absq)) return 0;
    initCFnormFactors();
    return stevensIntrinsicFactor(k) / gratio(k, std::abs(absq));
}

std::string ligandSetFault(const LigandSet& set) {
    // Written as a negated comparison so that a NaN fails too; the distance test below does the
    // same. R0 is reported before the count, and the count before any single distance.
    if (!(set.R0 > 0)) return "Reference ligand distance = 0!";
    if (set.ligands.size() > static_cast<std::size_t>(kMaxLigands))
        return "At most " + std::to_string(kMaxLigands) + " ligands can be summed; " +
               std::to_string(set.ligands.size()) + " were given.";
    for (std::size_t i = 0; i < set.ligands.size(); ++i)
        if (!(set.ligands[i].R > 0)) return "Ligand distance is 0 for ligand #" + std::to_string(i + 1);
    return {};
}

SmSum smSum(const LigandSet& set, double Bk, double tk, int k, int q, int quantity, const std::vector<int>* only) {
    return smSumNormalised(set, set.stevens, Bk, tk, k, q, quantity, only);
}

namespace {

// Compares exactly, without a tolerance, so the smallest change of a coordinate makes
// preparedTerms work its values out again. A NaN never equals itself and therefore also forces new
// values.
bool samePositions(const std::vector<Ligand>& a, const std::vector<Ligand>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].R == b[i].R && a[i].theta == b[i].theta && a[i].phi == b[i].phi)) return false;
    return true;
}

// The set's derived values, brought up to date for its positions, R0 and this rank's tk.
const LigandTerms& preparedTerms(const LigandSet& set, int k, double tk) {
    // The terms are mutable, so a sum writes into a set it receives as const. Two threads must not
    // sum the same set at the same time.
    LigandTerms& t = set.terms;
    const std::size_t n = set.ligands.size();
    // The normalisation is left out of this test because the stored terms are free of it: the
    // ratio and the sign are applied later, so one set serves both conventions without new angular
    // factors.
    if (!(t.R0 == set.R0) || !samePositions(t.positions, set.ligands)) {
        t.R0 = set.R0;
        t.positions = set.ligands;
        t.lnx.assign(n, 0);
        t.F.assign(n, {});
        t.cosq.assign(n, {});
        t.sinq.assign(n, {});
        for (std::size_t i = 0; i < n; ++i) {
            const Ligand& L = set.ligands[i];
            // This logarithm is the derivative of (R0/R)^tk by tk, divided by the power itself.
            // The caller has already checked that R0 and R are positive.
            t.lnx[i] = std::log(set.R0 / L.R);
            // The index kk * 7 + aq gives each pair its own place: k = 4, |q| = 3 goes to 31, and
            // the largest, 6 * 7 + 6 = 48, just fits the 49 entries.
            for (int kk = 2; kk <= 6; kk += 2)
                for (int aq = 0; aq <= kk; ++aq) t.F[i][static_cast<std::size_t>(kk * 7 + aq)] = polarFactor(kk, aq, L.theta);
            for (int aq = 0; aq <= 6; ++aq) {
                t.cosq[i][static_cast<std::size_t>(aq)] = std::cos(aq * rad(L.phi));
                t.sinq[i][static_cast<std::size_t>(aq)] = std::sin(aq * rad(L.phi));
            }
        }
        // New positions or a new R0 make the powers of all three ranks stale, not just those of
        // the rank being summed.
        for (bool& b : t.tkSet) b = false;
    }
    // Maps the ranks 2, 4, 6 to the slots 0, 1, 2.
    const int r = k / 2 - 1;
    // Each rank keeps its own exponent, so changing one tk leaves the other ranks' powers in
    // place. The flag is needed because tk starts at 0, which is also a possible exponent.
    if (!t.tkSet[r] || !(t.tk[r] == tk)) {
        t.xt[r].assign(n, 0);
        // With R0/R = 0.5 and tk = 3 the ligand's weight is 0.125; a ligand at R0 has weight 1 for
        // any exponent.
        for (std::size_t i = 0; i < n; ++i) t.xt[r][i] = std::pow(set.R0 / set.ligands[i].R, tk);
        t.tk[r] = tk;
        t.tkSet[r] = true;
    }
    return t;
}

}  // namespace

SmSum smSumNormalised(const LigandSet& set, bool stevens, double Bk, double tk, int k, int q, int quantity,
                      const std::vector<int>* only) {
    SmSum r;
    // This check must come first, because k and |q| index the ratio table and the stored terms
    // below.
    if (!validRankOrder(k, q)) {
        r.error = "Invalid rank or order of the coordination factor: k = " + std::to_string(k) +
                  ", q = " + std::to_string(q);
        return r;
    }
    // The set is checked at each sum, before preparedTerms divides by a distance or takes a
    // logarithm. On a fault the result goes back with ok false and both parts 0.
    r.error = ligandSetFault(set);
    if (!r.error.empty()) return r;
    const int aq = std::abs(q);
    // The normalisation ratio once per sum (the factors are those of coordinationFactor).
    static const double* const ratios = [] {
        // Filled once, on the first sum that passes the checks. The array is static inside the
        // lambda, so the returned pointer stays valid after the lambda ends.
        static double g[7][7];
        initCFnormFactors();
        for (int kk = 0; kk <= 6; ++kk)
            for (int qq = 0; qq <= 6; ++qq) g[kk][qq] = gratio(kk, qq);
        return &g[0][0];
    }();
    const double ratio = ratios[k * 7 + aq];
    const LigandTerms& T = preparedTerms(set, k, tk);
    const std::vector<double>& powers = T.xt[k / 2 - 1];
    const std::size_t fk = static_cast<std::size_t>(k * 7 + aq), a = static_cast<std::size_t>(aq);
    // Adds one ligand, by 0-based index, to both parts of the result: w holds the radial part and
    // its derivative, g and gi the angular parts.
    auto term = [&](std::size_t i) {
        const double xt = powers[i];
        const double F = T.F[i][fk];
        double g, gi = 0;
        // For |q| = 2 and phi = 45 the cosine is 0 and the sine 1, so Stevens gives gi = F and
        // Wybourne gi = -F / ratio.
        if (stevens) {
            g = F * T.cosq[i][a];
            if (aq != 0) gi = F * T.sinq[i][a];
        } else {
            g = F * T.cosq[i][a] / ratio;
            if (aq != 0) gi = -F * T.sinq[i][a] / ratio;
        }
        double w = 0;
        // The value is Bk * xt, linear in Bk, so its derivative by Bk is xt alone and its
        // derivative by tk brings in ln(R0/R).
        switch (quantity) {
            case 0: w = Bk * xt; break;
            case 1: w = xt; break;
            case 2: w = Bk * T.lnx[i] * xt; break;
            default: w = 0;
        }
        r.re += w * g;
        r.im += w * gi;
    };
    if (only) {
        // A number listed twice is added twice, and an empty list gives a valid sum of 0; only a
        // null pointer means all ligands.
        for (int m : *only) {
            if (m < 1 || m > static_cast<int>(set.ligands.size())) {
                r.error = "Ligand #" + std::to_string(m) + " is not in the ligand table";
                // Clears what earlier ligands of the list had added, so a failed sum carries no
                // partial value.
                r.re = r.im = 0;
                return r;
            }
            term(static_cast<std::size_t>(m - 1));
        }
    } else {
        for (std::size_t i = 0; i < set.ligands.size(); ++i) term(i);
    }
    // Removes rounding residue where ligands cancel by symmetry. The limit scales with Bk for the
    // derivatives too: Bk = 1000 clears magnitudes below 1e-5, while Bk = 0 clears nothing.
    const double tiny = 1e-8 * std::fabs(Bk);
    if (std::fabs(r.re) < tiny) r.re = 0;
    if (std::fabs(r.im) < tiny) r.im = 0;
    r.ok = true;
    return r;
}

std::vector<std::string> splitlist(const std::string& textIn) {
    // After trimming, "1  3 5" gives the items "1 ", "3 " and "5"; the last has no closing blank.
    std::string text = vb::Trim(textIn);
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t blank = text.find(' ', pos);
        if (blank == std::string::npos) {
            items.push_back(text.substr(pos));
            break;
        }
        items.push_back(text.substr(pos, blank - pos + 1));
        pos = text.find_first_not_of(' ', blank);
        if (pos == std::string::npos) break;
    }
    // The result therefore has at least one item, and callers must be ready for an empty one.
    if (items.empty()) items.emplace_back();
    return items;
}

namespace {

// A number the user wrote in a box or a cell of the ligands, by the rule of number fields: false,
// with `error` naming the field and the word, for one that is no number, also "12abc" or "1e-400".
// An empty box reads 0 where `emptyIsZero` (the window fills it or the checks after say what is
// missing).
bool typedNumber(const std::string& text, const std::string& field, double bound, double& v, std::string& error,
                 bool emptyIsZero = false) {
    if (emptyIsZero && vb::Trim(text).empty()) {
        v = 0;
        return true;
    }
    const core::NumberField f = core::readNumberField(text, bound);
    if (!f.ok) {
        error = field + ": " + f.problem;
        return false;
    }
    v = f.value;
    return true;
}

// The ligand count, the reference distance and the ligand coordinates of the tables.
bool readLigands(const SmTables& t, LigandSet& s, std::string& error) {
    double count = 0;
    // An empty count or R0 passes as 0 here; for R0, ligandSetFault then reports what is wrong.
    if (!typedNumber(t.nligand, "Number of ligands", core::kParameterBound, count, error, true)) return false;
    if (!typedNumber(t.refdistance, "Reference distance R0", core::kCoordinateBound, s.R0, error, true)) return false;
    // Halves go to the even neighbour, so 2.5 reads as 2 ligands and 3.5 as 4. A count of 0 or
    // less reads no rows and leaves the set empty.
    const int n = static_cast<int>(vb::roundHalfEven(count));
    if (n > kMaxLigands) {
        // Too many to read: the set's checks say how many it may hold.
        s.ligands.assign(static_cast<std::size_t>(n), Ligand{1, 0, 0});
        // Succeeds with placeholder ligands so that the size message comes from ligandSetFault
        // alone; the table cells are not looked at.
        return true;
    }
    for (int i = 1; i <= n; ++i) {
        Ligand L;
        // Table columns 1 to 3 are written straight into R, theta and phi through these pointers,
        // so their order must follow grid2.
        double* v[3] = {&L.R, &L.theta, &L.phi};
        for (int j = 1; j <= 3; ++j)
            if (!typedNumber(cell(t.grid2, i, j), "Ligand #" + std::to_string(i), core::kCoordinateBound, *v[j - 1], error))
                return false;
        s.ligands.push_back(L);
    }
    return true;
}

}  // namespace

bool getLigandPositions(const SmTables& t, LigandSet& out, std::string& error) {
    LigandSet s;
    s.stevens = t.stevens;
    // A cell that cannot be read leaves `out` untouched, whereas a set that reads but fails the
    // check below is still handed over, along with the error.
    if (!readLigands(t, s, error)) return false;
    error = ligandSetFault(s);
    out = std::move(s);
    return error.empty();
}

std::string averageLigandDistance(const SmTables& t) {
    const int n = static_cast<int>(vb::Val(t.nligand));
    // Row 0 is the header, so n ligands need n + 1 rows: six ligands need seven.
    if (n < 1 || static_cast<int>(t.grid2.size()) <= n) return {};
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += vb::Val(cell(t.grid2, i, 1));
    return vb::CStr(sum / vb::Val(t.nligand));
}

void standardRows(SmTables& t) {
    input::TextTable g;
    // Keeps the present header and its width, so an imaginary column survives; the rows themselves
    // start with empty values.
    g.push_back(t.grid1.empty() ? std::vector<std::string>{"No.", "k", "q", "Real Bkq"} : t.grid1[0]);
    const std::size_t cols = g[0].size() < 4 ? 4 : g[0].size();
    g[0].resize(cols);
    int n = 0;
    // Gives 3 + 5 + 7 = 15 rows, numbered through.
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            std::vector<std::string> row(cols);
            row[0] = std::to_string(++n);
            row[1] = std::to_string(k);
            row[2] = std::to_string(q);
            g.push_back(row);
        }
    t.grid1 = std::move(g);
}

bool smcalculation(SmTables& t, std::string& error, bool fullPrecision) {
    // Indexed by the rank itself; only entries 2, 4 and 6 are filled, which is why each row's k
    // must be checked before it is used as an index.
    double Bk[7] = {0}, tk[7] = {0}, sB[7] = {0}, st[7] = {0};
    for (int r = 1; r <= 3; ++r) {
        const int k = 2 * r;
        Bk[k] = vb::Val(cell(t.grid3, r, 1));
        tk[k] = vb::Val(cell(t.grid3, r, 2));
        sB[k] = vb::Val(uncertaintyPart(cell(t.grid3, r, 1)));
        st[k] = vb::Val(uncertaintyPart(cell(t.grid3, r, 2)));
    }
    // The average is written into the model, not just used, so it becomes the reference distance
    // that later runs read. It has to be there before readLigands takes R0.
    if (vb::Trim(t.refdistance).empty()) t.refdistance = averageLigandDistance(t);

    // The ligands, read strictly.
    LigandSet set;
    set.stevens = t.stevens;
    if (!readLigands(t, set, error)) return false;
    // Tested before the row loop so that an unusable set leaves the parameter table as it was.
    error = ligandSetFault(set);
    if (!error.empty()) return false;

    std::vector<int> list;
    if (!t.allLigands) {
        // Commas and blanks both separate, so "1,3 5" means ligands 1, 3 and 5. Range checks are
        // left to the sum, which knows the table's size.
        std::string text = vb::Replace(t.ligandslist, ",", " ");
        for (const std::string& item : splitlist(text)) {
            if (list.size() >= static_cast<std::size_t>(kMaxLigands)) break;
            if (vb::Trim(item).empty()) continue;
            double v = 0;
            if (!typedNumber(item, "Ligand list", core::kParameterBound, v, error)) return false;
            list.push_back(static_cast<int>(vb::roundHalfEven(v)));
        }
    }

    // An empty first k marks a table without rows of its own; otherwise the rows present, such as
    // a cubic list, are kept and only their values are filled.
    if (cell(t.grid1, 1, 1).empty()) standardRows(t);
    const std::size_t cols = t.complex ? 5 : 4;
    for (std::size_t row = 1; row < t.grid1.size(); ++row) {
        // Widens short rows first, since the values below are written by direct index into columns
        // 3 and 4.
        if (t.grid1[row].size() < cols) t.grid1[row].resize(cols);
        const std::string kt = cell(t.grid1, row, 1), qt = cell(t.grid1, row, 2);
        const int k = static_cast<int>(vb::roundHalfEven(vb::Val(kt)));
        const int q = static_cast<int>(vb::roundHalfEven(vb::Val(qt)));
        // The numeric test is needed beside the range test because Val takes just the leading
        // number: "4x" would otherwise pass as 4.
        if (!vb::IsNumeric(kt) || !vb::IsNumeric(qt) || !validRankOrder(k, q)) {
            error = "Invalid crystal-field parameter in row " + std::to_string(row) + ": k = " + kt + ", q = " + qt;
            return false;
        }
        if (fullPrecision) {
            const SmSum v = smSum(set, Bk[k], tk[k], k, q, 0, t.allLigands ? nullptr : &list);
            if (!v.ok) { error = v.error; return false; }
            t.grid1[row][3] = vb::CStr(v.re);
            if (t.complex) t.grid1[row][4] = vb::CStr(v.im);
        } else if (t.allLigands) {
            const SmSum v = smSum(set, Bk[k], tk[k], k, q, 0);
            const SmSum d1 = smSum(set, Bk[k], tk[k], k, q, 1);
            const SmSum d2 = smSum(set, Bk[k], tk[k], k, q, 2);
            if (!v.ok) { error = v.error; return false; }
            // The errors of tk and Bk are combined as independent ones, each times its derivative.
            // With d2 = 4, st = 0.2, d1 = 2 and sB = 0.3 this is sqrt(0.64 + 0.36) = 1.
            const double sre = std::sqrt(std::pow(d2.re * st[k], 2) + std::pow(d1.re * sB[k], 2));
            t.grid1[row][3] = fixed3(v.re) + formatUncertainty(sre, "##.##");
            if (t.complex) {
                // The imaginary part is zero by definition at q = 0, so it gets a plain "0"
                // without an uncertainty.
                if (q == 0) {
                    t.grid1[row][4] = "0";
                } else {
                    const double sim = std::sqrt(std::pow(d2.im * st[k], 2) + std::pow(d1.im * sB[k], 2));
                    t.grid1[row][4] = fixed3(v.im) + formatUncertainty(sim, "##.##");
                }
            }
        } else {
            // A sum over chosen ligands shows values only; no derivatives are taken and no
            // uncertainty is appended.
            const SmSum v = smSum(set, Bk[k], tk[k], k, q, 0, &list);
            if (!v.ok) { error = v.error; return false; }
            t.grid1[row][3] = fixed3(v.re);
            if (t.complex) t.grid1[row][4] = fixed3(v.im);
        }
    }
    return true;
}

input::TextTable returnTable(const SmTables& t) {
    const std::size_t cols = t.complex ? 5 : 4;
    input::TextTable out;
    std::vector<std::string> head(cols);
    for (std::size_t i = 0; i < cols; ++i) head[i] = cell(t.grid1, 0, i);
    out.push_back(head);
    for (std::size_t r = 1; r < t.grid1.size(); ++r) {
        const double re = std::fabs(vb::Val(cell(t.grid1, r, 3)));
        // Values written with three decimals are either 0.000 or at least 0.001 in size, so the
        // limit drops just those shown as zero. In complex mode a row stays if either part is
        // non-zero.
        const bool take = t.complex ? re + std::fabs(vb::Val(cell(t.grid1, r, 4))) > 1e-6 : re > 1e-6;
        if (!take) continue;
        std::vector<std::string> row(cols);
        // The header is already in `out`, so its size is the next row number: 1 for the first row
        // kept.
        row[0] = std::to_string(out.size());
        for (std::size_t c = 1; c < cols; ++c) row[c] = cell(t.grid1, r, c);
        out.push_back(row);
    }
    return out;
}

void writeEstimate(SmTables& t, const double S2in[7], const double S2sm[7]) {
    for (int r = 1; r <= 3; ++r) {
        const int k = 2 * r;
        // S2in = 400 and S2sm = 4 give sqrt(100), written "10.000". The absolute value keeps the
        // root real if the two differ in sign.
        const double e = S2sm[k] != 0 ? std::sqrt(std::fabs(S2in[k] / S2sm[k])) : 0.0;
        setCell(t.grid3, r, 1, vb::Format(e, "####0.000"));
    }
}

// Call it only when the convention really changes: the present state is not compared, so a second
// call with the same flag would scale grid3 again. In grid1 only the headers change here; its
// values are filled by smcalculation.
void applyConvention(SmTables& t, bool stevens, bool cubicShown) {
    t.stevens = stevens;
    setCell(t.grid3, 0, 1, stevens ? "Intrinsic Ak" : "Intrinsic Bk");
    if (stevens) setCell(t.grid1, 0, 3, cubicShown ? "Cubic Akq<r^k>" : "Akq<r^k>");
    else setCell(t.grid1, 0, 3, cubicShown ? "Cubic Bkq" : "Real Bkq");
    if (!t.grid1.empty() && t.grid1[0].size() >= 5) t.grid1[0][4] = stevens ? "Skq<r^k>" : "Im Bkq";
    for (int r = 1; r <= 3; ++r) {
        const int k = 2 * r;
        // For k = 4 a Wybourne value of 800 becomes 100 in Stevens form, and switching back
        // multiplies by 8 again.
        const double f = stevens ? 1.0 / stevensIntrinsicFactor(k) : stevensIntrinsicFactor(k);
        const std::string c = cell(t.grid3, r, 1);
        // Empty or non-numeric cells stay as they are, so a partly filled table can be switched.
        if (!isNumericValue(c)) continue;
        setCell(t.grid3, r, 1, scaleValueErr(c, f, 3, "###0.0#", "##0.0#"));
    }
}

bool cubicRows(SmTables& t, double fold) {
    std::vector<std::pair<int, int>> kq;
    // The orders listed are the multiples of the fold up to the rank, and rank 2 is absent. The
    // fold is compared exactly, and any other value returns before the tables are touched.
    if (fold == 2) kq = {{4, 0}, {4, 2}, {4, 4}, {6, 0}, {6, 2}, {6, 4}, {6, 6}};
    else if (fold == 3) kq = {{4, 0}, {4, 3}, {6, 0}, {6, 3}, {6, 6}};
    else if (fold == 4) kq = {{4, 0}, {4, 4}, {6, 0}, {6, 4}};
    else return false;
    input::TextTable g;
    g.push_back(t.grid1.empty() ? std::vector<std::string>{"No.", "k", "q", "Real Bkq"} : t.grid1[0]);
    // The header is cut to four columns to match the new rows, and complex mode is switched off
    // below for the same reason.
    g[0].resize(4);
    int n = 0;
    // Since k is filled in, the next smcalculation keeps this list instead of putting the standard
    // rows in its place.
    for (auto [k, q] : kq) g.push_back({std::to_string(++n), std::to_string(k), std::to_string(q), ""});
    t.grid1 = std::move(g);
    t.complex = false;
    return true;
}

}  // namespace supmodel

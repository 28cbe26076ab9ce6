// rotations.cpp - rotation of crystal-field parameter sets (Wigner rotation matrices on the
// real and imaginary parts of B(k,q), q >= 0), the fold of the main axis, the special turns.
#include "analysis/rotations.h"

#include <cmath>
#include <numeric>
#include <set>
#include <utility>

#include "core/boxnumbers.h"
#include "core/angular.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/cfconventions.h"
#include "input/model/ptgroups.h"
#include "platform/vbtext.h"

namespace analysis {

namespace {

// atan(1) is a quarter of pi, so 45 degrees is the unit here: 90 gives 2 · atan(1) = pi/2.
double radians(double deg) { return deg / 45.0 * std::atan(1.0); }

// Takes any numeric text whose value lies within 1e-9 of a whole number, so "4.0" passes and "2.5"
// does not. The bound of 32768 keeps the later rounding to int in range.
bool isInteger(const std::string& s) {
    if (!vb::IsNumeric(s)) return false;
    double v = vb::Val(s);
    return std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 32768;
}

// The integer of a k or q cell (0 when it does not read as an integer).
int cellInt(const input::TextTable& t, std::size_t r, std::size_t c) {
    // A 0 from here can mean a real 0 or an unreadable cell; callers that must tell them apart ask
    // isInteger first, as rotationRefusal does.
    const std::string& s = input::cellAt(t, r, c);
    return isInteger(s) ? static_cast<int>(std::lround(vb::Val(s))) : 0;
}

std::string removeBlanks(const std::string& s) {
    std::string o;
    for (char c : s)
        if (c != ' ') o += c;
    return o;
}

// Value columns of the two sets in a layout.
struct Columns {
    // im = -1 means that the layout has no imaginary column; readers test im > 0 before they use
    // it.
    int re = 3, im = -1;
};
// Set 0 holds the crystal-field values, set 1 the correlation values. The second set starts right
// after the first, so its real part moves from column 4 to column 5 when the first set has an
// imaginary column.
Columns columnsOf(int set, bool complexMode) {
    Columns c;
    if (set == 0) {
        c.re = 3;
        c.im = complexMode ? 4 : -1;
    } else {
        c.re = complexMode ? 5 : 4;
        c.im = complexMode ? 6 : -1;
    }
    return c;
}

// Decides by the number alone: an empty cell and a zero both count as no value. The second set is
// looked at only with useCCF, so leftover correlation values do not keep a row alive otherwise.
bool rowHasValue(const input::TextTable& t, std::size_t r, bool complexMode, bool useCCF) {
    for (int set = 0; set < (useCCF ? 2 : 1); ++set) {
        Columns c = columnsOf(set, complexMode);
        if (vb::Val(input::cellAt(t, r, c.re)) != 0) return true;
        if (c.im > 0 && vb::Val(input::cellAt(t, r, c.im)) != 0) return true;
    }
    return false;
}

// Three leading columns (number, k, q) plus one value column per set, or two per set in complex
// mode: 3 + 2 · 2 = 7 at most.
int columnCount(bool complexMode, bool useCCF) {
    if (complexMode) return useCCF ? 7 : 5;
    return useCCF ? 5 : 4;
}

}  // namespace

// Splits the complex sum over m = -k..k into real and imaginary parts. The term of -m is folded
// onto that of m through B(k,-m) = (-1)^m B(k,m)*, so the vector needs q >= 0 only and each
// coefficient with m > 0 joins two elements of d.
DMatrix ruvRotationMatrix(int k, double alphaDeg, double betaDeg, double gammaDeg) {
    const double a = radians(alphaDeg), b = radians(betaDeg), g = radians(gammaDeg);
    const int n = 2 * k + 1;
    DMatrix d(n, n);
    wignerSmallD(static_cast<Single>(k), b, d);
    // d^k_{m q}(beta) at d(k+1-m, k+1-q).
    auto dm = [&](int m, int q) { return d(k + 1 - m, k + 1 - q); };
    // Turns a vector index into its order and part. For k = 2 the indices 1, 2, 3 are the real
    // parts of q = 2, 1, 0, and 4, 5 the imaginary parts of q = 1, 2.
    auto order = [&](int j, bool& imag) {
        imag = j > k + 1;
        return imag ? j - k - 1 : k + 1 - j;
    };
    DMatrix T(n, n);
    for (int i = 1; i <= n; ++i) {
        bool newImag;
        const int q = order(i, newImag);
        for (int j = 1; j <= n; ++j) {
            bool oldImag;
            const int m = order(j, oldImag);
            const double s = phase(static_cast<Single>(m));
            const double d1 = dm(m, q), d2 = dm(-m, q);
            // P is the phase of the +m term and M that of the -m term, where the sign of the alpha
            // part flips.
            const double P = q * g + m * a, M = q * g - m * a;
            double v;
            if (!newImag) {
                // An old imaginary part reaches the new real part through the sines, an old real
                // part through the cosines. m = 0 has no partner at -m, so it takes the d1 term
                // alone; the two-term form would count it twice.
                if (oldImag) v = d1 * std::sin(P) - s * d2 * std::sin(M);
                else if (m == 0) v = d1 * std::cos(q * g);
                else v = d1 * std::cos(P) + s * d2 * std::cos(M);
            } else {
                // The same split for the new imaginary part, with sine and cosine exchanged; the
                // minus signs come from e^(-iP) and e^(-iM).
                if (oldImag) v = d1 * std::cos(P) - s * d2 * std::cos(M);
                else if (m == 0) v = -d1 * std::sin(q * g);
                else v = -d1 * std::sin(P) - s * d2 * std::sin(M);
            }
            T(i, j) = v;
        }
    }
    return T;
}

// Every new entry may depend on all the old ones, so the texts are copied to `in` first and
// `values` is overwritten only after the whole transformation.
void rotateRUV(Int16 k, StrArray& values, const DArray& angles, Int16 precision) {
    const int n = 2 * k + 1;
    DMatrix T = ruvRotationMatrix(k, angles(1), angles(2), angles(3));
    StrArray in(1, n), out(1, n);
    for (int j = 1; j <= n; ++j) in(j) = values(j);
    const bool longer = precision == 1;
    transformWithErrors(out, in, T, 3, longer ? "#####.#####" : "####.##", longer ? "###.###" : "##.##");
    for (int j = 1; j <= n; ++j) values(j) = out(j);
}

std::string rotationRefusal(const input::TextTable& t, bool complexMode, bool useCCF) {
    std::string rows;
    std::set<std::pair<int, int>> seen;
    for (std::size_t r = 1; r < t.size(); ++r) {
        // Rows without a value are passed over before their k and q are read, so an unfinished
        // empty row does not block a rotation.
        if (!rowHasValue(t, r, complexMode, useCCF)) continue;
        const std::string& ks = input::cellAt(t, r, 1);
        const std::string& qs = input::cellAt(t, r, 2);
        bool bad = !isInteger(ks) || !isInteger(qs);
        int k = cellInt(t, r, 1), a = std::abs(cellInt(t, r, 2));
        // The insert stands last in the chain, so only a pair with a valid rank and order is
        // recorded. Signs are dropped: k = 4, q = -4 after k = 4, q = 4 is a duplicate.
        if (!bad) bad = (k != 2 && k != 4 && k != 6) || a > k || !seen.insert({k, a}).second;
        if (bad) rows += (rows.empty() ? "" : ", ") + std::string("#") + std::to_string(r) + " (k = " +
                         vb::Trim(ks) + ", q = " + vb::Trim(qs) + ")";
    }
    if (rows.empty()) return "";
    return "The crystal field parameters cannot be rotated: every row with a value needs a rank k of 2, 4 "
           "or 6, |q| not above k, and each k and |q| once. Rows: " + rows;
}

RotationResult rotateTable(const RotationState& in, double alphaDeg, double betaDeg, double gammaDeg) {
    RotationResult res;
    // This check must come first: it guarantees k of 2, 4 or 6 and |q| <= k, which the fixed
    // [7][7] arrays below rely on, and that no two rows fill the same element.
    res.refusal = rotationRefusal(in.table, in.complexMode, in.useCCF);
    if (!res.refusal.empty()) return res;
    const int nsets = in.useCCF ? 2 : 1;

    // The rows that hold values, in the layout of the table.
    input::TextTable t;
    // An empty table still gets an empty header row, because t[0] is read later on.
    t.push_back(in.table.empty() ? std::vector<std::string>{} : in.table[0]);
    for (std::size_t r = 1; r < in.table.size(); ++r)
        if (rowHasValue(in.table, r, in.complexMode, in.useCCF)) t.push_back(in.table[r]);
    // The rotation matrix holds for Wybourne parameters, so Stevens values are converted on the
    // copy t and converted back once the new table is complete; in.table stays as it was.
    if (in.stevens) input::convertStevensToWybourne(t, in.complexMode);

    // Working table: [set][k][|q|] real and imaginary texts.
    std::string wre[2][7][7], wim[2][7][7];
    for (std::size_t r = 1; r < t.size(); ++r) {
        int k = cellInt(t, r, 1), a = std::abs(cellInt(t, r, 2));
        for (int set = 0; set < nsets; ++set) {
            Columns c = columnsOf(set, in.complexMode);
            wre[set][k][a] = input::cellAt(t, r, c.re);
            if (c.im > 0) wim[set][k][a] = input::cellAt(t, r, c.im);
        }
    }

    // Cubic completion.
    Int16 precision = 0;
    int group = in.groupNo;
    bool cubicOff = false;
    // A text that gives 0 switches off the off-axis test further down.
    const int fold = static_cast<int>(vb::Val(in.foldText));
    // Cubic sets may list only the independent parameters. The dependent ones must be filled in
    // before the rotation, which would otherwise turn an incomplete set.
    if (in.cubicMode || (group >= 1 && group <= 5)) {
        struct Partner { int k, q, sk, sq; double f; };
        std::vector<Partner> ps;
        // The ratios depend on the axis the set refers to: with fold 3 the partners have q = 3 and
        // 6, otherwise q = 4. A B40 of 700 then gives B43 = -700 · sqrt(10/7) = -836.66.
        if (fold == 3) {
            ps = {{4, 3, 4, 0, -std::sqrt(10.0 / 7)}, {6, 3, 6, 0, std::sqrt(35.0 / 96)}, {6, 6, 6, 0, std::sqrt(77.0 / 192)}};
        } else {
            ps = {{4, 4, 4, 0, std::sqrt(5.0 / 14)}, {6, 4, 6, 0, -std::sqrt(7.0 / 2)}};
            // In groups 3 and 5 q = 2 is also allowed for k = 6, and q = 6 follows from it.
            if (group == 3 || group == 5) ps.push_back({6, 6, 6, 2, -std::sqrt(5.0 / 11)});
        }
        for (int set = 0; set < nsets; ++set)
            for (const Partner& p : ps) {
                std::string& e = wre[set][p.k][p.q];
                // Only an empty or zero partner is filled, so a value already in the table wins
                // over the ratio. No source element is itself a target, so the order of the list
                // does not matter.
                if (vb::Trim(e).empty() || vb::Val(e) == 0)
                    e = scaleValueErr(wre[set][p.sk][p.sq], p.f, 3, "#####0.0####", "##0.0#");
            }
        cubicOff = true;
        // The completed partners become rows of their own, so the set no longer needs a cubic
        // group to be read correctly.
        if (group >= 1 && group <= 5) group = input::kUserDefinedGroup;
        precision = 1;
    }

    // Rank by rank.
    DArray angles(1, 3);
    angles(1) = alphaDeg;
    angles(2) = betaDeg;
    angles(3) = gammaDeg;
    // A rotation mixes the orders q within a rank but never different ranks, so each k and each
    // set is turned on its own.
    for (int k = 2; k <= 6; k += 2)
        for (int set = 0; set < nsets; ++set) {
            StrArray v(1, 2 * k + 1);
            // Same index order as ruvRotationMatrix: real parts from q = k down to 0, then
            // imaginary parts from q = 1 up.
            for (int q = k; q >= 0; --q) v(k + 1 - q) = wre[set][k][q];
            if (in.complexMode)
                for (int q = 1; q <= k; ++q) v(k + 1 + q) = wim[set][k][q];
            rotateRUV(static_cast<Int16>(k), v, angles, precision);
            for (int q = 0; q <= k; ++q) wre[set][k][q] = removeBlanks(v(k + 1 - q));
            for (int q = 1; q <= k; ++q) wim[set][k][q] = removeBlanks(v(k + 1 + q));
        }

    // The rewritten table.
    auto big = [](const std::string& s) { return std::fabs(vb::Val(s)) > 1e-6; };
    // The layout is chosen once for the whole table, so all ranks of both sets must be rotated
    // first. A real set can turn complex, and a complex one real.
    bool complexOut = false;
    for (int set = 0; set < nsets; ++set)
        for (int k = 2; k <= 6; k += 2)
            for (int q = 0; q <= k; ++q)
                if (big(wim[set][k][q])) complexOut = true;
    const int cols = columnCount(complexOut, in.useCCF);
    input::TextTable o;
    std::vector<std::string> header = t[0];
    header.resize(static_cast<std::size_t>(cols));
    o.push_back(header);
    int fold0 = fold;
    bool offAxis = false;
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            bool any = false;
            for (int set = 0; set < nsets; ++set)
                if (big(wre[set][k][q]) || big(wim[set][k][q])) any = true;
            if (!any) continue;
            std::vector<std::string> row(static_cast<std::size_t>(cols));
            // o already holds the header, so its size is the number of the new row, starting at 1.
            row[0] = std::to_string(o.size());
            row[1] = std::to_string(k);
            row[2] = std::to_string(q);
            for (int set = 0; set < nsets; ++set) {
                Columns c = columnsOf(set, complexOut);
                row[static_cast<std::size_t>(c.re)] = wre[set][k][q];
                // A negligible imaginary part leaves its cell empty, while the real part is
                // written even when it is tiny.
                if (c.im > 0 && big(wim[set][k][q])) row[static_cast<std::size_t>(c.im)] = wim[set][k][q];
            }
            // With fold 4 a row with q = 2 shows that the z axis is no longer the fourfold axis; q
            // = 0 fits every fold.
            if (fold0 > 0 && q % fold0 != 0) offAxis = true;
            o.push_back(row);
        }
    // Converted last, so the 1e-6 threshold applies to the Wybourne values.
    if (in.stevens) input::convertWybourneToStevens(o, complexOut);

    // Group and fold.
    if (offAxis && group != input::kUserDefinedGroup && group != input::kFreeIonGroup)
        group = input::kUserDefinedGroup;
    res.state = in;
    res.state.table = std::move(o);
    res.state.complexMode = complexOut;
    res.state.groupNo = group;
    if (cubicOff) res.state.cubicMode = false;
    // Needs the new group and the new table: a set that has just become user-defined gets its fold
    // from the rows it now holds.
    res.state.foldText = checkSymmetryFold(group, res.state.table, in.foldText);
    res.ok = true;
    return res;
}

std::string checkSymmetryFold(int groupNo, const input::TextTable& t, const std::string& current) {
    if (groupNo == input::kFreeIonGroup) return "1";
    if (groupNo == input::kUserDefinedGroup) {
        int g = 0;
        for (std::size_t r = 1; r < t.size(); ++r) {
            const std::string& qs = input::cellAt(t, r, 2);
            if (!isInteger(qs)) continue;
            int a = std::abs(static_cast<int>(std::lround(vb::Val(qs))));
            // gcd(0, a) is a, so the first non-zero order sets the start; orders 4 and 6 then give
            // 2.
            if (a > 0) g = std::gcd(g, a);
        }
        return std::to_string(g == 0 ? 6 : std::min(g, 6));
    }
    if (groupNo == 3 || groupNo == 5) return "2";
    return current;
}

// Commas and semicolons separate the numbers, so a decimal comma splits an angle in two. Words
// after the third are ignored, two words are refused, and the outputs are left untouched on
// failure.
bool parseEulerAngles(const std::string& answer, double& alpha, double& beta, double& gamma) {
    std::string a = vb::Replace(vb::Replace(answer, ",", " "), ";", " ");
    StrArray w = splitWords(a);
    // Each angle by the rule of number fields (an angle of 1e-400 or 1e400 is no angle).
    if (w.size() >= 3) {
        std::optional<double> v[3];
        for (int i = 1; i <= 3; ++i)
            if (!(v[i - 1] = core::boxNumber(w(i)))) return false;
        alpha = *v[0];
        beta = *v[1];
        gamma = *v[2];
        return true;
    }
    if (w.size() == 1)
        if (const auto v = core::boxNumber(w(1))) {
            alpha = gamma = 0;
            beta = *v;
            return true;
        }
    return false;
}

// Slot 0 is a filler so that the site number is the index.
std::string garnetAnglesTo(int site) {
    static const char* to[] = {"", "0 0 0", "90 0 0", "0 90 0", "0 90 90", "90 90 0", "90 90 90"};
    return site >= 1 && site <= 6 ? to[site] : "";
}

// Undoes garnetAnglesTo by reversing the order of the angles and their signs: (0 90 90) to site 4
// becomes (-90 -90 0). Site 1 needs no way back and has an empty text.
std::string garnetAnglesFrom(int site) {
    static const char* from[] = {"", "", "0 0 -90", "0 -90 0", "-90 -90 0", "0 -90 -90", "-90 -90 -90"};
    return site >= 1 && site <= 6 ? from[site] : "";
}

// More lenient than parseEulerAngles: a missing or non-numeric word leaves its angle at 0, so an
// empty text means no rotation.
void anglesOfText(const std::string& text, double& alpha, double& beta, double& gamma) {
    StrArray w = splitWords(text);
    double v[3] = {0, 0, 0};
    for (int i = 1; i <= 3 && i <= w.ubound(); ++i)
        if (vb::IsNumeric(w(i))) v[i - 1] = vb::Val(w(i));
    alpha = v[0];
    beta = v[1];
    gamma = v[2];
}

std::string angleText(double alpha, double beta, double gamma) {
    return vb::CStr(alpha) + " " + vb::CStr(beta) + " " + vb::CStr(gamma);
}

// atan(sqrt(2)) turned into degrees, about 54.7356.
double magicAngle() { return 45.0 * std::atan(std::sqrt(2.0)) / std::atan(1.0); }

std::string garnetValueText(const std::string& text) {
    return formatField(valuePart(text), "###.###", 1) + formatUncertainty(uncertaintyPart(text), "##.##");
}

std::vector<std::string> garnetTableLines(const RotationState& start, const std::string& ionText) {
    const input::TextTable& t0 = start.table;
    // Guards the unsigned subtraction, which would wrap round for a table without a header.
    const std::size_t n = t0.size() > 0 ? t0.size() - 1 : 0;
    const bool ccf = start.useCCF;
    const int ccfCol = start.complexMode ? 5 : 4;
    std::vector<std::vector<std::string>> T(n + 1, std::vector<std::string>(7)), C(n + 1, std::vector<std::string>(7));
    T[0][0] = "Bkq";
    T[0][1] = "#1:(0 0 0)";
    C[0][0] = "CCFkq";
    for (std::size_t i = 1; i <= n; ++i) {
        T[i][0] = "B" + input::cellAt(t0, i, 1) + input::cellAt(t0, i, 2);
        T[i][1] = garnetValueText(input::cellAt(t0, i, 3));
        C[i][0] = "CCF" + input::cellAt(t0, i, 1) + input::cellAt(t0, i, 2);
        C[i][1] = garnetValueText(input::cellAt(t0, i, ccfCol));
    }
    for (int s = 2; s <= 6; ++s) {
        std::string text = garnetAnglesTo(s);
        double a, b, g;
        anglesOfText(text, a, b, g);
        T[0][static_cast<std::size_t>(s)] = "#" + std::to_string(s) + ": (" + text + ")";
        // Each site starts again from the unrotated table, so rounding of the formatted texts does
        // not build up from site to site.
        RotationResult r = rotateTable(start, a, b, g);
        // A refused rotation leaves the cells of this site empty under its heading.
        if (!r.ok) continue;
        const input::TextTable& rt = r.state.table;
        // Taken from the rotated table, whose complex mode can differ from that of the start.
        const int rc = r.state.complexMode ? 5 : 4;
        for (std::size_t i = 1; i <= n; ++i) {
            // The value of the rotated row with the same k and |q| (0 when it vanished).
            std::string v = "0", cv = "0";
            // Rotated rows carry q >= 0 and may be fewer or in another order than the starting
            // rows, so they are matched by k and |q| and not by position.
            for (std::size_t j = 1; j < rt.size(); ++j)
                if (cellInt(rt, j, 1) == cellInt(t0, i, 1) && cellInt(rt, j, 2) == std::abs(cellInt(t0, i, 2))) {
                    v = input::cellAt(rt, j, 3);
                    cv = input::cellAt(rt, j, rc);
                }
            T[i][static_cast<std::size_t>(s)] = garnetValueText(v);
            C[i][static_cast<std::size_t>(s)] = garnetValueText(cv);
        }
    }
    auto line = [](const std::vector<std::string>& row) {
        std::string l = row[0];
        for (std::size_t s = 1; s <= 6; ++s) {
            // Pads by the length of the preceding cell: a label "B40" is followed by 6 - 3 = 3
            // blanks. labs keeps the count positive when a text is longer than its width, since a
            // negative count would become a huge size.
            long w = s == 1 ? 6 : 16;
            long len = static_cast<long>((s == 1 ? row[0] : row[s - 1]).size());
            l += std::string(static_cast<std::size_t>(std::labs(w - len)), ' ') + row[s];
        }
        return l;
    };
    std::vector<std::string> out;
    out.push_back(std::string(53, '#'));
    out.push_back(ionText);
    out.push_back("Rotation of Crystal Field Parameters for Equivalent Sites in Garnets");
    for (std::size_t i = 0; i <= n; ++i) out.push_back(line(T[i]));
    if (ccf)
        for (std::size_t i = 1; i <= n; ++i) out.push_back(line(C[i]));
    out.push_back(std::string(47, '#'));
    return out;
}

// A turn by alpha about z multiplies B(k,q) by e^(-i q alpha), so the imaginary part vanishes when
// q · alpha = atan(im / re). For re = im and q = 2 that is 45 / 2 = 22.5 degrees. q = 0 does not
// change under such a turn and returns 0 before the division.
double imBkqZeroAngle(double re, double im, int q) {
    if (q == 0) return 0;
    if (re == 0) return 90.0 / q;
    return (45.0 / std::atan(1.0)) * std::atan(im / re) / q;
}

}  // namespace analysis

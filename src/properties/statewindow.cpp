// statewindow.cpp - the state window's rules without a window.
#include "properties/statewindow.h"

#include <cmath>

#include "core/textformat.h"
#include "platform/vbtext.h"

namespace props {

// Keeps state p in row 5 once the list has scrolled: p = 8, m = 20, visible = 14 gives first 3,
// last 17, current 5, and 3 + 5 is p again. Below p = 6 the list starts at state 1 and the row is
// p itself.
RefillWindow refillWindow(int p, int m, int visible) {
    RefillWindow w;
    w.first = p < 6 ? 0 : p - 5;
    w.last = m - w.first >= visible ? w.first + visible : m;
    w.current = p < 5 ? p : 5;
    return w;
}

double shownEnergyZero(double e1, double el, double eav, bool setup) {
    const double spread = std::fabs(el - e1);
    // The zero stays at 0 unless |e1| exceeds a tenth of the spread. With a spread of 500 the
    // limit is 50: e1 = 100 becomes the zero, e1 = 20 does not. The negated test also sends a NaN
    // to 0.
    if (!(0.1 * spread < std::fabs(e1))) return 0.0;
    double e = 0;
    if (setup && 0.01 * spread > std::fabs(eav)) e = eav;
    return e1 - e;
}

std::string formatEnergyText(double e, bool allStates, bool lowLying) {
    std::string t;
    if (allStates) t = vb::Format(e, "#0.0000");
    else if (lowLying) t = formatField(e, "#0.0000", 0);
    else t = vb::Format(e, "#0.00");
    // Tested on the rounded text, not on e, so 0.004 with two decimals also shows as "0".
    if (vb::Val(t) == 0) return "0";
    return vb::Trim(t);
}

std::string energyTitle(const std::string& s) {
    // The shortened form is again 40 long: 30 from the front, 5 for the dots and blanks, 5 from
    // the end.
    std::string t = s.size() <= 40 ? s : s.substr(0, 30) + " ... " + s.substr(s.size() - 5);
    return "Energies and Properties for " + t;
}

std::vector<int> largestComponents(const std::vector<double>& re, const std::vector<double>& im,
                                   double minComponent, int maxCount) {
    const int n = static_cast<int>(re.size());
    const bool cplx = !im.empty();
    std::vector<int> idx(n);
    std::vector<double> key(n);
    for (int i = 0; i < n; ++i) {
        idx[i] = i + 1;
        key[i] = cplx ? re[i] * re[i] + im[i] * im[i] : std::fabs(re[i]);
    }
    // Selection sort ascending (the listing walks it from the end).
    for (int i = 0; i < n; ++i) {
        int c = i;
        for (int j = i + 1; j < n; ++j) {
            // With complex vectors, squared moduli closer than 0.0002 count as equal and keep
            // their places: for 0.5000 and 0.4999 nothing is swapped, so the walk from the end
            // lists the second one first.
            if (cplx ? (key[j] < key[c] && key[c] - key[j] >= 0.0002) : key[j] < key[c]) c = j;
        }
        if (c != i) {
            std::swap(key[c], key[i]);
            std::swap(idx[c], idx[i]);
        }
    }
    std::vector<int> out;
    // The limit and the magnitude are both compared as float, so a component that differs from the
    // limit in double digits only is still listed.
    const float mc = static_cast<float>(minComponent);
    for (int i = n - 1; i >= 0; --i) {
        if (static_cast<int>(out.size()) >= maxCount) break;
        const int k = idx[i];
        const float mag = cplx ? static_cast<float>(std::sqrt(key[i])) : std::fabs(static_cast<float>(re[k - 1]));
        // Skips instead of stopping, because the 0.0002 tolerance can leave a slightly smaller
        // component ahead of one that still reaches the limit.
        if (mc > mag) continue;
        out.push_back(k);
    }
    return out;
}

std::string ketText(const std::string& label, double mj, bool oddN, bool complexVector, bool freeIon) {
    std::string L = vb::RTrim(label);
    if (freeIon) return "|" + L + ">";
    // With an odd electron number MJ is a half-integer, so 2MJ is written: -7.5 becomes -15.
    // Rounding absorbs small floating-point errors in mj.
    const int m = static_cast<int>(std::lround(oddN ? 2 * mj : mj));
    std::string F = (m < 0 ? "-" : " ") + std::to_string(std::abs(m));
    std::string P = std::abs(m) < 10 ? " " : "";
    if (!oddN) return "|" + L + P + F + ">";
    // The label loses its "/2" to match the doubled M: a label ending in 15/2 then ends in 15, the
    // 2J that ketHeader announces.
    std::string Lp = vb::Replace(L, "/2", "");
    return complexVector ? "|" + Lp + P + F + ">" : "|" + Lp + " " + P + F + ">";
}

std::string ketHeader(bool freeIon, bool oddN) {
    if (freeIon) return "|[S]La J>";
    return oddN ? "[S]La 2J 2M>" : "[S]La J M>";
}

namespace {
// A line written with column moves.
struct ColumnWriter {
    std::string out, line;
    void moveTo(int n) {
        int pos = static_cast<int>(line.size()) + 1;
        if (pos == n) return;
        // Text that already runs past column n (counted from 1) is not cut: its line is ended and
        // the column is reached on a fresh line.
        if (pos > n) {
            out += line + "\r\n";
            line.clear();
            pos = 1;
        }
        line += std::string(n - pos, ' ');
    }
    void write(const std::string& s) { line += s; }
    void end() {
        out += line + "\r\n";
        line.clear();
    }
};
std::string g5(double v) { return formatField(v, "#0.00000", 0); }
}  // namespace

std::string stateVectorText(const std::string& header, const std::string& date, const std::string& fileName,
                            const std::vector<SvLevel>& levels, int w, int c, bool freeIon, int rowsAtStart) {
    std::string out = "\"" + header + "\",\"" + date + "\",\"" + fileName + "\"\r\n";
    const int N = static_cast<int>(levels.size());
    const int K = c + w * N;
    int R = rowsAtStart;
    for (const SvLevel& l : levels) R = std::max(R, static_cast<int>(l.cells.size()));
    // Rows 1 to 3 hold the level headings and the cells start at row 4, so the last cell row is at
    // most R + 3 and row L stays blank between blocks. Indices of E start at 1.
    const int L = R + 4;
    std::vector<std::vector<std::string>> E(L + 1, std::vector<std::string>(K + 1));
    for (int j = 0; j < N; ++j) {
        const SvLevel& l = levels[j];
        const int base = j * w;
        E[1][base + 1] = "# " + l.number;
        E[1][base + 2] = " E=" + l.energy;
        if (freeIon) {
            E[2][base + 1] = "g=" + g5(l.gJ);
        } else {
            E[2][base + 1] = "gz=" + g5(l.gz);
            E[2][base + 2] = " IR=" + l.ir;
            E[3][base + 1] = "gx=" + g5(l.gx);
            E[3][base + 2] = " gy=" + g5(l.gy);
        }
        for (std::size_t r = 0; r < l.cells.size(); ++r)
            for (std::size_t cc = 0; cc < l.cells[r].size(); ++cc) {
                const int v = static_cast<int>(r) + 4, k = base + static_cast<int>(cc) + 1;
                if (v > L || k > K) continue;
                std::string t = l.cells[r][cc];
                // The blank takes the place of a minus sign, so the digits of 0.5 and -0.5 line
                // up.
                if (t.rfind("0.", 0) == 0) t = " " + t;
                E[v][k] = t;
            }
    }
    // A block holds whole levels: 8 columns are four levels of two, 9 are three levels of three.
    // The column stops are then 14 or 13 characters apart.
    const int B = w == 2 ? 8 : 9;
    const int P = 22 - B;
    ColumnWriter cw;
    for (int b = 0; b <= K / B; ++b)
        for (int v = 1; v <= L; ++v) {
            for (int k = b * B + 1; k <= b * B + B && k <= K; ++k) {
                cw.write(E[v][k]);
                cw.moveTo((k - b * B) * P);
            }
            cw.end();
        }
    return out + cw.out;
}

int gridVisibleRowsFor(long height, long recorded) {
    if (recorded <= 0) return 14;
    // Rounded down, so a small loss of height already costs a row: against a recorded 3000, a
    // height of 3400 gives 16 rows and 2900 gives 13.
    return 14 + static_cast<int>(std::floor(15.0 * (height - recorded) / recorded));
}

std::pair<long, long> sharedWidths(long e, long a, long b) {
    // a + b must not be 0. Since both shares are rounded down, part of e can stay unshared: e =
    // 100 over widths 1 and 2 gives 33 and 66.
    const double s = static_cast<double>(a + b);
    return {static_cast<long>(std::floor(e * a / s)), static_cast<long>(std::floor(e * b / s))};
}

std::optional<std::vector<std::vector<std::string>>> pasteCells(const std::string& clip) {
    std::string t = clip;
    while (!t.empty() && static_cast<unsigned char>(t.back()) < 32) t.pop_back();
    // An empty clipboard text passes this test and comes back as one row with one empty cell.
    if (t.empty() && !clip.empty()) return std::nullopt;
    t = vb::RTrim(t);
    // Rows are split at CR alone, so the LF of each pair has to go first or it would open the next
    // row's first cell.
    t = vb::Replace(t, "\r\n", "\r");
    t = vb::Replace(t, "[", "");
    t = vb::Replace(t, "]", " ");
    // Trimmed again because a closing "]" has just become a blank. "[1]" ends up as "1".
    t = vb::RTrim(t);
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (true) {
        std::size_t e = t.find('\r', start);
        std::string row = t.substr(start, e == std::string::npos ? std::string::npos : e - start);
        std::vector<std::string> cells;
        std::size_t s2 = 0;
        while (true) {
            std::size_t tab = row.find('\t', s2);
            cells.push_back(row.substr(s2, tab == std::string::npos ? std::string::npos : tab - s2));
            if (tab == std::string::npos) break;
            s2 = tab + 1;
        }
        rows.push_back(cells);
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return rows;
}

}  // namespace props

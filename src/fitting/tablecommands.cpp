// tablecommands.cpp - the row, column and level commands of the fitting window's tables.
#include "fitting/tablecommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/boxnumbers.h"
#include "core/textformat.h"
#include "fitting/fitcontrol.h"
#include "fitting/tablefiles.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

double leading(const std::string& t) { return tableNumber(t); }

// Fifteen significant digits hide the binary noise of a subtraction: 0.3 - 0.1 is written as 0.2.
std::string plain(double v) {
    if (v == 0) v = 0;  // no "-0"
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A whole row of a table: every cell and the row's data word.
struct RowCopy {
    // Held by value, so a copy stays intact while its row in the table is overwritten.
    std::vector<FitCell> cells;
    long data = 0;
};
RowCopy copyRow(const FitTable& t, int r) {
    RowCopy c;
    for (int k = 0; k < t.cols(); ++k) c.cells.push_back(*t.cell(r, k));
    c.data = t.rowData(r);
    return c;
}
void putRow(FitTable& t, int r, const RowCopy& c) {
    for (int k = 0; k < t.cols() && k < static_cast<int>(c.cells.size()); ++k) {
        const FitCell& x = c.cells[static_cast<std::size_t>(k)];
        // A cell holding a number gets back both the number and its shown text, so its display
        // format survives the move.
        if (x.value) t.setNumber(r, k, *x.value, x.text);
        else t.setText(r, k, x.text);
        t.setFore(r, k, x.fore);
        t.setBack(r, k, x.back);
        t.setBold(r, k, x.bold);
    }
    t.setRowData(r, c.data);
}

// A withheld level: a number between "[" and "]".
bool bracketedNumber(const std::string& t, double& v) {
    // Plain numbers are refused here, so callers can test for them first and use this as the
    // second case. v is written only when the result is true.
    if (t.find('[') == std::string::npos || isTableNumber(t)) return false;
    const std::string s = togglebrackets(t);
    if (!isTableNumber(s)) return false;
    v = tableNumber(s);
    return true;
}

std::string trimBlanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Generic order: empty first, then numbers by value, then texts.
int rank(const std::string& s) { return s.empty() ? 0 : isTableNumber(s) ? 1 : 2; }
// Gives "", "9", "10", "A", where a pure text comparison would put "10" before "9".
bool genericLess(const std::string& a, const std::string& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 1) return tableNumber(a) < tableNumber(b);
    return a < b;
}

// Sorts the data rows by the texts of `keys` (one per data row, index 0 = row 1).
void sortRows(FitTable& t, std::vector<std::string> keys, bool ascending) {
    const int n = t.rows() - 1;
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    // Descending order swaps the two arguments instead of negating the result, which keeps the
    // comparison strict and leaves rows with equal keys in their previous order in both
    // directions.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return ascending ? genericLess(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)])
                         : genericLess(keys[static_cast<std::size_t>(b)], keys[static_cast<std::size_t>(a)]);
    });
    // All rows are copied before the first one is written, because the new order is put into the
    // same table.
    std::vector<RowCopy> rows;
    for (int i = 0; i < n; ++i) rows.push_back(copyRow(t, i + 1));
    // order[i] is the old index of the row that goes to place i: keys 30, 10, 20 sorted ascending
    // give 1, 2, 0, so data row 1 receives the old row 2.
    for (int i = 0; i < n; ++i) putRow(t, i + 1, rows[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
    t.touch();
}

std::vector<std::string> columnKeys(const FitTable& t, int c) {
    std::vector<std::string> k;
    for (int r = 1; r < t.rows(); ++r) k.push_back(t.text(r, c));
    return k;
}

}  // namespace

// ---------------------------------------------------------------- rows

void addRowsBelow(FitTable& t, int n) {
    // A negative current row counts as the heading row, so the new rows go directly below it.
    const int cur = std::max(t.row, 0);
    // The minimum lets a row be appended when the current row is the last one.
    for (int i = 0; i < n; ++i) t.insertRow(std::min(cur + 1, t.rows()));
    t.touch();
}

void mnueditaddrow_Click(FitTable& t) { addRowsBelow(t, 1); }

void mnueditaddmultiplerows_Click(FitTable& t) {
    auto answer = platform::inputBox("Give number of data rows to add:", "Energy Levels", "1");
    const auto n = core::boxNumber(answer);
    if (!n) return;
    const double v = std::nearbyint(*n);  // halves to even
    // The range is tested before the cast to int. An answer of 0.5 has been rounded to 0 and is
    // refused here.
    if (v < 1 || v > 32767) return;
    addRowsBelow(t, static_cast<int>(v));
}

void mnueditdeleterow_Click(FitTable& t) {
    // The heading row cannot be deleted, and at least one data row has to stay.
    if (t.row < 1 || t.row >= t.rows() || t.rows() <= 2) return;
    t.removeRow(t.row);
    if (t.row >= t.rows()) t.row = t.rows() - 1;
    t.touch();
}

void mnueditdeleteall_Click(FitTable& t) {
    if (t.row < 1 || t.row >= t.rows()) return;
    // Includes the current row: with 10 rows and row 4 current it is 6, and the question speaks of
    // the 5 rows below it. From row 1 the first data row is kept, so one fewer is announced.
    const int below = t.rows() - t.row;
    if (t.row == 1 && t.rows() <= 2) return;
    const std::string what = t.row == 1 ? "Delete every row but the first (" + std::to_string(below - 1) + " rows)?"
                                        : "Delete the current row and the " + std::to_string(below - 1) +
                                              " rows below it (" + std::to_string(below) + " rows)?";
    if (platform::msgBox(what, platform::Buttons::YesNo, platform::Icon::Question, "Energy Levels") !=
        platform::Answer::Yes)
        return;
    // From the bottom up, so the indices still to be removed do not shift.
    for (int k = t.rows() - 1; k >= t.row; --k) {
        // Stops at the heading and one data row; this is what spares row 1 when the command starts
        // there.
        if (t.rows() <= 2) break;
        t.removeRow(k);
    }
    if (t.row >= t.rows()) t.row = t.rows() - 1;
    t.touch();
}

// ---------------------------------------------------------------- column edit

std::string removeLeftEntry(const std::string& t) {
    // Drops leading blanks, then everything up to the first remaining blank: "A B C" becomes "B
    // C". A single entry is kept, without its leading blanks, so repeating the command does not
    // empty a cell.
    std::size_t a = t.find_first_not_of(' ');
    const std::string s = a == std::string::npos ? std::string() : t.substr(a);
    const std::size_t p = s.find(' ');
    const std::size_t pos1 = p == std::string::npos ? 0 : p + 1;  // from 1, 0 when none
    if (s.size() > pos1) return s.substr(pos1);
    return t;
}

std::string removeRightEntry(const std::string& t) {
    std::size_t b = t.find_last_not_of(' ');
    const std::string s = b == std::string::npos ? std::string() : t.substr(0, b + 1);
    const std::size_t p = s.rfind(' ');
    // Cuts at the last blank before the final entry: "A B C" becomes "A B". A lone entry, or one
    // with a single leading blank, is returned unchanged.
    if (p != std::string::npos && p + 1 > 1) return s.substr(0, p);
    return t;
}

std::string removeSpace(const std::string& t) {
    std::string s;
    for (char c : t)
        if (c != ' ' && c != '\t') s += c;
    return s;
}

void columnEdit(FitTable& t, ColumnEdit how, int row2, int col2) {
    const int r1 = t.row, c1 = t.col;
    // The current cell may be any corner of the block. The step signs point towards the opposite
    // corner, so the equality tests that end the loops are reached, and both ends are included.
    const int dr = row2 >= r1 ? 1 : -1, dc = col2 >= c1 ? 1 : -1;
    for (int r = r1;; r += dr) {
        for (int c = c1;; c += dc) {
            const std::string& s = t.text(r, c);
            t.setText(r, c, how == ColumnEdit::Left ? removeLeftEntry(s)
                            : how == ColumnEdit::Right ? removeRightEntry(s) : removeSpace(s));
            if (c == col2) break;
        }
        if (r == row2) break;
    }
    t.touch();
}

// ---------------------------------------------------------------- zero and splittings

void mnutsetzeroOE_Click(CFfitModel& w) {
    FitTable& g = w.Grid2;
    // The first level must be a plain number; with a bracketed or empty one the table stays as it
    // is.
    if (g.rows() < 2 || !isTableNumber(g.text(1, egrid::Obs))) return;
    // Read before the loop, because row 1 is itself shifted to zero. With 100 here, 250 is shifted
    // to 150 and a bracketed 300 to 200, still in brackets.
    const double e0 = tableNumber(g.text(1, egrid::Obs));
    for (int r = 1; r < g.rows(); ++r) {
        if (r > 1 && isTableNumber(g.text(r, egrid::Error)) && tableNumber(g.text(r, egrid::Error)) < 0)
            continue;  // relative to its reference level: no shift
        const std::string& obs = g.text(r, egrid::Obs);
        double v = 0;
        if (isTableNumber(obs)) {
            g.setText(r, egrid::Obs, trimBlanks(formatAuto(tableNumber(obs) - e0, "###0.##")));
        } else if (bracketedNumber(obs, v)) {
            g.setText(r, egrid::Obs, "[" + trimBlanks(formatAuto(v - e0, "###0.##")) + "]");
        }
    }
    g.touch();
}

// A "*" in the error column marks a reference row, and the rows down to the next mark belong to
// it. Errors 1*, 1, 1, 2*, 2 with energies 100, 120, 150, 300, 310 become errors 1, -1, -1, 2, -2
// and energies 100, 20, 50, 300, 10. The stars are removed on the way, so running it again does
// not subtract a second time.
void convertCFSplittings(CFfitModel& w) {
    FitTable& g = w.Grid2;
    const int last = g.rows() - 1;
    // Pass 1: markers to signs; each marked group remembers its reference row.
    std::vector<int> reference(static_cast<std::size_t>(last) + 1, 0);
    for (int i = 1; i <= last; ++i) {
        const std::string e = g.text(i, egrid::Error);
        if (e.find("**") != std::string::npos || e.find('#') != std::string::npos) break;
        if (e.find('*') == std::string::npos) continue;
        std::string cleaned;
        for (char c : e)
            if (c != '*') cleaned += c;
        g.setText(i, egrid::Error, cleaned);
        int j = i + 1;
        for (; j <= last; ++j) {
            const std::string ej = g.text(j, egrid::Error);
            if (ej.find('*') != std::string::npos) break;
            // The absolute value comes first, so an error that is already negative stays negative.
            g.setText(j, egrid::Error, plain(-std::fabs(leading(ej))));
            reference[static_cast<std::size_t>(j)] = i;
        }
        // The loop's own increment then lands on row j, so the mark that ended this group is
        // examined as the start of the next one.
        i = j - 1;
    }
    // Pass 2: members of the groups marked in this run become energies above their reference.
    for (int i = 2; i <= last; ++i) {
        const int r = reference[static_cast<std::size_t>(i)];
        // Rows whose error was negative before this run have no reference here and are skipped,
        // since their energies are already relative.
        if (r == 0 || leading(g.text(i, egrid::Error)) >= 0) continue;
        double ref = 0;
        // Reference rows have no reference of their own, so this pass does not change them and
        // every member subtracts the original energy.
        const std::string& rt = g.text(r, egrid::Obs);
        if (isTableNumber(rt)) ref = tableNumber(rt);
        else if (!bracketedNumber(rt, ref)) continue;
        const std::string& ot = g.text(i, egrid::Obs);
        double v = 0;
        if (isTableNumber(ot)) g.setText(i, egrid::Obs, plain(tableNumber(ot) - ref));
        else if (bracketedNumber(ot, v)) g.setText(i, egrid::Obs, "[" + plain(v - ref) + "]");
    }
    g.touch();
}

// ---------------------------------------------------------------- sorting, unobserved levels

void sortEnergyTable(CFfitModel& w, bool ascending) {
    FitTable& g = w.Grid2;
    if (g.rows() < 3) return;
    const int c = g.col;
    if (c == egrid::Obs) {
        // Sorting by state first puts each unobserved row between its neighbours in state order;
        // the estimates below depend on that. The second sort then applies the requested
        // direction.
        sortRows(g, columnKeys(g, egrid::State), true);
        const int last = g.rows() - 1;
        std::vector<std::string> keys(static_cast<std::size_t>(last));
        auto observed = [&](int r, double& v) {
            const std::string& t = g.text(r, egrid::Obs);
            if (isTableNumber(t)) {
                v = tableNumber(t);
                return true;
            }
            return bracketedNumber(t, v);
        };
        for (int i = 1; i <= last; ++i) {
            std::string& key = keys[static_cast<std::size_t>(i) - 1];
            const std::string& t = g.text(i, egrid::Obs);
            double v = 0;
            if (isTableNumber(t)) {
                key = t;
                continue;
            }
            if (bracketedNumber(t, v)) {
                key = plain(v);
                continue;
            }
            // An unobserved first row has no predecessor to estimate from; its key stays empty and
            // ranks before the numbers.
            if (i == 1) continue;
            const std::string& prev = keys[static_cast<std::size_t>(i) - 2];
            if (!isTableNumber(prev)) {
                // Without a numeric key above, there is nothing to interpolate from, so the
                // calculated energy takes its place.
                key = g.text(i, egrid::Calc);
                continue;
            }
            // Unobserved rows are spread evenly between the previous key and the next observed
            // energy. With 100 above and 160 two rows below, the first gets (100 * 2 + 160) / 3 =
            // 120, and the next, starting from 120, gets (120 + 160) / 2 = 140.
            const double k = tableNumber(prev);
            int j = i + 1;
            double next = 0;
            while (j <= last && !observed(j, next)) ++j;
            // With no observation further down, this choice makes each remaining row 10 higher
            // than the one before: after 500 come 510 and 520.
            if (j > last) next = k + 10.0 * (j - i + 1);
            if (next < 10) next = 10;
            // When the next observation lies below the previous key, interpolating would break the
            // rise, so the calculated energy is used.
            key = k > next ? g.text(i, egrid::Calc) : plain((k * (j - i) + next) / (j - i + 1));
        }
        sortRows(g, keys, ascending);
        g.col = egrid::Obs;
    } else if (c == egrid::Label) {
        // Label sorts by the observed energies as they stand, without the estimates above, so
        // bracketed values and "U" rank as texts after the numbers.
        g.col = egrid::Obs;
        sortRows(g, columnKeys(g, egrid::Obs), ascending);
    } else {
        sortRows(g, columnKeys(g, c), ascending);
    }
}

void mnushowunobslevels_Click(CalcRun& crun, CFfitModel& w) {
    FitTable& g = w.Grid2;
    // The bound of the record array also limits the states, so the record accesses below stay
    // inside it.
    const long nused = std::min<long>(crun.nstatesused, crun.levelrecords.ubound());
    auto stateOf = [&](int r, long& s) {
        const std::string& t = g.text(r, egrid::State);
        if (!isTableNumber(t)) return false;
        s = std::lround(tableNumber(t));
        return true;
    };
    {
        Array1<levelRecord>& recs = crun.levelrecords.write();
        // ifree serves as a working mark here: 0 means the state is already listed in the table,
        // otherwise it holds ivector. Its earlier content is overwritten.
        for (long s = 1; s <= nused; ++s) recs(s).ifree = recs(s).ivector;
        for (int r = 1; r < g.rows(); ++r) {
            long s = 0;
            if (stateOf(r, s) && s >= 1 && s <= nused) recs(s).ifree = 0;
        }
    }
    // The row count is read again on each pass and new rows go in below row i, so an inserted row
    // is later examined itself. A gap of several levels is thus filled step by step.
    for (int i = 1; i < g.rows() - 1; ++i) {
        long s = 0;
        if (!stateOf(i, s) || s < 1 || s > nused) continue;
        // The next level starts after all states of this one: state 1 with ndeg 2 leads to state
        // 3. With ndeg 0, n is s itself, which is marked as listed and is skipped below.
        const long n = s + crun.levelrecords(s).ndeg;
        if (n > nused || n < 1 || crun.levelrecords(n).ifree == 0) continue;
        int p = i + 1;
        while (p <= nused) {
            if (p > g.rows() - 1) break;
            long sp = 0;
            // The new row goes before the first later row with a higher state; rows without a
            // state number are passed over.
            if (stateOf(p, sp) && sp > n) break;
            ++p;
        }
        g.insertRow(p);
        g.setText(p, egrid::State, std::to_string(n));
        g.setText(p, egrid::Obs, "U");
        g.setText(p, egrid::Error, "1");
        // Marks the state as listed, so another row leading to the same state does not insert it
        // twice.
        crun.levelrecords.write()(n).ifree = 0;
        g.row = p;
    }
    g.row = 1;
    g.touch();
}

void mnuremoveunobslevels_Click(CFfitModel& w) {
    FitTable& g = w.Grid2;
    int i = 1;
    while (i <= g.rows() - 1) {
        const std::string& t = g.text(i, egrid::Obs);
        // The last remaining data row is kept even when it is unobserved. Bracketed energies count
        // as observed and stay.
        if ((t.empty() || t == "U" || t == "u") && g.rows() > 2) {
            g.removeRow(i);
            // The following row has moved up to index i, so i must not advance here.
            continue;
        }
        if (g.rows() <= 2) break;
        ++i;
    }
    // The current row may have been beyond the new end; it moves to the last row left.
    if (g.row >= g.rows()) g.row = g.rows() - 1;
    g.touch();
}

}  // namespace fitting

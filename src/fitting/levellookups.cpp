// levellookups.cpp - row and level energies, energy texts and the level limit.
#include "fitting/levellookups.h"

#include <algorithm>
#include <cmath>

#include "core/textformat.h"
#include "fitting/fitset.h"
#include "input/model/inputshared.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

// Both limits are tested because callers index levelrecords directly with n afterwards.
bool validState(CalcRun& crun, long n) { return n >= 1 && n <= crun.nstates() && n <= crun.levelrecords.ubound(); }

// A number beyond the 16-bit range gives 0, which validState refuses, so 40000 in a State cell
// counts as no state.
long roundedState(double v) {
    if (v < -32768.5 || v > 32767.5) return 0;
    return vb::CInt(v);
}

// Every state in the one convention asked for, the ground state too: relative energies are
// heights above `eref`, absolute ones the energies as calculated. A table whose other rows are
// heights shows its ground row as a height as well (0 above itself), whatever its absolute
// energy, so the RMS deviation and the fit steps read one convention.
double stateEnergy(const CalcRun& crun, long n, bool relative) {
    const double e = crun.levelrecords(n).energy;
    return relative ? e - crun.eref : e;
}

}  // namespace

// The zero of energy in crun is renewed from state 1 before anything else, even when the row then
// proves to have no valid state and 0 is returned.
double calcEnergyOfRow(CalcRun& crun, const GridView& grid, int row, bool relative) {
    if (relative && validState(crun, 1)) crun.eref = crun.levelrecords(1).energy;
    if (row < 1 || row >= grid.rows()) return 0.0;
    long n = roundedState(grid.textValue(row, ecol::State));
    if (!validState(crun, n)) return 0.0;
    double result = stateEnergy(crun, n, relative);
    // A negative error marks a row that holds a difference between two levels. With state 5 at 350
    // and its reference state 3 at 120 the result is 230, whichever convention was asked for,
    // since the zero cancels.
    if (grid.textValue(row, ecol::Error) < 0) {
        long m = levelOfRow(crun, grid, row);
        if (m < 1) m = 1;
        if (validState(crun, m)) result = crun.levelrecords(n).energy - crun.levelrecords(m).energy;
    }
    return result;
}

// Works as calcEnergyOfRow does, but takes the reference state from obsrefstate instead of
// searching the grid. An index outside that array, or a reference that is no valid state, leaves
// the plain energy.
double calcEnergyOfLevel(CalcRun& crun, int obsindex, int levelno, bool relative, const std::string& errorText,
                         const Array1<Int16>& obsrefstate) {
    if (relative && validState(crun, 1)) crun.eref = crun.levelrecords(1).energy;
    if (!validState(crun, levelno)) return 0.0;
    double result = stateEnergy(crun, levelno, relative);
    if (!vb::Trim(errorText).empty() && vb::Val(errorText) < 0 && obsindex >= obsrefstate.lbound() &&
        obsindex <= obsrefstate.ubound()) {
        long m = obsrefstate(obsindex);
        if (validState(crun, m)) result = crun.levelrecords(levelno).energy - crun.levelrecords(m).energy;
    }
    return result;
}

// Finds the first state of the level just below the one holding levelno. With pairs 1-2 at 0, 3-4
// at 50 and 5-6 at 90, levelno 6 steps from 5 down to 4, and 4 - 2 + 1 gives 3. This relies on the
// states being in energy order and on ndeg being set on the last state of a level.
Int16 lowerLevelStart(const CalcRun& crun, int levelno) {
    if (levelno <= 1 || levelno > crun.nstates() || levelno > crun.levelrecords.ubound()) return 1;
    double tol = 1e-6 * crun.energyUnitFactor();
    double e = crun.levelrecords(levelno).energy;
    int i = levelno - 1;
    while (i > 1 && std::fabs(crun.levelrecords(i).energy - e) <= tol) --i;
    int r = i - crun.levelrecords(i).ndeg + 1;
    return static_cast<Int16>(r < 1 ? 1 : r);
}

// The reference is the nearest row above with a positive error and a positive state. Difference
// rows are passed over, so several in a row share one reference. Where no such row exists, the
// level below the row's own state serves.
Int16 levelOfRow(const CalcRun& crun, const GridView& grid, int row) {
    if (row <= 1 || row >= grid.rows()) return 1;
    for (int r = row - 1; r >= 1; --r)
        if (grid.textValue(r, ecol::Error) > 0 && grid.textValue(r, ecol::State) > 0)
            return static_cast<Int16>(roundedState(grid.textValue(r, ecol::State)));
    return lowerLevelStart(crun, static_cast<int>(roundedState(grid.textValue(row, ecol::State))));
}

std::string formatengsigfig(double energy, bool allStates, bool lowLying) {
    std::string t;
    if (allStates) t = vb::Format(energy, "0.0000");
    else if (lowLying) t = formatField(energy, "#0.0000", 0);
    else t = vb::Format(energy, "0.00");
    // The rounded text is tested, not the energy, so 0.004 written as "0.00" also shows as "0".
    if (vb::Val(t) == 0) return "0";
    return t;
}

void checkmaxlevel(FitSet& fset, CalcRun& crun, const GridView& grid, bool freeIon) {
    // A highestlevel of 0 means not yet set; both limits then start at the full number of states.
    if (fset.highestlevel == 0) {
        fset.highestlevel = crun.nstates();
        fset.maxdifflevels = crun.nstates();
    }
    if (freeIon) return;
    long maxrow = 1;
    for (int r = 1; r < grid.rows(); ++r) {
        if (!grid.textIsNumber(r, ecol::State)) continue;
        long s = roundedState(grid.textValue(r, ecol::State));
        // States beyond the calculated ones are ignored, which keeps maxrow usable as a lower
        // bound for the limit at the end.
        if (maxrow < s && s <= crun.nstates()) maxrow = s;
    }
    if (crun.nstates() > 1) {
        long i = 1, levels = 0;
        // Walks level by level, not state by state; maxdifflevels = 0 sets no limit. With pairs
        // and a limit of 2, i goes 1, 3, 5 and highestlevel becomes 4, so a degenerate level is
        // never cut.
        while (i <= crun.nstates() && i <= crun.levelrecords.ubound() && (fset.maxdifflevels == 0 || levels < fset.maxdifflevels)) {
            Int16 nd = crun.levelrecords(i).ndeg;
            // Steps by at least one, or a degeneracy of 0 would loop without end.
            i += nd > 1 ? nd : 1;
            ++levels;
        }
        if (i > crun.nstates() + 1) i = crun.nstates() + 1;
        fset.highestlevel = static_cast<Int16>(i - 1);
    }
    // The order matters: the floor of 150 comes before the cap, so a run of 91 states ends at 91,
    // and the rows' highest state comes last, so 150 rises to 200 when a row names state 200.
    if (fset.highestlevel < 150) fset.highestlevel = 150;
    if (fset.highestlevel > crun.nstates()) fset.highestlevel = crun.nstates();
    if (fset.highestlevel < maxrow) fset.highestlevel = static_cast<Int16>(maxrow);
}

int lowestObservedRow(const GridView& grid) {
    int best = 1;
    double lowest = 0;
    bool found = false;
    for (int r = 1; r < grid.rows(); ++r) {
        if (!grid.textIsNumber(r, ecol::Obs)) continue;
        const double e = grid.textValue(r, ecol::Obs);
        // The strict comparison keeps the first of equal rows; without any numeric observed energy
        // the answer is row 1.
        if (!found || e < lowest) best = r, lowest = e, found = true;
    }
    return best;
}

bool eavIsFree(const FitSet& fset) {
    for (int m = 1; m <= fset.nfitpar && m <= fset.freeParIndex.ubound(); ++m)
        if (fset.freeParIndex(m) == 1) return true;
    return false;
}

// A fit of free Eav whose levels stand near zero but whose lowest lies far from the observed
// ground level is no reason to measure from another zero: Eav takes that offset in the next
// step, and the differences shown are those the step minimises.
bool energiesShownAboveGround(const CalcRun& crun, bool eavFree) {
    if (crun.nstates() < 1 || crun.levelrecords.ubound() < crun.nstates()) return false;
    if (!eavFree) return true;
    const double E1 = crun.levelrecords(1).energy, En = crun.levelrecords(crun.nstates()).energy;
    const double spread = std::fabs(En - E1);
    // Heights are used once the lowest energy lies far from zero compared with the spread. For a
    // spread of 10000 that means beyond 5000 when spinMultMin is positive, otherwise beyond 1000.
    return crun.spinMultMin > 0 ? spread * 0.5 < std::fabs(E1) : spread * 0.1 < std::fabs(E1);
}

std::string termLabel(const CalcRun& crun, Int16 iterm) {
    if (iterm < 1 || iterm > crun.LSterms.ubound()) return {};
    return vb::Trim(crun.LSterms(iterm).label);
}

std::string multipletLabel(const CalcRun& crun, Int16 im) {
    if (im < 1 || im > crun.Jmultiplets.ubound()) return {};
    return vb::RTrim(crun.Jmultiplets(im).label);
}

std::string jColumnText(const CalcRun& crun, Single J) {
    // Odd counts show 2J, so J = 4.5 gives "9", the form in which observed labels are tokenised.
    if (crun.nelectrons % 2 != 0) return vb::CStr(static_cast<double>(std::lround(2.0 * J)));
    return vb::CStr(J);
}

// Sums the squared amplitudes of the kept components whose label begins with the two-character
// term, so terms differing only in a later index count together. An amplitude of 0.8 + 0.1i adds
// 0.65.
double termWeight(const CalcRun& crun, int s, const std::string& term) {
    if (s < 1 || s > crun.levelrecords.ubound() || term.empty()) return 0.0;
    const levelRecord& r = crun.levelrecords(s);
    // Bounded by the storage size as well, since comps, compre and compim are indexed from 1 up to
    // n.
    const int n = std::min<int>(crun.nLargestComponents, kMaxKeptComponents);
    double w = 0;
    for (int m = 1; m <= n; ++m) {
        const basisRecord& c = r.comps[static_cast<std::size_t>(m)];
        if (c.iterm < 1) continue;
        const std::string t = termLabel(crun, c.iterm);
        if (t.compare(0, 2, term) != 0) continue;
        const double re = r.compre[static_cast<std::size_t>(m)], im = r.compim[static_cast<std::size_t>(m)];
        w += re * re + im * im;
    }
    return w;
}

}  // namespace fitting

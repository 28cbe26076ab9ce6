// statewindow.h - the rules of the state properties window that do not need a window: the
// rows shown around a selected state, the zero of the shown energies, energy texts, the order
// and kets of the listed vector components, the state-vector results text and layout sums.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace props {

// Rows around scroll position p of m states with `visible` rows: states f+1..g are shown and
// state p stands in row `current`.
struct RefillWindow {
    int first = 0;   // F (offset; state F+1 in row 1)
    int last = 0;    // G
    int current = 1; // row of state p
};
RefillWindow refillWindow(int p, int m, int visible);

// The zero of the shown energies: e1 lowest, el highest energy of the list, eav the average
// energy; the set-up (setup true) also subtracts eav when it is small against the spread.
// The window keeps this zero for itself (the shared zero of fitted energies is not touched).
double shownEnergyZero(double e1, double el, double eav, bool setup);

// Text of a shown energy: "&All States" four decimals; "&Low-lying States" decimals by
// magnitude; neither two decimals. A text reading 0 is "0".
std::string formatEnergyText(double e, bool allStates, bool lowLying);

// The title of the energy grid for the ion-and-host text.
std::string energyTitle(const std::string& systemText);

// Basis indices (1-based) of the largest components of a vector, largest first, at most
// `maxCount`, each at least `minComponent` in magnitude. Real vectors (im empty) order by
// magnitude with ties to the higher index; complex vectors by squared modulus, a key within
// 0.0002 of the current candidate not replacing it.
std::vector<int> largestComponents(const std::vector<double>& re, const std::vector<double>& im,
                                   double minComponent, int maxCount);

// Ket text of a basis state: multiplet label (trailing blanks removed) and MJ.
std::string ketText(const std::string& multipletLabel, double mj, bool oddN, bool complexVector, bool freeIon);

// Header of the ket column.
std::string ketHeader(bool freeIon, bool oddN);

// One level of the state-vector results: texts as the window shows them.
struct SvLevel {
    std::string number, energy, ir;
    double gJ = 0, gx = 0, gy = 0, gz = 0;
    std::vector<std::vector<std::string>> cells;   // the vector grid as shown, row 0 the header
};
// The state-vector results text (CR LF lines): the quoted first line, then blocks of levels.
// w: columns per level (2 real, 3 complex); c: columns of the vector grid when the save starts.
std::string stateVectorText(const std::string& header, const std::string& date, const std::string& fileName,
                            const std::vector<SvLevel>& levels, int w, int c, bool freeIon, int rowsAtStart);

// Layout: levels shown for a grid height (twips) against the recorded height.
int gridVisibleRowsFor(long height, long recordedHeight);
// Extra width e shared between widths a and b in proportion (each share rounded down).
std::pair<long, long> sharedWidths(long e, long a, long b);

// A clipboard text pasted into a grid: the cells by row (control characters at the end dropped,
// "[" removed, "]" a blank). Empty when the text held control characters only.
std::optional<std::vector<std::vector<std::string>>> pasteCells(const std::string& clip);

}  // namespace props

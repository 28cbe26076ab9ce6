// lattice.h - ligand positions from fractional cell coordinates, the turns of ligand
// directions, and the WIEN2k nearest-neighbour listing reader.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace supmodel {

// The lattice description behind the ligand table (arrays 1-based in use: index 0 unused).
struct LatticeState {
    std::array<double, 4> latticeabc{};      // a, b, c (user's length unit; nm after an import)
    std::array<double, 4> latticeangles{};   // alpha (b,c), beta (c,a), gamma (a,b) in degrees
    std::array<double, 4> centralion{};      // fractional coordinates of the central ion
    std::string latticeabctext, latticeanglestext, centraliontext;
    std::vector<std::array<double, 4>> ligandlattice;   // rows 0.. (row 0 unused), columns 1..3
};

// Cyclic axis number 1..3 (1->1, 4->1, 0->3, -1->2).
int axisIndex(int n);
// Inverse cosine and inverse sine in radians, exact at -1, 0, 1 (asin(-1) = 3 pi / 2);
// arguments are clamped to [-1, 1].
double axisAngleA(double x);
double axisAngleB(double x);

// Polar coordinates (R, theta, phi in degrees; phi in [0, 360)) of the point with fractional
// coordinates xyz about the central ion, by the cell matrix with a along x, b in the xy
// plane and z along a x b. A point on the z axis gets phi 0.
struct Polar { double R = 0, theta = 0, phi = 0; };
Polar latticeToPolar(const LatticeState& lat, const std::array<double, 4>& xyz);

// Turns a direction: the azimuth decreases by alpha, a turn about y by +beta, then gamma is
// subtracted from the azimuth (not brought into a range). Degrees.
void rotateDirection(double alpha, double beta, double gamma, double theta, double phi, double& thetaOut,
                     double& phiOut);

// The WIEN2k nearest-neighbour listing (*.outputnn) as far as the ligands go.
struct NeighbourListing {
    bool ok = false;
    std::string error;            // message when not ok ("" for a silent failure)
    std::string errorTitle;
    bool hasCell = false;
    std::array<double, 4> abcNm{};     // a, b, c in nm
    std::array<double, 4> angles{};
    std::string abcText, anglesText;
    std::array<double, 4> centre{};
    std::string centreText;
    std::vector<std::array<double, 4>> ligands;   // 0-based list, columns 1..3
    int requested = 0;            // count asked (0: automatic)
};
// The ion symbol searched in the listing from the ion text ("Er3+:LaCl3" -> "ER", "U4+:.." -> "U").
std::string ionSymbol(const std::string& ionText);
// Reads the listing text (any line ends). count > 1: that many neighbours of the first
// neighbour's label; otherwise all consecutive neighbours with that label. Neighbours are
// taken only from the central ion's own list.
NeighbourListing readNeighbourListing(const std::string& content, const std::string& symbol, int count);

}  // namespace supmodel

// lattice.cpp - cell coordinates to polar coordinates, direction turns, neighbour listings.
#include "supmodel/lattice.h"

#include <algorithm>
#include <cmath>

#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "platform/vbtext.h"

namespace supmodel {

namespace {
// Turns positions of ligands in a crystal cell into distances and directions seen from the central
// ion, and reads such positions from a neighbour listing. latticeToPolar builds Cartesian cell
// vectors and takes its angles from axisAngleA; rotateDirection works on polar angles.
// readNeighbourListing goes through the text once: it needs the cell line before the heading of
// the central ion, then takes ligands from the lines after it, and sets ok only when cell, ion and
// at least one ligand were read. Nothing is kept between calls.
const double kPi = 4.0 * std::atan(1.0);
const double kDeg = std::atan(1.0) / 45.0;
double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

std::string upper(std::string s) { return vb::UCase(s); }

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    for (char ch : s) {
        if (ch == ' ' || ch == '\t') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// "" when the first n words are numbers within the bound of coordinates (read into `out`);
// otherwise why the first that is not is refused.
std::string numbersOf(const std::vector<std::string>& w, int n, double* out) {
    // Words after the first n are not looked at. `out` can be partly filled when a reason comes
    // back, so it may be used only after an empty answer.
    if (static_cast<int>(w.size()) < n) return "fewer than " + std::to_string(n) + " fields";
    for (int i = 0; i < n; ++i) {
        const core::NumberField f = core::readNumberField(w[i], core::kCoordinateBound);
        if (!f.ok) return f.problem;
        out[i] = f.value;
    }
    return "";
}
}  // namespace

int axisIndex(int n) {
    // % keeps the sign of n in C++: -1 % 3 is -1, and adding 3 gives 2; a remainder of 0 becomes
    // 3.
    int r = n % 3;
    if (r <= 0) r += 3;
    return r;
}

double axisAngleA(double x) {
    x = clamp1(x);
    // At -1 and 1 the formula below would divide by zero, so these are answered first. For x = 0.5
    // it gives atan(-0.577) + 90 degrees = -30 + 90 = 60 degrees.
    if (x == -1) return kPi;
    if (x == 0) return kPi / 2;
    if (x == 1) return 0;
    return std::atan(-x / std::sqrt(1 - x * x)) + kPi / 2;
}

double axisAngleB(double x) {
    x = clamp1(x);
    if (x == -1) return 3 * kPi / 2;
    if (x == 0) return 0;
    if (x == 1) return kPi / 2;
    return std::atan(x / std::sqrt(1 - x * x));
}

Polar latticeToPolar(const LatticeState& lat, const std::array<double, 4>& xyz) {
    const double a = lat.latticeabc[1], b = lat.latticeabc[2], c = lat.latticeabc[3];
    const double ca = std::cos(lat.latticeangles[1] * kDeg), cb = std::cos(lat.latticeangles[2] * kDeg);
    const double cg = std::cos(lat.latticeangles[3] * kDeg), sg = std::sin(lat.latticeangles[3] * kDeg);
    const double d1 = xyz[1] - lat.centralion[1], d2 = xyz[2] - lat.centralion[2], d3 = xyz[3] - lat.centralion[3];
    // Cell vectors: a = (a, 0, 0), b = (b cos g, b sin g, 0), c = (cx, cy, cz).
    const double cx = c * cb;
    // Follows from b . c = b c cos(alpha). With angles 90, 90, 120 both cosines vanish up to
    // rounding and c points along z. Gamma 0 has no sine to divide by and gives 0.
    const double cy = sg != 0 ? c * (ca - cb * cg) / sg : 0.0;
    const double cz2 = c * c - cx * cx - cy * cy;
    // Rounding, or three angles that cannot form a cell, can make the square negative; the root
    // would then be no number, so the height is set to 0.
    const double cz = cz2 > 0 ? std::sqrt(cz2) : 0.0;
    const double x = d1 * a + d2 * b * cg + d3 * cx;
    const double y = d2 * b * sg + d3 * cy;
    const double z = d3 * cz;
    Polar p;
    p.R = std::sqrt(x * x + y * y + z * z);
    // A point on the central ion itself has no direction; R, theta and phi stay 0 and the
    // divisions by R are avoided.
    if (p.R <= 0) return p;
    p.theta = axisAngleA(z / p.R) / kDeg;
    const double rho = std::sqrt(x * x + y * y);
    // So near the z axis x and y are only rounding noise, and phi keeps its 0.
    if (rho > 1e-12 * p.R) {
        p.phi = axisAngleA(x / rho) / kDeg;
        // The inverse cosine covers 0 to 180 only; a negative y means the other half, so 90
        // becomes 270. A tiny phi subtracted from 360 can round to 360 itself, which the next line
        // brings to 0.
        if (y < 0) p.phi = 360 - p.phi;
        if (p.phi >= 360) p.phi -= 360;
    }
    return p;
}

void rotateDirection(double alpha, double beta, double gamma, double theta, double phi, double& thetaOut,
                     double& phiOut) {
    const double dphi = (phi < 0 ? phi + 360 - alpha : phi - alpha) * kDeg;
    const double t = theta * kDeg, b = beta * kDeg;
    // A, B and C are the y, x and z components of the turned unit vector. With alpha and phi 0,
    // beta 90 and theta 0 they are 0, 1 and about 0: the z axis has gone to the x axis, theta 90.
    const double A = std::sin(dphi) * std::sin(t);
    const double B = std::sin(t) * std::cos(dphi) * std::cos(b) + std::sin(b) * std::cos(t);
    const double C = std::cos(t) * std::cos(b) - std::sin(t) * std::cos(dphi) * std::sin(b);
    double phi1;
    if (B == 0) phi1 = A >= 0 ? 0 : 180;
    else {
        phi1 = std::atan(A / B) / kDeg;
        // atan covers -90 to 90 degrees, the half with positive x; the other half lies 180 degrees
        // further.
        if (B < 0) phi1 += 180;
    }
    thetaOut = axisAngleA(C) / kDeg;
    phiOut = phi1 - gamma;
}

std::string ionSymbol(const std::string& ionText) {
    const std::string s = vb::LTrim(ionText);
    const std::string one = upper(s.substr(0, 1));
    // These two symbols are taken as one letter, as the second character would be the charge:
    // "U4+" would give "U4".
    if (one == "V" || one == "U") return one;
    return upper(s.substr(0, 2));
}

NeighbourListing readNeighbourListing(const std::string& contentIn, const std::string& symbol, int count) {
    NeighbourListing out;
    const std::string generalTitle =
        "Error in getting lattice parameters and ligand coordinates from wien2k *.outputnn file";
    // Not a text (control bytes, nothing at all): no listing.
    if (const std::string problem = core::textFileProblem(contentIn); !problem.empty()) {
        out.error = problem;
        out.errorTitle = generalTitle;
        return out;
    }
    // Lines, whatever their ends.
    std::vector<std::string> lines;
    {
        std::string cur;
        for (std::size_t i = 0; i < contentIn.size(); ++i) {
            const char ch = contentIn[i];
            if (ch == '\r' || ch == '\n') {
                lines.push_back(cur);
                cur.clear();
                if (ch == '\r' && i + 1 < contentIn.size() && contentIn[i + 1] == '\n') ++i;
            } else {
                cur += ch;
            }
        }
        if (!cur.empty()) lines.push_back(cur);
    }
    const bool automatic = count <= 1;
    out.requested = automatic ? 0 : count;
    const std::string sym = " " + upper(symbol);
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
        const std::string U = upper(lines[i]);
        if (U.find(" RELA") != std::string::npos) {
            if (i + 1 >= lines.size()) break;
            std::string cell = lines[++i];
            std::vector<std::string> w = words(cell);
            // Numbers of fixed width can run together. A blank is put after the sixth decimal of
            // each: "12.34567812.345678" has its point at 3, is cut after 9, and the search goes
            // on from there. Five cuts part six numbers.
            if (w.size() < 6 && cell.size() > 50) {
                long pos = 1;
                for (int rep = 0; rep < 5; ++rep) {
                    const long p = vb::InStr(pos, cell, ".");
                    if (p <= 0) break;
                    cell = vb::Left(cell, p + 6) + " " + vb::Mid(cell, p + 7);
                    pos = p + 6;
                }
                w = words(cell);
            }
            double v[6];
            if (w.size() < 6) {
                out.error = "Incorrect format or values for lattice parameters: " + cell;
                return out;
            }
            if (const std::string why = numbersOf(w, 6, v); !why.empty()) {
                out.error = "Line " + std::to_string(i + 1) + ": a field of the cell line is refused (" + why + "): " + cell;
                out.errorTitle = generalTitle;
                return out;
            }
            out.hasCell = true;
            out.abcText.clear();
            for (int j = 0; j < 3; ++j) {
                // The factor is the Bohr radius in nm, 0.052917721: a length of 10 becomes 0.52918
                // nm.
                out.abcNm[j + 1] = v[j] * 5.2917721 / 100;
                out.abcText += vb::Format(out.abcNm[j + 1], "##0.00000") + "  ";
            }
            out.abcText += "nm";
            for (int j = 0; j < 3; ++j) out.angles[j + 1] = v[3 + j];
            out.anglesText = vb::CStr(v[3]) + "  " + vb::CStr(v[4]) + "  " + vb::CStr(v[5]);
            continue;
        }
        if (U.find(sym) == std::string::npos || U.find(" EQUIV. ") == std::string::npos ||
            U.find(" ATOM: ") == std::string::npos)
            continue;
        // The central ion.
        found = true;
        const std::size_t at = U.find(" AT ");
        const std::string rest = vb::Trim(at == std::string::npos ? lines[i] : lines[i].substr(at + 3));
        double c[3];
        std::vector<std::string> w = words(rest);
        if (w.size() < 3) {
            out.error = "Incorrect format or values for the lattice coordinates of " + symbol + ": " + rest;
            return out;
        }
        if (const std::string why = numbersOf(w, 3, c); !why.empty()) {
            out.error = "Line " + std::to_string(i + 1) + ": a coordinate of the central ion is refused (" + why + "): " + rest;
            out.errorTitle = generalTitle;
            return out;
        }
        for (int j = 0; j < 3; ++j) out.centre[j + 1] = c[j];
        out.centreText = vb::CStr(c[0]) + "  " + vb::CStr(c[1]) + "  " + vb::CStr(c[2]);
        i += 2;   // two lines skipped
        std::string ref;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (!automatic && static_cast<int>(out.ligands.size()) >= count) break;
            const std::string& L = lines[j];
            const std::string LU = upper(L);
            if (LU.find(" EQUIV. ") != std::string::npos && LU.find(" ATOM: ") != std::string::npos) break;
            if (vb::Trim(L).empty()) {
                // With a fixed count blank lines are passed over; in automatic mode the first one
                // after a ligand ends the list.
                if (automatic && !out.ligands.empty()) break;
                continue;
            }
            const long pa = vb::InStr(LU, "ATOM:");
            const std::string label = pa > 0 ? vb::Mid(L, pa + 10, 2) : vb::Mid(L, 10, 2);
            if (out.ligands.empty()) ref = label;
            if (label != ref) {
                // Another kind of neighbour ends an automatic list but is only skipped when a
                // number was asked for, so farther ligands of the first kind are still found.
                if (automatic) break;
                continue;
            }
            // The search starts behind "ATOM:": pa counts from 1, so pa + 4 is the index of the
            // character after the colon.
            const std::size_t p = L.find("AT ", pa > 0 ? static_cast<std::size_t>(pa + 4) : 0);
            const std::string tail = vb::Trim(p == std::string::npos ? L : L.substr(p + 2));
            std::vector<std::string> lw = words(tail);
            double x[3];
            if (lw.size() < 3) {
                out.error = "Incorrect format or values for the ligand coordinates: " + tail;
                return out;
            }
            if (const std::string why = numbersOf(lw, 3, x); !why.empty()) {
                out.error = "Line " + std::to_string(j + 1) + ": a ligand coordinate is refused (" + why + "): " + tail;
                out.errorTitle = generalTitle;
                return out;
            }
            // The ligand line after "AT": `x y z [IS distance ...]`. A word between the three
            // coordinates and "IS" (a coordinate split by a blank, "0 25", or a word more) refuses
            // the listing, so that no coordinate is taken from the wrong word.
            if (lw.size() > 3 && upper(lw[3]) != "IS") {
                out.error = "Line " + std::to_string(j + 1) + ": a ligand coordinate is refused (" +
                            core::quotedWord(lw[3]) + " is a word too many (the line holds AT x y z IS ...)): " + tail;
                out.errorTitle = generalTitle;
                return out;
            }
            out.ligands.push_back({0, x[0], x[1], x[2]});
        }
    }
    if (!found) {
        out.error = "Open-shell ion not found! Wrong file?";
        out.errorTitle = "Error in ligand position file";
        return out;
    }
    if (!out.hasCell) {
        out.error = "The listing holds no cell line (no \"RELA\" marker): the ligands cannot be placed.";
        out.errorTitle = generalTitle;
        return out;
    }
    if (out.ligands.empty()) {
        out.error = "No neighbours of the open-shell ion were found in the listing.";
        out.errorTitle = generalTitle;
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace supmodel

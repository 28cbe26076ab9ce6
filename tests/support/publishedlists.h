#pragma once
// The published level lists of the shared validation folder: Pr3+ and Nd3+ in LaF3 as Carnall,
// Goodman, Rajnak and Rana (J. Chem. Phys. 90, 3443 (1989)) list them, each level with the
// paper's own label, and the published parameters; and the parameter file of the published set
// with the Slater parameters and the crystal field moved by a factor (the C2v site of LaF3).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace publishedlists {

struct PublishedLevel {
    double energy = 0;
    std::string label;
};

// One case of the list: the ion, its electron count, the published parameters (names as the
// file's header gives them) and its levels in energy order.
struct PublishedCase {
    std::string ion;
    int electrons = 0;
    std::map<std::string, double> parameters;
    std::vector<PublishedLevel> levels;
    double parameter(const std::string& name) const {
        const auto it = parameters.find(name);
        return it == parameters.end() ? 0.0 : it->second;
    }
};

inline std::string listPath() { return std::string(TESSALIN_SHARED_DIR) + "/physics/validation/laf3-stark-levels.tsv"; }

// The cases of the list file ("case ion N=.. name=value ..." and "level ion row energy label"
// lines, tab-separated, "#" comments); empty when the file is absent.
inline std::vector<PublishedCase> readPublishedLists() {
    std::vector<PublishedCase> out;
    std::ifstream in(listPath());
    std::string line;
    auto split = [](const std::string& s) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream words(s);
        while (std::getline(words, cell, '\t')) f.push_back(cell);
        return f;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line);
        if (f.size() >= 3 && f[0] == "case") {
            PublishedCase c;
            c.ion = f[1];
            for (std::size_t i = 2; i < f.size(); ++i) {
                const std::size_t eq = f[i].find('=');
                if (eq == std::string::npos) continue;
                const std::string name = f[i].substr(0, eq);
                const double v = std::strtod(f[i].c_str() + eq + 1, nullptr);
                if (name == "N") c.electrons = static_cast<int>(v);
                else c.parameters[name] = v;
            }
            out.push_back(c);
        } else if (f.size() >= 5 && f[0] == "level" && !out.empty() && out.back().ion == f[1]) {
            out.back().levels.push_back({std::strtod(f[3].c_str(), nullptr), f[4]});
        }
    }
    for (PublishedCase& c : out)
        std::stable_sort(c.levels.begin(), c.levels.end(),
                         [](const PublishedLevel& a, const PublishedLevel& b) { return a.energy < b.energy; });
    return out;
}

inline const PublishedCase* publishedCase(const std::string& ion) {
    static const std::vector<PublishedCase> lists = readPublishedLists();
    for (const PublishedCase& c : lists)
        if (c.ion == ion) return &c;
    return nullptr;
}

// How a start moves the published set: the Slater parameters and the crystal field by a factor.
struct Start {
    double slater = 1, crystalField = 1;
};

inline const char* const kCrystalField[][3] = {{"B20", "2", "0"}, {"B22", "2", "2"}, {"B40", "4", "0"},
                                               {"B42", "4", "2"}, {"B44", "4", "4"}, {"B60", "6", "0"},
                                               {"B62", "6", "2"}, {"B64", "6", "4"}, {"B66", "6", "6"}};

// The parameter file of the published set moved by `start` (the C2v site of LaF3).
inline std::string parameterFile(const PublishedCase& c, Start start) {
    std::ostringstream o;
    o.precision(12);
    auto p = [&](const char* name) { return c.parameter(name); };
    // A parameter the paper ties to another stays tied as the program's own files tie it.
    auto tied = [&](const char* name, const char* to, double ratio, const std::string& text) {
        std::ostringstream t;
        t.precision(12);
        if (std::fabs(p(name) - ratio * p(to)) <= 1e-3 * std::max(1.0, std::fabs(p(name)))) t << text;
        else t << p(name);
        return t.str();
    };
    o << "\"Input parameters for Tessalin (version #2)\"\r\n\"" << c.ion << " {C2v approximation of the C2 site}\"\r\n"
      << "\"W.T. Carnall G.L. Goodman K. Rajnak and R.S. Rana  J. Chem. Phys. 90 (1989) 3443\"\r\n"
      << "Electrostatic interaction parameters  type =  2 \r\nEav           0\r\n"
      << "F^2           " << p("F2") * start.slater << "\r\nF^4           " << p("F4") * start.slater
      << "\r\nF^6           " << p("F6") * start.slater << "\r\nSpin-orbit    " << p("zeta") << "\r\n"
      << "No. of f-shell Electrons: N = " << c.electrons << "\r\nFold of Symmetry: n = 2\r\n"
      << "No. of other free-ion parameters =  15 \r\n"
      << "Alpha         " << p("alpha") << "\r\nBeta          " << p("beta") << "\r\nGamma         " << p("gamma") << "\r\n";
    for (const char* t : {"T2", "T3", "T4", "T6", "T7", "T8"}) o << t << "            " << p(t) << "\r\n";
    o << "M0            " << p("M0") << "\r\nM2            " << tied("M2", "M0", 0.56, "0.56M0") << "\r\nM4            "
      << tied("M4", "M0", 0.31, "0.31M0") << "\r\nP2            " << p("P2") << "\r\nP4            "
      << tied("P4", "P2", 0.5, "0.5P2") << "\r\nP6            " << tied("P6", "P2", 0.1, "0.1P2") << "\r\n"
      << "No. of crystal field parameters in Wybourne's convention =  9 \r\n";
    for (const auto& b : kCrystalField) o << b[1] << "  " << b[2] << "  " << p(b[0]) * start.crystalField << "\r\n";
    o << "/IRnotation= 1 /ptgp= 26 \r\n";
    return o.str();
}

}  // namespace publishedlists

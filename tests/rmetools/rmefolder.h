// rmefolder.h - test-side readers of the generated reduced-matrix-element folder, written from the
// documented file formats (not from the generator's own writers): state labels, RUV records, tables.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "platform/paths.h"

namespace rmetest {

// The generated folder beside the test programs (the build writes it into the program folder).
inline std::string folder() { return platform::programFolder() + "/RME"; }
inline std::string path(int N, const std::string& name) { return folder() + "/f" + std::to_string(N) + name; }
inline bool folderReady() { return std::filesystem::exists(path(7, "state.lab")); }

struct Term {
    std::string label;
    int seniority = 0;
    std::string w, u;
    double S = 0, L = 0;
};

inline std::vector<Term> readTerms(int N) {
    std::ifstream f(path(N, "state.lab"));
    std::vector<Term> t;
    std::string line;
    std::getline(f, line);
    const std::string letters = "SPDFGHIKLMNOQ";
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        Term x;
        if (!(in >> x.label >> x.seniority >> x.w >> x.u)) continue;
        x.S = (x.label[0] - '0' - 1) / 2.0;
        x.L = static_cast<double>(letters.find(static_cast<char>(std::toupper(x.label[1]))));
        t.push_back(x);
    }
    return t;
}

// Numbers of a file after its header line, as a free-format stream (blanks, commas, line ends).
inline std::vector<double> readNumbers(const std::string& p) {
    std::ifstream f(p);
    std::string line;
    std::getline(f, line);
    std::vector<double> v;
    std::string tok;
    std::stringstream all;
    all << f.rdbuf();
    std::string s = all.str();
    for (char& c : s)
        if (c == ',' || c == '\r' || c == '\n' || c == '\t') c = ' ';
    std::istringstream in(s);
    while (in >> tok) v.push_back(std::stod(tok));
    return v;
}

// RUV matrix c(d, p), 1-based.
inline DMatrix readCFP(int N, long nd, long np) {
    DMatrix c(nd, np);
    const auto v = readNumbers(path(N, "ruv.val"));
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) c(static_cast<long>(v[i]), static_cast<long>(v[i + 1])) = v[i + 2];
    return c;
}

// A single-value table with the readers' mirror rule (j, i) = (-1)^((L_j - L_i) + (S_i - S_j)) (i, j).
inline DMatrix readTable(int N, const std::string& name, const std::vector<Term>& t, int values = 1, int which = 0) {
    const long n = static_cast<long>(t.size());
    DMatrix m(n, n);
    const auto v = readNumbers(path(N, name));
    const std::size_t rec = 2 + static_cast<std::size_t>(values);
    for (std::size_t r = 0; r + rec - 1 < v.size(); r += rec) {
        const long i = static_cast<long>(v[r]), j = static_cast<long>(v[r + 1]);
        const double x = v[r + 2 + static_cast<std::size_t>(which)];
        m(i, j) = x;
        const double e = (t[j - 1].L - t[i - 1].L) + (t[i - 1].S - t[j - 1].S);
        m(j, i) = (std::lround(std::fabs(e)) % 2 ? -1.0 : 1.0) * x;
    }
    return m;
}

}  // namespace rmetest

// benchpar.h - the parameter files the benchmarks run, written in the input window's layout
// into the temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

struct BenchParameters {
    std::string title;                                        // the set's title (second line)
    std::string major[5];                                     // Eav, F^2, F^4, F^6, zeta as texts
    int N = 7, fold = 1;
    std::vector<std::pair<std::string, std::string>> others;  // name, value text
    std::vector<std::string> cf;                              // "k  q  value [imaginary]"
    std::string lastLine;                                     // the option line ("" for none)
};

// The standard fifteen further free-ion parameters, with the given Alpha and Beta.
inline std::vector<std::pair<std::string, std::string>> standardOthers(const std::string& alpha, const std::string& beta) {
    return {{"Alpha", alpha}, {"Beta", beta}, {"Gamma", "1500"}, {"T2", "300"},    {"T3", "40"},
            {"T4", "50"},     {"T6", "-300"}, {"T7", "380"},     {"T8", "300"},    {"M0", "2.1"},
            {"M2", "0.56M0"}, {"M4", "0.38M0"}, {"P2", "300"},   {"P4", " 0.75P2"}, {"P6", "0.5P2"}};
}

// A C2v-type real field of nine parameters.
inline std::vector<std::string> c2vField() {
    return {"2  0  -220", "2  2  150", "4  0  480", "4  2  -310", "4  4  260",
            "6  0  -900", "6  2  140", "6  4  -420", "6  6  380"};
}

// Writes the set into the temporary folder as `fileName`; returns its path.
inline std::string writeBenchPar(const std::string& fileName, const BenchParameters& p) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / fileName;
    std::ofstream f(path, std::ios::binary);
    auto line = [&](const std::string& s) { f << s << "\r\n"; };
    auto labelled = [&](std::string label, const std::string& value) {
        label.resize(14, ' ');
        line(label + value);
    };
    line("\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"");
    line("\"" + p.title + "\"");
    line("\"benchmark\"");
    line("Electrostatic ineraction parameters  type =  2 ");
    const char* majors[5] = {"Eav", "F^2", "F^4", "F^6", "Spin-orbit"};
    for (int i = 0; i < 5; ++i) labelled(majors[i], p.major[i]);
    line("No. of f-shell Electrons: N = " + std::to_string(p.N));
    line("Fold of Symmetry: n = " + std::to_string(p.fold));
    line("No. of other free-ion parameters =  " + std::to_string(p.others.size()) + " ");
    for (const auto& [name, value] : p.others) labelled(name, value);
    line("No. of crystal field parameters in Wybourne's convention =  " + std::to_string(p.cf.size()) + " ");
    for (const std::string& c : p.cf) line(c);
    line(p.lastLine);
    return path.string();
}

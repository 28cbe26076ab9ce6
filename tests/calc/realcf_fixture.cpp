// realcf_fixture.cpp - scratch folders and parameter files for the calculation tests.
#include "realcf_fixture.h"

#include <gtest/gtest.h>


#include "calc/realcf_main.h"
#include "calc/runstate.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace realcftest {

namespace {
// The static is set on the first call and holds the working folder of that moment; later changes
// of folder do not alter it.
fs::path binFolder() {
    static fs::path b = fs::current_path();
    return b;
}
// Bound during static initialisation, so it holds the folder the tests were started in, before a
// fixture in a test body moves the process elsewhere. Binding to const keeps the returned
// temporary alive until the program ends.
const fs::path& initialFolder = binFolder();
}  // namespace

// Changes process-wide state (working folder and environment), so the old values are saved before
// either is touched. Nested instances must end in reverse order.
ScratchFolder::ScratchFolder() {
    old_ = fs::current_path();
    const char* home = std::getenv("TESSALIN_HOME");
    hadHome_ = home != nullptr;
    // Copied because the pointer from getenv may become invalid once setenv runs.
    if (home) oldHome_ = home;
    std::random_device rd;
    dir_ = testsupport::makeScratchFolder("realcalc");
    fs::create_directories(dir_ / "RME");
    fs::current_path(dir_);
    // The program finds RME/ in its own folder; TESSALIN_HOME names that folder.
    setenv("TESSALIN_HOME", dir_.c_str(), 1);
}

// Uses the error_code overloads so that a failed clean-up does not throw out of the destructor.
ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // A variable that was set but empty is put back as empty, not removed.
    if (hadHome_) setenv("TESSALIN_HOME", oldHome_.c_str(), 1);
    else unsetenv("TESSALIN_HOME");
    // Leave the folder before deleting it; otherwise the process would be left in a working folder
    // that no longer exists.
    fs::current_path(old_, ec);
    fs::remove_all(dir_, ec);
}

// The first column is kept for the sign: 2 gives " 2 " and -3 gives "-3 ".
std::string countText(int n) {
    return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

// Pads the label to the next multiple of 14, so at least one space precedes the value: 4
// characters are padded to 14, and exactly 14 to 28.
static std::string labelled(const std::string& label, const std::string& value) {
    std::string l = label;
    std::size_t next = (l.size() / 14 + 1) * 14;
    l.resize(next, ' ');
    return l + value;
}

ParFile f2FitSet(bool complexField) {
    ParFile p;
    p.N = 2;
    p.fold = 2;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    p.others = {{"Alpha", "21"}, {"Beta", "-700"}, {"Gamma", "1400"}};
    // Rows whose second index is not zero get a second value here, and rows 4 2, 6 2 and 6 4 are
    // added, making nine rows instead of six.
    if (complexField)
        p.cfLines = {"2  0  -220", "2  2  150  -95", "4  0  480", "4  2  -310  125", "4  4  260  170",
                     "6  0  -900", "6  2  140  -60", "6  4  -420  230", "6  6  380  -140"};
    else
        p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  4  260", "6  0  -900", "6  6  380"};
    return p;
}

std::string writePar(const std::string& path, const ParFile& p) {
    // Binary mode keeps the explicit CR LF endings as written on every platform.
    std::ofstream f(path, std::ios::binary);
    auto line = [&](const std::string& s) { f << s << "\r\n"; };
    if (p.version2) line("\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"");
    line("\"" + p.title + "\"");
    line("\"test reference\"");
    line("Electrostatic ineraction parameters  type = " + countText(p.formCode));
    static const char* labels[3][4] = {{"E^0 ", "E^1 ", "E^2 ", "E^3 "},
                                       {"Eav ", "F2 ", "F4 ", "F6 "},
                                       {"Eav ", "F^2 ", "F^4 ", "F^6 "}};
    for (int i = 0; i < 5; ++i) {
        std::ostringstream v;
        // The default six digits would round larger values: 1234567 would come out as 1.23457e+06.
        v.precision(15);
        v << p.major[i];
        // The last digit of formCode picks the label row, capped at 2, so 12 and 13 both use the
        // third row. It must not be negative.
        line(labelled(i < 4 ? labels[p.formCode % 10 > 2 ? 2 : p.formCode % 10][i] : "Spin-orbit", v.str()));
    }
    line("No. of f-shell Electrons: N =" + std::to_string(p.N));
    line("Fold of Symmetry: n = " + std::to_string(p.fold));
    std::vector<std::pair<std::string, std::string>> others = p.others;
    // Writes all fifteen names in this order. Missing ones become 0, the last of duplicates wins,
    // and names outside the list are dropped.
    if (p.allOthers) {
        static const char* names[15] = {"Alpha", "Beta", "Gamma", "T2", "T3", "T4", "T6", "T7",
                                        "T8",    "M0",   "M2",    "M4",  "P2", "P4", "P6"};
        std::vector<std::pair<std::string, std::string>> full;
        for (const char* n : names) {
            std::string v = "0";
            for (auto& o : p.others)
                if (o.first == n) v = o.second;
            full.push_back({n, v});
        }
        others = full;
    }
    // Counted after the expansion above, so the number matches the lines that follow.
    line("No. of other free-ion parameters = " + countText(static_cast<int>(others.size())));
    for (auto& o : others) line(labelled(o.first + " ", o.second));
    if (p.endAfterOthers) return path;
    line(p.cfCaption + countText(static_cast<int>(p.cfLines.size())));
    for (auto& c : p.cfLines) line(c);
    line(p.optionLine);
    return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A missing first line fails the test without stopping it, and the bytes come back unchanged.
std::string afterRunIdLine(const std::string& bytes) {
    const std::size_t end = bytes.find("\r\n");
    const bool named = bytes.rfind("Run id: ", 0) == 0 && end != std::string::npos;
    EXPECT_TRUE(named) << "no run id line at the start of: " << bytes.substr(0, 200);
    return named ? bytes.substr(end + 2) : bytes;
}

fs::path generatedRME() { return initialFolder / "RME"; }

// Names are compared without regard to case, so tables written in upper case also count on a
// case-sensitive file system.
bool generatedTablesFor(int nelec) {
    std::error_code ec;
    fs::path d = generatedRME();
    std::string n = "f" + std::to_string(nelec);
    auto has = [&](const std::string& name) {
        for (const auto& e : fs::directory_iterator(d, ec)) {
            std::string a = e.path().filename().string(), b = name;
            if (a.size() != b.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                    same = false;
            if (same) return true;
        }
        return false;
    };
    if (!fs::is_directory(d, ec)) return false;
    for (const char* t : {"state.lab", "rmu2.val", "rmu4.val", "rmu6.val", "rmv11.val", "rmf2.val", "rmf4.val",
                          "rmf6.val"})
        if (!has(n + t)) return false;
    return true;
}

// Clears the step and type first, so a run object last used for a fit step starts a full
// calculation.
bool runReal(CalcRun& crun, const std::string& par) {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
}

}  // namespace realcftest

// realcf_fixture.h - test support of the real-Hamiltonian program: a scratch folder with
// an RME/ table set as the current folder, parameter files written as the input window does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "states/calcrun.h"

namespace realcftest {

// A scratch folder made current, and the program's folder (TESSALIN_HOME), for the lifetime
// of the object; RME/ inside it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path rme() const { return dir_ / "RME"; }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_, old_;
    std::string oldHome_;
    bool hadHome_ = false;
};

struct ParFile {
    std::string title = "Test ion {fixture}";
    int formCode = 2;                  // 0 Racah, 1 Slater F_k, 2 Slater F^k
    double major[5] = {0, 0, 0, 0, 0};  // Eav (E^0), F^2.., zeta
    int N = 1;
    int fold = 1;
    std::vector<std::pair<std::string, std::string>> others;  // name, value text
    bool allOthers = true;             // write all 15 (zeros where not given)
    std::string cfCaption = "No. of crystal field parameters in Wybourne's convention = ";
    std::vector<std::string> cfLines;  // "k  q  value"
    std::string optionLine;
    bool version2 = true;
    bool endAfterOthers = false;
};

// Writes the parameter file; returns its path.
std::string writePar(const std::string& path, const ParFile& p);

// The f2 set of the fit tests: F^2, F^4, F^6, zeta, alpha, beta and gamma, fold 2, with a real
// crystal field of that fold or a complex one (imaginary parts on the q != 0 terms).
ParFile f2FitSet(bool complexField = false);

// Display form of an integer count ("No. of ... = " followed by " 15 ").
std::string countText(int n);

// Bytes of a file.
std::string readFile(const std::string& path);

// The bytes of a run output after its first line, which names the run ("Run id: ..." and the
// line end); a failure of the calling test when the first line is not such a line.
std::string afterRunIdLine(const std::string& bytes);

// The generated tables of the build (<bin>/RME) when they hold f^N (state.lab and U(2)).
bool generatedTablesFor(int nelec);
std::filesystem::path generatedRME();

// A full calculation of the real program on `crun` (fit step 0, options "/cf", every output to "nul:")
// of the parameter file `par`; returns the program's status.
bool runReal(CalcRun& crun, const std::string& par);

}  // namespace realcftest

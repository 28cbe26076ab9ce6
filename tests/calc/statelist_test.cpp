// The state list a run leaves (levelrecords, which the state and fitting windows and the fits
// read) holds the energies the run printed: for every run kind, on a parameter file with and
// without a crystal field, with its output files written and without them; and the free-ion
// list is the crystal-field run's with every Bkq 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "runlevels.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/calcrun.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;
using rundriver::CalcKind;
using rundriver::RunStatus;

namespace {

enum class Field { Given, AllZero, None };

// The Nd3+:LaF3 set of the program's folder with T^i, M^k and P^k 0, with its crystal field,
// with every Bkq 0, or without crystal-field lines.
std::string ndSet(Field field) {
    std::ifstream in(generatedRME().parent_path() / "ruv" / "default.par", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    text = std::regex_replace(text, std::regex("(\\n(T[2-8]|M0|P2) +)[^\\r\\n]+"), "$010");
    if (field == Field::AllZero)
        text = std::regex_replace(text, std::regex("(\\n[246] +-?[0246] +)-?[0-9.]+"), "$010");
    if (field == Field::None)
        text = std::regex_replace(text, std::regex("(convention = +)9 *(\\r?\\n)([246] [^\\n]*\\n){9}"), "$010 $2");
    return text;
}

// The energies a table of an output lists: lines "*k ... E ..." after the line holding `header`,
// E the first decimal number after the state number k. Returns (k, E) in the order listed.
std::vector<std::pair<int, double>> printedEnergies(const std::string& path, const std::string& header) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::pair<int, double>> out;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inTable) {
            inTable = line.find(header) != std::string::npos;
            continue;
        }
        if (line.empty() || line[0] != '*') break;
        std::istringstream words(line.substr(1));
        int k = 0;
        if (!(words >> k)) break;
        std::string w;
        while (words >> w) {
            if (w.find('.') == std::string::npos) continue;
            std::size_t used = 0;
            try {
                const double e = std::stod(w, &used);
                if (used == w.size()) {
                    out.push_back({k, e});
                    break;
                }
            } catch (const std::exception&) {
            }
        }
    }
    return out;
}

// (2J+1)-weighted levels of a run (see the degenerate-set tests): states grouped within `tol`.
using calctest::Level;
std::vector<Level> levelsOf(CalcRun& crun, bool freeIon, double tol = 1e-6) {
    return calctest::runLevels(crun, freeIon, tol);
}

std::vector<double> energiesOf(const CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstates(); ++i) e.push_back(crun.levelrecords(i).energy);
    return e;
}

const char* nameOf(Int16 ntype) { return ntype == 0 ? "real" : ntype == 1 ? "complex" : "free-ion"; }

class StateList : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(generatedRME().parent_path());
        dir_ = testsupport::makeScratchFolder("statelist");
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    std::string parFile(Field field) {
        const std::string path = (dir_ / "nd.par").string();
        std::ofstream(path, std::ios::binary) << ndSet(field);
        for (const char* ext : {".gen", ".ev", ".eng", "_fi.gen", "_fi.ev", "_fi.eng"}) {
            std::error_code ec;
            fs::remove(dir_ / (std::string("nd") + ext), ec);
        }
        return path;
    }
    // A run of code `ntype` (its units digit the kind, its tens digit the fit kind) in mode
    // `step`, through the run driver as the windows run it: with the output files named after
    // the parameter file, or with every output "nul:".
    RunStatus run(CalcRun& crun, const std::string& par, Int16 ntype, bool files, Int16 step = 0) {
        crun.fitStep = step;
        crun.icalctype = ntype;
        rundriver::RunInputs in;
        in.parfile = par;
        RunRequest req = rundriver::requestOf(crun, ntype, RunRequest{}, in);
        if (!files) req.genfile = req.evfile = req.engfile = "nul:";
        const RunStatus st = rundriver::startCalculation(crun, rundriver::kindOfCode(ntype), req);
        crun.fitStep = 0;
        crun.icalctype = 0;
        return st;
    }
    fs::path old_, dir_;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
};

}  // namespace

TEST_F(StateList, HoldsThePrintedEnergiesInEveryRunKindWithAndWithoutAField) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated f3 tables missing";
    for (Int16 ntype : {0, 1, 5}) {
        for (Field field : {Field::Given, Field::None}) {
            SCOPED_TRACE(std::string(nameOf(ntype)) + (field == Field::Given ? " with" : " without") + " a crystal field");
            const std::string par = parFile(field);
            CalcRun withFiles, without;
            ASSERT_EQ(run(withFiles, par, ntype, true), RunStatus::Completed) << book.book.text();
            ASSERT_EQ(run(without, par, ntype, false), RunStatus::Completed) << book.book.text();
            // Written or not, the files change nothing of the list.
            EXPECT_EQ(energiesOf(withFiles), energiesOf(without));
            // Every energy listed in the outputs is the list's, measured from the same state 1.
            // (The real program runs a file without crystal-field lines as a free ion.)
            const bool freeIon = ntype == 5 || (ntype == 0 && field == Field::None);
            const std::string stem = (dir_ / (ntype == 5 ? "nd_fi" : "nd")).string();
            std::vector<std::pair<std::string, std::string>> tables = {{stem + ".eng", freeIon ? "State     Energy" : "Energy"}};
            if (freeIon) tables.push_back({stem + ".gen", "State     Energy"});
            for (const auto& [path, header] : tables) {
                SCOPED_TRACE(path);
                const auto printed = printedEnergies(path, header);
                ASSERT_GE(printed.size(), 5u);
                EXPECT_EQ(printed[0].first, 1);
                for (const auto& [k, e] : printed) {
                    ASSERT_LE(k, withFiles.nstates());
                    EXPECT_NEAR(withFiles.levelrecords(k).energy - withFiles.levelrecords(1).energy, e - printed[0].second,
                                1e-4)
                        << "state " << k;
                }
            }
        }
    }
}

TEST_F(StateList, OfAFreeIonRunIsTheCrystalFieldRunsWithEveryBkqZero) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated f3 tables missing";
    CalcRun zeroField;
    ASSERT_EQ(run(zeroField, parFile(Field::AllZero), 0, false), RunStatus::Completed) << book.book.text();
    const std::vector<Level> want = levelsOf(zeroField, false);
    for (Field field : {Field::Given, Field::AllZero, Field::None}) {
        for (bool files : {true, false}) {
            SCOPED_TRACE(std::string(files ? "with" : "without") + " files, field " + std::to_string(static_cast<int>(field)));
            CalcRun freeIon;
            ASSERT_EQ(run(freeIon, parFile(field), 5, files), RunStatus::Completed) << book.book.text();
            const std::vector<Level> got = levelsOf(freeIon, true);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(got[i].energy, want[i].energy, 1e-6) << "level " << i + 1;
                EXPECT_EQ(got[i].weight, want[i].weight) << "level " << i + 1;
            }
        }
    }
}

// The steps of a fit (its full calculation, the fit matrices, the update of the eigenvectors and
// a recalculation) leave the list of the plain run of the same set.
TEST_F(StateList, OfEveryFitStepIsThePlainRunsList) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated f3 tables missing";
    for (Int16 ntype : {0, 5}) {
        for (Field field : {Field::Given, Field::None}) {
            SCOPED_TRACE(std::string(nameOf(ntype)) + (field == Field::Given ? " with" : " without") + " a crystal field");
            const std::string par = parFile(field);
            CalcRun plain, fit;
            ASSERT_EQ(run(plain, par, ntype, true), RunStatus::Completed) << book.book.text();
            const std::vector<double> want = energiesOf(plain);
            for (Int16 step : {0, 1, 2, 9999}) {
                SCOPED_TRACE("step " + std::to_string(step));
                ASSERT_EQ(run(fit, par, static_cast<Int16>(10 + ntype), true, step), RunStatus::Completed) << book.book.text();
                if (step == 1) continue;  // the fit matrices: no states
                // (The components of a fit are single precision.)
                const std::vector<double> got = energiesOf(fit);
                if (got.size() == want.size()) {
                    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "state " << i + 1;
                    continue;
                }
                // A real fit of a file without crystal-field lines has the |J MJ> states of the
                // free-ion levels of the plain run.
                ASSERT_EQ(plain.nstates(), plain.nJmultiplets);
                const std::vector<Level> a = levelsOf(plain, true, 1e-3), b = levelsOf(fit, false, 1e-3);
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    EXPECT_NEAR(b[i].energy, a[i].energy, 1e-3) << "level " << i + 1;
                    EXPECT_EQ(b[i].weight, a[i].weight) << "level " << i + 1;
                }
            }
        }
    }
}

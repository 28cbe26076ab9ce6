// states_fixture.h - helpers of the crystal-field-state tests: a scratch folder with
// hand-written state-label and reduced-matrix-element tables, the start of a test's own
// run, scripted prompts, and a plain Jacobi eigen-solver for independent references.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/logbook.h"
#include "core/textformat.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/rmefiles.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"
#include "support/scratchdir.h"

namespace statestest {

namespace fs = std::filesystem;

// A unique scratch folder removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() {
        dir_ = testsupport::makeScratchFolder("states");
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path dir_;
};

// Makes a run what the states tests start from (one electron, the orbital letters listed, its
// files closed, the correlation-crystal-field switches off and no point group).
inline void startRun(CalcRun& crun) {
    closeAllRunFiles(crun);
    crun.nelectrons = 1;
    fillLletters(crun);
    crun.inputs.useSCCF = crun.inputs.useLCCF = crun.inputs.useOCCF = crun.inputs.useCCF = 0;
    crun.inputs.curPtGroup = input::ptGroupRecord();
}

// The usual test frame: a run of its own started by startRun, the run files closed after, a
// scratch folder, a Log Book in memory and scripted prompts.
class StatesTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override { startRun(crun); }
    void TearDown() override { closeAllRunFiles(crun); }
    ScratchFolder dir;
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
};

// nTerms and LSterms(1..) from the labels (4 characters; S and L read from them by
// termSL), nelectrons = N, and the J-multiplets listed from the terms.
inline void setTerms(CalcRun& crun, const std::vector<std::string>& labels, int N) {
    crun.nTerms = static_cast<Int16>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) crun.LSterms(static_cast<long>(i) + 1).label = fixedText(labels[i], 4);
    termSL(crun.nTerms, crun.LSterms);
    crun.nelectrons = static_cast<Int16>(N);
    ASSERT_TRUE(listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
}

// setTerms, then the table of <l||C(k)||l> (reducedCkTable).
inline void setTermsAndCk(CalcRun& crun, const std::vector<std::string>& labels, int N) {
    ASSERT_NO_FATAL_FAILURE(setTerms(crun, labels, N));
    reducedCk(crun, crun.reducedCkTable);
}

// Irrep orders 0..12 of the current point group as they stand (order(k) = k) with the
// labels label1(k) and label2(k) (4 characters) of the single and double groups.
template <class Label1, class Label2>
void setIdentityIrreps(CalcRun& crun, Label1&& label1, Label2&& label2) {
    auto& g = crun.inputs.curPtGroup;
    for (int k = 0; k <= 12; ++k) {
        g.irrepOrder1[static_cast<std::size_t>(k)] = static_cast<Int16>(k);
        g.irrepOrder2[static_cast<std::size_t>(k)] = static_cast<Int16>(k);
        g.irrepLabels1[static_cast<std::size_t>(k)] = fixedText(label1(k), 4);
        g.irrepLabels2[static_cast<std::size_t>(k)] = fixedText(label2(k), 4);
    }
}

// Symmetric eigenvalues by cyclic Jacobi rotations (ascending).
inline std::vector<double> jacobiEigenvalues(std::vector<std::vector<double>> a) {
    const std::size_t n = a.size();
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
        if (off < 1e-24) break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> e(n);
    for (std::size_t i = 0; i < n; ++i) e[i] = a[i][i];
    std::sort(e.begin(), e.end());
    return e;
}

// Eigenvalues of a complex Hermitian matrix through its real 2n form (each value twice).
inline std::vector<double> hermitianEigenvalues(const std::vector<std::vector<std::complex<double>>>& h) {
    const std::size_t n = h.size();
    std::vector<std::vector<double>> m(2 * n, std::vector<double>(2 * n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            m[i][j] = h[i][j].real();
            m[i + n][j + n] = h[i][j].real();
            m[i][j + n] = -h[i][j].imag();
            m[i + n][j] = h[i][j].imag();
        }
    auto e = jacobiEigenvalues(m);
    std::vector<double> out;
    for (std::size_t i = 0; i < e.size(); i += 2) out.push_back(e[i]);
    return out;
}

}  // namespace statestest

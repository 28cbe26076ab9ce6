// The state window after plain calculations of the complex program: the states, vectors, g values
// and the susceptibility table it shows for a real parameter set entered as complex agree with the
// real program's, and for the same set turned about the z axis (complex Bkq) the levels, gz and the
// z and average susceptibilities stay, as a rotation about z must leave them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>

#include <QFile>
#include <QGroupBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "properties/chiresults.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "states/states_shared.h"
#include "support/mainwindow.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

// The last decimal the susceptibility table writes (plus its rounding).
constexpr double kTableStep = 1.01e-6;

// What the state window shows of one plain calculation.
struct WindowRun {
    std::vector<double> energies;            // the states, as calculated
    std::vector<std::array<double, 3>> g;    // gx, gy, gz of each state
    std::string grid2Tag;
    int grid2Cols = 0;
    std::map<std::string, double> groundKets;  // ket -> |c|^2 summed over the ground doublet
    std::vector<std::vector<double>> chi;      // rows of the table: T, avg, x, y, z
    std::array<double, 3> groundC{};           // Curie constants of the ground doublet, x, y, z
};

// The par file with every Bkq (q > 0) turned by phi about z: Bkq -> Bkq exp(-i q phi).
std::string rotatedParameters(const std::string& text, double phi) {
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool cf = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("No. of crystal field parameters", 0) == 0) {
            cf = true;
            out << line << "\r\n";
            continue;
        }
        if (cf && !line.empty() && line[0] == '/') cf = false;
        if (cf) {
            std::istringstream w(line);
            int k = 0, q = 0;
            double b = 0;
            w >> k >> q >> b;
            out << k << "  " << q << "  " << b * std::cos(q * phi) << "  " << -b * std::sin(q * phi) << "\r\n";
            continue;
        }
        out << line << "\r\n";
    }
    return out.str();
}

class ComplexStates : public ::testing::Test {
protected:
    // The mode of the session's run, which the test's runs set, goes back to what it found.
    testsupport::Restore<Int16> keptStep{calcRun().fitStep}, keptType{calcRun().icalctype};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        guitest::showMainWindow("0");
        installPropertiesWindows();
        src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
    }
    void TearDown() override {
        std::vector<chartform*> charts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<chartform*>(w)) charts.push_back(c);
        for (chartform* c : charts) delete c;
        showvector::unloadInstance();
        CFfitForm::unloadInstance();
    }

    std::string parCopy(const std::string& name, const std::string& text) {
        const std::string p = tmp.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // A plain calculation of `kind` (0 real, 1 complex) on `par`, then the state window as its
    // user meets it: the load, the first refresh with "Additional Properties" on, and the
    // susceptibility run over "1 300 10".
    WindowRun run(const std::string& par, int kind, const std::string& chiName, bool axesAlongXYZ = true) {
        WindowRun r;
        EXPECT_TRUE(inputlink::loadFile(par));
        calcRun().fitStep = 0;
        const auto status = kind == 0 ? mnuruntarquel_Click() : mnuruntarquel2_Click();
        EXPECT_EQ(status, rundriver::RunStatus::Completed);
        EXPECT_EQ(calcRun().icalctype, kind);
        // The plain run leaves its states, vectors and basis for the window.
        EXPECT_GT(calcRun().nstates(), 100);
        EXPECT_EQ(calcRun().eigvecRe.ubound(1), calcRun().nstates());
        EXPECT_EQ(calcRun().eigvecRe.ubound(2), calcRun().nstates());
        if (kind == 1) {
            EXPECT_EQ(calcRun().eigvecIm.ubound(1), calcRun().nstates());
        }
        EXPECT_EQ(calcRun().basisMJ.ubound(), calcRun().nstates());
        showvector* sv = showvector::instance();
        EXPECT_EQ(sv->Grid1->TextMatrix(1, 0), "1");
        EXPECT_GT(sv->Grid2->Rows(), 2);  // the vector of state 1 is listed before any refresh
        sv->setStoreAddProperties(true);
        sv->cmdrefresh_Click();
        EXPECT_EQ(calcRun().fitStep, 0) << "the refresh leaves the run in the mode of its calculation";
        EXPECT_EQ(sv->VScrollstates->value(), 1);
        r.grid2Tag = sv->grid2Tag.toStdString();
        r.grid2Cols = sv->Grid2->Cols();
        for (int n = 1; n <= calcRun().nstates(); ++n) {
            r.energies.push_back(calcRun().levelrecords(n).energy);
            r.g.push_back({calcRun().levelrecords(n).gx, calcRun().levelrecords(n).gy, calcRun().levelrecords(n).gz});
        }
        // The rows listed for the two states of the ground doublet: |c|^2 per ket.
        for (int s : {1, 2}) {
            sv->selectState(s);
            const int ketCol = sv->Grid2->Cols() - 1;
            for (int row = 1; row < sv->Grid2->Rows(); ++row) {
                const double re = vb::Val(sv->Grid2->TextMatrix(row, 0).toStdString());
                const double im = ketCol == 2 ? vb::Val(sv->Grid2->TextMatrix(row, 1).toStdString()) : 0.0;
                const std::string ket = vb::Replace(sv->Grid2->TextMatrix(row, ketCol).toStdString(), " ", "");
                r.groundKets[ket] += re * re + im * im;
            }
        }
        // The ground doublet alone: C_z = 0.37515 gz^2 / 4 with the window's gz (and so along x
        // and y while the set's axes are x, y, z), and the susceptibility at 0.01 K is C/T plus
        // the temperature-independent term.
        double C[4] = {}, A[4] = {};
        EXPECT_TRUE(sv->calculatelowtempchi(C[0], C[1], C[2], C[3], A[0], A[1], A[2], A[3]));
        const levelRecord& g1 = calcRun().levelrecords(1);
        if (axesAlongXYZ) {
            EXPECT_NEAR(C[1], 0.37515 * g1.gx * g1.gx / 4, 1e-4);
            EXPECT_NEAR(C[2], 0.37515 * g1.gy * g1.gy / 4, 1e-4);
        }
        EXPECT_NEAR(C[3], 0.37515 * g1.gz * g1.gz / 4, 1e-4);
        r.groundC = {C[1], C[2], C[3]};
        double x[4] = {};
        EXPECT_TRUE(sv->calculatemagneticchi(0.01, x[0], x[1], x[2], x[3]));
        for (int a = 0; a < 4; ++a) EXPECT_NEAR(x[a], C[a] / 0.01 + A[a], 1e-4 * std::fabs(C[a] / 0.01) + 1e-9) << a;
        // Save Vectors: two columns a level for real vectors, three for complex ones, so the second
        // level's entries start at column 2 x 14 or 3 x 13 of the text file.
        const QString sv_ = tmp.filePath(QString::fromStdString(chiName) + "_SV.txt");
        dialogs.script.files.push_back(sv_);
        sv->Cmdsavevectors_Click();
        {
            std::ifstream f(sv_.toStdString());
            std::string first, second;
            std::getline(f, first);
            std::getline(f, second);
            EXPECT_EQ(second.rfind("# ", 0), 0u) << second;
            EXPECT_EQ(second.find("# ", 2), kind == 1 ? 38u : 27u) << second;
        }
        const QString chi = tmp.filePath(QString::fromStdString(chiName));
        dialogs.script.files.push_back(chi);
        prompts.script.pushInput(std::string("1 300 10"));
        sv->mnucalculatechi_Click();
        props::ReadOutcome back = props::readChiText(chi.toStdString());
        EXPECT_EQ(back.status, props::ReadStatus::Ok);
        r.chi = back.table.rows;
        return r;
    }

    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    fs::path src;
};

TEST_F(ComplexStates, PlainComplexRunShowsTheRealRunsStatesGValuesAndSusceptibility) {
    std::ifstream in(src, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const WindowRun real = run(parCopy("nd_real.par", text.str()), 0, "real_Chi.txt");
    const WindowRun cplx = run(parCopy("nd_cplx.par", text.str()), 1, "cplx_Chi.txt");
    EXPECT_EQ(real.grid2Tag, "1");
    EXPECT_EQ(real.grid2Cols, 2);
    EXPECT_EQ(cplx.grid2Tag, "2");
    EXPECT_EQ(cplx.grid2Cols, 3);
    ASSERT_EQ(real.energies.size(), cplx.energies.size());
    for (std::size_t n = 0; n < real.energies.size(); ++n) {
        EXPECT_NEAR(cplx.energies[n], real.energies[n], 1e-3) << "state " << n + 1;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(cplx.g[n][a], real.g[n][a], 1e-4) << "state " << n + 1 << " axis " << a;
    }
    // Nd3+ is a Kramers ion: the ground doublet has g values, and its composition is the same.
    EXPECT_GT(std::fabs(real.g[0][2]) + std::fabs(real.g[0][0]), 0.1);
    ASSERT_FALSE(real.groundKets.empty());
    for (const auto& [ket, w] : real.groundKets) {
        if (w < 0.01) continue;  // a ket near the listing's cut may be listed in one run only
        ASSERT_TRUE(cplx.groundKets.count(ket)) << ket;
        EXPECT_NEAR(cplx.groundKets.at(ket), w, 2e-4) << ket;
    }
    ASSERT_GT(real.chi.size(), 10u);
    ASSERT_EQ(cplx.chi.size(), real.chi.size());
    for (std::size_t i = 0; i < real.chi.size(); ++i)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(cplx.chi[i][c], real.chi[i][c], kTableStep + 1e-6 * std::fabs(real.chi[i][c]))
                << "row " << i << " column " << c;
}

TEST_F(ComplexStates, SetTurnedAboutZKeepsLevelsGzAndTheAxialSusceptibility) {
    std::ifstream in(src, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const WindowRun real = run(parCopy("nd_real.par", text.str()), 0, "real_Chi.txt");
    const std::string turned = rotatedParameters(text.str(), std::numbers::pi / 7);
    ASSERT_NE(turned.find("2  2  "), std::string::npos);
    // The ground doublet's Curie constants along x and y follow the window's gx and gy in the
    // turned frame too (the moduli of the transverse elements).
    const WindowRun rot = run(parCopy("nd_turned.par", turned), 1, "turned_Chi.txt", true);
    // The ground doublet's Curie constants: z stays, x and y share the same sum.
    EXPECT_NEAR(rot.groundC[2], real.groundC[2], 1e-5);
    EXPECT_NEAR(rot.groundC[0] + rot.groundC[1], real.groundC[0] + real.groundC[1], 1e-4);
    ASSERT_EQ(real.energies.size(), rot.energies.size());
    for (std::size_t n = 0; n < real.energies.size(); ++n) {
        EXPECT_NEAR(rot.energies[n], real.energies[n], 1e-3) << "state " << n + 1;
        EXPECT_NEAR(std::fabs(rot.g[n][2]), std::fabs(real.g[n][2]), 1e-4) << "state " << n + 1;
        // The turn mixes gx and gy; their squares keep their sum.
        const double gxy = real.g[n][0] * real.g[n][0] + real.g[n][1] * real.g[n][1];
        EXPECT_NEAR(rot.g[n][0] * rot.g[n][0] + rot.g[n][1] * rot.g[n][1], gxy, 1e-3 * (1 + gxy)) << "state " << n + 1;
    }
    ASSERT_EQ(rot.chi.size(), real.chi.size());
    for (std::size_t i = 0; i < real.chi.size(); ++i) {
        // Within the property accuracy (coefficients below 1e-6 are left out of the moments).
        const double tol = kTableStep + 2e-5 * std::fabs(real.chi[i][1]);
        EXPECT_NEAR(rot.chi[i][0], real.chi[i][0], 1e-9);
        EXPECT_NEAR(rot.chi[i][1], real.chi[i][1], tol) << "average, row " << i;
        EXPECT_NEAR(rot.chi[i][4], real.chi[i][4], tol) << "z, row " << i;
        EXPECT_NEAR(rot.chi[i][2] + rot.chi[i][3], real.chi[i][2] + real.chi[i][3], 2 * tol) << "x + y, row " << i;
    }
    // The turned set mixes x and y: chi_x differs from the real set's where chi_x != chi_y.
    const auto& hot = real.chi.front();
    if (std::fabs(hot[2] - hot[3]) > 1e-4 * std::fabs(hot[2])) {
        EXPECT_GT(std::fabs(rot.chi.front()[2] - hot[2]), 1e-6 * std::fabs(hot[2]));
    }
}

}  // namespace

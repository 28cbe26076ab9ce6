// importcfpw90_test.cpp - the input window's three orbital-Hamiltonian imports offscreen:
// a round trip of random complex parameters through the menu item, the energy unit, the
// shared settings answer, the Slater integrals of WIEN2k, and every refusal leaving the
// table, group, backup and state word as they were.
#include <gtest/gtest.h>

#include <type_traits>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "session/heldinputs.h"
#include "session/session.h"
#include "core/logbook.h"
#include "core/tensorops.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/settings.h"
#include "support/restore.h"

namespace fs = std::filesystem;
using cd = std::complex<double>;

namespace {
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
double val(const QString& t) { return vb::Val(t.toStdString()); }

// The f-shell real orbitals of the headed layout (x(5x^2-3r^2)... in the order of the file)
// as rows of <orbital|3 m>, from their cos/sin m-phi forms.
std::vector<std::vector<cd>> headedOrbitals() {
    const double s = 1 / std::sqrt(2.0);
    std::vector<std::vector<cd>> U(7, std::vector<cd>(7));
    auto c = [&](int i, int m) { U[i][3 - m] = s; U[i][3 + m] = m % 2 ? -s : s; };
    auto sn = [&](int i, int m) { U[i][3 - m] = cd(0, s); U[i][3 + m] = cd(0, m % 2 ? s : -s); };
    c(0, 1); sn(1, 1); U[2][3] = 1; c(3, 3); sn(4, 3); c(5, 2); sn(6, 2);
    return U;
}

class Import : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // The energy unit the test sets goes back to what the test found.
    testsupport::Restore<std::remove_reference_t<decltype(input::energyUnitFactor)>> keptUnit{input::energyUnitFactor};
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(dir("RME"));
        fs::create_directories(dir("ruv"));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        input::energyUnitFactor = 1;
        w = new CFinputForm;
        w->Form_Load();
        w->backupcfp();
    }
    void TearDown() override {
        delete w;
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QString write(const std::string& name, const std::string& text) {
        std::ofstream(dir(name), std::ios::binary) << text;
        return QString::fromStdString(dir(name));
    }
    QAction* item(const char* name) {
        auto* a = w->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void runImport(const char* name, const QString& file, const std::string& settings) {
        dialogs.script.files.push_back(file);
        prompts.script.pushInput(settings);
        item(name)->trigger();
    }
    // The value of (k, q) in the table (column 3 or 4); NaN when the row is missing.
    double cell(int k, int q, int col) {
        for (int r = 1; r < w->Grid1->Rows(); ++r)
            if (val(w->Grid1->TextMatrix(r, 1)) == k && val(w->Grid1->TextMatrix(r, 2)) == q)
                return col < w->Grid1->Cols() ? val(w->Grid1->TextMatrix(r, col)) : 0;
        return NAN;
    }
    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};

// Random complex B(k, q) of an f shell (cm^-1, q >= 0) and the headed file of two atoms whose
// second atom carries them (eV, real-orbital basis). Line ends LF only.
struct Fixture {
    std::map<std::pair<int, int>, cd> B;
    std::string text;
};
Fixture randomFShell(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-900, 900);
    Fixture f;
    std::vector<std::vector<cd>> H(7, std::vector<cd>(7));
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            cd v = q == 0 ? cd(u(rng), 0) : cd(u(rng), u(rng));
            f.B[{k, q}] = v;
            for (int sgn : {1, -1}) {
                if (q == 0 && sgn < 0) break;
                cd b = sgn > 0 ? v : (q % 2 ? -1.0 : 1.0) * std::conj(v);
                DMatrix re, im;
                double norm;
                buildCkqMatrix(3, static_cast<Int16>(k), static_cast<Int16>(sgn * q), re, im, norm);
                for (int i = 0; i < 7; ++i)
                    for (int j = 0; j < 7; ++j) H[i][j] += b / 8065.73 * re(i + 1, j + 1);
            }
        }
    auto U = headedOrbitals();
    std::ostringstream o;
    o.precision(17);
    o << " written today\n 14\n 1\n 1\n";
    for (int i = 1; i <= 14; ++i)
        for (int j = 1; j <= 14; ++j) {
            cd v = 0;
            if (i > 7 && j > 7)
                for (int a = 0; a < 7; ++a)
                    for (int c = 0; c < 7; ++c) v += U[i - 8][a] * H[a][c] * std::conj(U[j - 8][c]);
            if (i == 1 && j == 1) v = 0.5;
            o << " 0 0 0 " << i << " " << j << " " << v.real() << " " << v.imag() << "\n";
        }
    f.text = o.str();
    return f;
}
}  // namespace

TEST_F(Import, HeadedFileOfTwoAtomsFillsTheTableWithTheSecondAtomsParameters) {
    auto fx = randomFShell(7);
    std::size_t filesBefore = std::distance(fs::directory_iterator(dir("")), fs::directory_iterator());
    runImport("mnuimportcfpw_new", write("ion_hr.dat", fx.text), "2 3 2");
    ASSERT_EQ(prompts.script.shown().size(), 1u) << prompts.script.shown().back().text;
    EXPECT_EQ(prompts.script.shown()[0].title, "Wannier 90 file settings");
    // The prompt says what it asks and shows the form of an answer.
    const std::string asked = prompts.script.shown()[0].text;
    EXPECT_EQ(asked.rfind("Give no. of atoms and orbital quantum no. for Wannier90 Hamiltonian matrix:", 0), 0u) << asked;
    EXPECT_NE(asked.find("e.g. \"1 3\""), std::string::npos) << asked;
    EXPECT_EQ(w->Grid1->Rows(), 16);   // 15 parameters with q >= 0
    for (auto& [kq, b] : fx.B) {
        EXPECT_NEAR(cell(kq.first, kq.second, 3), b.real(), 0.01) << kq.first << " " << kq.second;
        if (kq.second > 0) { EXPECT_NEAR(cell(kq.first, kq.second, 4), b.imag(), 0.01) << kq.first << " " << kq.second; }
    }
    for (int r = 1; r < w->Grid1->Rows(); ++r) EXPECT_EQ(val(w->Grid1->TextMatrix(r, 0)), r);
    EXPECT_TRUE(w->complexMode());
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 34);
    EXPECT_EQ(w->ptgpCombo->currentIndex(), 33);
    EXPECT_EQ(w->Tag(), "edit");   // adopted, not yet saved
    EXPECT_EQ(w->ruvTag(), "Wybourne");
    EXPECT_NE(log.book.text().find("and the chosen open-shell ion is #2"), std::string::npos);
    // The backup is the imported set; nothing was written beside the program.
    const auto imported = w->Grid1->texts();
    w->Grid1->setTextMatrix(1, 3, "1");
    w->recovercfp();
    EXPECT_EQ(w->Grid1->texts(), imported);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir("")), fs::directory_iterator()), filesBefore + 1);
    EXPECT_FALSE(fs::exists(dir("~temp_hr.txt")));
}

TEST_F(Import, MeVTablesAndTheSharedAnswerAndFile) {
    auto fx = randomFShell(11);
    input::energyUnitFactor = 8.06573;
    // The user's file in a folder of the user's (a file beside the program is never proposed).
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const QString f = user.filePath("a_hr.dat");
    std::ofstream(f.toStdString(), std::ios::binary) << fx.text;
    runImport("mnuimportcfpw_new", f, "2;3,2");
    for (auto& [kq, b] : fx.B) EXPECT_NEAR(cell(kq.first, kq.second, 3), b.real() / 8.06573, 0.01);
    // The next import proposes the previous answer and file, also for WIEN2k.
    dialogs.script.files.push_back("");
    item("mnuimporteece")->trigger();
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().proposed, f);
    EXPECT_EQ(dialogs.script.asked.back().title, "Derive Crystal Field Parameters from Wien2k scfeece file");
    prompts.script.clear();
    dialogs.script.files.push_back(f);
    prompts.script.pushInput(std::nullopt);
    item("mnuimporteece")->trigger();
    ASSERT_GE(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].proposed, "2;3,2");
    EXPECT_EQ(prompts.script.shown()[0].title, "Wien2k EECE file settings");
}

TEST_F(Import, BlockAndWien2kItemsRunEndToEnd) {
    // d shell: the m = 0 orbital alone at 1 eV, block layout with CR line ends.
    std::ostringstream b;
    b << "0    0    0\r";
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) b << (i == 5 && j == 5 ? " 1.0 0.0" : " 0.0 0.0");
        b << "\r";
    }
    w->Grid1->setRows(1);
    runImport("mnuimportcfpw90", write("b_hr.dat", b.str()), "1 2");
    EXPECT_EQ(w->Grid1->Rows(), 3);
    EXPECT_NEAR(cell(2, 0, 3), 8065.73, 0.01);
    EXPECT_NEAR(cell(4, 0, 3), 14518.31, 0.01);
    EXPECT_FALSE(w->complexMode());
    // WIEN2k, atom type 2 of a d shell: C(2)0 in Ry, Slater integrals of that type only.
    DMatrix c, ci;
    double norm;
    buildCkqMatrix(2, 2, 0, c, ci, norm);
    std::ostringstream e;
    e.precision(17);
    e << "  1 2 0.9 SLater integraL F^2L\n  2 2 0.5 SLater integraL F^2L\n  2 4 0.25 SLater integraL F^2L\n"
      << "  2 6 0.125 SLater integraL F^2L\n"
      << " ATOM      2 spin up   Potential real part\n";
    for (int i = 1; i <= 5; ++i) {
        e << " 1 2 3 4 5";
        for (int j = 1; j <= 5; ++j) e << " " << c(i, j) / 13.605693;
        e << "\n";
    }
    w->Combo1->setCurrentIndex(2);
    for (int j = 1; j <= 3; ++j) w->freeionpar[j]->setText("1");
    runImport("mnuimporteece", write("case.scfeece", e.str()), "2 2 5");
    EXPECT_NEAR(cell(2, 0, 3), 8065.73, 0.01);
    EXPECT_EQ(w->Grid1->Rows(), 2);
    const double cm = 13.605693 * 8065.73;
    EXPECT_NEAR(val(w->freeionpar[1]->text()), 0.5 * cm, 0.01);
    EXPECT_NEAR(val(w->freeionpar[2]->text()), 0.25 * cm, 0.01);
    EXPECT_EQ(val(w->freeionpar[3]->text()), 1);   // F^6 is no d-shell parameter
    EXPECT_EQ(w->Combo1->currentIndex(), 2);
    EXPECT_EQ(w->combo1Tag(), "2");
    EXPECT_EQ(log.book.text().find("open-shell ion"), std::string::npos);
}

TEST_F(Import, RefusalsLeaveTableGroupBackupAndStateAsTheyWere) {
    const auto backup = w->Grid1->texts();
    w->Grid1->setTextMatrix(1, 3, "123.5");
    w->setTag("edit");
    const auto table = w->Grid1->texts();
    const int group = heldInputs().curPtGroup.ptGroupNo, index = w->ptgpCombo->currentIndex();
    const bool cplx = w->complexMode();
    const QString conv = w->ruvTag();
    auto fx = randomFShell(3);
    std::string bad = fx.text, belowOne = fx.text;
    bad.replace(bad.find(" 0 0 0 1 2 "), 11, " 0 0 0 1 x ");
    belowOne.replace(belowOne.find(" 0 0 0 1 2 "), 11, " 0 0 0 1 0 ");
    // The record (9, 9) of the second atom, line 125, with a value no parameter cell holds.
    auto element99 = [&](const std::string& value) {
        std::string t = fx.text;
        const std::size_t p = t.find(" 0 0 0 9 9 ");
        t.replace(p, t.find('\n', p) - p, " 0 0 0 9 9 " + value + " 0");
        return t;
    };
    std::string zero = " hdr\n 7\n 1\n 1\n 0 0 0 1 1 0.2 0.0\n 0 0 0 2 2 0.2 0.0\n 0 0 0 3 3 0.2 0.0\n"
                       " 0 0 0 4 4 0.2 0.0\n 0 0 0 5 5 0.2 0.0\n 0 0 0 6 6 0.2 0.0\n 0 0 0 7 7 0.2 0.0\n";
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> answer;
        std::vector<platform::Answer> boxes;
        const char* reason;
    } cases[] = {
        {"Cancel at the settings", fx.text, std::nullopt, {}, "No settings"},
        {"one number", fx.text, "2", {}, "cannot be used"},
        {"no number", fx.text, "two f", {}, "cannot be used"},
        {"no atoms", fx.text, "0 3", {}, "cannot be used"},
        {"count differs", fx.text, "1 3", {}, "Wannier functions"},
        {"p shell", fx.text, "14 1", {}, "d and f shells"},
        {"No in the error box", belowOne, "2 3 2", {platform::Answer::No}, "abandoned"},
        {"Cancel in the error box", belowOne, "2 3 2", {platform::Answer::Cancel}, "abandoned"},
        {"nothing above the minimum", zero, "1 3", {}, "exceeds 0.001"},
        // A field that holds no number refuses the file at once, without the error box.
        {"an index x", bad, "2 3 2", {}, "f_hr.dat, line "},
        {"an element 1e308", element99("1e308"), "2 3 2", {},
         "f_hr.dat, line 125, the real part of an element: \"1e308\" lies outside"},
        {"an element nan", element99("nan"), "2 3 2", {}, "f_hr.dat, line 125, the real part of an element: \"nan\""},
        {"an element -inf", element99("-inf"), "2 3 2", {}, "f_hr.dat, line 125, the real part of an element: \"-inf\""},
        {"an element 1,5", element99("1,5"), "2 3 2", {}, "f_hr.dat, line 125, the real part of an element: \"1,5\""},
    };
    for (const auto& c : cases) {
        prompts.script.clear();
        for (auto a : c.boxes) prompts.script.pushAnswer(a);
        dialogs.script.files.push_back(write("f_hr.dat", c.file));
        prompts.script.pushInput(c.answer);
        item("mnuimportcfpw_new")->trigger();
        ASSERT_FALSE(prompts.script.shown().empty()) << c.what;
        if (c.boxes.empty()) {
            for (const auto& m : prompts.script.shown()) EXPECT_EQ(m.text.find("Still continue?"), std::string::npos) << c.what;
        }
        EXPECT_NE(prompts.script.shown().back().text.find(c.reason), std::string::npos)
            << c.what << ": " << prompts.script.shown().back().text;
        EXPECT_NE(prompts.script.shown().back().text.find("was not changed"), std::string::npos) << c.what;
        EXPECT_EQ(w->Grid1->texts(), table) << c.what;
        EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, group) << c.what;
        EXPECT_EQ(w->ptgpCombo->currentIndex(), index) << c.what;
        EXPECT_EQ(w->complexMode(), cplx) << c.what;
        EXPECT_EQ(w->ruvTag(), conv) << c.what;
        EXPECT_EQ(w->Tag(), "edit") << c.what;
    }
    // A folder is named as one.
    prompts.script.clear();
    dialogs.script.files.push_back(QString::fromStdString(dir("RME")));
    item("mnuimportcfpw_new")->trigger();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("it is a folder, not a file"), std::string::npos)
        << prompts.script.shown()[0].text;
    EXPECT_EQ(w->Grid1->texts(), table);
    // Cancel in the file dialog is silent.
    prompts.script.clear();
    dialogs.script.files.push_back("");
    item("mnuimportcfpw90")->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
    w->recovercfp();
    EXPECT_EQ(w->Grid1->texts(), backup);
}

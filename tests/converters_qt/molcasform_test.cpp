// molcasform_test.cpp - the MOLCAS window offscreen: one instance from the input window's
// Functions menu, a RASSCF log loaded and carried through the chain into the input window (in
// meV), the layout rule, the save proposals and a save that fails.
#include <gtest/gtest.h>

#include <type_traits>

#include <cstdlib>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "session/heldinputs.h"
#include "session/session.h"
#include "converters/qt/molcasform.h"
#include "core/logbook.h"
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

namespace {
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }

// A d^1 RASSCF log in pure atomic orbitals: t2g (d2-, d1-, d1+) at -4Dq, eg at +6Dq.
std::string dLog(double Dq) {
    const char* labels[] = {"d2-", "d1-", "d0 ", "d1+", "d2+"};
    const bool t2g[] = {true, true, false, true, false};
    std::ostringstream o;
    o << " MOLCAS\n    &RASSCF\n ++    Input file:\n   Ras2 = 5\n --\n      Cartesian coordinates in Angstrom:\n"
      << "      No.  Label\n        1   Ni1   0.0 0.0 0.0\n      Final state energies:\n";
    for (int r = 0; r < 5; ++r)
        o << "::    RASSCF root number  " << r + 1 << " Total energy:  " << std::fixed << std::setprecision(8)
          << -1500.0 + (t2g[r] ? -4 : 6) * Dq / 219474.63137 << "\n";
    o << "\n      MOLECULAR ORBITALS FOR SYMMETRY SPECIES 1: a\n      ORBITAL ENERGIES AND OCCUPATION NUMBERS WITH THEIR\n"
      << "      COEFFICIENTS\n";
    for (int r = 0; r < 5; ++r)
        o << "  " << r + 1 << "      -0.50000      0.20000          " << 20 + r << " Ni1   3" << labels[r]
          << "(100.00)   40 O2    2pz (  0.00)   41 O2    2py (  0.00)   42 O2    2px (  0.00)\n";
    o << "  --\n      Von Neumann Entropy (Root  1) =  0.00000\n";
    for (int b = 1; b <= 5; ++b) {
        o << "      conf/sym  11111     Coeff  Weight\n";
        for (int c = 1; c <= 5; ++c) o << "             " << c << "  u0000   " << (c == b ? "1.00000" : "0.00000") << "  0.0\n";
    }
    return o.str();
}

class MolcasWindow : public ::testing::Test {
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
        w = CFinputForm::instance();
        w->Form_Load();
    }
    void TearDown() override {
        if (MolcasForm::exists()) delete MolcasForm::instance();
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};
}  // namespace

TEST_F(MolcasWindow, OpensOnceAndCarriesALogIntoTheInputWindowInMeV) {
    auto* item = w->findChild<QAction*>("mnufunctionmolcas");
    ASSERT_NE(item, nullptr);
    item->trigger();
    MolcasForm* m = MolcasForm::instance();
    item->trigger();
    EXPECT_EQ(MolcasForm::instance(), m);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->windowTitle(), "Molcas for RUV");
    // The window's own items and the tool windows' common family.
    QStringList captions;
    for (QAction* a : m->findChildren<QAction*>()) captions << a->text();
    for (const char* c : {"&Load Input File", "&New...", "Save &Input", "&Save Output", "E&xit", "&Copy", "&Paste",
                          "Basic Info and Energies", "Crystal Field Parameters", "&Energies", "&f orbital", "F&onts"})
        EXPECT_TRUE(captions.contains(c)) << c;

    const double Dq = 1200;
    std::ofstream(dir("ni.log"), std::ios::binary) << dLog(Dq);
    dialogs.script.files.push_back(QString::fromStdString(dir("ni.log")));
    m->findChild<QAction*>("form2loadfile")->trigger();
    EXPECT_EQ(m->windowTitle().toStdString(), "Molcas - " + dir("ni.log"));
    EXPECT_EQ(m->OSroot->text(), "5");
    EXPECT_EQ(m->OStotalNorbits->text(), "5");
    EXPECT_FALSE(m->forbitCheck->isChecked());
    EXPECT_TRUE(m->dOrbitCheck->isChecked());
    EXPECT_EQ(m->OSLabel->text(), "Ni1");
    EXPECT_TRUE(m->OutputRTbox->toPlainText().startsWith("Root#   Energy/Hartree"));
    EXPECT_TRUE(m->findChild<QAction*>("mnuoptionrecoverEnergies")->isEnabled());
    EXPECT_FALSE(m->mnufunctioncfp->isEnabled());

    input::energyUnitFactor = 8.06573;   // meV
    m->session.dshellpqn = "3";
    m->mnugenerateRootwf_Click();
    m->mnugenerateMO_Click();
    m->mnufunctioncombinemolcas_Click();
    EXPECT_TRUE(m->mnufunctioncfp->isEnabled());
    prompts.script.pushInput("3");
    prompts.script.pushInput("0.2");
    m->mnufunctioncfp->trigger();
    // B40 = 21 Dq and B44 = sqrt(5/14) B40 in cm^-1, shown in meV.
    ASSERT_EQ(w->Grid1->Rows(), 3) << log.book.text();
    const double dq = Dq;   // 10Dq is resolved to 1e-8 Hartree in the log
    EXPECT_NEAR(vb::Val(w->Grid1->TextMatrix(1, 3).toStdString()), 21 * dq / 8.06573, 0.01);
    EXPECT_NEAR(vb::Val(w->Grid1->TextMatrix(2, 3).toStdString()), std::sqrt(5.0 / 14) * 21 * dq / 8.06573, 0.01);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 34);
    EXPECT_EQ(w->Tag(), "edit");   // adopted, not yet saved
    EXPECT_FALSE(w->complexMode());
    const auto adopted = w->Grid1->texts();
    w->Grid1->setTextMatrix(1, 3, "0");
    w->recovercfp();
    EXPECT_EQ(w->Grid1->texts(), adopted);

    // Save Output proposes the slot's name beside the log; a failed save is not "saved".
    m->reshow(1);
    dialogs.script.files.push_back(QString::fromStdString(dir("no/such/folder/x.dat")));
    EXPECT_FALSE(m->savertfbox(m->OutputRTbox, ".dat", "Save Output to file"));
    EXPECT_EQ(dialogs.script.asked.back().title, "Save Molcas output energies");
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), dir("ni_energy.dat"));
    EXPECT_NE(m->session.windowTag, "saved");
    EXPECT_EQ(m->session.outputTag, "0");
    dialogs.script.files.push_back(QString::fromStdString(dir("ni_energy.dat")));
    EXPECT_TRUE(m->savertfbox(m->OutputRTbox, ".dat", "Save Output to file"));
    EXPECT_EQ(m->session.windowTag, "saved");
    std::ifstream saved(dir("ni_energy.dat"), std::ios::binary);
    std::ostringstream bytes;
    bytes << saved.rdbuf();
    EXPECT_EQ(bytes.str(), m->session.outputslots[1]);
    // The label beside the orbital list is not covered by it, and each word of it fits.
    EXPECT_FALSE(m->Label6->geometry().intersects(m->MOindices->geometry()));
    for (const QString& w : m->Label6->text().split(' '))
        EXPECT_LE(QFontMetrics(m->Label6->font()).horizontalAdvance(w), m->Label6->width()) << w.toStdString();
    // A picture to look at, on request: TESSALIN_SCREENSHOT_DIR=/some/folder.
    if (const char* shots = std::getenv("TESSALIN_SCREENSHOT_DIR"))
        m->grab().save(QString::fromUtf8(shots) + "/molcas.png");
}

TEST_F(MolcasWindow, ShrinkingGrowsBackToTheFrameAndTwoOutputHeights) {
    MolcasForm* m = MolcasForm::instance();
    m->show();
    QApplication::processEvents();
    const int margin = 7;
    m->resize(200, 150);
    QApplication::processEvents();
    const QSize inner = m->centralWidget()->size();
    EXPECT_EQ(inner.width(), m->FrameOpenShellAtom->width() + 2 * margin);
    EXPECT_EQ(inner.height(), 2 * m->OutputRTbox->height() + m->FrameOpenShellAtom->height() + 4 * margin);
    EXPECT_EQ(m->inputRTbox->height(), m->OutputRTbox->height());
    // A large window gives the input box all the height left.
    m->resize(1000, 900);
    QApplication::processEvents();
    const QSize big = m->centralWidget()->size();
    EXPECT_EQ(m->inputRTbox->height(), big.height() - m->FrameOpenShellAtom->height() - m->OutputRTbox->height() - 4 * margin);
    EXPECT_EQ(m->OutputRTbox->y(), m->FrameOpenShellAtom->y() + m->FrameOpenShellAtom->height() + margin);
    EXPECT_EQ(m->inputRTbox->width(), big.width() - 2 * margin);
    // Ticking "d orbital" again ticks "s orbital" with its message.
    m->dOrbitCheck->setChecked(false);
    m->dOrbitCheck_Click();
    m->dOrbitCheck->setChecked(true);
    m->dOrbitCheck_Click();
    EXPECT_TRUE(m->sOrbitCheck->isChecked());
    EXPECT_EQ(m->OStotalNorbits->text(), "13");
    EXPECT_EQ(prompts.script.shown().back().title, "Important Message for d orbital");
}

// A fresh window uses the numbers of roots and orbitals its boxes show: energies pasted into the
// output box and Generate > Energy Matrix give the diagonal of those energies.
TEST_F(MolcasWindow, AFreshWindowUsesTheCountsItsBoxesShow) {
    MolcasForm* m = MolcasForm::instance();
    ASSERT_EQ(m->OSroot->text(), "13");
    ASSERT_EQ(m->OStotalNorbits->text(), "12");
    EXPECT_EQ(m->session.mcNroots, 13);
    EXPECT_EQ(m->session.mcNorbits, 12);
    QString pasted = "Root#   Energy";
    for (int i = 1; i <= 13; ++i) pasted += QString("\n%1 %2").arg(i).arg(100 * (i - 1));
    m->OutputRTbox->setPlainText(pasted);
    m->OutputRTbox->document()->setModified(true);
    prompts.script.clear();
    m->mnugenerateEmatrix_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
    const QStringList rows = m->OutputRTbox->toPlainText().split('\n', Qt::SkipEmptyParts);
    // One row per orbital: the f block's seven, then the d block's five, each row its block wide.
    ASSERT_EQ(rows.size(), 12);
    for (int r = 0; r < 12; ++r) {
        const int width = r < 7 ? 7 : 5, diagonal = r < 7 ? r : r - 7;
        const QStringList cells = rows[r].split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(cells.size(), width) << r;
        for (int c = 0; c < width; ++c)
            EXPECT_DOUBLE_EQ(cells[c].toDouble(), c == diagonal ? 100.0 * r : 0.0) << r << "," << c;
    }
}

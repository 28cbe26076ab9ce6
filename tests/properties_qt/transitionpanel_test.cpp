// The transition panel of the state properties window offscreen, on default.par: the views and
// their layouts, the state boxes, the unit switches, Clear, the magnetic-dipole table and its
// line sums after a crystal-field fit run, the electric-quadrupole dialogue, the Judd-Ofelt
// table and fit after a free-ion fit run, and the tables saved through the window.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/model/inputshared.h"
#include "calc/qt/inputwindowlink.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"
#include "properties/intensities/panelrules.h"
#include "properties/intensities/rates.h"
#include "properties/intensities/transitionrun.h"
#include "properties/qt/showvector.h"
#include "properties/qt/transitionpanel.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;
using intensities::TransitionRun;


namespace {

using guitest::findAction;

double cell(FlexGrid* g, int r, int c) { return vb::Val(g->TextMatrix(r, c).toStdString()); }
std::string text(FlexGrid* g, int r, int c) { return g->TextMatrix(r, c).toStdString(); }

std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PanelRoad : public guitest::DefaultParTest {
protected:
    // The spreadsheet switch the test sets goes back to what the test found.
    testsupport::Restore<Int16> keptExcel{shell::excelAvailable};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        installPropertiesWindows();
        loadDefaultPar();
    }
    void TearDown() override {
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
    // Runs the fit menu item and returns the state window's panel.
    transitionpanel* fitRun(const char* item) {
        QAction* fit = findAction(main->runMenu(), item);
        if (!fit) return nullptr;
        fit->trigger();
        if (!showvector::exists()) return nullptr;
        sv = showvector::instance();
        return sv->findChild<transitionpanel*>();
    }
    showvector* sv = nullptr;
};

TEST_F(PanelRoad, CrystalFieldRunMagneticDipoleTableLineSumsAndSave) {
    transitionpanel* p = fitRun("mnufitrealcf");
    ASSERT_NE(p, nullptr);
    ASSERT_GT(calcRun().nstates(), 20);
    ASSERT_FALSE(isFreeIonRunType(calcRun()));
    // Hidden at load, both layouts built.
    EXPECT_TRUE(sv->Frame2MD->isHidden());
    EXPECT_EQ(p->Grid3->Cols(), 7);
    EXPECT_EQ(p->grid3ED->Cols(), 13);
    EXPECT_EQ(p->omega->text(), "Judd-Ofelt Omega(k)");
    EXPECT_EQ(p->ipolar(), -1);

    // Before a view is shown the run button calculates nothing.
    p->Command_mdcalculate_Click();
    EXPECT_TRUE(p->Grid3->TextMatrix(1, 0).isEmpty());
    // Calculate MD with the view off opens the view only.
    p->mnucalculateMD_Click();
    EXPECT_TRUE(sv->mnushowmd->isChecked());
    EXPECT_EQ(sv->frame2Tag, "MD");
    EXPECT_FALSE(sv->Frame2MD->isHidden());
    EXPECT_TRUE(sv->CheckshowMD->isChecked());
    EXPECT_TRUE(sv->CheckEQ->isHidden());   // no EQ after crystal-field runs
    EXPECT_EQ(p->ipolar(), 2);
    EXPECT_EQ(sv->mdcalctotal->text(), "MD Calculation");
    EXPECT_TRUE(p->Grid3->TextMatrix(1, 0).isEmpty());
    EXPECT_EQ(text(p->Grid3, 0, 6), "W/s^-1\r\nT=0K");

    // State boxes.
    struct Box {
        QLineEdit* box;
        const char* typed;
        std::string shown;
    } boxes[] = {
        {p->initialstatenumber, "0", "1"},        {p->initialstatenumber, "-3", "1"},
        {p->initialstatenumber, "ab", "1"},       {p->initialstatenumber, "2.5", "2.5"},
        {p->initialstatenumber, "99999", "1"},    {p->initialstatenumber, "9999", std::to_string(calcRun().nstates())},
        {p->initialstatenumber2, "ab", std::to_string(calcRun().nstates())},
    };
    for (const Box& b : boxes) {
        b.box->setText(b.typed);
        EXPECT_EQ(b.box->text().toStdString(), b.shown) << b.typed;
    }
    p->initialstatenumber->setText("2.5");
    const std::string label2 = vb::RTrim(calcRun().Jmultiplets(calcRun().levelrecords(2).comps[1].imultiplet).label);
    EXPECT_EQ(p->initialstateLabel->text().toStdString().rfind(label2 + " ", 0), 0u);
    EXPECT_NE(p->initialstateLabel->text().indexOf("@"), -1);

    // The table from state 5 (a Kramers doublet of Nd3+) over all levels, index 1.6.
    ASSERT_EQ(calcRun().levelrecords(5).ndeg, 2);
    p->sellmeierinput->setText("1.6");
    p->sellmeierinput_Commit();
    EXPECT_EQ(p->indexModel().count, 1);
    p->initialstatenumber->setText("5");
    p->initialstatenumber2->setText("");
    p->Command_mdcalculate_Click();
    const TransitionRun run = TransitionRun::fromLastRun(calcRun());
    int levels = 0;
    for (int f = 1; f <= calcRun().nstates(); f += std::max<int>(1, calcRun().levelrecords(f).ndeg)) ++levels;
    ASSERT_EQ(p->Grid3->Rows(), levels + 1);
    EXPECT_EQ(text(p->Grid3, 1, 1), "1");
    EXPECT_EQ(text(p->Grid3, 2, 1), std::to_string(1 + calcRun().levelrecords(1).ndeg));
    EXPECT_EQ(text(p->Grid3, 0, 0).rfind("State@Energy:\n", 0), 0u);
    // Levels below the initial one are emission lines; the initial level is its own row.
    EXPECT_EQ(text(p->Grid3, 1, 0).substr(0, 1), "*");
    EXPECT_EQ(text(p->Grid3, 3, 1), "5");
    EXPECT_EQ(text(p->Grid3, 3, 4), "-");
    EXPECT_NE(text(p->Grid3, 4, 0).substr(0, 1), "*");
    // S(MD) of each row is 100 times the level sum of the squared elements (muB 9.273).
    for (int r = 1; r <= 6; ++r) {
        const int f = static_cast<int>(cell(p->Grid3, r, 1));
        EXPECT_NEAR(cell(p->Grid3, r, 5), 100 * run.EvaluateMDdeg(5, f, 2), 1e-4 + 1e-4 * cell(p->Grid3, r, 5)) << r;
    }

    // Wavelength and wavenumber: two double clicks return the values.
    const double lambda4 = cell(p->Grid3, 4, 4);
    p->Grid3->setCurrent(4, 4);
    p->Grid3_DblClick();
    EXPECT_EQ(text(p->Grid3, 0, 4), "k/cm^-1");
    const double sigma4 = std::fabs(calcRun().levelrecords(7).energy - calcRun().levelrecords(5).energy) * calcRun().energyUnitFactor();
    EXPECT_NEAR(cell(p->Grid3, 4, 4), sigma4, 1e-3 * sigma4);
    EXPECT_NEAR(cell(p->Grid3, 4, 4) * lambda4, 1e7, 1e7 * 1e-6);
    p->Grid3_DblClick();
    EXPECT_EQ(p->Grid3->TextMatrix(0, 4), QString::fromUtf8("\xCE\xBB/nm"));
    EXPECT_NEAR(cell(p->Grid3, 4, 4), lambda4, 1e-3);
    // S to D with n (absorption), n^3 (emission) and g = 2, and back.
    const double s1 = cell(p->Grid3, 1, 5), s4 = cell(p->Grid3, 4, 5);
    p->Grid3->setCurrent(1, 5);
    p->Grid3_DblClick();
    EXPECT_EQ(p->mdShowDipoleStrength, 1);
    EXPECT_EQ(text(p->Grid3, 0, 5), "D(MD) /E-8*D^2");
    EXPECT_NEAR(cell(p->Grid3, 1, 5), s1 * 1.6 * 1.6 * 1.6 / 2, 1e-3 + 1e-4 * s1);
    EXPECT_NEAR(cell(p->Grid3, 4, 5), s4 * 1.6 / 2, 1e-3 + 1e-4 * s4);
    p->Grid3_DblClick();
    EXPECT_EQ(p->mdShowDipoleStrength, 0);
    EXPECT_EQ(text(p->Grid3, 0, 5), "S(MD) /E-8*D^2");
    EXPECT_NEAR(cell(p->Grid3, 1, 5), s1, 1e-3 + 1e-4 * s1);
    // The W column opens the temperature prompt.
    prompts.script.pushInput(std::string("300"));
    p->Grid3->setCurrent(1, 6);
    p->Grid3_DblClick();
    EXPECT_EQ(p->transitionTemperature, 300);
    EXPECT_EQ(text(p->Grid3, 0, 6), "W/s^-1 (T=300K)");
    // Typing in a cell: 5, Backspace, 7; Ctrl+Enter empties it.
    p->Grid3->setCurrent(2, 1);
    for (int code : {10, int('5'), 8, int('7')}) p->Grid3_KeyPress(code);
    EXPECT_EQ(text(p->Grid3, 2, 1), "7");
    int lf = 10;
    p->Grid3_KeyPress(lf);
    EXPECT_EQ(text(p->Grid3, 2, 1), "");
    // Keys outside ASCII, the invisible ones too, reach the cell as typed (they were dropped).
    {
        const QString typed = QString::fromUtf8("\u2212" "5\u00A0" "\u200B" "\u00AD" "\uFEFF" "\uFF19");
        for (QChar ch : typed) {
            QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? ch.toUpper().unicode() : 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(p->Grid3, &press);
        }
        EXPECT_EQ(p->Grid3->TextMatrix(2, 1), typed);
        p->Grid3_KeyPress(lf);
    }
    // Clicking a cell shows its text in the status box.
    p->Grid3->setCurrent(1, 0);
    p->Grid3_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), p->Grid3->TextMatrix(1, 0));

    // Clear: 20 empty rows, the view stays.
    p->Cmdmdclear_Click();
    EXPECT_EQ(p->Grid3->Rows(), 20);
    EXPECT_TRUE(p->Grid3->TextMatrix(1, 1).isEmpty());
    EXPECT_EQ(sv->mdcalctotal->text(), "Results cleared");
    EXPECT_EQ(sv->mdcalctotal->toolTip(), "MDresults cleared");
    EXPECT_TRUE(sv->mnushowmd->isChecked());

    // Line sums over the doublet at state 5 (last-state box 10): states 5 and 6, divided by 2.
    p->transitionTemperature = 0;
    p->Command_mdcalculate_Click();
    p->initialstatenumber2->setText("10");
    p->command_mdcalcj_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "MD Lines Calculation");
    const int rows1 = p->Grid3->Rows();
    EXPECT_EQ(p->Grid3->TextMatrix(rows1 - 1, 0), "Subtotal");
    const double cF = intensities::kOscillatorFactor;
    double total2 = 0;
    for (int r = 1; r < rows1 - 1; ++r) {
        const int f = static_cast<int>(cell(p->Grid3, r, 1));
        const double sg = std::fabs(calcRun().levelrecords(f).energy - calcRun().levelrecords(5).energy) * calcRun().energyUnitFactor();
        const double N = calcRun().levelrecords(f).energy < calcRun().levelrecords(5).energy ? 1.6 * 1.6 * 1.6 : 1.6;
        double fexp = 0;
        for (int i : {5, 6}) {
            const double si = std::fabs(calcRun().levelrecords(f).energy - calcRun().levelrecords(i).energy) * calcRun().energyUnitFactor();
            fexp += N * run.EvaluateMD(i, f, 2) * si * cF / 2;
        }
        (void)sg;
        EXPECT_NEAR(cell(p->Grid3, r, 2), fexp, 1e-5 + 1e-4 * fexp) << r;
        total2 += fexp;
    }
    EXPECT_NEAR(cell(p->Grid3, rows1 - 1, 2), total2, 1e-4 + 1e-4 * total2);
    EXPECT_TRUE(p->Grid3->TextMatrix(rows1 - 1, 4).isEmpty());
    // The initial level's own row: its partner differs by rounding only, no wavelength.
    EXPECT_EQ(text(p->Grid3, 3, 4), "-");
    // A second run keeps one subtotal row with the same sums.
    const QString sub = p->Grid3->TextMatrix(rows1 - 1, 2);
    p->command_mdcalcj_Click();
    EXPECT_EQ(p->Grid3->Rows(), rows1);
    EXPECT_EQ(p->Grid3->TextMatrix(rows1 - 1, 2), sub);

    if (const char* shot = std::getenv("TESSALIN_SHOT_DIR")) sv->grab().save(QString(shot) + "/transition_md.png");
    // Save MD through the window and read it back.
    const QString out = tmp.filePath("nd_MD.txt");
    dialogs.script.files.push_back(out);
    sv->Cmdsavemd_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "Results saved");
    EXPECT_EQ(sv->mdcalctotal->toolTip(), "MDresults saved");
    const std::string saved = readAll(out);
    EXPECT_NE(saved.find(" - MD calculations: "), std::string::npos);
    EXPECT_NE(saved.find("Sellmeier Coeffs            1.6\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Subtotal"), std::string::npos);
    EXPECT_NE(saved.find(text(p->Grid3, 1, 0)), std::string::npos);

    // As a workbook: the table's numbers are number cells with their own digits (the table's
    // texts carry alignment blanks and exponents like "2.2753E5"), its texts without blanks.
    shell::excelAvailable = 1;
    const QString book = tmp.filePath("nd_MD.xlsx");
    dialogs.script.files.push_back(book);
    sv->Cmdsavemd_Click();
    platform::xlsx::Cells cells;
    platform::xlsx::Kinds kinds;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.toStdString(), cells, &kinds), "");
    const std::size_t first = 2;  // the table's captions: row 3, below the header and the index line
    ASSERT_GE(cells.size(), first + static_cast<std::size_t>(p->Grid3->Rows()));
    int numbers = 0, padded = 0;
    for (int r = 1; r < p->Grid3->Rows(); ++r) {
        for (int c = 0; c < p->Grid3->Cols(); ++c) {
            const std::string shown = text(p->Grid3, r, c);
            const std::string trimmed = vb::Trim(shown);
            const std::string& got = cells[first + r][static_cast<std::size_t>(c)];
            EXPECT_EQ(got, trimmed) << "row " << r << " column " << c;
            double v = 0;
            std::string format;
            if (!platform::xlsx::numberCell(trimmed, v, format)) {
                EXPECT_NE(kinds[first + r][static_cast<std::size_t>(c)], platform::xlsx::CellKind::Number) << shown;
                continue;
            }
            ++numbers;
            padded += shown != trimmed;
            EXPECT_EQ(kinds[first + r][static_cast<std::size_t>(c)], platform::xlsx::CellKind::Number)
                << "row " << r << " column " << c << ": \"" << shown << "\"";
        }
        // f(MD), A(MD) and S(MD) of every level row are numbers
        if (text(p->Grid3, r, 0).empty() || vb::Trim(text(p->Grid3, r, 5)) == "-") continue;
        for (int c : {2, 3, 5})
            EXPECT_EQ(kinds[first + r][static_cast<std::size_t>(c)], platform::xlsx::CellKind::Number)
                << "row " << r << " column " << c << ": \"" << text(p->Grid3, r, c) << "\"";
    }
    EXPECT_GT(numbers, 3 * (p->Grid3->Rows() - 2));
    EXPECT_GT(padded, 0) << "the table aligns its numbers with blanks";
    for (const auto& row : cells)
        for (const std::string& t : row)
            EXPECT_TRUE(t.empty() || (t.front() != ' ' && t.back() != ' ')) << "\"" << t << "\"";
    shell::excelAvailable = 0;

    // Print MD through the window (to a PDF); ED does not print while the MD table is shown.
    const QString pdf = tmp.filePath("md.pdf");
    dialogs.script.printToPdf.push_back(pdf);
    sv->printresultsText(3);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    const QString none = tmp.filePath("ed.pdf");
    dialogs.script.printToPdf.push_back(none);
    sv->printresultsText(2);
    EXPECT_FALSE(QFileInfo::exists(none));
    dialogs.script.printToPdf.clear();

    // Hiding the view returns the window to its base size.
    sv->mnushowmd->trigger();
    EXPECT_FALSE(sv->mnushowmd->isChecked());
    EXPECT_TRUE(sv->Frame2MD->isHidden());
    EXPECT_EQ(sv->frame2Tag, "MD");
}

// The caption of the last state shows its whole text (label, irrep, "@" and the energy with one
// or two decimals), for the highest level of the run too; the initial state's caption reads alike.
TEST_F(PanelRoad, LastStateCaptionShowsItsWholeText) {
    transitionpanel* p = fitRun("mnufitrealcf");
    ASSERT_NE(p, nullptr);
    p->mnucalculateMD_Click();
    ASSERT_FALSE(sv->Frame2MD->isHidden());
    const int n = calcRun().nstates();
    ASSERT_GT(n, 20);
    for (int state : {1, n / 2, n}) {
        SCOPED_TRACE(state);
        // The energy as "####0.0#" gives it: two decimals, the second dropped when it is 0.
        QString energy = QString::number(calcRun().levelrecords(state).energy - calcRun().eref, 'f', 2);
        if (energy.endsWith('0')) energy.chop(1);
        for (auto [box, label] : {std::pair{p->initialstatenumber, p->initialstateLabel},
                                  std::pair{p->initialstatenumber2, p->initialstateLabel2}}) {
            box->setText(QString::number(state));
            const QString caption = label->text();
            EXPECT_TRUE(caption.endsWith("@" + energy)) << caption.toStdString() << " for " << energy.toStdString();
            if (label == p->initialstateLabel2) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(caption), label->width())
                    << caption.toStdString() << " cut at " << label->width() << " px";
            }
        }
    }
}

TEST_F(PanelRoad, FreeIonRunQuadrupoleJuddOfeltTableFitAndSave) {
    transitionpanel* p = fitRun("mnufitfreeion");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(isFreeIonRunType(calcRun()));
    ASSERT_GT(calcRun().nstates(), 10);
    sv->mnushowmd->trigger();
    EXPECT_FALSE(sv->CheckEQ->isHidden());
    // Five replies of which three are not numbers and two are 0 and -1: three warnings, box cleared.
    for (const char* a : {"x", "", "0", "-1", "abc"}) prompts.script.pushInput(std::string(a));
    sv->CheckEQ->setChecked(true);
    int warnings = 0;
    for (const auto& s : prompts.script.shown())
        if (!s.isInput && s.title == "Incorrect input for Radial Integral r^2") ++warnings;
    EXPECT_EQ(warnings, 3);
    // The question names the ion of the input window (Nd3+:LaF3) and offers its default.
    ASSERT_TRUE(prompts.script.shown().front().isInput);
    EXPECT_EQ(prompts.script.shown().front().proposed, "1.01");
    EXPECT_EQ(prompts.script.shown().front().text.rfind("Give Radial Integral r^2 (in a.u.) for Nd3+ to do EQ calculation (", 0), 0u);
    EXPECT_EQ(prompts.script.shown().front().title, "Radial Integral r^2 for EQ calculation ");
    EXPECT_FALSE(sv->CheckEQ->isChecked());
    EXPECT_EQ(p->Grid3->Cols(), 7);
    // Cancel ends the dialogue at once: one question, no warning, the box unticked.
    prompts.script.clear();
    prompts.script.pushInput(std::nullopt);
    sv->CheckEQ->setChecked(true);
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_FALSE(sv->CheckEQ->isChecked());
    EXPECT_EQ(p->Grid3->Cols(), 7);
    // A positive reply at once: 9 columns.
    prompts.script.clear();
    prompts.script.pushInput(std::string("0.65"));
    sv->CheckEQ->setChecked(true);
    EXPECT_EQ(p->eqRadialIntegral, 0.65);
    EXPECT_EQ(p->Grid3->Cols(), 9);
    EXPECT_EQ(text(p->Grid3, 0, 8), "W/s^-1\r\nT=0K");
    // The free-ion table from the ground multiplet: no row for itself, rows above 1e-7 only.
    p->initialstatenumber->setText("1");
    p->initialstatenumber2->setText(std::to_string(calcRun().nstates()).c_str());
    p->Command_mdcalculate_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "MD and EQ Calculation");
    for (int r = 1; r < p->Grid3->Rows(); ++r) EXPECT_NE(text(p->Grid3, r, 1), "1");
    EXPECT_GT(p->Grid3->Rows(), 2);
    sv->CheckEQ->setChecked(false);
    EXPECT_EQ(p->Grid3->Cols(), 7);

    // The electric-dipole view: 13 columns, the Omega inputs.
    sv->mnushowED->trigger();
    EXPECT_EQ(sv->frame2Tag, "ED");
    EXPECT_FALSE(sv->mnushowmd->isChecked());
    EXPECT_EQ(p->grid3ED->Cols(), 13);
    EXPECT_FALSE(p->omegainput->isHidden());
    EXPECT_LT(p->grid3ED->ColWidth(6), 15);   // the measured column is hidden
    p->omegainput->setText("2.31(5) 3.12(8) 1.05(3)");
    EXPECT_DOUBLE_EQ(p->joOmega[1], 2.31);
    EXPECT_DOUBLE_EQ(p->joOmega[2], 3.12);
    EXPECT_DOUBLE_EQ(p->joOmega[3], 1.05);
    // From 4F3/2 over the lowest multiplets.
    int f32 = 0;
    for (int s = 1; s <= calcRun().nstates(); ++s)
        if (vb::RTrim(calcRun().Jmultiplets(calcRun().levelrecords(s).comps[1].imultiplet).label) == "4F3/2") f32 = s;
    ASSERT_GT(f32, 1);
    p->initialstatenumber->setText(std::to_string(f32).c_str());
    p->initialstatenumber2->setText(std::to_string(f32 + 2).c_str());
    p->Command_mdcalculate_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "ED Calculation");
    double beta = 0;
    int own = 0;
    for (int r = 1; r <= f32 + 2; ++r) {
        EXPECT_EQ(cell(p->grid3ED, r, 1), r);
        // S = sum Omega(k) U(k)^2 of the row.
        const double S = 2.31 * cell(p->grid3ED, r, 2) + 3.12 * cell(p->grid3ED, r, 3) + 1.05 * cell(p->grid3ED, r, 4);
        EXPECT_NEAR(cell(p->grid3ED, r, 5), S, 2e-3 + 1e-3 * S) << r;
        if (r < f32) {
            EXPECT_EQ(text(p->grid3ED, r, 0).substr(0, 1), "*");
            beta += cell(p->grid3ED, r, 11);
        }
        if (r == f32) own = r;
    }
    ASSERT_EQ(own, f32);
    EXPECT_NEAR(beta, 1.0, 0.01);
    EXPECT_EQ(text(p->grid3ED, f32, 11), "--");
    EXPECT_EQ(text(p->grid3ED, f32, 7), "--");
    const double Atot = cell(p->grid3ED, f32, 8) + cell(p->grid3ED, f32, 9);
    EXPECT_NEAR(cell(p->grid3ED, f32, 10), 1000 / Atot, 1e-3 * 1000 / Atot);

    // The measured column shows and hides.
    sv->mnumeasureSED->trigger();
    EXPECT_TRUE(sv->mnumeasureSED->isChecked());
    EXPECT_GT(p->grid3ED->ColWidth(6), 15);
    sv->mnurun_Click();   // the Run menu opens
    // The emission lines of 4F3/2 all have U(2) = 0: the normal matrix is singular, the fit
    // says so and keeps Omega.
    for (int r = 1; r < f32; ++r) p->grid3ED->setTextMatrix(r, 6, QString::number(r));
    prompts.script.clear();
    sv->mnufitJOP->trigger();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Critical error in fitting Judd-Ofelt parameters");
    EXPECT_EQ(p->omegainput->text(), "2.31(5) 3.12(8) 1.05(3)");
    EXPECT_DOUBLE_EQ(p->joOmega[1], 2.31);
    // Absorption from the ground multiplet: S(ED) meas. typed from chosen Omega comes back.
    for (int r = 1; r < p->grid3ED->Rows(); ++r) p->grid3ED->setTextMatrix(r, 6, QString());
    p->initialstatenumber->setText("1");
    p->initialstatenumber2->setText("16");
    p->CalculateED();
    const double om[3] = {1.5, 4.25, 3.75};
    int measured = 0;
    for (int r = 2; r <= 16; ++r) {
        const double S = om[0] * cell(p->grid3ED, r, 2) + om[1] * cell(p->grid3ED, r, 3) + om[2] * cell(p->grid3ED, r, 4);
        if (S <= 0) continue;
        p->grid3ED->setTextMatrix(r, 6, QString::number(S, 'g', 15));
        ++measured;
    }
    ASSERT_GE(measured, 5);
    std::string logged;
    {
        ScopedMemoryLogBook book;
        sv->mnufitJOP->trigger();
        logged = book.book.text();
    }
    EXPECT_EQ(p->omegainput->text().toStdString(), "1.500 4.250 3.750");   // exact: no uncertainties
    EXPECT_NEAR(p->joOmega[1], 1.5, 1e-9);
    EXPECT_NEAR(p->joOmega[2], 4.25, 1e-9);
    EXPECT_NEAR(p->joOmega[3], 3.75, 1e-9);
    EXPECT_NE(logged.find("Correlation matrix and values of Judd-Ofelt parameters (1E-20 cm^2) for "), std::string::npos);
    EXPECT_NE(logged.find("Omega4:  "), std::string::npos);
    // Two measured rows fit nothing.
    for (int r = 3; r < p->grid3ED->Rows(); ++r) p->grid3ED->setTextMatrix(r, 6, QString());
    p->omegainput->setText("1 1 1");
    prompts.script.clear();
    p->fitJOP();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(p->omegainput->text(), "1 1 1");

    // Save ED and read it back.
    const QString out = tmp.filePath("nd_ED.txt");
    dialogs.script.files.push_back(out);
    sv->Cmdsavemd_Click();
    EXPECT_EQ(sv->mdcalctotal->toolTip(), "EDresults saved");
    const std::string saved = readAll(out);
    EXPECT_NE(saved.find("Judd-Ofelt Omega(k)         1 1 1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("S(ED) meas."), std::string::npos);
    EXPECT_NE(saved.find(" - ED calculations: 4I9/2"), std::string::npos);

    // As a workbook when a spreadsheet program is at hand.
    shell::excelAvailable = 1;
    const QString book = tmp.filePath("nd_ED.xlsx");
    dialogs.script.files.push_back(book);
    sv->Cmdsavemd_Click();
    platform::xlsx::Cells cells;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.toStdString(), cells), "");
    ASSERT_GE(cells.size(), 5u);
    EXPECT_EQ(cells[1][0], "Sellmeier Coeffs");
    EXPECT_EQ(cells[2][0], "Judd-Ofelt Omega(k)");
    EXPECT_EQ(cells[2][1], "1 1 1");
    EXPECT_EQ(cells[3][1], "No.#");
    EXPECT_EQ(cells[4][1], "1");

    // A look at the window.
    if (const char* shot = std::getenv("TESSALIN_SHOT_DIR")) sv->grab().save(QString(shot) + "/transition_ed.png");
}

TEST_F(PanelRoad, CrystalFieldFaultsAreHandledSoundly) {
    transitionpanel* p = fitRun("mnufitrealcf");
    ASSERT_NE(p, nullptr);
    ASSERT_GT(calcRun().nstates(), 20);
    sv->mnushowmd->trigger();
    p->initialstatenumber->setText("1");
    // An invalid refractive index opens the prompt once; Cancel keeps the stored model.
    p->sellmeierinput->setText("1.7");
    p->sellmeierinput_Commit();
    ASSERT_EQ(p->indexModel().count, 1);
    for (const char* bad : {"1.5 x", "0", "-2"}) {
        prompts.script.clear();
        prompts.script.pushInput(std::nullopt);
        p->sellmeierinput->setText(bad);
        p->sellmeierinput_Commit();
        int asked = 0;
        for (const auto& s : prompts.script.shown()) asked += s.isInput && s.title == "Refractive Index formula";
        EXPECT_EQ(asked, 1) << bad;
        EXPECT_EQ(p->indexModel().text, "1.7") << bad;
        EXPECT_DOUBLE_EQ(p->rindexn(12000), 1.7) << bad;
    }
    // An accepted prompt answer is stored and shown.
    prompts.script.clear();
    prompts.script.pushInput(std::string("1.2 0.01"));
    p->sellmeierinput->setText("y");
    p->sellmeierinput_Commit();
    EXPECT_EQ(p->indexModel().count, 2);
    EXPECT_EQ(p->sellmeierinput->text(), "1.2 0.01");

    // A "No.#" below 1 counts as an empty cell: the row gets the next level.
    p->Cmdmdclear_Click();
    p->Grid3->setTextMatrix(1, 1, "1");
    p->Grid3->setTextMatrix(2, 1, "0");
    p->Grid3->setTextMatrix(3, 1, "-4");
    p->Command_mdcalculate_Click();
    EXPECT_EQ(text(p->Grid3, 2, 1), std::to_string(1 + calcRun().levelrecords(1).ndeg));
    EXPECT_EQ(text(p->Grid3, 3, 1), std::to_string(1 + calcRun().levelrecords(1).ndeg + calcRun().levelrecords(3).ndeg));

    // A typed polarisation chooses no components: every strength is 0.
    p->polarCombo1->setEditText("sideways");
    EXPECT_EQ(p->ipolar(), -1);
    p->Command_mdcalculate_Click();
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(cell(p->Grid3, r, 5), 0.0) << r;
    p->polarCombo1->setCurrentIndex(2);
    EXPECT_EQ(p->ipolar(), 2);

    // A state without a vector: its row is marked and one message follows the table.
    const Int16 keep = calcRun().levelrecords(7).ivector;
    calcRun().levelrecords.write()(7).ivector = 0;
    prompts.script.clear();
    p->Cmdmdclear_Click();
    p->Command_mdcalculate_Click();
    calcRun().levelrecords.write()(7).ivector = keep;
    int boxes = 0;
    for (const auto& s : prompts.script.shown()) boxes += !s.isInput && s.title == "Error in MD calculation";
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text(p->Grid3, 4, 0), "?7");
    EXPECT_EQ(text(p->Grid3, 5, 1), "9");

    // The electric-dipole table after a crystal-field run: the header and a note only.
    p->mnushowED_Click();
    EXPECT_EQ(sv->frame2Tag, "ED");
    p->Command_mdcalculate_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "Electric-dipole intensities need a free-ion calculation");
    EXPECT_TRUE(p->grid3ED->TextMatrix(1, 0).isEmpty());
    EXPECT_EQ(text(p->grid3ED, 0, 0).rfind("State@Energy:\n", 0), 0u);

    // No stored states: the boxes stay empty and the commands say so.
    const auto kept = calcRun().levelrecords;
    calcRun().levelrecords.clear();
    p->initialstatenumber->setText("3");
    EXPECT_EQ(p->initialstatenumber->text(), "");
    p->Command_mdcalculate_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "No calculated states.");
    sv->mnushowmd->trigger();
    p->command_mdcalcj_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "No calculated states.");
    calcRun().levelrecords = kept;

    // A panel installed afresh replaces the old one; the window's controls stay usable.
    installTransitionPanel(sv);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto panels = sv->findChildren<transitionpanel*>();
    ASSERT_EQ(panels.size(), 1);
    transitionpanel* q = panels.front();
    EXPECT_NE(q, p);
    if (!sv->mnushowmd->isChecked()) sv->mnushowmd->trigger();
    // The fresh panel has nothing stored: an invalid index text asks once for a whole table,
    // and a cancelled prompt leaves the index 1.
    q->sellmeierinput->setText("n?");
    prompts.script.clear();
    prompts.script.pushInput(std::nullopt);
    q->Command_mdcalculate_Click();
    int asked = 0;
    for (const auto& s : prompts.script.shown()) asked += s.isInput && s.title == "Refractive Index formula";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(q->indexModel().count, 0);
    EXPECT_GT(q->Grid3->Rows(), 20);
    q->sellmeierinput->setText("1.5");
    q->Command_mdcalculate_Click();
    EXPECT_EQ(sv->mdcalctotal->text(), "MD Calculation");
    EXPECT_EQ(q->indexModel().text, "1.5");
    EXPECT_EQ(sv->Cmdsavemd->parentWidget(), q);
}

TEST_F(PanelRoad, FreeIonElectricDipoleFaults) {
    transitionpanel* p = fitRun("mnufitfreeion");
    ASSERT_NE(p, nullptr);
    ASSERT_GT(calcRun().nstates(), 10);
    sv->mnushowED->trigger();
    p->omegainput->setText("2 3 4");
    int f32 = 0;
    for (int s = 1; s <= calcRun().nstates(); ++s)
        if (vb::RTrim(calcRun().Jmultiplets(calcRun().levelrecords(s).comps[1].imultiplet).label) == "4F3/2") f32 = s;
    ASSERT_EQ(f32, 5);
    p->initialstatenumber->setText("5");
    p->initialstatenumber2->setText("6");
    p->Command_mdcalculate_Click();
    const std::string tau = text(p->grid3ED, 5, 10);
    ASSERT_FALSE(tau.empty());
    // The same final state in two rows counts once in the totals: lifetime and sum of beta stay.
    p->grid3ED->setTextMatrix(6, 1, "2");
    p->Command_mdcalculate_Click();
    EXPECT_EQ(text(p->grid3ED, 5, 10), tau);
    // A word in row 3: the message; Ignore marks the row and leaves it out (not state 2).
    p->grid3ED->setTextMatrix(6, 1, "6");
    p->grid3ED->setTextMatrix(3, 1, "abc");
    for (int c = 2; c <= 12; ++c) p->grid3ED->setTextMatrix(3, c, QString());
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Ignore);
    p->Command_mdcalculate_Click();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().text, "State Number Error in row 3");
    EXPECT_EQ(prompts.script.shown().front().title, "State Number Error");
    EXPECT_EQ(text(p->grid3ED, 3, 0).substr(0, 1), "?");
    EXPECT_TRUE(p->grid3ED->TextMatrix(3, 2).isEmpty());
    // Abort stops the run at that row: later rows keep what they held.
    p->grid3ED->setTextMatrix(4, 8, "old");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Abort);
    p->Command_mdcalculate_Click();
    EXPECT_EQ(text(p->grid3ED, 4, 8), "old");

    // A correlation warning answered with Abort commits nothing.
    sv->mnushowmd->trigger();   // the fit then uses the table as it stands
    for (int r = 1; r < p->grid3ED->Rows(); ++r)
        for (int c = 0; c < 13; ++c) p->grid3ED->setTextMatrix(r, c, QString());
    const double rows[4][4] = {{1, 2.01, 0.3, 5}, {2, 3.99, 0.1, 7}, {3, 6.01, 0.7, 9}, {4, 7.99, 0.2, 12}};
    for (int r = 0; r < 4; ++r) {
        p->grid3ED->setTextMatrix(r + 1, 1, QString::number(r + 1));
        for (int k = 0; k < 3; ++k) p->grid3ED->setTextMatrix(r + 1, 2 + k, QString::number(rows[r][k], 'g', 10));
        p->grid3ED->setTextMatrix(r + 1, 6, QString::number(rows[r][3]));
    }
    p->omegainput->setText("2 3 4");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Abort);
    p->fitJOP();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "Critical error in fitting Judd-Ofelt parameters");
    EXPECT_EQ(prompts.script.shown().front().text.rfind("Judd-Ofelt parameters: 2 and  4 are highly correlated", 0), 0u)
        << prompts.script.shown().front().text;
    EXPECT_EQ(p->omegainput->text(), "2 3 4");
    EXPECT_EQ(p->joOmega[1], 2);
    EXPECT_EQ(p->joOmega[3], 4);
    EXPECT_TRUE(p->grid3ED->TextMatrix(1, 5).isEmpty());
}

// A measured line strength that is not one number is refused where it is typed, and the fit over
// a table holding one (a cell written before the rule, or by the program) is refused naming its
// row, rather than run without that row.
TEST_F(PanelRoad, AMeasuredStrengthThatIsNoNumberIsRefusedTypedAndAtTheFit) {
    transitionpanel* p = fitRun("mnufitfreeion");
    ASSERT_NE(p, nullptr);
    sv->mnushowED->trigger();
    sv->mnumeasureSED->trigger();
    p->initialstatenumber->setText("1");
    p->initialstatenumber2->setText("16");
    p->CalculateED();
    const double om[3] = {1.5, 4.25, 3.75};
    std::vector<int> rows;
    for (int r = 2; r <= 16; ++r) {
        const double S = om[0] * cell(p->grid3ED, r, 2) + om[1] * cell(p->grid3ED, r, 3) + om[2] * cell(p->grid3ED, r, 4);
        if (S <= 0) continue;
        p->grid3ED->setTextMatrix(r, 6, QString::number(S, 'g', 15));
        rows.push_back(r);
    }
    ASSERT_GE(rows.size(), 5u);
    sv->mnurun_Click();   // the Run menu opens
    const int r = rows[2];
    const QString kept = p->grid3ED->TextMatrix(r, 6);
    const char* const words[] = {"\xE2\x88\x92" "1.6756", "1.6756x", "(1.6756)", "1.6756.5.", "1.6756\xC2\xA0",
                                 "\xE2\x80\x8B" "1.6756", "1 6756"};
    for (const char* word : words) {
        SCOPED_TRACE(word);
        const QString w = QString::fromUtf8(word);
        // Typed and left: refused, the number back.
        prompts.script.clear();
        p->grid3ED->setCurrent(r, 6);
        for (std::size_t k = 0; k < kept.toStdString().size(); ++k) p->grid3ED->pressKey(8);
        for (char32_t u : w.toUcs4()) {
            if (u >= 32 && u <= 126) p->grid3ED->pressKey(static_cast<int>(u));
            else p->grid3ED->pressText(QString::fromUcs4(&u, 1));
        }
        p->grid3ED->setCurrent(r, 5);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].title, "Invalid electric-dipole table value");
        const std::string why = intensities::panelCellProblem(true, 6, word);
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(prompts.script.shown()[0].text.rfind(why, 0), 0u) << prompts.script.shown()[0].text;
        EXPECT_EQ(p->grid3ED->TextMatrix(r, 6), kept);
        // In the table all the same: the fit is refused, naming the row; Omega stays.
        p->grid3ED->setTextMatrix(r, 6, w);
        p->omegainput->setText("1 1 1");
        prompts.script.clear();
        sv->mnufitJOP->trigger();
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text, "Row " + std::to_string(r) + ", column \"S(ED) meas.\": " + why +
                                                      ". The Judd-Ofelt parameters are not fitted; please correct the cell "
                                                      "or empty it.");
        EXPECT_EQ(p->omegainput->text(), "1 1 1");
        p->grid3ED->setTextMatrix(r, 6, kept);
    }
    // An emptied cell takes no part; the others fit the Omega they came from.
    p->grid3ED->setTextMatrix(r, 6, QString());
    prompts.script.clear();
    sv->mnufitJOP->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_NEAR(p->joOmega[1], 1.5, 1e-9);
    EXPECT_NEAR(p->joOmega[2], 4.25, 1e-9);
    EXPECT_NEAR(p->joOmega[3], 3.75, 1e-9);
}

// The electric-dipole table saved as a workbook reads back cell for cell, its empty cells empty
// and its texts (labels with their line break, dashes, a measured strength in exponent form)
// as the table holds them, blanks at their ends aside.
TEST_F(PanelRoad, TheSavedTransitionWorkbookReadsBackCellForCell) {
    transitionpanel* p = fitRun("mnufitfreeion");
    ASSERT_NE(p, nullptr);
    sv->mnushowED->trigger();
    sv->mnumeasureSED->trigger();
    p->initialstatenumber->setText("1");
    p->initialstatenumber2->setText("8");
    p->CalculateED();
    p->grid3ED->setTextMatrix(2, 6, "1.5e-3");
    p->grid3ED->setTextMatrix(3, 6, "  2.25  ");
    p->grid3ED->setTextMatrix(4, 6, "");
    p->grid3ED->setTextMatrix(5, 0, "a label, \"quoted\"");
    shell::excelAvailable = 1;
    const QString book = tmp.filePath("cells_ED.xlsx");
    dialogs.script.files.push_back(book);
    sv->Cmdsavemd_Click();
    platform::xlsx::Cells cells;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.toStdString(), cells), "");
    // The table starts below the index and Omega lines.
    std::size_t top = 0;
    while (top < cells.size() && (cells[top].size() < 2 || cells[top][1] != "No.#")) ++top;
    ASSERT_LT(top, cells.size());
    const int rows = p->grid3ED->Rows(), cols = p->grid3ED->Cols();
    // Rows past the last one that holds a cell are not in the sheet: they read back empty.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = top + static_cast<std::size_t>(r);
            const std::string got =
                at < cells.size() && static_cast<std::size_t>(c) < cells[at].size() ? cells[at][c] : std::string();
            EXPECT_EQ(got, vb::Trim(text(p->grid3ED, r, c))) << r << "," << c;
        }
}

}  // namespace

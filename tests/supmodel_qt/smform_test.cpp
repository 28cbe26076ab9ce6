// smform_test.cpp - the superposition-model window offscreen: opened from the input window,
// default data, Generate, Estimate, Return (and Recover), a run of the returned set; the
// table commands, lattice coordinates, the neighbour listing, turns and the data files.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTableWidgetItem>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/qt/runcommands.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/uncertainty.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "supmodel/qt/smform.h"
#include "supmodel/smdatafile.h"
#include "windows/toolcommands.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
double val(const QString& t) { return vb::Val(t.toStdString()); }
std::string str(const QString& t) { return t.toStdString(); }

// An install folder of its own (ruv/ copied, RME/ linked to the built one), scripted prompts
// and dialogs, a memory Log Book and a test scope of the settings store.
class SmWindow : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // The user's data folder (the catalogues of saved files) in the scratch folder too.
    testsupport::RestoreEnv keptData{"XDG_DATA_HOME"};
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        static const fs::path bin = fs::current_path();   // the windows move the current folder
        fs::current_path(bin);
        const fs::path rme = bin / "RME";
        if (!fs::exists(rme / "crystalgroups.txt")) GTEST_SKIP() << "no RME/ beside the program";
        fs::create_directories(dir("ruv"));
        fs::create_symlink(rme, dir("RME"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        fs::copy_file(src("data/ruv/smdata.txt"), dir("ruv/smdata.txt"));
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
        in = CFinputForm::instance();
        sm = smform::instance();
    }
    void TearDown() override {
        if (smform::exists()) delete smform::instance();
        if (CFinputForm::exists()) delete CFinputForm::instance();
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QString qdir(const std::string& rel) const { return QString::fromStdString(dir(rel)); }
    void type(FlexGrid* g, int r, int c, const std::string& text) {
        g->setCurrent(r, c);
        g->pressKey(127);
        for (char ch : text) g->pressKey(ch);
    }
    void ligands(const std::vector<std::array<const char*, 3>>& rows) {
        sm->nligand->setText(QString::number(rows.size()));
        sm->nligand_LostFocus();
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 3; ++c) sm->Grid2->setTextMatrix(static_cast<int>(i + 1), c + 1, rows[i][c]);
    }
    // The squared invariants of a table in the given convention and mode.
    void invariants(const input::TextTable& t, const char* conv, bool cplx, double S2[7]) {
        double e[7] = {0}, sg = 0, sge = 0;
        for (int k = 0; k < 7; ++k) S2[k] = 0;
        ASSERT_TRUE(in->CalculateInvariantSk(t, conv, cplx, false, S2, e, sg, sge));
    }

    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* in = nullptr;
    smform* sm = nullptr;
};
}  // namespace

// The whole road: SM Calc, the default data, Generate, Estimate, Return, Recover, a run.
TEST_F(SmWindow, GeneratesEstimatesAndReturnsATableTheInputWindowRuns) {
    ASSERT_EQ(in->Grid1->Rows(), 10);   // default.par: nine crystal-field parameters
    const input::TextTable before = in->cfTable();
    EXPECT_EQ(sm->windowTitle().toStdString(), "Superposition Model for Crystal Field Parameters");
    EXPECT_EQ(sm->Tag().toStdString(), "");

    // SM Calc fills only the empty boxes and asks for results.
    sm->Text2->setPlainText("my own reference");
    in->Command1SM->click();
    EXPECT_EQ(sm->returnTag().toStdString(), "Input");
    EXPECT_EQ(sm->Text1->text(), in->Text1->text());
    EXPECT_EQ(sm->Text3->text(), in->Text3->text());
    EXPECT_EQ(sm->Text2->toPlainText().toStdString(), "my own reference");
    EXPECT_EQ(sm->Tag().toStdString(), "edit");

    // Functions > "&Superposition Model Calculation" does the same.
    QAction* item = nullptr;
    for (QAction* a : in->menuBar()->actions())
        if (a->menu())
            for (QAction* b : a->menu()->actions())
                if (b->objectName() == "mnuSMcalculation") item = b;
    ASSERT_NE(item, nullptr);
    sm->setReturnTag("Fit");
    item->trigger();
    EXPECT_EQ(sm->returnTag().toStdString(), "Input");

    // Default Parameters: the octahedron of the installation, read without a message.
    sm->mnuoptionsdefaultp_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(sm->Tag().toStdString(), "load");
    EXPECT_EQ(str(sm->windowTitle()), "Superposition Model - " + dir("ruv/smdata.txt"));
    EXPECT_EQ(sm->nligand->text().toStdString(), "6");
    EXPECT_EQ(sm->Grid2->Rows(), 7);

    // Generate: the 15 standard rows in complex mode. On the octahedron (R = R0) only
    // B40 = 3.5 B4, B44 = 17.5/sqrt70 B4, B60 = 0.75 B6 and B64 = -15.75/(3 sqrt14) B6 remain.
    sm->cmdRun_Click();
    ASSERT_EQ(sm->Grid1->Rows(), 16);
    ASSERT_EQ(sm->Grid1->Cols(), 5);
    EXPECT_EQ(sm->Grid1->TextMatrix(0, 4).toStdString(), "Im Bkq");
    const double B4 = 60, B6 = 30;
    struct Row { int row, k, q; double re; };
    for (const Row& r : {Row{1, 2, 0, 0}, Row{4, 4, 0, 3.5 * B4}, Row{8, 4, 4, 17.5 / std::sqrt(70.0) * B4},
                         Row{9, 6, 0, 0.75 * B6}, Row{13, 6, 4, -15.75 / (3 * std::sqrt(14.0)) * B6}, Row{6, 4, 2, 0}}) {
        EXPECT_EQ(val(sm->Grid1->TextMatrix(r.row, 1)), r.k);
        EXPECT_EQ(val(sm->Grid1->TextMatrix(r.row, 2)), r.q);
        EXPECT_NEAR(val(sm->Grid1->TextMatrix(r.row, 3)), r.re, 5e-4) << r.row;
    }
    EXPECT_EQ(sm->Grid1->TextMatrix(1, 4).toStdString(), "0");   // q = 0: no imaginary part

    // Estimate against default.par (a real table): real mode, and the invariants of the
    // regenerated model equal those of the input table (rank 2 has none on an octahedron).
    double S2in[7];
    invariants(before, "Wybourne", false, S2in);
    sm->Estimatesmp_cmd_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(sm->Grid1->Cols(), 4);
    EXPECT_EQ(sm->Grid3->TextMatrix(1, 1).toStdString(), "0.000");
    EXPECT_EQ(sm->Grid3->TextMatrix(2, 2).toStdString(), "8");   // exponents typed before stay
    double S2sm[7];
    invariants(sm->Grid1->texts(), "Wybourne", false, S2sm);
    for (int k : {4, 6}) EXPECT_NEAR(S2sm[k] / S2in[k], 1.0, 1e-4) << k;
    EXPECT_EQ(S2sm[2], 0);

    // Return: the rows above 1e-6 numbered 1..4, labelled Wybourne, the tables unsaved.
    sm->exit_Click();
    ASSERT_EQ(in->Grid1->Rows(), 5);
    EXPECT_EQ(in->Grid1->Cols(), 4);
    EXPECT_EQ(in->ruvTag().toStdString(), "Wybourne");
    EXPECT_EQ(in->Tag().toStdString(), "edit");
    const int kq[4][2] = {{4, 0}, {4, 4}, {6, 0}, {6, 4}};
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(val(in->Grid1->TextMatrix(r, 0)), r);
        EXPECT_EQ(val(in->Grid1->TextMatrix(r, 1)), kq[r - 1][0]);
        EXPECT_EQ(val(in->Grid1->TextMatrix(r, 2)), kq[r - 1][1]);
        EXPECT_EQ(in->Grid1->TextMatrix(r, 3), sm->Grid1->TextMatrix(r == 1 ? 4 : r == 2 ? 8 : r == 3 ? 9 : 13, 3));
    }
    // Recover to Initial RUV brings the old table back.
    in->mnurotaterecovercfp_Click();
    EXPECT_EQ(in->cfTable(), before);

    // Return with the Tag "Fit" only hides the window.
    sm->setReturnTag("Fit");
    sm->show();
    sm->mnureturn_Click();
    EXPECT_FALSE(sm->isVisible());
    EXPECT_EQ(in->cfTable(), before);

    // Return again, then the run of the returned set (saved first, as it is edited).
    sm->setReturnTag("Input");
    sm->mnureturn_Click();
    ASSERT_EQ(in->Grid1->Rows(), 5);
    const testsupport::Restore<bool> keptQuit(frmMain::quitOnClose, false);
    frmMain* main = frmMain::instance() ? frmMain::instance() : new frmMain();
    Display* book = Display::instance();
    if (!book->mdiArea()) main->mdiArea()->addSubWindow(book);
    book->setTag("1");
    installRunMenus(main);
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back(qdir("octahedral.par"));
    in->cmdRun_Click();
    EXPECT_TRUE(fs::exists(dir("octahedral.par")));
    const std::string par = slurp(dir("octahedral.par"));
    EXPECT_NE(par.find("No. of crystal field parameters in Wybourne's convention =  4"), std::string::npos) << par;
    // Nd3+ (f3): 364 states; an octahedral field leaves the Kramers doublets and quartets.
    EXPECT_EQ(calcRun().nstates(), 364);
    EXPECT_TRUE(fs::exists(dir("octahedral.eng")));
}

// The estimate reads the input table by the input window's marks: a cubic site (B40 = 1000,
// B60 = 100, fold 4, so B44 = sqrt(5/14) B40 and B64 = -sqrt(7/2) B60) against the octahedron.
// A table whose invariants cannot be formed leaves the intrinsic parameters as they were.
TEST_F(SmWindow, EstimateReadsTheInputTableByItsMarksAndKeepsOldValuesOnFailure) {
    sm->mnuoptionsdefaultp_Click();
    in->freeionpar[6]->setText("4");
    in->setCfTable({{"No.", "k", "q", "Bkq "}, {"1", "4", "0", "1000"}, {"2", "3", "0", "100"}});
    sm->Estimatesmp_cmd_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in calculation of CF invariants");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(vb::Trim(str(sm->Grid3->TextMatrix(r, 1))), r == 1 ? "400" : r == 2 ? "60" : "30");
    prompts.script.clear();
    in->setCfTable({{"No.", "k", "q", "Bkq "}, {"1", "4", "0", "1000"}, {"2", "6", "0", "100"}});
    if (!in->cubicMode()) in->form2cubiccf_Click();
    ASSERT_TRUE(in->cubicMode());
    sm->Estimatesmp_cmd_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(str(sm->Grid3->TextMatrix(1, 1)), "0.000");
    EXPECT_EQ(str(sm->Grid3->TextMatrix(2, 1)), "285.714");
    EXPECT_EQ(str(sm->Grid3->TextMatrix(3, 1)), "133.333");
    // The model table lists every partner itself: B44 = 17.5/sqrt70 B4 from the estimate.
    EXPECT_NEAR(val(sm->Grid1->TextMatrix(8, 3)), 17.5 / std::sqrt(70.0) * 285.714, 5e-3);
}

// Return labels the input table with the window's convention and takes its complex mode;
// the values are copied as they stand (Stevens values stay Akq<r^k>, Skq<r^k>).
TEST_F(SmWindow, ReturnTakesTheWindowsConventionAndComplexMode) {
    struct Case { bool stevens, complex; const char* tag; int cols; };
    for (const Case& c : {Case{true, true, "Stevens", 5}, Case{false, false, "Wybourne", 4}}) {
        sm->mnuoptionsdefaultp_Click();
        // A ligand off the axes gives rows with imaginary parts.
        sm->Grid2->setTextMatrix(1, 2, "30");
        sm->Grid2->setTextMatrix(1, 3, "20");
        sm->cfconventions->setChecked(c.stevens);
        sm->cfconventions_Click();
        sm->cmdRun_Click();   // complex, 15 rows
        if (!c.complex) sm->form2complexcf_Click();
        ASSERT_EQ(sm->form2complexcf->isChecked(), c.complex);
        sm->setReturnTag("Input");
        sm->mnureturn_Click();
        EXPECT_EQ(str(in->ruvTag()), c.tag);
        EXPECT_EQ(in->complexMode(), c.complex);
        ASSERT_EQ(in->Grid1->Cols(), c.cols);
        const input::TextTable back = in->cfTable(), model = sm->Grid1->texts();
        int d = 0;
        for (std::size_t r = 1; r < model.size(); ++r) {
            const double re = std::fabs(vb::Val(model[r][3])), im = c.complex ? std::fabs(vb::Val(model[r][4])) : 0;
            if (re + im <= 1e-6) continue;
            ++d;
            ASSERT_LT(static_cast<std::size_t>(d), back.size());
            for (int col = 1; col < c.cols; ++col) EXPECT_EQ(back[d][col], model[r][col]) << r << " " << col;
        }
        EXPECT_EQ(back.size(), static_cast<std::size_t>(d + 1));
        EXPECT_GT(d, 5);
        sm->cfconventions->setChecked(false);
        sm->cfconventions_Click();
    }
}

// The table commands over the cells: Stevens switch, cubic list, complex mode, rows, keys,
// New, the ligand count, the average distance and the two turns.
TEST_F(SmWindow, TableCommandsKeepTheCellsAndModelInStep) {
    sm->mnuoptionsdefaultp_Click();
    // Stevens: 400(20) -> 200(10) at rank 2, 50(2.5) at rank 4; back again.
    sm->Grid3->setTextMatrix(1, 1, "400(20)");
    sm->Grid3->setTextMatrix(2, 1, "400(20)");
    sm->cfconventions->setChecked(true);
    sm->cfconventions_Click();
    EXPECT_EQ(val(sm->Grid3->TextMatrix(1, 1)), 200);
    EXPECT_EQ(vb::Val(uncertaintyPart(str(sm->Grid3->TextMatrix(1, 1)))), 10);
    EXPECT_EQ(val(sm->Grid3->TextMatrix(2, 1)), 50);
    EXPECT_EQ(vb::Val(uncertaintyPart(str(sm->Grid3->TextMatrix(2, 1)))), 2.5);
    EXPECT_EQ(sm->Grid3->TextMatrix(0, 1).toStdString(), "Intrinsic Ak");
    sm->cfconventions->setChecked(false);
    sm->cfconventions_Click();
    EXPECT_EQ(vb::Val(str(sm->Grid3->TextMatrix(1, 1))), 400);

    // A reference distance of 0 is one message and nothing is computed.
    sm->refdistance->setText("0");
    sm->cmdRun_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Reference ligand distance = 0!");
    EXPECT_EQ(sm->Grid1->Rows(), 2);
    EXPECT_EQ(sm->Grid1->TextMatrix(1, 3).toStdString(), "");
    prompts.script.clear();
    sm->refdistance->setText("0.24");

    // Cubic CF: fold 2 of default.par gives 7 rows; an invalid fold changes nothing.
    sm->cmdRun_Click();
    ASSERT_EQ(sm->Grid1->Rows(), 16);
    const input::TextTable full = sm->Grid1->texts();
    in->freeionpar[6]->setText("2.5");
    sm->cubiccf_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Invalid Symmetry Fold");
    EXPECT_EQ(sm->Grid1->texts(), full);
    EXPECT_EQ(sm->cubicTag().toStdString(), "");
    EXPECT_EQ(sm->cubiccf->text().toStdString(), "C&ubic CF");
    in->freeionpar[6]->setText("4");
    sm->cubiccf_Click();
    ASSERT_EQ(sm->Grid1->Rows(), 5);
    EXPECT_EQ(sm->Grid1->Cols(), 4);
    EXPECT_EQ(sm->Grid1->TextMatrix(0, 3).toStdString(), "Cubic Bkq");
    EXPECT_EQ(sm->Grid1->TextMatrix(2, 2).toStdString(), "4");
    EXPECT_EQ(sm->cubiccf->text().toStdString(), "All Crystal Field");
    sm->cmdRun_Click();   // B4 is 400 now
    EXPECT_NEAR(val(sm->Grid1->TextMatrix(1, 3)), 3.5 * 400, 5e-4);
    sm->cubiccf_Click();
    EXPECT_EQ(sm->Grid1->Rows(), 16);
    EXPECT_EQ(sm->Grid1->Cols(), 4);
    EXPECT_EQ(sm->cubiccf->text().toStdString(), "Cubic Crystal Field");
    EXPECT_NEAR(val(sm->Grid1->TextMatrix(4, 3)), 3.5 * 400, 5e-4);

    // Complex mode on and off; rows added, deleted and renumbered.
    sm->form2complexcf_Click();
    EXPECT_EQ(sm->Grid1->Cols(), 5);
    EXPECT_TRUE(sm->form2complexcf->isChecked());
    EXPECT_EQ(sm->complexcf->text().toStdString(), "Real Crystal Field");
    sm->addBkq_click();
    EXPECT_EQ(sm->Grid1->Rows(), 17);
    EXPECT_EQ(sm->Grid1->TextMatrix(16, 0).toStdString(), "16");
    sm->Grid1->setCurrent(1, 3);
    sm->deletebkq_Click();
    EXPECT_EQ(sm->Grid1->Rows(), 16);
    EXPECT_EQ(sm->Grid1->TextMatrix(1, 2).toStdString(), "1");
    EXPECT_EQ(sm->Grid1->TextMatrix(15, 0).toStdString(), "15");

    // Keys: Backspace on an empty cell keeps it empty and marks the window edited.
    sm->setTag("load");
    sm->Grid2->setCurrent(2, 2);
    sm->Grid2->pressKey(127);
    sm->Grid2->pressKey(8);
    EXPECT_EQ(sm->Grid2->TextMatrix(2, 2).toStdString(), "");
    EXPECT_EQ(sm->Tag().toStdString(), "edit");
    type(sm->Grid2, 2, 2, "180");

    // New: only the Bkq table is emptied (saved first while edited; cancelled here).
    dialogs.script.files.push_back("");
    sm->newentry_Click();
    EXPECT_EQ(dialogs.script.asked.back().title.toStdString(), "Save Parameters");
    EXPECT_EQ(sm->Grid1->Rows(), 2);
    EXPECT_EQ(sm->Grid1->TextMatrix(1, 1).toStdString(), "");
    EXPECT_EQ(sm->nligand->text().toStdString(), "6");
    EXPECT_EQ(sm->Grid3->TextMatrix(3, 2).toStdString(), "8");
    EXPECT_EQ(sm->Tag().toStdString(), "new");

    // A count that is not one number is refused and the table stays.
    for (const char* word : {"12abc", "1e-400"}) {
        SCOPED_TRACE(word);
        const int rows = sm->Grid2->Rows();
        prompts.script.clear();
        sm->nligand->setText(word);
        sm->nligand_LostFocus();
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text.rfind(std::string("Number of ligands: \"") + word + "\"", 0), 0u)
            << prompts.script.shown()[0].text;
        EXPECT_EQ(sm->Grid2->Rows(), rows);
    }
    prompts.script.clear();
    // The ligand count: 2.7 gives two rows; the average distance of the two.
    sm->nligand->setText("2.7");
    sm->nligand_LostFocus();
    EXPECT_EQ(sm->Grid2->Rows(), 3);
    sm->Grid2->setTextMatrix(2, 1, "0.26");
    sm->nligand->setText("2");
    sm->refdistance->clear();
    sm->refdistance_DblClick();
    EXPECT_NEAR(val(sm->refdistance->text()), 0.25, 1e-12);

    // Turns: the frame command with 0 0 90 takes (90, 0) to (90, 90.); the positions
    // command with the same answer to (90, 270.); 30 45 60 on (54.7356, 45).
    struct Turn { QAction* cmd; const char* answer; const char* theta; const char* phi; const char* t2; const char* p2; };
    for (const Turn& t : {Turn{sm->mnurotate, "0 0 90", "90", "0", "90.", "90."},
                          Turn{sm->mnurotatepositions, "0 0 90", "90", "0", "90.", "270."},
                          Turn{sm->mnurotate, "30 45 60", "54.7356", "45", "56.1047", "168.1683"},
                          Turn{sm->mnurotatepositions, "30 45 60", "54.7356", "45", "98.5938", "312.3407"}}) {
        sm->nligand->setText("1");
        sm->nligand_LostFocus();
        sm->Grid2->setTextMatrix(1, 1, "0.25");
        sm->Grid2->setTextMatrix(1, 2, t.theta);
        sm->Grid2->setTextMatrix(1, 3, t.phi);
        prompts.script.pushInput(std::string(t.answer));
        t.cmd->trigger();
        EXPECT_EQ(sm->Grid2->TextMatrix(1, 2).toStdString(), t.t2) << t.answer;
        EXPECT_EQ(sm->Grid2->TextMatrix(1, 3).toStdString(), t.p2) << t.answer;
    }
    // After a turn the table is generated again: one ligand on the z axis of a turned frame.
    EXPECT_EQ(sm->Grid1->Rows(), 16);
}

// Lattice coordinates through the prompts, the conversion and its refusal, turns refused in
// lattice mode, and the neighbour listing of a WIEN2k run.
TEST_F(SmWindow, LatticeCoordinatesAndNeighbourListing) {
    // The lattice description outlives the window; a data file of our own sets it to these
    // three ligands (cell 1 nm, ion at the origin), which lattice mode then shows.
    {
        std::ofstream out(dir("three.txt"), std::ios::binary);
        out << "\"Er3+:three {C1}\"\r\n\"test\"\r\n 3 \r\n"
               "0.5           90            0\r\n0.866         54.7356       45\r\n"
               "0.5           90            270\r\n"
               " 3 \r\n2             400           5\r\n4             60            8\r\n"
               "6             30            8\r\n0.5\r\n 0 \r\n"
               "#Lattice parameters and ligand coordinates\r\n1  1  1  \r\n90  90  90  \r\n0  0  0  \r\n"
               " .5    0    0 \r\n .5    .5    .5 \r\n 0    -.5    0 \r\n";
    }
    ASSERT_TRUE(sm->loadDataFile(qdir("three.txt"), false));
    sm->refdistance->clear();   // left empty, the conversion gives it the mean distance
    ligands({{"0.5", "0", "0"}, {"0.5", "0.5", "0.5"}, {"0", "-0.5", "0"}});
    prompts.script.pushAnswer(platform::Answer::No);   // not from a wien2k file
    prompts.script.pushInput(std::string("1"));
    prompts.script.pushInput(std::string(""));
    prompts.script.pushInput(std::string(""));
    sm->fromlatticecmd_Click();
    EXPECT_EQ(sm->latticeTag().toStdString(), "1");
    EXPECT_EQ(sm->fromlatticecmd->text().toStdString(), "To Polar Coord.");
    EXPECT_EQ(sm->Grid2->TextMatrix(0, 1).toStdString(), "x/a");
    EXPECT_TRUE(sm->validposition());
    // Turns are refused while the table holds lattice coordinates.
    prompts.script.clear();
    sm->mnurotate_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_FALSE(prompts.script.shown()[0].isInput);
    EXPECT_EQ(sm->Grid2->TextMatrix(1, 1).toStdString(), "0.5");
    // A cell that is not one number is refused, in the words of the number fields, and the
    // window stays in lattice mode: no leading number ("12abc" is not 12), no underflow to 0.
    for (const auto& [cell, said] : std::vector<std::pair<std::string, std::string>>{
             {"x", "Invalid input: [2, 3]: \"x\" is not a number"},
             {"12abc", "Invalid input: [2, 3]: \"12abc\" is not a number"},
             {"1e-400", "Invalid input: [2, 3]: \"1e-400\" lies nearer to 0"}}) {
        SCOPED_TRACE(cell);
        sm->Grid2->setTextMatrix(2, 3, QString::fromStdString(cell));
        prompts.script.clear();
        sm->fromlatticecmd_Click();
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text.rfind(said, 0), 0u) << prompts.script.shown()[0].text;
        EXPECT_EQ(sm->latticeTag().toStdString(), "1");
    }
    sm->Grid2->setTextMatrix(2, 3, "0.5");
    sm->fromlatticecmd_Click();
    EXPECT_EQ(sm->latticeTag().toStdString(), "0");
    EXPECT_EQ(sm->fromlatticecmd->text().toStdString(), "Lattice Coord.");
    const char* want[3][3] = {{"0.5000", "90.0000", "0.0000"}, {"0.8660", "54.7356", "45.0000"},
                              {"0.5000", "90.0000", "270.0000"}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(str(sm->Grid2->TextMatrix(r, c)), want[r - 1][c - 1]) << r << c;
    EXPECT_NEAR(val(sm->refdistance->text()), (0.5 + 0.866 + 0.5) / 3, 1e-4);

    // A listing with the ion's own list of four O neighbours and a second atom's list.
    const std::string listing =
        "  RELA    \n"
        "  10.000000 10.000000 20.000000 90.000000 90.000000 120.000000\n"
        " ATOM: 1 ER1        EQUIV. 1 AT  0.00000  0.00000  0.00000\n"
        " skipped\n"
        " skipped\n"
        " ATOM:  2 O1        AT  0.2500  0.0000  0.0000 IS 1.0000 A.U.\n"
        " ATOM:  2 O1        AT -0.2500  0.0000  0.0000 IS 1.0000 A.U.\n"
        " ATOM:  2 O1        AT  0.0000  0.2500  0.0000 IS 1.0000 A.U.\n"
        " ATOM:  2 O1        AT  0.0000 -0.2500  0.0000 IS 1.0000 A.U.\n"
        " ATOM: 2 O1         EQUIV. 1 AT  0.25000  0.00000  0.00000\n"
        " x\n x\n"
        " ATOM:  2 O1        AT  0.5000  0.0000  0.0000 IS 1.0000 A.U.\n";
    {
        std::ofstream out(dir("case.outputnn"), std::ios::binary);
        out << listing;
    }
    in->Text1->setText("Er3+:test");
    sm->nligand->setText("6");   // more than the ion's list holds
    prompts.script.clear();
    dialogs.script.files.push_back(qdir("case.outputnn"));
    sm->mnugetligandcoordinates_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);   // the rows found, said so
    EXPECT_NE(prompts.script.shown()[0].text.find("holds 4 neighbours"), std::string::npos);
    EXPECT_EQ(sm->nligand->text().toStdString(), "4");
    ASSERT_EQ(sm->Grid2->Rows(), 5);
    EXPECT_EQ(sm->distanceunit().toStdString(), "nm");
    EXPECT_EQ(sm->latticeTag().toStdString(), "0");   // converted at once
    // a = 10 bohr = 0.52917721 nm; (0.25, 0, 0) lies on a, (0, 0.25, 0) at 120 degrees.
    EXPECT_EQ(str(sm->Grid2->TextMatrix(1, 1)), "0.1323");
    EXPECT_EQ(str(sm->Grid2->TextMatrix(1, 3)), "0.0000");
    EXPECT_EQ(str(sm->Grid2->TextMatrix(3, 3)), "120.0000");
    EXPECT_EQ(str(sm->Grid2->TextMatrix(0, 1)), "R/nm");
    // Cancel in the dialog is silent (the lattice prompts follow from the menu: cancelled too).
    prompts.script.clear();
    dialogs.script.files.push_back("");
    sm->wien2kgetligands();
    EXPECT_TRUE(prompts.script.shown().empty());
}

// Data files: a save that loads back to the same window, the catalogue log created when
// missing, quotes refused, a failed load that changes nothing, the close box saving first.
TEST_F(SmWindow, DataFilesRoundTripAndFailuresLeaveTheWindowAsItWas) {
    // Four ligands of a square with their lattice section (cell 1 nm, ion at the centre).
    {
        std::ofstream out(dir("square.txt"), std::ios::binary);
        out << "\"Er3+:square {C4v}\"\r\n\"test\"\r\n 4 \r\n"
               "0.25          90            0\r\n0.25          90            90\r\n"
               "0.25          90            180\r\n0.25          90            270\r\n"
               " 3 \r\n2             400           5\r\n4             60            8\r\n"
               "6             30            8\r\n0.25\r\n 0 \r\n"
               "#Lattice parameters and ligand coordinates\r\n1  1  1  \r\n90  90  90  \r\n.5  .5  .5  \r\n"
               " .75    .5    .5 \r\n .5    .75    .5 \r\n .25    .5    .5 \r\n .5    .25    .5 \r\n";
    }
    ASSERT_TRUE(sm->loadDataFile(qdir("square.txt"), false));
    EXPECT_EQ(sm->data().lattice.centralion[2], 0.5);
    sm->cmdRun_Click();
    sm->Text1->setText("Er3+:test crystal");
    sm->Text2->setPlainText("first line\nsecond line");
    const supmodel::SmData before = sm->data();
    ASSERT_FALSE(fs::exists(dir("data/Tessalin/smdata.log")));
    dialogs.script.files.push_back(qdir("site.txt"));
    ASSERT_TRUE(sm->form2savetext_click());
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(sm->Tag().toStdString(), "saved");
    EXPECT_EQ(str(sm->windowTitle()), "Superposition Model - " + dir("site.txt"));
    EXPECT_EQ(slurp(dir("data/Tessalin/smdata.log")), "\"Er3+:test crystal\",\"site.txt\"\r\n");
    EXPECT_FALSE(fs::exists(dir("ruv/smdata.log")));   // nothing written into the program's folder
    EXPECT_NE(log.book.text().find("## Superposition model input data and parameters saved to: " + dir("site.txt")),
              std::string::npos);
    const std::string saved = slurp(dir("site.txt"));

    // Another window state, then the file back: the same data, saved again identically.
    sm->newentry_Click();
    sm->Text1->setText("something else");
    dialogs.script.files.push_back(qdir("site.txt"));
    sm->form2loadfile_Click();
    EXPECT_EQ(sm->Tag().toStdString(), "load");
    EXPECT_EQ(str(sm->Text1->text()), "Er3+:test crystal");
    EXPECT_EQ(str(sm->Text2->toPlainText()), "first line\nsecond line");
    EXPECT_EQ(sm->Grid1->Rows(), 16);
    ASSERT_TRUE(sm->saveDataFile(qdir("again.txt")));
    EXPECT_EQ(slurp(dir("again.txt")), saved);

    // A text with a double quote is refused and nothing is written.
    sm->Text3->setText("a \"quoted\" word");
    prompts.script.clear();
    EXPECT_FALSE(sm->saveDataFile(qdir("quote.txt")));
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_FALSE(fs::exists(dir("quote.txt")));

    // A broken file changes nothing and logs no success.
    {
        std::ofstream out(dir("broken.txt"), std::ios::binary);
        out << "\"no braces\"\r\n\"ref\"\r\n 2 \r\n0.2 90 0\r\n";
    }
    const supmodel::SmData now = sm->data();
    log.book.clear();
    prompts.script.clear();
    dialogs.script.files.push_back(qdir("broken.txt"));
    sm->form2loadfile_Click();
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    const supmodel::SmData after = sm->data();
    EXPECT_EQ(after.t.grid1, now.t.grid1);
    EXPECT_EQ(after.t.grid2, now.t.grid2);
    EXPECT_EQ(after.text3, now.text3);
    EXPECT_EQ(log.book.text().find("taken from"), std::string::npos);

    // The close box saves an edited window first, then unloads it; a cancelled save keeps it.
    sm->Text3->setText("features");
    ASSERT_EQ(sm->Tag().toStdString(), "edit");
    dialogs.script.files.push_back("");
    QCloseEvent kept;
    QApplication::sendEvent(sm, &kept);
    EXPECT_FALSE(kept.isAccepted());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(smform::exists());
    EXPECT_EQ(str(sm->Text3->text()), "features");
    dialogs.script.files.push_back(qdir("closed.txt"));
    QCloseEvent ev;
    QApplication::sendEvent(sm, &ev);
    EXPECT_TRUE(fs::exists(dir("closed.txt")));
    QPointer<smform> gone(sm);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(smform::exists());
}

// Each data file decides the mode of the Bkq table: after a file with imaginary parts, a file
// without them (real rows, no rows, no Bkq section at all) shows real mode as a new window does,
// and Generate then works in the mode of the file.
TEST_F(SmWindow, TheModeOfTheBkqTableFollowsTheFileLoaded) {
    EXPECT_FALSE(sm->form2complexcf->isChecked());   // a new window
    EXPECT_EQ(sm->Grid1->Cols(), 4);
    const std::string head = "\"Er3+:square {C4v}\"\r\n\"test\"\r\n 4 \r\n"
                             "0.25          90            0\r\n0.25          90            90\r\n"
                             "0.25          90            180\r\n0.25          90            270\r\n";
    const std::string intrinsic = " 3 \r\n2             400           5\r\n4             60            8\r\n"
                                  "6             30            8\r\n0.25\r\n";
    struct Case {
        const char* what;
        std::string file;
        int rows;            // rows of the Bkq table after loading (header included)
        int generatedCols;   // columns after Generate
    };
    const Case cases[] = {
        {"real rows", head + intrinsic + " 2 \r\n2  0  100\r\n4  4  50\r\n", 3, 4},
        {"no rows", head + intrinsic + " 0 \r\n", 1, 5},
        {"no Bkq section", head + intrinsic, 1, 5},
        {"ligands only", head, 1, 5},
    };
    std::ofstream(dir("complex.txt"), std::ios::binary) << head + intrinsic + " 2 \r\n2  0  100\r\n2  2  7  3.5\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sm->loadDataFile(qdir("complex.txt"), false));
        ASSERT_TRUE(sm->form2complexcf->isChecked());
        ASSERT_EQ(sm->Grid1->Cols(), 5);
        std::ofstream(dir("other.txt"), std::ios::binary | std::ios::trunc) << c.file;
        ASSERT_TRUE(sm->loadDataFile(qdir("other.txt"), false));
        EXPECT_FALSE(sm->form2complexcf->isChecked());
        EXPECT_EQ(sm->complexcf->text().toStdString(), "Complex Crystal Field");
        EXPECT_EQ(sm->Grid1->Cols(), 4);
        EXPECT_EQ(sm->Grid1->Rows(), c.rows);
        EXPECT_TRUE(prompts.script.shown().empty());
        // Generate: the file's own rows in its mode; a table without rows gets the standard
        // rows in complex mode, as in a new window.
        sm->cmdRun_Click();
        EXPECT_EQ(sm->Grid1->Cols(), c.generatedCols);
        EXPECT_EQ(sm->Grid1->Rows(), c.rows > 1 ? c.rows : 16);
        prompts.script.clear();
    }
}

// The common commands in this window: the File menu in its order, New, Reset (the cubic
// list is forgotten), Print > Text (the caption and the data file's text), Exit saving first.
TEST_F(SmWindow, CommonCommandsActOnThisWindow) {
    toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(sm);
    ASSERT_NE(c, nullptr);
    QStringList file;
    for (QAction* a : sm->menuBar()->actions().first()->menu()->actions())
        if (!a->isSeparator() && a->isVisible()) file << a->text();
    EXPECT_EQ(file.first().toStdString(), "&New...");
    EXPECT_EQ(file.last().toStdString(), "&Return");
    EXPECT_TRUE(file.contains("E&xit"));
    EXPECT_TRUE(file.contains("R&eset"));
    ASSERT_NE(c->form2ptext, nullptr);
    EXPECT_EQ(c->form2ptext->text().toStdString(), "&Text");
    EXPECT_EQ(c->settings().helpContext, 600);

    sm->mnuoptionsdefaultp_Click();
    sm->cmdRun_Click();
    in->freeionpar[6]->setText("4");
    sm->cubiccf_Click();
    ASSERT_EQ(sm->cubicTag().toStdString(), "cubic");
    c->form2reset->trigger();
    EXPECT_EQ(sm->cubicTag().toStdString(), "");

    // Print > Text, to a PDF.
    dialogs.script.printToPdf.push_back(qdir("sm.pdf"));
    c->form2ptext->trigger();
    ASSERT_TRUE(fs::exists(dir("sm.pdf")));
    EXPECT_GT(fs::file_size(dir("sm.pdf")), 500u);

    // New from the menu empties only the Bkq table; Exit saves an edited window, then hides it.
    c->form2new->trigger();
    EXPECT_EQ(sm->Tag().toStdString(), "new");
    EXPECT_EQ(sm->Grid1->Rows(), 2);
    sm->show();
    sm->Text3->setText("edited");
    dialogs.script.files.push_back(qdir("exit.txt"));
    c->form2exit->trigger();
    EXPECT_TRUE(fs::exists(dir("exit.txt")));
    EXPECT_EQ(sm->Tag().toStdString(), "saved");
    EXPECT_FALSE(sm->isVisible());
}

// Every header of the window's three tables shows whole ("Rank k", "No.", "Distance R"), in the
// window as it opens, and the tables keep their widths.
TEST_F(SmWindow, EveryTableHeaderShowsWhole) {
    sm->show();
    QApplication::processEvents();
    for (FlexGrid* g : {sm->Grid1, sm->Grid2, sm->Grid3}) {
        SCOPED_TRACE(g->objectName().toStdString());
        ASSERT_GE(g->Rows(), 1);
        int total = 0;
        for (int c = 0; c < g->Cols(); ++c) {
            if (g->isColumnHidden(c)) continue;
            total += g->columnWidth(c);
            const QString header = g->TextMatrix(0, c);
            const QTableWidgetItem* it = g->item(0, c);
            const int text = QFontMetrics(it ? it->font() : g->font()).horizontalAdvance(header);
            // An item view draws a cell's text inside a margin of the focus frame's width and one
            // pixel on each side, and elides what is wider.
            const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
            EXPECT_GE(g->columnWidth(c), text + 2 * margin) << header.toStdString();
        }
        EXPECT_LE(total, g->width());
    }
}

namespace {
// A key as the window system delivers it, with its text (outside ASCII too).
void keyInto(QWidget* w, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
void typeWord(QWidget* w, const QString& word) {
    for (QChar c : word) keyInto(w, c.unicode() < 128 ? c.toUpper().unicode() : 0, QString(c));
}
}  // namespace

// A word typed into a number cell of the window's tables reaches the cell whole, characters
// outside ASCII and invisible ones included (a minus sign U+2212, a no-break space, fullwidth
// digits, a zero-width space, a soft hyphen, a byte-order mark), and is judged when the cell is
// left as the reader of the data file judges the same word in that field, in its words: refused,
// the value before comes back.
TEST_F(SmWindow, ATypedWordIsJudgedAsTheSameWordInADataFile) {
    struct Case {
        const char* what;
        FlexGrid* smform::*grid;
        int row, col;
        const char* line;       // the line of the data file that holds the field
        const char* before;     // the text of that line before the field
        const char* after;      // and after it
        std::string word;
        bool taken;
    };
    const char* lig = "0.24          0             0";
    const char* bk = "2             400           5";
    const Case cases[] = {
        {"a theta", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "45", true},
        {"a theta, the minus sign U+2212", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "\u2212" "90", false},
        {"a theta, a no-break space", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "9\u00A0" "0", false},
        {"a theta, fullwidth digits", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "\uFF19\uFF10", false},
        {"a theta, a zero-width space", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "6\u200B" "40", false},
        {"a phi, a soft hyphen", &smform::Grid2, 1, 3, lig, "0.24  0  ", "", "\u00AD" "90", false},
        {"a phi and a unit", &smform::Grid2, 1, 3, lig, "0.24  0  ", "", "90 deg", false},
        {"an intrinsic Bk with its uncertainty", &smform::Grid3, 1, 1, bk, "2  ", "  5", "400(20)", true},
        {"an intrinsic Bk, a byte-order mark", &smform::Grid3, 1, 1, bk, "2  ", "  5", "\uFEFF" "400", false},
        {"an exponent tk, a vulgar half", &smform::Grid3, 1, 2, bk, "2  400  ", "", "\u00BD", false},
        {"an exponent tk split by a blank", &smform::Grid3, 1, 2, bk, "2  400  ", "", "5 0", false},
        // Nearer to 0 than a Single holds, as too large a number is; a zero is a zero.
        {"a theta nearer to 0 than a Single holds", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "1e-400", false},
        {"an intrinsic Bk nearer to 0, spelt plainly", &smform::Grid3, 1, 1, bk, "2  ", "  5",
         "0." + std::string(60, '0') + "1", false},
        {"a theta of 0 with an exponent", &smform::Grid2, 1, 2, lig, "0.24  ", "  0", "0e-400", true},
    };
    const std::string sound = slurp(dir("ruv/smdata.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file holding the word in that field.
        std::string text = sound;
        const std::size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.line), c.before + c.word + c.after);
        supmodel::SmData d;
        std::string fileSays;
        EXPECT_EQ(supmodel::readsmdatafile(text, d, fileSays), c.taken) << fileSays;

        // The same word typed into the window's cell.
        sm->mnuoptionsdefaultp_Click();
        prompts.script.clear();
        FlexGrid* g = sm->*(c.grid);
        g->setCurrent(c.row, c.col);
        const QString old = g->TextMatrix(c.row, c.col);
        keyInto(g, Qt::Key_Delete);
        typeWord(g, cellText(c.word));
        ASSERT_EQ(g->TextMatrix(c.row, c.col).toStdString(), c.word);
        g->setCurrent(c.row + 1, c.col);   // leaves the cell
        if (c.taken) {
            EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
            EXPECT_EQ(g->TextMatrix(c.row, c.col).toStdString(), c.word);
            continue;
        }
        EXPECT_EQ(g->TextMatrix(c.row, c.col), old);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string box = prompts.script.shown()[0].text;
        const std::string reason = box.substr(0, box.find(": the value "));
        ASSERT_NE(reason, box);
        EXPECT_NE(fileSays.find(": " + reason), std::string::npos) << box << "\n" << fileSays;
        EXPECT_EQ(box, reason + ": the value " + core::quotedWord(old.toStdString()) + " is restored.");
    }
}

// Esc is New: pressed twice in a window just opened by the input window's SM Calc, it leaves the
// window unedited, and closing it asks nothing.
TEST_F(SmWindow, EscapeTwiceInAFreshWindowLeavesItUneditedAndClosingAsksNothing) {
    in->Command1SM_Click();
    QApplication::processEvents();
    EXPECT_FALSE(sm->Text1->text().isEmpty());   // the ion description, lent
    EXPECT_NE(sm->Tag().toStdString(), "edit");
    prompts.script.clear();
    for (int i = 0; i < 2; ++i) {
        QShortcut* esc = nullptr;
        for (QShortcut* s : sm->findChildren<QShortcut*>())
            if (s->key() == QKeySequence(Qt::Key_Escape)) esc = s;
        ASSERT_NE(esc, nullptr);
        emit esc->activated();
        QApplication::processEvents();
    }
    EXPECT_NE(sm->Tag().toStdString(), "edit");
    EXPECT_FALSE(sm->windowTitle().endsWith(" *")) << sm->windowTitle().toStdString();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_TRUE(dialogs.script.asked.empty());   // nothing to save
    sm->close();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_TRUE(dialogs.script.asked.empty());
    // A typed description is the user's: Esc (New) offers to save it first.
    sm->show();
    sm->Text3->setText("typed");
    EXPECT_EQ(sm->Tag().toStdString(), "edit");
    sm->newentry_Click();
    EXPECT_EQ(dialogs.script.asked.size(), 1u);
}

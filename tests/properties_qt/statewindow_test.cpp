// The road of the state properties window offscreen: default.par, Fit Real Crystal Field opens
// the fitting and the state windows; a selected state shows its vector; the vectors are saved;
// the susceptibility run writes its table and opens a chart of four curves; chart commands; the
// saved picture opens through File Open; Plot Graph reads the table back.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QChart>
#include <QGroupBox>
#include <QLabel>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "platform/yieldguard.h"
#include "session/heldinputs.h"
#include "session/rungate.h"
#include "properties/chartmath.h"
#include "properties/chiresults.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "states/states_shared.h"
#include "fitting/statewindowlink.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

std::vector<chartform*> charts() {
    std::vector<chartform*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && !c->testAttribute(Qt::WA_WState_Hidden)) v.push_back(c);
    for (QObject* o : frmMain::instance()->children())
        if (auto* c = qobject_cast<chartform*>(o); c && std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
    return v;
}

// The chart window of `now` that `old` does not hold.
chartform* added(const std::vector<chartform*>& old, const std::vector<chartform*>& now) {
    for (chartform* c : now)
        if (std::find(old.begin(), old.end(), c) == old.end()) return c;
    return nullptr;
}

int lineCount(const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    std::string l;
    while (std::getline(in, l)) ++n;
    return n;
}

class StateRoad : public guitest::DefaultParTest {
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
        for (chartform* c : charts()) delete c;
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
};

TEST_F(StateRoad, FitOpensTheStateWindowWhoseVectorsAndSusceptibilityFollowTheRun) {
    // Right after start-up no fit is set up: the View command only says so.
    calcRun().fitStep = 0;
    mnushowsv_Click();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Show Statevectors Window");
    EXPECT_FALSE(showvector::exists());

    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    EXPECT_TRUE(sv->isVisible());
    EXPECT_EQ(sv->windowTitle(), "State Properties and Statevectors");
    ASSERT_GT(calcRun().nstates(), 20);
    // Before a state is chosen the vector shown is named by its state, not by the header "No.".
    int first = 1;
    while (first < calcRun().nstates() && calcRun().levelrecords(first).ivector != 1) ++first;
    EXPECT_EQ(sv->Frame1->title().toStdString(), "Statevector #" + std::to_string(first) + " [1]");
    // The caption stands whole above the vector table, in the frame's own font.
    const QFontMetrics captionFont(sv->Frame1->font());
    EXPECT_GE(sv->Grid2->y(), captionFont.height());
    EXPECT_LT(captionFont.horizontalAdvance(sv->Frame1->title()) + 16, sv->Frame1->width());
    EXPECT_LE(sv->Grid2->geometry().bottom(), sv->Frame1->contentsRect().bottom());
    // The fit's set-up run calculates no g-factors: the gz column is empty, not 0.
    EXPECT_GE(calcRun().icalctype, 10);
    for (int r = 1; r < sv->Grid1->Rows(); ++r)
        if (!sv->Grid1->TextMatrix(r, 0).isEmpty()) {
            EXPECT_EQ(sv->Grid1->TextMatrix(r, 2), "") << "row " << r;
        }
    // The fitting window's mirrored options reach this window's items.
    fitting::mirrorAdjacentZeeman(true);
    EXPECT_TRUE(sv->mnuadjzeeman->isChecked());
    fitting::mirrorAdjacentZeeman(false);
    EXPECT_FALSE(sv->mnuadjzeeman->isChecked());
    fitting::mirrorStoreAddProperties(true);
    EXPECT_TRUE(sv->mnustoreaddproperties->isChecked());
    fitting::mirrorStoreAddProperties(false);

    // A refresh in a fit runs no calculation and selects state 1.
    const double eref0 = calcRun().eref;
    sv->cmdrefresh_Click();
    EXPECT_EQ(sv->VScrollstates->value(), 1);
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 0), "1");
    // Scrolling to state 12 shows states 8.. with 12 in row 5; the shared zero of the fit stays.
    sv->selectState(12);
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 0), "8");
    EXPECT_EQ(sv->Grid1->Row(), 5);
    EXPECT_EQ(calcRun().eref, eref0);
    const double shown = vb::Val(sv->Grid1->TextMatrix(5, 1).toStdString());
    EXPECT_NEAR(shown, calcRun().levelrecords(12).energy - sv->shownZero(), 0.01);
    // The vector rows are the largest coefficients of the state's column of eigvecRe.
    const int col = calcRun().levelrecords(12).ivector;
    int kmax = 1;
    for (int k = 1; k <= calcRun().eigvecRe.ubound(1); ++k)
        if (std::fabs(calcRun().eigvecRe(k, col)) > std::fabs(calcRun().eigvecRe(kmax, col))) kmax = k;
    EXPECT_NEAR(vb::Val(sv->Grid2->TextMatrix(1, 0).toStdString()), calcRun().eigvecRe(kmax, col), 1e-5);
    EXPECT_TRUE(sv->Frame1->title().startsWith("Statevector #12 ["));
    for (int r = 2; r < sv->Grid2->Rows(); ++r)
        EXPECT_GE(std::fabs(vb::Val(sv->Grid2->TextMatrix(r - 1, 0).toStdString())) + 1e-6,
                  std::fabs(vb::Val(sv->Grid2->TextMatrix(r, 0).toStdString())));
    // A position beyond the range changes nothing.
    sv->selectState(calcRun().nstatesused + 5);
    EXPECT_EQ(sv->VScrollstates->value(), 12);

    // Save Vectors (text).
    const QString svFile = tmp.filePath("vectors.txt");
    dialogs.script.files.push_back(svFile);
    sv->Cmdsavevectors_Click();
    ASSERT_TRUE(QFile::exists(svFile));
    {
        std::ifstream in(svFile.toStdString());
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_NE(first.find(" - Statevector: Initial State"), std::string::npos);
        EXPECT_EQ(second.substr(0, 3), "# 8");
    }

    // The susceptibility run over 1..300 K in 10 K steps, written as text to the name typed.
    const QString chiBase = tmp.filePath("run_Chi");
    dialogs.script.files.push_back(chiBase);
    prompts.script.pushInput(std::string("0 300 10"));
    const std::size_t before = charts().size();
    const auto list0 = charts();
    sv->mnucalculatechi_Click();
    const std::string chiFile = (chiBase + ".txt").toStdString();
    ASSERT_TRUE(fs::exists(chiFile));
    EXPECT_EQ(lineCount(chiFile), 6 + 26);
    EXPECT_FALSE(sv->mnustop->isVisible());
    auto cs = charts();
    ASSERT_EQ(cs.size(), before + 1);
    chartform* c = added(list0, cs);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tag, "A");
    EXPECT_EQ(c->pointsPerCurve(), (std::vector<int>{26, 26, 26, 26}));
    props::ReadOutcome back = props::readChiText(chiFile);
    ASSERT_EQ(back.status, props::ReadStatus::Ok);
    EXPECT_NEAR(c->chidata[5][1], back.table.rows[5][1], 0);

    // Chart commands: kinds, log axes, limits, legend, footnote, curves.
    c->graphKind(20);
    EXPECT_EQ(c->tag, "B");
    c->graphKind(30);
    EXPECT_EQ(c->tag, "C");
    EXPECT_EQ(c->pointsPerCurve()[0], 25);  // 0.001 K is below 1 K
    c->setYLog(true);
    EXPECT_TRUE(c->yaxislog->isChecked());
    c->graphKind(10);
    EXPECT_TRUE(c->yLog);
    prompts.script.pushInput(std::string("0;300;0;50"));
    c->axislimits_Click();
    EXPECT_EQ(c->xDivisions, 6);
    EXPECT_EQ(c->yDivisions, 5);  // logarithmic y axis
    prompts.script.pushInput(std::string("note on run"));
    c->addfootnote_Click();
    EXPECT_TRUE(c->mnufootnoteshow->isChecked());
    prompts.script.pushInput(std::nullopt);
    c->addfootnote_Click();
    EXPECT_FALSE(c->footnoteVisible);
    EXPECT_EQ(c->footnote, "note on run");
    c->mnushowcurve[1]->setChecked(true);
    c->mnushowcurve_Click(1);
    EXPECT_FALSE(c->mnucurvesall->isChecked());
    ASSERT_EQ(c->chart()->series().size(), 4);
    EXPECT_FALSE(c->chart()->series()[0]->isVisible());
    EXPECT_TRUE(c->chart()->series()[1]->isVisible());
    prompts.script.pushInput(std::string("2.5"));
    c->mnusetlegendposition_Click();
    EXPECT_EQ(c->legendPositionCode, 2);

    // Save renders the chart into the file; the picture opens through File Open.
    const QString bmp = tmp.filePath("run_ChiA.bmp");
    dialogs.script.files.push_back(bmp);
    ASSERT_TRUE(c->save_Click());
    ASSERT_TRUE(QFile::exists(bmp));
    dialogs.script.files.push_back(bmp);
    main->mnuFileOpen_Click();
    auto after = charts();
    ASSERT_EQ(after.size(), before + 2);
    chartform* pic = added(cs, after);
    ASSERT_NE(pic, nullptr);
    EXPECT_TRUE(pic->Picture1->isVisible());
    EXPECT_TRUE(pic->tag.isEmpty());

    // Plot Graph proposes the parameter file's name with "_Chi", or the fitting window's last
    // file when that names a table, and reads the table back into a new chart with the same numbers.
    dialogs.script.files.push_back(QString());
    findAction(main->runMenu(), "plotmagneticChi")->trigger();
    ASSERT_FALSE(dialogs.script.asked.empty());
    // No table is there yet: the Open dialog proposes no file that does not exist.
    EXPECT_TRUE(QFileInfo::exists(dialogs.script.asked.back().proposed))
        << dialogs.script.asked.back().proposed.toStdString();
    CFfitForm::instance()->model().dlgFileName = chiFile;
    dialogs.script.files.push_back(QString());
    findAction(main->runMenu(), "plotmagneticChi")->trigger();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), chiFile);
    EXPECT_EQ(charts().size(), before + 2);  // the cancelled dialogs drew nothing
    dialogs.script.files.push_back(QString::fromStdString(chiFile));
    QAction* plot = findAction(main->runMenu(), "plotmagneticChi");
    ASSERT_NE(plot, nullptr);
    plot->trigger();
    auto third = charts();
    ASSERT_EQ(third.size(), before + 3);
    ASSERT_NE(added(after, third), nullptr);
    EXPECT_EQ(added(after, third)->chidata, c->chidata);
    // Its Save proposes the table's name with the graph drawn and ".png".
    dialogs.script.files.push_back(QString());
    EXPECT_FALSE(added(after, third)->save_Click());
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), props::chartSaveName(chiFile, "A"));
    EXPECT_TRUE(dialogs.script.asked.back().proposed.endsWith("run_Chi_vs_T.png"));

    // Workbooks: the same run as .xlsx reads back the same numbers; a binary .xls is refused.
    shell::excelAvailable = -1;
    const QString book = tmp.filePath("run_Chi.xlsx");
    dialogs.script.files.push_back(book);
    prompts.script.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();
    ASSERT_TRUE(QFile::exists(book));
    auto fourth = charts();
    ASSERT_EQ(fourth.size(), before + 4);
    ASSERT_NE(added(third, fourth), nullptr);
    EXPECT_EQ(added(third, fourth)->chidata, c->chidata);
    dialogs.script.files.push_back(tmp.filePath("old.xls"));
    sv->mnucalculatechi_Click();
    EXPECT_FALSE(QFile::exists(tmp.filePath("old.xls")));
    EXPECT_NE(prompts.script.shown().back().text.find(".xls"), std::string::npos);

    // While the run yields, a refresh, a second run, the g-factor, moment and Curie commands, the
    // fourfold double click and the one-temperature susceptibility are refused; Stop ends the run early and the
    // table written holds the temperatures computed so far.
    shell::excelAvailable = 0;
    const QString stopped = tmp.filePath("stopped.txt");
    dialogs.script.files.push_back(stopped);
    prompts.script.pushInput(std::string("0 300 10"));
    std::size_t refusals = 0;
    QTimer::singleShot(0, [&] {
        const std::size_t n = prompts.script.shown().size();
        sv->cmdrefresh_Click();
        sv->mnucalculatechi_Click();
        // The moment routines are not re-entrant: every command that would use them waits.
        sv->mnucalculategfactors_Click();
        sv->mnucalculatemm_Click();
        sv->mnucalculateCurie_Click();
        sv->Grid1_DblClick();
        double c[4];
        EXPECT_FALSE(sv->calculatemagneticchi(300, c[0], c[1], c[2], c[3]));
        refusals = prompts.script.shown().size() - n;
        EXPECT_TRUE(sv->runBusy());
        EXPECT_TRUE(sv->mnustop->isVisible());
        sv->mnustop_Click();
    });
    sv->mnucalculatechi_Click();
    EXPECT_EQ(refusals, 7u);
    EXPECT_FALSE(sv->runBusy());
    ASSERT_TRUE(QFile::exists(stopped));
    EXPECT_LT(lineCount(stopped.toStdString()), 6 + 26);
    EXPECT_GE(lineCount(stopped.toStdString()), 7);

    if (const char* shots = std::getenv("TESSALIN_SHOTS")) {
        sv->grab().save(QString(shots) + "/statewindow.png");
        c->grab().save(QString(shots) + "/chart.png");
    }
}

TEST_F(StateRoad, FittingWindowsGFactorCommandRefreshesTheStateWindow) {
    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded() && showvector::exists());
    showvector* sv = showvector::instance();
    sv->selectState(12);
    ASSERT_EQ(sv->VScrollstates->value(), 12);
    sv->Grid1->setTextMatrix(1, 2, "stale");
    QAction* g = nullptr;
    for (QAction* a : CFfitForm::instance()->menuBar()->actions())
        if (a->menu())
            for (QAction* b : a->menu()->actions())
                if (b->text() == "Calculate &g-factors") g = b;
    ASSERT_NE(g, nullptr);
    g->trigger();
    // The window was refreshed: state 1 selected, its row rebuilt with the g value just computed.
    EXPECT_EQ(sv->VScrollstates->value(), 1);
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 0), "1");
    EXPECT_NE(sv->Grid1->TextMatrix(1, 2), "stale");
    EXPECT_NEAR(vb::Val(sv->Grid1->TextMatrix(1, 2).toStdString()), calcRun().levelrecords(1).gz, 5e-4);
    EXPECT_GT(std::fabs(calcRun().levelrecords(1).gz) + std::fabs(calcRun().levelrecords(1).gx), 0.1);  // Nd3+: a Kramers doublet
    EXPECT_EQ(fitting::fitUpdateMarker(), "0");
    // "Additional Properties" computes the g values of the whole list, but not while the fitting
    // window's marker says that window is updating them.
    auto farG = [] {
        double s = 0;
        for (int n = 40; n <= calcRun().nstates(); ++n) s += std::fabs(calcRun().levelrecords(n).gx) + std::fabs(calcRun().levelrecords(n).gy);
        return s;
    };
    for (int n = 40; n <= calcRun().nstates(); ++n) calcRun().levelrecords.write()(n).gx = calcRun().levelrecords.write()(n).gy = 0;
    sv->setStoreAddProperties(true);
    CFfitForm::instance()->model().cmdupdatesv.tag = "1";
    sv->cmdrefresh_Click();
    EXPECT_EQ(farG(), 0.0);
    CFfitForm::instance()->model().cmdupdatesv.tag = "0";
    sv->cmdrefresh_Click();
    EXPECT_GT(farG(), 1.0);
    sv->setStoreAddProperties(false);
    // The entered row's tool tip gives the doublet's g values.
    EXPECT_TRUE(sv->Grid1->toolTip().startsWith(" gx = ")) << sv->Grid1->toolTip().toStdString();
    // Hidden, the window comes back through the main window's View command, in front of the
    // fitting window's energy table, clear of its buttons, and through the toolbar's "Find".
    sv->hide();
    mnushowsv_Click();
    EXPECT_TRUE(sv->isVisible());
    EXPECT_TRUE(sv->screen()->availableGeometry().contains(sv->frameGeometry()));
    const QRect table(CFfitForm::instance()->Grid2->mapToGlobal(QPoint(0, 0)), CFfitForm::instance()->Grid2->size());
    EXPECT_TRUE(sv->frameGeometry().intersects(table));
    EXPECT_LE(sv->frameGeometry().bottom(), table.bottom());
    sv->hide();
    QAction* find = main->toolButton("Find");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isEnabled());
    find->trigger();
    EXPECT_TRUE(sv->isVisible());
}

// The fitting window's Functions > "&Show Statevectors window" brings the state window back in
// front, also after it was closed, showing the states of the current calculation.
// While a run yields, the state bar is a view: moving it (a state number typed into the
// transition panel moves it too) computes the g values it shows into the window's own copy,
// never into the run; "Additional Properties" toggled meanwhile is held for the next command.
// The yield's filter judges the bar by the role its window declared, and every bar or slider
// a window makes itself declares one.
TEST_F(StateRoad, WhileARunYieldsTheStateBarOnlyShowsAndAdditionalPropertiesIsHeld) {
    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded() && showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_GT(calcRun().nstates(), 60);
    for (int n = 1; n <= calcRun().nstates(); ++n) {
        levelRecord& r = calcRun().levelrecords.write()(n);
        r.gx = r.gy = r.gz = 0;
        r.gzCalculated = false;
    }
    sv->setStoreAddProperties(false);
    auto gSum = [] {
        double s = 0;
        int calculated = 0;
        for (int n = 1; n <= calcRun().nstates(); ++n) {
            const levelRecord& r = calcRun().levelrecords(n);
            s += std::fabs(r.gx) + std::fabs(r.gy) + std::fabs(r.gz);
            calculated += r.gzCalculated ? 1 : 0;
        }
        return s + calculated;
    };
    {
        const platform::YieldingRun yielding("A fit is in progress.", "Fit");
        sv->VScrollstates->setValue(41);
        EXPECT_EQ(gSum(), 0.0) << "the run's g values stay as the running command has them";
        // The rows in view show the g values computed into the window's copy.
        int shown = 0;
        for (int r = 1; r < sv->Grid1->Rows(); ++r)
            if (!sv->Grid1->TextMatrix(r, 2).isEmpty() && vb::Val(sv->Grid1->TextMatrix(r, 2).toStdString()) != 0) ++shown;
        EXPECT_GT(shown, 0);
        sv->mnustoreaddproperties->trigger();
        EXPECT_TRUE(sv->mnustoreaddproperties->isChecked());
        EXPECT_FALSE(sv->storeAddProperties) << "held for the next command";
    }
    EXPECT_EQ(heldSettingCount(), 1u);
    ASSERT_TRUE(admitted([] {}));
    EXPECT_TRUE(sv->storeAddProperties);
    EXPECT_EQ(heldSettingCount(), 0u);
    sv->setStoreAddProperties(false);
    // With no run yielding the bar writes the g values of the states in view into the run, as
    // a command the window runs itself does.
    sv->VScrollstates->setValue(21);
    EXPECT_GT(gSum(), 0.0);
    // The roles: the state bar a view, a grid's own bars views, a button none of these.
    EXPECT_EQ(platform::roleOf(sv->VScrollstates), platform::WidgetRole::View);
    EXPECT_EQ(platform::roleOf(sv->Grid1->verticalScrollBar()), platform::WidgetRole::View);
    EXPECT_NE(platform::roleOf(sv->cmdrefresh), platform::WidgetRole::View);
    // Every bar and slider of every window open now, found at run time, has a role.
    int walked = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
            ++walked;
            EXPECT_TRUE(platform::roleOf(s).has_value()) << s->objectName().toStdString() << " in "
                                                          << s->window()->objectName().toStdString();
        }
    EXPECT_GT(walked, 2);
}

TEST_F(StateRoad, FittingWindowShowsTheStateWindowOnTheCurrentStates) {
    findAction(main->runMenu(), "mnufitrealcf")->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    CFfitForm* f = CFfitForm::instance();
    QAction* item = nullptr;
    QMenu* functions = nullptr;
    for (QAction* a : f->menuBar()->actions())
        if (a->text() == "F&unctions") functions = a->menu();
    ASSERT_NE(functions, nullptr);
    const auto items = functions->actions();
    int at = -1, update = -1, sm = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->objectName() == "mnushowsv") at = i, item = items[i];
        if (items[i]->text() == "&Update statevectors") update = i;
        if (items[i]->objectName() == "mnushowSMwindow") sm = i;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Show Statevectors window");
    EXPECT_EQ(at, update + 1);
    EXPECT_EQ(sm, at + 1);
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "after the window was closed" : "hidden");
        if (closed) showvector::unloadInstance();
        else showvector::instance()->hide();
        functions->popup(QPoint(0, 0));  // its opener runs: the item stays enabled
        functions->hide();
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_TRUE(showvector::exists());
        showvector* sv = showvector::instance();
        EXPECT_TRUE(sv->isVisible());
        EXPECT_FALSE(sv->isMinimized());
        // the energies shown are those of the calculated states, measured from the shown zero
        ASSERT_GT(sv->Grid1->Rows(), 3);
        for (int r = 1; r <= 3; ++r) {
            const int state = sv->Grid1->TextMatrix(r, 0).toInt();
            ASSERT_GE(state, 1);
            EXPECT_NEAR(vb::Val(sv->Grid1->TextMatrix(r, 1).toStdString()),
                        calcRun().levelrecords(state).energy - sv->shownZero(), 0.01)
                << "row " << r;
        }
    }
}

TEST_F(StateRoad, ComplexFitShowsComplexVectorsWithTheirHeaders) {
    QAction* fit = findAction(main->runMenu(), "mnufitcomplexcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded() && showvector::exists());
    ASSERT_EQ(calcRun().icalctype % 10, 1);
    ASSERT_GE(calcRun().icalctype, 10);
    showvector* sv = showvector::instance();
    EXPECT_EQ(sv->grid2Tag, "2");
    sv->cmdrefresh_Click();
    // Odd N, crystal field: the refresh's header of the ket column.
    ASSERT_EQ(sv->Grid2->Cols(), 3);
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 2), "[S]La 2J 2MJ>");
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 0), "Real");
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 1), "Im coeff");
    // The rows of state 7 are its largest components: the first holds the largest modulus.
    sv->selectState(7);
    const int col = calcRun().levelrecords(7).ivector;
    double best = 0;
    for (int k = 1; k <= calcRun().eigvecRe.ubound(1); ++k)
        best = std::max(best, calcRun().eigvecRe(k, col) * calcRun().eigvecRe(k, col) + calcRun().eigvecIm(k, col) * calcRun().eigvecIm(k, col));
    const double re = vb::Val(sv->Grid2->TextMatrix(1, 0).toStdString());
    const double im = vb::Val(sv->Grid2->TextMatrix(1, 1).toStdString());
    EXPECT_NEAR(re * re + im * im, best, 2e-4);
    EXPECT_TRUE(sv->Frame1->title().startsWith("Statevector #7 ["));
    // The listing procedure itself: at most the count asked for, largest modulus first, kets as shown.
    std::vector<std::string> kets;
    std::vector<int> basis;
    int count = 3;
    sv->listComponentsC(col, kets, basis, count);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(basis.size(), 3u);
    EXPECT_NEAR(calcRun().eigvecRe(basis[0], col) * calcRun().eigvecRe(basis[0], col) + calcRun().eigvecIm(basis[0], col) * calcRun().eigvecIm(basis[0], col),
                best, 1e-12);
    EXPECT_EQ(QString::fromStdString(kets[0]), sv->Grid2->TextMatrix(1, 2));
    if (const char* shots = std::getenv("TESSALIN_SHOTS")) sv->grab().save(QString(shots) + "/statewindow_complex.png");
    for (int r = 1; r < sv->Grid2->Rows(); ++r) {
        const QString ket = sv->Grid2->TextMatrix(r, 2);
        EXPECT_TRUE(ket.startsWith("|4I") || ket.startsWith("|2") || ket.startsWith("|4")) << ket.toStdString();
        EXPECT_TRUE(ket.endsWith(">")) << ket.toStdString();
        EXPECT_FALSE(ket.contains("/2")) << ket.toStdString();  // J written as 2J
    }
}

}  // namespace

// The fit set-ups of both windows: one whose initial calculation fails stops there (Run >
// Fitting > Fit Real CF on a parameter file whose orthogonal correlation crystal field needs
// tables that are not beside the program says why once and opens no fitting window; the window
// of the fit before stays), and one refused or stopped leaves the run in the mode it found.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/yieldguard.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

// default.par with the option line of an orthogonal correlation crystal field of variant A,
// whose tables the build does not generate.
bool writeOccfPar(const std::string& path) {
    std::ifstream in((fs::current_path() / "ruv" / "default.par").string(), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const std::size_t at = text.rfind("/IRnotation");
    if (at == std::string::npos) return false;
    text = text.substr(0, at) +
           "/ccf/occf-g(K)10A\r\ng(K)10A  40 -60 90\r\nNo. of OCCF parameters =  9 \r\n2  0    40\r\n2  2    10\r\n"
           "4  0    -60\r\n4  2    20\r\n4  4    30\r\n6  0    90\r\n6  2    -20\r\n6  4    15\r\n6  6    -35\r\n";
    std::ofstream(path, std::ios::binary) << text;
    return true;
}

class FitSetUp : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
    }
};

TEST_F(FitSetUp, AFailedInitialCalculationStopsTheSetUp) {
    if (!fs::exists(fs::current_path() / "RME") || fs::exists(fs::current_path() / "RME" / "f3g(6)10A.val"))
        GTEST_SKIP() << "the generated tables without the supplied correlation tables are needed";
    // First a fit of the plain file, whose window the failed set-up must leave as it was.
    if (!loadDefaultPar() || !openRealCfFit()) return;
    const int rowsBefore = CFfitForm::instance()->model().Grid2.rows();
    const Int16 stepBefore = calcRun().fitStep, typeBefore = calcRun().icalctype;
    const double groundBefore = calcRun().levelrecords(1).energy;
    const QString occf = tmp.filePath("occf.par");
    ASSERT_TRUE(writeOccfPar(occf.toStdString()));
    ASSERT_TRUE(inputlink::loadFile(occf.toStdString()));
    prompts.script.clear();
    prompts.script.pushInput(std::nullopt);  // the question for the first missing table: cancelled
    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    const auto& shown = prompts.script.shown();
    ASSERT_EQ(shown.size(), 2u) << "the question for the table and the message naming it, nothing after";
    EXPECT_NE(shown[1].text.find("f3g(6)10A.val of the orthogonal correlation crystal field is missing"), std::string::npos)
        << shown[1].text;
    for (const auto& p : shown) {
        EXPECT_EQ(p.text.find("Subscript out of range"), std::string::npos) << p.text;
        EXPECT_EQ(p.text.find("No calculated states"), std::string::npos) << p.text;
    }
    EXPECT_EQ(main->statusText().toStdString(), "Calculation failed.");
    // The fitting window of the fit before is the one still loaded, on the run before.
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(CFfitForm::instance()->model().Grid2.rows(), rowsBefore);
    EXPECT_EQ(calcRun().fitStep, stepBefore);
    EXPECT_EQ(calcRun().icalctype, typeBefore);
    EXPECT_EQ(calcRun().levelrecords(1).energy, groundBefore);
}

TEST_F(FitSetUp, AFailedInitialCalculationOpensNoFittingWindow) {
    if (!fs::exists(fs::current_path() / "RME") || fs::exists(fs::current_path() / "RME" / "f3g(6)10A.val"))
        GTEST_SKIP() << "the generated tables without the supplied correlation tables are needed";
    const QString occf = tmp.filePath("occf.par");
    ASSERT_TRUE(writeOccfPar(occf.toStdString()));
    ASSERT_TRUE(inputlink::loadFile(occf.toStdString()));
    prompts.script.pushInput(std::nullopt);
    QAction* fit = findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_EQ(prompts.script.shown().size(), 2u) << "the question for the table and the message naming it, nothing after";
    EXPECT_NE(prompts.script.shown()[1].text.find("f3g(6)10A.val"), std::string::npos);
    EXPECT_FALSE(CFfitForm::loaded()) << "no fitting window on a failed set-up";
    EXPECT_EQ(main->statusText().toStdString(), "Calculation failed.");
}

// Every command of the main, input and options windows that calculates or sets a fit up,
// refused while a run yields or stopped by a calculation that fails (a parameter file that
// holds no parameter set; then one that is gone, the open dialog cancelled), leaves the
// session's run as it found it: its mode (here a fit's), its values and states, and no run
// published; no fitting window opens.
TEST_F(FitSetUp, ARefusedOrFailedSetUpLeavesTheRunInTheModeItFound) {
    if (!loadDefaultPar()) return;
    CFinputForm* in = CFinputForm::instance();
    ASSERT_NE(in, nullptr);
    installFitMenus();
    installRunMenus(main);
    const QString par = QString::fromStdString(inputlink::currentParameterFile());
    frmOptions* o = frmOptions::instance();
    o->genfilenames(par);
    o->bjFlexGrid1->setRowCount(1);
    o->bjFlexGrid1->setItem(0, 0, new QTableWidgetItem(QFileInfo(par).fileName()));
    o->bjFlexGrid1->setItem(0, 1, new QTableWidgetItem("nul:"));
    o->setBatchTag(QFileInfo(par).absolutePath() + "/");
    struct Command {
        const char* what;
        std::function<void()> command;
    };
    auto menu = [](QMenu* m, const char* name) {
        return [m, name] {
            QAction* act = findAction(m, name);
            if (!act) ADD_FAILURE() << "no action " << name;
            else act->trigger();
        };
    };
    const std::vector<Command> commands = {
        {"main window: Fit Real Crystal Field", menu(main->runMenu(), "mnufitrealcf")},
        {"main window: Fit Complex Crystal Field", menu(main->runMenu(), "mnufitcomplexcf")},
        {"main window: Fit Free-Ion Parameters", menu(main->runMenu(), "mnufitfreeion")},
        {"main window: Real Crystal Field Calculation", menu(main->runMenu(), "mnuruntarquel")},
        {"main window: Complex Crystal Field Calculation", menu(main->runMenu(), "mnuruntarquel2")},
        {"main window: Free-ion Calculation", menu(main->runMenu(), "mnurunfi")},
        {"input window: Fit Real Crystal Field", menu(in->runMenu(), "mnufitrealcf")},
        {"input window: Fit Complex Crystal Field", menu(in->runMenu(), "mnufitcomplexcf")},
        {"input window: Fit Free Ion Hamiltonian", menu(in->runMenu(), "mnufitfreeion")},
        {"input window: Run", [] { runFromInputWindow(); }},
        {"options window: Run", [o] { o->selectTab(0); o->cmdrun_Click(); }},
        {"options window: Run > Free-ion", [o] { o->selectTab(0); o->mnurunfreeion_Click(); }},
        {"options window: the batch jobs", [o] { o->batchjobs(0); }},
    };
    const double groundBefore = calcRun().nstates() > 0 ? calcRun().levelrecords(1).energy : 0.0;
    const long statesBefore = calcRun().nstates();
    std::vector<double> valuesBefore;
    for (int p = 1; p <= calcRun().nPar; ++p) valuesBefore.push_back(calcRun().parvalues(p));
    auto runEach = [&](const char* when, const std::function<void(const Command&)>& check) {
        for (const Command& c : commands) {
            // What the windows hold (the input window's load holds its store switch) is taken
            // first, by a command that does nothing, so that the run below is the one found.
            admitted([] {});  // refused while a run yields, when nothing is taken either
            calcRun().fitStep = 3;
            calcRun().icalctype = 50;
            calcRun().inputs.storeaddprops = -1;
            const std::uint64_t published = session().publishedRuns;
            prompts.script.clear();
            c.command();
            EXPECT_EQ(calcRun().fitStep, 3) << when << c.what;
            EXPECT_EQ(calcRun().icalctype, 50) << when << c.what;
            EXPECT_EQ(calcRun().inputs.storeaddprops, -1) << when << c.what;
            EXPECT_EQ(session().publishedRuns, published) << when << c.what;
            EXPECT_EQ(calcRun().nstates(), statesBefore) << when << c.what;
            if (statesBefore > 0) {
                EXPECT_EQ(calcRun().levelrecords(1).energy, groundBefore) << when << c.what;
            }
            for (int p = 1; p <= calcRun().nPar && p <= static_cast<int>(valuesBefore.size()); ++p)
                EXPECT_EQ(calcRun().parvalues(p), valuesBefore[p - 1]) << when << c.what << " row " << p;
            EXPECT_FALSE(CFfitForm::loaded()) << when << c.what;
            check(c);
        }
    };
    {
        const std::string message = "A differential evolution run is in progress.";
        platform::YieldingRun yielding(message, "Differential Evolution");
        runEach("while a run yields: ", [&](const Command& c) {
            const auto& shown = prompts.script.shown();
            ASSERT_EQ(shown.size(), 1u) << c.what << ": the run's message and nothing before it";
            EXPECT_EQ(shown.front().text, message) << c.what;
        });
    }
    // A parameter file that holds no parameter set: the initial run fails.
    std::ofstream(par.toStdString(), std::ios::binary | std::ios::trunc) << "not a parameter file\r\n";
    runEach("after a failed initial run: ", [&](const Command& c) {
        EXPECT_FALSE(prompts.script.shown().empty()) << c.what << ": the failure is told";
        EXPECT_EQ(main->statusText().toStdString().find("completed"), std::string::npos) << c.what;
    });
    // The parameter file gone and the open dialog cancelled: the calculation is cancelled.
    ASSERT_TRUE(QFile::remove(par));
    for (const Command& c : {commands[3], commands[5]}) {
        calcRun().fitStep = 3;
        calcRun().icalctype = 50;
        const std::uint64_t published = session().publishedRuns;
        prompts.script.clear();
        c.command();
        EXPECT_EQ(calcRun().fitStep, 3) << c.what;
        EXPECT_EQ(calcRun().icalctype, 50) << c.what;
        EXPECT_EQ(session().publishedRuns, published) << c.what;
        EXPECT_EQ(main->statusText().toStdString(), "Calculation cancelled.") << c.what;
    }
}

}  // namespace

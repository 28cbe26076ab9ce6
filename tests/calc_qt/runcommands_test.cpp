// The road of one calculation offscreen: the program's windows, default.par in the input
// window, Run > Calculations of Energy Levels, the options window's single run and a batch.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitcalculation.h"
#include "fitting/fitset.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "session/rungate.h"
#include "platform/qt/dialogs.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

QStringList documentCaptions(frmMain* m) {
    QStringList c;
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (qobject_cast<frmDocument*>(w)) c << w->windowTitle();
    return c;
}

void closeDocuments(frmMain* m) {
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList())
        if (auto* d = qobject_cast<frmDocument*>(w)) {
            d->closeWithoutAsking();
            delete d;
        }
}

using guitest::findAction;

class RunRoad : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        Display::instance()->show();
        // default.par of the program, copied so that its outputs land in a scratch folder.
        par = tmp.filePath("default.par");
        ASSERT_TRUE(QFile::copy(QString::fromStdString((fs::current_path() / "ruv" / "default.par").string()), par));
        ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
        ASSERT_EQ(CFinputForm::instance()->parameterFile().toStdString(), par.toStdString());
        closeDocuments(main);
    }
    void TearDown() override {
        frmOptions::unload();
        closeDocuments(main);
    }
    QString out(const char* ext) const {
        QString p = par;
        p.chop(4);
        return p + ext;
    }
};

TEST_F(RunRoad, RealCrystalFieldCalculationOpensTheThreeOutputs) {
    QAction* real = findAction(main->runMenu(), "mnuruntarquel");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->text(), "&Real Crystal Field Calculation");
    ASSERT_NE(findAction(main->runMenu(), "mnuruntarquel2"), nullptr);
    ASSERT_NE(findAction(main->runMenu(), "mnurunfi"), nullptr);
    real->trigger();
    EXPECT_EQ(documentCaptions(main), (QStringList{out(".gen"), out(".ev"), out(".eng")}));
    EXPECT_EQ(main->statusText(), "Work completed.");
    EXPECT_EQ(calcRun().icalctype, 0);
    EXPECT_EQ(calcRun().nstatesused, 364);
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(RunRoad, InputWindowRunButtonRunsTheComplexProgramInComplexMode) {
    CFinputForm* in = CFinputForm::instance();
    if (!in->complexMode()) in->form2complexcf_Click();
    ASSERT_TRUE(in->complexMode());
    EXPECT_EQ(runFromInputWindow(), rundriver::RunStatus::Completed);
    EXPECT_EQ(calcRun().icalctype, 1);
    EXPECT_EQ(documentCaptions(main), (QStringList{out(".gen"), out(".ev"), out(".eng")}));
    in->form2complexcf_Click();
}

TEST_F(RunRoad, FailedRunSaysSoAndOpensNothing) {
    // A parameter file that is not there, and a cancelled open dialog: the run is cancelled.
    CFinputForm::instance()->setCaption(tmp.filePath("gone.par"));
    dialogs.script.files.push_back("");
    EXPECT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Cancelled);
    EXPECT_TRUE(documentCaptions(main).isEmpty());
    EXPECT_NE(main->statusText(), "Work completed.");
    CFinputForm::instance()->setCaption(par);
}

TEST_F(RunRoad, ARunThatFailsLeavesTheWindowsTheLastFinishedRun) {
    // default.par calculated and its fit step 1 (the component matrices) run, then a copy with
    // another spin-orbit value and a crystal-field value that is not a number: that new
    // calculation fails after reading part of its file, and the windows keep the run that
    // finished, parameter set, states and component matrices alike.
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    std::vector<double> fullRun;
    for (int s = 1; s <= calcRun().nstates(); ++s) fullRun.push_back(calcRun().levelrecords(s).energy);
    calcRun().fitStep = 1;
    ASSERT_EQ(runtarquel(0), rundriver::RunStatus::Completed);
    const std::array<long, 6> components = calcRun().cfMatElem.bounds();
    const std::uint64_t componentWrites = calcRun().cfMatElem.writes();
    ASSERT_GT(components[1], 0) << "fit step 1 keeps the component matrices";
    const DArray values = calcRun().parvalues;
    std::vector<double> levels;
    for (int s = 1; s <= calcRun().nstates(); ++s) levels.push_back(calcRun().levelrecords(s).energy);
    ASSERT_EQ(levels.size(), 364u);
    std::string text;
    {
        std::ifstream in(par.toStdString(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("Spin-orbit    885.3", "Spin-orbit    900");
    replace("6  6  -831", "6  6  nan");
    const QString broken = tmp.filePath("broken.par");
    std::ofstream(broken.toStdString(), std::ios::binary) << text;
    CFinputForm::instance()->setCaption(broken);
    EXPECT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Failed);
    EXPECT_FALSE(prompts.script.shown().empty()) << "the failure is told";
    ASSERT_EQ(calcRun().parvalues.ubound(), values.ubound());
    for (long i = values.lbound(); i <= values.ubound(); ++i) EXPECT_EQ(calcRun().parvalues(i), values(i)) << "row " << i;
    ASSERT_EQ(calcRun().nstates(), 364);
    for (int s = 1; s <= 364; ++s) EXPECT_EQ(calcRun().levelrecords(s).energy, levels[s - 1]) << "state " << s;
    EXPECT_EQ(calcRun().cfMatElem.bounds(), components);
    EXPECT_EQ(calcRun().cfMatElem.writes(), componentWrites);
    // The next run that finishes is published as usual and gives what the first gave.
    CFinputForm::instance()->setCaption(par);
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    for (int s = 1; s <= 364; ++s) EXPECT_EQ(calcRun().levelrecords(s).energy, fullRun[s - 1]) << "state " << s;
}

// The site group a file names reaches the input window when its run has completed and is the
// session's, never from inside the calculation: a calculation outside the gate leaves the
// window's group box as it was.
TEST_F(RunRoad, TheInputWindowShowsTheGroupOfARunOnlyOnceTheRunIsPublished) {
    CFinputForm* in = CFinputForm::instance();
    ASSERT_EQ(in->ptgpCombo->currentIndex(), 25);
    std::string text;
    {
        std::ifstream f(par.toStdString(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    const std::size_t at = text.find("/ptgp= 26 ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "/ptgp= 5 ");
    const QString other = tmp.filePath("other.par");
    std::ofstream(other.toStdString(), std::ios::binary) << text;
    in->setCaption(other);
    CalcRun aside = calcRun();
    ASSERT_EQ(calculateWithWindows(aside, 0), rundriver::RunStatus::Completed);
    EXPECT_EQ(aside.inputs.curPtGroup.ptGroupNo, 5);
    EXPECT_EQ(in->ptgpCombo->currentIndex(), 25) << "a calculation calls into no window";
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 26);
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    EXPECT_EQ(calcRun().inputs.curPtGroup.ptGroupNo, 5);
    EXPECT_EQ(in->ptgpCombo->currentIndex(), 4);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 5);
    in->setCaption(par);
    closeDocuments(main);
}

// A set whose file has no option line (default.par without its last line) runs; loaded into the
// input window, saved there and run again, it gives the same levels: the save writes no group 0
// and no cubic field the file did not hold, so the next run of the unchanged window completes.
TEST_F(RunRoad, ASetWithoutAnOptionLineSavedFromTheInputWindowRunsAgainToTheSameLevels) {
    std::string text;
    {
        std::ifstream in(par.toStdString(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t opt = text.find("/IRnotation= 1 /ptgp= 26 ");
    ASSERT_NE(opt, std::string::npos);
    const QString bare = tmp.filePath("bare.par");
    std::ofstream(bare.toStdString(), std::ios::binary) << text.substr(0, opt);
    ASSERT_TRUE(inputlink::loadFile(bare.toStdString()));
    auto levels = [] {
        std::vector<double> e;
        for (int s = 1; s <= calcRun().nstates(); ++s) e.push_back(calcRun().levelrecords(s).energy);
        return e;
    };
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    const std::vector<double> first = levels();
    ASSERT_EQ(first.size(), 364u);
    ASSERT_TRUE(CFinputForm::instance()->saveTo(bare));
    std::string saved;
    {
        std::ifstream in(bare.toStdString(), std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(saved.find("/ptgp="), std::string::npos) << saved;
    EXPECT_EQ(saved.find("/cubiccf"), std::string::npos) << saved;
    prompts.script.clear();
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed)
        << (prompts.script.shown().empty() ? "" : prompts.script.shown()[0].text);
    EXPECT_EQ(levels(), first);
    EXPECT_EQ(main->statusText(), "Work completed.");
}

TEST_F(RunRoad, OptionsWindowSingleRunWithStateVectors) {
    frmOptions* o = frmOptions::instance();
    o->genfilenames(par);
    EXPECT_EQ(o->cfgeneralfiletext->text(), out(".gen"));
    o->cfstatevectorsfilecheck->click();
    EXPECT_TRUE(o->cfstatevectorsfiletext->isEnabled());
    o->cmdrun->click();
    EXPECT_EQ(documentCaptions(main), (QStringList{out(".gen"), out(".ev"), out(".eng")}));
    EXPECT_FALSE(o->isVisible());
    // Free-ion names follow the kind.
    o->setKind(2);
    EXPECT_EQ(o->cfenergiesfiletext->text(), out("_fi.eng"));
}

TEST_F(RunRoad, RunLeavesTheInputWindowsUnsavedTablesAlone) {
    // Asked about the unsaved tables, No runs the file as last saved and keeps the edits.
    CFinputForm* in = CFinputForm::instance();
    in->setTag("edit");
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Input Parameters");
    EXPECT_EQ(in->Tag().toStdString(), "edit");
    EXPECT_EQ(in->parameterFile().toStdString(), par.toStdString());
    in->setTag("load");
}

TEST_F(RunRoad, OptionsEditLoadsTheChosenFileIntoTheInputWindow) {
    const QString other = tmp.filePath("other.par");
    ASSERT_TRUE(QFile::copy(par, other));
    frmOptions* o = frmOptions::instance();
    o->genfilenames(other);
    o->Command1->click();
    EXPECT_EQ(CFinputForm::instance()->parameterFile().toStdString(), other.toStdString());
    EXPECT_EQ(o->cfgeneralfiletext->text().toStdString(), tmp.filePath("other.gen").toStdString());
    // A file that is not there leaves the caption alone.
    o->cfinputfiletext->setText(tmp.filePath("none.par"));
    o->Command1->click();
    EXPECT_EQ(CFinputForm::instance()->parameterFile().toStdString(), other.toStdString());
}

TEST_F(RunRoad, OptionsWindowRefusesAnInvalidMinimumCoefficient) {
    frmOptions* o = frmOptions::instance();
    o->genfilenames(par);
    o->cfstatevectorsmintext->setText("1.5");
    EXPECT_EQ(o->optionsrun(0), rundriver::RunStatus::Failed);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid value of min. statevector coefficient to store!!!");
    EXPECT_FALSE(QFile::exists(out(".gen")));
}

// "Log Calculations" clicked while a run yields is taken by the next command: the running one
// logs to its end as it started (its verdict reaches the Log Book); clicked with no run
// yielding, the switch turns at once.
TEST_F(RunRoad, TheLogCalculationsSwitchIsTakenByTheNextCommandNotTheRunningOne) {
    frmOptions* o = frmOptions::instance();
    setLogging("1");
    o->logcalc->setChecked(true);
    bool onAtEnd = false;
    runCommand([&](const RunPublisher&) {
        {
            const platform::YieldingRun yielding("A fit is in progress.", "Fit");
            o->logcalc->click();
            EXPECT_FALSE(o->logcalc->isChecked());
            EXPECT_TRUE(loggingOn()) << "the running command logs as it started";
        }
        onAtEnd = loggingOn();
        return rundriver::RunStatus::Completed;
    });
    EXPECT_TRUE(onAtEnd);
    EXPECT_TRUE(loggingOn());
    EXPECT_EQ(heldSettingCount(), 1u);
    bool onInNext = true;
    runCommand([&](const RunPublisher&) {
        onInNext = loggingOn();
        return rundriver::RunStatus::Completed;
    });
    EXPECT_FALSE(onInNext);
    EXPECT_EQ(heldSettingCount(), 0u);
    o->logcalc->click();
    EXPECT_TRUE(loggingOn());
}

TEST_F(RunRoad, ComponentCountIsClampedAndSetsThePrintLimitsOfTheNextCommand) {
    frmOptions* o = frmOptions::instance();
    struct Case { const char* in; const char* text; int largest, kept; };
    for (const Case& c : {Case{"25", "20", 20, 20}, Case{"0", "1", 1, 3}, Case{"2.7", "2", 2, 4},
                          Case{"", "3", 3, 5}}) {
        o->NvectormaxText->setText(c.in);
        o->NvectormaxText_Change();
        EXPECT_EQ(o->NvectormaxText->text(), c.text) << c.in;
        // The window holds the count; the next command takes it into the run.
        EXPECT_EQ(heldInputs().componentCount, c.largest) << c.in;
        ASSERT_TRUE(admitted([] {}));
        EXPECT_EQ(calcRun().nLargestComponents, c.largest) << c.in;
        EXPECT_EQ(calcRun().nKeptComponents, c.kept) << c.in;
    }
}

TEST_F(RunRoad, BatchListOfTwoParameterFiles) {
    ASSERT_TRUE(QFile::copy(par, tmp.filePath("a.par")));
    ASSERT_TRUE(QFile::copy(par, tmp.filePath("b.par")));
    const QString list = tmp.filePath("jobs.txt");
    {
        std::ofstream f(list.toStdString(), std::ios::binary);
        f << "\"a.par\",\"\",\"a.gen\",\"\"\r\n";
        f << "b.par\t\"b, energies.eng\"\tb.gen\tnul:\r\n";
    }
    frmOptions* o = frmOptions::instance();
    o->selectTab(1);
    dialogs.script.files.push_back(list);
    o->Commandbjfiledialog->click();
    ASSERT_EQ(o->bjFlexGrid1->rowCount(), 2);
    EXPECT_EQ(o->bjFlexGrid1->item(1, 1)->text(), "b, energies.eng");  // quote-aware fields
    ScopedMemoryLogBook book;
    EXPECT_EQ(o->batchjobs(0), rundriver::RunStatus::Completed);
    EXPECT_TRUE(QFile::exists(tmp.filePath("a.eng")));
    EXPECT_TRUE(QFile::exists(tmp.filePath("a.gen")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("a.ev")));
    EXPECT_TRUE(QFile::exists(tmp.filePath("b, energies.eng")));
    EXPECT_TRUE(QFile::exists(tmp.filePath("b.gen")));
    const std::string log = book.book.text();
    EXPECT_NE(log.find("Calculations of Real Crystal Field started on "), std::string::npos);
    EXPECT_NE(log.find("Calculations of Real Crystal Field completed on "), std::string::npos);
    EXPECT_TRUE(documentCaptions(main).isEmpty());
    // The list written back reads the same.
    const QString saved = tmp.filePath("saved.txt");
    ASSERT_TRUE(o->saveBatchList(saved));
    o->bjFlexGrid1->setRowCount(0);
    ASSERT_TRUE(o->loadBatchList(saved));
    EXPECT_EQ(o->bjFlexGrid1->rowCount(), 2);
    EXPECT_EQ(o->bjFlexGrid1->item(1, 1)->text(), "b, energies.eng");
}

TEST_F(RunRoad, InputWindowCalculationsWithOptionsPrepareTheOptionsWindow) {
    runWithOptionsFromInputWindow(2);
    frmOptions* o = frmOptions::instance();
    EXPECT_TRUE(o->isVisible());
    EXPECT_EQ(o->chosenKind(), 2);
    EXPECT_EQ(o->cfinputfiletext->text().toStdString(), par.toStdString());
    EXPECT_EQ(o->cfgeneralfiletext->text().toStdString(), out("_fi.gen").toStdString());
    EXPECT_FALSE(QFile::exists(out("_fi.gen")));  // nothing runs until the user says so
}

TEST_F(RunRoad, BatchRowWhoseOutputIsItsInputIsRefused) {
    ASSERT_TRUE(QFile::copy(par, tmp.filePath("a.par")));
    const QByteArray before = [&] { QFile f(tmp.filePath("a.par")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    frmOptions* o = frmOptions::instance();
    o->selectTab(1);
    o->setBatchTag(tmp.path() + "/");
    o->bjFlexGrid1->setRowCount(1);
    o->bjFlexGrid1->setItem(0, 0, new QTableWidgetItem("a.par"));
    o->bjFlexGrid1->setItem(0, 1, new QTableWidgetItem("A.PAR"));
    EXPECT_EQ(o->batchjobs(0), rundriver::RunStatus::Failed);
    QFile f(tmp.filePath("a.par"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(BatchListFields, QuotesCommasAndTabs) {
    using V = std::vector<std::string>;
    EXPECT_EQ(frmOptions::batchListFields("\"a.par\",\"a.eng\",\"a.gen\",\"a.ev\""),
              (V{"a.par", "a.eng", "a.gen", "a.ev"}));
    EXPECT_EQ(frmOptions::batchListFields("a.par\ta.eng\ta.gen\ta.ev"), (V{"a.par", "a.eng", "a.gen", "a.ev"}));
    EXPECT_EQ(frmOptions::batchListFields("  \"x, y.par\" , b"), (V{"x, y.par", "b"}));
    EXPECT_EQ(frmOptions::baseFolderOf("/data/list.txt"), "/data/");
    EXPECT_EQ(frmOptions::baseFolderOf("/data/"), "/data/");
}

}  // namespace

// A printed page of a real .eng for a look by eye: run with
//   test_calc_qt --gtest_also_run_disabled_tests --gtest_filter='*PrintedEngPage*'
// (writes eng-page.pdf in a new folder of the temporary folder, named on the output; render it
// with any PDF viewer).
TEST_F(RunRoad, DISABLED_PrintedEngPage) {
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    const QString pdf = QString::fromStdString((testsupport::makeScratchFolder("engpage") / "eng-page.pdf").string());
    std::printf("%s\n", qPrintable(pdf));
    dialogs.script.printToPdf.push_back(pdf);
    main->mdiArea()->setActiveSubWindow(LoadNewDoc(out(".eng").toStdString()));
    main->mnuFilePrint_Click();
    EXPECT_TRUE(QFile::exists(pdf));
}

// Parameter files that used to run to "Work completed." on a wrong result: the run fails with its
// message, the status bar says so, no output opens and no energy file is left; the next run works.
TEST_F(RunRoad, FaultyParameterFilesFailWithTheirMessage) {
    std::string sound;
    {
        std::ifstream in(par.toStdString(), std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case { const char* from; const char* to; const char* message; };
    const Case cases[] = {
        {"n = 2", "n = 7", "couples different MJ blocks: use a fold that divides q, or fold 1"},
        {"4  4  563", "4  7  563", "default.par, line 33, the component q of B47: |q| = 7 is larger than k = 4"},
        {"73018", "1e308", "default.par, line 6, F^2: \"1e308\" lies outside"},
        {"N = 3", "N = 3.5", "default.par, line 10, number of electrons: \"3.5\" is not a whole number"},
        {"convention =  9 ", "convention = -1", "default.par, line 28, number of crystal field parameters: \"-1\" lies outside 0 to 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string t = sound;
        std::size_t at = t.find(c.from);
        ASSERT_NE(at, std::string::npos);
        t.replace(at, std::string(c.from).size(), c.to);
        std::ofstream(par.toStdString(), std::ios::binary) << t;
        prompts.script.clear();
        EXPECT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Failed);
        EXPECT_EQ(main->statusText(), "Calculation failed.");
        EXPECT_TRUE(documentCaptions(main).isEmpty());
        EXPECT_FALSE(fs::exists(out(".eng").toStdString()));
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_NE(prompts.script.shown().front().text.find(c.message), std::string::npos)
            << prompts.script.shown().front().text;
    }
    std::ofstream(par.toStdString(), std::ios::binary) << sound;
    prompts.script.clear();
    EXPECT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    EXPECT_EQ(main->statusText(), "Work completed.");
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(RunRoad, FitRecalculationsRunOnWhatTheWindowsHeldAtTheirFirstCall) {
    // A fit's recalculations: the first call takes the input window's file and the options
    // window's shell box and component count; later changes of either do not reach the same
    // fit's calculations. They calculate the run the fit gives them, not the session's.
    CalcRun own;
    own.fitStep = 0;
    own.icalctype = 10;
    const std::string keptPar = calcRun().files.par;
    frmOptions::instance()->NvectormaxText->setText("4");
    const FitCalculation recalc = fitRecalculation();
    ASSERT_TRUE(recalc(own, fitSet(), requestInMode(own)));
    EXPECT_EQ(own.files.par, par.toStdString());
    EXPECT_EQ(calcRun().files.par, keptPar) << "the session's run is not the fit's";
    EXPECT_EQ(own.nLargestComponents, 4);
    const double lowest = own.levelrecords(2).energy;
    CFinputForm::instance()->setCaption(tmp.filePath("gone.par"));
    frmOptions::instance()->Checkactualshell->setChecked(!frmOptions::instance()->Checkactualshell->isChecked());
    ASSERT_TRUE(recalc(own, fitSet(), requestInMode(own)));
    EXPECT_EQ(own.files.par, par.toStdString());
    EXPECT_EQ(own.levelrecords(2).energy, lowest);
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_TRUE(documentCaptions(main).isEmpty()) << "a fit's calculation opens no document";
    // A fresh one (the next fit command) reads the windows again: the file is gone and the
    // open dialog is cancelled.
    dialogs.script.files.push_back("");
    EXPECT_FALSE(fitRecalculation()(own, fitSet(), requestInMode(own)));
    frmOptions::instance()->NvectormaxText->setText("3");
    frmOptions::instance()->Checkactualshell->setChecked(!frmOptions::instance()->Checkactualshell->isChecked());
    CFinputForm::instance()->setCaption(par);
}

TEST_F(RunRoad, FitRecalculationTakesTheFitSetAndTheModeItIsHanded) {
    // A recalculation calculates for the fit set it is handed (its levels to keep, its
    // g-factor switch), not the session's, in the mode of its request; the run it calculates
    // is left in the mode it was in. The program is replaced by one that records what it ran.
    struct Seen {
        std::string nvectors;
        Int16 gfitflag, requestStep, requestType, runStep, runType;
    };
    std::vector<Seen> seen;
    CalcRun own;
    own.fitStep = 3;
    own.icalctype = 10;
    // The real program as the test found it, set again at its end.
    const testsupport::RestoreSetting<rundriver::CalcProgram> keptProgram{
        [] { return rundriver::realProgram(); }, [](rundriver::CalcProgram p) { rundriver::setRealProgram(std::move(p)); }};
    rundriver::setRealProgram([&](RunRequest& r) {
        seen.push_back({r.nvectors, r.gfitflag, r.fitStep, r.icalctype, own.fitStep, own.icalctype});
        return true;
    });
    FitSet fit;
    fit.highestlevel = 7;
    fit.gfitflag = -1;
    ASSERT_NE(fitSet().highestlevel, fit.highestlevel);
    ASSERT_NE(fitSet().gfitflag, fit.gfitflag);
    const FitCalculation recalc = fitRecalculation();
    const struct {
        FitCalcRequest req;
    } cases[] = {{{0, 10, 9999}}, {{0, 10, 1}}, {{0, 10, 2}}, {{0, 0, 2}}, {{5, 5, 9999}}};
    for (const auto& c : cases) {
        seen.clear();
        ASSERT_TRUE(recalc(own, fit, c.req));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].nvectors, "7") << "the levels of the fit handed";
        EXPECT_EQ(seen[0].gfitflag, -1) << "the g-factor switch of the fit handed";
        EXPECT_EQ(seen[0].requestStep, c.req.fitStep);
        EXPECT_EQ(seen[0].requestType, c.req.icalctype);
        EXPECT_EQ(seen[0].runStep, c.req.fitStep) << "the run is calculated in the mode asked";
        EXPECT_EQ(seen[0].runType, c.req.icalctype);
        EXPECT_EQ(own.fitStep, 3) << "the run's mode is left as it was";
        EXPECT_EQ(own.icalctype, 10);
    }
    // A program that fails leaves the run's mode as it was too.
    rundriver::setRealProgram([](RunRequest&) -> bool { throw std::runtime_error("the program failed"); });
    EXPECT_FALSE(recalc(own, fit, {0, 10, 9999}));
    EXPECT_FALSE(prompts.script.shown().empty()) << "the failure is told";
    EXPECT_EQ(own.fitStep, 3);
    EXPECT_EQ(own.icalctype, 10);
}

// Every command that runs the input window's parameter file asks about the window's unsaved
// edits first: Cancel runs nothing, No runs the file as last saved, Yes saves the edits and
// runs them. The edit is the one a user makes: beta typed over from -593 to -600.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fittable.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

// subWindowList() returns a list of its own, so deleting a window inside the loop does not disturb
// the iteration. Subwindows that are not frmDocument fail the cast and stay open, the input window
// among them if it is one.
void closeDocuments(frmMain* m) {
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList())
        if (auto* d = qobject_cast<frmDocument*>(w)) {
            d->closeWithoutAsking();
            delete d;
        }
}

// Read in binary mode, so line ends arrive as they are on disk. A file that cannot be opened gives
// an empty string, not an error.
std::string fileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of the beta line of a parameter file ("Beta " and its value).
std::string betaLine(const QString& path) {
    // getline splits at the line feed only, so a carriage return may stay at the end of the line.
    // The callers search for a part of the line and are not affected.
    std::istringstream in(fileText(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Beta", 0) == 0) return line;
    // With no beta line the result is empty, and the callers' find() then yields npos and fails
    // their check.
    return {};
}

// The initial value of beta in the fitting window's parameter table.
std::string fittedBetaInitial() {
    // Without a fitting window the result is empty, and std::stod would throw on that. The tests
    // therefore assert CFfitForm::loaded() before they convert it.
    if (!CFfitForm::loaded()) return {};
    const FitTable& g = CFfitForm::instance()->model().Grid1;
    for (int r = 1; r < g.rows(); ++r)
        if (g.text(r, pgrid::Name).rfind("Beta", 0) == 0) return g.text(r, pgrid::Initial);
    return {};
}

// Each test starts with two values of beta: -593 in the file on disk and -600 typed in the input
// window, whose Tag is "edit". Whichever value turns up in the file or the fitting table shows
// which of the two a command used.
class UnsavedInputRuns : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        if (!loadDefaultPar()) return;
        closeDocuments(main);
        in = CFinputForm::instance();
        ASSERT_NE(betaLine(par).find("-593"), std::string::npos) << betaLine(par);
        // Beta (row 2 of the minor table) typed over: emptied, then -600.
        in->Grid2->setCurrent(2, 2);
        // Makes sure the selected cell is the one holding beta before anything is typed, since a
        // changed table layout would otherwise put the edit into another parameter.
        ASSERT_EQ(in->Grid2->Text().toDouble(), -593.0);
        in->Grid2->pressKey(127);
        for (char c : std::string("-600")) in->Grid2->pressKey(c);
        // Leaves the beta cell before the Tag is checked, so the tests begin with the entry
        // finished and not with a cell still being typed in.
        in->Grid2->setCurrent(3, 2);
        ASSERT_EQ(in->Tag().toStdString(), "edit");
    }
    void TearDown() override {
        CFfitForm::unloadInstance();
        frmOptions::unload();
        closeDocuments(main);
        // Takes the "edit" mark off the input window so that it does not outlive the test. The
        // pointer is still null when SetUp returned before fetching the window.
        if (in) in->setTag("load");
    }
    CFinputForm* in = nullptr;
};

// One way to start a run. The windows are passed as arguments because the table is built outside
// the fixture, whose members exist only while a test runs; the name labels failures through
// SCOPED_TRACE.
struct RunCommand {
    const char* name;
    std::function<void(frmMain*, CFinputForm*)> run;
};

// A missing action ends only this helper, not the calling test, which goes on and then fails its
// own check for a prompt or a loaded form.
void trigger(QMenu* menu, const char* name) {
    QAction* a = findAction(menu, name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
}

// A command is covered only if it has a row here. Several action names occur in both the main and
// the input window's menu, so the menu passed to trigger decides which one is tested.
const RunCommand kRunCommands[] = {
    {"main Run > Real Crystal Field Calculation", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnuruntarquel"); }},
    {"main Run > Complex Crystal Field Calculation", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnuruntarquel2"); }},
    {"main Run > Free-ion Calculation", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnurunfi"); }},
    {"main Run > Fitting > Fit Real Crystal Field", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnufitrealcf"); }},
    {"main Run > Fitting > Fit Complex Crystal Field", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnufitcomplexcf"); }},
    {"main Run > Fitting > Fit Free-Ion Parameters", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mnufitfreeion"); }},
    {"main Run > Main Run", [](frmMain* m, CFinputForm*) { trigger(m->runMenu(), "mainrun"); }},
    {"input window Run button", [](frmMain*, CFinputForm* f) { f->cmdRun_Click(); }},
    {"input Run > Fit Real Crystal Field", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnufitrealcf"); }},
    {"input Run > Fit Complex Crystal Field", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnufitcomplexcf"); }},
    {"input Run > Fit Free Ion Hamiltonian", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnufitfreeion"); }},
    {"input Run > Calculations with Options > Real", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnurunrealcf"); }},
    {"input Run > Calculations with Options > Complex", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnurunccf"); }},
    {"input Run > Calculations with Options > Free Ion", [](frmMain*, CFinputForm* f) { trigger(f->runMenu(), "mnurunfi"); }},
    {"options window single run of the input window's file",
     [](frmMain*, CFinputForm*) {
         frmOptions* o = frmOptions::instance();
         // The file has to be set before optionsrun, and it is the input window's own file, which
         // is what makes the question about unsaved edits apply.
         o->genfilenames(QString::fromStdString(inputlink::currentParameterFile()));
         o->optionsrun(0);
     }},
};

// All rows share the single edit made in SetUp. That works because Cancel must leave the window,
// the file and the forms untouched; a command that saved or ran would also upset the rows after
// it.
TEST_F(UnsavedInputRuns, EveryCommandThatRunsTheFileAsksAndCancelRunsNothing) {
    for (const RunCommand& c : kRunCommands) {
        SCOPED_TRACE(c.name);
        prompts.script.clear();
        prompts.script.pushAnswer(platform::Answer::Cancel);
        calcRun().icalctype = 7;   // no command's code: a run would change it
        // Taken before the command so that any line a run writes to the display shows up as a
        // difference.
        const QString bookBefore = Display::instance()->plainText();
        c.run(main, in);
        ASSERT_FALSE(prompts.script.shown().empty());
        const auto& asked = prompts.script.shown().front();
        EXPECT_EQ(asked.title, "Input Parameters");
        EXPECT_EQ(asked.buttons, platform::Buttons::YesNoCancel);
        EXPECT_NE(asked.text.find("unsaved changes"), std::string::npos) << asked.text;
        // A second box would mean that the command asked twice or carried on after Cancel.
        EXPECT_EQ(prompts.script.shown().size(), 1u) << prompts.script.shown().back().text;
        // Nothing ran, nothing was saved, nothing was set up.
        EXPECT_EQ(calcRun().icalctype, 7);
        EXPECT_EQ(Display::instance()->plainText(), bookBefore);
        EXPECT_FALSE(CFfitForm::loaded());
        EXPECT_FALSE(frmOptions::instance()->isVisible());
        EXPECT_EQ(in->Tag().toStdString(), "edit");
        EXPECT_NE(betaLine(par).find("-593"), std::string::npos);
        EXPECT_TRUE(dialogs.script.asked.empty());
    }
    // Puts the marker 7 away again, as calcRun() is reached from outside the fixture too.
    calcRun().icalctype = 0;
}

// Follows the edit along its whole path: the Yes answer, the save dialog, the file on disk, then
// the fitting table. Checking both ends catches a fit set up from the file before it was saved.
TEST_F(UnsavedInputRuns, RunFittingAfterYesFitsTheSavedEdit) {
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back(par);   // the save dialog keeps the file's name
    trigger(main->runMenu(), "mnufitrealcf");
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "Input Parameters");
    EXPECT_EQ(in->Tag().toStdString(), "saved");
    EXPECT_NE(betaLine(par).find("-600"), std::string::npos) << betaLine(par);
    ASSERT_TRUE(CFfitForm::loaded());
    // Compared as a number, so the way the cell formats the value does not matter.
    EXPECT_EQ(std::stod(fittedBetaInitial()), -600.0);
}

// The window goes on showing -600 and stays marked "edit", while the fit takes -593 from disk.
TEST_F(UnsavedInputRuns, RunFittingAfterNoFitsTheFileAsLastSaved) {
    prompts.script.pushAnswer(platform::Answer::No);
    trigger(main->runMenu(), "mnufitrealcf");
    EXPECT_EQ(in->Tag().toStdString(), "edit");
    EXPECT_TRUE(dialogs.script.asked.empty());
    EXPECT_NE(betaLine(par).find("-593"), std::string::npos);
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(std::stod(fittedBetaInitial()), -593.0);
}

// The second half reuses the edit of the first, so it depends on the cancelled save having left
// the Tag at "edit" and the file at -593.
TEST_F(UnsavedInputRuns, InputWindowFitAsksOnceAndACancelledSaveCancelsTheFit) {
    // Yes with the save dialog cancelled: the edit is not on disk, so the fit does not start.
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back("");
    trigger(in->runMenu(), "mnufitrealcf");
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_FALSE(CFfitForm::loaded());
    EXPECT_EQ(in->Tag().toStdString(), "edit");
    // No: asked once (not again by the set-up it calls), the saved file is fitted.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::No);
    trigger(in->runMenu(), "mnufitrealcf");
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(std::stod(fittedBetaInitial()), -593.0);
}

}  // namespace

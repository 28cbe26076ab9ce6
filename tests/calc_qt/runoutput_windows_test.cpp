// The output files beside default.par through the program's windows offscreen: the fit
// commands (Run > Fitting > Fit Real CF, the fitting window's Update Energies, state-vector
// update, Run and Ultimate Fit) leave the last full run's .gen/.ev/.eng as they were; a
// document window opened on a file of a set whose files name different runs says so.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/runfiles.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void closeDocuments(frmMain* m) {
    for (QMdiSubWindow* w : m->mdiArea()->subWindowList())
        if (auto* d = qobject_cast<frmDocument*>(w)) {
            d->closeWithoutAsking();
            delete d;
        }
}

class RunOutputWindows : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        Display::instance()->show();
        installFitMenus();
        if (!loadDefaultPar("ndlaf3.par")) return;
        closeDocuments(main);
    }
    void TearDown() override {
        CFfitForm::unloadInstance();
        closeDocuments(main);
    }
    QString out(const char* ext) const {
        QString p = par;
        p.chop(4);
        return p + ext;
    }
    std::vector<std::string> files() const {
        return {bytesOf(out(".gen")), bytesOf(out(".ev")), bytesOf(out(".eng"))};
    }
    std::string said() const {
        std::string all;
        for (const auto& s : prompts.script.shown()) all += s.title + ": " + s.text + "\n";
        return all;
    }
};

}  // namespace

TEST_F(RunOutputWindows, TheFitCommandsLeaveTheLastFullRunsFilesAsTheyWere) {
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    const std::vector<std::string> last = files();
    ASSERT_GT(last[1].size(), 100000u);  // the state vectors of 364 states
    closeDocuments(main);
    QAction* fit = guitest::findAction(main->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(files(), last) << "Run > Fitting > Fit Real CF rewrote the files";
    CFfitForm* f = CFfitForm::instance();
    CFfitModel& m = f->model();
    // The lowest 40 levels observed as calculated.
    f->newentry_Click();
    for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, 1, r <= 40 ? m.Grid2.text(r, 4) : "U");
    struct Step {
        const char* what;
        std::function<void()> press;
    };
    const Step steps[] = {
        {"Update Energies", [&] { f->updateenergies_Click(); }},
        {"Update state vectors", [&] { f->cmdupdatesv_Click(); }},
        {"Run", [&] { f->cmdrun_Click(); }},
        {"Ultimate Fit", [&] { f->CmdUfit_Click(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.press();
        EXPECT_EQ(files(), last) << s.what << " rewrote the files";
    }
    EXPECT_GE(calcRun().fitStep, 3) << "no fit step was taken";
    // Nothing else beside the parameter file: no temporary is left.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path().toStdString())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ndlaf3.par", "ndlaf3.gen", "ndlaf3.ev", "ndlaf3.eng"}));
}

TEST_F(RunOutputWindows, ADocumentOfASetOfDifferentRunsSaysSo) {
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    EXPECT_EQ(said(), "") << "a set of one run is not remarked on";
    closeDocuments(main);
    // A run killed while its files were renamed: its .ev beside the .gen and .eng of the run before.
    const std::string id = runIdOfFile(out(".gen").toStdString());
    ASSERT_FALSE(id.empty());
    const std::string newer = "2099-01-01 00:00:00.000001 UTC, process 1";
    std::string ev = bytesOf(out(".ev"));
    ev.replace(0, ev.find("\r\n"), runIdLine(newer));
    std::ofstream(out(".ev").toStdString(), std::ios::binary) << ev;
    struct Opening {
        const char* what;
        std::function<void()> open;
    };
    const Opening openings[] = {
        {"the run driver's documents", [&] { LoadNewDoc(out(".eng").toStdString()); }},
        {"File > Open", [&] {
             dialogs.script.files.push_back(out(".ev"));
             main->mnuFileOpen_Click();
         }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.what);
        prompts.script.clear();
        o.open();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << said();
        const auto& box = prompts.script.shown()[0];
        EXPECT_EQ(box.title, "Output files of different runs");
        EXPECT_NE(box.text.find(out(".ev").toStdString() + " is of the run " + newer), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(out(".gen").toStdString() + " and " + out(".eng").toStdString() + " are of the run " + id),
                  std::string::npos)
            << box.text;
    }
    // Any other file opens without a word.
    prompts.script.clear();
    LoadNewDoc(par.toStdString());
    EXPECT_EQ(said(), "");
}

// realdialogs_test.cpp - the program's real dialogs and boxes, shown on the screen and answered
// through the X server as a user answers them: each opens as a child of the window whose command
// opened it, so the window manager raises that window with it and never the main window over the
// fitting window; and an Open dialog with nothing to propose opens in the home folder, then in
// the folder last chosen, never in the program's folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <cmath>
#include <fstream>
#include <sstream>

#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/qtprompts.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "realdialogs.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

std::string nameOf(const QWidget* w) { return w ? w->objectName().toStdString() : std::string("none"); }

std::vector<chartform*> shownCharts() {
    std::vector<chartform*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && c->isVisible()) out.push_back(c);
    return out;
}

// What the window manager showed while a dialog was up.
struct WhileUp {
    std::string parent, stacking;
    bool mainOverFit = false, parentBelowDialog = false;
};

WhileUp lookAt(QWidget* dialog, QWidget* fit, QWidget* main) {
    WhileUp w;
    w.parent = nameOf(xsession::transientFor(dialog));
    w.stacking = stackingText();
    w.mainOverFit = xsession::isAbove(main, fit);
    if (QWidget* p = xsession::transientFor(dialog)) w.parentBelowDialog = xsession::isAbove(dialog, p);
    return w;
}

}  // namespace

TEST_F(UnderWindowManager, RealDialogsOfTheStateWindowAreItsChildrenAndKeepTheMainWindowBehind) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();
    // A susceptibility table of the fit beside its parameter file, as the state window writes it
    // (its dialog and box scripted).
    const QString table = tmp.filePath("default_Chi.txt");
    dialogs.script.files.push_back(table);
    prompts.script.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();
    ASSERT_TRUE(QFileInfo::exists(table));
    ASSERT_EQ(shownCharts().size(), 1u);
    ASSERT_TRUE(xsession::waitUntilManaged(shownCharts()[0])) << xsession::lastWaitNote();
    prompts.script.clear();

    RealDialogs real(dialogs.script, prompts.script, true);
    SCOPED_TRACE(screenName());

    // Run > Calculate Curie Constant, clicked: its input box answered with a word that is no
    // temperature, then the message box that says so, clicked away.
    {
        WhileUp input, message;
        AnswerTheNext<platform::InputBox> answerInput([&](platform::InputBox* box) {
            input = lookAt(box, f, main);
            bringToFront(box);
            box->edit()->setFocus();
            xsession::waitFor([box] { return box->edit()->hasFocus(); });
            box->edit()->selectAll();
            xsession::typeText("10 10");
            xsession::waitFor([box] { return box->edit()->text() == "10 10"; });
            clickButton(box, QDialogButtonBox::Ok);
        });
        AnswerTheNext<QMessageBox> answerMessage([&](QMessageBox* box) {
            message = lookAt(box, f, main);
            clickOn(box->button(QMessageBox::Ok));
        });
        ASSERT_TRUE(bringToFront(sv)) << stackingText();
        clickMenuPath(sv, {"&Run", "Calculate Curie Constant"});
        ASSERT_TRUE(answerInput.answered()) << "no input box; " << stackingText();
        ASSERT_TRUE(answerMessage.answered()) << "no message box; " << stackingText();
        EXPECT_EQ(input.parent, "showvector") << "the input box; " << input.stacking;
        EXPECT_FALSE(input.mainOverFit) << "while the input box was up: " << input.stacking;
        EXPECT_TRUE(input.parentBelowDialog) << input.stacking;
        EXPECT_EQ(message.parent, "showvector") << "the message box; " << message.stacking;
        EXPECT_FALSE(message.mainOverFit) << "while the message box was up: " << message.stacking;
        EXPECT_TRUE(message.parentBelowDialog) << message.stacking;
        ASSERT_TRUE(xsession::waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_TRUE(xsession::waitFor([&] { return xsession::isAbove(f, main) && xsession::isAbove(sv, f); }))
            << "after the boxes: " << stackingText();
    }

    // Run > Plot Magnetic Susceptibility Graphs, clicked: the Open dialog proposes the table;
    // Open, clicked, draws it in a second chart.
    {
        WhileUp open;
        QString shownName;
        AnswerTheNext<QFileDialog> answerOpen([&](QFileDialog* d) {
            open = lookAt(d, f, main);
            shownName = d->selectedFiles().value(0);
            clickButton(d, QDialogButtonBox::Open);
        });
        ASSERT_TRUE(bringToFront(sv)) << stackingText();
        clickMenuPath(sv, {"&Run", "Plot Magnetic Susceptibility Graphs"});
        ASSERT_TRUE(answerOpen.answered()) << "no Open dialog; " << stackingText();
        EXPECT_EQ(open.parent, "showvector") << "the Open dialog; " << open.stacking;
        EXPECT_FALSE(open.mainOverFit) << "while the Open dialog was up: " << open.stacking;
        EXPECT_TRUE(open.parentBelowDialog) << open.stacking;
        EXPECT_EQ(QFileInfo(shownName).canonicalFilePath(), QFileInfo(table).canonicalFilePath());
        ASSERT_TRUE(xsession::waitFor([] { return shownCharts().size() == 2; }, 60000)) << "no second chart";
        for (chartform* c : shownCharts()) ASSERT_TRUE(xsession::waitUntilManaged(c)) << xsession::lastWaitNote();
        EXPECT_TRUE(xsession::waitFor([&] { return xsession::isAbove(f, main); })) << "after the plot: " << stackingText();
        for (chartform* c : shownCharts()) EXPECT_TRUE(xsession::isAbove(c, main)) << stackingText();
    }
}

namespace {

// The home folder named by HOME for the life of the object.
class HomeFolder {
public:
    explicit HomeFolder(const QString& path) : before_(qgetenv("HOME")) { qputenv("HOME", path.toLocal8Bit()); }
    ~HomeFolder() { qputenv("HOME", before_); }

private:
    QByteArray before_;
};

}  // namespace

TEST_F(UnderWindowManager, AnOpenDialogWithNothingToProposeOpensAtHomeThenInTheFolderLastChosen) {
    // A fresh home: nothing chosen yet; the program runs in its own folder.
    const QString home = tmp.filePath("home"), data = tmp.filePath("home/results");
    const std::string homeName = home.toStdString(), dataName = data.toStdString();
    ASSERT_TRUE(QDir().mkpath(data));
    const HomeFolder fresh(home);
    ASSERT_EQ(QDir::homePath(), home);
    ASSERT_NE(QDir::currentPath(), home);
    // An f-shell Hamiltonian of one atom in the block layout of Wannier90 (the m = 0 orbital at 1 eV).
    const QString hr = data + "/nd_hr.dat";
    {
        std::ostringstream b;
        b << "0    0    0\n";
        for (int i = 1; i <= 7; ++i) {
            for (int j = 1; j <= 7; ++j) b << (i == 4 && j == 4 ? " 1.0 0.0" : " 0.0 0.0");
            b << "\n";
        }
        std::ofstream(hr.toStdString(), std::ios::binary) << b.str();
    }
    // The fitting window and its differential-evolution window (the opening of the fit answered
    // from the script, choosing nothing).
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << xsession::lastWaitNote();
    bringToFront(f);
    clickMenuPath(f, {"&Run", "&Differential Evolution", "&Free-ion and CF parameters fit"});
    ASSERT_TRUE(xsession::waitFor([] { return diffevolution::exists() && diffevolution::instance()->isVisible(); }));
    diffevolution* de = diffevolution::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(de)) << xsession::lastWaitNote();
    CFinputForm* in = CFinputForm::instance();
    in->show();
    ASSERT_TRUE(xsession::waitUntilManaged(in)) << xsession::lastWaitNote();
    prompts.script.clear();
    RealDialogs real(dialogs.script, prompts.script, false);
    SCOPED_TRACE(screenName());

    // The folder an Open dialog opened in, given by the command clicked; the dialog cancelled,
    // or answered with `choose`.
    auto folderOf = [&](QWidget* window, const std::vector<QString>& path, const QString& choose) {
        QString folder;
        AnswerTheNext<QFileDialog> answer([&](QFileDialog* d) {
            folder = d->directory().absolutePath();
            if (choose.isEmpty()) clickButton(d, QDialogButtonBox::Cancel);
            else typeNameAndAccept(d, choose);
        });
        bringToFront(window);
        clickMenuPath(window, path);
        EXPECT_TRUE(answer.answered()) << "no Open dialog; " << stackingText();
        xsession::waitFor([] { return QApplication::activeModalWidget() == nullptr; });
        return folder.toStdString();
    };
    const std::vector<QString> radov{"&File", "&Import", "&Crystal field parameters (Radov)"};
    const std::vector<QString> w90{"&File", "&Import", "Crystal field parameters (Wannier90)"};
    const std::vector<QString> load{"&File", "&Load"};
    EXPECT_EQ(folderOf(de, load, QString()), homeName) << "the first dialog of the session";
    EXPECT_EQ(folderOf(in, w90, QString()), homeName);
    EXPECT_EQ(folderOf(in, radov, QString()), homeName);
    // A file chosen in a folder of the home folder: the next dialogs with nothing to propose open there.
    prompts.script.pushInput(std::string("1 3"));  // one atom, the f shell
    EXPECT_EQ(folderOf(in, w90, hr), homeName);
    ASSERT_TRUE(xsession::waitFor([in] {
        for (int r = 1; r < in->Grid1->Rows(); ++r)
            if (in->Grid1->TextMatrix(r, 1) == "6" && in->Grid1->TextMatrix(r, 2) == "0") return true;
        return false;
    })) << "nothing imported";
    EXPECT_EQ(folderOf(in, radov, QString()), dataName) << "after a file was chosen in " << data.toStdString();
    EXPECT_EQ(folderOf(de, load, QString()), dataName) << "after a file was chosen in " << data.toStdString();
}

// The state window after plain calculations: what the first and later refreshes run, the g values
// "Additional Properties" adds, the energy grid's headers by run kind, and the colour, font and
// print commands with their dialogs answered or cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "calc/calc_shared.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "properties/qt/showvector.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/mainwindow.h"

namespace fs = std::filesystem;

namespace {

class PlainRunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        guitest::showMainWindow("0");
        installPropertiesWindows();
        const fs::path src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
        par = tmp.filePath("nd.par");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(src.string()), par));
        ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
    }
    void TearDown() override {
        showvector::unloadInstance();
        CFfitForm::unloadInstance();
        fitStep = 0;
        icalctype = 0;
    }
    // An element of the stored vectors that no block writes (0 after every run).
    static bool offBlockElement(long& i, long& j) {
        for (j = 1; j <= eigvecRe.ubound(2); ++j)
            for (i = 1; i <= eigvecRe.ubound(1); ++i)
                if (eigvecRe(i, j) == 0.0) return true;
        return false;
    }
    static double farGSum() {
        double s = 0;
        for (int n = 40; n <= nstates; ++n) s += std::fabs(levelrecords(n).gx) + std::fabs(levelrecords(n).gy);
        return s;
    }
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    QString par;
};

TEST_F(PlainRunWindow, FirstRefreshRecalculatesTwiceLaterOnesOnlyRedraw) {
    fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    ASSERT_GT(nstates, 40);
    showvector* sv = showvector::instance();
    ASSERT_FALSE(sv->mnustoreaddproperties->isChecked());
    long i = 0, j = 0;
    ASSERT_TRUE(offBlockElement(i, j));
    eigvecRe(i, j) = 7.0;
    sv->cmdrefresh_Click();
    // The calculation ran (the vectors were stored again) and the run mode stays a recalculation.
    EXPECT_EQ(fitStep, 9999);
    EXPECT_EQ(eigvecRe(i, j), 0.0);
    EXPECT_TRUE(sv->isVisible());
    EXPECT_EQ(sv->x(), 30);
    EXPECT_EQ(sv->VScrollstates->value(), 1);
    EXPECT_EQ(sv->Grid1->TextMatrix(sv->Grid1->Row(), 0), "1");
    // Without "Additional Properties" only the states in view got g values.
    EXPECT_EQ(farGSum(), 0.0);
    // A second refresh runs nothing; with "Additional Properties" it adds the g values of the list.
    eigvecRe(i, j) = 7.0;
    sv->mnustoreaddproperties->setChecked(true);
    sv->cmdrefresh_Click();
    EXPECT_EQ(eigvecRe(i, j), 7.0);
    EXPECT_EQ(fitStep, 9999);
    EXPECT_GT(farGSum(), 1.0);
    eigvecRe(i, j) = 0.0;
    // The window's "Calculate g-factors" after the refreshes runs no calculation either.
    sv->mnucalculategfactors_Click();
    EXPECT_EQ(fitStep, 9999);
}

TEST_F(PlainRunWindow, EnergyGridHeadersFollowTheRunKindAndTheSite) {
    fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    // Nd3+ (odd N) at a site of group 26: "  gz" and "2J"; the J column shows 2J of the leading component.
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), "  gz");
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 6), "2J");
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 6).toStdString(), vb::CStr(2 * levelrecords(1).comps[1].J));
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 6), "9");  // 4I9/2
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 1), "[S]La 2J 2M>");
    EXPECT_TRUE(sv->mnucalculategfactors->isEnabled());
    const int group = input::curPtGroup.ptGroupNo;
    input::curPtGroup.ptGroupNo = 3;  // a cubic group
    sv->initialgrid1energies();
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), "gz/uz");
    input::curPtGroup.ptGroupNo = group;
    showvector::unloadInstance();

    // A free-ion run: " gJ" with the multiplets' gJ, no mu and IR columns, free-ion kets.
    fitStep = 0;
    ASSERT_EQ(mnurunfi_Click(), rundriver::RunStatus::Completed);
    sv = showvector::instance();
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), " gJ");
    EXPECT_LT(sv->Grid1->ColWidth(3), 30);
    EXPECT_LT(sv->Grid1->ColWidth(4), 30);
    EXPECT_GT(sv->Grid1->ColWidth(5), 100);
    EXPECT_NEAR(vb::Val(sv->Grid1->TextMatrix(1, 2).toStdString()), levelrecords(1).gJ, 5e-4);
    EXPECT_NEAR(levelrecords(1).gJ, 8.0 / 11.0, 0.05);  // 4I9/2, nearly pure LS
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 1), "|[S]La J>");
    EXPECT_FALSE(sv->mnucalculategfactors->isEnabled());
    EXPECT_FALSE(sv->mnucalculatechi->isEnabled());
}

TEST_F(PlainRunWindow, ColourFontAndPrintDialogsApplyTheirAnswerAndCancelChangesNothing) {
    fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    sv->activateWindow();
    // Colours: the focused grid takes the background; Cancel leaves it.
    sv->Grid1->setFocus();
    ASSERT_EQ(sv->focusWidget(), sv->Grid1);
    dialogs.script.colors.push_back(QColor(200, 10, 10));
    sv->form2backcolor_Click();
    EXPECT_EQ(sv->Grid1->palette().color(QPalette::Base), QColor(200, 10, 10));
    dialogs.script.colors.push_back(std::nullopt);
    sv->form2backcolor_Click();
    EXPECT_EQ(sv->Grid1->palette().color(QPalette::Base), QColor(200, 10, 10));
    // The next chooser starts on the colour last taken.
    dialogs.script.colors.push_back(std::nullopt);
    sv->form2forecolor_Click();
    ASSERT_FALSE(dialogs.script.colorStarts.empty());
    EXPECT_EQ(dialogs.script.colorStarts.back(), QColor(200, 10, 10));
    // Any other focus: the window and its labels.
    sv->cmdhide->setFocus();
    dialogs.script.colors.push_back(QColor(10, 10, 200));
    sv->form2forecolor_Click();
    EXPECT_EQ(sv->labelenergy->palette().color(QPalette::WindowText), QColor(10, 10, 200));
    EXPECT_NE(sv->Grid1->palette().color(QPalette::Text), QColor(10, 10, 200));

    // Fonts: Cancel changes nothing; a grid asks whether the font is for it alone.
    const QFont before = sv->cmdrefresh->font();
    dialogs.script.fonts.push_back(std::nullopt);
    sv->form2fonts_Click();
    EXPECT_EQ(sv->cmdrefresh->font(), before);
    sv->Grid2->setFocus();
    QFont big("Courier New");
    big.setPointSize(13);
    dialogs.script.fonts.push_back(big);
    prompts.script.pushAnswer(platform::Answer::Yes);
    sv->form2fonts_Click();
    EXPECT_EQ(sv->Grid2->font().pointSize(), 13);
    EXPECT_EQ(sv->cmdrefresh->font(), before);
    EXPECT_EQ(prompts.script.shown().back().title, "Font Settings");
    EXPECT_EQ(qtdialogs::windowDialogState(sv).fontSize, 13);

    // Printing the state vector: Cancel prints nothing; an answer prints a PDF and leaves no
    // temporary file behind.
    const QString pdf = tmp.filePath("sv.pdf");
    dialogs.script.printToPdf.push_back(QString());
    sv->printresultsText(1);
    EXPECT_FALSE(QFile::exists(pdf));
    dialogs.script.printToPdf.push_back(pdf);
    sv->printresultsText(1);
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 500);
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("~tmpfile.txt")));
}

}  // namespace

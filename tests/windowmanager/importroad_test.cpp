// importroad_test.cpp - the road of an import walked with the mouse in the input window: File >
// Import > Crystal field parameters (Wannier90), the window's Run (the imported set saved first,
// as the run asks), then Close. The input window stays in front with the focus through the
// import; the run calculates the imported set; Close takes the window away and leaves the main
// window in front with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <sstream>

#include "calc/runstate.h"
#include "input/cfinputform.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

// The value of (k, q) in the input window's crystal-field table (column 3); NaN when missing.
double tableValue(CFinputForm* in, int k, int q) {
    for (int r = 1; r < in->Grid1->Rows(); ++r)
        if (vb::Val(in->Grid1->TextMatrix(r, 1).toStdString()) == k && vb::Val(in->Grid1->TextMatrix(r, 2).toStdString()) == q)
            return vb::Val(in->Grid1->TextMatrix(r, 3).toStdString());
    return NAN;
}

}  // namespace

TEST_F(UnderWindowManager, AnImportRunAndCloseWalkedWithTheMouse) {
    CFinputForm* in = CFinputForm::instance();
    in->show();
    ASSERT_TRUE(xsession::waitUntilManaged(in)) << xsession::lastWaitNote();
    ASSERT_TRUE(bringToFront(in)) << "the input window; stacking " << stackingText();

    // An f-shell Hamiltonian in the block layout of one atom: the m = 0 orbital alone at 1 eV.
    const QString hr = tmp.filePath("nd_hr.dat");
    {
        std::ostringstream b;
        b << "0    0    0\n";
        for (int i = 1; i <= 7; ++i) {
            for (int j = 1; j <= 7; ++j) b << (i == 4 && j == 4 ? " 1.0 0.0" : " 0.0 0.0");
            b << "\n";
        }
        std::ofstream(hr.toStdString(), std::ios::binary) << b.str();
    }
    dialogs.script.files.push_back(hr);
    prompts.script.pushInput(std::string("1 3"));  // one atom, the f shell
    clickMenuPath(in, {"&File", "&Import", "Crystal field parameters (Wannier90)"});
    ASSERT_TRUE(xsession::waitFor([in] { return std::isfinite(tableValue(in, 6, 0)); })) << "nothing imported";
    const double b20 = tableValue(in, 2, 0), b40 = tableValue(in, 4, 0), b60 = tableValue(in, 6, 0);
    EXPECT_NE(b20, 0);
    EXPECT_TRUE(inFrontWithTheFocus(in)) << "the input window after the import; stacking " << stackingText();

    // Run, clicked: the imported set saved first, then calculated.
    const QString saved = tmp.filePath("nd_imported.par");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back(saved);
    ASSERT_TRUE(clickOn(in->runButton));
    ASSERT_TRUE(xsession::waitFor([&] { return calcRun().nstates() > 0 && QFile::exists(saved); }, 60000));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("Save them before the run?"), std::string::npos) << prompts.script.shown()[0].text;
    // The run calculated the imported set, as saved.
    const int nFIP = calcRun().nFIP;
    EXPECT_NEAR(calcRun().parvalues(nFIP + 1), b20, 0.01);
    {
        // The saved file's crystal-field line "4 0 B40".
        std::ifstream file(saved.toStdString());
        std::string line;
        double savedB40 = NAN;
        while (std::getline(file, line)) {
            std::istringstream words(line);
            int k = 0, q = 0;
            double x = 0;
            if (words >> k >> q >> x && k == 4 && q == 0) savedB40 = x;
        }
        EXPECT_NEAR(savedB40, b40, 0.01);
    }
    EXPECT_TRUE(inFrontWithTheFocus(in)) << "the input window after the run; stacking " << stackingText();

    // Close, clicked: the window goes, the main window is in front with the focus, and the
    // window shown again holds the imported set.
    QPushButton* close = nullptr;
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == "&Close") close = b;
    ASSERT_NE(close, nullptr);
    prompts.script.clear();
    ASSERT_TRUE(clickOn(close));
    ASSERT_TRUE(xsession::waitFor([in] { return !in->isVisible(); })) << "the input window stays";
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    EXPECT_TRUE(inFrontWithTheFocus(main)) << "the main window after Close; stacking " << stackingText();
    in->show();
    ASSERT_TRUE(xsession::waitUntilManaged(in)) << xsession::lastWaitNote();
    EXPECT_EQ(tableValue(in, 2, 0), b20);
    EXPECT_EQ(tableValue(in, 4, 0), b40);
    EXPECT_EQ(tableValue(in, 6, 0), b60);
}

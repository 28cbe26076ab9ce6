// The state window after plain calculations: what the first and later refreshes run, the g values
// "Additional Properties" adds, the energy grid's headers by run kind, and the colour, font and
// print commands with their dialogs answered or cancelled.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QScrollBar>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "states/states_shared.h"
#include "shell/display.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

class PlainRunWindow : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        guitest::showMainWindow("0");
        installPropertiesWindows();
        loadDefaultPar("nd.par");
    }
    void TearDown() override {
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
    // An element of the stored vectors that no block writes (0 after every run).
    static bool offBlockElement(long& i, long& j) {
        for (j = 1; j <= calcRun().eigvecRe.ubound(2); ++j)
            for (i = 1; i <= calcRun().eigvecRe.ubound(1); ++i)
                if (calcRun().eigvecRe(i, j) == 0.0) return true;
        return false;
    }
    static double farGSum() {
        double s = 0;
        for (int n = 40; n <= calcRun().nstates(); ++n) s += std::fabs(calcRun().levelrecords(n).gx) + std::fabs(calcRun().levelrecords(n).gy);
        return s;
    }
};

TEST_F(PlainRunWindow, FirstRefreshRecalculatesTwiceLaterOnesOnlyRedraw) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    ASSERT_GT(calcRun().nstates(), 40);
    showvector* sv = showvector::instance();
    ASSERT_FALSE(sv->mnustoreaddproperties->isChecked());
    long i = 0, j = 0;
    ASSERT_TRUE(offBlockElement(i, j));
    calcRun().eigvecRe(i, j) = 7.0;
    sv->cmdrefresh_Click();
    // The calculation ran (the vectors were stored again); the run keeps the mode of the plain
    // calculation.
    EXPECT_EQ(calcRun().fitStep, 0);
    EXPECT_EQ(calcRun().icalctype, 0);
    EXPECT_EQ(calcRun().eigvecRe(i, j), 0.0);
    EXPECT_TRUE(sv->isVisible());
    EXPECT_EQ(sv->x(), 30);
    EXPECT_EQ(sv->VScrollstates->value(), 1);
    EXPECT_EQ(sv->Grid1->TextMatrix(sv->Grid1->Row(), 0), "1");
    // Without "Additional Properties" only the states in view got g values.
    EXPECT_EQ(farGSum(), 0.0);
    // A second refresh runs nothing; with "Additional Properties" it adds the g values of the list.
    calcRun().eigvecRe(i, j) = 7.0;
    sv->setStoreAddProperties(true);
    sv->cmdrefresh_Click();
    EXPECT_EQ(calcRun().eigvecRe(i, j), 7.0);
    EXPECT_EQ(calcRun().fitStep, 0);
    EXPECT_GT(farGSum(), 1.0);
    // The window's "Calculate g-factors" after the refreshes runs no calculation either.
    sv->mnucalculategfactors_Click();
    EXPECT_EQ(calcRun().eigvecRe(i, j), 7.0);
    EXPECT_EQ(calcRun().fitStep, 0);
    // A new plain calculation with the window open (the hidden Main Run): its first refresh
    // recalculates it.
    ASSERT_EQ(mainrun_Click(), rundriver::RunStatus::Completed);
    ASSERT_TRUE(offBlockElement(i, j));
    calcRun().eigvecRe(i, j) = 7.0;
    sv->cmdrefresh_Click();
    EXPECT_EQ(calcRun().eigvecRe(i, j), 0.0);
    EXPECT_EQ(calcRun().fitStep, 0);
}

TEST_F(PlainRunWindow, CalculateGFactorsRightAfterAPlainRunGivesTheWholeList) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    ASSERT_EQ(farGSum(), 0.0);
    sv->mnucalculategfactors_Click();
    EXPECT_EQ(calcRun().fitStep, 0);
    EXPECT_GT(farGSum(), 1.0);
    EXPECT_TRUE(sv->isVisible());
}

TEST_F(PlainRunWindow, EnergyGridHeadersFollowTheRunKindAndTheSite) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    // Nd3+ (odd N) at a site of group 26: "  gz" and "2J"; the J column shows 2J of the leading component.
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), "  gz");
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 6), "2J");
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 6).toStdString(), vb::CStr(2 * calcRun().levelrecords(1).comps[1].J));
    EXPECT_EQ(sv->Grid1->TextMatrix(1, 6), "9");  // 4I9/2
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 1), "[S]La 2J 2M>");
    EXPECT_TRUE(sv->mnucalculategfactors->isEnabled());
    const int group = calcRun().inputs.curPtGroup.ptGroupNo;
    calcRun().inputs.curPtGroup.ptGroupNo = 3;  // a cubic group
    sv->initialgrid1energies();
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), "gz/uz");
    calcRun().inputs.curPtGroup.ptGroupNo = group;
    showvector::unloadInstance();

    // A free-ion run: " gJ" with the multiplets' gJ, no mu and IR columns, free-ion kets.
    calcRun().fitStep = 0;
    ASSERT_EQ(mnurunfi_Click(), rundriver::RunStatus::Completed);
    sv = showvector::instance();
    EXPECT_EQ(sv->Grid1->TextMatrix(0, 2), " gJ");
    EXPECT_LT(sv->Grid1->ColWidth(3), 30);
    EXPECT_LT(sv->Grid1->ColWidth(4), 30);
    EXPECT_GT(sv->Grid1->ColWidth(5), 100);
    EXPECT_NEAR(vb::Val(sv->Grid1->TextMatrix(1, 2).toStdString()), calcRun().levelrecords(1).gJ, 5e-4);
    EXPECT_NEAR(calcRun().levelrecords(1).gJ, 8.0 / 11.0, 0.05);  // 4I9/2, nearly pure LS
    EXPECT_EQ(sv->Grid2->TextMatrix(0, 1), "|[S]La J>");
    EXPECT_FALSE(sv->mnucalculategfactors->isEnabled());
    EXPECT_FALSE(sv->mnucalculatechi->isEnabled());
}

TEST_F(PlainRunWindow, ColourFontAndPrintDialogsApplyTheirAnswerAndCancelChangesNothing) {
    calcRun().fitStep = 0;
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
    // The window's image, once for each copy chosen.
    auto pages = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray b = f.readAll();
        return static_cast<int>(b.count("/Type /Page\n") + b.count("/Type /Page\r") + b.count("/Type /Page>>") +
                                b.count("/Type /Page "));
    };
    const QString img = tmp.filePath("form.pdf");
    dialogs.script.printToPdf.push_back(img);
    dialogs.script.copies.push_back(3);
    sv->mnuprintform_Click();
    EXPECT_EQ(pages(img), 3);
    const QString one = tmp.filePath("form1.pdf");
    dialogs.script.printToPdf.push_back(one);
    sv->mnuprintform_Click();
    EXPECT_EQ(pages(one), 1);
}

TEST_F(PlainRunWindow, DoubleClickOnAQuartetPrintsItsZeemanMatricesFromTheLevelsFirstState) {
    // Nd3+ in an octahedral field quantised along a fourfold axis: Gamma8 quartets.
    QFile in(par);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(in.readAll());
    in.close();
    const int cf = text.indexOf("No. of crystal field parameters");
    ASSERT_GT(cf, 0);
    const double b4 = 1500, b6 = 600;
    const QString cubic = QString("No. of crystal field parameters in Wybourne's convention =  4 \r\n"
                                  "4  0  %1\r\n4  4  %2\r\n6  0  %3\r\n6  4  %4\r\n/IRnotation= 1 /ptgp= 1 \r\n")
                              .arg(b4, 0, 'g', 12).arg(b4 * std::sqrt(5.0 / 14), 0, 'g', 12)
                              .arg(b6, 0, 'g', 12).arg(-b6 * std::sqrt(7.0 / 2), 0, 'g', 12);
    text = text.left(cf) + cubic;
    text.replace("Fold of Symmetry: n = 2", "Fold of Symmetry: n = 4");
    const QString cubicPar = tmp.filePath("nd_cubic.par");
    QFile out(cubicPar);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toLatin1());
    out.close();
    ASSERT_TRUE(inputlink::loadFile(cubicPar.toStdString()));
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    int quartet = 0, doublet = 0;
    for (int n = 1; n <= calcRun().nstates();) {
        const levelRecord& r = calcRun().levelrecords(n);
        const int d = std::max<int>(1, r.ndeg);
        if (!quartet && d == 4 && !r.mu.empty() && r.mu[0] == '1') quartet = n;
        if (!doublet && d == 2) doublet = n;
        n += d;
    }
    ASSERT_GT(quartet, 0);
    ASSERT_GT(doublet, 0);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    Display* book = Display::instance();
    // The output goes to the Log Book window read below (an earlier test's memory book may have
    // taken its place).
    const ScopedLogBookSink installed(book);
    book->setTag("1");
    auto after = [&](int state) {
        sv->selectState(state);
        const QString before = book->plainText();
        sv->Grid1_DblClick();
        return book->plainText().mid(before.size());
    };
    const QString first = after(quartet);
    const QString second = after(quartet + 1);
    EXPECT_TRUE(first.contains("g values for "));
    // The second state of the quartet analyses the same four states.
    EXPECT_EQ(second, first);
    // Along x, y and z the quartet splits alike: the three eigenvalue lines agree.
    QStringList lines = first.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    std::vector<QString> eig;
    for (int k = 0; k < lines.size(); ++k)
        if (lines[k].startsWith("gx: ") || lines[k].startsWith("gy: ") || lines[k].startsWith("gz: "))
            if (k + 5 < lines.size()) eig.push_back(lines[k + 5].simplified());
    ASSERT_EQ(eig.size(), 3u);
    std::vector<std::vector<double>> ev;
    for (const QString& l : eig) {
        ev.emplace_back();
        for (const QString& w : l.split(' ', Qt::SkipEmptyParts)) ev.back().push_back(w.toDouble());
        ASSERT_EQ(ev.back().size(), 4u) << l.toStdString();
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(ev[0][k], ev[2][k], 2e-5) << k;
        EXPECT_NEAR(ev[1][k], ev[2][k], 2e-5) << k;
    }
    EXPECT_GT(ev[2][3] - ev[2][0], 0.5);
    // A doublet prints nothing.
    EXPECT_TRUE(after(doublet).isEmpty());
    book->setTag("0");
}

TEST_F(PlainRunWindow, PasteIntoTheEnergyGridFillsFromTheCurrentCell) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    sv->Grid1->setFocus();
    sv->Grid1->setCurrent(3, 2);
    QApplication::clipboard()->setText("[1234.5]\t7\r\n");
    sv->form2paste_Click();
    EXPECT_EQ(sv->Grid1->TextMatrix(3, 2), "1234.5 ");
    EXPECT_EQ(sv->Grid1->TextMatrix(3, 3), "7");
    EXPECT_EQ(sv->Grid1->Row(), 3);
    EXPECT_EQ(sv->Grid1->Col(), 1);
    // Control characters only: nothing is pasted.
    const QString kept = sv->Grid1->TextMatrix(3, 1);
    sv->Grid1->setCurrent(3, 1);
    QApplication::clipboard()->setText("\r\n\t");
    sv->form2paste_Click();
    EXPECT_EQ(sv->Grid1->TextMatrix(3, 1), kept);
    // More cells than the grid has beyond the current cell: the paste is refused as a line with a
    // word too many, nothing written and nothing dropped; no row is added.
    const int rows = sv->Grid1->Rows();
    sv->Grid1->setCurrent(rows - 1, 5);
    const QString before5 = sv->Grid1->TextMatrix(rows - 1, 5), before6 = sv->Grid1->TextMatrix(rows - 1, 6);
    QApplication::clipboard()->setText("a\tb\tc\rd\te");
    sv->form2paste_Click();
    EXPECT_EQ(sv->Grid1->Rows(), rows);
    EXPECT_EQ(sv->Grid1->TextMatrix(rows - 1, 5), before5);
    EXPECT_EQ(sv->Grid1->TextMatrix(rows - 1, 6), before6);
    // The same cells within the grid are written.
    QApplication::clipboard()->setText("a\tb");
    sv->form2paste_Click();
    EXPECT_EQ(sv->Grid1->TextMatrix(rows - 1, 5), "a");
    EXPECT_EQ(sv->Grid1->TextMatrix(rows - 1, 6), "b");

    // Copy of every data cell takes the header row and column along; another selection does not.
    sv->cmdrefresh_Click();
    sv->Grid1->setFocus();
    const int last = sv->Grid1->Rows() - 1, lastCol = sv->Grid1->Cols() - 1;
    sv->Grid1->setCurrent(1, 1);
    sv->Grid1->clearSelection();
    sv->Grid1->setRangeSelected(QTableWidgetSelectionRange(1, 1, last, lastCol), true);
    sv->form2copy_Click();
    const QString all = QApplication::clipboard()->text();
    EXPECT_TRUE(all.startsWith("No.\tEnergy\t")) << all.left(40).toStdString();
    EXPECT_EQ(all.count('\r'), last);
    EXPECT_EQ(sv->Grid1->Row(), 0);
    sv->Grid1->setCurrent(2, 1);
    sv->Grid1->clearSelection();
    sv->Grid1->setRangeSelected(QTableWidgetSelectionRange(2, 1, 3, 2), true);
    sv->form2copy_Click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              sv->Grid1->TextMatrix(2, 1) + "\t" + sv->Grid1->TextMatrix(2, 2) + "\r" + sv->Grid1->TextMatrix(3, 1) +
                  "\t" + sv->Grid1->TextMatrix(3, 2));
    // Cut empties the selected cells and puts their text on the clipboard.
    const QString cut = QApplication::clipboard()->text();
    sv->form2cut_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), cut);
    EXPECT_TRUE(sv->Grid1->TextMatrix(2, 1).isEmpty());
    EXPECT_TRUE(sv->Grid1->TextMatrix(3, 2).isEmpty());
    EXPECT_FALSE(sv->Grid1->TextMatrix(4, 1).isEmpty());
    // With the focus on a button nothing changes.
    sv->cmdhide->setFocus();
    QApplication::clipboard()->setText("x");
    sv->form2cut_Click();
    sv->form2paste_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "x");
    EXPECT_FALSE(sv->Grid1->TextMatrix(4, 1).isEmpty());
}

TEST_F(PlainRunWindow, LayoutGrowsTheGridsAndTheNumberOfLevelsShown) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    const auto& g = sv->loadGeometry;
    // The window opens as large as its levels ask for; the layout is followed from the load's size.
    sv->resize(8316 / 15, 4908 / 15 - sv->menuBar()->sizeHint().height() / 2);
    // At the load's size: the recorded heights and 14 levels (not the load's 15).
    EXPECT_EQ(sv->gridVisibleRows, 14);
    EXPECT_EQ(sv->Grid1->height() * 15, g.grid1Height);
    EXPECT_EQ(sv->Grid1->Rows(), 15);
    EXPECT_EQ(sv->cmdhide->y(), sv->Frame1->y() + sv->Frame1->height() + 2);
    // One recorded grid height more: 29 levels, and the grid shows them.
    const int w0 = sv->width(), h0 = sv->height();
    sv->resize(w0, h0 + sv->Grid1->height());
    EXPECT_EQ(sv->gridVisibleRows, 29);
    EXPECT_EQ(sv->Grid1->Rows(), 30);
    EXPECT_EQ(sv->VScrollstates->height(), sv->Grid1->height());
    EXPECT_EQ(sv->cmdhide->y(), sv->Frame1->y() + sv->Frame1->height() + 2);
    // Wider: the energy grid and the frame share the extra width; the buttons follow the frame.
    const int g1 = sv->Grid1->width(), f1 = sv->Frame1->width();
    sv->resize(w0 + 200, h0);
    EXPECT_EQ(sv->gridVisibleRows, 14);
    EXPECT_GT(sv->Grid1->width(), g1 + 90);
    EXPECT_GT(sv->Frame1->width(), f1 + 70);
    EXPECT_LE(sv->Grid1->width() + sv->Frame1->width(), g1 + f1 + 200);
    EXPECT_EQ(sv->cmdhide->x(), sv->Frame1->x());
    // Narrower than the base width (no panel): widened back.
    sv->resize(w0 / 2, h0);
    EXPECT_EQ(sv->width(), w0);
    // Lower than the base height: the recorded heights stay.
    sv->resize(w0, h0 / 2);
    EXPECT_EQ(sv->Grid1->height() * 15, g.grid1Height);
}

TEST_F(PlainRunWindow, ResultsFileFormFollowsTheNameTheFilterOnlySupplyingAMissingExtension) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    const testsupport::Restore<Int16> keptExcel(shell::excelAvailable, Int16(-1));
    auto save = [&](const QString& name, int filter) {
        dialogs.script.files.push_back(tmp.filePath(name));
        dialogs.script.saveFilters.push_back(filter);
        sv->Cmdsavevectors_Click();
    };
    save("a", 1);  // the workbook filter
    EXPECT_TRUE(QFile::exists(tmp.filePath("a.xlsx")));
    save("b", 2);  // plain text
    EXPECT_TRUE(QFile::exists(tmp.filePath("b.txt")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("b.xlsx")));
    save("c.txt", 1);  // a name of its own decides
    EXPECT_TRUE(QFile::exists(tmp.filePath("c.txt")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("c.txt.xlsx")));
    EXPECT_EQ(sv->dialogFileName(), tmp.filePath("c.txt"));
    // An added ".txt" that would replace a file asks first; No writes nothing.
    const qint64 size = QFileInfo(tmp.filePath("b.txt")).size();
    QFile(tmp.filePath("b.txt")).resize(3);
    prompts.script.pushAnswer(platform::Answer::No);
    save("b", 2);
    EXPECT_EQ(QFileInfo(tmp.filePath("b.txt")).size(), 3);
    prompts.script.pushAnswer(platform::Answer::Yes);
    save("b", 2);
    EXPECT_EQ(QFileInfo(tmp.filePath("b.txt")).size(), size);
}

TEST_F(PlainRunWindow, FailedSaveAsksRetryWhichCleansTheNameAndWritesItAll) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    // A folder stands where the file should go: the save fails; the cleaned name is free.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("v[1].txt"));
    const std::size_t shown = prompts.script.shown().size();
    prompts.script.pushAnswer(platform::Answer::Cancel);
    dialogs.script.files.push_back(tmp.filePath("v[1].txt"));
    sv->Cmdsavevectors_Click();
    ASSERT_EQ(prompts.script.shown().size(), shown + 1);
    EXPECT_EQ(prompts.script.shown().back().title, "Error in Saving results to Excel file");
    EXPECT_NE(prompts.script.shown().back().text.find("Click Retry to replace those unallowed characters in your  filename"),
              std::string::npos);
    EXPECT_FALSE(QFile::exists(tmp.filePath("v(1).txt")));
    EXPECT_TRUE(sv->dialogFileName().isEmpty());  // nothing written, nothing kept
    prompts.script.pushAnswer(platform::Answer::Retry);
    dialogs.script.files.push_back(tmp.filePath("v[1].txt"));
    sv->Cmdsavevectors_Click();
    EXPECT_TRUE(QFileInfo(tmp.filePath("v(1).txt")).isFile());
    EXPECT_EQ(sv->dialogFileName(), tmp.filePath("v(1).txt"));
    {
        QFile f(tmp.filePath("v(1).txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString first = QString::fromLatin1(f.readLine());
        EXPECT_TRUE(first.contains("v(1).txt")) << first.toStdString();  // the name written is the cleaned one
    }
    // The susceptibility table: Cancel after the failure draws no chart.
    auto chartCount = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<chartform*>(w)) ++n;
        return n;
    };
    const int charts = chartCount();
    ASSERT_TRUE(QDir(tmp.path()).mkdir("c[1].txt"));
    dialogs.script.files.push_back(tmp.filePath("c[1].txt"));
    prompts.script.pushInput(std::string("1 300 50"));
    prompts.script.pushAnswer(platform::Answer::Cancel);
    sv->mnucalculatechi_Click();
    EXPECT_EQ(prompts.script.shown().back().title, "Error in Saving results to Excel file");
    EXPECT_EQ(chartCount(), charts);
    EXPECT_FALSE(QFile::exists(tmp.filePath("c(1).txt")));
    // No temporary file is left beside them.
    for (const QString& e : QDir(tmp.path()).entryList(QDir::Files))
        EXPECT_TRUE(e.startsWith("nd") || e == "v(1).txt") << e.toStdString();
}

// Where no character of the name could be at fault, Retry cannot mend the save: the reason is said
// once with an OK button, and nothing is written.
TEST_F(PlainRunWindow, FailedSaveOfAnUnmendableNameSaysWhyWithoutRetry) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    showvector* sv = showvector::instance();
    sv->cmdrefresh_Click();
    ASSERT_TRUE(QDir(tmp.path()).mkdir("vectors.txt"));
    for (const QString& name : {tmp.filePath("vectors.txt"), tmp.filePath("absent/vectors.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const std::size_t shown = prompts.script.shown().size();
        dialogs.script.files.push_back(name);
        sv->Cmdsavevectors_Click();
        ASSERT_EQ(prompts.script.shown().size(), shown + 1);
        const auto& said = prompts.script.shown().back();
        EXPECT_EQ(said.title, "Error in Saving results to Excel file");
        EXPECT_EQ(said.buttons, platform::Buttons::OK);
        EXPECT_EQ(said.text.find("Click Retry"), std::string::npos) << said.text;
        EXPECT_NE(said.text.find("vectors.txt"), std::string::npos) << said.text;
        EXPECT_TRUE(sv->dialogFileName().isEmpty());
    }
}

}  // namespace

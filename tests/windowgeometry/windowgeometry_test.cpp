// windowgeometry_test.cpp - every window as it opens on the screen of the main window (run on
// screens of 1600 x 1000 and 1280 x 800 pixels), with the frame a window manager draws around
// it: its frame wholly on the screen, no text of its tables cut at its opening size, the
// application's font, and the geometry the user gave it kept for the next opening; the windows
// of the start-up inside the main window's area or the screen; every message and input box
// wholly on the screen with its text wrapped. With TESSALIN_SHOTS naming a folder, pictures of
// the windows at their opening size go there, for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QStatusBar>
#include <algorithm>
#include <QTextBlock>
#include <filesystem>
#include <set>
#include <QFileInfo>
#include <QScrollBar>
#include <functional>

#include "states/calcrun.h"
#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "converters/qt/molcasform.h"
#include "converters/qt/wien2kform.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/qtprompts.h"
#include "platform/qt/windowplacement_opening.h"
#include "properties/qt/chartform.h"
#include "properties/susceptibility.h"
#include "properties/qt/showvector.h"
#include "screen.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"
#include "shell/helpviewer.h"
#include "shell/commandline.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "states/states_shared.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"
#include "fitting/fitwindow.h"

namespace fs = std::filesystem;

namespace {

QString screenName() {
    const QSize s = windowgeometry::screenSize();
    return QString("%1x%2").arg(s.width()).arg(s.height());
}

// A number as the tables show it: digits with a point, an exponent or an uncertainty in brackets.
bool isNumber(QString text) {
    text = text.trimmed();
    if (text.endsWith(')') && text.contains('(')) text = text.left(text.indexOf('('));
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// Headers and numbers of the window's visible tables wider than their column leaves room for
// (the item view draws a text with a margin of the focus frame and one pixel on each side,
// inside the grid line).
QStringList cutTexts(const QWidget* window) {
    QStringList cut;
    for (const QTableView* t : window->findChildren<const QTableView*>()) {
        if (!t->isVisibleTo(window) || !t->model()) continue;
        const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            if (t->isColumnHidden(c) || t->columnWidth(c) <= 2) continue;   // a column the window hides
            const int room = t->columnWidth(c) - 2 * margin - (t->showGrid() ? 1 : 0);   // less the grid line
            if (t->horizontalHeader()->isVisible()) {
                const QString h = t->model()->headerData(c, Qt::Horizontal).toString();
                if (t->horizontalHeader()->fontMetrics().horizontalAdvance(h) > room)
                    cut << t->objectName() + " header: " + h;
            }
            for (int r = 0; r < std::min(t->model()->rowCount(), 400); ++r) {
                const QModelIndex i = t->model()->index(r, c);
                const QString text = i.data().toString();
                const auto* g = qobject_cast<const FlexGrid*>(t);
                if (!(g && r < g->FixedRows()) && !isNumber(text)) continue;   // a label may be cut
                QFont f = t->font();
                if (i.data(Qt::FontRole).isValid()) f = i.data(Qt::FontRole).value<QFont>();
                if (QFontMetrics(f).horizontalAdvance(text) > room)
                    cut << QString("%1 (%2,%3): %4 in %5 px").arg(t->objectName()).arg(r).arg(c).arg(text).arg(t->columnWidth(c));
            }
        }
    }
    return cut;
}

// Widgets that show a text in another family than the application's (a fixed-pitch face, as
// for tables of aligned numbers, is allowed; a serif face among sans-serif windows is not).
QStringList otherFonts(const QWidget* window) {
    QStringList out;
    const QString family = QFontInfo(QApplication::font()).family();
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(window) || qobject_cast<const QTextEdit*>(w)) continue;
        if (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w) &&
            !qobject_cast<const QTableView*>(w) && !qobject_cast<const QGroupBox*>(w))
            continue;
        // A fixed-pitch face a window asks for on purpose (its tables' columns) is its own; which
        // face stands in for it depends on the fonts installed.
        const QFontInfo shown(w->font());
        const bool fixedPitch = shown.fixedPitch() || QFontDatabase::isFixedPitch(shown.family()) ||
                                w->font().styleHint() == QFont::Monospace || w->font().styleHint() == QFont::TypeWriter;
        if (shown.family() != family && !fixedPitch)
            out << QString("%1 %2: %3").arg(w->metaObject()->className(), w->objectName(), shown.family());
    }
    return out;
}

// The frame a window manager draws around top-level windows (a title bar and borders a little
// larger than those of common ones). The offscreen platform draws none; the program is told to
// expect this one, and every window must fit the screen with it.
const QMargins kFrame(4, 30, 4, 4);

// The outer rectangle of a top-level window with the window manager's frame around it.
QRect outerOf(const QWidget* w) {
    const QRect f = w->frameGeometry();
    return f == w->geometry() ? w->geometry().marginsAdded(kFrame) : f;
}

// The checks of one window at its opening size, and its picture.
void expectOpenedWhollyAndReadable(QWidget* w, const QString& name, bool tables = true) {
    ASSERT_NE(w, nullptr) << name.toStdString();
    QApplication::processEvents();
    ASSERT_TRUE(w->isVisible()) << name.toStdString();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), windowgeometry::screenSize());
    const QRect f = outerOf(w);
    EXPECT_TRUE(area.contains(f)) << name.toStdString() << ": frame " << f.x() << "," << f.y() << " " << f.width()
                                  << "x" << f.height() << " on " << screenName().toStdString();
    if (tables) {
        // Headers and numbers whole, or the window as wide as the screen allows.
        const QStringList cut = cutTexts(w);
        EXPECT_TRUE(cut.isEmpty() || f.width() == area.width()) << name.toStdString() << " at " << w->width() << "x" << w->height() << ": "
                                   << cut.mid(0, 12).join(" | ").toStdString();
    }
    const QStringList fonts = otherFonts(w);
    EXPECT_TRUE(fonts.isEmpty()) << name.toStdString() << ": " << fonts.mid(0, 8).join(" | ").toStdString();
    if (const QString shots = qEnvironmentVariable("TESSALIN_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        w->grab().save(QDir(shots).filePath(QString("%1-%2.png").arg(name, screenName())));
    }
}

// A box the user is asked in: wholly on the screen with its frame, its text wrapped into its
// width and wholly shown, its buttons inside it.
void expectBoxWhollyShown(QDialog* box, QLabel* text, const std::string& what, bool mustWrap) {
    box->show();
    QApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outer = outerOf(box);
    EXPECT_TRUE(area.contains(outer)) << what << ": " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                      << outer.height() << " on " << screenName().toStdString();
    ASSERT_NE(text, nullptr) << what;
    // A message box wraps a long text only; a short one stands on its line whole.
    EXPECT_TRUE(text->wordWrap() || (!mustWrap && text->width() >= text->sizeHint().width())) << what;
    EXPECT_TRUE(box->rect().contains(QRect(text->mapTo(box, QPoint(0, 0)), text->size()))) << what;
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << what << ": text cut";
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        EXPECT_TRUE(box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())))
            << what << ": button " << b->text().toStdString() << " outside the box";
    }
    box->hide();
}

// The prompt service of these tests: every message and input box the program shows is built
// as the screen service builds it, shown and checked, then answered from the script.
class CheckedPrompts : public platform::ScriptedPrompts {
public:
    platform::Answer message(const std::string& text, const std::string& title, platform::Buttons buttons,
                             platform::Icon icon) override {
        const auto box = platform::QtPrompts::messageBox(text, title, buttons, icon, QApplication::activeWindow());
        QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
        expectBoxWhollyShown(box.get(), label, "message " + title + ": " + text.substr(0, 60), false);
        return ScriptedPrompts::message(text, title, buttons, icon);
    }
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& proposed) override {
        const auto box = platform::QtPrompts::inputBox(prompt, title, proposed, QApplication::activeWindow());
        expectBoxWhollyShown(box.get(), box->promptLabel(), "input box " + title + ": " + prompt.substr(0, 60), true);
        EXPECT_GE(box->edit()->width(), box->promptLabel()->width() - 1) << title;
        ++inputsChecked;
        return ScriptedPrompts::input(prompt, title, proposed);
    }
    int inputsChecked = 0;
};

// Windows open on the screen as under a window manager with the frame kFrame; every prompt
// shown goes through the checked service.
class FramedScreen {
protected:
    FramedScreen() : found(&platform::prompts()) { platform::setPromptService(&checked); }
    ~FramedScreen() { platform::setPromptService(found); }
    // The service in use before, put back when the screen goes.
    platform::PromptService* found;
    testsupport::Restore<QMargins> keptFrame{placement::framelessPlatformFrame(), kFrame};
    CheckedPrompts checked;
};

class WindowOpening : public guitest::DefaultParTest, public FramedScreen {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        installPropertiesWindows();
        loadDefaultPar();
    }
    void TearDown() override {
        std::vector<QPointer<QWidget>> charts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<chartform*>(w)) charts.emplace_back(w);
        for (QPointer<QWidget>& c : charts) delete c.data();
        if (diffevolution::exists()) diffevolution::unloadInstance();
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
};

}  // namespace

TEST_F(WindowOpening, MainWindowLogBookAndHelpOpenWhollyOnTheScreen) {
    expectOpenedWhollyAndReadable(main, "main", false);
    shell::setHelpPath(shell::programFolder() + "/help");
    shell::showHelp(shell::kHelpFitting);
    expectOpenedWhollyAndReadable(shell::HelpViewer::instance(), "help", false);
    shell::HelpViewer::instance()->hide();
    frmAbout about(main);
    about.show();
    expectOpenedWhollyAndReadable(&about, "about", false);
}

TEST_F(WindowOpening, InputWindowOpensWhollyWithItsTablesReadable) {
    CFinputForm* in = CFinputForm::instance();
    in->show();
    expectOpenedWhollyAndReadable(in, "input");
}

TEST_F(WindowOpening, OptionsWindowOpensWhollyWithItsTablesReadable) {
    frmOptions* o = frmOptions::instance();
    o->show();
    expectOpenedWhollyAndReadable(o, "options");
}

TEST_F(WindowOpening, FittingAndStateWindowsOpenWhollyWithTheirTablesReadable) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    f->newentry_Click();
    f->show();
    expectOpenedWhollyAndReadable(f, "fitting");
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    sv->show();
    expectOpenedWhollyAndReadable(sv, "states");
}

TEST_F(WindowOpening, ChartWindowOpensWholly) {
    ASSERT_TRUE(openRealCfFit());
    showvector* sv = showvector::instance();
    dialogs.script.files.push_back(tmp.filePath("run_Chi"));
    checked.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();
    chartform* chart = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && c->isVisible()) chart = c;
    expectOpenedWhollyAndReadable(chart, "chart");
}

TEST_F(WindowOpening, DifferentialEvolutionWindowOpensWhollyWithItsTableReadable) {
    ASSERT_TRUE(openRealCfFit());
    mnudecfpfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    expectOpenedWhollyAndReadable(diffevolution::instance(), "diffevol");
}

TEST_F(WindowOpening, SuperpositionModelAndConverterWindowsOpenWholly) {
    smform* sm = smform::instance();
    sm->show();
    expectOpenedWhollyAndReadable(sm, "supmodel");
    Wien2kForm* w2k = Wien2kForm::instance();
    w2k->show();
    expectOpenedWhollyAndReadable(w2k, "wien2k");
    MolcasForm* mc = MolcasForm::instance();
    mc->show();
    expectOpenedWhollyAndReadable(mc, "molcas");
}

// The documents a run opens (.gen, .ev, .eng), and further ones opened after them, lie wholly
// inside the main window's area, frame and close button seen.
TEST_F(WindowOpening, DocumentWindowsOpenWhollyInsideTheMainWindowsArea) {
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    QApplication::processEvents();
    std::vector<QString> files;
    for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
        if (qobject_cast<frmDocument*>(w)) files.push_back(w->windowTitle());
    ASSERT_GE(files.size(), 3u);
    for (int k = 0; k < 6; ++k) main->LoadNewDoc(files[static_cast<std::size_t>(k) % files.size()] + ".missing");
    QApplication::processEvents();
    const QRect area = main->mdiArea()->viewport()->rect();
    int docs = 0;
    for (QMdiSubWindow* w : main->mdiArea()->subWindowList()) {
        if (!qobject_cast<frmDocument*>(w)) continue;
        ++docs;
        const QRect g = w->geometry();
        EXPECT_TRUE(area.contains(g)) << w->windowTitle().toStdString() << ": " << g.x() << "," << g.y() << " " << g.width()
                                      << "x" << g.height() << " in " << area.width() << "x" << area.height() << " on "
                                      << screenName().toStdString();
    }
    EXPECT_GE(docs, 9);
}

// The fitting window's buttons share one font size; the WIEN2k window's menus and table use the
// application's font (only its two file texts a fixed-pitch one), and its "CF Atom Type#" label
// shows its whole caption beside, not under, its box.
TEST_F(WindowOpening, ButtonsShareOneFontAndLabelsClearTheirBoxes) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    f->show();
    QApplication::processEvents();
    std::set<double> sizes;
    QStringList named;
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        sizes.insert(QFontInfo(b->font()).pointSizeF());
        named << b->objectName() + " " + QString::number(QFontInfo(b->font()).pointSizeF());
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&')), b->width() - 8) << b->text().toStdString();
    }
    EXPECT_GE(named.size(), 9);
    EXPECT_EQ(sizes.size(), 1u) << named.join(", ").toStdString();

    Wien2kForm* w2k = Wien2kForm::instance();
    w2k->show();
    QApplication::processEvents();
    const QFont app = QApplication::font();
    for (const QWidget* w : {static_cast<const QWidget*>(w2k->menuBar()), static_cast<const QWidget*>(w2k->findChild<FlexGrid*>("Grid1"))}) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(QFontInfo(w->font()).family(), QFontInfo(app).family()) << w->metaObject()->className();
        EXPECT_EQ(w->font().pointSizeF(), app.pointSizeF()) << w->metaObject()->className();
    }
    const QLabel* label = w2k->findChild<QLabel*>("CFatomLabel");
    const QLineEdit* box = w2k->findChild<QLineEdit*>("CFatomN");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_FALSE(label->geometry().intersects(box->geometry()));
    EXPECT_TRUE(w2k->centralWidget()->rect().contains(box->geometry()));
}

// The tables' headers stay whole at every opening of the fitting window, the first and the
// ones after it was closed: each shown column at least as wide as its header in its font.
TEST_F(WindowOpening, FittingWindowReopensWithItsHeadersWhole) {
    auto headersCut = [](CFfitForm* f) {
        QStringList cut;
        for (const FlexGrid* g : {f->Grid1, f->Grid2}) {
            if (!g->isVisibleTo(f)) continue;
            const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
            for (int c = 0; c < g->Cols(); ++c) {
                if (g->isColumnHidden(c) || g->columnWidth(c) <= 2) continue;
                const QModelIndex i = g->model()->index(0, c);
                QFont font = g->font();
                if (i.data(Qt::FontRole).isValid()) font = i.data(Qt::FontRole).value<QFont>();
                const QString h = g->TextMatrix(0, c);
                if (QFontMetrics(font).horizontalAdvance(h) > g->columnWidth(c) - 2 * margin - 1)
                    cut << QString("%1 %2 in %3 px").arg(g->objectName(), h).arg(g->columnWidth(c));
            }
        }
        return cut;
    };
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(openRealCfFit());
        CFfitForm* f = CFfitForm::instance();
        f->newentry_Click();
        f->show();
        QApplication::processEvents();
        const QStringList cut = headersCut(f);
        EXPECT_TRUE(cut.isEmpty()) << screenName().toStdString() << ": " << cut.join(" | ").toStdString();
        f->close();
        QApplication::processEvents();
        guitest::unloadFitWindow();
    }
}

// Every message and input box the program shows on the roads of the state, chart and fitting
// windows (the checked prompt service builds and checks each), and prompts longer than any of
// the program's: wholly on the screen, their texts wrapped into their width.
TEST_F(WindowOpening, EveryPromptWrapsItsTextAndFitsTheScreen) {
    ASSERT_TRUE(openRealCfFit());
    showvector* sv = showvector::instance();
    // The state window's Run > Calculate Magnetic Susceptibility, then its chart's prompts.
    dialogs.script.files.push_back(tmp.filePath("run_Chi"));
    checked.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();
    chartform* chart = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && c->isVisible()) chart = c;
    ASSERT_NE(chart, nullptr);
    for (int k = 0; k < 3; ++k) checked.pushInput(std::nullopt);
    chart->axislimits_Click();
    chart->addfootnote_Click();
    chart->mnusetlegendposition_Click();
    // The fitting window's settings, each cancelled.
    CFfitModel& m = CFfitForm::instance()->model();
    const std::vector<std::function<void()>> settings = {
        [&] { fitting::optionsnearlymatchpercent_Click(m); },
        [&] { fitting::optionsmaxnolevels_Click(fitSet(), calcRun(), m); },
        [&] { fitting::optionsadoptionratio_Click(m); },
        [&] { fitting::optionsrefrmsdev_Click(m); },
        [&] { fitting::mnuoptionsaccuracy_Click(calcRun(), m); },
        [&] { fitting::mnuoptionsconvergencelimit_Click(m); },
        [&] { fitting::mnuoptionsmaxiteration_Click(m); },
    };
    for (const auto& command : settings) {
        checked.pushInput(std::nullopt);
        command();
    }
    // The first Run with the window's options: its question about too many free parameters.
    checked.pushAnswer(platform::Answer::No);
    CFfitForm::instance()->cmdrun_Click();
    // Longer than the program's own: the susceptibility range's note, one long sentence, a long
    // path without blanks, many lines.
    const std::string sentence = [] {
        std::string t;
        for (int k = 0; k < 40; ++k) t += "temperature interval ";
        return t;
    }();
    const std::string path = "/home/someone/" + std::string(30, 'x') + "/" + std::string(40, 'y') + "/" +
                             std::string(50, 'z') + "/levels_of_nd_in_laf3_observed.txt";
    std::string lines;
    for (int k = 0; k < 16; ++k) lines += "(" + std::to_string(k) + ") one of the choices\r\n";
    for (const std::string& text : {std::string(props::kChiRangePrompt), sentence, "Store up sorted Eigen energies in " + path, lines}) {
        checked.pushInput(std::nullopt);
        platform::inputBox(text, "Input Dialog Box", path);
    }
    EXPECT_GE(checked.inputsChecked, 15);
    EXPECT_GE(checked.shown().size(), 16u);
}

namespace {

// The start-up as `make run` does it: the program on ruv/default.par (main window, Log Book,
// the document of the parameter file, the input window) on a first start.
class StartUp : public ::testing::Test, public FramedScreen {
protected:
    // The program's end on close and the command line as the test found them.
    testsupport::Restore<bool> keptQuit{frmMain::quitOnClose, false};
    testsupport::RestoreSetting<std::string> keptCommandLine{[] { return shell::commandLineText(); },
                                                            [](std::string t) { shell::setCommandLine(t); }};
    void SetUp() override {
        delete frmMain::instance();
        shell::setCommandLine("ruv/default.par");
        if (!QFileInfo::exists(shell::programFolder() + "/ruv/default.par")) GTEST_SKIP() << "no ruv/default.par";
        shell::Main();
        QApplication::processEvents();
        main = frmMain::instance();
        ASSERT_NE(main, nullptr);
        for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
            if (auto* d = qobject_cast<frmDocument*>(w)) doc = d;
    }
    void TearDown() override {
        if (CFinputForm::exists()) CFinputForm::instance()->hide();
        delete frmMain::instance();
    }
    // The Log Book and the document wholly inside the main window's area, side by side, the
    // document showing its lines whole and a screenful of them, the area without scroll bars.
    void expectStartUpWindowsInsideTheArea(const std::string& when) {
        QApplication::processEvents();
        const QRect area = main->mdiArea()->viewport()->rect();
        Display* book = Display::instance();
        ASSERT_NE(doc, nullptr);
        for (QMdiSubWindow* w : {static_cast<QMdiSubWindow*>(book), static_cast<QMdiSubWindow*>(doc)}) {
            const QRect g = w->geometry();
            EXPECT_TRUE(w->isVisible()) << when;
            EXPECT_TRUE(area.contains(g)) << when << ": " << w->windowTitle().toStdString() << " " << g.x() << "," << g.y() << " "
                                          << g.width() << "x" << g.height() << " in " << area.width() << "x" << area.height()
                                          << " on " << screenName().toStdString();
        }
        EXPECT_FALSE(book->geometry().intersects(doc->geometry())) << when << ": the document lies behind the Log Book";
        EXPECT_GE(book->width(), 420) << when;
        EXPECT_EQ(book->height(), area.height()) << when;
        EXPECT_FALSE(main->mdiArea()->verticalScrollBar()->isVisible()) << when;
        EXPECT_FALSE(main->mdiArea()->horizontalScrollBar()->isVisible()) << when;
        QTextEdit* box = doc->rtfText();
        EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << when << ": the document's lines cut at " << doc->width() << " px";
        EXPECT_GE(box->viewport()->height(), 25 * box->fontMetrics().lineSpacing()) << when;
    }
    shell::ScopedTestSettings settings;
    qtdialogs::ScopedScriptedDialogs dialogs;
    frmMain* main = nullptr;
    frmDocument* doc = nullptr;
};

}  // namespace

// The main window and the input window wholly on the screen with their frames; the Log Book and
// the document of the command line inside the main window's area, also after the window
// manager's frame has come and made the main window smaller, and after the main window grows.
// A Log Book the user has placed stays where the user put it.
TEST_F(StartUp, WindowsOfTheStartUpOpenWhollyInsideTheirAreaOrTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(outerOf(main))) << "main " << outerOf(main).width() << "x" << outerOf(main).height();
    ASSERT_TRUE(CFinputForm::exists());
    CFinputForm* input = CFinputForm::instance();
    EXPECT_TRUE(input->isVisible());
    const QRect in = outerOf(input);
    EXPECT_TRUE(screen.contains(in)) << "input " << in.x() << "," << in.y() << " " << in.width() << "x" << in.height() << " on "
                                     << screenName().toStdString();
    expectStartUpWindowsInsideTheArea("at start-up");
    // A frame arriving after the first showing: the window manager makes the client smaller.
    main->resize(main->width() - kFrame.left() - kFrame.right(), main->height() - kFrame.top() - kFrame.bottom());
    expectStartUpWindowsInsideTheArea("after the frame came");
    main->resize(main->width() + 40, main->height() + 30);
    expectStartUpWindowsInsideTheArea("after the main window grew");
    // Placed by the user, the Log Book keeps its place.
    Display* book = Display::instance();
    book->setGeometry(10, 10, 500, 300);
    main->resize(main->width() - 40, main->height() - 30);
    QApplication::processEvents();
    EXPECT_EQ(book->geometry(), QRect(10, 10, 500, 300));
    if (const QString shots = qEnvironmentVariable("TESSALIN_SHOTS"); !shots.isEmpty())
        main->grab().save(QDir(shots).filePath(QString("startup-%1.png").arg(screenName())));
}

namespace {
// Counts the raisings of the windows it watches, in order.
class RaiseOrder : public QObject {
public:
    std::vector<const QObject*> raised;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ZOrderChange) raised.push_back(o);
        return false;
    }
};
}  // namespace

// At the opening of a fit the windows it shows are in sight: the fitting window ends above the
// main window's status bar (where the verdict stands), and the state window stands in front of
// it, wholly on the screen and clear of its command buttons, while the fitting window has the
// focus.
TEST_F(WindowOpening, TheOpeningOfAFitShowsTheStateWindowAndTheStatusBar) {
    RaiseOrder order;
    QApplication::instance()->installEventFilter(&order);
    ASSERT_TRUE(openRealCfFit());
    QApplication::processEvents();
    QApplication::instance()->removeEventFilter(&order);
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_TRUE(f->isVisible());
    ASSERT_TRUE(sv->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect fit = outerOf(f), states = outerOf(sv);
    EXPECT_TRUE(area.contains(fit));
    EXPECT_TRUE(area.contains(states)) << states.x() << "," << states.y() << " " << states.width() << "x" << states.height();
    const QRect status(main->statusBar()->mapToGlobal(QPoint(0, 0)), main->statusBar()->size());
    ASSERT_TRUE(main->statusBar()->isVisible());
    EXPECT_FALSE(fit.intersects(status)) << "the fitting window covers the status bar at " << status.y();
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_FALSE(states.intersects(r)) << b->text().toStdString() << " under the state window";
    }
    // The state window was raised last, in front of the fitting window.
    std::vector<const QObject*> windows;
    for (const QObject* o : order.raised)
        if (o == f || o == sv) windows.push_back(o);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back(), sv);
    EXPECT_NE(std::find(windows.begin(), windows.end(), f), windows.end());
}

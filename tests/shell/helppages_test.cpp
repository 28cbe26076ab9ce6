// helppages_test.cpp - every help page against the windows it describes: the menu paths and
// buttons a page names exist in that window's real menus and among its buttons, the option
// codes a page lists are those the program's own tool tip gives, and the fitting page gives the
// observed-level file, the colours and the road from a parameter file to a saved fit.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "states/calcrun.h"
#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "converters/qt/molcasform.h"
#include "diffevol/qt/diffevolution.h"
#include "platform/qt/flexgrid.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "rmetools/qt/rmecommands.h"
#include "shell/helpviewer.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "states/states_shared.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

QString source(const QString& page) {
    QFile f(QString(TESSALIN_SOURCE_DIR) + "/data/help/" + page);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A caption as the page writes it and as a menu holds it: no "&", no "...", single blanks.
QString plain(QString s) {
    QTextDocument d;
    d.setHtml(s);
    s = d.toPlainText();
    s.remove('&');
    s.remove("...");
    return s.simplified();
}

// The marked claims of a page: (kind, window, text) for <span class="menu|button" data-window="...">.
struct Claim {
    QString kind, window, text;
};
std::vector<Claim> claimsOf(const QString& html) {
    std::vector<Claim> out;
    static const QRegularExpression re(R"re(<span class="(menu|button)" data-window="([a-z]+)">(.*?)</span>)re",
                                       QRegularExpression::DotMatchesEverythingOption);
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(1), m.captured(2), plain(m.captured(3))});
    }
    return out;
}

// Every menu path of a window ("Run > Fitting > Fit Real Crystal Field"), submenus included.
void collect(const QList<QAction*>& actions, const QString& prefix, std::set<QString>& paths) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString path = prefix.isEmpty() ? plain(a->text()) : prefix + " > " + plain(a->text());
        paths.insert(path);
        if (a->menu()) collect(a->menu()->actions(), path, paths);
    }
}
std::set<QString> menuPaths(QMainWindow* w) {
    std::set<QString> paths;
    collect(w->menuBar()->actions(), QString(), paths);
    return paths;
}
std::set<QString> buttonCaptions(QWidget* w) {
    std::set<QString> out;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) out.insert(plain(b->text()));
    return out;
}

class HelpPages : public ShellTest {
protected:
    // The mode of the session's run, which the fit set-ups of SetUp and the tests set, goes back
    // to what the test found.
    testsupport::Restore<Int16> keptStep{calcRun().fitStep}, keptType{calcRun().icalctype},
        keptStore{calcRun().inputs.storeaddprops};
    void SetUp() override {
        ShellTest::SetUp();
        main = guitest::showMainWindow("1");
        installRmeMenus(main);   // the menus as the program's start builds them
        installFitMenus();
        installPropertiesWindows();
        par = dir.filePath("default.par");
        if (!guitest::loadDefaultPar(par) || !guitest::openRealCfFit(main)) return;
        mnudecfpfit_Click();
    }
    void TearDown() override {
        delete chart;
        if (MolcasForm::exists()) delete MolcasForm::instance();
        if (diffevolution::exists()) diffevolution::unloadInstance();
        showvector::unloadInstance();
        guitest::unloadFitWindow();
        ShellTest::TearDown();
    }
    // The windows a page may name, by the name it uses.
    QMainWindow* window(const QString& name) {
        if (name == "main") return main;
        if (name == "input") return CFinputForm::instance();
        if (name == "fitting") return CFfitForm::instance();
        if (name == "states") return showvector::instance();
        if (name == "options") return frmOptions::instance();
        if (name == "diffevol") return diffevolution::exists() ? diffevolution::instance() : nullptr;
        if (name == "supmodel") return smform::instance();
        if (name == "molcas") return MolcasForm::instance();
        if (name == "chart") {
            if (!chart) chart = new chartform(main);
            return chart;
        }
        return nullptr;
    }
    frmMain* main = nullptr;
    chartform* chart = nullptr;
    QString par;
};

}  // namespace

TEST_F(HelpPages, EveryMenuPathAndButtonAPageNamesIsInItsWindow) {
    const QStringList pages = QDir(QString(TESSALIN_SOURCE_DIR) + "/data/help").entryList({"*.html"});
    ASSERT_GE(pages.size(), 11);
    int claims = 0;
    for (const QString& page : pages) {
        for (const Claim& c : claimsOf(source(page))) {
            ++claims;
            QMainWindow* w = window(c.window);
            ASSERT_NE(w, nullptr) << page.toStdString() << ": no window " << c.window.toStdString();
            if (c.kind == "menu") {
                const std::set<QString> paths = menuPaths(w);
                EXPECT_TRUE(paths.count(c.text)) << page.toStdString() << ": " << c.window.toStdString() << " has no menu "
                                                 << c.text.toStdString();
            } else {
                const std::set<QString> buttons = buttonCaptions(w);
                EXPECT_TRUE(buttons.count(c.text)) << page.toStdString() << ": " << c.window.toStdString()
                                                   << " has no button " << c.text.toStdString();
            }
        }
    }
    EXPECT_GT(claims, 0);
}

TEST_F(HelpPages, TheOptionCodesOfThePagesAreThoseOfTheParameterTable) {
    // The program's own statement of the codes: the tool tip of an Opt. cell of the parameter table.
    CFfitForm* f = CFfitForm::instance();
    f->show();
    f->Grid1->setCurrent(1, 1);   // the Opt. cell of Eav, the first parameter
    f->showModel();
    const std::string tip = f->Grid1->toolTip().toStdString();
    std::map<QString, QString> program;   // code -> first word of its meaning
    static const QRegularExpression pair(R"((-?\d+)=(\w+))");
    for (auto it = pair.globalMatch(QString::fromStdString(tip)); it.hasNext();) {
        const auto p = it.next();
        program[p.captured(1)] = p.captured(2);
    }
    ASSERT_EQ(program.size(), 3u) << tip;
    EXPECT_EQ(program["1"], "free");

    static const QRegularExpression row(R"re(<tr><td>(-?\d+)</td><td>(\w+))re");
    static const QRegularExpression table(R"re(<table class="codes" data-column="Opt\.">(.*?)</table>)re",
                                          QRegularExpression::DotMatchesEverythingOption);
    int rows = 0;
    for (const QString& page : QDir(QString(TESSALIN_SOURCE_DIR) + "/data/help").entryList({"*.html"})) {
        const QString html = source(page);
        for (auto t = table.globalMatch(html); t.hasNext();) {
            const QString body = t.next().captured(1);
            for (auto r = row.globalMatch(body); r.hasNext();) {
                const auto c = r.next();
                ++rows;
                ASSERT_TRUE(program.count(c.captured(1))) << page.toStdString() << ": code " << c.captured(1).toStdString();
                EXPECT_EQ(c.captured(2), program[c.captured(1)]) << page.toStdString() << ": code " << c.captured(1).toStdString();
            }
        }
        // Outside such a table a page states no code as "N free" or "N fixed" of its own.
        static const QRegularExpression loose(R"((-?\d+)\s+(free|fixed)\b)");
        for (auto l = loose.globalMatch(QTextDocument(html).toPlainText()); l.hasNext();) {
            const auto c = l.next();
            EXPECT_EQ(program[c.captured(1)], c.captured(2)) << page.toStdString() << ": " << c.captured(0).toStdString();
        }
    }
    EXPECT_EQ(rows, 3);   // 1, 0 and -1 on the fitting page
}

TEST_F(HelpPages, TheFittingPageGivesTheLevelFileTheColoursAndTheRoad) {
    QTextDocument doc;
    doc.setHtml(source("fitting.html"));
    const QString text = doc.toPlainText();
    // The road, in this order.
    qsizetype at = 0;
    for (const char* step : {"Calculation.", "Load.", "State#.", "AutoMatch", "Run.", "Ultimate Fit.", "Save."}) {
        const qsizetype next = text.indexOf(step, at);
        EXPECT_GE(next, at) << step;
        if (next >= 0) at = next;
    }
    // The example of the observed-level file is the sample beside the program, line by line.
    QFile sample(QString(TESSALIN_SOURCE_DIR) + "/data/ruv/defaulteng.txt");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QStringList sampleLines = QString::fromUtf8(sample.readAll()).split(QRegularExpression("\r?\n"));
    static const QRegularExpression pre("<pre>(.*?)</pre>", QRegularExpression::DotMatchesEverythingOption);
    const auto m = pre.match(source("fitting.html"));
    ASSERT_TRUE(m.hasMatch());
    QTextDocument example;
    example.setHtml("<pre>" + m.captured(1) + "</pre>");
    const QStringList lines = example.toPlainText().split('\n');
    ASSERT_GE(lines.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].trimmed(), sampleLines[i].trimmed()) << i;
    // The example's level lines load as the fitting window reads them: label, "||", values.
    for (const QString& l : lines.mid(2)) EXPECT_GE(l.indexOf("||"), 2) << l.toStdString();
    // The colours, with the State Label backgrounds of an unsuccessful Ultimate Fit.
    for (const char* colour : {"light green", "light blue", "orange", "red", "grey", "blue"})
        EXPECT_TRUE(text.contains(colour)) << colour;
    EXPECT_TRUE(text.contains("unsuccessful Ultimate Fit"));
    // The verdicts of the Ultimate Fit as the Log Book writes them.
    for (const char* verdict : {"Ultimate fit successfully completed", "with the assignment AutoMatch made",
                                "the minimum may be a local one", "Ultimate fit stopped",
                                "Ultimate fit unsuccessfully completed", "Ultimate fit failed"})
        EXPECT_TRUE(text.contains(verdict)) << verdict;
    // What counts as a given State#, and what the matchings write.
    for (const char* given : {"A State# counts as given when you typed it or it came from a file you loaded",
                              "the Return of differential evolution write such State#"})
        EXPECT_TRUE(text.contains(given)) << given;
}

// A page's table of a window's menus (<tr data-menu="window:Menu">) lists every command of that
// menu: each visible item of the menu is named by one of the row's menu paths (an item with a
// submenu by any path through it). Lists the program fills as it runs (recent files, open
// windows) are left to the row's text.
TEST_F(HelpPages, EveryMenuAPageListsIsListedWhole) {
    static const QRegularExpression rowRe(R"re(<tr data-menu="([a-z]+):([^"]+)">(.*?)</tr>)re",
                                          QRegularExpression::DotMatchesEverythingOption);
    int rows = 0;
    for (const QString& page : QDir(QString(TESSALIN_SOURCE_DIR) + "/data/help").entryList({"*.html"})) {
        for (auto it = rowRe.globalMatch(source(page)); it.hasNext();) {
            const auto m = it.next();
            ++rows;
            const QString windowName = m.captured(1), menuName = m.captured(2);
            QMainWindow* w = window(windowName);
            ASSERT_NE(w, nullptr) << page.toStdString() << ": no window " << windowName.toStdString();
            QMenu* menu = nullptr;
            for (QAction* a : w->menuBar()->actions())
                if (a->menu() && plain(a->text()) == menuName) menu = a->menu();
            ASSERT_NE(menu, nullptr) << page.toStdString() << ": " << windowName.toStdString() << " has no menu "
                                     << menuName.toStdString();
            std::set<QString> named;
            for (const Claim& c : claimsOf(m.captured(3)))
                if (c.kind == "menu" && c.window == windowName) named.insert(c.text);
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible() || a->property("dynamicEntry").toBool()) continue;
                const QString path = menuName + " > " + plain(a->text());
                const bool listed = std::any_of(named.begin(), named.end(), [&](const QString& n) {
                    return n == path || (a->menu() && n.startsWith(path + " > "));
                });
                EXPECT_TRUE(listed) << page.toStdString() << ": the " << menuName.toStdString() << " menu of "
                                    << windowName.toStdString() << " holds " << path.toStdString()
                                    << ", which the page does not list";
            }
        }
    }
    EXPECT_GE(rows, 6);   // the six menus of the main window
}

// A page tells what a menu of the window it describes does only through a marked path (which
// the test above finds in that window): a sentence whose subject is a menu's own caption ("View
// switches ...", "Type of graph chooses ...", "Footnote adds ...") is checked against nothing,
// and such sentences went on describing menus the window no longer has. Every caption of the
// window's menus and items (three letters or more, not also a button's caption) followed by a
// verb ("... switches", "... adds"; not "is" or "has", which say how it is set) is looked for in
// the page's text outside its marked paths.
TEST_F(HelpPages, APageSaysWhatAMenuDoesOnlyThroughAMarkedPath) {
    const std::map<QString, QString> pageWindow = {
        {"chart.html", "chart"},       {"states.html", "states"},   {"fitting.html", "fitting"},
        {"diffevol.html", "diffevol"}, {"input.html", "input"},     {"options.html", "options"},
        {"supmodel.html", "supmodel"}, {"mainwindow.html", "main"},
    };
    static const QRegularExpression marked(R"re(<span class="(menu|button)" data-window="[a-z]+">.*?</span>)re",
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tableRow(R"re(<tr data-menu="[^"]*">.*?</tr>)re",
                                             QRegularExpression::DotMatchesEverythingOption);
    for (const auto& [page, windowName] : pageWindow) {
        QMainWindow* w = window(windowName);
        ASSERT_NE(w, nullptr) << windowName.toStdString();
        const std::set<QString> buttons = buttonCaptions(w);
        std::set<QString> captions;
        std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                if (a->isSeparator()) continue;
                const QString c = plain(a->text());
                if (c.size() >= 3 && c[0].isUpper() && !buttons.count(c)) captions.insert(c);
                if (a->menu()) walk(a->menu()->actions());
            }
        };
        walk(w->menuBar()->actions());
        ASSERT_FALSE(captions.empty()) << windowName.toStdString();
        QString html = source(page);
        html.remove(marked);
        html.remove(tableRow);
        const QString text = plain(html);
        for (const QString& c : captions) {
            const QRegularExpression said("(^|[^A-Za-z>])" + QRegularExpression::escape(c) + " (?!is\\b|has\\b)[a-z]+s\\b");
            const auto m = said.match(text);
            EXPECT_FALSE(m.hasMatch()) << page.toStdString() << " says what the " << windowName.toStdString()
                                       << " menu \"" << c.toStdString() << "\" does without a marked path: ..."
                                       << text.mid(std::max<qsizetype>(0, m.capturedStart() - 40), 100).toStdString()
                                       << "...";
        }
    }
}

// What the pages say the windows do, against the windows: the question a run asks about unsaved
// input parameters and its answers, the chart's limits and scale commands and the menu paths of
// its Hints box, and the title of the energy table after the sample level file.
TEST_F(HelpPages, ThePagesSayWhatTheWindowsDo) {
    auto text = [](const QString& page) {
        QTextDocument d;
        d.setHtml(source(page));
        return d.toPlainText().simplified();
    };
    // A run with unsaved input parameters asks; Cancel starts nothing.
    CFinputForm* input = CFinputForm::instance();
    ASSERT_NE(input, nullptr);
    input->setTag("edit");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_FALSE(askBeforeRun(false));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const platform::ScriptedPrompts::Shown& asked = prompts.script.shown().front();
    EXPECT_EQ(asked.buttons, platform::Buttons::YesNoCancel);
    const QString inputPage = text("input.html");
    EXPECT_TRUE(inputPage.contains(QString::fromStdString(asked.text))) << asked.text;
    for (const char* answer : {"Yes saves them", "No runs the file as it was last saved", "Cancel starts no run"})
        EXPECT_TRUE(inputPage.contains(answer)) << answer;
    EXPECT_FALSE(inputPage.contains("changes are saved before a run"));
    input->setTag("load");

    // The chart: limits are Axis Limits, Axis scale is the logarithmic scale.
    const QString chartPage = text("chart.html");
    EXPECT_FALSE(chartPage.contains("Axis scale sets the limits"));
    EXPECT_TRUE(chartPage.contains("Edit > Axis Limits sets the lower and upper limits"));
    EXPECT_TRUE(chartPage.contains("Edit > Axis scale switches either axis between linear and logarithmic"));
    std::set<QString> chartPaths = menuPaths(window("chart"));
    EXPECT_TRUE(chartPaths.count("Edit > Axis scale > y-axis in log scale"));
    // Every "[Menu]->[Item]" of the Hints box is a menu path of the chart.
    prompts.script.clear();
    chart->mnuhints_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const QString hints = QString::fromStdString(prompts.script.shown().front().text);
    static const QRegularExpression hint(R"(\[([^\]]+)\]-+>?\[([^\]]+)\])");
    int named = 0;
    for (auto it = hint.globalMatch(hints); it.hasNext();) {
        const auto m = it.next();
        ++named;
        EXPECT_TRUE(m.captured(0).contains("]->[")) << m.captured(0).toStdString();
        EXPECT_TRUE(chartPaths.count(m.captured(1) + " > " + m.captured(2))) << m.captured(0).toStdString();
    }
    EXPECT_EQ(named, 5);
    EXPECT_TRUE(hints.contains("lower and upper limits")) << hints.toStdString();

    // The energy table's title after the sample file, as the fitting page gives it.
    CFfitForm* f = CFfitForm::instance();
    ASSERT_NE(f, nullptr);
    const QString sample = QString(TESSALIN_SOURCE_DIR) + "/data/ruv/defaulteng.txt";
    dialogs.script.files.push_back(sample);
    f->form2loadfile_Click();
    const QString title = QString::fromStdString(f->model().label2);
    static const QRegularExpression count(R"(\((\d+) levels\))");
    const auto stated = count.match(text("fitting.html"));
    ASSERT_TRUE(stated.hasMatch());
    EXPECT_TRUE(title.contains(stated.captured(0))) << title.toStdString();
    const QString fittingPage = text("fitting.html");
    EXPECT_FALSE(fittingPage.contains("is loaded again"));
    EXPECT_TRUE(fittingPage.contains(".xls workbook"));
}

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
#include <filesystem>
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
#include "shell/helpviewer.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "states/states_shared.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"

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
    void SetUp() override {
        ShellTest::SetUp();
        main = guitest::showMainWindow("1");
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
}

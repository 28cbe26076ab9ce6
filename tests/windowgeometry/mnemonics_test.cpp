// mnemonics_test.cpp - the Alt keys of every window, read from the windows themselves: within a
// window each Alt letter belongs to one menu of its menu bar or one of its buttons (Qt only
// moves the focus between the owners of a shared letter), and within every menu and submenu
// each underlined letter picks one item.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <map>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "calc/qt/frmoptions.h"
#include "calc/runstate.h"
#include "converters/qt/molcasform.h"
#include "converters/qt/wien2kform.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "rmetools/qt/rmecommands.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/desearch.h"
#include "support/mainwindow.h"

namespace {

// The letter Qt takes as the mnemonic of `text` ("&Run" -> 'R'), or 0.
QChar mnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

std::string plain(QString t) { return t.remove('&').toStdString(); }

// Every collision of one window: its menu bar's menus and its buttons in one set of Alt keys,
// and the items of each of its menus (submenus too) in a set of their own.
std::vector<std::string> collisionsOf(QMainWindow* w, const std::string& name,
                                      std::map<QChar, std::string>* keysOut = nullptr) {
    std::vector<std::string> found;
    std::map<QChar, std::string> altKeys;
    auto claim = [&](std::map<QChar, std::string>& keys, const QString& text, const std::string& where) {
        const QChar c = mnemonicOf(text);
        if (c.isNull()) return;
        auto [it, fresh] = keys.emplace(c, plain(text));
        if (!fresh) {
            std::string taken;
            for (const auto& [k, v] : keys) taken += k.toLatin1();
            found.push_back(name + where + ": '" + it->second + "' and '" + plain(text) + "' share " +
                            std::string(1, c.toLatin1()) + " (taken: " + taken + ")");
        }
    };
    std::vector<QMenu*> menus;
    if (QMenuBar* bar = w->menuBar())
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator()) continue;
            claim(altKeys, a->text(), " (Alt keys)");
            if (a->menu()) menus.push_back(a->menu());
        }
    // A hidden button has no Alt key while it is hidden.
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (b->window() != w || !b->isVisibleTo(w)) continue;
        claim(altKeys, b->text(), " (Alt keys)");
    }
    // Qt's other claimers of an Alt key: a label with a buddy (the key moves the focus to it), a
    // group box's title and a tab's caption.
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->window() != w || !l->isVisibleTo(w) || !l->buddy()) continue;
        claim(altKeys, l->text(), " (Alt keys)");
    }
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
        if (g->window() != w || !g->isVisibleTo(w)) continue;
        claim(altKeys, g->title(), " (Alt keys)");
    }
    for (QTabBar* t : w->findChildren<QTabBar*>()) {
        if (t->window() != w || !t->isVisibleTo(w)) continue;
        for (int i = 0; i < t->count(); ++i)
            if (t->isTabVisible(i)) claim(altKeys, t->tabText(i), " (Alt keys)");
    }
    std::set<QMenu*> seen;
    while (!menus.empty()) {
        QMenu* m = menus.back();
        menus.pop_back();
        if (!seen.insert(m).second) continue;
        // A menu filled at its opening shows its items then.
        emit m->aboutToShow();
        std::map<QChar, std::string> letters;
        for (QAction* a : m->actions()) {
            if (!a->isVisible() || a->isSeparator()) continue;
            claim(letters, a->text(), " menu " + plain(m->title()));
            if (a->menu()) menus.push_back(a->menu());
        }
        emit m->aboutToHide();
    }
    if (keysOut) *keysOut = altKeys;
    return found;
}

// The Alt keys of every visible main window, by the window's class.
std::map<std::string, std::map<QChar, std::string>> altKeysOfTheWindows() {
    std::map<std::string, std::map<QChar, std::string>> keys;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        auto* w = qobject_cast<QMainWindow*>(t);
        if (!w || !w->isVisible()) continue;
        const std::string name = w->metaObject()->className();
        collisionsOf(w, name, &keys[name]);
    }
    return keys;
}

class Mnemonics : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        installPropertiesWindows();
        installRmeMenus(main);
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

TEST_F(Mnemonics, EveryAltKeyOfAWindowAndEveryLetterOfAMenuHasOneOwner) {
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(openRealCfFit());
    CFinputForm::instance()->show();
    frmOptions::instance()->show();
    smform::instance()->show();
    Wien2kForm::instance()->show();
    MolcasForm::instance()->show();
    // A short search run to its end: the captions a run rewrites are walked as it leaves them.
    CFfitForm* fit = CFfitForm::instance();
    guitest::observeLowestCalculated(fit, 40);
    for (int p = 1; p <= calcRun().nPar; ++p)
        fit->model().Grid1.setText(p, pgrid::Opt, p == 1 || p > calcRun().nFIP ? "1" : "0");
    fit->model().tag = "Edited";
    fit->showModel();
    fit->updateenergies_Click();
    mnudecfpfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    showvector* sv = showvector::instance();
    sv->show();
    // The Alt keys before the commands run: a caption a command rewrites keeps its key.
    const auto before = altKeysOfTheWindows();
    guitest::setUpMatchingSearch(*diffevolution::instance(), "2", "7");
    diffevolution::instance()->cmdrun_Click();
    EXPECT_EQ(diffevolution::instance()->model().frame2, "Final Results");
    sv->show();
    dialogs.script.files.push_back(tmp.filePath("run_Chi"));
    prompts.script.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();

    const auto after = altKeysOfTheWindows();
    for (const auto& [window, keys] : before) {
        if (!after.count(window)) continue;
        for (const auto& [key, caption] : keys)
            EXPECT_TRUE(after.at(window).count(key))
                << window << ": '" << caption << "' lost its Alt key " << std::string(1, key.toLatin1()) << " to its commands";
    }

    // The table: every top-level main window the program has open.
    std::vector<std::string> collisions;
    std::set<std::string> walked;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        auto* w = qobject_cast<QMainWindow*>(t);
        if (!w || !w->isVisible()) continue;
        const std::string name = w->metaObject()->className();
        walked.insert(name);
        for (const std::string& c : collisionsOf(w, name)) collisions.push_back(c);
    }
    for (const char* expected : {"frmMain", "CFinputForm", "frmOptions", "CFfitForm", "showvector", "chartform",
                                 "diffevolution", "smform", "Wien2kForm", "MolcasForm"})
        EXPECT_TRUE(walked.count(expected)) << expected << " was not walked";
    std::string all;
    for (const std::string& c : collisions) all += c + "\n";
    EXPECT_TRUE(collisions.empty()) << all;
}

// Every window's menu bar speaks in the application's font, whatever face the window gives its
// own boxes, and no menu item begins with a blank.
TEST_F(Mnemonics, MenuBarsUseTheApplicationsFontAndNoItemBeginsWithABlank) {
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(openRealCfFit());
    for (QWidget* t : std::initializer_list<QWidget*>{CFinputForm::instance(), frmOptions::instance(), smform::instance(),
                                                      Wien2kForm::instance(), MolcasForm::instance(), showvector::instance()})
        t->show();
    // A chart, whose content is in a larger face than the program's.
    auto* chart = new chartform(nullptr);
    chart->show();
    EXPECT_EQ(QFontInfo(chart->centralWidget()->font()).pointSizeF(), 12.0);
    std::set<std::string> walked;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        auto* w = qobject_cast<QMainWindow*>(t);
        if (!w || !w->isVisible() || !w->menuBar()) continue;
        const std::string name = w->metaObject()->className();
        walked.insert(name);
        SCOPED_TRACE(name);
        const QFontInfo bar(w->menuBar()->font()), app(QApplication::font());
        EXPECT_EQ(bar.family().toStdString(), app.family().toStdString());
        EXPECT_EQ(bar.pointSizeF(), app.pointSizeF());
        std::vector<QMenu*> menus;
        for (QAction* a : w->menuBar()->actions())
            if (a->menu()) menus.push_back(a->menu());
        while (!menus.empty()) {
            QMenu* m = menus.back();
            menus.pop_back();
            for (QAction* a : m->actions()) {
                if (a->isSeparator()) continue;
                EXPECT_FALSE(a->text().startsWith(' ')) << "'" << a->text().toStdString() << "'";
                if (a->menu()) menus.push_back(a->menu());
            }
        }
    }
    for (const char* expected : {"frmMain", "CFinputForm", "frmOptions", "CFfitForm", "showvector", "chartform", "smform",
                                 "Wien2kForm", "MolcasForm"})
        EXPECT_TRUE(walked.count(expected)) << expected << " was not walked";
}

// staterefresh_test.cpp - every command of the fitting window that shows a run's states in the
// state window brings that window in front of the fitting window, the focus left where it was,
// as the window manager stacks them. The commands are the fitting window's buttons and the items
// of its Run menu (its submenus of fits and calculations included) and of its Functions menu
// that calculate (the ones that open another window, a dialog of their own or only reset
// values aside); those among them that refresh the state window are found by its refresh hook.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "fitting/qt/cffitform.h"
#include "fitting/statewindowlink.h"
#include "properties/qt/showvector.h"
#include "support/defaultpar.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

struct Command {
    std::string name;
    std::function<void()> run;
};

// The items of `menu` and its submenus, by their path of captions.
void itemsOf(QMenu* menu, const std::string& path, std::vector<std::pair<std::string, QAction*>>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const std::string name = path + " > " + unmarked(a->text()).toStdString();
        if (a->menu()) itemsOf(a->menu(), name, out);
        else out.emplace_back(name, a);
    }
}

}  // namespace

TEST_F(UnderWindowManager, EveryCommandThatRefreshesTheStateWindowBringsItInFrontOfTheFittingWindow) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();

    // The 40 lowest levels observed, Eav and the crystal field free; a short ultimate fit.
    CFfitModel& m = f->model();
    guitest::observeLowestCalculated(f, 40);
    for (int p = 1; p <= calcRun().nPar; ++p) {
        if (p == 1 || p > calcRun().nFIP) m.Grid1.setText(p, pgrid::Opt, "1");
        else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
    }
    m.mnuoptionsmaxiteration.tag = "3";
    f->showModel();

    // The refreshes of the state window, counted where every command calls it.
    int refreshes = 0;
    fitting::StateWindowHooks& hooks = fitting::stateWindowHooks();
    const std::function<void()> refresh = hooks.refresh;
    ASSERT_TRUE(refresh);
    hooks.refresh = [&] {
        ++refreshes;
        refresh();
    };
    struct Back {
        fitting::StateWindowHooks& h;
        std::function<void()> r;
        ~Back() { h.refresh = r; }
    } back{hooks, refresh};

    std::vector<Command> commands;
    for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b == f->cmdRun || b == f->CmdUfit || b == f->cmdupdatesv)
            commands.push_back({"button " + unmarked(b->text()).toStdString(), [b] { b->click(); }});
    std::vector<std::pair<std::string, QAction*>> items;
    for (QAction* top : f->menuBar()->actions()) {
        if (!top->menu()) continue;
        const QString t = unmarked(top->text());
        if (t == "Run" || t == "Functions") {
            emit top->menu()->aboutToShow();
            itemsOf(top->menu(), t.toStdString(), items);
        }
    }
    // Left aside: what opens a window or a dialog of its own, what only resets the table's values,
    // and the Log Book calculators.
    const std::vector<std::string> aside = {"Differential", "Show ", "Reset", "Recover", "Calculate in Logbook",
                                            "Superposition", "fit errors", "Spin Hamiltonian"};
    for (const auto& [name, a] : items) {
        bool skip = !a->isEnabled();
        for (const std::string& s : aside) skip = skip || name.find(s) != std::string::npos;
        if (!skip) commands.push_back({name, [a] { a->trigger(); }});
    }
    ASSERT_GE(commands.size(), 6u);

    std::vector<std::string> refreshing;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        prompts.script.clear();
        if (!sv->isVisible()) sv->show();
        ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();
        ASSERT_TRUE(bringToFront(f)) << stackingText();
        ASSERT_TRUE(xsession::waitFor([&] { return xsession::isAbove(f, sv); })) << "before: " << stackingText();
        const int before = refreshes;
        c.run();
        if (refreshes == before) continue;
        refreshing.push_back(c.name);
        EXPECT_TRUE(xsession::waitFor([&] { return xsession::isAbove(sv, f); })) << "after: " << stackingText();
        // The focus stays with the window whose command ran.
        EXPECT_NE(QApplication::activeWindow(), sv);
    }
    // The commands named by the users' walk are among them.
    std::string all;
    for (const std::string& r : refreshing) all += r + "; ";
    for (const char* named : {"button Run", "button Ultimate Fit", "Run > Least-Squares Method > Real CF fit",
                              "Run > Ultimate Fit", "Functions > Calculate g-factors", "Functions > Update statevectors"})
        EXPECT_NE(all.find(named), std::string::npos) << named << " is not among " << all;
}

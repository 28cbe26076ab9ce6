// tablebuttons_test.cpp - the fitting window's "Sa&ve" and "Load " clicked with the mouse act on
// the table the user clicked into before them, as a click through the X server delivers it: the
// parameter table alone, the energy table alone; from another control the save writes both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "fitting/qt/cffitform.h"
#include "platform/qt/flexgrid.h"
#include "properties/qt/showvector.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

// A point inside `w`'s body (below its header row) that no other window of the program covers.
QPoint clearPointOf(const QWidget* w, const std::vector<QRect>& covering) {
    const QRect r = onScreen(w);
    for (int fy = 2; fy <= 19; ++fy)
        for (int fx = 1; fx <= 19; ++fx) {
            const QPoint p(r.x() + r.width() * fx / 20, r.y() + r.height() * fy / 20);
            bool covered = false;
            for (const QRect& c : covering) covered = covered || c.contains(p);
            if (!covered) return p;
        }
    return {};
}

}  // namespace

TEST_F(UnderWindowManager, SaveAndLoadClickedWithTheMouseActOnTheTableClickedBefore) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << "the fitting window: " << xsession::lastWaitNote();
    std::vector<QRect> covering;
    if (showvector::exists() && showvector::instance()->isVisible()) {
        ASSERT_TRUE(xsession::waitUntilManaged(showvector::instance())) << xsession::lastWaitNote();
        covering.push_back(xsession::frameOf(showvector::instance()));
    }
    ASSERT_TRUE(bringToFront(f)) << "the fitting window; stacking " << stackingText();

    // Clicked into a table, the focus is there; the button clicked then leaves it there.
    auto clickInto = [&](QWidget* table) {
        const QPoint p = clearPointOf(table, covering);
        if (p.isNull() || !xsession::clickAt(p)) return false;
        return xsession::waitFor([table] { return QApplication::focusWidget() == table; });
    };
    auto clickButton = [&](QPushButton* b, std::size_t dialogsAsked) {
        const std::size_t before = dialogs.script.asked.size();
        EXPECT_TRUE(covering.empty() || !covering.front().contains(onScreen(b).center())) << b->text().toStdString();
        if (!clickOn(b)) return false;
        return xsession::waitFor([&] { return dialogs.script.asked.size() >= before + dialogsAsked; }) &&
               dialogs.script.asked.size() == before + dialogsAsked;
    };
    struct Case {
        const char* table;
        FlexGrid* grid;
        std::size_t saveDialogs;  // save dialogs the click on "Sa&ve" asks
        const char* loadTitle;    // the open dialog the click on "Load " asks
    };
    const Case cases[] = {
        {"parameter table", f->Grid1, 1, "Get Fitted Free-ion and Crystal Field Parameters"},
        {"energy table", f->Grid2, 1, "Give file name for experimental data of energies"},
    };
    // Every dialog is cancelled (no file scripted): nothing is read or written.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " on " + screenName());
        ASSERT_TRUE(clickInto(c.grid)) << "focus: "
                                       << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        ASSERT_TRUE(clickButton(f->save, c.saveDialogs)) << dialogs.script.asked.size() << " dialogs asked";
        EXPECT_EQ(QApplication::focusWidget(), c.grid);
        ASSERT_TRUE(clickButton(f->Cmdloadenergies, 1)) << dialogs.script.asked.size() << " dialogs asked";
        EXPECT_EQ(dialogs.script.asked.back().title.toStdString(), c.loadTitle);
        EXPECT_EQ(QApplication::focusWidget(), c.grid);
    }
    // From another control the save asks for both tables.
    f->cmdRun->setFocus();
    ASSERT_TRUE(xsession::waitFor([f] { return QApplication::focusWidget() == f->cmdRun; }));
    EXPECT_TRUE(clickButton(f->save, 2)) << dialogs.script.asked.size() << " dialogs asked";
}

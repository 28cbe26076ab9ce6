// gridwords_test.cpp - every grid of every window that takes typed values, found in the windows
// at run time: a word typed into a cell and left, and the same word pasted by the window's Edit >
// Paste, get one verdict and one text, the rule of the grid's column; a refused paste changes no
// cell. The windows: the input window, the fitting window and the state window's transition
// panel after a real crystal-field fit of default.par, the differential-evolution window opened
// on that fit, the superposition-model window and the WIEN2k window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

#include "converters/qt/wien2kform.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "properties/qt/showvector.h"
#include "properties/qt/transitionpanel.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/menus.h"
#include "windows/toolcommands.h"

namespace {

// Words that spreadsheets, other programs and slips of the keyboard put into cells: numbers in
// other scripts and signs, numbers with a tail or split, words that other readers take as
// numbers, options beyond the parameter table, and plain numbers that every number cell takes.
const char* const kWords[] = {
    "\xE2\x88\x92" "1970",   // minus sign U+2212
    "12abc", "1,5", "1.6756.5.", "(1.6756)", "1.6756x", "1e999", "true", "inf", "nan",
    "\xC2\xBD",              // one half
    "\xEF\xBC\x95",          // fullwidth digit five
    "1\xC2\xA0" "5",         // no-break space inside
    "\xE2\x80\x8B" "5",      // zero-width space before
    "640", "30", "2", "-2", "-1", "0", "1", "12.5", "-3.25", "1e-3", "U", "--",
};

struct Verdict {
    bool refused = false;
    std::string text;   // the box, when one was shown
};

class GridWords : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        installPropertiesWindows();
        if (!loadDefaultPar() || !openRealCfFit()) return;
        ASSERT_TRUE(showvector::exists());
        mnudecfpfit_Click();
        ASSERT_TRUE(diffevolution::exists());
        prompts.script.clear();
    }
    void TearDown() override {
        if (smform::exists()) delete smform::instance();
        if (Wien2kForm::exists()) delete Wien2kForm::instance();
        diffevolution::unloadInstance();
        QApplication::processEvents();
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }

    // The windows of the table, each with the way its Edit > Paste runs.
    struct Window {
        QMainWindow* window;
        std::function<void()> paste;
    };
    std::vector<Window> windows() {
        std::vector<Window> w;
        auto tool = [](QMainWindow* m) {
            return Window{m, [m] {
                              toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(m);
                              ASSERT_NE(c, nullptr);
                              ASSERT_NE(c->form2paste, nullptr);
                              c->form2paste->setEnabled(true);
                              c->form2paste->trigger();
                          }};
        };
        w.push_back(tool(CFinputForm::instance()));
        w.push_back(tool(CFfitForm::instance()));
        w.push_back(tool(diffevolution::instance()));
        w.push_back(tool(smform::instance()));
        w.push_back(tool(Wien2kForm::instance()));
        showvector* sv = showvector::instance();
        w.push_back(Window{sv, [sv] { sv->form2paste_Click(); }});
        return w;
    }

    static void typeWord(FlexGrid* g, const QString& word) {
        for (char32_t u : word.toUcs4()) {
            if (u >= 32 && u <= 126) g->pressKey(static_cast<int>(u));
            else g->pressText(QString::fromUcs4(&u, 1));
        }
    }
    // A cell other than (r, c) to move to, which leaves (r, c).
    static std::pair<int, int> elsewhere(const FlexGrid* g, int r, int c) {
        if (r + 1 < g->Rows()) return {r + 1, c};
        if (r - 1 >= g->FixedRows()) return {r - 1, c};
        return {r, c + 1 < g->Cols() ? c + 1 : g->FixedCols()};
    }
    // The word typed into cell (r, c) over its text, and the cell left.
    Verdict typed(FlexGrid* g, int r, int c, const QString& word) {
        prompts.script.clear();
        g->setFocus();
        g->setCurrent(r, c);
        const int bytes = static_cast<int>(g->TextMatrix(r, c).toStdString().size());
        for (int k = 0; k < bytes; ++k) g->pressKey(8);
        typeWord(g, word);
        const auto [r2, c2] = elsewhere(g, r, c);
        g->setCurrent(r2, c2);
        return shown();
    }
    Verdict pasted(const Window& w, FlexGrid* g, int r, int c, const QString& word) {
        prompts.script.clear();
        QApplication::clipboard()->setText(word);
        g->setFocus();
        g->setCurrent(r, c);
        w.paste();
        return shown();
    }
    Verdict shown() const {
        Verdict v;
        for (const auto& s : prompts.script.shown()) {
            v.refused = true;
            v.text += s.text;
        }
        return v;
    }
};

// Every grid of the windows that takes typed values has the rule of its columns; the state
// window's own tables (levels and state vectors, which the program fills) take any text.
TEST_F(GridWords, ATypedAndAPastedWordGetOneVerdictAndOneTextInEveryGridOfEveryWindow) {
    if (!guitest::detail::goOn()) return;
    showvector* sv = showvector::instance();
    // The panel's tables shown, so that they take the focus as the user gives it.
    sv->Frame2MD->show();
    transitionpanel* panel = sv->findChild<transitionpanel*>();
    ASSERT_NE(panel, nullptr);
    panel->Grid3->show();
    panel->grid3ED->show();
    // A g-factor table of a few rows, shown below the energy table.
    CFfitForm* fit = CFfitForm::instance();
    fit->model().mnuoptionshowgfit.checked = true;
    fit->model().gridg.setRows(4);
    fit->model().gridg.touch();
    fit->showModel();
    Wien2kForm* wien = Wien2kForm::instance();
    if (wien->Grid1->Rows() < 3) wien->Grid1->setRows(3);

    std::map<std::string, int> judged;   // grid -> words judged
    int refusedTyped = 0, refusedPasted = 0;
    for (const Window& w : windows()) {
        w.window->show();
        int index = 0;
        for (FlexGrid* g : w.window->findChildren<FlexGrid*>()) {
            const std::string name = w.window->metaObject()->className() + std::string("::") + std::to_string(index++) + " " +
                                     g->objectName().toStdString();
            if (w.window == sv && (g == sv->Grid1 || g == sv->Grid2)) {
                EXPECT_FALSE(g->hasCellRule()) << name;
                continue;
            }
            ASSERT_TRUE(g->hasCellRule()) << name << " takes typed values without a rule";
            if (!g->isVisible()) g->show();
            const int r = g->FixedRows();
            if (g->Rows() <= r) g->setRows(r + 1);   // a table with no row yet (the SM window's crystal field)
            for (int c = g->FixedCols(); c < g->Cols(); ++c) {
                if (g->isColumnHidden(c) || g->columnWidth(c) <= 2) continue;   // a column the window hides
                // A cell is compared without the blanks a window pads its texts with on leaving.
                const QString original = g->TextMatrix(r, c).trimmed();
                auto now = [&] { return g->TextMatrix(r, c).trimmed(); };
                for (const char* word : kWords) {
                    const QString q = QString::fromUtf8(word);
                    if (q == original) continue;
                    SCOPED_TRACE(name + " row " + std::to_string(r) + " column " + std::to_string(c) + ": " + word);
                    const std::string why = g->cellProblem(r, c, q);
                    const Verdict t = typed(g, r, c, q);
                    EXPECT_EQ(t.refused, !why.empty()) << t.text;
                    if (t.refused) {
                        ++refusedTyped;
                        EXPECT_EQ(t.text.rfind(why, 0), 0u) << t.text;
                        EXPECT_EQ(now(), original);
                    }
                    // Back to the text it had, as typed.
                    if (now() != original) {
                        typed(g, r, c, original);
                        ASSERT_EQ(now(), original) << "the cell could not be typed back";
                    }
                    const Verdict p = pasted(w, g, r, c, q);
                    EXPECT_EQ(p.refused, !why.empty()) << p.text;
                    if (p.refused) {
                        ++refusedPasted;
                        EXPECT_EQ(p.text, g->cellName(r, c) + ": " + why + ". Nothing is pasted.");
                        EXPECT_EQ(now(), original);
                    } else {
                        EXPECT_EQ(now(), q.trimmed());
                        typed(g, r, c, original);
                        ASSERT_EQ(now(), original) << "the cell could not be typed back";
                    }
                    ++judged[name];
                }
            }
        }
    }
    // Every window's grids were met: the three of the input window, the three of the fitting
    // window, the DE table, the three of the SM window, the WIEN2k table and the two of the panel.
    EXPECT_EQ(judged.size(), 13u);
    for (const char* g : {"CFinputForm::", "CFfitForm::", "diffevolution::", "smform::", "Wien2kForm::", "showvector::"}) {
        bool met = false;
        for (const auto& [name, n] : judged) met = met || (name.rfind(g, 0) == 0 && n > 0);
        EXPECT_TRUE(met) << g;
    }
    EXPECT_EQ(refusedTyped, refusedPasted);
    EXPECT_GT(refusedTyped, 100);
}

// A paste of a block is judged cell by cell before any cell changes: one refused word and no
// cell of the block is written, in the fitting window's energy table as in the others.
TEST_F(GridWords, ABlockWithOneRefusedCellPastesNothing) {
    if (!guitest::detail::goOn()) return;
    CFfitForm* f = CFfitForm::instance();
    f->show();
    FlexGrid* g = f->Grid2;
    const int r = 1;
    const QString obs = g->TextMatrix(r, egrid::Obs), err = g->TextMatrix(r, egrid::Error);
    const std::string modelObs = f->model().Grid2.text(r, egrid::Obs);
    QApplication::clipboard()->setText("1970\t12abc");
    g->setFocus();
    g->setCurrent(r, egrid::Obs);
    toolwindows::commandsOf(f)->form2paste->trigger();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("\"12abc\" is not a number"), std::string::npos)
        << prompts.script.shown()[0].text;
    EXPECT_EQ(g->TextMatrix(r, egrid::Obs), obs);
    EXPECT_EQ(g->TextMatrix(r, egrid::Error), err);
    EXPECT_EQ(f->model().Grid2.text(r, egrid::Obs), modelObs);
    // Both taken, both written, into the window's table too.
    prompts.script.clear();
    QApplication::clipboard()->setText("1970\t12");
    g->setCurrent(r, egrid::Obs);
    toolwindows::commandsOf(f)->form2paste->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(f->model().Grid2.text(r, egrid::Obs), "1970");
    EXPECT_EQ(f->model().Grid2.text(r, egrid::Error), "12");
}

// The DE table's paste reaches the window's own table, which the run reads.
TEST_F(GridWords, APasteIntoTheDifferentialEvolutionTableReachesItsTable) {
    if (!guitest::detail::goOn()) return;
    diffevolution* d = diffevolution::instance();
    d->show();
    FlexGrid* g = d->Grid1;
    QApplication::clipboard()->setText("123.5");
    g->setFocus();
    g->setCurrent(1, 1);
    toolwindows::commandsOf(d)->form2paste->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(d->model().grid.text(1, 1), "123.5");
    EXPECT_EQ(g->TextMatrix(1, 1), "123.5");
}

}  // namespace

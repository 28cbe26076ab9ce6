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
#include <QLineEdit>
#include <QMainWindow>
#include <fstream>
#include <map>
#include <optional>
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
#include "diffevol/dewindow.h"
#include "diffevol/desettingsfile.h"
#include "fitting/tablecommands.h"
#include "fitting/tablefiles.h"
#include "input/model/parfile.h"
#include "session/session.h"
#include "supmodel/smdatafile.h"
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
    // The same word in the cell's place in the grid's own file, as the window writes its file
    // and its loader reads it back: the parameter file of the input window, the parameter and
    // energy tables of the fitting window, the SM data file and the DE settings file. Nothing
    // when no file of the program holds the cell (the WIEN2k table's Delta goes into generated
    // text only; the transition panel's tables are written and never read; the g-factor table
    // goes to no table file of its own), or when the window's writer itself refuses the word.
    std::optional<Verdict> inTheFile(FlexGrid* g, int r, int c, const QString& word) {
        Verdict v;
        auto said = [&v](const std::string& text) {
            v.refused = !text.empty();
            v.text = text;
            return std::optional<Verdict>(v);
        };
        // The file holds the cell when the word stands in the text the window writes, and the
        // word is not the file's own mark of an empty cell (the DE settings write one as "--").
        auto holds = [&word](const std::string& withWord, const std::string& withEmpty) {
            return withWord.find(word.toStdString()) != std::string::npos && withWord != withEmpty;
        };
        CFinputForm* in = CFinputForm::instance();
        if (g == in->Grid1 || g == in->Grid2 || g == in->GridFIP) {
            const QString old = g->TextMatrix(r, c);
            auto written = [&](const QString& t) {
                g->setTextMatrix(r, c, t);
                const input::ParameterSet set = in->currentParameterSet();
                g->setTextMatrix(r, c, old);
                return input::checkWritable(set).empty() ? input::writeParameterText(set) : std::string();
            };
            const std::string text = written(word);
            if (text.empty() || !holds(text, written(QString()))) return std::nullopt;
            input::ParameterSet back;
            const input::ParReadResult read = input::readParameterText(text, back, "cell.par");
            return said(read.status == input::ParReadStatus::Complete ? std::string() : read.error);
        }
        if (CFfitForm::loaded()) {
            CFfitForm* f = CFfitForm::instance();
            if (g == f->Grid1 || g == f->Grid2) {
                const bool energies = g == f->Grid2;
                auto written = [&](const QString& cell) {
                    CFfitModel m = f->model();
                    FitTable& t = energies ? m.Grid2 : m.Grid1;
                    t.setText(r, c, cell.toStdString());
                    if (!fitting::checkGridText(t, "Fit").empty()) return std::string();
                    CalcRun crun;   // the table as the window writes it, without the run's states
                    return fitting::savegridtext(crun, t, energies, "Fit", fitting::currentGValueContext(crun, m));
                };
                const std::string text = written(word);
                if (text.empty() || !holds(text, written(QString()))) return std::nullopt;
                const std::string path = tmp.filePath(energies ? "cell_eng.txt" : "cell_par.txt").toStdString();
                std::ofstream(path, std::ios::binary) << text;
                CFfitModel back = f->model();
                FitSet fset = fitSet();
                std::string message;
                const bool taken = energies ? fitting::loadenergiestext(fset, back, path, message)
                                            : fitting::loadparameterstext(back, path, message);
                return said(taken ? std::string() : message);
            }
        }
        if (smform::exists()) {
            smform* sm = smform::instance();
            if (g == sm->Grid1 || g == sm->Grid2 || g == sm->Grid3) {
                // The file holds the intrinsic and crystal-field rows only whole, after a
                // reference distance: while it is written, their empty cells are given sound
                // values (rank 2, component 0, values 2) and an empty distance 2.5.
                const auto texts1 = sm->Grid1->texts(), texts3 = sm->Grid3->texts();
                const QString distance = sm->refdistance->text();
                auto written = [&](const QString& cell) {
                    for (FlexGrid* t : {sm->Grid1, sm->Grid3})
                        for (int i = t->FixedRows(); i < t->Rows(); ++i)
                            for (int k = t->FixedCols(); k < t->Cols(); ++k)
                                if (!t->isColumnHidden(k) && t->TextMatrix(i, k).trimmed().isEmpty())
                                    t->setTextMatrix(i, k, t == sm->Grid1 && k == 2 ? "0" : "2");
                    if (distance.trimmed().isEmpty()) sm->refdistance->setText("2.5");
                    const QString old = g->TextMatrix(r, c);
                    g->setTextMatrix(r, c, cell);
                    supmodel::SmData d = sm->data();
                    g->setTextMatrix(r, c, old);
                    sm->Grid1->setTexts(texts1);
                    sm->Grid3->setTexts(texts3);
                    sm->refdistance->setText(distance);
                    std::string text, error;
                    return supmodel::writesmdatafile(d, text, error) ? text : std::string();
                };
                const std::string text = written(word);
                if (text.empty() || !holds(text, written(QString()))) return std::nullopt;
                std::string error;
                supmodel::SmData back;
                return said(supmodel::readsmdatafile(text, back, error) ? std::string() : error);
            }
        }
        if (diffevolution::exists() && g == diffevolution::instance()->Grid1) {
            auto written = [&](const QString& cell) {
                diffevol::DEWindowModel d = diffevolution::instance()->model();
                d.grid.setText(r, c, cell.toStdString());
                std::string error;
                const std::string text = diffevol::saveSettingsText(fitSet(), d, &error);
                return error.empty() ? text : std::string();
            };
            const std::string text = written(word);
            if (text.empty() || !holds(text, written(QString()))) return std::nullopt;
            std::string error;
            return said(diffevol::parseSettings(text, fitSet().nfitpar, &error) ? std::string() : error);
        }
        return std::nullopt;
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

    std::map<std::string, int> judged;    // grid -> words judged
    std::map<std::string, int> inFiles;   // grid -> words judged in its file too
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
                    // The same word in the grid's file: the same verdict, in the same words, naming the line.
                    if (const std::optional<Verdict> f = inTheFile(g, r, c, q)) {
                        ++inFiles[name];
                        EXPECT_EQ(f->refused, !why.empty()) << f->text;
                        if (f->refused && !why.empty()) {
                            EXPECT_NE(f->text.find(": " + why), std::string::npos) << f->text << "\n typed: " << why;
                            EXPECT_TRUE(f->text.find("line ") != std::string::npos || f->text.find("Line ") != std::string::npos) << f->text;
                        }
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
    // Every grid that a file of the program holds was met in its file: the three of the input
    // window, the parameter and energy tables of the fitting window, the three of the SM window
    // and the DE table.
    EXPECT_EQ(inFiles.size(), 9u);
    for (const auto& [name, n] : judged)
        if (!inFiles.count(name)) std::printf("%s: in no file\n", name.c_str());
    for (const auto& [name, n] : inFiles) std::printf("%s: %d words in its file\n", name.c_str(), n);
}

// A pasted row wider than the grid is judged as the same line of the grid's file: a word too
// many refuses the whole paste, naming the row and the word, in every grid of every window found
// at run time; no cell changes and nothing is dropped. (The paste kept the first cell and
// dropped the rest: "640<TAB>7" into the input window's Bkq kept 640.)
TEST_F(GridWords, ARowWiderThanTheGridIsRefusedInEveryGridOfEveryWindow) {
    if (!guitest::detail::goOn()) return;
    showvector* sv = showvector::instance();
    sv->Frame2MD->show();
    transitionpanel* panel = sv->findChild<transitionpanel*>();
    ASSERT_NE(panel, nullptr);
    panel->Grid3->show();
    panel->grid3ED->show();
    Wien2kForm* wien = Wien2kForm::instance();
    if (wien->Grid1->Rows() < 3) wien->Grid1->setRows(3);
    int grids = 0;
    for (const Window& w : windows()) {
        w.window->show();
        for (FlexGrid* g : w.window->findChildren<FlexGrid*>()) {
            const std::string name = w.window->metaObject()->className() + std::string("::") + g->objectName().toStdString();
            SCOPED_TRACE(name);
            if (!g->isVisible()) g->show();
            const int r = g->FixedRows();
            if (g->Rows() <= r) g->setRows(r + 1);
            // Compared without the blanks a window pads its texts with as the focus moves.
            auto texts = [g] {
                auto t = g->texts();
                for (auto& row : t)
                    for (auto& cell : row) cell = QString::fromStdString(cell).trimmed().toStdString();
                return t;
            };
            const auto before = texts();
            const int last = g->Cols() - 1;
            // The last cell's own text (no change to judge) and one word more.
            const QString row = g->TextMatrix(r, last) + "\t7";
            const Verdict p = pasted(w, g, r, last, row);
            EXPECT_TRUE(p.refused) << "a word past the last column was dropped";
            EXPECT_NE(p.text.find("\"7\" is a word too many"), std::string::npos) << p.text;
            EXPECT_NE(p.text.find("Nothing is pasted."), std::string::npos) << p.text;
            EXPECT_EQ(texts(), before);
            // A block with a line below the last row is refused the same way.
            const Verdict below = pasted(w, g, g->Rows() - 1, last, g->TextMatrix(g->Rows() - 1, last) + "\r7");
            EXPECT_TRUE(below.refused);
            EXPECT_NE(below.text.find("\"7\" is a word too many"), std::string::npos) << below.text;
            EXPECT_EQ(texts(), before);
            ++grids;
        }
    }
    EXPECT_GE(grids, 13);
}

// The marks a window keeps of its edits (its Tag, and the fitting window's tables' tags, which
// the fitting window and the DE window's typed cells set), and a reset of them to a mark no
// edit leaves.
std::string editMarks(QMainWindow* w) {
    std::string m;
    if (auto* c = toolwindows::commandsOf(w); c && c->settings().tag) m = c->settings().tag().toStdString();
    if (CFfitForm::loaded()) {
        const CFfitModel& f = CFfitForm::instance()->model();
        m += "|" + f.tag + "|" + f.Grid1.tag + "|" + f.Grid2.tag + "|" + f.gridg.tag;
        m += CFfitForm::instance()->unsavedParameters() ? "|parameters" : "|";
        m += CFfitForm::instance()->unsavedLevels() ? "|levels" : "|";
    }
    return m;
}
void resetEditMarks() {
    CFinputForm::instance()->setTag("saved");
    if (smform::exists()) smform::instance()->setTag("saved");
    if (Wien2kForm::exists()) Wien2kForm::instance()->session.windowTag = "saved";
    if (CFfitForm::loaded()) {
        CFfitModel& f = CFfitForm::instance()->model();
        f.tag = f.Grid1.tag = f.Grid2.tag = f.gridg.tag = "unmarked";
    }
}

// Every command of a window that changes cells other than by typing (a paste, Clear, Cut, the
// bracket and blank rewrites of the Edit menu, the fitting window's Column Edit), run on one
// cell of every column of every grid of every window, found at run time, gets the verdict and
// the text that typing the command's result into the cell gets: refused, no cell changes and
// the box names the cell; taken, the cell holds the result and the window's edit marks are
// those that typing it leaves. (Clear, Cut and the rewrites wrote unjudged: an option toggled
// into brackets, "[1]", stood in the fitting window's Opt column; a WIEN2k paste left that
// window unmarked.)
TEST_F(GridWords, EveryCommandThatChangesACellIsJudgedAndMarksTheWindowAsTypingItsResultDoes) {
    if (!guitest::detail::goOn()) return;
    showvector* sv = showvector::instance();
    sv->Frame2MD->show();
    transitionpanel* panel = sv->findChild<transitionpanel*>();
    ASSERT_NE(panel, nullptr);
    panel->Grid3->show();
    panel->grid3ED->show();
    CFfitForm* fit = CFfitForm::instance();
    fit->model().mnuoptionshowgfit.checked = true;
    fit->model().gridg.setRows(4);
    fit->model().gridg.touch();
    fit->showModel();
    Wien2kForm* wien = Wien2kForm::instance();
    if (wien->Grid1->Rows() < 3) wien->Grid1->setRows(3);

    using Rewrite = std::function<QString(const QString&)>;
    struct Command {
        std::string name;
        QAction* action;
        FlexGrid::CellEdit edit;
        Rewrite result;   // the text the command makes of the cell's text
        std::string nothing;
    };
    auto qs = [](std::string (*f)(const std::string&)) {
        return Rewrite([f](const QString& t) { return cellText(f(t.toStdString())); });
    };
    const Rewrite empty = [](const QString&) { return QString(); };
    const QString pastedWord = "3";
    auto commandsOf = [&](QMainWindow* w, FlexGrid* g, int col) {
        std::vector<Command> out;
        auto add = [&](const char* name, QAction* a, FlexGrid::CellEdit e, Rewrite r, const char* nothing) {
            if (a) out.push_back({name, a, e, std::move(r), nothing});
        };
        using E = FlexGrid::CellEdit;
        if (toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(w)) {
            add("Paste", c->form2paste, E::Paste, [&](const QString&) { return pastedWord; }, "Nothing is pasted.");
            add("Clear", c->form2clear, E::Clear, empty, "Nothing is cleared.");
            add("Cut", c->form2cut, E::Cut, empty, "Nothing is cut.");
            add("Bracket Toggle", c->form2bracket, E::Rewrite, toolwindows::togglebrackets, "Nothing is changed.");
            add("Add brackets to errors", c->mnueditaddbrackets, E::Rewrite, toolwindows::errorBrackets,
                "Nothing is changed.");
            add("Remove Space", c->mnueditremovespace, E::Rewrite, toolwindows::removeBlanks, "Nothing is changed.");
            // The grid's own cells of the command (the other columns keep their text).
            for (const toolwindows::BracketGrid& b : c->settings().bracketGrids)
                if (b.grid == g && col >= b.firstCol && (b.lastCol < 0 || col <= b.lastCol))
                    add("Remove bracket/error entry", c->mnuremovebracketentry, E::Rewrite, toolwindows::cutUncertainty,
                        "Nothing is changed.");
        } else {
            add("Paste", w->findChild<QAction*>("form2paste"), E::Paste, [&](const QString&) { return pastedWord; },
                "Nothing is pasted.");
            add("Cut", w->findChild<QAction*>("form2cut"), E::Cut, empty, "Nothing is cut.");
        }
        if (w == CFfitForm::instance())
            for (QAction* a : w->findChildren<QAction*>()) {
                const QString t = a->text();
                if (t == "Remove &rightmost entry") add("Remove rightmost entry", a, E::Rewrite, qs(fitting::removeRightEntry), "Nothing is changed.");
                if (t == "Remove &leftmost entry") add("Remove leftmost entry", a, E::Rewrite, qs(fitting::removeLeftEntry), "Nothing is changed.");
                if (t == "Remove &space") add("Column Edit: Remove space", a, E::Rewrite, qs(fitting::removeSpace), "Nothing is changed.");
            }
        return out;
    };
    // Texts a cell is given before the command: values, withheld and bracketed values, values
    // with an uncertainty or a blank, options, labels.
    const char* const before[] = {"1", "-2", "12.5", "[12.5]", "12.5(3)", "12.5 3", "U", "--", "1e-3"};

    int cases = 0, refused = 0, marked = 0;
    std::map<std::string, int> perCommand;
    struct Tally {
        int cases = 0, refused = 0, marked = 0;
    };
    std::map<std::string, Tally> tallies;   // window and command -> what it met
    for (const Window& w : windows()) {
        w.window->show();
        for (FlexGrid* g : w.window->findChildren<FlexGrid*>()) {
            if (!g->hasCellRule()) continue;
            if (!g->isVisible()) g->show();
            const int r = g->FixedRows();
            if (g->Rows() <= r) g->setRows(r + 1);
            for (int c = g->FixedCols(); c < g->Cols(); ++c) {
                if (g->isColumnHidden(c) || g->columnWidth(c) <= 2) continue;
                // The fitting window's calculated level columns are the refresh's, rewritten at
                // once whatever a command leaves in them.
                if (w.window == CFfitForm::instance() && g != CFfitForm::instance()->Grid1 && c > egrid::State) continue;
                const std::vector<Command> commands = commandsOf(w.window, g, c);
                ASSERT_FALSE(commands.empty()) << w.window->metaObject()->className();
                const QString original = g->TextMatrix(r, c).trimmed();
                auto now = [&] { return g->TextMatrix(r, c).trimmed(); };
                for (const char* start : before) {
                    const QString pre = QString::fromUtf8(start);
                    if (typed(g, r, c, pre).refused) continue;   // a text the cell does not take
                    const QString held = now();
                    for (const Command& k : commands) {
                        const QString result = k.result(g->TextMatrix(r, c));   // the cell's text as it stands, blanks and all
                        if (result.trimmed() == held) continue;   // the command changes nothing here
                        SCOPED_TRACE(std::string(w.window->metaObject()->className()) + " " + g->objectName().toStdString() +
                                     " column " + std::to_string(c) + ", " + k.name + " on \"" + held.toStdString() + "\"");
                        // Typed: the verdict and the marks.
                        resetEditMarks();
                        const std::string why = g->cellProblem(r, c, result);
                        const Verdict t = typed(g, r, c, result);
                        ASSERT_EQ(t.refused, !why.empty()) << t.text;
                        const std::string typedMarks = editMarks(w.window);
                        if (!t.refused) typed(g, r, c, held);
                        if (now() != held) pasted(w, g, r, c, held);
                        if (now() != held) break;   // a text the window does not keep as typed (an option it recounts)
                        // The command on the cell alone.
                        resetEditMarks();
                        prompts.script.clear();
                        QApplication::clipboard()->setText(pastedWord);
                        g->setFocus();
                        g->setCurrent(r, c);
                        k.action->setEnabled(true);
                        k.action->trigger();
                        const Verdict v = shown();
                        ++cases;
                        ++perCommand[k.name];
                        Tally& tally = tallies[std::string(w.window->metaObject()->className()) + " " + k.name];
                        ++tally.cases;
                        tally.refused += v.refused;
                        EXPECT_EQ(v.refused, t.refused) << v.text;
                        if (v.refused) {
                            ++refused;
                            EXPECT_EQ(v.text, g->cellName(r, c) + ": " + why + ". " + k.nothing);
                            EXPECT_EQ(now(), held);
                        } else {
                            EXPECT_EQ(now(), result.trimmed());
                            const std::string after = editMarks(w.window);
                            EXPECT_EQ(after, typedMarks);
                            resetEditMarks();
                            if (after != editMarks(w.window)) {
                                ++marked;
                                ++tally.marked;
                            }
                        }
                        if (now() != held) typed(g, r, c, held);
                        if (now() != held) pasted(w, g, r, c, held);
                        if (now() != held) break;
                    }
                }
                if (now() != original) typed(g, r, c, original);
            }
        }
    }
    // ("Add brackets to errors" and "Remove Space" change only a text with a blank inside, which
    // no cell takes.)
    for (const char* k : {"Paste", "Clear", "Cut", "Bracket Toggle", "Remove bracket/error entry"})
        EXPECT_GT(perCommand[k], 0) << k;
    EXPECT_GT(refused, 0);
    EXPECT_GT(marked, 0);
    std::printf("%d commands on cells, %d refused, %d marked a window edited\n", cases, refused, marked);
    for (const auto& [what, t] : tallies)
        std::printf("  %s: %d, %d refused, %d marked\n", what.c_str(), t.cases, t.refused, t.marked);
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

// Clear and Cut of a block are judged before anything happens: a block whose emptied cells the
// rule refuses (the initial values of parameters) asks nothing, changes no cell and leaves the
// clipboard as it was; the box names the first refused cell.
TEST_F(GridWords, AClearOrCutOfABlockTheRuleRefusesEmptiedChangesNothing) {
    if (!guitest::detail::goOn()) return;
    CFfitForm* f = CFfitForm::instance();
    f->show();
    FlexGrid* g = f->Grid1;
    const auto before = g->texts();
    const std::string why = g->cellProblem(1, pgrid::Initial, QString());
    ASSERT_FALSE(why.empty());
    toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(f);
    for (const auto& [action, nothing] : {std::pair<QAction*, const char*>{c->form2clear, "Nothing is cleared."},
                                          std::pair<QAction*, const char*>{c->form2cut, "Nothing is cut."}}) {
        SCOPED_TRACE(nothing);
        prompts.script.clear();
        QApplication::clipboard()->setText("kept");
        g->setFocus();
        g->setCurrent(1, pgrid::Initial);
        g->setRowSel(2);
        g->setColSel(pgrid::Final);
        action->trigger();
        ASSERT_EQ(prompts.script.shown().size(), 1u);   // the refusal, and no question before it
        EXPECT_EQ(prompts.script.shown()[0].text, g->cellName(1, pgrid::Initial) + ": " + why + ". " + nothing);
        EXPECT_EQ(g->texts(), before);
        EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    }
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

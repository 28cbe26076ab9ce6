// windows_test.cpp - the common commands as the input parameters window and the options
// window carry them: menus and openers, the clipboard commands on their tables and boxes,
// the bracket items, fonts and colours, the life cycle, printing to PDF, help, About and
// Show Files, and the window's ownership of its shortcut keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <cstdio>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <sstream>
#ifdef TESSALIN_HAVE_QTEST
#include <QTest>
#endif

#include "calc/qt/frmoptions.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "input/model/parfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/launcher.h"
#include "shell/frmabout.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "windows/toolcommands.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using toolwindows::ToolWindowCommands;

namespace {

// Path of a file in the source tree. Nothing in this file gives TESSALIN_SOURCE_DIR a fallback, so
// the build or a header has to define it as a string literal.
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }

// The items of a menu as "caption|shortcut", separators left out.
std::vector<std::string> items(QMenu* m) {
    std::vector<std::string> out;
    // Captions keep their ampersands, so a moved mnemonic fails the comparison as a changed word
    // does. The shortcut is written in Qt's portable form, which no translation alters: "&Copy"
    // with its key gives "&Copy|Ctrl+C", an item without one just its caption.
    for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        std::string s = a->text().toStdString();
        if (!a->shortcut().isEmpty()) s += "|" + a->shortcut().toString().toStdString();
        out.push_back(s);
    }
    return out;
}
std::vector<std::string> menuBar(QMainWindow* w) {
    std::vector<std::string> out;
    for (QAction* a : w->menuBar()->actions()) out.push_back(a->text().toStdString());
    return out;
}
// The caption has to match exactly, ampersand included ("&File", not "File"); nullptr when no top
// menu bears it.
QMenu* topMenu(QMainWindow* w, const QString& caption) {
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == caption) return a->menu();
    return nullptr;
}
// Counts the page objects of a PDF by their plain text, without parsing it. A file that cannot be
// opened gives -1, which no expected number of copies can equal.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    int n = 0;
    // "/Type /Page" is 11 characters long, so b[i + 11] is the character after it. An "s" there
    // means "/Type /Pages", the node that gathers the pages: three page objects and one such node
    // count as 3.
    for (qsizetype i = b.indexOf("/Type /Page"); i >= 0; i = b.indexOf("/Type /Page", i + 1))
        if (i + 11 >= b.size() || b[i + 11] != 's') ++n;
    return n;
}
// The temporary folder is shared with other programs and earlier runs, so a test compares this
// list before and after a print and does not expect it to be empty.
QStringList stagedFiles() { return QDir(QDir::tempPath()).entryList({"~tmpfile*"}, QDir::Files); }

class ToolWindows : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // The files are laid out and TESSALIN_HOME is set before the window is made, so the window
    // starts on the scratch folder. A failed ASSERT here skips the test body, but TearDown still
    // runs; w is then null and deleting it does nothing.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(dir("RME"));
        fs::create_directories(dir("ruv"));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        { std::ofstream(dir("RME/f3state.lab")) << "labels\n"; }
        // Taken while TESSALIN_HOME still has the value the test found; the help tests hand this
        // path to setHelpPath() themselves.
        helpFolder = shell::programFolder() + "/help";   // the pages laid out beside the tests
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        w = CFinputForm::instance();
        c = toolwindows::commandsOf(w);
        ASSERT_NE(c, nullptr);
    }
    // Both windows go here, before the members are destroyed, so the scripted dialogs, the
    // settings and the scratch folder still stand while the windows close down.
    void TearDown() override {
        delete w;
        frmOptions::unload();
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QString qdir(const std::string& rel) const { return QString::fromStdString(dir(rel)); }
    // Selects the block with corners (r, col) and (rs, cs); equal corners give a single cell. The
    // focus is set first because the commands act on the focused control, and the starting corner
    // is set before the far one.
    void select(FlexGrid* g, int r, int col, int rs, int cs) {
        g->setFocus();
        g->setRow(r);
        g->setCol(col);
        g->setRowSel(rs);
        g->setColSel(cs);
    }
    // Questions and messages shown so far under this title. The count runs from the start of the
    // test or the last clear() of the script, so a second question of the same kind raises it to
    // 2.
    int shownWithTitle(const std::string& title) const {
        int n = 0;
        for (const auto& s : prompts.script.shown()) n += s.title == title;
        return n;
    }

    QTemporaryDir home;
    QString helpFolder;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
    ToolWindowCommands* c = nullptr;
};

}  // namespace

TEST_F(ToolWindows, InputWindowMenusInTheirOrderWithTheirShortcuts) {
    EXPECT_EQ(menuBar(w), (std::vector<std::string>{"&File", "&Edit", "&Run", "&Options", "F&unctions", "&Help"}));
    EXPECT_EQ(items(w->fileMenu()),
              (std::vector<std::string>{"&New...", "&Load File", "&Import", "&Save File", "Show &Files", "P&rint",
                                        "Printer Set&up", "R&eset", "E&xit"}));
    EXPECT_EQ(items(c->form2print), (std::vector<std::string>{"Image of Present &Form", "&Text in Present Form"}));
    EXPECT_EQ(items(c->editMenu),
              (std::vector<std::string>{"&Copy|Ctrl+C", "Copy with &Labels|Ctrl+L", "Cl&ear|Ctrl+A", "C&ut|Ctrl+X",
                                        "&Paste|Ctrl+V", "&Add brackets to errors", "Remove &Space",
                                        "&Remove bracket/error entry"}));
    EXPECT_EQ(items(c->helpMenu), (std::vector<std::string>{"Help &Manual", "&Help on this window|F1", "&About"}));
    // Fonts and colours stand before the window's own "&Max. No. of Levels ".
    const std::vector<std::string> opts = items(w->optionsMenu());
    // Position in the Options menu. Only the neighbourhood of the four items is checked, each one
    // place after the last, so other items may be added before or after them without breaking
    // this.
    auto at = [&](const std::string& s) { return std::find(opts.begin(), opts.end(), s) - opts.begin(); };
    EXPECT_EQ(at("F&onts") + 1, at("&Background Color"));
    EXPECT_EQ(at("&Background Color") + 1, at("&Foreground Color"));
    EXPECT_EQ(at("&Foreground Color") + 1, at("&Max. No. of Levels "));
}

TEST_F(ToolWindows, OptionsWindowMenusCarryTheFamilysItemsInPlace) {
    // The first call makes the window; TearDown's unload() lets it go, so the next test starts
    // with a new one.
    frmOptions* o = frmOptions::instance();
    EXPECT_EQ(menuBar(o), (std::vector<std::string>{"&File", "&Edit", "&Run", "&Help"}));
    EXPECT_EQ(items(topMenu(o, "&File")),
              (std::vector<std::string>{"&Open", "Printer Setup", "&Print Form", "&Save", "&Close"}));
    EXPECT_EQ(items(topMenu(o, "&Edit")), (std::vector<std::string>{"&Copy|Ctrl+C", "C&ut|Ctrl+X", "&Paste|Ctrl+V",
                                                                     "&Edit Input Parameters", "&Batch Job List"}));
    EXPECT_EQ(items(topMenu(o, "&Help")),
              (std::vector<std::string>{"Help &Manual", "&Help on this window|F1", "&About"}));
}

// Paste is enabled by text on the clipboard, when Edit opens and as the clipboard changes;
// "&Save File" by an ion name when File opens.
TEST_F(ToolWindows, OpenersFollowTheClipboardAndTheIonName) {
    // The clipboard outlives each test, so it is emptied first. Emitting aboutToShow() runs the
    // opener's code without putting a menu on the screen.
    QGuiApplication::clipboard()->clear();
    emit c->editMenu->aboutToShow();
    EXPECT_FALSE(c->form2paste->isEnabled());
    QGuiApplication::clipboard()->setText("copied elsewhere");
    EXPECT_TRUE(c->form2paste->isEnabled());   // without opening Edit again
    // A picture with no text beside it: the clipboard is not empty, yet there is nothing to paste
    // into a box. setMimeData() takes ownership of md, so it is not deleted here.
    auto* md = new QMimeData;
    md->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(md);
    emit c->editMenu->aboutToShow();
    EXPECT_FALSE(c->form2paste->isEnabled());

    // Text1 holds the ion name. Unlike Paste, the Save item is checked only after File has been
    // opened again.
    w->Text1->setText("");
    emit w->fileMenu()->aboutToShow();
    EXPECT_FALSE(w->form2savetext->isEnabled());
    w->Text1->setText("N");
    emit w->fileMenu()->aboutToShow();
    EXPECT_TRUE(w->form2savetext->isEnabled());
}

TEST_F(ToolWindows, InputWindowCopyNeverWidensAndCopyWithLabelsBringsTheNames) {
    FlexGrid* g = w->Grid1;
    // Every cell from (1, 1) to the last row and column. Clip() is read before the command runs,
    // so it is the block as selected, and the row is checked afterwards to show that copying did
    // not move the selection.
    select(g, 1, 1, g->Rows() - 1, g->Cols() - 1);
    const QString block = g->Clip();
    c->form2copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), block);
    EXPECT_EQ(g->Row(), 1);

    // GridFIP: no fixed row, one fixed column of names.
    FlexGrid* f = w->GridFIP;
    // Only the first data cell, (0, 1), is selected, yet the copy with labels holds every row of
    // the grid, each as its name, a tab and its value.
    select(f, 0, 1, 0, 1);
    c->form2copylabels->trigger();
    // Rows are parted by a carriage return with none after the last one; a closing one would add
    // an empty entry here and make the count one too many.
    QStringList rows = QGuiApplication::clipboard()->text().split('\r');
    ASSERT_EQ(rows.size(), f->Rows());
    for (int r = 0; r < f->Rows(); ++r) EXPECT_EQ(rows[r], f->TextMatrix(r, 0) + "\t" + f->TextMatrix(r, 1));

    // Grid2: the header row and both fixed columns come along.
    FlexGrid* m = w->Grid2;
    // Again the first data cell alone, here (1, 2) because of the header row and two fixed
    // columns. All rows come along, but no column past the selected one: each row compared has
    // exactly three fields.
    select(m, 1, 2, 1, 2);
    c->form2copylabels->trigger();
    rows = QGuiApplication::clipboard()->text().split('\r');
    ASSERT_EQ(rows.size(), m->Rows());
    EXPECT_EQ(rows[0], m->TextMatrix(0, 0) + "\t" + m->TextMatrix(0, 1) + "\t" + m->TextMatrix(0, 2));
    EXPECT_EQ(rows[1], m->TextMatrix(1, 0) + "\t" + m->TextMatrix(1, 1) + "\t" + m->TextMatrix(1, 2));
    // Anywhere else, the selection alone.
    select(m, 3, 2, 4, 2);
    c->form2copylabels->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), m->TextMatrix(3, 2) + "\r" + m->TextMatrix(4, 2));
}

TEST_F(ToolWindows, OptionsWindowCopiesTheBatchGridWithItsHeaderAndLeavesThePreview) {
    frmOptions* o = frmOptions::instance();
    QTableWidget* t = o->bjFlexGrid1;
    t->setRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 4; ++col) t->setItem(r, col, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(col)));
    t->setFocus();
    // setCurrentCell() leaves just the one cell selected, so the range has to be selected after
    // it.
    t->setCurrentCell(0, 0);
    t->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 3), true);
    ToolWindowCommands* oc = toolwindows::commandsOf(o);
    oc->form2copy->trigger();
    const QStringList rows = QGuiApplication::clipboard()->text().split('\r');
    // Two selected rows and the header make three, though only the cells were selected.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].split('\t').size(), 4);   // the header row, no fixed column
    EXPECT_EQ(rows[0].split('\t')[0], t->horizontalHeaderItem(0)->text());
    EXPECT_EQ(rows[2], "r1c0\tr1c1\tr1c2\tr1c3");

    // A marker on the clipboard: a copy or cut that took the preview's text would replace "kept".
    // The whole preview is selected, so there is something either command could have taken.
    QGuiApplication::clipboard()->setText("kept");
    o->parRichTextBox1->setPlainText("preview");
    o->parRichTextBox1->setFocus();
    o->parRichTextBox1->selectAll();
    oc->form2copy->trigger();
    oc->form2cut->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(o->parRichTextBox1->toPlainText(), "preview");
    // Paste into a text box of the window at its selection.
    o->cfsetgroundtext->setFocus();
    o->cfsetgroundtext->setText("12");
    // setText() leaves the cursor at the end, so it is moved between the digits: "5" pasted at
    // position 1 of "12" gives "152", where the end would give "125".
    o->cfsetgroundtext->setCursorPosition(1);
    QGuiApplication::clipboard()->setText("5");
    oc->form2paste->trigger();
    EXPECT_EQ(o->cfsetgroundtext->text(), "152");
}

TEST_F(ToolWindows, RemoveBracketEntryRewritesTheActiveGridOrAllThreeEndingInGrid1) {
    // Each grid gets an entry with an error in brackets, so whichever grid is left alone can be
    // told from one that was rewritten. Grid1 also gets an entry that is nothing but a bracket.
    auto fill = [this] {
        w->GridFIP->setTextMatrix(0, 1, "1234.5 (12)");
        w->GridFIP->setTextMatrix(1, 1, "73018(40)");
        w->Grid2->setTextMatrix(1, 2, "21.3(2)");
        w->Grid1->setTextMatrix(1, 1, "(12)");
        w->Grid1->setTextMatrix(1, 2, "-256(8)");
    };
    fill();
    // With a grid focused the command stays within it: Grid2 loses its bracket, the other two keep
    // theirs.
    w->Grid2->setFocus();
    c->mnuremovebracketentry->trigger();
    EXPECT_EQ(w->Grid2->TextMatrix(1, 2), "21.3");
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 1), "73018(40)");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 2), "-256(8)");

    // Filled again because Grid2 has already lost its bracket; the focus then goes to a text box,
    // which sends the command to all three grids.
    fill();
    w->Text1->setFocus();
    c->mnuremovebracketentry->trigger();
    // The entry is cut at the bracket and no earlier, so the space before it stays: "1234.5 (12)"
    // becomes "1234.5 ", while "73018(40)" becomes "73018".
    EXPECT_EQ(w->GridFIP->TextMatrix(0, 1), "1234.5 ");
    EXPECT_EQ(w->GridFIP->TextMatrix(1, 1), "73018");
    EXPECT_EQ(w->Grid2->TextMatrix(1, 2), "21.3");
    // An entry that begins with its bracket has no value in front of it and is left as it is.
    EXPECT_EQ(w->Grid1->TextMatrix(1, 1), "(12)");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 2), "-256");
    // focusWidget() gives the child that last took the focus within the window, so it can be asked
    // although the window was never shown.
    EXPECT_EQ(w->focusWidget(), w->Grid1);
}

TEST_F(ToolWindows, TextBoxRewriteMarksTheInputWindowEdited) {
    // The tag starts at "load" so that the change to "edit" can be seen.
    w->setTag("load");
    w->Text3->setFocus();
    w->Text3->setText("C2v 12");
    // With nothing selected the command works on the text of the box: in "C2v 12" the last number
    // goes into brackets and the space before it goes, while the 2 inside "C2v" is left alone.
    w->Text3->deselect();
    c->mnueditaddbrackets->trigger();
    EXPECT_EQ(w->Text3->text(), "C2v(12)");
    EXPECT_EQ(w->Tag(), "edit");
    // A grid paste that changes a table marks the window edited too.
    w->setTag("load");
    QGuiApplication::clipboard()->setText("4");
    select(w->Grid1, 1, 1, 1, 1);
    c->form2paste->trigger();
    EXPECT_EQ(w->Grid1->TextMatrix(1, 1), "4");
    EXPECT_EQ(w->Tag(), "edit");
}

// The font question by the focused control, and each answer's set of controls.
TEST_F(ToolWindows, FontsGoToTheActiveControlOrTheWindowsSet) {
    QFont chosen("DejaVu Serif");
    chosen.setPointSizeF(13);
    chosen.setBold(true);
    chosen.setUnderline(true);   // the chooser offers no underline: it comes back off
    auto sizeOf = [](QWidget* x) { return x->font().pointSizeF(); };
    using A = platform::Answer;
    // One case: the control focused, the answer to the question (nullopt where no question may
    // come), and the controls that must change or keep their size. The controls are given as
    // functions because every run deletes the window and makes another; stored pointers would
    // refer to the deleted one.
    struct Run {
        const char* what;
        std::function<QWidget*()> focus;
        std::optional<A> answer;
        std::function<std::vector<QWidget*>()> changed, kept;
    };
    auto lbl = [this] { return w->findChild<QLabel*>(); };
    const Run runs[] = {
        {"text box, Yes", [this] { return w->Text2; }, A::Yes, [this] { return std::vector<QWidget*>{w->Text2}; },
         [this, lbl] { return std::vector<QWidget*>{w->Text1, w->Grid1, lbl()}; }},
        {"grid, Yes", [this] { return w->GridFIP; }, A::Yes, [this] { return std::vector<QWidget*>{w->GridFIP}; },
         [this, lbl] { return std::vector<QWidget*>{w->Grid1, w->Text1, lbl()}; }},
        {"text box, Cancel", [this] { return w->Text2; }, A::Cancel, [] { return std::vector<QWidget*>{}; },
         [this, lbl] { return std::vector<QWidget*>{w->Text2, w->Text1, lbl()}; }},
        {"text box, No", [this] { return w->Text2; }, A::No,
         [this, lbl] {
             // "No" reaches past the focused box to the other boxes, the grids, labels, combo and
             // button of the window, but sccfText is outside the set.
             return std::vector<QWidget*>{w->Text1, w->Text2, w->Text3, w->freeionpar[5], w->Grid1,
                                          w->Grid2, w->GridFIP, lbl(), w->ptgpCombo, w->runButton};
         },
         [this] { return std::vector<QWidget*>{w->sccfText}; }},
        {"button, no question", [this] { return w->runButton; }, std::nullopt,
         [this, lbl] { return std::vector<QWidget*>{w->Text1, w->Grid1, lbl(), w->runButton, w->cubiccf}; },
         [this] { return std::vector<QWidget*>{w->sccfText}; }},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        // A fresh window for each run, or the fonts of one run would show in the next. The
        // commands belong to the window, so c has to be fetched again with it, and the script is
        // cleared so that the count of questions is this run's alone.
        delete w;
        w = CFinputForm::instance();
        c = toolwindows::commandsOf(w);
        prompts.script.clear();
        r.focus()->setFocus();
        // The sizes are taken from the new window before the command runs; the kept controls are
        // measured against these and not against a fixed size.
        std::vector<double> before;
        for (QWidget* x : r.kept()) before.push_back(sizeOf(x));
        // The font and the answer are queued before trigger(), which runs the whole command,
        // dialogs included, before it returns.
        dialogs.script.fonts.push_back(chosen);
        if (r.answer) prompts.script.pushAnswer(*r.answer);
        c->form2fonts->trigger();
        EXPECT_EQ(shownWithTitle("Font Settings"), r.answer ? 1 : 0);
        for (QWidget* x : r.changed()) {
            EXPECT_EQ(sizeOf(x), 13.0) << x->metaObject()->className();
            EXPECT_TRUE(x->font().bold());
        }
        std::vector<QWidget*> kept = r.kept();
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(sizeOf(kept[i]), before[i]) << kept[i]->metaObject()->className();
    }
    // A control that was underlined loses the underline with five values and keeps it with four.
    QFont u = w->Text1->font();
    // Both controls start underlined and the button is focused, so one choice reaches both without
    // a question and only their treatment of the underline differs.
    u.setUnderline(true);
    w->Text1->setFont(u);
    w->Grid1->setFont(u);
    w->runButton->setFocus();
    dialogs.script.fonts.push_back(chosen);
    c->form2fonts->trigger();
    EXPECT_FALSE(w->Text1->font().underline());
    EXPECT_TRUE(w->Grid1->font().underline());
    // The next chooser starts on the last choice; Cancel changes nothing.
    const double last = w->Text1->font().pointSizeF();
    // Emptied so that the single entry expected next is the chooser opened below.
    dialogs.script.asked.clear();
    c->form2fonts->trigger();   // no answer queued: cancelled
    ASSERT_EQ(dialogs.script.asked.size(), 1u);
    EXPECT_EQ(dialogs.script.asked[0].proposed, "DejaVu Serif");
    EXPECT_EQ(w->Text1->font().pointSizeF(), last);
}

TEST_F(ToolWindows, ColoursGoToTheFocusedGridOrToTheWindowAndItsLabels) {
    QLabel* label = w->findChild<QLabel*>();
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // The first chooser starts on black.
    w->GridFIP->setFocus();
    dialogs.script.colors.push_back(red);
    c->form2backcolor->trigger();
    ASSERT_EQ(dialogs.script.colorStarts.size(), 1u);
    EXPECT_EQ(dialogs.script.colorStarts[0], QColor(Qt::black));
    // Base is the colour behind the cells, Window the one behind the form. Checking both, and a
    // second grid, shows that the colour stayed with the focused grid.
    EXPECT_EQ(w->GridFIP->palette().color(QPalette::Base), red);
    EXPECT_NE(w->Grid1->palette().color(QPalette::Base), red);
    EXPECT_NE(w->palette().color(QPalette::Window), red);
    // A text box focused: the window and its labels (and check boxes for the foreground).
    w->Text1->setFocus();
    dialogs.script.colors.push_back(blue);
    c->form2forecolor->trigger();
    EXPECT_EQ(dialogs.script.colorStarts[1], red);   // starts on the last choice
    EXPECT_EQ(w->palette().color(QPalette::WindowText), blue);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), blue);
    EXPECT_EQ(w->cubiccf->palette().color(QPalette::WindowText), blue);
    EXPECT_NE(w->Text1->palette().color(QPalette::Text), blue);
    // Cancel changes nothing, and the next chooser starts where the cancelled one did.
    c->form2backcolor->trigger();
    dialogs.script.colors.push_back(red);
    c->form2backcolor->trigger();
    EXPECT_EQ(dialogs.script.colorStarts[2], blue);
    EXPECT_EQ(dialogs.script.colorStarts[3], blue);
}

TEST_F(ToolWindows, ExitStoresTheParameterFileOnlyWhenItExists) {
    w->show();
    w->setTag("load");
    w->setCaption(qdir("ruv/default.par"));
    // Removed first, so the path found afterwards can only have been stored by this exit. The
    // "load" tag means there are no edits to save.
    shell::deleteSetting("Files", "cfparameters");
    c->form2exit->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(shell::getSetting("Files", "cfparameters"), dir("ruv/default.par"));

    // Exit hides the window and does not delete it, so the same one can be shown again. The
    // caption now names a file that was never made, and the setting has to stay empty.
    w->show();
    shell::deleteSetting("Files", "cfparameters");
    w->setCaption(qdir("gone.par"));
    c->form2exit->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(shell::getSetting("Files", "cfparameters"), "");

    // Unsaved edits: the save runs first; a cancelled save still hides (nothing is lost).
    w->show();
    // No file name is queued, so the save dialog is cancelled. The tag stays "edit", which keeps
    // the unsaved state for the next time the window is shown.
    w->setTag("edit");
    c->form2exit->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Tag(), "edit");
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().title, "Save Parameters");
}

TEST_F(ToolWindows, ResetUntiksCubicRestoresPointersAndNewDelegates) {
    w->cubiccf->setChecked(true);
    ASSERT_TRUE(w->form2cubiccf->isChecked());
    // A disabled menu and a waiting cursor stand for what an interrupted command could leave
    // behind. One override is pushed, so a null overrideCursor() afterwards shows that the stack
    // is empty again.
    c->editMenu->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    c->form2reset->trigger();
    EXPECT_FALSE(w->cubiccf->isChecked());
    EXPECT_FALSE(w->form2cubiccf->isChecked());
    EXPECT_TRUE(w->cubiccfTag().isEmpty());
    EXPECT_TRUE(c->editMenu->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // New runs the window's own New Entry, with its question.
    prompts.script.pushAnswer(platform::Answer::No);
    const QString before = w->Text1->text();
    c->form2new->trigger();
    EXPECT_EQ(shownWithTitle("New Entry"), 1);
    EXPECT_EQ(w->Text1->text(), before);
}

TEST_F(ToolWindows, PrintsToPdfByCopiesAndCancelPrintsNothing) {
    frmOptions* o = frmOptions::instance();
    o->resize(400, 300);
    ToolWindowCommands* oc = toolwindows::commandsOf(o);
    const QString pdf = qdir("form.pdf");
    dialogs.script.printToPdf.push_back(pdf);
    // The form fills one page, so three copies make three pages in the one file.
    dialogs.script.copies.push_back(3);
    oc->form2printform->trigger();
    EXPECT_EQ(pdfPages(pdf), 3);

    // The input window's text: caption, an empty line, the parameter-file text; 2 copies.
    const QString text = c->settings().printText(nullptr);
    // The expected text is built from the window's current parameters, so it holds whatever
    // default file was loaded.
    const QString par = QString::fromStdString(input::writeParameterText(w->currentParameterSet()));
    EXPECT_EQ(text, w->parameterFile() + "\r\n\r\n" + par);
    const QStringList before = stagedFiles();
    const QString txt = qdir("text.pdf");
    dialogs.script.printToPdf.push_back(txt);
    dialogs.script.copies.push_back(2);
    c->form2ptext->trigger();
    EXPECT_EQ(pdfPages(txt), 2);
    EXPECT_EQ(stagedFiles(), before);   // the staging file is gone

    // Cancel: no message, nothing printed, no file.
    const QString none = qdir("none.pdf");
    // An empty path in the script is the print dialog cancelled. It is queued once for each of the
    // two print commands.
    dialogs.script.printToPdf.push_back("");
    c->form2ptext->trigger();
    dialogs.script.printToPdf.push_back("");
    c->form2ppform->trigger();
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(stagedFiles(), before);
}

TEST_F(ToolWindows, HelpAboutAndShowFiles) {
    shell::setHelpPath(helpFolder);
    c->mnuhelpwin->trigger();
    ASSERT_TRUE(shell::HelpViewer::exists());
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 200);

    // About is asked for from both windows, and one visible box has to serve them both.
    toolwindows::commandsOf(frmOptions::instance())->mnuhelpabout->trigger();
    c->mnuhelpabout->trigger();
    int boxes = 0;
    for (QWidget* t : QApplication::topLevelWidgets()) boxes += qobject_cast<frmAbout*>(t) && t->isVisible();
    EXPECT_EQ(boxes, 1);
    // Closed here, as the box is a top-level window and does not go with either of the two windows
    // in TearDown.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<frmAbout*>(t)) a->close();

    // While rec stands, starts are recorded and no file manager opens. Show Files runs twice so
    // that both outcomes, a start or a message where xdg-open is missing, are seen to come once
    // for each use.
    launcher::ScopedRecordingLauncher rec;
    c->form2show->trigger();
    c->form2show->trigger();
    if (launcher::findSystemProgram("xdg-open").isEmpty()) {
        EXPECT_EQ(prompts.script.shown().size(), 2u);   // the launcher's message, once a use
    } else {
        ASSERT_EQ(rec.rec.started.size(), 2u);
        EXPECT_EQ(rec.rec.started[0].args, QStringList{shell::programFolder()});
    }
}

#ifdef TESSALIN_HAVE_QTEST
// The window's items own their keys while a text box or the grid has the focus.
TEST_F(ToolWindows, ShortcutKeysRunTheWindowsCommandsNotTheControls) {
    w->show();
    w->activateWindow();
    // Qt matches shortcut keys only in the active window, so where the platform activates none
    // there is nothing to check and the test is skipped.
    if (!QTest::qWaitForWindowActive(w, 2000)) GTEST_SKIP() << "no active window on this platform";
    int copies = 0;
    // A text box has its own Ctrl+C that would give the same clipboard text; counting the action's
    // signal shows that the window's command ran.
    QObject::connect(c->form2copy, &QAction::triggered, [&copies] { ++copies; });
    w->Text2->setFocus();
    w->Text2->setText("abcdef");
    // Two characters from position 2 of "abcdef": "cd".
    w->Text2->setSelection(2, 2);
    QTest::keyClick(w->Text2, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "cd");
    // Ctrl+A is Clear, not select-all.
    QTest::keyClick(w->Text2, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->Text2->text(), "abef");
    // Ctrl+C on a grid copies the block, not the current cell alone.
    select(w->Grid1, 1, 1, 2, 2);
    const QString block = w->Grid1->Clip();
    QTest::keyClick(w->Grid1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), block);
    // F1 opens the window's page.
    shell::setHelpPath(helpFolder);
    QTest::keyClick(w->Grid1, Qt::Key_F1);
    EXPECT_EQ(shell::HelpViewer::instance()->currentContext(), 200);
}

// Ctrl+A (Clear) on a block of filled cells asks first: Cancel keeps them, OK empties them;
// one filled cell is emptied at once.
TEST_F(ToolWindows, CtrlAOnSeveralFilledCellsAsksBeforeClearing) {
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w, 2000)) GTEST_SKIP() << "no active window on this platform";
    FlexGrid* g = w->Grid1;
    // Row 0 is the header, so rows 1 to 3 get -10, -20 and -30, the three filled cells the
    // question has to name.
    g->setRows(4);
    for (int r = 1; r < 4; ++r) g->setTextMatrix(r, 3, QString::number(-10 * r));
    select(g, 1, 3, 3, 3);
    prompts.script.pushAnswer(platform::Answer::Cancel);
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(shownWithTitle("Clear"), 1);
    EXPECT_NE(prompts.script.shown().back().text.find("3 filled cells"), std::string::npos);
    for (int r = 1; r < 4; ++r) EXPECT_EQ(g->TextMatrix(r, 3), QString::number(-10 * r));
    // The block is still selected after Cancel, so the same key asks about the same three cells
    // again.
    prompts.script.pushAnswer(platform::Answer::OK);
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shownWithTitle("Clear"), 2);
    for (int r = 1; r < 4; ++r) EXPECT_TRUE(g->TextMatrix(r, 3).isEmpty());
    // A single filled cell: the count of questions stays at 2, and no answer is queued because
    // none is needed.
    g->setTextMatrix(2, 3, "-48");
    select(g, 2, 3, 2, 3);
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shownWithTitle("Clear"), 2);
    EXPECT_TRUE(g->TextMatrix(2, 3).isEmpty());
}
#endif

// Pictures of the two windows' family menus for a look by eye: run with
//   test_windows --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
// (writes tool-*.png in a new folder of the temporary folder, named on the output).
TEST_F(ToolWindows, DISABLED_Screenshots) {
    const QString shots = QString::fromStdString(testsupport::makeScratchFolder("toolshots").string());
    std::printf("pictures in %s\n", qPrintable(shots));
    w->show();
    QApplication::processEvents();
    w->grab().save(shots + "/tool-input.png");
    frmOptions* o = frmOptions::instance();
    // popup() returns at once, where exec() would wait for a choice, so the menu can be pictured
    // and hidden from here. The events are processed in between to let it be laid out and drawn.
    auto shoot = [&shots](QMenu* m, const QString& name) {
        m->popup(QPoint(0, 0));
        QApplication::processEvents();
        m->grab().save(shots + "/tool-" + name + ".png");
        m->hide();
    };
    shoot(w->fileMenu(), "input-file");
    shoot(c->form2print, "input-print");
    shoot(c->editMenu, "input-edit");
    shoot(w->optionsMenu(), "input-options");
    shoot(c->helpMenu, "input-help");
    // The options window itself is not shown; its menus can pop up without it.
    shoot(topMenu(o, "&File"), "options-file");
    shoot(topMenu(o, "&Edit"), "options-edit");
    shoot(topMenu(o, "&Help"), "options-help");
    w->hide();
}

// family_test.cpp - the family installed in plain windows set up as the converter, fitting
// and superposition-model windows describe themselves: the close of an edited window,
// printing rich-text boxes, the image print's orientation, Save Input and Save Output,
// the printer set-up's orientation, and the fitting window's font chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "windows/toolcommands.h"
#include "support/savedialog.h"

using namespace toolwindows;

namespace {

// Installs the shared menus and commands on bare windows, triggers their actions as a user would,
// and checks the window, the files written and the dialogs recorded. ToolWindow supplies the
// widgets and a set of settings that a test may change before install. The Family fixture supplies
// a temporary folder and scripted dialogs, whose answers are queued before the action that asks
// for them. Print tests judge the PDF by its number of pages. The printer object is shared between
// tests, so a test that checks its orientation sets a known one first.
int pdfPages(const QString& path) {
    QFile f(path);
    // A file that was not written gives -1, which differs from any real count, so a print that did
    // not happen fails the comparison.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    int n = 0;
    // The mark is 11 characters long, so b[i + 11] is the character after it. An "s" there means
    // "/Type /Pages", the node that groups the pages, which is not counted. A mark at the very end
    // of the data has no next character; the size test comes first and keeps the index in range.
    for (qsizetype i = b.indexOf("/Type /Page"); i >= 0; i = b.indexOf("/Type /Page", i + 1))
        if (i + 11 >= b.size() || b[i + 11] != 's') ++n;
    return n;
}

// A window with a text box, a grid and two rich-text boxes, and File/Edit/Options menus.
struct ToolWindow {
    // The window is a plain member, so it goes with the struct and takes the widgets below with
    // it.
    QMainWindow win;
    // The constructor puts the four boxes into the window's layout, which makes the window their
    // owner; they are not deleted here.
    QLineEdit* box = new QLineEdit;
    FlexGrid* grid = new FlexGrid;
    QTextEdit* input = new QTextEdit;
    QTextEdit* output = new QTextEdit;
    QMenu* file = nullptr;
    QMenu* options = nullptr;
    // The state the close command reads through the settings: "edit" means unsaved changes, while
    // "load" and "saved" let the window close at once.
    QString tag = "load";
    int saves = 0;
    bool saveSucceeds = false;
    ToolWindow() {
        auto* central = new QWidget;
        auto* l = new QVBoxLayout(central);
        for (QWidget* x : {static_cast<QWidget*>(box), static_cast<QWidget*>(grid), static_cast<QWidget*>(input),
                           static_cast<QWidget*>(output)})
            l->addWidget(x);
        win.setCentralWidget(central);
        file = win.menuBar()->addMenu("&File");
        // This item exists before install runs, so a test can see where the installed items are
        // placed around it.
        file->addAction("&Load Input File");
        options = win.menuBar()->addMenu("&Options");
    }
    // The settings hold functions that point back to this struct, so it has to outlive their use.
    // A test may change the returned copy before it installs it.
    ToolWindowSettings converter() {
        ToolWindowSettings s;
        s.fileMenu = file;
        s.optionsMenu = options;
        s.newItem = s.showFiles = s.printSubmenu = s.printerSetup = s.reset = s.exit = s.saveInputOutput = true;
        s.printCaption = "&Print";
        s.clear = true;
        s.fonts = s.colours = true;
        s.helpManual = s.helpWindow = s.about = true;
        s.helpContext = 600;
        s.inputBox = input;
        s.outputBox = output;
        s.tag = [this] { return tag; };
        // The count goes up for a failed save too, so a test can tell a refused save from one that
        // was not tried. Success changes the tag, and with it the answer to the next close.
        s.saveEdits = [this] {
            ++saves;
            if (saveSucceeds) tag = "saved";
            return saveSucceeds;
        };
        s.closeSaves = true;
        return s;
    }
};

// The test framework builds a new fixture for each test, so the lists of prompts and dialogs start
// empty and indices into them count from this test's first dialog.
class Family : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QString path(const char* name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(Family, ConverterMenusInTheirOrder) {
    ToolWindow t;
    ToolWindowCommands* c = install(&t.win, t.converter());
    std::vector<QString> file;
    for (QAction* a : t.file->actions()) file.push_back(a->text());
    // The window's own load item ends up second, between New and the save items, and not at either
    // end.
    EXPECT_EQ(file, (std::vector<QString>{"&New...", "&Load Input File", "Save &Input", "&Save Output", "Show &Files",
                                          "&Print", "Printer Set&up", "R&eset", "E&xit"}));
    std::vector<QString> print;
    for (QAction* a : c->form2print->actions()) print.push_back(a->text());
    EXPECT_EQ(print, (std::vector<QString>{"&Input Text", "&Output Text"}));
    std::vector<QString> bar;
    for (QAction* a : t.win.menuBar()->actions()) bar.push_back(a->text());
    // The window brought File and Options only; Edit is placed between them and Help after them.
    EXPECT_EQ(bar, (std::vector<QString>{"&File", "&Edit", "&Options", "&Help"}));
    // A second install returns the same object, so a repeated call does not double the menus.
    EXPECT_EQ(install(&t.win, t.converter()), c);   // one family a window
}

// A title-bar close of an edited window saves first; a cancelled save keeps the window
// and its edits.
TEST_F(Family, CloseOfAnEditedWindowWaitsForItsSave) {
    ToolWindow t;
    install(&t.win, t.converter());
    t.win.show();
    // The tag is what marks the window as edited. The text in the box only shows whether the edits
    // survive.
    t.tag = "edit";
    t.box->setText("unsaved");
    // close returns false when the window refuses the close event, here because saveEdits returned
    // false.
    EXPECT_FALSE(t.win.close());
    EXPECT_TRUE(t.win.isVisible());
    EXPECT_EQ(t.box->text(), "unsaved");
    EXPECT_EQ(t.saves, 1);
    // The save now succeeds and sets the tag to "saved", so this same close goes through.
    t.saveSucceeds = true;
    EXPECT_TRUE(t.win.close());
    EXPECT_FALSE(t.win.isVisible());
    EXPECT_EQ(t.saves, 2);
    // Not edited: closes without a save.
    t.win.show();
    // The tag is still "saved" from the last close, so the count stays at 2.
    EXPECT_TRUE(t.win.close());
    EXPECT_EQ(t.saves, 2);
}

TEST_F(Family, RichTextBoxPrintsItsSelectionAloneOrItsWholeText) {
    ToolWindow t;
    ToolWindowCommands* c = install(&t.win, t.converter());
    QString longText;
    // 400 lines do not fit on one page, which sets a whole-text print apart from the one-page
    // print of the selection.
    for (int i = 0; i < 400; ++i) longText += QString("line %1 of the generated output\n").arg(i);
    t.output->setPlainText(longText);
    // Each print takes one path from the queue, so a path is added before each trigger.
    dialogs.script.printToPdf.push_back(path("all.pdf"));
    c->form2printoutput->trigger();
    const int all = pdfPages(path("all.pdf"));
    EXPECT_GT(all, 1);
    QTextCursor cur = t.output->textCursor();
    cur.setPosition(0);
    cur.setPosition(10, QTextCursor::KeepAnchor);
    t.output->setTextCursor(cur);
    dialogs.script.printToPdf.push_back(path("sel.pdf"));
    c->form2printoutput->trigger();
    EXPECT_EQ(pdfPages(path("sel.pdf")), 1);
    // Stops the test here if a dialog is missing, since the next lines index the list.
    ASSERT_GE(dialogs.script.asked.size(), 2u);
    EXPECT_EQ(dialogs.script.asked[0].proposed, "all");
    EXPECT_EQ(dialogs.script.asked[1].proposed, "selection");
    EXPECT_EQ(dialogs.script.asked[1].title, "Print");
    // Cancel: nothing printed.
    dialogs.script.printToPdf.push_back("");
    c->form2printinput->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(Family, SaveInputAndSaveOutputRunTheWindowsOwnSaves) {
    ToolWindow t;
    ToolWindowSettings s = t.converter();
    std::vector<std::string> ran;
    s.saveInput = [&] { ran.push_back("input"); };
    s.saveOutput = [&] { ran.push_back("output"); };
    ToolWindowCommands* c = install(&t.win, s);
    // form2saveinput runs saveInput and form2savetext runs saveOutput; the order of the two words
    // in the list shows that they are not swapped.
    c->form2saveinput->trigger();
    c->form2savetext->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"input", "output"}));
}

// Text printed as lines (the superposition-model window): a page a copy.
TEST_F(Family, LineTextPrintsOnePageACopy) {
    ToolWindow t;
    ToolWindowSettings s = t.converter();
    s.printImage = true;
    s.textPrint = TextPrint::LinesRaw;
    s.printText = [](QWidget*) { return QString("Superposition Model - x.txt\r\n\r\ndata line\r\n"); };
    ToolWindowCommands* c = install(&t.win, s);
    ASSERT_NE(c->form2ptext, nullptr);
    dialogs.script.printToPdf.push_back(path("sm.pdf"));
    // The text is three short lines and fits on one page, so three copies give a file of three
    // pages.
    dialogs.script.copies.push_back(3);
    c->form2ptext->trigger();
    EXPECT_EQ(pdfPages(path("sm.pdf")), 3);
    EXPECT_EQ(dialogs.script.asked.back().title, "Print Text");
}

// The fitting window's image print opens its dialog on landscape every time; its text
// print on portrait; its chooser always starts on Times New Roman.
TEST_F(Family, FittingWindowPresets) {
    ToolWindow t;
    // Starts from the default settings and not from converter(), so only what is set below is
    // installed.
    ToolWindowSettings s;
    s.fileMenu = t.file;
    s.optionsMenu = t.options;
    s.printSubmenu = s.printImage = true;
    s.imagePrint = ImagePrint::LandscapeOrigin1cm;
    s.textPrint = TextPrint::Staged1cm;
    s.printText = [](QWidget*) { return QString("Parameters\r\nB20  -256\r\n"); };
    s.fonts = true;
    s.fontKinds = kLabel | kButton | kCheckBox | kComboBox | kGrid;
    s.fontKindsUnderline = true;
    s.fontAsk = kGrid;
    s.fontStartName = "Times New Roman";
    ToolWindowCommands* c = install(&t.win, s);
    QPrinter& p = qtdialogs::sharedPrinter();
    // Portrait is set first, so that the landscape found afterwards must come from the image print
    // itself.
    p.setPageOrientation(QPageLayout::Portrait);
    dialogs.script.printToPdf.push_back(path("img.pdf"));
    c->form2ppform->trigger();
    EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(pdfPages(path("img.pdf")), 1);
    dialogs.script.printToPdf.push_back(path("txt.pdf"));
    dialogs.script.copies.push_back(2);
    c->form2ptext->trigger();
    // The image print left the printer on landscape, so the text print has to set portrait again.
    EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(pdfPages(path("txt.pdf")), 2);   // the copies asked for

    // The chosen font differs from the start name, so a chooser that remembered the last choice
    // would propose "DejaVu Sans" the second time.
    QFont f("DejaVu Sans");
    f.setPointSizeF(11);
    dialogs.script.fonts.push_back(f);
    c->form2fonts->trigger();
    c->form2fonts->trigger();
    // Four dialogs were asked in turn: the image print, the text print and two font choosers. The
    // choosers are therefore entries 2 and 3.
    ASSERT_EQ(dialogs.script.asked.size(), 4u);
    EXPECT_EQ(dialogs.script.asked[2].proposed, "Times New Roman");
    EXPECT_EQ(dialogs.script.asked[3].proposed, "Times New Roman");
}

// Only the window that asks for it hands the set-up's orientation on to the printer.
TEST_F(Family, PrinterSetupOrientation) {
    QPrinter& p = qtdialogs::sharedPrinter();
    for (bool toPrinter : {false, true}) {
        ToolWindow t;
        ToolWindowSettings s = t.converter();
        s.setupOrientationToPrinter = toPrinter;
        ToolWindowCommands* c = install(&t.win, s);
        // Set back in each round, so that the second does not start from what the first left.
        p.setPageOrientation(QPageLayout::Portrait);
        // 2 is the set-up's value for landscape, as the check on the printer below shows.
        dialogs.script.orientations.push_back(2);
        c->form2printersetup->trigger();
        EXPECT_EQ(p.pageLayout().orientation(), toPrinter ? QPageLayout::Landscape : QPageLayout::Portrait);
        // The window keeps the chosen orientation in its own dialog state whether or not the
        // printer gets it.
        EXPECT_EQ(qtdialogs::windowDialogState(&t.win).orientation, 2);
        EXPECT_EQ(dialogs.script.asked.back().title, "Printer Setup");
    }
    // The last round leaves the shared printer on landscape; portrait is put back for the tests
    // that follow.
    p.setPageOrientation(QPageLayout::Portrait);
}

TEST(TextBoxSave, ProposedNamesTitlesAndFilters) {
    struct Case {
        const char* window;
        QString input, tag, fext, dtitle;
        QString name, title, filterHead;
    };
    // A wien2k name is the input path with its extension replaced: "/w/case.struct" and ".vorb"
    // give "/w/case.vorb". An input without an extension gives an empty name, even when a folder
    // has a dot, as in "/my.data/case". For molcas the tag counts with ".dat" only: 0 adds
    // "_energy", 1 "_Ematrix" and 4 "_Combined", each with its own title, while 7 adds nothing.
    // From "x", which has no extension, the name is "energy.dat" without the underscore.
    const Case cases[] = {
        {"wien2k", "/w/case.struct", "", ".vorb", "Save Output as a Wien2k file", "/w/case.vorb",
         "Save Output as a Wien2k file", "Wien2k files|*.vorb"},
        {"wien2k", "/w/case.struct", "", ".in1c", "Save Output as a Wien2k file", "/w/case.in1c",
         "Save Output as a Wien2k file", "Wien2k files|*.in1c;*.in*|"},
        {"wien2k", "/w/case.struct", "", "", "Save Output as a Wien2k file", "/w/case", "Save Output as a Wien2k file",
         "Wien2k files|*.in*|"},
        {"wien2k", "/w/case.struct", "", ".in", "Save Input as a Wien2k file", "/w/case.in", "Save Input as a Wien2k file",
         "Wien2k files|*.in;*.in*|"},
        {"wien2k", "", "", ".vorb", "t", "", "t", "Wien2k files|*.vorb"},
        {"wien2k", "/my.data/case", "", ".in1", "t", "", "t", "Wien2k files|*.in1;*.in*|"},
        {"molcas", "/m/x.log", "0", ".dat", "Save Output to file", "/m/x_energy.dat", "Save Molcas output energies",
         "Molcas output files|*.dat"},
        {"molcas", "/m/x.log", "1", ".dat", "Save Output to file", "/m/x_Ematrix.dat", "Save Molcas output energy matrix",
         "Molcas output files|*.dat"},
        {"molcas", "/m/x.log", "4", ".dat", "Save Output to file", "/m/x_Combined.dat",
         "Save Molcas combined output for extraction of CFPs", "Molcas output files|*.dat"},
        {"molcas", "x", "0", ".dat", "Save Output to file", "energy.dat", "Save Molcas output energies",
         "Molcas output files|*.dat"},
        {"molcas", "/m/x.log", "7", ".dat", "Save Output to file", "/m/x.dat", "Save Output to file",
         "Molcas output files|*.dat"},
        {"molcas", "/m/x.log", "0", ".log", "Save Input as a Molcas log", "/m/x.log", "Save Input as a Molcas log",
         "Molcas files|*.log|"},
        {"molcas", "/m/x.log", "0", ".in", "Save Input as a Molcas file", "/m/x.in", "Save Input as a Molcas file",
         "Molcas files|*.in;*.log|"},
    };
    for (const Case& k : cases) {
        // The wien2k proposal takes no tag, so that column is empty in its cases.
        const SaveProposal p = QString(k.window) == "wien2k" ? wien2kSaveProposal(k.input, k.fext, k.dtitle)
                                                             : molcasSaveProposal(k.input, k.tag, k.fext, k.dtitle);
        SCOPED_TRACE(k.input.toStdString() + " " + k.fext.toStdString() + " " + k.tag.toStdString());
        EXPECT_EQ(p.name, k.name);
        EXPECT_EQ(p.title, k.title);
        // Only the start of the filter is compared, so patterns that follow it may change without
        // failing the case.
        EXPECT_TRUE(p.filter.startsWith(k.filterHead)) << p.filter.toStdString();
    }
}

// The program's own save dialog keeps each proposal as it stands: the first pattern of the
// filter shown is the extension proposed, never a pattern the dialog would put on the name.
TEST(TextBoxSave, ProposalsComeBackFromTheSaveDialogAsTheyStand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qtdialogs::ScopedScriptedDialogs dialogs;
    const QString input = dir.filePath("case.struct");
    // The mix covers filters with one pattern and with several, where a dialog could pick the
    // wrong extension.
    const SaveProposal proposals[] = {
        wien2kSaveProposal(input, ".in1c", "t"), wien2kSaveProposal(input, ".in", "t"),
        wien2kSaveProposal(input, ".vorb", "t"), molcasSaveProposal(input, "0", ".in", "t"),
        molcasSaveProposal(input, "0", ".log", "t"), molcasSaveProposal(input, "1", ".dat", "t"),
    };
    for (const SaveProposal& p : proposals) {
        SCOPED_TRACE(p.name.toStdString());
        // Both sides are turned into standard strings so that a failure prints readable names.
        EXPECT_EQ(guitest::savedAsProposed(qtdialogs::qtFilter(p.filter), p.name, 1).toStdString(),
                  p.name.toStdString())
            << p.filter.toStdString();
    }
}

TEST_F(Family, TextBoxSaveWritesThePlainTextOrNothingOnCancel) {
    QTextEdit box;
    box.setPlainText("RELA\n  0 0 4\n");
    const QString target = path("case.vorb");
    dialogs.script.files.push_back(target);
    // Passed to both saves, and still empty after the cancelled one: a cancel is told by the empty
    // result, not by an error text.
    QString err;
    EXPECT_EQ(saveTextBox(nullptr, &box, wien2kSaveProposal(path("case.struct"), ".vorb", "Save"), &err), target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read without text conversion, so the comparison is byte for byte and a changed
    // line end would show.
    EXPECT_EQ(f.readAll(), QByteArray("RELA\n  0 0 4\n"));
    // The folder and base name come from "case.struct", the extension from the second argument.
    EXPECT_EQ(dialogs.script.asked.back().proposed, target);
    dialogs.script.files.push_back("");
    EXPECT_TRUE(saveTextBox(nullptr, &box, wien2kSaveProposal("", ".vorb", "Save"), &err).isEmpty());
    EXPECT_TRUE(err.isEmpty());
    EXPECT_TRUE(prompts.script.shown().empty());
}

// The differential-evolution window's Edit has no opener: Paste stays enabled whatever the
// clipboard holds; a masked edit box is a text box to the clipboard commands.
TEST_F(Family, PasteWithoutOpenerAndTheMaskedEditBox) {
    ToolWindow t;
    ToolWindowSettings s;
    s.pasteOpener = false;
    s.widening = Widening::FullSelection;
    ToolWindowCommands* c = install(&t.win, s);
    ASSERT_NE(c->editMenu, nullptr);
    // The clipboard is emptied before the menu is announced as about to show, the moment at which
    // an opener would turn Paste off.
    QGuiApplication::clipboard()->clear();
    emit c->editMenu->aboutToShow();
    EXPECT_TRUE(c->form2paste->isEnabled());
    // clear was not asked for in these settings, so the item does not exist and its pointer is
    // null; code that uses it has to check.
    EXPECT_EQ(c->form2clear, nullptr);

    QLineEdit masked;
    masked.setInputMask("99999;_");
    masked.setText("12345");
    // Start 1 and length 3 mark "234" of "12345".
    masked.setSelection(1, 3);
    copyControl(&masked, Widening::FullSelection);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "234");
    QGuiApplication::clipboard()->setText("9");
    // The first digit is marked, so the pasted 9 takes its place at the start of the text.
    masked.setSelection(0, 1);
    pasteControl(&masked);
    EXPECT_TRUE(masked.text().startsWith("9"));
}

#ifdef TESSALIN_HAVE_QTEST
#include <QTest>
// A tool window that stands inside another window keeps its keys: Ctrl+A clears the
// selection of its focused box; a box outside it selects all as usual.
TEST_F(Family, KeysOfAWindowInsideAnotherWindow) {
    QWidget outer;
    auto* l = new QVBoxLayout(&outer);
    auto* other = new QLineEdit("outside");
    auto* inner = new QMainWindow;
    auto* box = new QLineEdit("abcdef");
    inner->setCentralWidget(box);
    l->addWidget(other);
    l->addWidget(inner);
    ToolWindowSettings s;
    // Ctrl+A belongs to the clear command, so clear has to be asked for before install.
    s.clear = true;
    install(inner, s);
    outer.show();
    outer.activateWindow();
    // The key handling depends on an active window with focus. Where the platform grants none
    // within two seconds, the test is skipped and not failed.
    if (!QTest::qWaitForWindowActive(&outer, 2000)) GTEST_SKIP() << "no active window on this platform";
    box->setFocus();
    box->setSelection(2, 2);
    // The key empties the marked "cd" and leaves "abef"; an ordinary select-all would leave the
    // text whole.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "abef");
    other->setFocus();
    // Nothing is marked before the key is sent, so the selection found afterwards comes from the
    // key.
    other->deselect();
    QTest::keyClick(other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(other->text(), "outside");
    EXPECT_EQ(other->selectedText(), "outside");
}
#endif

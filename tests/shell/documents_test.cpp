/*
 * Drives the document windows of the main form through its menu handlers: numbering, opening,
 * saving, printing, fonts and the questions asked on closing. A test queues file names, fonts and
 * answers in dialogs.script and prompts.script, calls the handler, then reads the windows, the
 * files and the recorded dialogs and prompts. The handlers work on the active child, so the order
 * in which windows are made decides which one a command reaches. Expecting no prompts at the end
 * of a test covers all its earlier steps, unless the script was cleared.
 */
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "input/cfinputform.h"
#include "platform/qt/rtf.h"
#include "shell_fixture.h"

// The number comes from a running count and not from the windows now open. The file window uses up
// 3 although its caption is the path, and closing Document 1 frees nothing, so the next window is
// Document 4; counting the open windows would give 3.
TEST_F(ShellTest, NewWindowsAreNumberedAndNumbersAreNotReused) {
    frmMain* m = startMain();
    m->mnuFileNew_Click();
    m->mnuWindowNewWindow_Click();
    ASSERT_EQ(documents().size(), 2u);
    EXPECT_EQ(documents()[0]->windowTitle(), "Document 1");
    EXPECT_EQ(documents()[1]->windowTitle(), "Document 2");
    EXPECT_EQ(m->activeChild(), documents()[1]);
    const QString gen = writeFile("a.gen", "levels");
    // The free function, not the member of frmMain; its window must become the active child like
    // the others.
    frmDocument* g = LoadNewDoc(gen.toStdString());  // as the run driver opens its outputs
    EXPECT_EQ(g->windowTitle(), gen);
    EXPECT_EQ(m->activeChild(), g);
    documents()[0]->close();
    m->mnuFileNew_Click();
    EXPECT_EQ(m->activeChild()->windowTitle(), "Document 4");
    // Opened at half the main window's size.
    EXPECT_EQ(m->activeChild()->size(), QSize(m->width() / 2, m->height() / 2));
}

TEST_F(ShellTest, OpenWithTheLogBookActiveMakesANewWindowElseReplacesTheActiveOne) {
    frmMain* m = startMain();
    // Makes the Log Book the active window, which is what sends the first Open to a new window.
    Display* book = openLogBook();
    linePRINT("kept in the Log Book");
    const QString a = writeFile("first.txt", "first file");
    dialogs.script.files = {a};
    m->mnuFileOpen_Click();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0]->windowTitle(), a);
    EXPECT_EQ(documents()[0]->rtfText()->toPlainText(), "first file");
    EXPECT_TRUE(book->plainText().contains("kept in the Log Book"));
    EXPECT_EQ(book->windowTitle(), "Log Book");

    // The window of the first file is active now, so the second replaces its text and caption and
    // the number of documents stays 1.
    const QString b = writeFile("second.eng", "second file");
    dialogs.script.files = {b};
    m->mnuFileOpen_Click();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0]->windowTitle(), b);
    EXPECT_EQ(documents()[0]->rtfText()->toPlainText(), "second file");
    ASSERT_EQ(dialogs.script.asked.size(), 2u);
    EXPECT_EQ(dialogs.script.asked[0].title, "Open");
    // A name with a text ending loads as text even with ".xls" in it; opening adds no recent file.
    const QString c = writeFile("results.eng.xls", "as text");
    dialogs.script.files = {c};
    m->mnuFileOpen_Click();
    EXPECT_EQ(documents()[0]->rtfText()->toPlainText(), "as text");
    EXPECT_TRUE(m->recentFiles().entries().empty());
    // Cancelled dialog, missing file: nothing happens.
    dialogs.script.files = {""};
    m->mnuFileOpen_Click();
    dialogs.script.files = {dir.filePath("missing.txt")};
    m->mnuFileOpen_Click();
    EXPECT_EQ(documents().size(), 1u);
    // Neither the cancelled dialog nor the missing file may give a message, nor may any Open
    // before them.
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(ShellTest, PicturesAndOfficeDocumentsGoToTheDesktopApplication) {
    frmMain* m = startMain();
    openLogBook();
    // The content is the plain word "png", no real picture, so the routing cannot depend on
    // reading one.
    const QString png = writeFile("plot.png", "png");
    dialogs.script.files = {png};
    m->mnuFileOpen_Click();
    EXPECT_TRUE(documents().empty());
    const QString doc = writeFile("report.docx", "doc");
    QString opened;
    // From here on pictures go to this function instead of the desktop launcher, so only the first
    // png counts as a launch.
    m->setPictureOpener([&](const QString& p) { opened = p; });
    // One name for each of the two Open calls that follow, in this order.
    dialogs.script.files = {doc, png};
    m->mnuFileOpen_Click();
    m->mnuFileOpen_Click();
    EXPECT_EQ(opened, png);
    EXPECT_TRUE(documents().empty());
    // Without xdg-open on the system there is no launch to count, so these checks apply only where
    // it is found.
    if (!launcher::findSystemProgram("xdg-open").isEmpty()) {
        ASSERT_EQ(launches.rec.started.size(), 2u);  // the first png, then the docx
        // Shows that the docx went to the launcher and not to the picture function; the value of
        // opened alone could not, as the png came after it.
        EXPECT_EQ(launches.rec.started[1].args, QStringList{doc});
    }
}

TEST_F(ShellTest, SaveAsRtfRoundTripAndPlainText) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    QTextCursor c(d->rtfText()->document());
    c.insertText("Energy ");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("levels", bold);
    c.insertBlock();
    // The empty format is given explicitly, since text inserted without one would take over the
    // cursor's bold.
    c.insertText("second line", QTextCharFormat());
    // Save As with an upper-case .RTF ending writes rich text and renames the window.
    const QString rtfPath = dir.filePath("log.RTF");
    dialogs.script.files = {rtfPath};
    m->mnuFileSaveAs_Click();
    EXPECT_EQ(d->windowTitle(), rtfPath);
    EXPECT_FALSE(d->isModified());
    EXPECT_TRUE(readFile(rtfPath).startsWith("{\\rtf1"));
    EXPECT_EQ(m->recentFiles().entries().front(), rtfPath.toStdString());

    // Opened again: text and bold are back.
    dialogs.script.files = {rtfPath};
    // A new window is made active so that Open fills this one and leaves d, which already bears
    // the same caption, alone.
    frmDocument* e = m->LoadNewDoc();
    m->mnuFileOpen_Click();
    EXPECT_EQ(e->windowTitle(), rtfPath);
    EXPECT_EQ(e->rtfText()->toPlainText(), "Energy levels\nsecond line");
    QTextCursor probe(e->rtfText()->document());
    // charFormat() describes the character before the cursor. "Energy " takes positions 0 to 6, so
    // position 8 looks at the "l" of "levels" and position 3 at the "e" in "Energy".
    probe.setPosition(8);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Normal);

    // Save (not As) to a .txt: plain text with CR LF, the caption stays.
    const QString txt = dir.filePath("plain.txt");
    dialogs.script.files = {txt};
    m->mnuFileSave_Click();
    // The ending .txt selects plain text, so the bold is dropped and the line break is written as
    // CR LF.
    EXPECT_EQ(readFile(txt), "Energy levels\r\nsecond line");
    EXPECT_EQ(e->windowTitle(), rtfPath);
    // Save As, Open and Save have each asked once by now.
    ASSERT_GE(dialogs.script.asked.size(), 3u);
    EXPECT_EQ(dialogs.script.asked.back().title, "Save");
    EXPECT_EQ(dialogs.script.asked.back().proposed, rtfPath);  // the caption is proposed
}

TEST_F(ShellTest, SaveOfADocumentWindowProposesTheLastNameAndFailuresAreReported) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->setPlainText("text");
    const QString first = dir.filePath("first.txt");
    dialogs.script.files = {first};
    m->mnuFileSave_Click();
    // Save writes the file but leaves the caption, unlike Save As, which renames the window.
    EXPECT_EQ(d->windowTitle(), "Document 1");
    m->LoadNewDoc();
    dialogs.script.files = {""};  // cancelled: silent
    m->mnuFileSave_Click();
    // The new window has only a number for a caption, so the name last saved is proposed, though
    // it was given in another window.
    EXPECT_EQ(dialogs.script.asked.back().proposed, first);
    EXPECT_TRUE(prompts.script.shown().empty());

    // Save As into a folder that cannot be written: reported, caption and list unchanged.
    const std::size_t before = m->recentFiles().size();
    // The parent folders do not exist, so the file cannot be created.
    dialogs.script.files = {dir.filePath("no/such/folder/x.gen")};
    m->mnuFileSaveAs_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in Saving File");
    EXPECT_EQ(m->activeChild()->windowTitle(), "Document 2");
    EXPECT_EQ(m->recentFiles().size(), before);
    // The name is queued again because the failed Save As has used up the first one.
    dialogs.script.files = {dir.filePath("no/such/folder/x.gen")};
    m->mnuFileSave_Click();
    // The two commands report under different titles: "Error in Saving" here, "Error in Saving
    // File" for Save As.
    EXPECT_EQ(prompts.script.shown().back().title, "Error in Saving");
    EXPECT_EQ(m->recentFiles().size(), before);
}

TEST_F(ShellTest, PrintToPdfTheSelectionOrTheWholeText) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->setPlainText("one\ntwo\nthree");
    const QString all = dir.filePath("all.pdf");
    dialogs.script.printToPdf = {all};
    m->mnuFilePrint_Click();
    // Only the size is checked: more than 100 bytes tells a written PDF from an empty file but
    // says nothing of its text.
    EXPECT_GT(QFileInfo(all).size(), 100);
    EXPECT_EQ(dialogs.script.asked.back().title, "Print");
    // For a print dialog the recorded proposal is the range: "all" without a selection,
    // "selection" with one.
    EXPECT_EQ(dialogs.script.asked.back().proposed, "all");
    QTextCursor c = d->rtfText()->textCursor();
    // In "one\ntwo\nthree" the break stands at position 3, so 4 to 7 selects "two".
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    d->rtfText()->setTextCursor(c);
    const QString sel = dir.filePath("sel.pdf");
    dialogs.script.printToPdf = {sel};
    m->mnuFilePrint_Click();
    EXPECT_EQ(dialogs.script.asked.back().proposed, "selection");
    EXPECT_GT(QFileInfo(sel).size(), 100);
    // Cancelled: nothing printed, nothing said.
    dialogs.script.printToPdf = {""};
    m->mnuFilePrint_Click();
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(ShellTest, FontsSetTheBaseFontOfTheActiveBox) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    // A new window starts with this font, which gives the dialog below its proposal.
    EXPECT_EQ(d->rtfText()->document()->defaultFont().family(), "Courier New");
    EXPECT_DOUBLE_EQ(d->rtfText()->document()->defaultFont().pointSizeF(), 8.25);
    QFont f("DejaVu Sans");
    f.setPointSizeF(12);
    dialogs.script.fonts = {f};
    m->mnuviewfonts_Click();
    EXPECT_EQ(d->rtfText()->document()->defaultFont().family(), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(d->rtfText()->document()->defaultFont().pointSizeF(), 12.0);
    EXPECT_EQ(dialogs.script.asked.back().title, "Fonts");
    // The dialog was offered the font in use before the choice, so the old family is recorded
    // although the box already has the new one.
    EXPECT_EQ(dialogs.script.asked.back().proposed, "Courier New");
}

TEST_F(ShellTest, ClosingADocumentWithUnsavedEditsAsks) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->insertPlainText("unsaved");  // typed by the user
    // Cancel must leave the window open with its text, which the second close below then saves.
    prompts.script.pushAnswer(platform::Answer::Cancel);
    m->mnuFileClose_Click();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(prompts.script.shown().back().buttons, platform::Buttons::YesNoCancel);
    // Yes saves through the Save dialog, then closes.
    const QString path = dir.filePath("kept.txt");
    dialogs.script.files = {path};
    // The Yes answers the question and the queued path the Save dialog that follows from it; both
    // must be ready before the close.
    prompts.script.pushAnswer(platform::Answer::Yes);
    m->mnuFileClose_Click();
    // Lets events queued by the close be handled before documents() is read.
    QApplication::processEvents();
    EXPECT_EQ(readFile(path), "unsaved");
    EXPECT_TRUE(documents().empty());
    // An unchanged document closes without a question.
    const std::size_t shown = prompts.script.shown().size();
    m->LoadNewDoc(writeFile("r.gen", "r"));
    m->mnuFileClose_Click();
    QApplication::processEvents();
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(prompts.script.shown().size(), shown);
}

TEST_F(ShellTest, ClosingTheMainWindowWithUnsavedDocumentsAsksAndCancelKeepsRunning) {
    frmMain* m = startMain();
    frmDocument* d = m->LoadNewDoc();
    d->rtfText()->insertPlainText("unsaved");  // typed by the user
    bool guardAsked = false;
    // Agrees to the close and notes that it was asked, which shows the order: unsaved documents
    // first, guards afterwards.
    m->addCloseGuard([&] { guardAsked = true; return true; });
    prompts.script.pushAnswer(platform::Answer::Cancel);
    // Cancel on the document's question ends the close there, so the window stays, the guard is
    // not reached and no settings are written.
    EXPECT_FALSE(m->close());
    EXPECT_TRUE(m->isVisible());
    EXPECT_FALSE(guardAsked);
    EXPECT_EQ(shell::getSetting("Settings", "MainLeft", "unset"), "unset");  // nothing saved yet
    // No: the program ends, the settings are written.
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_TRUE(m->close());
    EXPECT_TRUE(guardAsked);
    // "unset" is the default given for a missing key, so any other value shows that the position
    // was stored.
    EXPECT_NE(shell::getSetting("Settings", "MainLeft", "unset"), "unset");
}

// No document is open here, so the refusal can come only from the guard. The settings stay
// unwritten, as they do after a Cancel.
TEST_F(ShellTest, ACloseGuardCanKeepTheProgramRunning) {
    frmMain* m = startMain();
    m->addCloseGuard([] { return false; });
    EXPECT_FALSE(m->close());
    EXPECT_EQ(shell::getSetting("Settings", "MainLeft", "unset"), "unset");
}

TEST_F(ShellTest, ClosingTheMainWindowWithEditedInputParametersAsks) {
    frmMain* m = startMain();
    CFinputForm* input = CFinputForm::instance();
    // The form is a shared instance that outlives this test. Its tag is put back at the end, or a
    // later test closing its main window would be asked about edited parameters too.
    const QString tag = input->Tag();
    // The tag "edit" marks the parameters as changed, which is what makes the close ask.
    input->setTag("edit");
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_FALSE(m->close());
    // back() on an empty list is undefined, so the test stops here if nothing was asked.
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Input Parameters");
    EXPECT_EQ(prompts.script.shown().back().buttons, platform::Buttons::YesNoCancel);
    // No gives up the edits and lets the close go through.
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_TRUE(m->close());
    input->setTag(tag);
    input->hide();
}

// frmdocument.cpp - document windows: a text box showing one text or rich-text file.
#include "shell/frmdocument.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextEdit>

#include "core/textfiles.h"
#include "platform/prompt.h"
#include "platform/qt/launcher.h"
#include "platform/qt/rtf.h"
#include "platform/qt/teardown.h"
#include "windows/windowaccess.h"
#include "shell/toolicons.h"
#include "states/runfiles.h"

// Keeps one editable text box inside an MDI child window and uses the text document's own modified
// flag as the record of unsaved edits. Loading and saving clear that flag once they succeed, and
// closeEvent reads it to decide whether to ask. A save chosen in the closing question goes through
// the main window's saveDocument, which settles the file name. The free functions at the end reach
// the main window through windowaccess, or put a refused load or outputs of mixed runs into a
// message box.
frmDocument::frmDocument(QWidget* parent) : QMdiSubWindow(parent) {
    rtfText_ = new QTextEdit(this);
    rtfText_->setAcceptRichText(true);
    rtfText_->setLineWrapMode(QTextEdit::NoWrap);
    setWidget(rtfText_);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("frmDocument");
    setWindowIcon(toolIcon("New"));
    // Design size 6885 by 3795 twips (the main window's half replaces it when opened).
    resize(459, 253);
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(8.25);
    rtfText_->document()->setDefaultFont(font);
    connect(rtfText_, &QTextEdit::cursorPositionChanged, this, [] {
        if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->updateFormatButtons();
    });
    Form_Load();
}

frmDocument::~frmDocument() { teardown::detachChildSignals(this); }

// Runs from the constructor and again from frmMain::LoadNewDoc after the file is loaded, so it
// must stay repeatable. It starts from the current default font, which keeps the point size.
void frmDocument::Form_Load() {
    QFont font = rtfText_->document()->defaultFont();
    font.setFamily("Courier New");
    font.setStyleHint(QFont::Monospace);
    rtfText_->document()->setDefaultFont(font);
    Tag = "Document";
}

bool frmDocument::loadFile(const QString& path, QString* error, bool* overBound) {
    if (!rtf::loadTextOrRtfFile(path, *rtfText_->document(), nullptr, error, overBound)) return false;
    rtfText_->moveCursor(QTextCursor::Start);
    // Filling the document can count as an edit; from here on the loaded text is the unmodified
    // state.
    setModified(false);
    return true;
}

bool frmDocument::saveFile(const QString& path, QString* error) {
    // "NOTES.RTF" gives ".rtf" and is written as rich text; a name shorter than four characters
    // comes back whole and falls to plain text.
    const bool asRtf = path.right(4).toLower() == ".rtf";
    const bool ok = asRtf ? rtf::saveRtfFile(*rtfText_->document(), path, error)
                          : rtf::savePlainFile(*rtfText_->document(), path, error);
    if (ok) setModified(false);
    return ok;
}

// The caption is the record of the file: "Document 3" stands for none, and otherwise callers use
// windowTitle() as the path.
bool frmDocument::showsFile() const { return !windowTitle().startsWith("Document"); }

bool frmDocument::isModified() const { return rtfText_->document()->isModified(); }

void frmDocument::setModified(bool modified) { rtfText_->document()->setModified(modified); }

void frmDocument::closeWithoutAsking() {
    // Set before close(), which delivers closeEvent within the call.
    force_ = true;
    close();
}

void frmDocument::closeEvent(QCloseEvent* event) {
    if (!force_ && isModified()) {
        const platform::Answer a = platform::msgBox(
            "Save the changes to " + windowTitle().toStdString() + " before closing?",
            platform::Buttons::YesNoCancel, platform::Icon::Question, "Close Document");
        if (a == platform::Answer::Cancel) {
            event->ignore();
            return;
        }
        if (a == platform::Answer::Yes) {
            windowaccess::MainWindow* m = windowaccess::mainWindow();
            // A cancelled dialog, a failed write or a lacking main window keeps this window open
            // with its edits. The answer No goes past this to the base class and drops them.
            if (!m || !m->saveDocument(this, false)) {
                event->ignore();
                return;
            }
        }
    }
    QMdiSubWindow::closeEvent(event);
}

frmDocument* LoadNewDoc(const QString& path) {
    windowaccess::MainWindow* m = windowaccess::mainWindow();
    return m ? m->LoadNewDoc(path) : nullptr;
}
frmDocument* LoadNewDoc(const std::string& path) { return LoadNewDoc(QString::fromStdString(path)); }
// A null pointer becomes the empty path, which asks for a blank document.
frmDocument* LoadNewDoc(const char* path) { return LoadNewDoc(QString::fromUtf8(path ? path : "")); }

void sayFileNotShown(const QString& path, const QString& error, bool overBound) {
    if (!overBound) {
        platform::msgBox(error.toStdString(), platform::Buttons::OK, platform::Icon::None, "Error in Openning File");
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    const platform::Answer a =
        platform::msgBox(error.toStdString() + "\r\nOpen its folder " + core::shownPath(folder.toStdString()) +
                             " to read it with another program?",
                         platform::Buttons::YesNo, platform::Icon::Exclamation, "File too large to show");
    if (a != platform::Answer::Yes) return;
    QString err;
    if (!launcher::openWithDesktop(folder, &err))
        platform::msgBox(err.toStdString(), platform::Buttons::OK, platform::Icon::None, "Error in Openning File");
}

void sayWhenRunOutputsDiffer(const QString& path) {
    if (path.isEmpty()) return;
    const std::string problem = mixedRunOutputsProblem(runOutputSet(path.toStdString()));
    // An empty text means there is nothing to report.
    if (problem.empty()) return;
    platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, "Output files of different runs");
}

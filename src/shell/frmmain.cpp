// frmmain.cpp - the main window: menus, toolbar, status bar, documents, recent files,
// placement, help, About box and launchers.
#include "shell/frmmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

#include "calc/runstate.h"
#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "core/logbook.h"
#include "core/eigensym.h"
#include "calc/qt/frmoptions.h"
#include "session/rungate.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/launcher.h"
#include "platform/qt/printing.h"
#include "platform/qt/rtf.h"
#include "core/product.h"
#include "platform/qt/teardown.h"
#include "platform/qt/windowplacement_opening.h"
#include "shell/commandline.h"
#include "shell/commandstart.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "shell/frmdocument.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "shell/programinfo.h"
#include "shell/toolicons.h"

namespace {

// Runs the application's main window: an MDI area of document and Log Book windows, with menus and
// a toolbar that act on the active child. Many toolbar buttons call the same handlers as the menu
// items, and these find their text through activeChild and boxOf. Files come in through LoadNewDoc
// or openInWindow and go out through saveDocument; a document's caption doubles as its file path.
// Placement and recent files are read from the settings during construction and written back in
// closeEvent, after the unsaved documents, the guards and the questions have let the close go on.
frmMain* theMainWindow = nullptr;

// Label and pattern alternate between the bars. The order counts: the extension list in
// saveDocument has one entry for each pair here, so a pair added or moved must be added or moved
// there too.
const char* const kSaveFilter =
    "All Files (*.*)|*.*|General Output (*.gen)|*.gen|Energies (*.eng)|*.eng|Statevectors "
    "(*.ev)|*.ev|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt";
const char* const kOpenFilter =
    "All Files (*.*)|*.*|General Output (*.gen)|*.gen|Energies (*.eng)|*.eng|Statevectors "
    "(*.ev)|*.ev|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt|Excel|*.xls*|"
    "Image(*.jpg)|*.jpg|Bitmap(*.bmp)|*.bmp";

// The View menu's items in their order; items of windows built elsewhere are added
// through addViewCommand.
const char* const kViewOrder[] = {"&Toolbar", "Status &Bar", "&Fonts", "Calculations with &Options",
                                  "Show Fitting &Window", "Show Superposition Model window",
                                  "Show &Input Parameters Window",
                                  "Show Statevectors and Properties Window", "&Log Book"};

// Null means that the child is missing or holds no text box; callers take that as nothing to edit,
// save or print. Children of other classes still count when their inner widget is itself a
// QTextEdit.
QTextEdit* boxOf(QMdiSubWindow* w) {
    if (!w) return nullptr;
    if (auto* d = qobject_cast<frmDocument*>(w)) return d->rtfText();
    if (auto* l = qobject_cast<Display*>(w)) return l->rtfText();
    return qobject_cast<QTextEdit*>(w->widget());
}

// The parts are found anywhere in the name, not just at its end: "run.gen.old" matches ".gen". The
// caller lower-cases the name first, and the parts must be lower case as well.
bool containsAny(const QString& lowerName, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (lowerName.contains(QLatin1String(p))) return true;
    return false;
}

// An inch has 1440 twips, so 96 dots per inch give 15 twips per pixel and 120 give 12. With no
// screen or a resolution of zero, 96 is used, which keeps the divisions by this result valid.
double twipsPerPixel(const QWidget* w) {
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

// Whole selection (or the caret's character format) has the property.
template <typename Pred>
bool selectionAll(QTextEdit* box, Pred pred) {
    QTextCursor c = box->textCursor();
    // With a bare caret the format that the next typed character would get decides.
    if (!c.hasSelection()) return pred(box->currentCharFormat());
    const int start = c.selectionStart(), end = c.selectionEnd();
    QTextDocument* doc = box->document();
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            // Blocks are walked whole, so fragments outside the selection must be passed over. For
            // a selection from 10 to 20, a fragment covering 5 to 10 ends where the selection
            // starts and is skipped, as is one that begins at 20.
            if (f.position() + f.length() <= start || f.position() >= end) continue;
            if (!pred(f.charFormat())) return false;
        }
    }
    // Reached when no overlapping fragment failed the test. A selection of empty lines has no
    // fragments and so also counts as having the property.
    return true;
}

}  // namespace

// While true, an accepted close ends the whole program through endProgram; set to false, closing
// takes away just this window.
bool frmMain::quitOnClose = true;

frmMain* frmMain::instance() { return theMainWindow; }
frmMain* mainWindow() { return theMainWindow; }

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    // Both registrations come before the rest because a document window opened further down
    // already reaches back through windowaccess when its caret moves.
    theMainWindow = this;
    windowaccess::setMainWindow(this);
    setObjectName("frmMain");
    setWindowIcon(programIcon());
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setBackground(QColor(171, 171, 171));
    setCentralWidget(mdi_);
    // The viewport, not the area itself, is watched: its size is the room the children really
    // have, and eventFilter lays out the start-up windows again when it changes.
    mdi_->viewport()->installEventFilter(this);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // A null w means that no child is active any more. The previous one is kept, so that
        // activeChild can still name a target for menu commands.
        if (w) lastActiveChild_ = w;
        updateFormatButtons();
    });
    buildMenus();
    buildToolBar();
    statusPanel_ = new QLabel("Status", this);
    statusPanel_->setMinimumWidth(200);
    statusBar()->addWidget(statusPanel_, 1);
    new shell::CommandStartWatch(this, [this] { statusPanel_->clear(); });

    // Unsaved input parameters are offered for saving before the program ends.
    addCloseGuard([] {
        if (!CFinputForm::exists()) return true;
        CFinputForm* input = CFinputForm::instance();
        // Any other tag means there is nothing to ask about. Answering No also ends in the final
        // return true, and the edits are dropped.
        if (input->Tag() != "edit") return true;
        const platform::Answer a = platform::msgBox(
            "Save the changed input parameters before closing Tessalin?",
            platform::Buttons::YesNoCancel, platform::Icon::Question, "Input Parameters");
        if (a == platform::Answer::Cancel) return false;
        if (a == platform::Answer::Yes) {
            // A cancelled or failed save keeps the program running with the edits.
            if (!input->form2savetext_click()) return false;
        }
        return true;
    });

    // Load step.
    setWindowTitle(QString::fromStdString(product::nameAndVersion()));
    // Must follow buildToolBar, because the first-start size is taken partly from the toolbar's
    // size hint.
    restorePlacement();
    getMRUsettings();
    QString name = QString::fromStdString(shell::commandLineFile());
    if (name.isEmpty()) return;
    // isFile() is false for folders and pipes too, so exists() is asked as well: a name is retried
    // in the program's folder just when nothing at all is found under it. "demo.gen" then becomes
    // the program's folder plus "/demo.gen".
    if (!QFileInfo(name).isFile() && !QFileInfo(name).exists()) name = shell::programFolder() + "/" + name;
    // A folder, a named pipe or a device named on the command line is never opened: it is
    // said so, and the windows open as without a name.
    if (QFileInfo(name).exists() && !QFileInfo(name).isFile()) {
        platform::msgBox(core::fileReadProblem(name.toStdString(), "file"), platform::Buttons::OK,
                         platform::Icon::Exclamation, "Tessalin");
        return;
    }
    if (QFileInfo(name).isFile() && shell::namesStartupDocument(name.toStdString())) {
        if (frmDocument* d = LoadNewDoc(name)) {
            d->setWindowTitle(name);
            // Remembered for placeStartUpWindows, which puts this window to the right of the Log
            // Book. Its placed rectangle is still null, so it counts as not yet laid out.
            startUpDoc_.window = d;
        }
    }
}

frmMain::~frmMain() {
    // The global pointers are cleared just when they still name this window; another one
    // registered since then stays registered.
    if (theMainWindow == this) theMainWindow = nullptr;
    if (windowaccess::mainWindow() == this) windowaccess::setMainWindow(nullptr);
    // The child windows close after this object's members are gone: no more signals here.
    teardown::detachChildSignals(this);
}

// ---------------------------------------------------------------- menus and toolbar

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu("&File");
    fileMenu_->addAction("&New", QKeySequence("Ctrl+N"), this, &frmMain::mnuFileNew_Click);
    fileMenu_->addAction("&Open...", QKeySequence("Ctrl+O"), this, &frmMain::mnuFileOpen_Click);
    fileMenu_->addAction("&Close", this, &frmMain::mnuFileClose_Click);
    fileMenu_->addSeparator();
    fileMenu_->addAction("&Save", this, &frmMain::mnuFileSave_Click);
    fileMenu_->addAction("Save &As...", this, &frmMain::mnuFileSaveAs_Click);
    fileMenu_->addSeparator();
    fileMenu_->addAction("Page Set&up...", this, &frmMain::mnuFilePageSetup_Click);
    fileMenu_->addAction("&Print...", this, &frmMain::mnuFilePrint_Click);
    // Recent files are inserted in front of Exit, so they appear between this separator and Exit.
    mruSeparator_ = fileMenu_->addSeparator();
    actExit_ = fileMenu_->addAction("E&xit", this, &frmMain::mnuFileExit_Click);

    editMenu_ = bar->addMenu("&Edit");
    editMenu_->addAction("&Undo", this, &frmMain::mnuEditUndo_Click);
    editMenu_->addSeparator();
    // The key is plain caption text, not a registered shortcut; the text box with the focus
    // handles Ctrl-X itself. The same holds for Copy and Paste below.
    actCut_ = editMenu_->addAction("Cu&t  (Ctrl-X)", this, &frmMain::mnuEditCut_Click);
    editMenu_->addAction("Clear &Log Book", this, &frmMain::mnuEditclearlogbook_Click);
    actRecover_ = editMenu_->addAction("&Recover old Log Book", this, &frmMain::mnuEditrecoverlogbook_Click);
    // Stays disabled until mnuEditclearlogbook_Click has saved a Log Book that can be recovered.
    actRecover_->setEnabled(false);
    actCopy_ = editMenu_->addAction("&Copy (Ctrl-C)", this, &frmMain::mnuEditCopy_Click);
    actPaste_ = editMenu_->addAction("&Paste  (Ctrl-V)", this, &frmMain::mnuEditPaste_Click);
    connect(editMenu_, &QMenu::aboutToShow, this, &frmMain::mnuedit_Click);

    viewMenu_ = bar->addMenu("&View");
    actViewToolbar_ = viewMenu_->addAction("&Toolbar", this, &frmMain::mnuViewToolbar_Click);
    actViewToolbar_->setCheckable(true);
    actViewToolbar_->setChecked(true);
    actViewStatusBar_ = viewMenu_->addAction("Status &Bar", this, &frmMain::mnuViewStatusBar_Click);
    actViewStatusBar_->setCheckable(true);
    actViewStatusBar_->setChecked(true);
    viewMenu_->addSeparator();
    viewMenu_->addAction("&Fonts", this, &frmMain::mnuviewfonts_Click);
    viewMenu_->addAction("Calculations with &Options", this, &frmMain::mnuViewOptions_Click);
    viewMenu_->addAction("Show &Input Parameters Window", this, &frmMain::mnuviewinput_Click);
    actViewLogBook_ = viewMenu_->addAction("&Log Book", this, &frmMain::mnuviewlogbook_Click);

    runMenu_ = bar->addMenu("&Run");
    runLaunchSep_ = runMenu_->addSeparator();
    runMenu_->addAction("Fi&le Manager (home folder)", this, &frmMain::mnurunwinapp_Click);
    runMenu_->addAction("&Terminal", this, &frmMain::mnurundos_Click);

    windowMenu_ = bar->addMenu("&Window");
    windowMenu_->addAction("&New Window", this, &frmMain::mnuWindowNewWindow_Click);
    windowMenu_->addSeparator();
    windowMenu_->addAction("&Cascade", this, &frmMain::mnuWindowCascade_Click);
    windowMenu_->addAction("Tile &Horizontal", this, &frmMain::mnuWindowTileHorizontal_Click);
    windowMenu_->addAction("Tile &Vertical", this, &frmMain::mnuWindowTileVertical_Click);
    windowMenu_->addAction("&Arrange Icons", this, &frmMain::mnuWindowArrangeIcons_Click);
    windowListSeparator_ = windowMenu_->addSeparator();
    windowListSeparator_->setVisible(false);
    // The list of open windows is rebuilt each time the menu opens, so nothing has to keep it up
    // to date when windows come, go or change their captions.
    connect(windowMenu_, &QMenu::aboutToShow, this, &frmMain::refreshWindowList);

    helpMenu_ = bar->addMenu("&Help");
    helpMenu_->addAction("Help &Manual", this, &frmMain::mnuhelpmanual_Click);
    helpMenu_->addAction("&Help on this window", QKeySequence(Qt::Key_F1), this, &frmMain::mnuhelpwin_Click);
    helpMenu_->addSeparator();
    helpMenu_->addAction("&About ", this, &frmMain::mnuhelpabout_Click);
}

// Places an item by the position of its caption in kViewOrder, so other windows can register in
// any order. The caption must match exactly, ampersand included. "Show Fitting &Window" ranks 4;
// the first item ranking higher is "Show &Input Parameters Window" with 6, and the new item goes
// in front of it.
QAction* frmMain::addViewCommand(const QString& caption, std::function<void()> command) {
    auto rank = [](const QString& c) {
        for (int i = 0; i < static_cast<int>(std::size(kViewOrder)); ++i)
            if (c == QLatin1String(kViewOrder[i])) return i;
        return static_cast<int>(std::size(kViewOrder)) - 1;  // before "&Log Book"
    };
    const int r = rank(caption);
    QAction* before = actViewLogBook_;
    const QList<QAction*> acts = viewMenu_->actions();
    for (QAction* a : acts) {
        // A separator's empty text would get the rank of an unknown caption, 8, and be taken for
        // the insertion point: the item for the fitting window would then land above Fonts.
        if (a->isSeparator()) continue;
        // An unknown caption shares rank 8 with the Log Book, and the second condition puts it in
        // front of that item. For other equal ranks the search goes on, so the later item follows
        // the earlier one.
        if (rank(a->text()) > r || (rank(a->text()) == r && a == actViewLogBook_)) {
            before = a;
            break;
        }
    }
    QAction* act = new QAction(caption, viewMenu_);
    connect(act, &QAction::triggered, this, [command] {
        // An empty function is accepted and leaves a menu item that does nothing.
        if (command) command();
    });
    viewMenu_->insertAction(before, act);
    return act;
}

void frmMain::buildToolBar() {
    toolBar_ = addToolBar("Toolbar");
    toolBar_->setObjectName("tbToolBar");
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    struct Button { const char* key; const char* tip; };
    const std::vector<std::vector<Button>> groups = {
        {{"New", "New"}, {"Open", "Open"}, {"Save", "Save"}, {"Print", "Print"}},
        {{"Cut", "Cut"}, {"Copy", "Copy"}, {"Paste", "Paste"}},
        {{"Bold", "Bold"}, {"Italic", "Italic"}, {"Underline", "Underline"}},
        {{"Align Left", "Align Left"}, {"Center", "Center"}, {"Align Right", "Align Right"}},
        {{"Forward", "Calculations with Options"},
         {"Delete", "Close Window or Stop Ultimate Fit"},
         {"Find", "State Properties & Statevector Window"},
         {"Macro", "Show Fitting Window"},
         {"Properties", "Input Parameters Window"},
         {"View Details", "Log Book"},
         {"Help What's This1", "Help What's This"},
         {"Help", "Help"}}};
    // Exclusive: checking one of the three alignment buttons releases the other two.
    auto* alignGroup = new QActionGroup(this);
    alignGroup->setExclusive(true);
    bool first = true;
    for (const auto& g : groups) {
        if (!first) toolBar_->addSeparator();
        first = false;
        for (const Button& b : g) {
            // One key serves as icon name, object name, map key and the argument of
            // tbToolBar_ButtonClick. Renaming a button means changing it in the comparisons there,
            // and in the calls to toolButton and setToolAction as well.
            const QString key = b.key;
            QAction* a = toolBar_->addAction(toolIcon(key), QString(b.tip));
            a->setToolTip(b.tip);
            a->setObjectName(key);
            a->setData(key);
            toolButtons_[key] = a;
            if (key == "Bold" || key == "Italic" || key == "Underline") a->setCheckable(true);
            if (key == "Align Left" || key == "Center" || key == "Align Right") {
                a->setCheckable(true);
                alignGroup->addAction(a);
            }
            if (key == "Help What's This1") a->setVisible(false);
            // Windows built elsewhere bind these (setToolAction).
            if (key == "Forward" || key == "Find" || key == "Macro") a->setEnabled(false);
            // The key is captured by value, because the loop's own copy is gone by the time the
            // button is clicked.
            connect(a, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
        }
    }
    // An exclusive group starts with nothing checked; left is also what updateFormatButtons shows
    // when there is no text box.
    toolButtons_["Align Left"]->setChecked(true);
}

QAction* frmMain::toolButton(const QString& key) const {
    // find() is used because indexing the map would insert an empty entry for an unknown key, and
    // cannot be done in a const method. The caller gets null for such a key.
    auto it = toolButtons_.find(key);
    return it == toolButtons_.end() ? nullptr : it->second;
}

// A second call with the same key replaces the first action. tbToolBar_ButtonClick looks up stored
// actions for "Forward", "Find" and "Macro"; the other keys have fixed handlers there.
void frmMain::setToolAction(const QString& key, std::function<void()> action) {
    toolActions_[key] = std::move(action);
    if (QAction* a = toolButton(key)) a->setEnabled(true);
}

void frmMain::setStatusText(const QString& text) { statusPanel_->setText(text); }
QString frmMain::statusText() const { return statusPanel_->text(); }

// ---------------------------------------------------------------- child windows

QMdiSubWindow* frmMain::activeChild() const {
    QMdiSubWindow* w = mdi_->currentSubWindow();
    // The remembered child stands in when the area names no current one. It must still be in the
    // area's list, so a window that has been closed or taken out is not returned.
    if (!w && lastActiveChild_ && mdi_->subWindowList().contains(lastActiveChild_.data())) w = lastActiveChild_;
    // A hidden child, such as a Log Book put away with the toolbar's Delete button, is no target
    // for commands.
    if (w && !w->isVisible()) return nullptr;
    return w;
}

QTextEdit* frmMain::activeBox() const { return boxOf(activeChild()); }

// Ends in one of three ways: the window already showing the file, a new window, or null after a
// message when the file is refused. With an empty path it always makes a window, which callers
// such as mnuFileMRU_Click rely on when they use the result unchecked.
frmDocument* frmMain::LoadNewDoc(const QString& newFile) {
    // A file already shown (and not edited there) is reloaded in its window and raised.
    if (!newFile.isEmpty() && !newFile.contains(".xls") && QFileInfo(newFile).isFile()) {
        // Canonical paths have links and ".." resolved, so "/data/old/../a.gen" finds the window
        // captioned "/data/a.gen".
        const QString wanted = QFileInfo(newFile).canonicalFilePath();
        for (QMdiSubWindow* w : mdi_->subWindowList()) {
            auto* d = qobject_cast<frmDocument*>(w);
            // A window with unsaved edits is passed over because reloading would discard them; the
            // file then opens in a second window.
            if (!d || d->isModified() || !d->showsFile()) continue;
            if (QFileInfo(d->windowTitle()).canonicalFilePath() != wanted) continue;
            if (!d->loadFile(newFile)) break;   // unreadable now: a new window says so below
            d->show();
            if (d->isMinimized()) d->showNormal();
            mdi_->setActiveSubWindow(d);
            d->raise();
            sayWhenRunOutputsDiffer(newFile);
            return d;
        }
    }
    // Counted for each new window, also for those that end up captioned with a path, so the
    // "Document n" numbers can have gaps.
    const int n = ++docCounter_;
    auto* doc = new frmDocument();
    mdi_->addSubWindow(doc);
    if (newFile.contains(".xls")) {
        // A workbook is not shown as text: the desktop's spreadsheet program opens it.
        doc->setWindowTitle("Document " + QString::number(n));
        QString err;
        launcher::openWithDesktop(newFile, &err);
    } else {
        doc->setWindowTitle("Document " + QString::number(n));
        if (!newFile.isEmpty()) {
            // A file that is not shown gets no window: an empty one under its name would save
            // nothing over it.
            // A file that is not shown for its size, or a pipe or a device, gets no window: an
            // empty one under its name would save nothing over it. A file that cannot be read
            // otherwise leaves its window empty, without a word.
            QString error;
            bool overBound = false;
            if (!doc->loadFile(newFile, &error, &overBound) &&
                (overBound || !core::notRegularFileKind(newFile.toStdString()).empty())) {
                // Closing also schedules the window's deletion (WA_DeleteOnClose), so doc must not
                // be used after this call.
                doc->closeWithoutAsking();
                sayFileNotShown(newFile, error, overBound);
                return nullptr;
            }
            doc->setWindowTitle(newFile);
        }
    }
    doc->show();
    doc->Form_Load();
    // The order matters: the size is set first, because keepInsideArea works out the furthest
    // allowed position from the size the window has at that moment.
    doc->resize(width() / 2, height() / 2);
    keepInsideArea(doc);
    mdi_->setActiveSubWindow(doc);
    doc->widget()->setFocus();
    if (!newFile.contains(".xls")) sayWhenRunOutputsDiffer(newFile);
    return doc;
}

// A document window opens wholly inside the area that shows it (its frame and close button
// seen): no larger than the area, moved back from where the cascade of earlier windows put it.
void frmMain::keepInsideArea(QMdiSubWindow* w) {
    const QSize area = mdi_->viewport()->size();
    if (!w || area.width() <= 0 || area.height() <= 0) return;
    // Limiting the size first keeps the upper bounds below from going negative, which std::clamp
    // does not allow. In an area of 800 by 600, a window of 500 by 300 at 400, 350 has upper
    // bounds of 300 and 300 and moves to 300, 300.
    const QSize s = w->size().boundedTo(area);
    const int x = std::clamp(w->x(), 0, area.width() - s.width());
    const int y = std::clamp(w->y(), 0, area.height() - s.height());
    w->setGeometry(x, y, s.width(), s.height());
}

// A start-up window is laid out automatically until somebody moves or resizes it: its geometry
// then differs from the rectangle last given to it. A null rectangle means it has not been placed
// yet, and also follows.
bool frmMain::StartUpWindow::follows() const { return window && (placed.isNull() || window->geometry() == placed); }

void frmMain::layOutStartUpWindows(QMdiSubWindow* book) {
    // Clearing both placed rectangles makes the windows follow again, even if they were moved
    // before.
    startUpBook_ = {book, QRect()};
    if (startUpDoc_.window) startUpDoc_.placed = QRect();
    placeStartUpWindows();
}

namespace {

// The width a document window needs to show its longest line: the text, the box's frame and
// vertical scroll bar, and the window's own frame.
int widthOfLines(frmDocument* doc) {
    QTextEdit* box = doc->rtfText();
    const QFontMetrics fm(box->document()->defaultFont());
    int widest = 0;
    // Each block is one line on the screen, because document windows do not wrap. Widths are
    // measured in the default font, so formatting of single characters is not taken into account.
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
        widest = std::max(widest, fm.horizontalAdvance(b.text()));
    // With a widest line of 600 pixels, a margin of 4, a box frame of 1 and a scroll bar of 16
    // this gives 600 + 8 + 2 + 16 = 626.
    const int text = widest + 2 * static_cast<int>(std::ceil(box->document()->documentMargin())) + 2 * box->frameWidth() +
                     box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    // The difference can be too small before the window has been laid out, so the style's frame
    // width, taken twice, serves as the lower limit below.
    const int frame = doc->width() - doc->widget()->width();
    return text + std::max(frame, 2 * doc->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, doc)) + 2;
}

}  // namespace

void frmMain::placeStartUpWindows() {
    const QSize area = mdi_->viewport()->size();
    // Placing a child can show or hide the area's scroll bars, which resizes the viewport and
    // leads back here through eventFilter. The flag stops that inner call.
    if (placingStartUp_ || area.width() <= 0 || area.height() <= 0) return;
    const bool book = startUpBook_.follows(), doc = startUpDoc_.follows();
    if (!book && !doc) return;
    placingStartUp_ = true;
    constexpr int kBookWidth = 420;   // the Log Book's banner line whole
    auto* document = qobject_cast<frmDocument*>(startUpDoc_.window.data());
    // The document takes the width of its lines from the right, leaving the Log Book its banner
    // (or a third of a narrower area); the Log Book takes the rest, or without a document the
    // left three fifths.
    int docWidth = 0;
    if (document && document->isVisible())
        docWidth = std::min(widthOfLines(document), std::max(area.width() - kBookWidth, area.width() / 3));
    // In an area 1200 wide with lines needing 700, the document may take up to max(780, 400) =
    // 780, so it gets its 700 and the Log Book 500. In an area 500 wide the limit is max(80, 166)
    // = 166, which leaves 334. Without a document, a width of 1000 gives the Log Book 600.
    const int bookWidth = docWidth > 0 ? area.width() - docWidth
                                       : std::min(area.width(), std::max(area.width() * 3 / 5, kBookWidth));
    if (book) {
        startUpBook_.window->setGeometry(0, 0, bookWidth, area.height());
        // The geometry is read back instead of storing the one asked for, since the window may
        // have applied its own size limits. follows() would otherwise take the difference for a
        // move by the user.
        startUpBook_.placed = startUpBook_.window->geometry();
    }
    if (doc && docWidth > 0) {
        startUpDoc_.window->setGeometry(area.width() - docWidth, 0, docWidth, area.height());
        startUpDoc_.placed = startUpDoc_.window->geometry();
    }
    placingStartUp_ = false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; it still goes on to the base class and to the viewport itself.
    if (watched == mdi_->viewport() && event->type() == QEvent::Resize) placeStartUpWindows();
    return QMainWindow::eventFilter(watched, event);
}

// Loads a text-like file into the target's box, or into a new document when target is null; other
// files go to the picture opener or the desktop. False means that nothing was opened.
bool frmMain::openInWindow(const QString& fileName, QMdiSubWindow* target) {
    const QString lower = fileName.toLower();
    // The first list wins, so "scan.txt.png" is loaded as text. A name matching neither list, such
    // as "values.dat", is text as well, because the second test is negated.
    if (containsAny(lower, {".txt", ".rft", ".eng", ".gen", ".val", ".lab", ".ruv", ".outbkq",
                            ".ev", ".par"}) ||
        !containsAny(lower, {".bmp", ".jpg", ".jpeg", ".png", ".xls", ".doc", ".ppt"})) {
        frmDocument* made = target ? nullptr : LoadNewDoc();
        if (made) target = made;
        QTextEdit* box = boxOf(target);
        if (!box) return false;
        QString err;
        bool overBound = false;
        if (!rtf::loadTextOrRtfFile(fileName, *box->document(), nullptr, &err, &overBound)) {
            // A window made for the file goes again; one that was there keeps what it showed.
            if (made) made->closeWithoutAsking();
            sayFileNotShown(fileName, err, overBound);
            return false;
        }
        box->document()->setModified(false);
        // Set after a successful load, because the caption is what later names the file for
        // reloading and saving.
        target->setWindowTitle(fileName);
        sayWhenRunOutputsDiffer(fileName);
        return true;
    }
    QString err;
    if (containsAny(lower, {".bmp", ".jpg", ".jpeg", ".png"})) {
        // Without a registered opener, pictures fall through to the desktop call below.
        if (pictureOpener_) {
            pictureOpener_(fileName);
            return true;
        }
    }
    // Office documents and pictures open in the desktop's own application.
    if (!launcher::openWithDesktop(fileName, &err)) {
        platform::msgBox(err.toStdString(), platform::Buttons::OK, platform::Icon::None,
                         "Error in Openning File");
        return false;
    }
    return true;
}

QString frmMain::userProposal(const QString& name) {
    // A bare name (the Log Book's) has no folder of its own: it goes into the last folder.
    const QString named = !name.isEmpty() && QFileInfo(name).isRelative()
                              ? QString::fromStdString(shell::lastUserFolder()) + "/" + name
                              : name;
    // An empty name is passed on as it is, so the shell function alone settles what is proposed
    // then.
    return QString::fromStdString(shell::proposedUserPath(named.toStdString()));
}

void frmMain::mnuFileNew_Click() { LoadNewDoc(); }

void frmMain::mnuFileOpen_Click() {
    // The dialog's last file, kept out of the program's folder (the folder last chosen at first);
    // a file that is not there, only its folder.
    QString proposed = userProposal(lastDialogFile_);
    if (!QFileInfo::exists(proposed)) proposed = QFileInfo(proposed).absolutePath();
    const QString name = qtdialogs::dialogs().openFile(this, "Open", qtdialogs::qtFilter(kOpenFilter), proposed);
    if (name.isEmpty()) return;
    // Remembered before the checks below, so the next dialog starts at this file even when it
    // turns out not to be shown.
    lastDialogFile_ = name;
    const QString lower = name.toLower();
    // The same two lists as in openInWindow, and they have to stay the same. If this one called a
    // file text and the other did not, an unused document window would be made for it or the
    // active one passed without need.
    const bool asText = containsAny(lower, {".txt", ".rft", ".eng", ".gen", ".val", ".lab", ".ruv",
                                            ".outbkq", ".ev", ".par"}) ||
                        !containsAny(lower, {".bmp", ".jpg", ".jpeg", ".png", ".xls", ".doc", ".ppt"});
    // A named pipe or a device is never opened: it is said so, and no window changes.
    if (!core::notRegularFileKind(name.toStdString()).empty()) {
        platform::msgBox(core::fileReadProblem(name.toStdString(), "file"), platform::Buttons::OK, platform::Icon::None,
                         "Error in Openning File");
        return;
    }
    QMdiSubWindow* target = nullptr;
    frmDocument* made = nullptr;
    if (asText) {
        QMdiSubWindow* active = activeChild();
        // The Log Book is never replaced: a new document window takes the file.
        if (!active || active == Display::instance()) target = made = LoadNewDoc();
        else target = active;
    }
    if (!QFileInfo(name).isFile()) return;
    // A window made for a file that is not shown goes again (the message says why).
    if (!openInWindow(name, target) && made) made->closeWithoutAsking();
}

void frmMain::mnuFileClose_Click() {
    QMdiSubWindow* w = activeChild();
    // close() passes through the child's own closeEvent, so a document with unsaved edits asks
    // first.
    if (w) w->close();
}

// Returns true just when the file has been written. frmDocument::closeEvent and
// confirmUnsavedDocuments depend on this: they take false, whether from a cancelled dialog or a
// failed write, as a reason to keep the window. Save and Save As both show the file dialog; saveAs
// decides the message titles, the change of caption and what happens to the recent files after a
// failure.
bool frmMain::saveDocument(QMdiSubWindow* w, bool saveAs) {
    if (!w) return false;
    QTextEdit* box = boxOf(w);
    if (!box) return false;
    const QString caption = w->windowTitle();
    // The caption (the window's file), else the dialog's last file, kept out of the program's
    // folder. The Log Book, whose caption names no file, is proposed as rich text, the form it
    // is kept in.
    QString proposed = caption.left(8) != "Document" ? caption : lastDialogFile_;
    if (qobject_cast<Display*>(w) && QFileInfo(proposed).suffix().isEmpty()) proposed += ".rtf";
    proposed = userProposal(proposed);
    // A name typed without an extension gets the chosen filter's, which then decides the form.
    const std::vector<std::string> exts{"", ".gen", ".eng", ".ev", ".rtf", ".txt"};
    const QString name = qtdialogs::nameForChosenFilter(
        qtdialogs::dialogs().saveFile(this, saveAs ? "Save As" : "Save", qtdialogs::qtFilter(kSaveFilter), proposed,
                                      qtdialogs::filterShowing(proposed, exts)),
        exts);
    // An empty name means that the dialog was cancelled; the modified flag and the caption stay as
    // they were.
    if (name.isEmpty()) return false;
    lastDialogFile_ = name;
    QString err;
    // Decided from the completed name: "result" saved under the Rich Text filter comes back as
    // "result.rtf" and is written as rich text.
    const bool asRtf = name.right(4).toLower() == ".rtf";
    const bool ok = asRtf ? rtf::saveRtfFile(*box->document(), name, &err)
                          : rtf::savePlainFile(*box->document(), name, &err);
    if (!ok) {
        platform::msgBox((err.isEmpty() ? QString("Cannot write ") + name : err).toStdString(),
                         platform::Buttons::OK, platform::Icon::None,
                         saveAs ? "Error in Saving File" : "Error in Saving");
        if (saveAs) return false;
        saveMRU(name);  // an older file of that name still enters the list
        return false;
    }
    box->document()->setModified(false);
    // The caption changes only after the file was written; a Log Book keeps its own.
    if (saveAs && !qobject_cast<Display*>(w)) w->setWindowTitle(name);
    saveMRU(name);
    return true;
}

void frmMain::mnuFileSave_Click() { saveDocument(activeChild(), false); }
void frmMain::mnuFileSaveAs_Click() { saveDocument(activeChild(), true); }

void frmMain::mnuFilePageSetup_Click() {
    // Works on the same shared printer that mnuFilePrint_Click prints with, which is how the page
    // settings reach the printout.
    qtdialogs::dialogs().pageSetup(this, "Page Setup", qtdialogs::sharedPrinter());
}

void frmMain::mnuFilePrint_Click() {
    QTextEdit* box = activeBox();
    if (!box) return;
    QPrinter& printer = qtdialogs::sharedPrinter();
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(this, "Print", printer, box->textCursor().hasSelection());
    if (!job) return;
    if (!printing::printTextBox(box, printer))
        platform::msgBox("The printer reported an error.", platform::Buttons::OK, platform::Icon::None,
                         "Error in Printing");
}

// Goes through closeEvent, so leaving by the menu asks the same questions as closing the window.
void frmMain::mnuFileExit_Click() { close(); }

// ---------------------------------------------------------------- edit

void frmMain::mnuedit_Click() {
    // The handlers of Cut, Copy and Paste disable their own item when used; opening the menu makes
    // the three available again.
    actCut_->setEnabled(true);
    actCopy_->setEnabled(true);
    actPaste_->setEnabled(true);
}

namespace {
QTextEdit* focusedBox(frmMain* m) {
    // A focused text box wins even when it belongs to another window of the program. The active
    // child is used when the focus is on something else, or on nothing.
    if (auto* t = qobject_cast<QTextEdit*>(QApplication::focusWidget())) return t;
    return m->activeBox();
}
}  // namespace

void frmMain::mnuEditUndo_Click() {
    if (QTextEdit* t = focusedBox(this)) t->undo();
}

void frmMain::mnuEditCut_Click() {
    actCut_->setEnabled(false);
    if (QTextEdit* t = focusedBox(this)) t->cut();
}

void frmMain::mnuEditCopy_Click() {
    actCopy_->setEnabled(false);
    if (QTextEdit* t = focusedBox(this)) t->copy();
}

void frmMain::mnuEditPaste_Click() {
    actPaste_->setEnabled(false);
    if (QTextEdit* t = focusedBox(this)) t->paste();
}

void frmMain::mnuEditclearlogbook_Click() {
    // The order protects the text: an older saved book is renamed out of the way, the present one
    // is written, and the window is cleared last. Each failure on the way returns with the content
    // still shown.
    Display* book = Display::instance();
    book->show();
    mdi_->setActiveSubWindow(book);
    const QString path = Display::savedLogBookPath();
    if (path.isEmpty()) {
        platform::msgBox("The Log Book has no folder to be saved in (the last folder is shared with other users, and "
                         "there is no data folder of this user's own); it has not been cleared.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Clear Log Book");
        return;
    }
    const platform::Answer a = platform::msgBox(
        "Save the Log Book to " + path.toStdString() +
            " and clear it? An older saved Log Book is kept as a numbered copy.",
        platform::Buttons::YesNoCancel, platform::Icon::Question, "Clear Log Book");
    if (a != platform::Answer::Yes) return;
    // Keep the previous saved Log Book: ~Logbook.rtf becomes ~Logbook1.rtf, ~Logbook2.rtf, ...
    if (QFileInfo(path).isFile()) {
        const QString dir = QFileInfo(path).absolutePath();
        // With ~Logbook1.rtf and ~Logbook2.rtf present, the loop stops at 3, the first free
        // number.
        int k = 1;
        while (QFileInfo::exists(dir + QString("/~Logbook%1.rtf").arg(k))) ++k;
        // Has to succeed before saveRtf writes to the same path, or the older book would be lost.
        if (!QFile::rename(path, dir + QString("/~Logbook%1.rtf").arg(k))) {
            platform::msgBox("The saved Log Book " + path.toStdString() +
                                 " could not be kept as a copy; the Log Book has not been cleared.",
                             platform::Buttons::OK, platform::Icon::Exclamation, "Clear Log Book");
            return;
        }
    }
    QString err;
    if (!book->saveRtf(path, &err)) {
        platform::msgBox("The Log Book could not be saved to " + path.toStdString() + " (" +
                             err.toStdString() + "); it has not been cleared.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Clear Log Book");
        return;
    }
    // mnuEditrecoverlogbook_Click reads this path, so it is set before that menu item is enabled.
    Display::setLastSavedLogBookPath(path);
    actRecover_->setEnabled(true);
    book->rtfText()->clear();
    // Written after the clearing, so these lines become the head of the new book.
    linePRINT(shell::bannerLine("Tessalin Log Book cleared and re-started on ").toStdString());
    linePRINT(std::string(55, '#'));
    linePRINT(eigenSolverLibraryText());
}

void frmMain::mnuEditrecoverlogbook_Click() {
    // A second Display beside the running Log Book, which goes on receiving output.
    // WA_DeleteOnClose frees this one when it is closed.
    auto* old = new Display();
    old->setAttribute(Qt::WA_DeleteOnClose);
    mdi_->addSubWindow(old);
    old->show();
    mdi_->setActiveSubWindow(old);
    const QString path = Display::lastSavedLogBookPath();
    // With nothing saved, or the file gone, the new window stays open and empty.
    if (!QFileInfo(path).isFile()) return;
    QString error;
    bool overBound = false;
    if (!old->loadRtf(path, &error, &overBound)) {
        sayFileNotShown(path, error, overBound);
        return;
    }
    old->setWindowTitle("Old Log Book");
}

// ---------------------------------------------------------------- view

void frmMain::mnuViewToolbar_Click() { toolBar_->setVisible(actViewToolbar_->isChecked()); }
void frmMain::mnuViewStatusBar_Click() { statusBar()->setVisible(actViewStatusBar_->isChecked()); }

void frmMain::mnuviewfonts_Click() {
    QTextEdit* box = activeBox();
    if (!box) return;
    const QFont current = box->document()->defaultFont();
    const std::optional<QFont> chosen = qtdialogs::dialogs().font(this, "Fonts", current);
    if (!chosen) return;
    // Starts from the font in use and takes over just family and size, so a weight or slant picked
    // in the dialog has no effect here.
    QFont f = current;
    f.setFamily(chosen->family());
    // QFont reports -1 here when its size was set in pixels; the old point size is then kept.
    if (chosen->pointSizeF() > 0) f.setPointSizeF(chosen->pointSizeF());
    box->document()->setDefaultFont(f);
}

void frmMain::mnuviewlogbook_Click() {
    Display* book = Display::instance();
    // The Log Book is added to the area once; later calls find it there and merely show it again.
    if (!book->mdiArea()) mdi_->addSubWindow(book);
    book->show();
    mdi_->setActiveSubWindow(book);
}

void frmMain::mnuViewOptions_Click() {
    frmOptions* o = frmOptions::instance();
    if (!o) return;
    o->show();
    o->raise();
    o->activateWindow();
}

void frmMain::mnuviewinput_Click() {
    CFinputForm* f = CFinputForm::instance();
    if (!f) return;
    f->show();
    f->raise();
    f->activateWindow();
}

// ---------------------------------------------------------------- window

void frmMain::mnuWindowNewWindow_Click() { LoadNewDoc(); }
void frmMain::mnuWindowCascade_Click() { mdi_->cascadeSubWindows(); }

// Minimized and hidden windows are left out and keep their place. Three windows in an area 600
// high get 200 each, at 0, 200 and 400; the division drops a remainder, which stays free at the
// bottom.
void frmMain::mnuWindowTileHorizontal_Click() {
    QList<QMdiSubWindow*> ws;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->isVisible() && !w->isMinimized()) ws << w;
    if (ws.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int h = area.height() / ws.size();
    for (int i = 0; i < ws.size(); ++i) {
        // A maximized window has to be back in its normal state before the geometry below can
        // hold.
        ws[i]->showNormal();
        ws[i]->setGeometry(0, i * h, area.width(), h);
    }
}

// The same selection as in the horizontal case, but the width is divided: two windows in an area
// 1000 wide stand at 0 and 500, each of full height.
void frmMain::mnuWindowTileVertical_Click() {
    QList<QMdiSubWindow*> ws;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->isVisible() && !w->isMinimized()) ws << w;
    if (ws.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int wd = area.width() / ws.size();
    for (int i = 0; i < ws.size(); ++i) {
        ws[i]->showNormal();
        ws[i]->setGeometry(i * wd, 0, wd, area.height());
    }
}

void frmMain::mnuWindowArrangeIcons_Click() {
    const QRect area = mdi_->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->isVisible() || !w->isMinimized()) continue;
        const QSize s = w->size();
        // Minimized windows are set along the bottom edge, each starting where the one before it
        // ends: with widths of 160 they stand at 0, 160 and 320.
        w->move(x, area.height() - s.height());
        x += s.width();
    }
}

void frmMain::refreshWindowList() {
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        // Deletion waits for the event loop, so an action still busy with its own signal is not
        // destroyed under it.
        a->deleteLater();
    }
    windowListActions_.clear();
    int n = 0;
    QMdiSubWindow* current = activeChild();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->isVisible()) continue;
        ++n;
        QString title = w->windowTitle();
        // A single ampersand would be taken as a shortcut mark: "R&D.gen" has to become "R&&D.gen"
        // to be shown as it is.
        title.replace("&", "&&");
        // Numbers 1 to 9 get a shortcut key; from 10 on a single digit would no longer name one
        // window.
        QAction* a = windowMenu_->addAction(QString(n < 10 ? "&%1 %2" : "%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(w == current);
        connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        windowListActions_.push_back(a);
    }
    windowListSeparator_->setVisible(n > 0);
}

// ---------------------------------------------------------------- recent files

void frmMain::refreshMruMenu() {
    // The whole list is rebuilt, because each action carries its index into mru_, and adding a
    // file can shift the entries.
    for (QAction* a : mruActions_) {
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    mruActions_.clear();
    for (int i = 0; i < static_cast<int>(mru_.size()); ++i) {
        auto* a = new QAction(QString::fromStdString(mru_.caption(i)), fileMenu_);
        a->setData(QString::fromStdString(mru_.entries()[i]));
        a->setStatusTip(QString::fromStdString(mru_.entries()[i]));
        connect(a, &QAction::triggered, this, [this, i] { mnuFileMRU_Click(i); });
        // Inserting each one in front of Exit keeps the menu in the order of mru_.
        fileMenu_->insertAction(actExit_, a);
        mruActions_.push_back(a);
    }
}

void frmMain::getMRUsettings() {
    std::vector<std::string> values;
    for (int k = 0; k < RecentFiles::kMaxEntries; ++k)
        values.push_back(shell::getSetting("Files", "file" + std::to_string(k)));
    mru_.load(values);
    refreshMruMenu();
}

void frmMain::saveMRU(const QString& fname) {
    // A name under which no file exists is not listed; saveDocument can come here after a failed
    // write.
    if (!QFileInfo(fname).isFile()) return;
    mru_.add(fname.toStdString());
    refreshMruMenu();
}

void frmMain::saveMRUsettings() {
    // The loop reads kMaxEntries values, so values() must deliver at least that many. The keys
    // file0, file1 and so on are those that getMRUsettings reads.
    const std::vector<std::string> values = mru_.values();
    for (int k = 0; k < RecentFiles::kMaxEntries; ++k)
        shell::saveSetting("Files", "file" + std::to_string(k), values[k]);
}

void frmMain::mnuFileMRU_Click(int number) {
    // The number was fixed when the menu was built, so it is checked against the present list
    // before use.
    if (number < 0 || number >= static_cast<int>(mru_.size())) return;
    const QString path = QString::fromStdString(mru_.entries()[number]);
    if (!QFileInfo(path).isFile()) return;
    frmDocument* doc = LoadNewDoc();
    if (!doc->loadFile(path)) {
        platform::msgBox("Cannot read " + path.toStdString(), platform::Buttons::OK,
                         platform::Icon::None, "Error in Openning File");
        return;
    }
    doc->setWindowTitle(path);
}

// ---------------------------------------------------------------- placement

void frmMain::restorePlacement() {
    const char* keys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
    bool anyStored = false;
    // One stored value is enough to count as a later start; those missing are then filled from the
    // defaults below.
    for (const char* k : keys) anyStored = anyStored || !shell::getSetting("Settings", k, "").empty();
    if (!anyStored) {
        // First start: most of the screen, centred, so that the toolbar and the Log Book fit.
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        // At least as wide as the toolbar, never wider than the screen.
        const int w = std::min(a.width(), std::max(a.width() * 17 / 20, toolBar_->sizeHint().width() + 24));
        // On a free area of 1920 by 1080, 17/20 gives 1632 by 918, and the move below centres it
        // at 144, 81. This is the size with the frame; fitOuterSize takes the frame off.
        placedOuter_ = QSize(w, a.height() * 17 / 20);
        move(a.x() + (a.width() - placedOuter_.width()) / 2, a.y() + (a.height() - placedOuter_.height()) / 2);
        fitOuterSize();
        return;
    }
    // In twips, as the values are stored: at 15 twips per pixel, 1000 is 67 pixels and 6500 is
    // 433.
    const double defaults[] = {1000, 1000, 6500, 6500};
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const QString text = QString::fromStdString(
            shell::getSetting("Settings", keys[i], QString::number(defaults[i]).toStdString()));
        bool ok = false;
        const float f = text.trimmed().toFloat(&ok);
        // toFloat also accepts "inf" and "nan", which could not be rounded to a pixel position, so
        // the value must be finite as well.
        if (!ok || !std::isfinite(f)) {
            // A stored value that is not a number: its default is used, the rest still loads.
            platform::msgBox("Type mismatch - " + shell::commandLineFile(), platform::Buttons::OK,
                             platform::Icon::Information, "Main form load error");
            v[i] = defaults[i];
        } else {
            v[i] = f;
        }
    }
    const double t = twipsPerPixel(this);
    // Converts twips to pixels: at 15 per pixel, a stored width of 12000 becomes 800. The lower
    // limit of 1 keeps a zero or negative stored size from giving an empty window.
    QRect outer(static_cast<int>(std::lround(v[0] / t)), static_cast<int>(std::lround(v[1] / t)),
                std::max(1, static_cast<int>(std::lround(v[2] / t))), std::max(1, static_cast<int>(std::lround(v[3] / t))));
    // A place no longer wholly on a screen (a smaller or a missing monitor) is brought onto the
    // screen under its centre, or the primary one, at the largest size that fits there.
    const QScreen* on = QGuiApplication::screenAt(outer.center());
    if (!on) on = QGuiApplication::primaryScreen();
    if (on && !on->availableGeometry().contains(outer)) {
        const QRect a = on->availableGeometry();
        outer.setSize(outer.size().boundedTo(a.size()));
        // QRect::right() is the last column inside, hence the + 1. On a screen from 0 to 1919, a
        // window 800 wide stored at 1500 moves to 1919 + 1 - 800 = 1120. The size was cut to the
        // screen just before, so the clamp's upper bound cannot fall below its lower one.
        outer.moveLeft(std::clamp(outer.left(), a.left(), a.right() + 1 - outer.width()));
        outer.moveTop(std::clamp(outer.top(), a.top(), a.bottom() + 1 - outer.height()));
    }
    move(outer.topLeft());
    // Kept beyond this call, because showEvent fits the size again when the real frame is known.
    placedOuter_ = outer.size();
    fitOuterSize();
}

void frmMain::fitOuterSize() {
    // The stored size is the outer one, frame included; the frame is known once shown, until
    // then the one the window manager is expected to draw is taken.
    if (!placedOuter_.isValid()) return;
    // Zero while the window has no frame yet. With a frame adding 16 by 39, an outer size of 800
    // by 600 gives an inner size of 784 by 561.
    QSize extra = frameGeometry().size() - geometry().size();
    if (extra.isNull()) {
        const QMargins m = placement::frameMarginsOf(this);
        extra = QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    resize(std::max(1, placedOuter_.width() - extra.width()),
           std::max(1, placedOuter_.height() - extra.height()));
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again when the window is hidden and shown; fitting then would undo the
    // user's own resizing.
    if (placedOnce_) return;
    placedOnce_ = true;
    fitOuterSize();
    // Window managers that add the frame later: once more when it has arrived.
    QTimer::singleShot(250, this, [this] {
        if (!isMaximized() && !isMinimized()) fitOuterSize();
        // An invalid size makes later calls of fitOuterSize return at once, so from here on the
        // size belongs to the user.
        placedOuter_ = QSize();
    });
}

void frmMain::savePlacement() {
    // A minimized window has no useful place to store, so the values saved earlier stay in force.
    if (isMinimized()) return;
    const double t = twipsPerPixel(this);
    // The frame is included, matching the outer size that restorePlacement expects; storing the
    // inner size would make the window shrink by its frame at each start.
    const QRect r = frameGeometry();
    auto twips = [t](int px) { return std::to_string(std::lround(px * t)); };
    shell::saveSetting("Settings", "MainLeft", twips(r.left()));
    shell::saveSetting("Settings", "MainTop", twips(r.top()));
    shell::saveSetting("Settings", "MainWidth", twips(r.width()));
    shell::saveSetting("Settings", "MainHeight", twips(r.height()));
}

// ---------------------------------------------------------------- spreadsheet probe

void frmMain::checkExcel() {
    // No spreadsheet program is driven through automation: .xlsx workbooks are read and
    // written by the program itself.
    shell::spreadsheetApp = 0;
    shell::excelAvailable = -1;
    linePRINT("###Spreadsheet workbooks are read (.xlsx and old binary .xls) and written (.xlsx) by the program itself.");
}

// ---------------------------------------------------------------- help, About, launchers

void frmMain::mnuhelpmanual_Click() {
    // Set at each call, before showHelp, so the manual is looked up under the program's folder.
    shell::setHelpPath(shell::programFolder() + "/help");
    shell::showHelp(shell::kHelpManual);
}

void frmMain::mnuhelpwin_Click() {
    // The topic for when neither case below applies: no active child, an untitled document or
    // another kind of window.
    int id = shell::kHelpMainWindow;
    QMdiSubWindow* w = activeChild();
    if (w && w == Display::instance()) id = shell::kHelpLogBook;
    else if (auto* d = qobject_cast<frmDocument*>(w); d && d->showsFile()) id = shell::kHelpDocument;
    shell::showHelp(id);
}

void frmMain::mnuhelpabout_Click() {
    frmAbout box(this);
    qtdialogs::showModal(box);
}

void frmMain::mnurundos_Click() {
    QString err;
    if (!launcher::startTerminal(&err))
        platform::msgBox(err.toStdString(), platform::Buttons::OK, platform::Icon::None,
                         "Error in Terminal");
}

void frmMain::mnurunwinapp_Click() {
    // The desktop's file manager on the home folder.
    QString err;
    if (!launcher::openWithDesktop(QDir::homePath(), &err))
        platform::msgBox(err.toStdString(), platform::Buttons::OK, platform::Icon::None,
                         "Error in File Manager");
}

// ---------------------------------------------------------------- toolbar

void frmMain::updateFormatButtons() {
    // Sets the buttons from the text at the caret or in the selection. setChecked() does not emit
    // triggered, so this cannot start tbToolBar_ButtonClick and change the text.
    QTextEdit* box = activeBox();
    const bool on = box != nullptr;
    auto set = [this](const char* key, bool v) {
        if (QAction* a = toolButton(key)) a->setChecked(v);
    };
    set("Bold", on && selectionAll(box, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; }));
    set("Italic", on && selectionAll(box, [](const QTextCharFormat& f) { return f.fontItalic(); }));
    set("Underline", on && selectionAll(box, [](const QTextCharFormat& f) { return f.fontUnderline(); }));
    // Without a box the buttons show left. Justified text is neither centred nor right-aligned, so
    // it shows as left as well.
    const Qt::Alignment a = on ? box->alignment() & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    set("Align Left", !(a & (Qt::AlignHCenter | Qt::AlignRight)));
    set("Center", (a & Qt::AlignHCenter) != 0);
    set("Align Right", (a & Qt::AlignRight) != 0);
}

void frmMain::tbToolBar_ButtonClick(const QString& key) {
    QTextEdit* box = activeBox();
    auto format = [&](auto pred, auto apply) {
        if (!box) return;
        // Half-bold text is not bold throughout, so the first click makes all of it bold and the
        // second makes it normal.
        const bool all = selectionAll(box, pred);
        // Carries just the one property being switched; merging it leaves the other formatting of
        // the text as it is.
        QTextCharFormat f;
        apply(f, !all);
        QTextCursor c = box->textCursor();
        if (c.hasSelection()) c.mergeCharFormat(f);
        // Also needed without a selection: it sets the format for what is typed next at the caret.
        box->mergeCurrentCharFormat(f);
    };
    if (key == "New") mnuFileNew_Click();
    else if (key == "Open") mnuFileOpen_Click();
    else if (key == "Save") mnuFileSave_Click();
    else if (key == "Print") mnuFilePrint_Click();
    else if (key == "Cut") mnuEditCut_Click();
    else if (key == "Copy") mnuEditCopy_Click();
    else if (key == "Paste") mnuEditPaste_Click();
    else if (key == "Bold")
        format([](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; },
               [](QTextCharFormat& f, bool v) { f.setFontWeight(v ? QFont::Bold : QFont::Normal); });
    else if (key == "Italic")
        format([](const QTextCharFormat& f) { return f.fontItalic(); },
               [](QTextCharFormat& f, bool v) { f.setFontItalic(v); });
    else if (key == "Underline")
        format([](const QTextCharFormat& f) { return f.fontUnderline(); },
               [](QTextCharFormat& f, bool v) { f.setFontUnderline(v); });
    else if (key == "Align Left") { if (box) box->setAlignment(Qt::AlignLeft); }
    else if (key == "Center") { if (box) box->setAlignment(Qt::AlignHCenter); }
    else if (key == "Align Right") { if (box) box->setAlignment(Qt::AlignRight); }
    else if (key == "Forward" || key == "Find") {
        auto it = toolActions_.find(key);
        if (it != toolActions_.end() && it->second) it->second();
    } else if (key == "Macro") {
        auto it = toolActions_.find(key);
        // The fitting window opens only from fitStep 1 on; before that the click does nothing.
        if (calcRun().fitStep >= 1 && it != toolActions_.end() && it->second) it->second();
    } else if (key == "Delete") {
        // While a fit is under way the button first offers to stop it. A true result from the
        // stopper uses up the click, so no window is closed by it.
        if (calcRun().fitStep >= 1 && ultimateFitStopper_ && ultimateFitStopper_()) return;
        QMdiSubWindow* w = activeChild();
        if (!w) return;
        // A window whose caption holds "Log" or "Book" after its first character (the Log Book,
        // an old Log Book) is hidden: it keeps its content and goes on receiving output.
        const QString caption = w->windowTitle();
        // "Log Book" matches through "Book" at index 4 and "Old Log Book" through "Log" at 4, so
        // both are hidden; "Document 2" matches neither and is closed.
        if (caption.indexOf("Log", 1) >= 1 || caption.indexOf("Book", 1) >= 1) w->hide();
        else w->close();
    } else if (key == "Properties") mnuviewinput_Click();
    else if (key == "View Details") mnuviewlogbook_Click();
    else if (key == "Help") mnuhelpmanual_Click();
    // A click flips a checkable button by itself, even when there was no text to format. This puts
    // the buttons back in line with the text.
    updateFormatButtons();
}

// ---------------------------------------------------------------- closing

bool frmMain::confirmUnsavedDocuments() {
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        auto* d = qobject_cast<frmDocument*>(w);
        if (!d || !d->isModified()) continue;
        // Brings the document to the front, so the user sees which one the question is about.
        mdi_->setActiveSubWindow(d);
        const platform::Answer a = platform::msgBox(
            "Save the changes to " + d->windowTitle().toStdString() + " before closing Tessalin?",
            platform::Buttons::YesNoCancel, platform::Icon::Question, "Tessalin");
        if (a == platform::Answer::Cancel) return false;
        // A cancelled or failed save stops the close like Cancel does. After No the document stays
        // modified here and is later closed without a second question.
        if (a == platform::Answer::Yes && !saveDocument(d, false)) return false;
    }
    return true;
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The program does not end while a run yields: refused before anything is asked.
    if (!admitted([] {})) {
        event->ignore();
        return;
    }
    // The documents are asked about first, then the guards and the questions. A refusal at any
    // stage leaves the windows open, though files already saved on the way stay saved.
    if (!confirmUnsavedDocuments()) {
        event->ignore();
        return;
    }
    for (const auto& guard : closeGuards_) {
        // An empty function is passed over; the first one that returns false ends the asking.
        if (guard && !guard()) {
            event->ignore();
            return;
        }
    }
    for (const auto& question : closeQuestions_) {
        if (question && !question()) {
            event->ignore();
            return;
        }
    }
    // Settings are written after the last possible refusal and while the window still has its
    // frame and position.
    savePlacement();
    saveMRUsettings();
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* d = qobject_cast<frmDocument*>(w)) d->closeWithoutAsking();
    event->accept();
    // Skipped when quitOnClose is false: the window then closes and the event loop runs on.
    if (quitOnClose) endProgram();
}

void frmMain::endProgram() {
    // Every other window goes as it is, without its own close steps: a tool window whose close
    // only hides it, or asks, would otherwise stop the end and keep the program running with no
    // window to reach it by.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible()) w->hide();
    // The loops end at once (quit() would first ask every window to close).
    QCoreApplication::exit(0);
}

// frmmain.h - the main window: menus, toolbar and status bar around the MDI area that
// hosts the Log Book and the document windows; file, edit, view, window and help commands.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "shell/recentfiles.h"
#include "windows/windowaccess.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTextEdit;
class QToolBar;
class frmDocument;

class frmMain : public QMainWindow, public windowaccess::MainWindow {
    Q_OBJECT
public:
    // The one main window of the program (nullptr before the start-up created it).
    static frmMain* instance();

    // Creating the window runs its load step: caption, placement, recent files and
    // the document named on the command line (commandLineFile(), shell/commandline.h).
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // windowaccess::MainWindow
    QWidget* widget() override { return this; }

    QMdiArea* mdiArea() const override { return mdi_; }
    // Menus, for the commands of other windows and runs to add their items.
    QMenu* fileMenu() const override { return fileMenu_; }
    QMenu* editMenu() const override { return editMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* runMenu() const override { return runMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
    QMenu* helpMenu() const override { return helpMenu_; }
    // Insertion points: items added before these keep the menu's order.
    QAction* runLaunchersSeparator() const override { return runLaunchSep_; }  // before the launchers
    QAction* viewLogBookAction() const { return actViewLogBook_; }    // last item of View
    QToolBar* toolBar() const { return toolBar_; }
    // The toolbar button of a key ("New", "Open", ..., "Forward", "Find", "Macro", "Help").
    QAction* toolButton(const QString& key) const;
    // Binds a toolbar button to the command of a window built elsewhere ("Forward" the options
    // window, "Find" the state window, "Macro" the fitting window); the button is enabled
    // from then on. Buttons without a command stay disabled.
    void setToolAction(const QString& key, std::function<void()> action) override;
    // The close-or-stop button asks this first: returns true when it stopped a running
    // ultimate fit (the fit control installs it).
    void setUltimateFitStopper(std::function<bool()> stopper) override { ultimateFitStopper_ = std::move(stopper); }
    // Asked before the main window closes, after the unsaved documents: false keeps the
    // program running (the input window installs one for its unsaved parameters).
    void addCloseGuard(std::function<bool()> guard) { closeGuards_.push_back(std::move(guard)); }
    // Asked after every guard let the close go ahead (a window's unsaved work): false keeps the
    // program running.
    void addCloseQuestion(std::function<bool()> question) override { closeQuestions_.push_back(std::move(question)); }

    // Adds an item to the View menu at its place in the menu's order ("Calculations with
    // &Options", "Show Fitting &Window", "Show Superposition Model window",
    // "Show Statevectors and Properties Window"); other captions go before "&Log Book".
    QAction* addViewCommand(const QString& caption, std::function<void()> command) override;

    // Panel 1 of the status bar.
    void setStatusText(const QString& text) override;
    QString statusText() const;

    // A new document window loading `newFile` (rich or plain text) and captioned with its
    // path, or empty and captioned "Document " and its number; it becomes the active child.
    frmDocument* LoadNewDoc(const QString& newFile = QString()) override;
    void keepInsideArea(QMdiSubWindow* w);
    int documentCount() const { return docCounter_; }

    // The start-up's windows laid out in the document area: the Log Book `book` on the left over
    // the whole height, the document the command line opened (if any) beside it, as wide as its
    // lines as far as the area allows. Each follows the area's size (the main window gets its
    // frame and its final size only after it is shown) as long as it keeps the geometry given
    // to it here.
    void layOutStartUpWindows(QMdiSubWindow* book);

    // The active child window and its text box (a document or a Log Book window).
    QMdiSubWindow* activeChild() const;
    QTextEdit* activeBox() const;

    // Save (saveAs false) or Save As of a child window's text under a name asked in the
    // dialog; true when the file was written.
    bool saveDocument(QMdiSubWindow* window, bool saveAs) override;
    // Opens a file in the target window (Open, recent files): text endings load as text,
    // pictures and office documents go to the desktop's application.
    bool openInWindow(const QString& fileName, QMdiSubWindow* target);
    // Pictures chosen in Open go here (the chart window installs itself); by default
    // they open in the desktop's picture viewer.
    void setPictureOpener(std::function<void(const QString&)> opener) override { pictureOpener_ = std::move(opener); }

    RecentFiles& recentFiles() { return mru_; }
    const RecentFiles& recentFiles() const { return mru_; }
    void saveMRU(const QString& fname);
    void getMRUsettings();
    void saveMRUsettings();
    void mnuFileMRU_Click(int number);
    // The recent-files items of the File menu, in list order.
    std::vector<QAction*> mruActions() const { return mruActions_; }

    // Spreadsheet probe: sets excelAvailable and spreadsheetApp and writes one Log Book line.
    void checkExcel();

    // Placement (twips) read at load and written at close.
    void restorePlacement();
    void savePlacement();

    // When false, closing the main window does not end the program (tests).
    static bool quitOnClose;

public slots:
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileClose_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFilePageSetup_Click();
    void mnuFilePrint_Click();
    void mnuFileExit_Click();
    void mnuEditUndo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditclearlogbook_Click();
    void mnuEditrecoverlogbook_Click();
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void mnuviewfonts_Click();
    void mnuviewlogbook_Click();
    void mnuviewinput_Click();
    void mnuViewOptions_Click();
    void mnuWindowNewWindow_Click();
    void mnuWindowCascade_Click();
    void mnuWindowTileHorizontal_Click();
    void mnuWindowTileVertical_Click();
    void mnuWindowArrangeIcons_Click();
    void mnuhelpmanual_Click() override;
    void mnuhelpwin_Click() override;
    void mnuhelpabout_Click() override;
    void mnurundos_Click();
    void mnurunwinapp_Click();
    void tbToolBar_ButtonClick(const QString& key);
    // Toolbar buttons Bold ... Align Right follow the selection of the active box.
    void updateFormatButtons() override;

    QAction* recoverLogBookAction() const { return actRecover_; }
    QAction* toolbarAction() const { return actViewToolbar_; }
    QAction* statusBarAction() const { return actViewStatusBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void mnuedit_Click();
    void buildToolBar();
    void refreshMruMenu();
    void refreshWindowList();
    bool confirmUnsavedDocuments();
    // The end of the program once the main window has closed: every other window hidden as it
    // is, and the event loop ended.
    void endProgram();
    // What a dialog proposes for `name`: the name, or the folder last chosen with its file name
    // when it lies in the program's folder or names no folder (the folder last chosen when
    // empty).
    static QString userProposal(const QString& name);

    QMdiArea* mdi_ = nullptr;
    // The child window activated last: the MDI area has no active child while the main
    // window's menu bar holds the focus after another window was active.
    QPointer<QMdiSubWindow> lastActiveChild_;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* runMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* runLaunchSep_ = nullptr;
    QAction* actViewLogBook_ = nullptr;
    QAction* actRecover_ = nullptr;
    QAction* actViewToolbar_ = nullptr;
    QAction* actViewStatusBar_ = nullptr;
    QAction* actCut_ = nullptr;
    QAction* actCopy_ = nullptr;
    QAction* actPaste_ = nullptr;
    QAction* mruSeparator_ = nullptr;
    QAction* actExit_ = nullptr;
    QAction* windowListSeparator_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    std::map<QString, QAction*> toolButtons_;
    std::map<QString, std::function<void()>> toolActions_;
    std::function<bool()> ultimateFitStopper_;
    std::function<void(const QString&)> pictureOpener_;
    std::vector<std::function<bool()>> closeGuards_, closeQuestions_;
    std::vector<QAction*> mruActions_;
    std::vector<QAction*> windowListActions_;
    RecentFiles mru_;
    int docCounter_ = 0;
    QSize placedOuter_;      // outer size asked by the stored placement
    bool placedOnce_ = false;  // the frame was taken into account after the first show
    void fitOuterSize();
    QString lastDialogFile_;
    // A window of the start-up and the geometry it was given there.
    struct StartUpWindow {
        QPointer<QMdiSubWindow> window;
        QRect placed;
        bool follows() const;
    };
    StartUpWindow startUpBook_, startUpDoc_;
    bool placingStartUp_ = false;
    void placeStartUpWindows();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The main window (nullptr before start-up).
frmMain* mainWindow();

// windowaccess.h - what a window or a command asks of the main window, through this header
// only: the status bar, the menus and the toolbar its commands join, the View commands, the
// close questions, the help, the document area and its documents. The main window registers
// itself as it is created and withdraws as it goes; before and after, mainWindow() is nullptr.
// And the commands a unit lends a window below it (the windows the input window opens). No
// window header is included here, so the windows reach each other without including each other
// round a circle.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QWidget;
class frmDocument;

namespace windowaccess {

// The main window as the other windows see it.
class MainWindow {
public:
    virtual ~MainWindow() = default;

    // The main window as a widget: the parent of the windows it owns, the owner of dialogs.
    virtual QWidget* widget() = 0;
    // The document area holding the Log Book and the documents.
    virtual QMdiArea* mdiArea() const = 0;
    // Menus, for the commands of other windows and runs to add their items.
    virtual QMenu* fileMenu() const = 0;
    virtual QMenu* editMenu() const = 0;
    virtual QMenu* runMenu() const = 0;
    virtual QMenu* helpMenu() const = 0;
    // Items added to the Run menu before this keep the menu's order.
    virtual QAction* runLaunchersSeparator() const = 0;
    // Binds a toolbar button ("Forward", "Find", "Macro", ...) to a window's command.
    virtual void setToolAction(const QString& key, std::function<void()> action) = 0;
    // Asked first by the close-or-stop button: true when it stopped a running ultimate fit.
    virtual void setUltimateFitStopper(std::function<bool()> stopper) = 0;
    // Asked before the program ends: false keeps it running.
    virtual void addCloseQuestion(std::function<bool()> question) = 0;
    // Adds an item to the View menu at its place in the menu's order.
    virtual QAction* addViewCommand(const QString& caption, std::function<void()> command) = 0;
    // Pictures chosen in Open go here.
    virtual void setPictureOpener(std::function<void(const QString&)> opener) = 0;
    // Panel 1 of the status bar.
    virtual void setStatusText(const QString& text) = 0;
    // A new document window loading `newFile`, or an empty one.
    virtual frmDocument* LoadNewDoc(const QString& newFile = QString()) = 0;
    // Save (saveAs false) or Save As of a child window's text; true when the file was written.
    virtual bool saveDocument(QMdiSubWindow* window, bool saveAs) = 0;
    // The toolbar's format buttons follow the selection of the active box.
    virtual void updateFormatButtons() = 0;
    // Help > Help Manual, Help > Help on the window, Help > About.
    virtual void mnuhelpmanual_Click() = 0;
    virtual void mnuhelpwin_Click() = 0;
    virtual void mnuhelpabout_Click() = 0;
};

// The main window (nullptr before the start-up created it and after it is gone).
MainWindow* mainWindow();
// The main window as a widget (nullptr when there is none).
QWidget* mainWidget();
// The main window registers itself as it is created (nullptr as it goes).
void setMainWindow(MainWindow* window);

// The windows the input window opens and the calculations it starts, lent by their own units
// wherever they are part of the program (converters/qt/molcasform.cpp, supmodel/qt/smform.cpp,
// calc/qt/runcommands.cpp); not lent, the command does nothing.
struct InputWindowOpeners {
    // The "&Run" button: the calculation of the window's file (the run commands').
    void (*run)() = nullptr;
    // Run > "Calculations with Options": kind 0 real, 1 complex, 2 free ion.
    void (*runWithOptions)(int kind) = nullptr;
    // Functions > MOLCAS: the MOLCAS window, shown and raised.
    void (*molcas)() = nullptr;
    // "SM Calc": the superposition-model window for results (its Return hands its table to the
    // input window), given the input window's three ion boxes for its own empty ones.
    void (*superposition)(const QString& text1, const QString& text2, const QString& text3) = nullptr;
};
InputWindowOpeners& inputWindowOpeners();

}  // namespace windowaccess

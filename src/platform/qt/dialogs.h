// dialogs.h - the common dialogs (open, save, print, page set-up, fonts) behind one door,
// so that tests can answer them from a script instead of a person.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QPrinter;
class QWidget;

namespace qtdialogs {

// The window whose command is under way: the window of the program the user last pressed a
// mouse button or a key in (a menu counts as the window it drops from; the dialogs below and
// the prompt service's boxes do not count), while it is shown; else the window of `asking`,
// while that is shown; else the active window. Every dialog and box opens as its child, so the
// window manager keeps it, and raises it, with the window the user gave the command in.
QWidget* commandWindow(const QWidget* asking = nullptr);
// Marks `dialog` as one of the service's own (its input names no command window).
void markAsServiceDialog(QWidget* dialog);

// A print the user asked for, from the print dialog's answer to the end of the job: every
// window's Print goes by one. Where the dialog chose a file ("Print to File (PDF)"), the pages go
// to a temporary of the one atomic writer beside that file, and when the job ends (the object
// goes, or finish()) the temporary is checked whole and put in place of the file, or removed: a
// failure (a full disk, a file-size limit, a folder or file the user may not write) is said in the
// writer's words ("Cannot save <path>: <reason>. The file on disk is unchanged.") and the old file
// stays. False (nothing to draw) when the dialog was cancelled or the file cannot be saved (said).
class PrintJob {
public:
    PrintJob() = default;
    PrintJob(QPrinter& printer, bool accepted);
    ~PrintJob();
    PrintJob(PrintJob&& o) noexcept;
    PrintJob& operator=(PrintJob&&) = delete;
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    // A job is held while its pages are drawn: a test of a job made and dropped at once does not
    // compile.
    explicit operator bool() const& { return started_; }
    explicit operator bool() const&& = delete;
    // Ends the job now: "" or the message shown.
    std::string finish();

private:
    QPrinter* printer_ = nullptr;
    bool started_ = false;
    QString target_;     // the file the dialog chose; empty for a printer
    std::string file_;   // the file a save of it replaces
    std::string temp_;   // the temporary the pages go to
    int lockFd_ = -1;    // the temporary's lock, held until it is put in place or removed
    bool existed_ = false;
};

// Every dialog opens as a child of commandWindow(parent): `parent` is the window that asks,
// used only when no command of the user's names one.
class DialogService {
public:
    virtual ~DialogService() = default;
    // Empty text when cancelled. `filter` in Qt form ("All Files (*)"). The dialog proposes
    // `proposed` only when that file exists (openProposal); with nothing to propose it opens
    // in the folder the user last chose a file in, else the home folder (never the program's
    // folder). The folder of the file chosen is remembered.
    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed);
    // Several files at once (their full names), as openFile.
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter, const QString& proposed);
    // What an Open dialog proposes for `proposed`: the file when it exists; else its folder
    // without a name when the name carries an existing folder; else nothing.
    static QString openProposal(const QString& proposed);
    // Asks before overwriting an existing file. Empty text when cancelled. The dialog opens
    // showing the filter `shownFilter` (counted from 1 in the order of `filter`); with no name
    // proposed, in the folder the user last chose a file in. The folder chosen is remembered.
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed,
                     int shownFilter = 1);
    // The filter chosen in the last save dialog, counted from 1 in the order of `filter`
    // (1 before any save dialog).
    int lastSaveFilterIndex() const { return lastSaveFilter_; }
    // Sets up `printer`; false when cancelled. `hasSelection` offers the selection range.
    // The job ends when the object returned goes (PrintJob): hold it while the pages are drawn.
    [[nodiscard]] PrintJob print(QWidget* parent, const QString& title, QPrinter& printer, bool hasSelection) {
        return PrintJob(printer, setUpPrint(commandWindow(parent), title, printer, hasSelection));
    }
    bool pageSetup(QWidget* parent, const QString& title, QPrinter& printer) {
        return setUpPage(commandWindow(parent), title, printer);
    }
    std::optional<QFont> font(QWidget* parent, const QString& title, const QFont& initial) {
        return chooseFont(commandWindow(parent), title, initial);
    }
    // The colour chooser, opened on `initial` with its custom colours shown; nullopt on Cancel.
    std::optional<QColor> color(QWidget* parent, const QString& title, const QColor& initial) {
        return chooseColor(commandWindow(parent), title, initial);
    }

protected:
    // The dialogs themselves, each a child of `window` (the command's window, or none).
    virtual QString chooseFileToOpen(QWidget* window, const QString& title, const QString& filter,
                                     const QString& proposed) = 0;
    virtual QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& filter,
                                          const QString& proposed) = 0;
    virtual QString chooseFileToSave(QWidget* window, const QString& title, const QString& filter,
                                     const QString& proposed, int shownFilter) = 0;
    virtual bool setUpPrint(QWidget* window, const QString& title, QPrinter& printer, bool hasSelection) = 0;
    virtual bool setUpPage(QWidget* window, const QString& title, QPrinter& printer) = 0;
    virtual std::optional<QFont> chooseFont(QWidget* window, const QString& title, const QFont& initial) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* window, const QString& title, const QColor& initial);
    int lastSaveFilter_ = 1;
};

// What a window's one common dialog keeps between its uses: the font and colour last
// chosen there, and the copies and orientation of its last print dialog. A window's
// first dialog starts with no font name, size 8, black, 1 copy, portrait.
struct WindowDialogState {
    QString fontName;
    double fontSize = 8;
    bool fontBold = false, fontItalic = false, fontUnderline = false;
    QColor color = Qt::black;
    int copies = 1;
    int orientation = 1;   // 1 portrait, 2 landscape
};
// The state of `window`'s dialog (made on first use, gone with the window).
WindowDialogState& windowDialogState(QWidget* window);

// The service in use (the Qt dialogs unless a test installed its own).
DialogService& dialogs();
void setDialogService(DialogService* service);
// The service installed now (nullptr: the Qt dialogs).
DialogService* installedDialogService();
// Shows a window's own modal dialog (an About box) until it is closed; its result.
int showModal(QDialog& dialog);
// Runs `dialog` modally (QDialog::exec), its result. Every modal dialog of the program runs so:
// a window above the dialog (its parent and theirs) whose deleteLater() is pending, or is asked for
// while the dialog runs, is not deleted in the dialog's own event loop, which would delete the
// dialog (made on the stack or held by its caller) under its exec; the deletion is asked for again
// once the dialog has closed.
int execModal(QDialog& dialog);

// The printer shared by Page Setup and Print.
QPrinter& sharedPrinter();

// Converts the program's filter form "All Files (*.*)|*.*|Energies (*.eng)|*.eng" to Qt's.
QString qtFilter(const QString& vbFilter);

// The file a save dialog's answer `chosen` names under the filter chosen in the last save
// dialog: `filterExtensions` holds each filter's extension in the order of the filter (".xlsx",
// ".txt", and "" for all files). A name with an extension is taken as typed; a name without one
// gets the chosen filter's extension, and when a file of that name exists the user is asked
// before it is replaced. Empty when cancelled or kept.
QString nameForChosenFilter(const QString& chosen, const std::vector<std::string>& filterExtensions);
// The filter (counted from 1) whose extension in `filterExtensions` `name` carries; 1 when none.
int filterShowing(const QString& name, const std::vector<std::string>& filterExtensions);

// Answers from queues; records titles, proposals and the window each dialog opened over.
class ScriptedDialogs : public DialogService {
public:
    std::deque<QString> files;          // answers of open and save dialogs ("" = cancel)
    std::deque<int> saveFilters;        // filter chosen in the next save dialogs (the one shown when none queued)
    std::deque<QString> printToPdf;     // print: PDF output path ("" = cancel)
    std::deque<std::optional<QFont>> fonts;
    std::deque<std::optional<QColor>> colors;   // answers of the colour chooser (nullopt = cancel)
    std::deque<int> copies;                     // copies asked for in the next print dialogs
    std::deque<int> orientations;               // next print/set-up dialogs: 1 portrait, 2 landscape, 0 cancels a set-up
    std::vector<QColor> colorStarts;            // the colour each chooser started on
    // `filter` (Qt form) for the open and save dialogs; `window` the object name of the window
    // the dialog opened as a child of ("" for none).
    struct Asked { QString kind, title, proposed; int shownFilter = 1; QString filter; QString window; };
    std::vector<Asked> asked;

protected:
    QString chooseFileToOpen(QWidget* window, const QString& title, const QString& filter, const QString& proposed) override;
    QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& filter,
                                  const QString& proposed) override;
    QString chooseFileToSave(QWidget* window, const QString& title, const QString& filter, const QString& proposed,
                             int shownFilter) override;
    bool setUpPrint(QWidget* window, const QString& title, QPrinter& printer, bool hasSelection) override;
    bool setUpPage(QWidget* window, const QString& title, QPrinter& printer) override;
    std::optional<QFont> chooseFont(QWidget* window, const QString& title, const QFont& initial) override;
    std::optional<QColor> chooseColor(QWidget* window, const QString& title, const QColor& initial) override;

private:
    void record(const QString& kind, QWidget* window, const QString& title, const QString& proposed,
                int shownFilter = 1, const QString& filter = QString());
};

// Installs a fresh ScriptedDialogs for the lifetime of the object (tests); the service it
// found is in force again after it.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs() : previous_(installedDialogService()) { setDialogService(&script); }
    ~ScopedScriptedDialogs() { setDialogService(previous_); }
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;
    ScriptedDialogs script;

private:
    DialogService* previous_;
};

}  // namespace qtdialogs

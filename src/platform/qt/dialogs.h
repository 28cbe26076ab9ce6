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

class DialogService {
public:
    virtual ~DialogService() = default;
    // Empty text when cancelled. `filter` in Qt form ("All Files (*)"). The dialog proposes
    // `proposed` only when that file exists (openProposal).
    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed) {
        return chooseFileToOpen(parent, title, filter, openProposal(proposed));
    }
    // What an Open dialog proposes for `proposed`: the file when it exists; else its folder
    // without a name when the name carries an existing folder; else nothing.
    static QString openProposal(const QString& proposed);
    // Asks before overwriting an existing file. Empty text when cancelled. The dialog opens
    // showing the filter `shownFilter` (counted from 1 in the order of `filter`).
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& proposed, int shownFilter = 1) = 0;
    // The filter chosen in the last save dialog, counted from 1 in the order of `filter`
    // (1 before any save dialog).
    int lastSaveFilterIndex() const { return lastSaveFilter_; }
    // Sets up `printer`; false when cancelled. `hasSelection` offers the selection range.
    virtual bool print(QWidget* parent, const QString& title, QPrinter& printer, bool hasSelection) = 0;
    virtual bool pageSetup(QWidget* parent, const QString& title, QPrinter& printer) = 0;
    virtual std::optional<QFont> font(QWidget* parent, const QString& title, const QFont& initial) = 0;
    // The colour chooser, opened on `initial` with its custom colours shown; nullopt on Cancel.
    virtual std::optional<QColor> color(QWidget* parent, const QString& title, const QColor& initial);

protected:
    virtual QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& proposed) = 0;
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

// Answers from queues; records titles and proposals.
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
    // `filter` (Qt form) for the open and save dialogs.
    struct Asked { QString kind, title, proposed; int shownFilter = 1; QString filter; };
    std::vector<Asked> asked;

    QString saveFile(QWidget*, const QString& title, const QString& filter, const QString& proposed,
                     int shownFilter = 1) override;
    bool print(QWidget*, const QString& title, QPrinter& printer, bool hasSelection) override;
    bool pageSetup(QWidget*, const QString& title, QPrinter& printer) override;
    std::optional<QFont> font(QWidget*, const QString& title, const QFont& initial) override;
    std::optional<QColor> color(QWidget*, const QString& title, const QColor& initial) override;

protected:
    QString chooseFileToOpen(QWidget*, const QString& title, const QString& filter, const QString& proposed) override;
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

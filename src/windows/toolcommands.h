// toolcommands.h - the commands every tool window carries: New, Reset, Exit and the
// close; Copy, Copy with Labels, Cut, Clear and Paste on the active control; the bracket
// editing of parameter and energy tables; fonts and colours; printer set-up and printing
// the window's image or text; Save Input and Save Output of the converter boxes; Help,
// About and Show Files.
//
// A window describes itself once in a ToolWindowSettings (which commands it carries, where
// the items go in its menus, and the rules that differ from window to window) and installs
// the whole family with one call:
//
//     toolwindows::ToolWindowSettings s;
//     s.fileMenu = myFile; s.editMenu = myEdit; ...
//     s.copy = s.cut = s.paste = true;
//     s.widening = toolwindows::Widening::FullSelection;
//     toolwindows::install(this, s);
//
// The operations on one control are also free functions (tests and other callers); the
// fitting window's Run and Options openers take their rules from windows/menurules.h, and
// the converter windows' box saves their proposals from wien2kSaveProposal /
// molcasSaveProposal below.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class FlexGrid;
class QAction;
class QCloseEvent;
class QMainWindow;
class QMenu;
class QTableWidget;
class QTextEdit;
class QWidget;

namespace toolwindows {

// What Copy does to a grid selection before it copies (Copy with Labels always uses FirstCell).
enum class Widening {
    None,            // the selection as it stands
    FullSelection,   // all non-fixed cells selected from row 1, column FixedCols: the whole grid
    FirstCell,       // current cell at (FixedRows, FixedCols): the whole grid
};

// Where the colour commands put the colour.
enum class ColourRule {
    Window,         // the window's own background / foreground only
    GridOrWindow,   // the focused grid alone; else the window and its labels (and check boxes)
};

// The image print's printer settings.
enum class ImagePrint {
    Plain,              // the printer as it stands
    Origin1cm,          // the picture 1 cm in from the printable area's top-left corner
    LandscapeOrigin1cm, // the dialog opens on landscape each time; its orientation goes to the printer
};

// How the window's text is printed.
enum class TextPrint {
    None,
    LinesRaw,      // the text's lines as they are (caption, empty line, data text), a page a copy
    Staged15cm,    // staged in a temporary file, Courier New at the dialog's size, 1.5 cm margins
    Staged1cm,     // the same with 1 cm margins, dialog opened on portrait, one job of all copies
};

// Kinds of control, for the font question and the all-items set.
enum Kind : unsigned {
    kTextBox = 1,      // QLineEdit (text box or masked edit box)
    kGrid = 2,         // FlexGrid / QTableWidget
    kRichText = 4,     // QTextEdit
    kLabel = 8,
    kButton = 16,      // QPushButton
    kCheckBox = 32,
    kComboBox = 64,
};

// A control of the font command's all-items set: five values (size, name, bold, italic,
// underline) when `underline`, else four (the control keeps its underline).
struct FontItem {
    QWidget* control = nullptr;
    bool underline = true;
};

// One grid of "&Remove bracket/error entry" with the cells it rewrites: rows from
// `firstRow` to the last, columns `firstCol` to `lastCol` (-1: the last column).
struct BracketGrid {
    FlexGrid* grid = nullptr;
    int firstRow = 0;
    int firstCol = 1;
    int lastCol = -1;
};

struct ToolWindowSettings {
    // --- menus the items go into (the window builds its own menus first) --------------
    QMenu* fileMenu = nullptr;        // "&New..." first, the family's block at the end (or before fileBefore)
    QAction* fileBefore = nullptr;
    QMenu* editMenu = nullptr;        // family items first; made ("&Edit", after File) when null and needed
    QMenu* optionsMenu = nullptr;     // "F&onts" and the colours at the end (or before optionsBefore)
    QAction* optionsBefore = nullptr;
    QMenu* helpMenu = nullptr;        // made ("&Help", at the end) when null and needed
    QAction* helpBefore = nullptr;    // the family's Help items go before this action (null: at the end)

    // --- which commands the window carries -----------------------------------------
    bool newItem = false, showFiles = false, printerSetup = false, reset = false, exit = false;
    bool saveInputOutput = false;     // "Save &Input" and "&Save Output" (converter windows)
    bool printSubmenu = false;        // the print submenu (image and/or text items)
    bool printImage = false;          // image item of the submenu, or the "&Print Form" item
    bool printFormItem = false;       // "&Print Form" as a File item of its own (no submenu)
    bool copy = true, copyLabels = false, clear = false, cut = true, paste = true;
    bool bracketToggle = false;       // "&Bracket Toggle" (Ctrl+B)
    bool inputBrackets = false;       // the three bracket items of the parameter tables
    bool fonts = false, colours = false;
    bool helpManual = false, helpWindow = false, about = false;

    // --- captions that differ from window to window ----------------------------------
    QString printCaption = "P&rint";                   // "&Print" (SM, converters)
    QString resetCaption = "Re&set";                   // "R&eset" where "&Save ..." holds the "s"
    QString imageCaption = "Image of Present &Form";   // "Present &Form" (SM)
    QString textCaption = "&Text in Present Form";     // "&Text" (SM)
    QString printerSetupCaption = "Printer Set&up";    // "Printer Setup" (options)
    QString backCaption = "&Background Color";         // "&Background color" (fitting)
    QString foreCaption = "&Foreground Color";         // "&Foreground color" (fitting)

    // --- rules --------------------------------------------------------------------
    bool pasteOpener = true;          // Edit's opener enables Paste by the clipboard (false: always enabled)
    Widening widening = Widening::FullSelection;
    int helpContext = 0;              // page of "&Help on this window" (200 input, 600 SM and converters)
    // Fonts: the kinds whose focus asks "current item only?"; the named controls first, then
    // every control of `fontKinds` (five values when fontKindsUnderline, else four), except
    // those in fontExcept.
    unsigned fontAsk = 0;
    std::vector<FontItem> fontNamed;
    unsigned fontKinds = 0;
    bool fontKindsUnderline = false;
    std::vector<QWidget*> fontExcept;
    QString fontStartName;            // the chooser always starts on this name (fitting: "Times New Roman")
    ColourRule colourRule = ColourRule::Window;
    ImagePrint imagePrint = ImagePrint::Plain;
    bool setupOrientationToPrinter = false;   // the set-up's orientation becomes the printer's (input)
    TextPrint textPrint = TextPrint::None;
    // The text of one copy, given the window's focused control (may be null). The
    // window's own writers make it (caption, empty line, the file text; or its tables).
    std::function<QString(QWidget* active)> printText;
    std::function<bool()> printTextEnabled;   // the text item's Enabled when the submenu opens (null: always)
    QTextEdit* inputBox = nullptr;            // converter windows: "&Input Text" / "&Output Text"
    QTextEdit* outputBox = nullptr;
    std::function<void()> saveInput, saveOutput;   // the windows' own box saves
    std::vector<BracketGrid> bracketGrids;         // "&Remove bracket/error entry", in their order
    // Runs an Edit command that may change the window's controls (Cut, Clear, Paste and the
    // bracket items): the input window marks itself edited when its tables changed. Null: runs it.
    std::function<void(const std::function<void()>& command)> aroundEdit;

    // --- life cycle -----------------------------------------------------------------
    std::function<QString()> tag;             // the window's Tag ("edit": unsaved changes)
    std::function<bool()> saveEdits;          // the save Exit/close runs when Tag is "edit"; false: not saved
    std::function<void()> newEntry;           // what "&New..." runs
    std::vector<QMenu*> resetEnables;         // menus Reset enables
    std::function<void()> resetCubic;         // Reset's step on the window's cubic control
    bool resetOwnPointer = false;             // Reset restores the window's own pointer (fitting)
    QString exitSettingsKey;                  // "Files" key Exit stores the current file under ("cfparameters")
    std::function<QString()> currentFile;     // that file (stored only when it exists)
    bool closeSaves = false;                  // a title-bar close saves an "edit" window first
                                              // (a cancelled save cancels the close)
};

class ToolWindowCommands : public QObject {
    Q_OBJECT
public:
    ToolWindowCommands(QMainWindow* window, ToolWindowSettings settings);
    QMainWindow* window() const { return window_; }
    const ToolWindowSettings& settings() const { return s_; }
    // For settings that name controls made after the install (menus, boxes).
    ToolWindowSettings& settingsMutable() { return s_; }

    // The items made (null where the window does not carry the command).
    QAction *form2new = nullptr, *form2saveinput = nullptr, *form2savetext = nullptr, *form2show = nullptr;
    QMenu* form2print = nullptr;   // the print submenu
    QAction *form2ppform = nullptr, *form2ptext = nullptr, *form2printinput = nullptr, *form2printoutput = nullptr;
    QAction *form2printform = nullptr, *form2printersetup = nullptr, *form2reset = nullptr, *form2exit = nullptr;
    QAction *form2copy = nullptr, *form2copylabels = nullptr, *form2clear = nullptr, *form2cut = nullptr,
            *form2paste = nullptr, *form2bracket = nullptr;
    QAction *mnueditaddbrackets = nullptr, *mnueditremovespace = nullptr, *mnuremovebracketentry = nullptr;
    QAction *form2fonts = nullptr, *form2backcolor = nullptr, *form2forecolor = nullptr;
    QAction *mnuhelpmanual = nullptr, *mnuhelpwin = nullptr, *mnuhelpabout = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* helpMenu = nullptr;

    // The focused control of the window.
    QWidget* activeControl() const;

public slots:
    void form2new_Click();
    void form2reset_Click();
    void form2exit_Click();
    void form2show_Click();
    void form2copy_Click();
    void form2copylabels_Click();
    void form2cut_Click();
    void form2clear_Click();
    void form2paste_Click();
    void form2bracket_Click();
    void mnueditaddbrackets_Click();
    void mnueditremovespace_Click();
    void mnuremovebracketentry_Click();
    void form2fonts_Click();
    void form2backcolor_Click();
    void form2forecolor_Click();
    void form2printersetup_Click();
    void form2ppform_Click();
    void form2ptext_Click();
    void form2printinput_Click();
    void form2printoutput_Click();
    void mnuhelpmanual_Click();
    void mnuhelpwin_Click();
    void mnuhelpabout_Click();
    // Menu openers.
    void form2edit_Click();
    void form2print_Click();
    // A title-bar close (the window's close event): false when it is to be refused.
    bool queryUnload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyFont(QWidget* w, const QFont& f, bool underline);
    void printTextCopies(QWidget* active, int copies);
    void printBox(QTextEdit* box);
    void edit(const std::function<void()>& command);   // through the window's aroundEdit
    void removeBracketEntries();
    QMainWindow* window_;
    ToolWindowSettings s_;
};

// Installs the family in `window` (one call; the object lives as the window's child).
ToolWindowCommands* install(QMainWindow* window, const ToolWindowSettings& settings);
// The family installed in `window` (null when none).
ToolWindowCommands* commandsOf(QWidget* window);

// --- the operations on one control (the menu commands call these) -----------------------
// Copy: a text box's selection (nothing when none), or a grid's block after widening.
void copyControl(QWidget* control, Widening widening);
// Cut: selection to the clipboard, then emptied (fixed grid cells are kept).
void cutControl(QWidget* control);
// Clear: the selection emptied without the clipboard (fixed grid cells are kept).
void clearControl(QWidget* control);
// Paste: the clipboard text into a text box's selection, or into a grid from the current cell.
void pasteControl(QWidget* control);
// The clipboard text as a grid paste writes it; empty when nothing is left of it.
QString cleanPasteText(const QString& text);

// One text rewritten by the bracket commands.
QString togglebrackets(const QString& inputvar);
QString errorBrackets(const QString& text);
QString removeBlanks(const QString& text);
QString cutUncertainty(const QString& text);
// Rewrites a text box's selection (or whole text) or a grid's block with `rewrite`.
void rewriteControl(QWidget* control, const std::function<QString(const QString&)>& rewrite);

// The About box: one box for the whole program, shown without an owner and not modal.
void showAboutBox();

// --- saving a converter window's text box ------------------------------------------------
// What the Save dialog of a text box shows: the proposed path (empty: none, the dialog
// keeps its last), its title and its filter (the program's "name|pattern|..." form).
struct SaveProposal {
    QString name, title, filter;
};
// A text box's save filter ("name|pattern|...") for the files of `family` ("*.in*", "*.log"):
// the extension written (`fext`) is its first pattern, as the dialog puts the first pattern's
// ending on a proposed name; then the family, and all files.
QString textBoxSaveFilter(const QString& caption, const QString& fext, const QString& family);
// The WIEN2k window: the input path's stem (up to the last "." of its file name) followed by
// `fext`; nothing when the file name has no "."; filter "*.vorb" for ".vorb", else `fext` among
// "*.in*".
SaveProposal wien2kSaveProposal(const QString& inputPath, const QString& fext, const QString& dtitle);
// The MOLCAS window: for ".dat" the output box's digit names the file and the title
// ("0" "_energy.dat" ... "4" "_Combined.dat"; without a stem the plain name); any other digit
// the stem with ".dat" and `dtitle`. Any other `fext`: the stem with it, `fext` among the logs.
SaveProposal molcasSaveProposal(const QString& inputPath, const QString& outputTag, const QString& fext,
                                const QString& dtitle);
// Asks for a file through the window's Save dialog (it asks before overwriting) and writes
// the box's text to it as plain text. The chosen path, or empty on Cancel (silent) or on a
// failure (its text in `error`).
QString saveTextBox(QWidget* window, QTextEdit* box, const SaveProposal& proposal, QString* error = nullptr);

}  // namespace toolwindows

// cffitform.h - the fitting window: the parameter, energy-level and g-factor tables over
// the window's model (fitting/fittable.h), its command buttons and its menus. The window
// shows the model after every command and hands every edit to the procedures of the
// fitting subsystem, which work on the model alone.
#pragma once

#include <QMainWindow>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fitting/cellentry.h"
#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"

class FlexGrid;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

class CFfitForm : public QMainWindow {
    Q_OBJECT
public:
    // The one instance; created and loaded on first use.
    static CFfitForm* instance();
    static bool loaded();
    // Unloads the window (its model goes with it; the settings keep the last energy file).
    static void unloadInstance();
    // Before a command unloads the window: unsaved table edits and fit results are offered for
    // saving (Yes saves them, No lets them go, Cancel keeps the window). False when the user
    // cancelled or a save did not happen; true at once when nothing is unsaved.
    static bool askBeforeUnload();
    // The same question before the program ends (its main window closes).
    static bool askBeforeProgramEnd();

    explicit CFfitForm(QWidget* parent = nullptr);
    ~CFfitForm() override;

    CFfitModel& model() { return model_; }
    // Shows the model in the controls.
    void showModel();

    FlexGrid* Grid1 = nullptr;
    FlexGrid* Grid2 = nullptr;
    FlexGrid* gridg = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* exitButton = nullptr;
    QPushButton* newentry = nullptr;
    QPushButton* updateenergies = nullptr;
    QPushButton* cmdupdatesv = nullptr;
    QPushButton* Cmdauto = nullptr;
    QPushButton* cmdadopt = nullptr;
    QPushButton* cmdRun = nullptr;
    QPushButton* CmdUfit = nullptr;

    // The menu item of a model control (tests).
    QAction* actionOf(const FitControl& c) const;

    // Whether the parameter table (options, values, fit results) or the level tables
    // (labels, observed values, errors, assignments) differ from what was last loaded,
    // built or saved; calculated columns and statistics do not count.
    bool unsavedParameters() const;
    bool unsavedLevels() const;

    // Commands (buttons and menus).
    void newentry_Click();
    void updateenergies_Click();
    void cmdupdatesv_Click();
    void Cmdauto_Click();
    void cmdadopt_Click();
    void exit_Click();
    // The Run and Ultimate Fit buttons; the Run button's busy state.
    void cmdrun_Click();
    void CmdUfit_Click();
    void cmdrunCalc();
    void cmdrunRecover();

    // "**Input User's Notation": the input window's dialog for user-defined irrep labels.
    void mnuIRinput_Click();
    // Every command button back to the button face, the active control red when it is a
    // command button (the commands call it first).
    void resetbuttons();
    // Twips per vertical unit of the window (its inner height counts as the Top of the
    // button row plus 1.3 button heights).
    double verticalUnit() const { return unitY_; }
    // Column widths of the three tables for a window `formWidth` twips wide (0: the design width).
    void setallgridwidth(long formWidth = 0);
    // Table files and Edit commands of the tables (cffittables.cpp).
    QPushButton* Cmdloadenergies = nullptr;
    QPushButton* save = nullptr;
    void form2loadfile_Click();
    void mnuloadfittedpar_Click();
    void form2saveenergies_Click();
    void form2savetext_click();
    void save_Click();
    void Cmdloadenergies_Click();
    void mnuoptionsdefaultp_Click();
    void mnufilegrasp2k_Click();
    void mnuexportcfd_Click();
    void mnucalculateESstrength_Click();
    void mnuorthESparameters_Click();
    // The last observed-energy file at load (or the default energies, or the dialog).
    void loadLastEnergyFile();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Form_Load();
    void buildControls();
    void buildMenus();
    QAction* addItem(QMenu* menu, FitControl& c, void (*command)(CFfitModel&), bool checkable = false);
    QAction* addItem(QMenu* menu, FitControl& c, void (*command)(CalcRun&, CFfitModel&), bool checkable = false);
    QAction* addItem(QMenu* menu, FitControl& c, void (*command)(FitSet&, CFfitModel&), bool checkable = false);
    QAction* addItem(QMenu* menu, FitControl& c, void (*command)(FitSet&, CalcRun&, CFfitModel&), bool checkable = false);
    // The menu item of `c`, running `command` through run() when it is chosen.
    QAction* addCommand(QMenu* menu, FitControl& c, std::function<void()> command, bool checkable);
    void run(const std::function<void()>& command);
    void showTable(FlexGrid* view, FitTable& t, std::uint64_t& shown);
    void bindGrid(FlexGrid* view, FitTable& t, int which);
    void resetbuttons(QPushButton* active);
    void layoutControls();
    void unifyButtonFonts();
    void copyNotationToInput();
    // Further commands, the state window's hooks and the end of the load (cffitform_hooks.cpp).
    void installHooks();
    void installCommonCommands();
    void viewEditsToModel();
    void finishLoad();
    int pxY(double units) const;
    double unitY_ = 1.0;
    void buildTableControls(QWidget* central);
    void buildTableMenus(QMenu* file, QMenu* edit);
    void buildLogbookMenus(QMenu* functions);
    std::string writeTableFile(bool energies, std::string& path);
    FitTable* activeTable();
    // The Run and Ultimate Fit buttons, the Run menu and the fit scope commands.
    void installRunCommands(QWidget* central);

    // The tables as last loaded, built or saved (what unsavedParameters/unsavedLevels compare).
    void markParametersKept();
    void markLevelsKept();
    std::string keptParameters_, keptLevels_;
    bool letGo_ = false;   // the user chose No: the window goes without asking again
    // The question of askBeforeUnload, ending in `question` (after the tables named).
    static bool askAboutUnsaved(const std::string& question);

    // The cell typed into since it was entered (which: 1 parameters, 2 energies, 3 g-factors;
    // 0 none) with its text before the first key; checked when it is left.
    struct TypedCell {
        int which = 0, row = 0, col = 0;
        std::string oldText;
        std::optional<double> oldValue;
    };
    TypedCell typed_;
    bool inCellEvent_ = false;   // a key or a move of the current cell is being handled
    FitTable& tableOf(int which);
    // The kind of table `which` (1 parameters, 2 energies, 3 g-factors) and the title of its refusals.
    static fitting::FitGrid gridOf(int which);
    static const char* titleOf(int which);
    void noteTyped(int which);
    // A typed cell whose column does not take its text gets its old text back, with the
    // reason in a message box. False when the text was refused.
    bool checkTypedCell();

    CFfitModel model_;
    std::map<const FitControl*, QAction*> actions_;
    std::uint64_t shown1_ = ~0ull, shown2_ = ~0ull, showng_ = ~0ull;
    bool syncing_ = false;
    bool loading_ = false;
    QWidget* installRunCommandsLater_ = nullptr;
    std::vector<QAction*> smItems_;  // the superposition-model fit items of the Run menu
    QString grid1Tip_;
};

// Shows the superposition-model window with the Tag of its Return button ("Input": results go
// to the input window, which lends it the ion description for its empty boxes; "Fit").
void showSMwindowFor(const std::string& returnTag);

// Adds Run > Fitting (the three fit set-ups) and View > "Show Fitting &Window" to the main
// window, and the fit commands to the input window's Run menu.
void installFitMenus();

// A submenu another window adds to the fitting window's Run menu, after its own items, as each
// fitting window is built (the differential evolution's); the same one is added once.
void addFitRunSubmenu(void (*add)(QMenu* runMenu));

// The fit set-ups of the main window (codes 10, 11, 15) and of the input window.
void mnufitrealcf_Click();
void mnufitcomplexcf_Click();
void mnufitfreeion_Click();
void inputFitCommand(int kind);   // 0 real, 1 complex, 2 free ion
void mnufittingdialog_Click();

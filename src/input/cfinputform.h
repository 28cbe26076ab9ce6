// cfinputform.h - the input parameters window: free-ion and crystal-field tables,
// site point group, options, ion description; reads and writes parameter files (.par).
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "input/model/parfile.h"
#include "core/texttable.h"

namespace converters {
struct AdoptedParameter;
}

namespace input {
struct RuvImport;
}

class FlexGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class CFinputForm : public QMainWindow {
    Q_OBJECT
public:
    // The one instance, created (and loaded with the start-up parameter file) on first use.
    static CFinputForm* instance();
    static bool exists();

    explicit CFinputForm(QWidget* parent = nullptr);
    ~CFinputForm() override;

    // --- state the other windows read ------------------------------------------------
    QString Tag() const { return tag_; }             // "load", "default", "edit", "new", "saved"
    // "edit" marks the caption as unsaved (the desktop's usual "*"); any other Tag clears it.
    void setTag(const QString& t);
    QString parameterFile() const;                   // the caption: the current .par
    void setCaption(const QString& parFile);         // shown with " *" while edits are unsaved
    bool complexMode() const;                        // form2complexcf checked
    bool cubicMode() const;                          // form2cubiccf checked
    QString ruvTag() const { return ruvTag_; }       // "Wybourne", "Stevens", "Unit" or empty
    QString ruvCaption() const;
    int electrostaticType() const;                   // Combo1 list index
    QString combo1Tag() const { return combo1Tag_; }
    QString ptgpTag() const { return ptgpTag_; }
    QString eunitTag() const { return eunitTag_; }
    QString eunitCaption() const;

    // Controls (tests and the windows that hand parameters over).
    FlexGrid* Grid1 = nullptr;     // crystal-field table
    FlexGrid* GridFIP = nullptr;   // major free-ion table
    FlexGrid* Grid2 = nullptr;     // minor free-ion table
    std::array<QLineEdit*, 7> freeionpar{};
    std::array<QString, 7> fiplabel;   // captions of the major rows, N and fold labels
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* ptgpCombo = nullptr;
    QComboBox* ccftypeCombo = nullptr;
    QLineEdit* sccfText = nullptr;
    QLabel* ccflabel = nullptr;
    QGroupBox* RUVLabel = nullptr;
    QCheckBox* complexcf = nullptr;
    QCheckBox* cubiccf = nullptr;
    QCheckBox* Checkccf = nullptr;
    QCheckBox* Checkofipone = nullptr;
    QCheckBox* Checknoss = nullptr;
    QCheckBox* Checkwrongrankss = nullptr;
    QCheckBox* Checkusezic = nullptr;
    QCheckBox* Checkactualshell = nullptr;
    QAction* form2complexcf = nullptr;
    QAction* form2cubiccf = nullptr;
    QAction* mnuoptionsT2p = nullptr;
    QAction* mnuoptionsccf = nullptr;
    QAction* mnuoptionsactualshell = nullptr;
    QAction* mnuoptionsSOcorrection = nullptr;
    QAction* mnuoptionsHssZero = nullptr;
    QAction* mnuoptionswrongrankHss = nullptr;
    QAction* mnuoptionsusezic = nullptr;
    QAction* mnuoptionstruncation = nullptr;
    QAction* optionsmaxnolevels = nullptr;
    QAction* mnuIRmuliken = nullptr;
    QAction* mnuIRkoster = nullptr;
    QAction* mnuIRuser = nullptr;
    QAction* mnuIRcqn = nullptr;
    QAction* mnuconvertCkq2Ukq = nullptr;
    QAction* mnuconvertUkq2Ckq = nullptr;
    QAction* mnuconvertwybourne2stevens = nullptr;
    QAction* mnuconvertstevens = nullptr;
    QAction* mnurecovercfp = nullptr;
    QAction* mnuoptionsracah = nullptr;
    QMenu* mnuoptionEunit = nullptr;
    std::array<QAction*, 5> mnuoptionEunitItem{};   // 1..4
    QPushButton* runButton = nullptr;               // "Ru&n": wired by the run commands
    QString truncationTag() const { return truncationTag_; }
    QString maxLevelsTag() const { return maxLevelsTag_; }
    bool orthogonalShown() const { return orthogonalShown_; }

    // The window's "&Run" menu (made on first request, for the run commands to fill).
    QMenu* runMenu();
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    QMenu* functionsMenu() const { return functionsMenu_; }
    QAction* form2savetext = nullptr;                // File > "&Save File"
    QString cubiccfTag() const { return cubiccfTag_; }

    // The model of the tables.
    input::TextTable cfTable() const;
    void setCfTable(const input::TextTable& t);
    // The parameter set the window holds, as the writer takes it (after the tidying of save).
    input::ParameterSet currentParameterSet();

    // --- rotations, invariants and the Log Book calculators (cfinput_rotations.cpp) ---------
    QMenu* mnuRotateRUV = nullptr;                     // "&Rotate RUV"
    QMenu* mnufunctionscalculate = nullptr;            // "Calculate in &Logbook"
    QAction* mnurotatecoordinatesBkqzero = nullptr;    // "Rotate to set an &ImBkq=0"
    // Rotates the table by Euler angles (degrees, rotangles(1..3)); the crystal-field values
    // and the correlation values turn in one pass (nCFtype 2 has nothing left to do).
    // False when the table holds rows a rotation cannot carry (nothing is changed then).
    bool rotatecoordinates(const DArray& rotangles, Int16 nCFtype = 1);
    // The fold of the main axis from the point group and the table.
    void checksymmetryfold();
    // Squared invariants s_k^2 (entries 2, 4, 6), the uncertainties of s_k, sigma^2 and the
    // uncertainty of sigma of a grid; the convention, complex and cubic modes, fold and group
    // are the window's own. False on an invalid rank (the message has been shown).
    bool CalculateInvariantSk(const input::TextTable& gridx, double ECFsk2[7], double ECFskerr[7], double& sigmaCF,
                              double& sigmaCFerr);
    // The same for a grid read in another window's convention and modes.
    bool CalculateInvariantSk(const input::TextTable& gridx, const std::string& convention, bool complexMode,
                              bool cubicMode, double ECFsk2[7], double ECFskerr[7], double& sigmaCF, double& sigmaCFerr);
    void rotategarnetlogbook();

    // --- the superposition-model window (cfinput_supmodel.cpp) ---------------------------
    QPushButton* Command1SM = nullptr;                 // "SM Calc"
    // Replaces the crystal-field table by a table of the superposition model (header row,
    // rows numbered 1..n) after a backup, in its complex mode and convention; Tag "edit".
    void adoptSuperpositionTable(const input::TextTable& t, bool complex, bool stevens);

    // --- the unit of each table (cfinput_conversions.cpp) -------------------------------
    // The three tables whose numbers are energies.
    enum UnitTable { kMajorTable = 0, kMinorTable = 1, kCfTable = 2 };
    // cm^-1 per number of a table: the factor of the window's unit unless a conversion of
    // that table alone has rescaled it.
    double tableUnit(UnitTable t) const { return tableUnit_[t]; }
    // Every table has just been written in the window's unit (a file read, an export).
    void settleTableUnits();
    // Before a save: when a table's numbers are not in the window's unit, the box names each
    // table's unit and Yes makes them one (the tables converted back, or the unit set where
    // all three agree); false when the user stops or a table cannot be converted back.
    bool tablesInOneUnit();

public slots:
    // --- life cycle (start-up, close, New Entry) ---------------------------------------
    void Form_Load();
    void form2exit_Click();
    void exit_Click();
    void newentry_Click();
    // --- files ----------------------------------------------------------------------
    bool loadparfile(const QString& path);           // false: the previous state stays
    void form2loadfile_Click();
    void mnuoptionsdefaultp_Click();
    bool form2savetext_click();                       // false: not saved
    // Before unsaved tables are run or replaced: "Save ... before <what>?" Yes saves (a
    // cancelled or failed save stops), No goes on without saving, Cancel stops. True: go on.
    bool askSaveEdits(const std::string& what);
    void save_Click();
    void cmdRun_Click();
    bool saveTo(const QString& path);                 // the save without its dialog
    bool checkcfptable();
    void mnuimportcfp_Click();
    bool loadcfpfile(const input::RuvImport& list);   // a list parseRuvLines took whole
    // Crystal-field parameters from an orbital Hamiltonian (converters/qt/importcfpw90.cpp):
    // Wannier90 headed (1) and block (0) layouts, WIEN2k scfeece (2).
    void mnuimportcfpw_new_Click();
    void mnuimportcfpw90_Click();
    void mnuimporteece_Click();
    void importcfpw90(Int16 ntype);
    // Parameters derived by a converter (cm^-1) become the crystal-field table in the window's
    // unit: complex mode exactly when an imaginary cell is written, group "User-defined", the
    // backup taken from the new table, Wybourne's convention, state "edit" (not yet saved).
    void adoptCrystalFieldParameters(const std::vector<converters::AdoptedParameter>& rows);
    // Functions > "&Molcas RUV Calc" and "&Wien2k RUV Calc": the converter windows.
    void mnufunctionmolcas_Click();
    void mnuwien2kcfpcalc_Click();
    // --- crystal-field table -------------------------------------------------------
    void initialgridBkq();
    void addBkq_click();
    void deletebkq_Click();
    void Grid1_KeyPress(int code);
    void Grid1_EnterCell();
    void Grid1_LostFocus();
    void complexcf_Click();
    void form2complexcf_Click();
    void cubiccf_Click();
    void form2cubiccf_Click();
    void backupcfp();
    void recovercfp();
    void setcfpconvention(Int16& ncfptype);
    void setcfpconvention(int code) { Int16 c = static_cast<Int16>(code); setcfpconvention(c); }
    // --- point group and notation --------------------------------------------------
    void ptgpsetup();
    void ptgpCombo_Click();
    void ptgpCombo_Change();
    void selectGroup(int g, bool rewriteTable);      // selects entry g - 1 (0: none)
    // Shows group g (0: none) as the site group of the session's run, which already holds it:
    // the group box and, for another group, the cubic switches off, as a load of the file
    // would; nothing is held for the next run and no table is rewritten.
    void showRunGroup(int g);
    void mnuIRmuliken_Click();
    void mnuIRkoster_Click();
    void mnuIRuser_Click();
    void mnuIRcqn_Click();
    void mnuIRinputuser_Click();
    // --- free-ion tables and ion -------------------------------------------------
    void initialgridotherfreeionp();
    void Combo1_Click();
    void GridFIP_LeaveCell();
    void GridFIP_LostFocus();
    void GridFIP_KeyPress(int code);
    void Grid2_KeyPress(int code);
    void Grid2_LostFocus();
    void Grid2_DblClick();
    void Grid2_EnterCell();
    void freeionpar_LostFocus(int index);
    void Text1_LostFocus();
    // --- options ------------------------------------------------------------------
    void mnuoptionsactualshell_Click();
    void mnuoptionsccf_Click();
    void Checkccf_Click();
    void ccftypeCombo_Change();
    void mnuoptionstruncation_Click();
    void mnuoptionsT2p_Click();
    void optionsmaxnolevels_Click();
    // --- conventions and conversions ---------------------------------------------
    void T2changed(bool ichecked);
    void mnuoptionEunit1_Click();
    void mnuoptionEunit2_Click();
    void mnuoptionEunit3_Click();
    void mnuoptionEunit4_Click();
    void EUCcfp(double efactor);
    void EUCminorFI(double efactor);
    void EUCmajorFI(double efactor);
    // The 24 unit-conversion commands: from, to (1 cm^-1, 2 meV, 3 K, 4 mRy; one of them 1),
    // which: 0 All, 1 Major Free-ion, 2 Minor Free-ion, 3 Crystal Field.
    void energyUnitConversion(int from, int to, int which);
    void mnuconvertCkq2Ukq_Click();
    void mnuconvertUkq2Ckq_Click();
    void mnuconvertwybourne2stevens_Click();
    void mnuconvertstevens_Click();
    bool cfpconvertStevens2Wybourne();
    bool cfpconvertwybourne2stevens();
    void mnuCubicApproxCFPC3_Click();
    void mnuCubicApproxCFPC4_Click();
    void mnuoptionsracah2ortho_Click();
    void mnuoptionracah2conventional_Click();
    void mnuoptionracah2conventionalFk_Click();
    void mnuShowAllRUV_Click();
    // Magnetic parameters: ai -> Mk/Pk by least squares, and Mk/Pk -> ai.
    void mnuoptionconversionai2MkPk_Click();
    void mnuoptionconversionmkpk2ai_Click();
    // Rotations and the Log Book calculators.
    void mnufunctionRotateRUV_Click();
    void mnurotatecoordinates_Click();
    void mnurotategarnets_Click();
    void mnurotatecoordinatesC4toC3_Click();
    void mnurotatecoordinatesC3toC4_Click();
    void mnurotatecoordinatesBkqzero_Click();
    void mnurotaterecovercfp_Click();
    void mnufunctionscalculate_Click();
    void mnucalculate3j_Click();
    void mnucalculate6j_Click();
    void mnucalculate9j_Click();
    void mnucalculateCkLL_Click();
    void mnucalculaterotationmatrix_Click();
    void mnuCalculateOneEQrv_Click();
    void oneElectronHamME_Click();
    void mnucalculateESstrength_Click();
    void mnufunctionsorthESP_Click();
    void mnucalculateCFstrength_Click();
    void Command1SM_Click();
    void mnuSMcalculation_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildWindow();
    void loadDefaultParameters();   // Default Parameters without the question
    void buildMenus();
    void setUnit(int code);
    void cubicApprox(bool alongC3);
    void applyParameterSet(const input::ParameterSet& ps);
    void writeCfTableKeepMode(const input::TextTable& t);
    void relayoutGrid1Columns();
    void setComplex(bool on);
    void fillDefaultCfRows(int fold);
    bool backupExists() const { return backupTaken_; }
    void markEdit() { setTag("edit"); }
    // What a run takes from the window: the three tables, the committed boxes and the ion texts.
    struct ShownValues {
        input::TextTable cf, major, minor;
        std::array<QString, 7> boxes;
        std::array<QString, 3> texts;
        bool operator==(const ShownValues&) const = default;
    };
    ShownValues shownValues() const;
    // Held over a command that may change the tables (a conversion, an Edit command): the
    // window is marked edited at its end when what a run takes has changed.
    class ChangeMark {
    public:
        explicit ChangeMark(CFinputForm* form) : form_(form), before_(form->shownValues()) {}
        ~ChangeMark();
        ChangeMark(const ChangeMark&) = delete;
        ChangeMark& operator=(const ChangeMark&) = delete;
    private:
        CFinputForm* form_;
        ShownValues before_;
    };
    // The electron count of its box into nElectronsInput when the box holds one as Save judges
    // it (a whole number); otherwise the count stays, the box says why, and false.
    bool refreshN();
    // "" when the electron-count box holds a whole number, else Save's words for it.
    std::string electronCountProblem() const;
    void tableKey(FlexGrid* g, int code, int lastRow, QWidget* next);
    QString proposedSaveName() const;
    bool saveChecked(const QString& path);
    void applyTidy();
    void buildAnalysisMenus(QMenu* functions, QMenu* calculate);
    void rotationBackupRule();
    bool rotateBy(double alpha, double beta, double gamma);
    void oneElectronCommand(bool matrixElements);
    input::TextTable rotatedTable_;   // the table and group as the last rotation left them
    int rotatedGroup_ = -1;
    input::TextTable pendingGrid1_, pendingGridFIP_, pendingGrid2_;
    bool pendingTidy_ = false;
    // The crystal-field rows the check found without any value ("k = 2, q = 2" each), which the
    // save leaves out of the file; the save names them once the file is written.
    std::vector<std::string> leftOutRows_;
    void tellLeftOutRows();
    bool orthogonalShown_ = false;   // the tables show orthogonalised electrostatic parameters

    QString tag_;
    QString combo1Tag_ = "0";
    QString ptgpTag_;
    QString ruvTag_;
    QString grid1Tag_;
    QString eunitTag_ = "1";
    QString cfpconversionTag_;
    QString freeionpar6Tag_;
    QString form2cubiccfTag_;
    QString cubiccfTag_;
    QString truncationTag_ = "0";
    QString maxLevelsTag_;
    Int16 truncationValue_ = 0;
    Int16 maxLevelsValue_ = 0;
    input::TextTable ruvBackup_{{""}};
    std::array<double, 3> tableUnit_{1.0, 1.0, 1.0};
    double backupCfUnit_ = 1.0;   // the unit of the crystal-field backup
    double unitOfWord() const;    // cm^-1 per number of the window's unit
    bool backupTaken_ = false;
    bool backupComplex_ = false;
    bool backupCcf_ = false;
    bool loading_ = false;
    QString checkedIonText_;
    std::string ionLineRest_;   // the loaded ion line after its features, written back as it was
    QString caption_;          // the current parameter file (the caption without its unsaved mark)
    void showCaption();
    // The cell each table is being typed into, with its text before the first key: a typed
    // value that is not one number is refused when the cell is left, and this text comes back.
    struct EnteredCell { int row = -1, col = -1; QString text; bool typed = false; };
    EnteredCell enteredGrid1_, enteredFIP_, enteredGrid2_;
    void noteTyping(FlexGrid* g, EnteredCell& e);
    // The typed cell of `g` judged by valueCellProblem when it is left; false when refused.
    bool checkLeftCell(FlexGrid* g, EnteredCell& e);
    // Why `text` may not stand in the value cell (row, col) of table `g` ("" when it may, or the
    // cell is no value cell): the rule of a typed cell on leaving it and of a pasted one.
    std::string valueCellProblem(const FlexGrid* g, int row, int col, const QString& text) const;
    // The parameter the minor row `row` may be given as a multiple of ("M0" for M2 and M4, "P2"
    // for P4 and P6), by its name as the file will hold it; nullptr for the other rows.
    const char* minorRatioOf(int row) const;
    // Characters outside ASCII typed into a value cell: added to its text, to be judged on leaving.
    void typeText(FlexGrid* g, EnteredCell& e, const QString& text);
    QMenu* runMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QString w90inputsettings;      // the last answer to the Wannier90/WIEN2k settings prompt
    QString w90dialogTag_;         // the file last chosen by that import
    QMenu* optionsMenu_ = nullptr;
    QMenu* functionsMenu_ = nullptr;
    // The tool windows' common commands in this window's menus (cfinput_commands.cpp).
    void installCommonCommands();
};

// showvector.h - the "State Properties and Statevectors" window: the calculated levels around a
// selected state (Grid1, scrolled by VScrollstates), the largest components of the selected
// vector (Grid2 in Frame1), g-factors, magnetic moments, Curie constants, the susceptibility
// over temperature, results files and printing.
//
// The lower panel of transition intensities is hosted in Frame2MD: a panel widget installed with
// setTransitionPanel() fills the frame's layout; the ED/MD save and print items stay disabled
// until a panel is installed and reports its table (see TransitionPanel below).
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "properties/intensities/panelrules.h"

namespace props {
struct SvLevel;
}

class FlexGrid;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QVBoxLayout;
class RunPublisher;
struct CalcRun;

// What the window needs of a transition-intensities panel hosted in Frame2MD.
struct TransitionPanel {
    QWidget* widget = nullptr;                       // shown inside Frame2MD
    std::function<FlexGrid*()> mdTable, edTable;     // Grid3 and grid3ED
    std::function<void()> initialgrid3MD, initialgrid3ED;
    // The table of a view with the panel's inputs, for a results file (ed: the electric-dipole
    // table); the window fills in the header, date and file name.
    std::function<intensities::TableSave(bool ed)> tableSave;
    // The caption naming the initial state (the print titles end with it).
    std::function<QString()> initialStateCaption;
};

class showvector;

// Builds the window's transition panel and hosts it (setTransitionPanel); the window's load
// calls it. It is defined with the panel (transitionpanel.cpp), which is built on the window's
// grids and boxes, so the window needs no header of the panel's.
void installTransitionPanel(showvector* window);

class showvector : public QMainWindow {
    Q_OBJECT
public:
    // The one instance, created (and loaded) on first use; creation does not show it.
    static showvector* instance();
    static bool exists();
    static void unloadInstance();

    explicit showvector(QWidget* parent = nullptr);
    ~showvector() override;

    // Public operations.
    void cmdrefresh_Click();
    void initialgrid1energies();
    void VScrollstates_Change();
    std::string formatengsigfig(double energy) const;
    void initialgrid2statevector(int nsvcoeff);
    void showstatevector(int& nsvcoeff, int neigenstate);
    // The largest components of eigenvector column `state` (real, or real and imaginary parts):
    // their ket texts and basis numbers in listing order, at most `count` on entry, the number
    // listed on return. Nothing changes while no states are stored.
    void listComponents(int state, std::vector<std::string>& kets, std::vector<int>& basisIndices, int& count) const;
    void listComponentsC(int state, std::vector<std::string>& kets, std::vector<int>& basisIndices, int& count) const;
    void initialgrid3MD();
    void initialgrid3ED();
    // The energy subtracted from the shown energies (the window's own zero).
    double shownZero() const { return shownZero_; }
    // The window's scroll position (the selected state); outside the range nothing changes.
    void selectState(int state);

    // Hosts a transition-intensities panel in Frame2MD (replacing an earlier one).
    void setTransitionPanel(const TransitionPanel& panel);

    // Commands.
    void Grid1_EnterCell();
    void Grid1_LeaveCell();
    void Grid1_DblClick();
    void mnucalculategfactors_Click();
    void mnucalculatemm_Click();
    void mnucalculateCurie_Click();
    // The susceptibility (emu/mol) at one temperature from the states of the last run; false, with
    // a message, when it cannot be computed (the outputs are then unchanged).
    bool calculatemagneticchi(double Temperature, double& chi, double& chix, double& chiy, double& chiz);
    // The Curie constant, temperature-independent term and effective moments through two
    // temperatures, written to the Log Book; false, with a message, when none was computed.
    bool calculateCurie(double Temperature, double temp1);
    // Curie constants (K emu/mol) and temperature-independent terms (emu/mol) of the ground level.
    bool calculatelowtempchi(double& chiC, double& chiCx, double& chiCy, double& chiCz, double& chiAlpha,
                             double& chiAlphax, double& chiAlphay, double& chiAlphaz);
    void mnucalculatechi_Click();
    void mnustop_Click();
    void mnuplotgraphMS_Click();
    void Cmdsavevectors_Click();
    void Cmdsavemd_Click();
    void mnurun_Click();
    void mnuview_Click();
    void mnusave_Click();
    void mnuprint_Click();
    void mnuprintform_Click();
    void printresultsText(int ntable);
    void form2copy_Click();
    void form2cut_Click();
    void form2paste_Click();
    void form2fonts_Click();
    void form2backcolor_Click();
    void form2forecolor_Click();
    void mnuhelpwin_Click();

    // True while the temperature run yields (calculations and moment commands are refused).
    bool runBusy() const { return busy_; }
    // The file name the last results command wrote (the dialog's FileName).
    QString dialogFileName() const { return dialogFileName_; }

    // Controls.
    QLabel* labelenergy = nullptr;
    FlexGrid* Grid1 = nullptr;
    QScrollBar* VScrollstates = nullptr;
    QGroupBox* Frame1 = nullptr;
    FlexGrid* Grid2 = nullptr;
    QPushButton* cmdhide = nullptr;
    QPushButton* cmdrefresh = nullptr;
    QPushButton* Cmdsavevectors = nullptr;
    QGroupBox* Frame2MD = nullptr;
    QPushButton* Cmdsavemd = nullptr;
    QCheckBox* CheckEQ = nullptr;
    QCheckBox* CheckshowMD = nullptr;
    QLineEdit* mdcalctotal = nullptr;
    QString grid2Tag = "1";     // Grid2.Tag: coefficient columns
    QString frame2Tag;          // Frame2MD.Tag: "ED" or "MD" while a panel table is shown
    QString labelenergyTag;     // the title last shown

    // Menu items.
    QAction *mnusavesv = nullptr, *mnusaveED = nullptr, *mnusavemd = nullptr;
    QAction *mnuprintform = nullptr, *mnuprintSV = nullptr, *mnuprintED = nullptr, *mnuprintMD = nullptr;
    QAction *mnushowED = nullptr, *mnushowmd = nullptr;
    QAction *mnucalculategfactors = nullptr, *mnucalculatemm = nullptr, *mnucalculateCurie = nullptr,
            *mnucalculatechi = nullptr, *mnuplotgraphMS = nullptr, *mnucalculateMD = nullptr,
            *mnucalculateED = nullptr, *mnufitJOP = nullptr, *mnurefreshsv = nullptr;
    QAction *mnustoreaddproperties = nullptr, *mnuadjzeeman = nullptr, *mnusflowlyingstates = nullptr,
            *mnusfallstates = nullptr, *mnuoptionsWTemp = nullptr, *mnurefractive = nullptr,
            *mnumeasureSED = nullptr;
    QAction* mnustop = nullptr;
    QString mnustopTag = "0";
    // "Additional Properties" as the commands read it: the item's mark is the window's own; a
    // change of it is a setting the next command takes (a running one ends as it started).
    bool storeAddProperties = false;
    void setStoreAddProperties(bool on);

    // Layout values (twips) recorded at load.
    struct LoadGeometry {
        long grid1Width = 0, grid1Height = 0, frame1Left = 0, frame1Width = 0, frame1Height = 0, grid2Left = 0,
             grid2Width = 0, grid2Height = 0, baseWidth = 8316, baseHeight = 4908;
    } loadGeometry;
    int gridVisibleRows = 15;

    // 0 while the window's grids fill in bulk, -1 otherwise. The grids' cell events do nothing
    // while this or a loaded fitting window's switch is 0 (the fitting window fills the state
    // window's grids too); the window's own bulk fills switch both off.
    Int16 gridEventsOn = -1;
    bool cellEventsOff() const;
    // Sets this window's switch and that of the loaded fitting window (if any) to `on`.
    void setCellEvents(Int16 on);
    // Runs `f` with both switches 0, each back as it was after (also when `f` throws).
    void withoutCellEvents(const std::function<void()>& f);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void buildControls();
    void buildMenus();
    void layoutForm();
    void listing(int state, bool cplx, std::vector<std::string>& kets, std::vector<int>& basisIndices, int& count) const;
    bool refuseWhileBusy();
    // The refresh of the states of the session's run: a plain calculation's states that this
    // window has not recalculated yet are recalculated in place (the fit-matrix step, the
    // state vectors of `kc` coefficient columns when `kc` > 0, then the recalculation); a fit's
    // before its first fit step get the fit-matrix step. The run keeps its mode.
    void recalculateStates(const RunPublisher& publish, int kc, bool fitMatrixOfAFit);
    // Refresh and Calculate g-factors once the gate admitted them.
    void refresh(const RunPublisher& publish);
    void calculateGFactors(const RunPublisher& publish);
    void fillRow(int row, int state);
    void saveResults(FlexGrid* grid, const QString& suffix, const QString& title);
    // The text of a saved state-vector table (`path` is named in its heading) and of a saved
    // transition table; the levels of the state-vector table as the grids show them.
    std::string svResultsText(const std::string& path, FlexGrid* grid, const std::string& header);
    std::string tableResultsText(const std::string& path, bool ed, const std::string& header);
    std::vector<props::SvLevel> svLevels();
    bool writeSvResults(const std::string& path, FlexGrid* grid, const std::string& header, bool workbook,
                        std::string* error);
    bool writeTableResults(const std::string& path, bool ed, const std::string& header, bool workbook,
                           std::string* error);
    QWidget* focusedControl() const;
    void applyColour(bool back);

    std::pair<long, long> baseSizeTw_{0, 0};  // the load's size, twips of whole pixels
    double shownZero_ = 0;
    bool busy_ = false;
    // What the state bar shows while a run yields: the window's own copy of the run, with the
    // g values of the states in view computed into it (the run itself is the running
    // command's); none once no run yields.
    std::shared_ptr<CalcRun> viewCopy_;
    const CalcRun& shownRun() const;
    // The published run (Session::publishedRuns) whose plain states this window recalculated.
    std::optional<std::uint64_t> recalculatedRun_;
    bool unloadRequested_ = false;
    bool inLayout_ = false;
    QString dialogFileName_;
    TransitionPanel panel_;
    QVBoxLayout* panelHost_ = nullptr;
};

// The main window's commands of these windows: View "Show Statevectors and Properties Window",
// Run > "&Plot Graph" > "&Magnetic Susceptibility", the toolbar's "Find", pictures from File Open
// in a chart window, and the unload before a new calculation.
void installPropertiesWindows();
// "Show Statevectors and Properties Window".
void mnushowsv_Click();

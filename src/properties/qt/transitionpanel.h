// transitionpanel.h - the transition panel of the state properties window: for one initial
// state the magnetic-dipole table (Grid3, with electric-quadrupole rates after free-ion runs)
// and its line sums over a degenerate level, and the Judd-Ofelt electric-dipole table
// (grid3ED) with the fit of Omega(2), Omega(4), Omega(6) to measured line strengths. The
// refractive index, the temperature and the Omega values enter the rates. The panel lives in
// the window's frame Frame2MD; its values live as long as the window and are saved nowhere.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "properties/intensities/refractiveindex.h"
#include "properties/intensities/transitionrun.h"

class FlexGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class showvector;

class transitionpanel : public QWidget {
    Q_OBJECT
public:
    explicit transitionpanel(showvector* window);
    ~transitionpanel() override;

    // Layouts of the two tables.
    void initialgrid3MD();
    void initialgrid3ED();

    // Views, run, clear and menu commands.
    void CheckshowMD_Click();
    void mnushowmd_Click();     // inverts the check mark, then applies it
    void mnushowED_Click();
    void Command_mdcalculate_Click();
    void mnucalculateMD_Click();
    void mnucalculateED_Click();
    void mnufitJOP_Click();
    void command_mdcalcj_Click();
    void Cmdmdclear_Click();
    void initialstatenumber_Change();
    void initialstatenumber2_Change();
    void CheckEQ_Click();

    // Inputs.
    double rindexn(double freq);
    void sellmeierinput_Commit();    // Enter or leaving the box
    void mnurefractive_Click();
    void omegainput_Change();
    void mnuoptionsWTemp_Click();
    void mnumeasureSED_Click();

    // Grid editing.
    void Grid3_GotFocus();
    void Grid3_EnterCell();
    void Grid3_LeaveCell();
    void Grid3_Click();
    void Grid3_DblClick();
    void Grid3_KeyPress(int& code);
    void grid3ED_GotFocus();
    void grid3ED_EnterCell();
    void grid3ED_LeaveCell();
    void grid3ED_Click();
    void grid3ED_DblClick();
    void grid3ED_KeyPress(int& code);

    // Calculations.
    void CalculateMDlines();
    void CalculateMD();
    void CalculateED();
    void fitJOP();
    double EvaluateMD(int i, int f, int ipolar);
    double EvaluateMDdeg(int i, int f, int ipolar);
    bool CalculateRMEUk(int i, int f, double& u2, double& u4, double& u6);

    // The polarisation code of polarCombo1: its list index, -1 when no entry is chosen.
    int ipolar() const;
    // The refractive-index model stored last (count 0: none yet).
    const intensities::IndexModel& indexModel() const { return index_; }

    // Window values.
    double transitionTemperature = 0;
    int mdShowDipoleStrength = 0;
    double eqRadialIntegral = 0;
    std::array<double, 4> joOmega{};

    // Controls.
    FlexGrid* Grid3 = nullptr;
    FlexGrid* grid3ED = nullptr;
    QLabel *Label1 = nullptr, *initialstateLabel = nullptr, *Label2 = nullptr, *initialstateLabel2 = nullptr;
    QLineEdit *initialstatenumber = nullptr, *initialstatenumber2 = nullptr;
    QComboBox* polarCombo1 = nullptr;
    QLabel *rindexlabel = nullptr, *omega = nullptr;
    QLineEdit *sellmeierinput = nullptr, *omegainput = nullptr;
    QPushButton *Command_mdcalculate = nullptr, *command_mdcalcj = nullptr, *Cmdmdclear = nullptr;

private:
    void applyShowMD();
    void applyShowED();
    void hidePanelControls();
    void setStatus(const QString& text, const QString& tip);
    void setTag(const QString& tag);
    QString tag() const;
    void commitIndexText();
    bool haveStates();
    void gridKey(FlexGrid* g, int& code);
    void switchWavelength(FlexGrid* g, int col);
    void sizeWindow(long widthTwips);
    long frameWidth() const;

    showvector* sv_;
    intensities::IndexModel index_;
    intensities::TransitionRun run_;
    std::vector<QPointer<QObject>> windowSenders_;   // the window's items connected to the panel
    bool checkingBox_ = false;
    bool noStates_ = false;
    bool indexAsked_ = false;    // this command has asked for the refractive index already      // the last command found no calculated states
    bool inCheckEQ_ = false;
};

// diffevolution.h - the "Differential Evolution" window over its model (diffevol/dewindow.h):
// control variables, strategy list, free-parameter grid, result boxes, buttons and menus.
// It is created on first use by the fitting window's two differential-evolution menus.
#pragma once

#include <QMainWindow>

#include "diffevol/dewindow.h"

class FlexGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

class diffevolution : public QMainWindow {
    Q_OBJECT
public:
    // The one instance; created (and loaded) on first use.
    static diffevolution* instance();
    static bool exists();
    // The model a new window starts a set-up of the fitting window's menus on: a set-up asks
    // its questions and takes its file on it, and the window is made only for a set-up that was
    // accepted (instanceFor).
    static diffevol::DEWindowModel newModel();
    // The window with the model of a set-up accepted: made and loaded on it when there was none
    // (its load takes the fit from the set-up rather than building it again).
    static diffevolution* instanceFor(diffevol::DEWindowModel&& setUp);
    // "E&xit": unloads the window; the next use creates it afresh.
    static void unloadInstance();

    explicit diffevolution(QWidget* parent = nullptr);
    ~diffevolution() override;

    diffevol::DEWindowModel& model() { return model_; }
    // Shows the model in the controls.
    void showModel();
    // The controls' values into the model.
    void readControls();

    // Commands.
    void cmdrun_Click();
    void Cmdreset_Click();
    void Cmdreturn_Click();
    void Cmdsave_Click();
    void Cmdload_Click();
    void mnunewrun_Click();
    void mnurerun_Click();
    void mnuusebest_Click();
    void Cmdclose_Click();
    void mnuexit_Click();

    FlexGrid* Grid1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLineEdit *TextNP = nullptr, *Textf = nullptr, *Textcr = nullptr, *Texterror = nullptr,
              *Textiterationmax = nullptr, *Textsd = nullptr, *Textlambda = nullptr, *gfactorweighting = nullptr,
              *Textseed = nullptr;
    QLineEdit *Textiteration = nullptr, *Textchanges = nullptr, *Textwssd = nullptr, *Textrmsdev = nullptr;
    QCheckBox *Checkbestinit = nullptr, *Checkautomatch = nullptr, *CheckNLSFit = nullptr, *weightedgECheck = nullptr;
    QRadioButton* Optionde[2] = {nullptr, nullptr};
    QSlider* Slider1 = nullptr;
    QLabel *labelND = nullptr, *Labeltime = nullptr, *Labelchanges = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QPushButton *cmdrun = nullptr, *Cmdreset = nullptr, *Cmdreturn = nullptr, *Cmdload = nullptr, *Cmdsave = nullptr,
                *Cmdclose = nullptr, *Cmdhelp = nullptr;
    QAction *mnuordinaryde = nullptr, *mnuacceleratedde = nullptr, *mnuautomatch = nullptr,
            *mnuincludeautomatch = nullptr, *mnunlsfit = nullptr, *mnunormaldist = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The window's load; `setUpTaken`: the model holds a set-up's fit already.
    void Form_Load(bool setUpTaken = false);
    void buildControls();
    void buildMenus();
    void showGrid();
    bool stopCheck();
    // The run itself and the settings file read, each inside a command the gate admitted.
    void startRun();
    void loadSettings();

    diffevol::DEWindowModel model_;
    bool syncing_ = false;
    bool loadCancelled_ = false;
};

// The fitting window's "&Differential Evolution" submenu with its two commands.
void addDifferentialEvolutionMenu(QMenu* runMenu);
// Every fitting window's Run menu carries that submenu: the start-up asks for it, and so does
// this window's own unit wherever it is part of a program, before anything runs.
void installDifferentialEvolution();
void mnudecfpfit_Click();
void mnudesmfit_Click();

// diffevolution.cpp - the differential-evolution window.
#include "diffevol/qt/diffevolution.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/clocktext.h"
#include "core/errors.h"
#include "core/inputchecks.h"
#include "diffevol/desettingsfile.h"
#include "session/session.h"
#include "platform/qt/windowplacement.h"
#include "states/calcrun.h"
#include "session/rungate.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "supmodel/bkq/smbkq.h"
#include "supmodel/qt/smform.h"
#include "windows/toolcommands.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/typedcell.h"
#include "platform/vbtext.h"
#include "platform/yieldguard.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "windows/windowaccess.h"
#include "shell/helpviewer.h"
#include "states/gfactors.h"
#include "states/states_shared.h"

using namespace diffevol;
using platform::Buttons;
using platform::Icon;

namespace {

// The one window of this kind, null when there is none. instance() and instanceFor() set it, and
// both unloadInstance() and the destructor clear it, so code that only wants to know asks
// exists(), because instance() would make a window.
diffevolution* theWindow = nullptr;

// The lowest byte of the value is taken as red, the next as green and the third as blue: 0xE4FFFF
// becomes red 255, green 255, blue 228.
QColor qcolor(FitColor c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

QString q(const std::string& s) { return cellText(s); }

// Null when the fitting window is not loaded, so a caller tests the pointer before using it. The
// model belongs to that window, and the pointer must not be kept beyond the window's life.
CFfitModel* fitModel() { return CFfitForm::loaded() ? &CFfitForm::instance()->model() : nullptr; }

// The g values of the states the g-factor table names.
void computeGFactors() {
    // The highest state number among the g-factor labels decides how far to calculate, with three
    // states more as a margin and the number of states as the limit. Labels 2 and 5 give 5, then
    // 8; with only 6 states the result is 6. Starting from 1 means that no labels at all give 4,
    // if there are that many states.
    int last = 1;
    for (int c = 1; c <= fitSet().nObsG && c <= fitSet().gstatetext.ubound(); ++c)
        last = std::max(last, static_cast<int>(vb::Val(fitSet().gstatetext(c))));
    last = std::min<int>(calcRun().nstates(), last + 3);
    // With no states in the run the limit above brings last down to 0, and there is nothing to
    // calculate.
    if (last < 1) return;
    // Just the last decimal digit of icalctype counts here: 31 gives kind 1, 32 gives 0.
    const Int16 kind = static_cast<Int16>(calcRun().icalctype % 10 == 1 ? 1 : 0);
    // An odd number of electrons makes the levels at least doubly degenerate without a magnetic
    // field (Kramers' theorem), an even number does not, hence the two procedures.
    if (calcRun().nelectrons % 2 == 1) gfactorsKramers(calcRun(), calcRun().nstates(), kind, static_cast<Int16>(last), 1);
    else gfactorsNonKramers(calcRun(), calcRun().nstates(), kind, static_cast<Int16>(last), 1);
}

}  // namespace

// ================================================================ life cycle

diffevolution* diffevolution::instance() {
    if (!theWindow) {
        // The pointer is set before Form_Load runs, so code reached from the load, which can put
        // up a message, finds this window through instance() and does not start making a second
        // one.
        theWindow = new diffevolution(windowaccess::mainWidget());
        theWindow->Form_Load();
    }
    return theWindow;
}

bool diffevolution::exists() { return theWindow != nullptr; }

DEWindowModel diffevolution::newModel() {
    // As a window's load leaves it for a set-up: the grid named from the fit set ("Given"),
    // which every set-up builds again.
    DEWindowModel m;
    m.strategy = 0;
    syncMenuMarks(m);
    m.grid.tag = "Given";
    return m;
}

diffevolution* diffevolution::instanceFor(DEWindowModel&& setUp) {
    // An existing window only has its model replaced. Its controls go on showing the old one until
    // showModel() is called, which showTheSetUp() does next; the strategy list was filled when the
    // window was first loaded.
    if (theWindow) {
        theWindow->model_ = std::move(setUp);
        return theWindow;
    }
    theWindow = new diffevolution(windowaccess::mainWidget());
    // The model must be in place before Form_Load(true), which neither asks for the ligands nor
    // builds a grid but shows what model_ holds. It also puts the strategy back to entry 0.
    theWindow->model_ = std::move(setUp);
    theWindow->Form_Load(true);
    return theWindow;
}

void diffevolution::unloadInstance() {
    if (!theWindow) return;
    // A run that yields works in the window: its unload is refused as every command is.
    admitted([] {
        // The pointer is cleared before the window goes, because deleteLater() leaves the object
        // alive until the event loop gets to it. In between exists() is already false, and
        // instance() makes a new window instead of handing out the dying one.
        diffevolution* w = theWindow;
        theWindow = nullptr;
        w->hide();
        w->deleteLater();
    });
}

diffevolution::diffevolution(QWidget* parent) : QMainWindow(parent) {
    placement::openWholly(this, "diffevolution");
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setObjectName("diffevolution");
    setWindowTitle("Differential Evolution");
    buildControls();
    buildMenus();
}

diffevolution::~diffevolution() {
    // The comparison matters after unloadInstance(): by the time the old object is destroyed a new
    // window may be registered, and its pointer must survive. When the parent widget deletes the
    // window directly, this line is what clears the pointer.
    if (theWindow == this) theWindow = nullptr;
}

void diffevolution::Form_Load(bool setUpTaken) {
    // The tens digit of the calculation type: 131 / 10 is 13, and 13 % 10 is 3. Digits 3 and 6 are
    // the types that need the ligands of the superposition-model window.
    const int tens = (calcRun().icalctype / 10) % 10;
    if (!setUpTaken && (tens == 3 || tens == 6)) {
        // The ligands come from the superposition-model window.
        if (platform::msgBox("You need to provide Superposition Model parameters and ligand positions",
                             Buttons::OKCancel, Icon::Exclamation, "SM settings required") != platform::Answer::OK) {
            loadCancelled_ = true;
            showModel();
            return;
        }
        // OK: the superposition-model window opens for the ligands and intrinsic parameters.
        smform* sm = smform::instance();
        sm->setReturnTag("Fit");
        sm->show();
    }
    CFfitModel* fit = fitModel();
    if (fit && !setUpTaken) {
        Int16 s = 2;
        fitting::initcffit(fitSet(), calcRun(), *fit, s);
        // 0.4 is the slider's starting 40 % as a fraction. An initial value of 100 gets the range
        // 60 to 140, and a crystal-field parameter, at 2.5 times the percentage, 0 to 200.
        initialgrid1par(fitSet(), calcRun(), model_, *fit, 0.4f);
    }
    // Filling an editable combo box changes its text and emits its signals. With syncing_ set the
    // setting handlers ignore them, so the load is not taken for a user's choice.
    syncing_ = true;
    for (const char* s : kStrategies) Combo1->addItem(s);
    Combo1->setCurrentIndex(0);
    syncing_ = false;
    // Entry 0 selected without its message: the window is not shown yet, and the message is
    // for a user who picks the entry.
    model_.strategy = 0;
    syncMenuMarks(model_);
    showModel();
}

// ================================================================ controls

void diffevolution::buildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* top = new QHBoxLayout(central);
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    auto* controls = new QGroupBox("Control Variables", central);
    auto* g = new QGridLayout(controls);
    left->addWidget(controls);
    int row = 0;
    // Makes one labelled text box on the next free row. row is captured by reference, so the order
    // of the calls is the order on the screen: the five calls below take rows 0 to 4, and
    // Checkbestinit follows on row 5.
    auto edit = [&](const char* name, const char* label, const char* labelTip, const char* tip) {
        auto* l = new QLabel(label, controls);
        if (labelTip) l->setToolTip(labelTip);
        auto* e = new QLineEdit(controls);
        e->setObjectName(name);
        if (tip) e->setToolTip(tip);
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1);
        ++row;
        return e;
    };
    TextNP = edit("TextNP", "NP:", "No. of parents", "NP is suggested to be around 5 to 10 timess of the no. of free parameters");
    Textf = edit("Textf", "F:", "Mutation scale factor  anew with jitter",
                 "The mutation scale factor's effective range is [0.4, 1]. Set to 0.5 and then increase F or NP if solutions get stuck");
    Textcr = edit("Textcr", "CR:", nullptr, "Crossover probability. Set it to 0.9 or 1 for a quick solution");
    Texterror = edit("Texterror", "ERR:", nullptr, "Min. error or SD to stop iteration");
    Textiterationmax = edit("Textiterationmax", "Max Iteration:", nullptr, "Should be greater than the previous value for another run");
    Checkbestinit = new QCheckBox("Normal Dist SD = ", controls);
    Checkbestinit->setObjectName("Checkbestinit");
    Checkbestinit->setToolTip("Generate initial parameters from the best set through Guassian distribution");
    Textsd = new QLineEdit(controls);
    Textsd->setObjectName("Textsd");
    Textsd->setToolTip("scale of Standard deviation for normal distribution");
    // Two widgets share a row by using row for the first and row++ for the second. An increment on
    // the first would put the second one line lower.
    g->addWidget(Checkbestinit, row, 0);
    g->addWidget(Textsd, row++, 1);
    g->addWidget(new QLabel("Scheme:", controls), row, 0);
    auto* schemes = new QHBoxLayout;
    // Radio buttons with the same parent exclude each other in Qt, whatever layout they sit in.
    // Another pair needs a parent of its own or a button group, or it would switch these two off.
    Optionde[0] = new QRadioButton("Ordinary", controls);
    Optionde[1] = new QRadioButton("Accelerated", controls);
    Optionde[0]->setObjectName("Optionde0");
    Optionde[1]->setObjectName("Optionde1");
    schemes->addWidget(Optionde[0]);
    schemes->addWidget(Optionde[1]);
    g->addLayout(schemes, row++, 1);
    Textlambda = edit("Textlambda", "Lambda:", nullptr, nullptr);
    Checkautomatch = new QCheckBox("Auto match", controls);
    Checkautomatch->setObjectName("Checkautomatch");
    Checkautomatch->setToolTip("Auto match of energy levels");
    CheckNLSFit = new QCheckBox("NLS Fit", controls);
    CheckNLSFit->setObjectName("CheckNLSFit");
    CheckNLSFit->setToolTip("Incorporate non-linear least squares fit");
    g->addWidget(Checkautomatch, row, 0);
    g->addWidget(CheckNLSFit, row++, 1);
    g->addWidget(new QLabel("Parameter limits:", controls), row, 0);
    Slider1 = new QSlider(Qt::Horizontal, controls);
    Slider1->setObjectName("Slider1");
    platform::declareRole(Slider1, platform::WidgetRole::Setting);
    // Range and value are set before the signal is connected, so they do not trigger a rebuild of
    // the grid. The value is a whole percentage, and 40 matches the 0.4 used when the grid is
    // first built.
    Slider1->setRange(0, 100);
    Slider1->setValue(40);
    Slider1->setToolTip("Adjust the lower and upper limits of parameters (in % change)");
    g->addWidget(Slider1, row++, 1);
    weightedgECheck = new QCheckBox("Weighting for g-factor", controls);
    weightedgECheck->setObjectName("weightedgECheck");
    weightedgECheck->setToolTip("Use weighted sum of energy and g-factor in the fit");
    gfactorweighting = new QLineEdit(controls);
    gfactorweighting->setObjectName("gfactorweighting");
    // Enabled and disabled by showModel() according to weightedG, so the weight can be edited only
    // while the weighting is ticked.
    gfactorweighting->setEnabled(false);
    g->addWidget(weightedgECheck, row, 0);
    g->addWidget(gfactorweighting, row++, 1);
    Textseed = edit("Textseed", "Seed:", "Seed of the random draws",
                    "Empty: a new seed from the clock for every run. A whole number (the seed the Log Book names "
                    "with a run) repeats that run exactly");
    g->addWidget(new QLabel("Strategy:", controls), row, 0);
    Combo1 = new QComboBox(controls);
    Combo1->setObjectName("Combo1");
    // Editable, because a strategy may also be typed. Typed text that is no entry of the list is
    // held in the model as strategy -1.
    Combo1->setEditable(true);
    g->addWidget(Combo1, row++, 1);

    Frame2 = new QGroupBox("Results", central);
    auto* r = new QGridLayout(Frame2);
    left->addWidget(Frame2);
    // Makes one result box: the caption in column cc, the read-only field in cc + 1. The label
    // comes back through the reference to its pointer, so the members Label5, Label6 and
    // Labelchanges can be given new captions by showModel().
    auto box = [&](const char* name, QLabel*& label, const char* caption, const char* labelTip, const char* tip, int rr,
                   int cc) {
        label = new QLabel(caption, Frame2);
        if (labelTip) label->setToolTip(labelTip);
        auto* e = new QLineEdit(Frame2);
        e->setObjectName(name);
        e->setReadOnly(true);
        if (tip) e->setToolTip(tip);
        r->addWidget(label, rr, cc);
        r->addWidget(e, rr, cc + 1);
        return e;
    };
    // The caption of the iteration box stays the same, so its label needs no member; the layout
    // and Frame2 keep it.
    QLabel* l1 = nullptr;
    Textiteration = box("Textiteration", l1, "Iteration#", "no. of iteration", "Cumulative no. of iterations", 0, 0);
    Textchanges = box("Textchanges", Labelchanges, "Update#", "total no. of updates", "Percentage of updated changes", 0, 2);
    Textwssd = box("Textwssd", Label5, "WRMS Dev", "Weigthed Root-Mean-Square Deviation for the best fit", nullptr, 1, 0);
    Textrmsdev = box("Textrmsdev", Label6, "RMS Dev", nullptr, nullptr, 1, 2);
    Labeltime = new QLabel(Frame2);
    Labeltime->setObjectName("Labeltime");
    Labeltime->setToolTip("starting time and time remaining to complete iteration");
    Labeltime->hide();
    r->addWidget(Labeltime, 2, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    left->addLayout(buttons);
    auto button = [&](QPushButton*& b, const char* name, const char* caption, const char* tip) {
        b = new QPushButton(caption, central);
        b->setObjectName(name);
        if (tip) b->setToolTip(tip);
        buttons->addWidget(b);
    };
    button(cmdrun, "cmdrun", "&Run", "New run or re-run according to the selected strategy");
    button(Cmdreset, "Cmdreset", "Re&set", nullptr);
    button(Cmdreturn, "Cmdreturn", "Ret&urn", nullptr);
    button(Cmdload, "Cmdload", "&Load", "Load settings from file");
    button(Cmdsave, "Cmdsave", "S&ave", "Save current settings to file");
    button(Cmdclose, "Cmdclose", "&Close", nullptr);
    button(Cmdhelp, "Cmdhelp", "&Help", nullptr);
    // The filter sees the press of a key or mouse button before the button does. A stop request is
    // therefore noted at the press, while clicked would come only with the release.
    cmdrun->installEventFilter(this);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    labelND = new QLabel(central);
    labelND->setObjectName("labelND");
    right->addWidget(labelND);
    Grid1 = new FlexGrid(central);
    Grid1->setObjectName("Grid1");
    Grid1->setCols(dgrid::Cols);
    // How the ranges are built, so that a parameter the search cannot move is no surprise.
    Grid1->setToolTip("Search ranges: the initial value less and plus the slider's percentage of it (2.5 times that for "
                      "crystal-field parameters). A parameter whose initial value is 0 gets the range 0 to 0 and "
                      "stays at 0 unless its limits are typed.");
    right->addWidget(Grid1);

    // The window is the context object of these connections, so Qt drops them when it is
    // destroyed. The lambdas also leave out the checked flag that clicked carries, which the
    // command methods do not take.
    connect(cmdrun, &QPushButton::clicked, this, [this] { cmdrun_Click(); });
    connect(Cmdreset, &QPushButton::clicked, this, [this] { Cmdreset_Click(); });
    connect(Cmdreturn, &QPushButton::clicked, this, [this] { Cmdreturn_Click(); });
    connect(Cmdload, &QPushButton::clicked, this, [this] { Cmdload_Click(); });
    connect(Cmdsave, &QPushButton::clicked, this, [this] { Cmdsave_Click(); });
    connect(Cmdclose, &QPushButton::clicked, this, [this] { Cmdclose_Click(); });
    // The controls that set a run up (the ranges, the strategy, the scheme, the matching, the
    // least-squares step, the start, the g-factor weighting) pass the gate: while a run yields
    // they are refused and show the settings the run works with.
    auto setting = [this](const std::function<void()>& change) {
        // This test breaks a loop: a refused change calls showModel(), which writes the controls,
        // whose signals come back here. showModel() holds syncing_ during its writes, so they end
        // at this line.
        if (syncing_) return;
        if (!admitted(change)) showModel();
    };
    connect(Slider1, &QSlider::valueChanged, this, [this, setting](int v) {
        setting([this, v] {
            // What the user has typed into the other boxes is in the model only after
            // readControls(). Without this call the showModel() at the end would replace that text
            // with the model's older values.
            readControls();
            model_.controls.slider = v;
            if (CFfitModel* fit = fitModel()) Slider1_Change(fitSet(), calcRun(), model_, *fit);
            showModel();
        });
    });
    // activated comes from the user's choice alone, not from setCurrentIndex(), so showing a
    // strategy does not apply it again.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this, setting](int i) {
        setting([this, i] {
            readControls();
            model_.strategy = i;
            if (CFfitModel* fit = fitModel()) Combo1_Change(fitSet(), calcRun(), model_, *fit);
            showModel();
        });
    });
    connect(Combo1, &QComboBox::editTextChanged, this, [this, setting](const QString& t) {
        // Choosing an entry changes the edit text too. That case is left to the activated handler
        // above, or the index just chosen would be overwritten with -1.
        if (Combo1->findText(t) >= 0) return;
        setting([this] {
            readControls();
            // With -1 showModel() leaves the combo box as it is, so the text is not replaced under
            // the user's hands while it is being typed.
            model_.strategy = -1;
            if (CFfitModel* fit = fitModel()) Combo1_Change(fitSet(), calcRun(), model_, *fit);
            showModel();
        });
    });
    // The controls lead and the menu marks follow: the boxes go into the model, the marks are
    // derived from it, and both are shown. The menu actions in buildMenus() go the opposite way.
    auto marksFollow = [this] {
        readControls();
        syncMenuMarks(model_);
        showModel();
    };
    // clicked is emitted for the user's own clicks and not for setChecked(), so showing the model
    // does not start these handlers.
    for (QCheckBox* c : {Checkbestinit, Checkautomatch, CheckNLSFit})
        connect(c, &QCheckBox::clicked, this, [setting, marksFollow] { setting(marksFollow); });
    for (QRadioButton* b : Optionde)
        connect(b, &QRadioButton::clicked, this, [setting, marksFollow] { setting(marksFollow); });
    connect(weightedgECheck, &QCheckBox::clicked, this, [this, setting] {
        setting([this] {
            readControls();
            updateRMSlabels(fitSet(), model_);
            showModel();
        });
    });
    // Each edit goes straight into the fit set's weight: typing 50 stores 5 and then 50. The text
    // itself reaches the model at the next readControls(). textEdited is not emitted by setText(),
    // so showing the model leaves the weight alone.
    connect(gfactorweighting, &QLineEdit::textEdited, this, [this](const QString& t) {
        const std::string s = t.toStdString();
        const bool taken = admitted([&] {
            if (vb::IsNumeric(s)) fitSet().gfitweight = vb::Val(s);
            else
                platform::msgBox("Invalid input for the weighting of fitting g-factors with energies!", Buttons::OK,
                                 Icon::Information, "Invalid input");
        });
        // A refused edit is undone on the screen: the box gets back the text the model still
        // holds.
        if (!taken) showModel();
    });
    // A typed cell is judged when it is left, by the rule of its word in a values line of the
    // settings file.
    new TypedCellJudge(
        Grid1, this,
        [](int, int c, const QString& t) {
            // Columns 1 to 4 hold numbers (initial, lower, upper, fitted) and are judged; column 0
            // holds the parameter's name. An empty answer means that there is no objection.
            return c >= 1 && c <= 4 ? core::numberCellProblem(t.toStdString(), diffevol::kValuesLineForm, core::kSingleMax)
                                    : std::string();
        },
        "Invalid value",
        [this](int r, int c, const QString& t) {
            model_.grid.setText(r, c, t.toStdString());
            showGrid();
        });
    // A paste or Cut marks what typing the cells marks (the Edit command then takes the cells
    // into the window's table).
    connect(Grid1, &FlexGrid::CellsWritten, this, [] {
        if (CFfitModel* fit = fitModel()) diffevol::markTypedCell(*fit);
    });
    connect(Grid1, &FlexGrid::KeyPress, this, [this](int code) {
        if (syncing_) return;
        // The procedure types into the current cell of the model, not of the widget, so the
        // position is copied over first. Without it the character would go to the cell that was
        // current before.
        model_.grid.row = Grid1->Row();
        model_.grid.col = Grid1->Col();
        if (CFfitModel* fit = fitModel()) {
            // Qt does not support exceptions leaving a slot, so a failure ends here as a message,
            // and the grid is then redrawn from whatever the model holds.
            try {
                diffevol::Grid1_KeyPress(model_, *fit, code);
            } catch (const std::exception& e) {
                platform::msgBox(failureText(e));
            }
        }
        showGrid();
    });
    // Characters outside ASCII go into the cell as the bytes of their UTF-8 form, as typed.
    connect(Grid1, &FlexGrid::TextTyped, this, [this](const QString& text) {
        if (syncing_) return;
        model_.grid.row = Grid1->Row();
        model_.grid.col = Grid1->Col();
        if (CFfitModel* fit = fitModel()) {
            try {
                // A character such as é arrives as the two bytes 195 and 169. The cast keeps them
                // in the range 0 to 255, where a signed char would hand on negative codes. The
                // grid is redrawn after the loop, so half a character is not shown in between.
                for (const char b : text.toStdString()) diffevol::Grid1_KeyPress(model_, *fit, static_cast<unsigned char>(b));
            } catch (const std::exception& e) {
                platform::msgBox(failureText(e));
            }
        }
        showGrid();
    });
    connect(Grid1, &FlexGrid::EnterCell, this, [this] {
        if (syncing_) return;
        const int r = Grid1->Row(), c = Grid1->Col();
        // The yellow of the current cell is put on the widget alone. The model keeps the cell's
        // own colour, which the next showGrid() brings back.
        if (r >= 1 && c >= 1) Grid1->setCellBackColor(r, c, qcolor(kLightYellow));
    });
    connect(Grid1, &FlexGrid::LeaveCell, this, [this] {
        if (syncing_) return;
        const int r = Grid1->Row(), c = Grid1->Col();
        if (r >= 1 && c >= 1) {
            // White goes into the model as well as the widget. If the model kept an earlier
            // colour, the next showGrid() would paint the cell with it again.
            model_.grid.setBack(r, c, kFitWhite);
            Grid1->setCellBackColor(r, c, Qt::white);
        }
    });
}

void diffevolution::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Load", this, [this] { Cmdload_Click(); })->setObjectName("mnuload");
    file->addAction("&Save", this, [this] { Cmdsave_Click(); })->setObjectName("mnusave");
    file->addAction("&Return", this, [this] { Cmdreturn_Click(); })->setObjectName("mnureturn");
    file->addAction("&Close", this, [this] { Cmdclose_Click(); })->setObjectName("mnuclose");
    file->addAction("E&xit", this, [this] { mnuexit_Click(); })->setObjectName("mnuexit");
    // Created empty here to fix its place in the menu bar. Its commands are added by
    // toolwindows::install() at the end of this method.
    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->setObjectName("mnuedit");
    QMenu* run = menuBar()->addMenu("Run");
    run->addAction("&New Run", this, [this] { mnunewrun_Click(); })->setObjectName("mnunewrun");
    run->addAction("&Re-run", this, [this] { mnurerun_Click(); })->setObjectName("mnurerun");
    run->addAction("Re&set", this, [this] { Cmdreset_Click(); })->setObjectName("mnureset");
    run->addAction("Re&turn", this, [this] { Cmdreturn_Click(); })->setObjectName("mnurunreturn");
    run->addAction("&Apply best set for initialisation", this, [this] { mnuusebest_Click(); })
        ->setObjectName("mnuusebest");
    QMenu* options = menuBar()->addMenu("&Options");
    QMenu* scheme = options->addMenu("&Scheme for DE fitting");
    // Makes one checkable menu entry. The action pointer is passed by reference to a member, so
    // act and showModel() can reach the entry later; act carries the new state of the mark into
    // the model.
    auto mark = [&](QMenu* m, QAction*& a, const char* name, const char* caption, std::function<void()> act) {
        a = m->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, act] {
            if (syncing_) return;
            // A mark sets the next run up: refused while a run yields, as the controls are.
            if (!admitted([&] {
                    // The order matters: readControls() first, then act() changes its one setting.
                    // The other way round, the check box still showing the old state would
                    // overwrite what the menu has just set.
                    readControls();
                    act();
                }))
                syncMenuMarks(model_);
            // Qt has already flipped the mark when triggered is emitted. Showing the model in both
            // cases turns it back if the command was refused, and brings the matching check box or
            // radio button along if it was taken.
            showModel();
        });
    };
    mark(scheme, mnuordinaryde, "mnuordinaryde", "&Ordinary DE", [this] {
        // The two scheme entries act as a pair without an action group: each sets the one flag
        // accelerated, and syncMenuMarks() derives both marks from it. Clicking the marked
        // Ordinary entry unmarks it and so selects Accelerated.
        model_.controls.accelerated = !mnuordinaryde->isChecked();
        syncMenuMarks(model_);
    });
    mark(scheme, mnuacceleratedde, "mnuacceleratedde", "&Accelerated DE", [this] {
        model_.controls.accelerated = mnuacceleratedde->isChecked();
        syncMenuMarks(model_);
    });
    mark(options, mnuautomatch, "mnuautomatch", "&Auto match of energy states", [this] {
        model_.controls.automatch = mnuautomatch->isChecked();
        syncMenuMarks(model_);
    });
    // This mark has no control in the window, so it is written directly to its field in the model;
    // readControls() does not touch it.
    mark(options, mnuincludeautomatch, "mnuincludeautomatch", "&Include degenerate states in automatch",
         [this] { model_.mnuincludeautomatch = mnuincludeautomatch->isChecked(); });
    mark(options, mnunlsfit, "mnunlsfit", "&Non-linear Least Squares Fit", [this] {
        model_.controls.nls = mnunlsfit->isChecked();
        syncMenuMarks(model_);
    });
    mark(options, mnunormaldist, "mnunormaldist", "Normal Dist. for Initialisation of &Parameters", [this] {
        model_.controls.normalInit = mnunormaldist->isChecked();
        syncMenuMarks(model_);
    });
    QMenu* help = menuBar()->addMenu("Help");
    help->addAction("Help &Manual", this, [] {
        if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mnuhelpmanual_Click();
    })->setObjectName("mnuhelpmanual");
    QAction* hw = help->addAction("&Help on this window", this, [] { shell::showHelp(shell::kHelpDiffEvol); });
    hw->setObjectName("mnuhelpwin");
    hw->setShortcut(QKeySequence(Qt::Key_F1));
    help->addAction("&About", this, [this] {
        frmAbout a(this);
        qtdialogs::showModal(a);
    })->setObjectName("mnuabout");
    // The tool windows' Copy, Cut and Paste in the window's own Edit menu; Paste stays enabled.
    toolwindows::ToolWindowSettings s;
    s.editMenu = edit;
    s.copy = s.cut = s.paste = true;
    s.pasteOpener = false;
    // What Cut and Paste write into the table (a paste judged cell by cell first) becomes the
    // window's own table, as typed cells do.
    s.aroundEdit = [this](const std::function<void()>& command) {
        // The command works on the widget, so it runs first and the cells that differ are then
        // copied into the model. Without the copying, the showGrid() at the end would restore the
        // texts from before the edit.
        command();
        FitTable& t = model_.grid;
        // The loops start after the fixed rows and columns, so headings and names are left out,
        // and they stop at the smaller of the two tables, so neither is read past its end.
        for (int r = t.fixedRows; r < t.rows() && r < Grid1->Rows(); ++r)
            for (int c = t.fixedCols; c < t.cols() && c < Grid1->Cols(); ++c) {
                const std::string v = Grid1->TextMatrix(r, c).toStdString();
                if (v != t.text(r, c)) t.setText(r, c, v);
            }
        showGrid();
    };
    toolwindows::install(this, s);
}

// ================================================================ model <-> controls

void diffevolution::readControls() {
    // The counterpart of showModel(): the texts are taken as typed, without any check. The
    // strategy, the grid and the menu marks are not read here; their own handlers keep the model
    // up to date. Call it before any change that ends in showModel(), or text still only in the
    // boxes is lost.
    DEControls& c = model_.controls;
    c.np = TextNP->text().toStdString();
    c.f = Textf->text().toStdString();
    c.cr = Textcr->text().toStdString();
    c.err = Texterror->text().toStdString();
    c.maxIterations = Textiterationmax->text().toStdString();
    c.normalInit = Checkbestinit->isChecked();
    c.sd = Textsd->text().toStdString();
    c.accelerated = Optionde[1]->isChecked();
    c.lambda = Textlambda->text().toStdString();
    c.automatch = Checkautomatch->isChecked();
    c.nls = CheckNLSFit->isChecked();
    c.seed = Textseed->text().toStdString();
    c.slider = Slider1->value();
    model_.weightedG = weightedgECheck->isChecked();
    model_.gweightText = gfactorweighting->text().toStdString();
}

void diffevolution::showGrid() {
    const FitTable& t = model_.grid;
    // The old value is restored at the end instead of false, so a caller that is itself holding
    // syncing_ is not released early.
    const bool was = syncing_;
    syncing_ = true;
    if (Grid1->Cols() != t.cols()) Grid1->setCols(t.cols());
    if (Grid1->Rows() != t.rows()) Grid1->setRows(t.rows());
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c) {
            Grid1->setTextMatrix(r, c, q(t.text(r, c)));
            // The heading row and the name column keep the colours of the widget.
            if (r >= 1 && c >= 1) Grid1->setCellBackColor(r, c, qcolor(t.back(r, c)));
        }
    const int w = std::max(Grid1->width() * 15, 6000);
    // Starting shares of the width in elevenths: 2.8 for the names and 2.0 for each other column,
    // 10.8 in all for the five columns. With w = 11000 that is 2800 and four times 2000.
    Grid1->setColWidth(0, static_cast<int>(std::lround(w * 2.8)) / 11);
    for (int c = 1; c < t.cols(); ++c) Grid1->setColWidth(c, static_cast<int>(std::lround(w * 2.0)) / 11);
    // No column narrower than its texts, and together no wider than the table: a column that
    // needs more than its share takes it from the others' room.
    std::vector<int> share(t.cols()), text(t.cols());
    int texts = 0, widest = 0;
    for (int c = 0; c < t.cols(); ++c) {
        // The share has to be read before the next line, since resizing to the contents overwrites
        // the column's width.
        share[c] = Grid1->columnWidth(c);
        Grid1->resizeColumnToContents(c);
        text[c] = Grid1->columnWidth(c);
        texts += text[c];
        // texts is the least width that shows everything; widest is the width needed to give each
        // column the larger of its text and its share.
        widest += std::max(text[c], share[c]);
    }
    const int room = Grid1->viewport()->width();
    // Room left over by the texts is divided equally. Texts of 100 and four times 50 need 300; in
    // a room of 400 each column gets 20 more, so 120 and four times 70. If the texts alone exceed
    // the room, spare is 0. The max with 1 keeps an empty table from dividing by zero.
    const int spare = std::max(0, room - texts) / std::max(1, t.cols());
    for (int c = 0; c < t.cols(); ++c)
        Grid1->setColumnWidth(c, widest <= room ? std::max(text[c], share[c]) : text[c] + spare);
    // The table at least as wide as its texts, so that the last column is seen whole without
    // scrolling (the window grows with it, within the screen); the shares do not count, or the
    // window would grow at each showing.
    int need = 2 * Grid1->frameWidth() + (Grid1->verticalHeader()->isVisible() ? Grid1->verticalHeader()->width() : 0) +
               Grid1->verticalScrollBar()->sizeHint().width() + texts;
    // The wish for width ends at three quarters of the usable screen, 1440 of 1920 pixels for
    // instance; beyond that the table scrolls. screen() can be null, and then no limit applies.
    if (const QScreen* sc = screen()) need = std::min(need, sc->availableGeometry().width() * 3 / 4);
    Grid1->setMinimumWidth(need);
    syncing_ = was;
}

void diffevolution::showModel() {
    const bool was = syncing_;
    // Writing to the slider and the combo box emits the same signals as the user's hand. Without
    // syncing_ the slider's handler would rebuild the grid whenever the shown value changes.
    syncing_ = true;
    const DEWindowModel& m = model_;
    const DEControls& c = m.controls;
    TextNP->setText(q(c.np));
    Textf->setText(q(c.f));
    Textcr->setText(q(c.cr));
    Texterror->setText(q(c.err));
    Textiterationmax->setText(q(c.maxIterations));
    Checkbestinit->setChecked(c.normalInit);
    Textsd->setText(q(c.sd));
    Optionde[0]->setChecked(!c.accelerated);
    Optionde[1]->setChecked(c.accelerated);
    Textlambda->setText(q(c.lambda));
    Checkautomatch->setChecked(c.automatch);
    CheckNLSFit->setChecked(c.nls);
    Textseed->setText(q(c.seed));
    Slider1->setValue(c.slider);
    weightedgECheck->setChecked(m.weightedG);
    gfactorweighting->setText(q(m.gweightText));
    gfactorweighting->setEnabled(m.weightedG);
    // A strategy of -1 stands for typed text and leaves the box as it is; the upper bound also
    // covers a list that is not filled yet.
    if (m.strategy >= 0 && m.strategy < Combo1->count()) Combo1->setCurrentIndex(m.strategy);
    Textiteration->setText(q(m.textIteration));
    Textchanges->setText(q(m.textChanges));
    Textchanges->setToolTip(q(m.changesTip));
    Textwssd->setText(q(m.textWssd));
    Textwssd->setToolTip(q(m.tipWssd));
    Textrmsdev->setText(q(m.textRms));
    Textrmsdev->setToolTip(q(m.tipRms));
    Label5->setText(q(m.label5));
    Label6->setText(q(m.label6));
    Labelchanges->setText(q(m.labelChanges));
    Labeltime->setText(q(m.labelTime));
    Labeltime->setVisible(m.labelTimeVisible);
    Frame2->setTitle(q(m.frame2));
    labelND->setText(q(m.labelND));
    cmdrun->setText(q(m.runCaption));
    setWindowTitle(q(m.caption));
    mnuordinaryde->setChecked(m.mnuordinaryde);
    mnuacceleratedde->setChecked(m.mnuacceleratedde);
    mnuautomatch->setChecked(m.mnuautomatch);
    mnuincludeautomatch->setChecked(m.mnuincludeautomatch);
    mnunlsfit->setChecked(m.mnunlsfit);
    mnunormaldist->setChecked(m.mnunormaldist);
    syncing_ = was;
    showGrid();
}

// ================================================================ events

bool diffevolution::eventFilter(QObject* o, QEvent* e) {
    if (o == cmdrun) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // During a run any key on the button asks for a stop; otherwise only Escape sets the
            // tag. The request is merely noted here and acted on in stopCheck().
            if (model_.runCaption == "Stop" || k->key() == Qt::Key_Escape) model_.runTag = "1";
        } else if (e->type() == QEvent::MouseButtonPress && model_.runCaption == "Stop") {
            model_.runTag = "1";
        }
        // False lets the event go on to the button, which still has to react to it in its normal
        // way.
        return false;
    }
    return QMainWindow::eventFilter(o, e);
}

void diffevolution::changeEvent(QEvent* e) {
    // The event comes when the window loses activation as well as when it gains it; only the gain
    // matters, since other windows may have changed the fit set in the meantime.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // A stop request already made during a run is kept, as stopCheck() has yet to read it.
        // Outside a run a leftover "1", from Escape pressed on the idle button for example, is
        // cleared so that it does not interrupt the next run.
        model_.runTag = model_.runCaption == "Stop" ? model_.runTag : "0";
        readControls();
        updateRMSlabels(fitSet(), model_);
        showModel();
    }
    QMainWindow::changeEvent(e);
}

void diffevolution::closeEvent(QCloseEvent* e) {
    // The window's own close box hides it as Close does: refused while a run yields.
    if (!admitted([] {})) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void diffevolution::keyPressEvent(QKeyEvent* e) {
    // Catches Escape when the focus is somewhere else in the window than on the Run button, whose
    // keys the event filter handles.
    if (e->key() == Qt::Key_Escape && model_.runCaption == "Stop") model_.runTag = "1";
    QMainWindow::keyPressEvent(e);
}

bool diffevolution::stopCheck() {
    {
        // The other windows' commands that would start a calculation or a fit step, or unload
        // a window the run works in, are refused while the run yields.
        // The refused click has put its own window in front: this one, with its Stop, comes back.
        const platform::YieldingRun yielding(kRunInProgress, "Differential Evolution", [this] {
            show();
            raise();
            activateWindow();
        });
        // Waiting clicks and keys are handled in this call, so a press on Stop has set runTag by
        // the time the tag is tested below.
        yielding.letEventsIn(*cmdrun);
    }
    if (vb::Val(model_.runTag) != 1) return true;
    // Answer::Retry is what the Continue button is compared with here. Any other answer returns
    // false, which tells the run that the user cancelled.
    if (platform::msgBox("Continue or Cancel DE iteration", Buttons::ContinueCancel, Icon::Question, "DE Interrupted") !=
        platform::Answer::Retry)
        return false;
    // The request has been answered. If the tag stayed at "1" the question would come up again at
    // the next check.
    model_.runTag = "0";
    return true;
}

// ================================================================ commands

void diffevolution::cmdrun_Click() {
    // While a run is in progress the button asks it to stop, which is no command of its own.
    if (model_.runCaption == "Stop") {
        // This click arrives while stopCheck() lets events in, deep inside the run. Setting the
        // tag is all it may do; starting startRun() from here would begin a second run within the
        // first.
        model_.runTag = "1";
        return;
    }
    // A run fits the session's fit set: it passes the gate as every command does.
    runCommand([this](const RunPublisher&) {
        startRun();
        return rundriver::RunStatus::Completed;
    });
}

void diffevolution::startRun() {
    // startRun() does not ask the gate itself. Its callers, the Run button and the New Run and
    // Re-run menu entries, have already passed it.
    CFfitModel* fit = fitModel();
    if (!fit) {
        platform::msgBox("The fitting window is not open.", Buttons::OK, Icon::Exclamation, "DE Fit - Run Error!!");
        return;
    }
    // The file the run calculates on first: a cancelled dialog starts nothing.
    DERunServices sv;
    std::function<bool()> takeInputs;
    // fitRecalculation() also fills takeInputs, so the two belong together and takeInputs can be
    // called only after this line.
    sv.runCalculation = fitRecalculation(takeInputs);
    if (!takeInputs()) return;
    readControls();
    // The window stays where the user has it; the Log Book shows the run.
    Display* book = Display::instance();
    book->showNormal();
    sv.computeGFactors = computeGFactors;
    // The superposition-model sum over the ligands of the superposition-model window, read once
    // for the run.
    auto ligands = std::make_shared<supmodel::LigandSet>();
    // Without a superposition-model window sv.smBkq stays an empty function. With one, the ligand
    // set is held by a shared pointer, because the function object may be copied and each copy
    // must keep the ligands alive.
    if (smform::exists()) {
        std::string why;
        // Ligands that cannot be read do not stop the run here. The reason is kept and thrown when
        // the sum is first asked for, so a run that does not use it is not held up.
        if (smform::instance()->ligandSet(*ligands, why))
            sv.smBkq = [ligands](const double B[7], const double t[7]) {
                Int16 count = 0;
                return supmodel::smBkq(calcRun(), *ligands, B, t, count);
            };
        else
            sv.smBkq = [why](const double*, const double*) -> bool {
                throw std::runtime_error("The ligands of the superposition-model window cannot be summed: " + why);
            };
    }
    sv.log = [](const std::string& t) { linePRINT(t); };
    sv.stopCheck = [this] { return stopCheck(); };
    sv.repaint = [this] {
        // repaint() paints at once, while update() would wait for the event loop, which the
        // running calculation does not return to between its yields.
        showModel();
        repaint();
    };
    sv.dateText = [] { return core::isoDateText(); };
    sv.timeText = [] { return core::timeText(); };
    const QCursor keep = cursor();
    setCursor(Qt::WaitCursor);
    {
        // However the run ends, the button no longer reads "Stop".
        struct Ended {
            DEWindowModel& d;
            ~Ended() {
                // The destructor also runs when the run ends by an exception. A caption left at
                // "Stop" would turn the next click on the button into a stop request instead of a
                // new run.
                if (d.runCaption == "Stop") d.runCaption = "&Run";
            }
        } ended{model_};
        diffevol::cmdrun_Click(fitSet(), calcRun(), model_, *fit, sv);
    }
    setCursor(keep);
    // The fitting window has its own display of the model this run worked on, so it is refreshed
    // too.
    if (CFfitForm::loaded()) CFfitForm::instance()->showModel();
    book->show();
    showModel();
    show();
}

void diffevolution::Cmdreset_Click() {
    admitted([this] {
        CFfitModel* fit = fitModel();
        if (!fit) return;
        readControls();
        diffevol::Cmdreset_Click(fitSet(), calcRun(), model_, *fit);
        showModel();
    });
}

void diffevolution::Cmdreturn_Click() {
    admitted([this] {
        CFfitModel* fit = fitModel();
        if (!fit) return;
        try {
            // False means that there was nothing to return, and this window then stays in front.
            // Only after a successful return does the fitting window take its place.
            if (!diffevol::Cmdreturn_Click(fitSet(), calcRun(), model_, *fit)) return;
        } catch (const std::exception& e) {
            platform::msgBox(failureText(e), Buttons::OK, Icon::Exclamation, "DE Fit - Return Error!!");
            return;
        }
        // The window is hidden and not unloaded, so its model, with the state a re-run continues
        // from, is still there when it is shown again.
        hide();
        CFfitForm* f = CFfitForm::instance();
        f->showModel();
        f->show();
    });
}

void diffevolution::Cmdsave_Click() {
    readControls();
    std::string error;
    const std::string text = saveSettingsText(fitSet(), model_, &error);
    // An empty text is the sign of failure, with the reason in error. This is checked before the
    // file dialog, so the user is not asked for a name when there is nothing to write.
    if (text.empty()) {
        platform::msgBox(error);
        return;
    }
    const QString path = qtdialogs::nameForChosenFilter(
        qtdialogs::dialogs().saveFile(this, "Save Differential Evolution Settings",
                                      qtdialogs::qtFilter("Text files|*.txt|All files|*.*"), QString()),
        {".txt", ""});
    if (path.isEmpty()) return;
    const std::string problem = platform::writeFileAtomically(path.toStdString(), text);
    if (!problem.empty()) {
        platform::msgBox(problem);
        return;
    }
    // Reached only after the file has been written. A cancelled dialog or a failed write leaves
    // the grid's tag as it was.
    model_.grid.tag = "saved";
}

void diffevolution::Cmdload_Click() {
    admitted([this] { loadSettings(); });
}

void diffevolution::loadSettings() {
    CFfitModel* fit = fitModel();
    if (!fit) return;
    const QString path = qtdialogs::dialogs().openFile(this, "Get Settings for Differential Evolution Fitting",
                                                       qtdialogs::qtFilter("text files|*.txt|All files|*.*"), QString());
    if (path.isEmpty()) return;
    std::string text, error;
    if (!readSettingsFile(path.toStdString(), text, error)) {
        platform::msgBox(error + " Nothing was changed.");
        return;
    }
    // Text still only in the boxes enters the model before the file's settings are applied,
    // because showModel() below rewrites the boxes from the model.
    readControls();
    std::vector<std::string> unmatched;
    if (!loadSettingsText(fitSet(), model_, *fit, text, &error, &unmatched)) {
        platform::msgBox(path.toStdString() + ": " + error + " Nothing was changed.");
        return;
    }
    if (!unmatched.empty()) {
        std::string names;
        // The separator goes before each name but the first, so two names A and B read "A, B".
        for (const std::string& n : unmatched) names += (names.empty() ? "" : ", ") + n;
        platform::msgBox("These rows of the file match no free parameter and were not read: " + names);
    }
    showModel();
}

void diffevolution::mnunewrun_Click() {
    // A strategy and a run, through the gate as one command.
    admitted([this] {
        // The strategy goes directly into the model, and showModel() only displays it, so
        // Combo1_Change() is not run for it. startRun() is called rather than cmdrun_Click(),
        // whose own runCommand() would ask the gate a second time.
        model_.strategy = 1;
        showModel();
        startRun();
    });
}

void diffevolution::mnurerun_Click() {
    // A strategy and a run, through the gate as one command.
    admitted([this] {
        model_.strategy = 7;
        showModel();
        startRun();
    });
}

void diffevolution::mnuusebest_Click() {
    admitted([this] {
        CFfitModel* fit = fitModel();
        if (!fit) return;
        readControls();
        diffevol::mnuusebest_Click(fitSet(), calcRun(), model_, *fit);
        showModel();
    });
}

// Close hides the window with its Stop button: refused while a run yields.
void diffevolution::Cmdclose_Click() {
    admitted([this] { hide(); });
}

// Exit deletes the window and its model, where Close and Return only hide it. The next set-up from
// the fitting window's menus then starts from newModel().
void diffevolution::mnuexit_Click() { unloadInstance(); }

// ================================================================ the fitting window's menus

namespace {
// After a set-up: the fitting window shows what it wrote; the window of the run comes up when the
// set-up was accepted.
rundriver::RunStatus showTheSetUp(bool accepted, CFfitForm* f, diffevolution* w) {
    // The fitting window is refreshed before the result is looked at, so it shows its tables as
    // they now are in either case.
    f->showModel();
    if (!accepted) return rundriver::RunStatus::Cancelled;
    w->showModel();
    w->show();
    w->raise();
    return rundriver::RunStatus::Completed;
}
}  // namespace

namespace {

// A set-up of the fitting window's menus: its file and questions on the window's model (the
// model a new window starts with when there is none), and the window made and shown only when
// the set-up was accepted, so that one declined, refused or cancelled leaves the run, the fit
// set, the tables and the windows as they were.
rundriver::RunStatus setUpTheWindow(bool (*prepare)(FitSet&, CalcRun&, DEWindowModel&, CFfitModel&)) {
    if (!CFfitForm::loaded()) return rundriver::RunStatus::Cancelled;
    CFfitForm* f = CFfitForm::instance();
    CFfitModel& fit = f->model();
    // The set-up's calculations run on what the windows hold now, taken first.
    fit.runCalculation = fitRecalculation(fit.takeInputs);
    fit.continueAfterWarning = false;
    if (!calculationInputsTaken(fit)) return rundriver::RunStatus::Cancelled;
    // The set-up works on a copy of the model. If prepare() returns false the copy is simply
    // dropped and the window's own model is untouched. instance() is asked only when the window
    // exists, since it would otherwise create one.
    DEWindowModel d = diffevolution::exists() ? diffevolution::instance()->model() : diffevolution::newModel();
    if (!prepare(fitSet(), calcRun(), d, fit)) {
        f->showModel();
        return rundriver::RunStatus::Cancelled;
    }
    // Only an accepted model gets this far; instanceFor() moves it into the existing window or
    // makes a window around it.
    return showTheSetUp(true, f, diffevolution::instanceFor(std::move(d)));
}

}  // namespace

void mnudecfpfit_Click() {
    runCommand([](const RunPublisher&) { return setUpTheWindow(&prepareFreeIonAndCF); });
}

void mnudesmfit_Click() {
    runCommand([](const RunPublisher&) {
        if (!CFfitForm::loaded()) return rundriver::RunStatus::Cancelled;
        if (CFfitForm::instance()->model().Checkshowsmpar != 1) {
            // A throwaway model: the call is made for the message it gives, and nothing it might
            // write to the model reaches a window.
            DEWindowModel none;
            prepareSuperposition(fitSet(), calcRun(), none, CFfitForm::instance()->model());  // its message only
            return rundriver::RunStatus::Cancelled;
        }
        // The ligands come from the superposition-model window: asked before the set-up, when the
        // window is still to be made for a superposition-model fit.
        const int tens = (calcRun().icalctype / 10) % 10;
        // The question has to be asked here, because setUpTheWindow() creates the window through
        // instanceFor(), whose Form_Load(true) leaves it out. When the window already exists the
        // question is not repeated.
        if (!diffevolution::exists() && (tens == 3 || tens == 6)) {
            if (platform::msgBox("You need to provide Superposition Model parameters and ligand positions",
                                 Buttons::OKCancel, Icon::Exclamation, "SM settings required") != platform::Answer::OK)
                return rundriver::RunStatus::Cancelled;
            smform* sm = smform::instance();
            sm->setReturnTag("Fit");
            sm->show();
        }
        return setUpTheWindow(&prepareSuperposition);
    });
}

void addDifferentialEvolutionMenu(QMenu* runMenu) {
    // The submenu is recognised by its object name, so a second call for the same Run menu adds
    // nothing, and neither does a null menu.
    if (!runMenu || runMenu->findChild<QMenu*>("mnudiffevolution")) return;
    QMenu* de = runMenu->addMenu("&Differential Evolution");
    de->setObjectName("mnudiffevolution");
    de->addAction("&Free-ion and CF parameters fit", [] { mnudecfpfit_Click(); })->setObjectName("mnudecfpfit");
    de->addAction("&Superposition Model fit", [] { mnudesmfit_Click(); })->setObjectName("mnudesmfit");
}

void installDifferentialEvolution() { addFitRunSubmenu(addDifferentialEvolutionMenu); }

namespace {
// The initialiser runs while the program's static objects are set up, and the comma expression
// makes the call and yields true. It only hands over a function; no widget may be made this early,
// as Qt needs its application object first. The order of such initialisers between source files is
// not fixed, so addFitRunSubmenu() must not depend on another file's being done.
[[maybe_unused]] const bool kInTheFittingWindow = (installDifferentialEvolution(), true);
}  // namespace

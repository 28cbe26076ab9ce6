// transitionpanel.cpp - the transition panel of the state properties window.
#include "properties/qt/transitionpanel.h"

#include <algorithm>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>
#include <set>

#include "calc/runstate.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/qt/cffitform.h"
#include "session/rungate.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/typedcell.h"
#include "platform/vbtext.h"
#include "properties/intensities/juddofelt.h"
#include "properties/intensities/panelrules.h"
#include "properties/intensities/rates.h"
#include "properties/qt/showvector.h"
#include "states/states_shared.h"

using namespace intensities;

namespace {
// The radial integral <r^2> of the EQ calculation, in atomic units.
const core::NumberBox kEqRadialIntegralBox{"Radial Integral r^2 for EQ calculation", "r2"};

constexpr int kTw = 15;
// Positions and sizes in this panel are written in twips, 15 to a pixel, and the fraction is cut
// off: 250 twips become 16 pixels, not 17. Converting back can therefore give a slightly smaller
// figure than the one started from.
int px(double twips) { return static_cast<int>(twips / kTw); }
// The width of the last level's caption (twips).
constexpr long kLastLevelWidth = 3495;
// Marks the cell being edited; the LeaveCell handlers paint it white again.
const QColor kPaleYellow(255, 255, 128);
const QColor kWhite(255, 255, 255);
constexpr long kBaseWidth = 8316, kBaseHeight = 4908;
constexpr long kFrameHeight = 3600 + 560;   // the frame with the button row under the grids
constexpr double kSameLevel = 1e-6;          // cm^-1: energies closer than this are one level

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

bool isNumber(const QString& t) { return vb::IsNumeric(s(t)); }
double num(const QString& t) { return vb::Val(s(t)); }

// Labels of the calculated states.
std::string multipletLabel(int st) {
    // Records are counted from 1, and a state number can come from a typed cell, so both the
    // number and the multiplet index are checked before use. A number outside the run gives an
    // empty label rather than a read beyond the records.
    if (st < 1 || st > calcRun().nstates() || calcRun().levelrecords.empty() || st > calcRun().levelrecords.ubound()) return "";
    const int m = calcRun().levelrecords(st).comps[1].imultiplet;
    if (m < 1 || m > calcRun().nJmultiplets) return "";
    return vb::RTrim(calcRun().Jmultiplets(m).label);
}
std::string irrepOf(int st) {
    if (st < 1 || st > calcRun().nstates() || st > calcRun().levelrecords.ubound()) return "";
    return calcRun().levelrecords(st).irrep;
}
std::string noBlanks(const std::string& t) { return vb::Replace(t, " ", ""); }

std::string fitTitle() {
    // Asks loaded() before instance(), so the form is consulted only when it is there; otherwise a
    // general heading is used in the report of fitJOP.
    if (CFfitForm::loaded()) return CFfitForm::instance()->model().label1;
    return "Free-ion and CF Parameters:";
}

// Indexed directly by the column of Grid3, so entries must keep the column order. There are nine,
// for columns 0 to 8 of the widest layout, the one with the quadrupole columns.
const char* kMdFocusTips[] = {"State label (2S+1)L J @energy",
                              "State Number",
                              "Oscillator Strength f(MD) for MD in 1E-8",
                              "MD transition prob. A(MD) for emission in s^-1",
                              "Wavelength of the photon in nm",
                              "Line strength S(MD) for MD transition  in 1E-8*Debye^2",
                              "Electric Quadrupole transition prob. A(EQ) for emission in s^-1",
                              "Total transition prob. A(Total) = A(MD)+A(EQ) for emission in s^-1",
                              ""};
// One entry for each of the 13 columns of grid3ED, in column order; grid3ED_GotFocus checks for 0
// to 12 before indexing.
const char* kEdFocusTips[] = {"State label (2S+1)L J energy",
                              "State Number(s). Multiple state numbers separated by space.",
                              "Reduced Matrix Element |U(k)|^2",
                              "Reduced Matrix Element |U(k)|^2",
                              "Reduced Matrix Element |U(k)|^2",
                              "Line strength S(ED) for Electric Dipole transition normally in 1E-20 cm^2",
                              "Measured Line strength S(ED) normally in 1E-20 cm^2",
                              "Wavelength lambda(nm) of absorbed or emitted light",
                              "Spontaneous Electric Dipole emission prob. A(ED)/s^-1",
                              "Spontaneous Magnetic Dipole emission prob. A(MD)/s^-1",
                              "Radiative lifetime tau(rad)/ms",
                              "Branching ratio beta",
                              ""};

}  // namespace

// ================================================================ construction

transitionpanel::transitionpanel(showvector* window) : QWidget(window->Frame2MD), sv_(window) {
    setObjectName("transitionpanel");
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // Takes twips and converts each figure with px, so a control's position and size are rounded
    // down independently.
    auto place = [](QWidget* w, long l, long t, long wd, long h) { w->setGeometry(px(l), px(t), px(wd), px(h)); };
    Label1 = new QLabel("Initial State", this);
    place(Label1, 120, 240 - 200, 1000, 240);
    initialstatenumber = new QLineEdit(this);
    initialstatenumber->setObjectName("initialstatenumber");
    initialstatenumber->setToolTip("Initial state number");
    place(initialstatenumber, 120, 480 - 200, 372, 300);
    initialstateLabel = new QLabel(this);
    initialstateLabel->setObjectName("initialstateLabel");
    place(initialstateLabel, 600, 480 - 200, 1812, 300);
    Label2 = new QLabel("Last State", this);
    place(Label2, 2400, 240 - 200, 900, 240);
    initialstatenumber2 = new QLineEdit(this);
    initialstatenumber2->setObjectName("initialstatenumber2");
    initialstatenumber2->setToolTip("Last state for all MD calc from initial state");
    place(initialstatenumber2, 2520, 480 - 200, 495, 300);
    initialstateLabel2 = new QLabel("Last level", this);
    initialstateLabel2->setObjectName("initialstateLabel2");
    // Wide enough for a label, its irrep and an energy of six digits with two decimals.
    place(initialstateLabel2, 3120, 480 - 200, kLastLevelWidth, 300);
    polarCombo1 = new QComboBox(this);
    polarCombo1->setObjectName("polarCombo1");
    polarCombo1->setEditable(true);
    polarCombo1->addItems({"Parallel sigma", "Perp. pi", "Both"});
    // With no entry selected and a caption typed into the box, ipolar() returns -1 until a listed
    // polarisation is chosen.
    polarCombo1->setCurrentIndex(-1);
    polarCombo1->setEditText("Polarisation");
    place(polarCombo1, 3360, 0, 1210, 300);
    rindexlabel = new QLabel("Sellmeier Coeffs", this);
    rindexlabel->setToolTip("Sellmeier coeffs Bi and Ci for refractive index");
    place(rindexlabel, 4680, 60, 1700, 240);
    // A single figure stands for a constant refractive index, the short form that the prompt in
    // mnurefractive_Click also offers.
    sellmeierinput = new QLineEdit("1", this);
    sellmeierinput->setObjectName("sellmeierinput");
    sellmeierinput->setToolTip(
        "Sellmeier coeffs Bi and Ci (i=1, 2 or 3) for refractive index (coeffs separated by space)");
    place(sellmeierinput, 6480, 0, 3735, 300);
    omega = new QLabel("Judd-Ofelt Omega[(k)", this);
    omega->setToolTip("Judd-Ofelt parameters Omega(2,4,6) in 10^-20 cm^2");
    place(omega, 4650, 345, 1830, 300);
    omegainput = new QLineEdit("0 0 0", this);
    omegainput->setObjectName("omegainput");
    omegainput->setToolTip("Judd-Ofelt parameters Omega(2,4,6) in 10^-20 cm^2 (separated by space)");
    place(omegainput, 6480, 360, 3735, 300);
    omega->hide();
    omegainput->hide();

    // Both tables are created at the same place with 20 rows, the first of them a heading, because
    // the views show one table at a time. Column counts given here are starting values; the layout
    // methods set them again.
    auto makeGrid = [this](const char* name, long width) {
        auto* g = new FlexGrid(this);
        g->setObjectName(name);
        g->setRows(20);
        g->setCols(7);
        g->setFixedRows(1);
        g->setFixedCols(0);
        g->setGeometry(px(120), px(720), px(width), px(2628));
        QFont f = g->font();
        f.setPointSize(8);
        g->setFont(f);
        return g;
    };
    Grid3 = makeGrid("Grid3", 8088);
    Grid3->setToolTip("Abs. Oscillator .Strength in 10^-8, Emission rate in s^-1); Wavelength in nm and dipole "
                      "strength in 10^-6 Debye^2");
    grid3ED = makeGrid("grid3ED", 8172);
    grid3ED->setCols(13);
    grid3ED->hide();

    // The button row under the grids: the window's save button, status box and EQ box join it.
    const long rowTop = 720 + 2628 + 60;
    Command_mdcalculate = new QPushButton("MD Calc.", this);
    place(Command_mdcalculate, 60, rowTop, 1050, 372);
    command_mdcalcj = new QPushButton("Line MD Calc", this);
    place(command_mdcalcj, 1185, rowTop, 1275, 372);
    Cmdmdclear = new QPushButton("Clear", this);
    place(Cmdmdclear, 2535, rowTop, 780, 372);
    // Reparenting moves the window's own controls into the panel, which becomes their Qt parent,
    // while the window keeps its pointers to them. The rest of this code therefore goes on
    // reaching them through sv_.
    sv_->Cmdsavemd->setParent(this);
    place(sv_->Cmdsavemd, 3390, rowTop, 1000, 372);
    sv_->mdcalctotal->setParent(this);
    place(sv_->mdcalctotal, 4470, rowTop, 2175, 372);
    sv_->CheckEQ->setParent(this);
    sv_->CheckEQ->setToolTip("Include Electric Quadrupole Transition Intensity");
    place(sv_->CheckEQ, 6810, rowTop, 1500, 372);
    sv_->CheckshowMD->setToolTip("Magnetic Dipole transition line strength");
    // Nothing in the button row is visible until a view is opened; applyShowMD, applyShowED and
    // CheckshowMD_Click show what their view needs.
    for (QWidget* w : {static_cast<QWidget*>(Command_mdcalculate), static_cast<QWidget*>(command_mdcalcj),
                       static_cast<QWidget*>(Cmdmdclear), static_cast<QWidget*>(sv_->Cmdsavemd),
                       static_cast<QWidget*>(sv_->mdcalctotal), static_cast<QWidget*>(sv_->CheckEQ)})
        w->hide();
    setMinimumSize(px(10335), px(kFrameHeight - 300));

    // Handlers.
    connect(initialstatenumber, &QLineEdit::textChanged, this, [this] { initialstatenumber_Change(); });
    connect(initialstatenumber2, &QLineEdit::textChanged, this, [this] { initialstatenumber2_Change(); });
    // Judged when editing ends rather than at each keystroke, because a text that does not parse
    // opens a prompt, and a half-typed list of coefficients would do so constantly. The Omega box
    // below has no prompt and can follow every change.
    connect(sellmeierinput, &QLineEdit::editingFinished, this, [this] { sellmeierinput_Commit(); });
    connect(omegainput, &QLineEdit::textChanged, this, [this] { omegainput_Change(); });
    connect(Command_mdcalculate, &QPushButton::clicked, this, [this] { admitted([this] { Command_mdcalculate_Click(); }); });
    connect(command_mdcalcj, &QPushButton::clicked, this, [this] { admitted([this] { command_mdcalcj_Click(); }); });
    connect(Cmdmdclear, &QPushButton::clicked, this, [this] { Cmdmdclear_Click(); });
    // The views and the calculations of the panel compute from the session's run (its states and
    // their g values): each passes the gate, and a view refused while a run yields keeps its mark.
    auto view = [this](QCheckBox* box, void (transitionpanel::*open)()) {
        connect(box, &QCheckBox::toggled, this, [this, box, open] {
            if (admitted([this, open] { (this->*open)(); })) return;
            // Putting the mark back would emit toggled again and start the refused action a second
            // time, so the box is silenced for this one call.
            const QSignalBlocker quiet(box);
            box->setChecked(!box->isChecked());
        });
    };
    view(sv_->CheckEQ, &transitionpanel::CheckEQ_Click);
    view(sv_->CheckshowMD, &transitionpanel::CheckshowMD_Click);
    // Menus: a checkable item has inverted its mark when `triggered` arrives.
    auto viewItem = [this](QAction* item, void (transitionpanel::*open)()) {
        // The signal triggered comes from activating the item, not from setChecked. Code may
        // therefore change these marks without running the view, and the _Click methods that flip
        // a mark themselves must call the apply method afterwards.
        connect(item, &QAction::triggered, this, [this, item, open] {
            if (admitted([this, open] { (this->*open)(); })) return;
            const QSignalBlocker quiet(item);
            item->setChecked(!item->isChecked());
        });
    };
    viewItem(sv_->mnushowmd, &transitionpanel::applyShowMD);
    viewItem(sv_->mnushowED, &transitionpanel::applyShowED);
    connect(sv_->mnucalculateMD, &QAction::triggered, this, [this] { admitted([this] { mnucalculateMD_Click(); }); });
    connect(sv_->mnucalculateED, &QAction::triggered, this, [this] { admitted([this] { mnucalculateED_Click(); }); });
    connect(sv_->mnufitJOP, &QAction::triggered, this, [this] { admitted([this] { mnufitJOP_Click(); }); });
    connect(sv_->mnuoptionsWTemp, &QAction::triggered, this, [this] { mnuoptionsWTemp_Click(); });
    connect(sv_->mnurefractive, &QAction::triggered, this, [this] { mnurefractive_Click(); });
    // The View and Run menus offer the line sums after crystal-field runs only.
    for (QAction* a : {sv_->mnushowmd, sv_->mnucalculateMD})
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                connect(m, &QMenu::aboutToShow, this, [this] { command_mdcalcj->setEnabled(!isFreeIonRunType(calcRun())); });
    sv_->mnumeasureSED->setCheckable(true);
    connect(sv_->mnumeasureSED, &QAction::triggered, this, [this] { mnumeasureSED_Click(); });
    // These senders belong to the window, not to the panel, so the destructor cannot find them
    // among its children. They are kept as guarded pointers, which turn null if the window deletes
    // them first.
    for (QObject* a : {static_cast<QObject*>(sv_->mnushowmd), static_cast<QObject*>(sv_->mnushowED),
                       static_cast<QObject*>(sv_->mnucalculateMD), static_cast<QObject*>(sv_->mnucalculateED),
                       static_cast<QObject*>(sv_->mnufitJOP), static_cast<QObject*>(sv_->mnuoptionsWTemp),
                       static_cast<QObject*>(sv_->mnurefractive), static_cast<QObject*>(sv_->mnumeasureSED)})
        windowSenders_.emplace_back(a);
    // The associated objects include the menus whose aboutToShow signal was connected above, so
    // they too need disconnecting when the panel goes.
    for (QObject* a : sv_->mnushowmd->associatedObjects()) windowSenders_.emplace_back(a);
    for (QObject* a : sv_->mnucalculateMD->associatedObjects()) windowSenders_.emplace_back(a);
    // A typed cell is judged when it is left, and a paste cell by cell, by the rule of its column
    // (panelCellProblem); the judges connect before the keys' own handlers.
    for (FlexGrid* g : {Grid3, grid3ED}) {
        // The table decides which column rules apply, since the same column number has a different
        // meaning in the two grids.
        const bool ed = g == grid3ED;
        new TypedCellJudge(
            g, this, [ed](int, int c, const QString& t) { return panelCellProblem(ed, c, s(t)); },
            ed ? "Invalid electric-dipole table value" : "Invalid magnetic-dipole table value");
    }
    for (FlexGrid* g : {Grid3, grid3ED}) {
        const bool md = g == Grid3;
        // Both grids share one set of connections, and the captured flag sends each event to the
        // handler of the table it came from.
        connect(g, &FlexGrid::GotFocus, this, [this, md] { md ? Grid3_GotFocus() : grid3ED_GotFocus(); });
        connect(g, &FlexGrid::EnterCell, this, [this, md] { md ? Grid3_EnterCell() : grid3ED_EnterCell(); });
        connect(g, &FlexGrid::LeaveCell, this, [this, md] { md ? Grid3_LeaveCell() : grid3ED_LeaveCell(); });
        connect(g, &QTableWidget::cellClicked, this, [this, md] { md ? Grid3_Click() : grid3ED_Click(); });
        connect(g, &FlexGrid::DblClick, this, [this, md] { md ? Grid3_DblClick() : grid3ED_DblClick(); });
        connect(g, &FlexGrid::KeyPress, this, [this, md](int code) { md ? Grid3_KeyPress(code) : grid3ED_KeyPress(code); });
        // Characters outside ASCII go into the cell as typed.
        connect(g, &FlexGrid::TextTyped, this, [g](const QString& text) { g->setText(g->Text() + text); });
    }
}

transitionpanel::~transitionpanel() {
    // Children leaving focus while they are torn down must not reach the handlers; the window
    // itself may be half gone here, so only the pointers kept at construction are used.
    for (QObject* c : findChildren<QObject*>()) QObject::disconnect(c, nullptr, this, nullptr);
    // An entry is null when its object has already been destroyed, and such an object has no
    // connection left to undo.
    for (const QPointer<QObject>& a : windowSenders_)
        if (a) QObject::disconnect(a.data(), nullptr, this, nullptr);
}

// Builds the panel as a child of the window's frame, so Qt deletes it with that frame, and hands
// the window a set of functions for reaching it. These capture the bare pointer p and may only be
// called while the panel exists.
void installTransitionPanel(showvector* window) {
    auto* p = new transitionpanel(window);
    TransitionPanel slot;
    slot.widget = p;
    slot.mdTable = [p] { return p->Grid3; };
    slot.edTable = [p] { return p->grid3ED; };
    slot.initialgrid3MD = [p] { p->initialgrid3MD(); };
    slot.initialgrid3ED = [p] { p->initialgrid3ED(); };
    slot.tableSave = [p](bool ed) {
        TableSave t;
        t.indexCaption = s(p->rindexlabel->text());
        t.indexText = s(p->sellmeierinput->text());
        if (ed) t.omega = std::make_pair(s(p->omega->text()), s(p->omegainput->text()));
        // The radial integral is part of a saved table only when quadrupole rates are ticked, and
        // the Omega values only for the electric-dipole table. The cells are taken as displayed,
        // so the save follows the units and headings on screen.
        if (showvector::exists() && showvector::instance()->CheckEQ->isChecked()) t.radialIntegral = p->eqRadialIntegral;
        t.cells = (ed ? p->grid3ED : p->Grid3)->texts();
        return t;
    };
    slot.initialStateCaption = [p] { return p->initialstateLabel->text(); };
    window->setTransitionPanel(slot);
}

// ================================================================ small helpers

QString transitionpanel::tag() const { return sv_->frame2Tag; }
// The tag, "MD" or "ED", is set on opening a view and read by the calculate and clear commands to
// choose the table. CalculateMD and CalculateED return at once when it does not name their own.
void transitionpanel::setTag(const QString& t) { sv_->frame2Tag = t; }

void transitionpanel::setStatus(const QString& text, const QString& tip) {
    sv_->mdcalctotal->setText(text);
    sv_->mdcalctotal->setToolTip(tip);
}

// Works from whole pixels, so the result is a multiple of 15: a frame requested at 8316 twips is
// 554 pixels wide and is reported as 8310.
long transitionpanel::frameWidth() const { return static_cast<long>(sv_->Frame2MD->width()) * kTw; }

void transitionpanel::sizeWindow(long widthTwips) { sv_->resize(px(widthTwips), sv_->height()); }

int transitionpanel::ipolar() const {
    const int k = polarCombo1->currentIndex();
    // The box is editable, so its index can outlive a change of text. Only when the text still
    // equals the selected entry is the index returned, as 0 for sigma, 1 for pi and 2 for both;
    // anything else gives -1.
    if (k < 0 || polarCombo1->currentText() != polarCombo1->itemText(k)) return -1;
    return k;
}

bool transitionpanel::haveStates() {
    // Takes a fresh view of the last run on each call, so a calculation must pass through here
    // before it uses run_. A result kept from an earlier command could describe states that a
    // newer run has replaced.
    run_ = TransitionRun::fromLastRun(calcRun());
    // The flag outlives this call so that the command which started the calculation can leave the
    // message below in the status box instead of writing its usual caption over it.
    noStates_ = !(calcRun().nstates() >= 1 && run_.valid() && run_.nstates() >= 1);
    if (!noStates_) return true;
    setStatus("No calculated states.", "No calculated states.");
    return false;
}

// These three forward to run_ as it stands and do not refresh it; haveStates must have filled it
// beforehand.
double transitionpanel::EvaluateMD(int i, int f, int p) { return run_.EvaluateMD(i, f, p); }
double transitionpanel::EvaluateMDdeg(int i, int f, int p) { return run_.EvaluateMDdeg(i, f, p); }
bool transitionpanel::CalculateRMEUk(int i, int f, double& u2, double& u4, double& u6) {
    return run_.CalculateRMEUk(i, f, u2, u4, u6);
}

// ================================================================ layouts

void transitionpanel::initialgrid3MD() {
    // Without calculated multiplets the table is left as it is, headings included.
    if (calcRun().nJmultiplets <= 0) return;
    const bool eq = sv_->CheckEQ->isChecked();
    const long W = frameWidth();
    // Quadrupole output adds two columns: column 6 then holds A(EQ), 7 the total rate and 8 the
    // total W. Without it, W is in column 6, so code that writes W has to choose the column by
    // this tick.
    Grid3->setCols(eq ? 9 : 7);
    const long gridWidth = W - 250;
    Grid3->resize(px(gridWidth), Grid3->height());
    const auto w = mdColumnWidths(W, eq, gridWidth, sv_->VScrollstates->width() * kTw);
    for (int c = 0; c < Grid3->Cols(); ++c) {
        // Keeps every column at least one unit wide, even when the frame is too narrow for the
        // computed layout.
        Grid3->setColWidth(c, std::max(1, w[static_cast<std::size_t>(c)]));
        Grid3->setColAlignment(c, (c == 0 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop);
    }
    const auto h = mdHeaders(eq, mdShowDipoleStrength == 1, transitionTemperature);
    // CalculateMD writes the initial state into this heading cell. The general caption therefore
    // returns only while the first data row is empty; with results present, a new layout must not
    // wipe out the state they belong to.
    if (Grid3->Rows() > 1 && Grid3->TextMatrix(1, 0).isEmpty()) Grid3->setTextMatrix(0, 0, q(h[0]));
    for (int c = 1; c < Grid3->Cols(); ++c) Grid3->setTextMatrix(0, c, q(h[static_cast<std::size_t>(c)]));
    // Headings can run over two lines, such as "State@Energy:" followed by the state itself, so
    // the heading row gets twice the height of a data row.
    if (Grid3->Rows() > 1) Grid3->setRowHeight(0, 2 * Grid3->RowHeight(1));
    // The column is kept if it still exists. Going from nine columns to seven with the cursor in
    // column 8 sends it to column 0, which is present in both layouts.
    Grid3->setCurrent(0, Grid3->Col() < Grid3->Cols() ? Grid3->Col() : 0);
    if (!sv_->mnushowmd->isChecked()) {
        // Unticking the box runs CheckshowMD_Click through its toggled signal, so the frame and
        // buttons are hidden there first; the next call covers the case where the box was already
        // clear.
        sv_->CheckshowMD->setChecked(false);
        hidePanelControls();
    }
}

void transitionpanel::initialgrid3ED() {
    omega->setText("Judd-Ofelt Omega(k)");
    if (calcRun().nJmultiplets < 1) return;
    // The electric-dipole table has no quadrupole columns, so the option is switched off. That
    // emits toggled and brings CheckEQ_Click into play, which sets Grid3 back to seven columns.
    if (sv_->CheckEQ->isChecked()) sv_->CheckEQ->setChecked(false);
    grid3ED->setCols(13);
    const long W = frameWidth();
    const bool measured = sv_->mnumeasureSED->isChecked();
    const auto w = edColumnWidths(W, measured, grid3ED->width() * kTw, sv_->VScrollstates->width() * kTw);
    for (int c = 0; c < 13; ++c) {
        grid3ED->setColWidth(c, std::max(1, w[static_cast<std::size_t>(c)]));
        grid3ED->setColAlignment(c, (c == 0 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop);
    }
    // Column 6, for measured strengths, gets its width separately because the "measured" menu item
    // controls it; the column exists in both cases, and its cells keep their texts.
    grid3ED->setColWidth(6, edMeasuredWidth(W, measured));
    const auto h = edHeaders(transitionTemperature);
    // As in the magnetic table, the heading of column 0 may name the initial state of the results
    // below it, so it is replaced only when there are none.
    if (grid3ED->Rows() > 1 && grid3ED->TextMatrix(1, 0).isEmpty()) grid3ED->setTextMatrix(0, 0, q(h[0]));
    for (int c = 1; c < 13; ++c) grid3ED->setTextMatrix(0, c, q(h[static_cast<std::size_t>(c)]));
    if (grid3ED->Rows() > 1) grid3ED->setRowHeight(0, static_cast<int>(std::lround(2.2 * grid3ED->RowHeight(1))));
    grid3ED->setCurrent(0, 0);
    grid3ED->setToolTip("Parameters Omega(k) and Line Strength S are in E-20 cm^2");
    if (!sv_->mnushowED->isChecked() && !sv_->mnushowmd->isChecked()) {
        sv_->CheckshowMD->setChecked(false);
        hidePanelControls();
    }
}

void transitionpanel::hidePanelControls() {
    // Only while neither view is on: a view being opened hides nothing.
    if (sv_->mnushowmd->isChecked() || sv_->mnushowED->isChecked()) return;
    // Reached only with both views off, so the frame can go together with its row of buttons.
    sv_->Frame2MD->hide();
    for (QWidget* w : {static_cast<QWidget*>(sv_->mdcalctotal), static_cast<QWidget*>(command_mdcalcj),
                       static_cast<QWidget*>(Command_mdcalculate), static_cast<QWidget*>(sv_->Cmdsavemd),
                       static_cast<QWidget*>(Cmdmdclear)})
        w->hide();
    if (sv_->width() * kTw != kBaseWidth) sizeWindow(kBaseWidth);
}

// ================================================================ views

void transitionpanel::CheckshowMD_Click() {
    if (sv_->CheckshowMD->isChecked()) {
        sv_->Frame2MD->show();
        for (QWidget* w : {static_cast<QWidget*>(sv_->mdcalctotal), static_cast<QWidget*>(command_mdcalcj),
                           static_cast<QWidget*>(Command_mdcalculate), static_cast<QWidget*>(sv_->Cmdsavemd),
                           static_cast<QWidget*>(Cmdmdclear)})
            w->show();
        const long left = sv_->Frame2MD->x() * kTw;
        // The frame takes one and a half base widths less a margin on both sides: with a left edge
        // of 120 twips that is 12474 - 240 = 12234 twips, or 815 pixels.
        sv_->Frame2MD->resize(px(1.5 * kBaseWidth - 2 * left), px(kFrameHeight));
        Grid3->resize(sv_->Frame2MD->width() - px(20), Grid3->height());
        // Refilling the list discards any text typed into the editable box, and index 2 then makes
        // "Both" the polarisation in force.
        polarCombo1->clear();
        polarCombo1->addItems({"Parallel sigma", "Perp. pi", "Both"});
        polarCombo1->setCurrentIndex(2);
        initialgrid3MD();
        // Runs after the frame has its new size, because the window's width is derived from
        // frameWidth().
        sizeWindow(left + frameWidth() + 120);
    } else {
        sv_->Frame2MD->hide();
        for (QWidget* w : {static_cast<QWidget*>(sv_->mdcalctotal), static_cast<QWidget*>(command_mdcalcj),
                           static_cast<QWidget*>(Command_mdcalculate), static_cast<QWidget*>(sv_->Cmdsavemd),
                           static_cast<QWidget*>(Cmdmdclear)})
            w->hide();
        // applyShowED clears this box while its own item is already marked. The test keeps the
        // window from shrinking to its base width in the middle of that change.
        if (!sv_->mnushowED->isChecked()) sizeWindow(kBaseWidth);
    }
}

void transitionpanel::mnushowmd_Click() {
    // Flips the mark by hand, as a click on the menu item would have done, because applyShowMD
    // acts on the mark it finds.
    sv_->mnushowmd->setChecked(!sv_->mnushowmd->isChecked());
    applyShowMD();
}

void transitionpanel::applyShowMD() {
    if (sv_->mnushowmd->isChecked()) {
        // The two views exclude each other. Clearing the mark does not emit triggered, so the
        // closing branch of applyShowED does not run and cannot hide the controls being shown
        // here.
        sv_->mnushowED->setChecked(false);
        const long left = sv_->Frame2MD->x() * kTw;
        sv_->Frame2MD->resize(px(1.5 * kBaseWidth - 2 * left - 150), px(kFrameHeight));
        initialgrid3MD();
        // Ticking the box runs CheckshowMD_Click, which shows the button row but also gives the
        // frame its own, 150 twips wider, size. That is why the frame is resized again further
        // down.
        if (!sv_->CheckshowMD->isChecked()) sv_->CheckshowMD->setChecked(true);
        omega->hide();
        omegainput->hide();
        setTag("MD");
        sv_->Frame2MD->setTitle("Magnetic Dipole Transition");
        sv_->Frame2MD->show();
        grid3ED->hide();
        Grid3->show();
        sv_->mdcalctotal->show();
        command_mdcalcj->setText("Line MD Calc.");
        command_mdcalcj->show();
        command_mdcalcj->setEnabled(!isFreeIonRunType(calcRun()));
        Command_mdcalculate->setText("MD Calc.");
        Command_mdcalculate->show();
        sv_->Cmdsavemd->setText("Save MD");
        sv_->Cmdsavemd->show();
        Cmdmdclear->show();
        // Quadrupole rates are offered for free-ion runs only. For other runs a leftover tick is
        // removed as well as hidden, since the layout and the calculation read the tick whether or
        // not the box is visible.
        if (isFreeIonRunType(calcRun())) {
            sv_->CheckEQ->show();
        } else {
            sv_->CheckEQ->hide();
            if (sv_->CheckEQ->isChecked()) sv_->CheckEQ->setChecked(false);
        }
        sv_->Frame2MD->resize(px(1.5 * kBaseWidth - 2 * left - 150), px(kFrameHeight));
        Grid3->resize(sv_->Frame2MD->width() - px(200), Grid3->height());
        // The electric-dipole view narrows this caption to make room for the Omega label, so its
        // full width is restored here.
        initialstateLabel2->resize(px(kLastLevelWidth), initialstateLabel2->height());
        // Laid out a second time because column widths depend on the frame and grid sizes, which
        // have only now reached their final values.
        initialgrid3MD();
        sizeWindow(static_cast<long>(1.6 * kBaseWidth));
        polarCombo1->setCurrentIndex(2);
        if (sv_->CheckEQ->isChecked())
            setStatus("MD and EQ Calculation", "Magnetic Dipole and Electric Quadrupole Calculation");
        else
            setStatus("MD Calculation", "Magnetic Dipole Calculation");
    } else {
        sv_->Frame2MD->hide();
        sv_->CheckshowMD->setChecked(false);
        for (QWidget* w : {static_cast<QWidget*>(Grid3), static_cast<QWidget*>(sv_->mdcalctotal),
                           static_cast<QWidget*>(command_mdcalcj), static_cast<QWidget*>(Command_mdcalculate),
                           static_cast<QWidget*>(sv_->Cmdsavemd), static_cast<QWidget*>(Cmdmdclear),
                           static_cast<QWidget*>(omega), static_cast<QWidget*>(omegainput),
                           static_cast<QWidget*>(sv_->CheckEQ)})
            w->hide();
        // Closing a view brings the whole window back to its base size, 554 by 327 pixels after
        // conversion.
        sv_->resize(px(kBaseWidth), px(kBaseHeight));
    }
}

void transitionpanel::mnushowED_Click() {
    sv_->mnushowED->setChecked(!sv_->mnushowED->isChecked());
    applyShowED();
}

void transitionpanel::applyShowED() {
    if (sv_->mnushowED->isChecked()) {
        // The order matters: the ED item is already marked, so the handler run by this change
        // hides the frame and buttons but leaves the window's width alone. What it hides is shown
        // again below.
        if (sv_->CheckshowMD->isChecked()) sv_->CheckshowMD->setChecked(false);
        if (sv_->CheckEQ->isChecked()) sv_->CheckEQ->setChecked(false);
        // Changes the mark without running applyShowMD, whose closing branch would hide the shared
        // controls and shrink the window.
        sv_->mnushowmd->setChecked(false);
        const long left = sv_->Frame2MD->x() * kTw;
        sv_->Frame2MD->resize(px(1.5 * kBaseWidth - 2 * left - 200), px(kFrameHeight));
        // The grid is sized before initialgrid3ED, which computes the column widths from the
        // grid's present width.
        grid3ED->resize(sv_->Frame2MD->width() - px(250), grid3ED->height());
        initialgrid3ED();
        setTag("ED");
        sv_->Frame2MD->setTitle("Electric Dipole Transition");
        sv_->Frame2MD->show();
        Grid3->hide();
        grid3ED->show();
        sv_->mdcalctotal->show();
        command_mdcalcj->setText("Line ED Calc.");
        command_mdcalcj->show();
        Command_mdcalculate->setText("ED Calc.");
        Command_mdcalculate->show();
        sv_->Cmdsavemd->setText("Save ED");
        sv_->Cmdsavemd->show();
        omega->show();
        omegainput->show();
        // The Judd-Ofelt label stands beside the last level's caption here.
        initialstateLabel2->resize(std::max(px(1500), omega->x() - initialstateLabel2->x() - px(30)), initialstateLabel2->height());
        Cmdmdclear->show();
        polarCombo1->setCurrentIndex(2);
        sv_->CheckEQ->hide();
        sizeWindow(static_cast<long>(1.6 * kBaseWidth));
        setStatus("ED Calculation", "Electric Dipole Calculation");
    } else {
        sv_->Frame2MD->hide();
        for (QWidget* w : {static_cast<QWidget*>(grid3ED), static_cast<QWidget*>(sv_->mdcalctotal),
                           static_cast<QWidget*>(command_mdcalcj), static_cast<QWidget*>(Command_mdcalculate),
                           static_cast<QWidget*>(omega), static_cast<QWidget*>(omegainput),
                           static_cast<QWidget*>(sv_->Cmdsavemd), static_cast<QWidget*>(Cmdmdclear),
                           static_cast<QWidget*>(sv_->CheckEQ)})
            w->hide();
        sv_->resize(px(kBaseWidth), px(kBaseHeight));
    }
}

// ================================================================ run and clear commands

void transitionpanel::Command_mdcalculate_Click() {
    // The boxes are checked again because the number of states may have changed since they were
    // typed. This also refreshes the captions beside them for the run now in memory.
    initialstatenumber_Change();
    initialstatenumber2_Change();
    if (tag() == "ED") mnucalculateED_Click();
    if (tag() == "MD") mnucalculateMD_Click();
}

void transitionpanel::mnucalculateMD_Click() {
    if (sv_->mnushowmd->isChecked()) {
        // Cleared first because the calculation can return before it reaches haveStates, and a
        // flag left from an earlier command would then suppress the status text.
        noStates_ = false;
        CalculateMD();
        // Brings the window's state display to the initial state of the table, provided that the
        // box holds a number.
        if (isNumber(initialstatenumber->text())) sv_->VScrollstates->setValue(static_cast<int>(num(initialstatenumber->text())));
        if (noStates_) return;
        if (sv_->CheckEQ->isChecked())
            setStatus("MD and EQ Calculation", "Magnetic Dipole and Electric Quadrupole Calculation");
        else
            setStatus("MD Calculation", "Magnetic Dipole Calculation");
    } else if (sv_->mnushowmd->isEnabled()) {
        // With the view closed, the command only opens it; the table is calculated when the
        // command is given again.
        mnushowmd_Click();
    }
}

void transitionpanel::mnucalculateED_Click() {
    if (sv_->mnushowED->isChecked()) {
        noStates_ = false;
        CalculateED();
        if (isNumber(initialstatenumber->text())) sv_->VScrollstates->setValue(static_cast<int>(num(initialstatenumber->text())));
        if (noStates_ || !isFreeIonRunType(calcRun())) return;   // the command said why
        setStatus("ED Calculation", "Electric Dipole Calculation");
    } else if (sv_->mnushowED->isEnabled()) {
        mnushowED_Click();
    }
}

void transitionpanel::mnufitJOP_Click() { fitJOP(); }

void transitionpanel::command_mdcalcj_Click() {
    // Line sums are for crystal-field runs. The button can be shown for a free-ion run too, so the
    // method refuses by itself and does not rely on the button being disabled.
    if (isFreeIonRunType(calcRun())) return;
    noStates_ = false;
    CalculateMDlines();
    if (noStates_) return;
    setStatus("MD Lines Calculation", "Magnetic Dipole Lines Calculation");
}

void transitionpanel::Cmdmdclear_Click() {
    // Without a tag no view has been opened yet, and there is no table to clear.
    FlexGrid* g = tag() == "MD" ? Grid3 : tag() == "ED" ? grid3ED : nullptr;
    if (!g) return;
    for (int r = 1; r < g->Rows(); ++r)
        for (int c = 0; c < g->Cols(); ++c) g->setTextMatrix(r, c, QString());
    // The cells must be emptied before the layout runs, since it restores the general caption in
    // column 0 only when the first data row is blank.
    if (g == Grid3) initialgrid3MD();
    else initialgrid3ED();
    // Returns to the starting size of one heading and 19 data rows, whatever the last calculation
    // left. Without a last state in its box, the next calculation takes its extent from this row
    // count.
    g->setRows(20);
    g->setRowHeight(0, 2 * g->RowHeight(1));
    setStatus("Results cleared", tag() + "results cleared");
}

// ================================================================ state boxes

namespace {
// Shows the multiplet label and, except for calculation type 5, the irrep and the energy above the
// run's reference. An energy 1234.5 above it ends the caption in "@1234.5". A number below 1
// empties the caption.
void showStateLabel(QLabel* label, int n) {
    if (n < 1) {
        label->setText(QString());
        return;
    }
    std::string t = multipletLabel(n);
    if (calcRun().icalctype != 5) t += " " + irrepOf(n) + "@" + vb::Format(calcRun().levelrecords(n).energy - calcRun().eref, "####0.0#");
    label->setText(q(t));
}
}  // namespace

void transitionpanel::initialstatenumber_Change() {
    // Writing the corrected text back emits textChanged and would enter this handler again; the
    // flag makes that inner call return at once. The caption is then set from the checked number
    // b.n, not from the raw text.
    if (checkingBox_) return;
    checkingBox_ = true;
    const StateBox b = checkStateBox(s(initialstatenumber->text()), calcRun().nstates(), false);
    if (q(b.text) != initialstatenumber->text()) initialstatenumber->setText(q(b.text));
    showStateLabel(initialstateLabel, b.n);
    checkingBox_ = false;
}

void transitionpanel::initialstatenumber2_Change() {
    // Shares the flag with the first box. When CalculateMDlines copies the first number into this
    // box, the change passes through here and the caption follows.
    if (checkingBox_) return;
    checkingBox_ = true;
    const StateBox b = checkStateBox(s(initialstatenumber2->text()), calcRun().nstates(), true);
    if (q(b.text) != initialstatenumber2->text()) initialstatenumber2->setText(q(b.text));
    showStateLabel(initialstateLabel2, b.n);
    checkingBox_ = false;
}

// ================================================================ inputs

double transitionpanel::rindexn(double freq) {
    // With nothing stored the prompt opens, once per command (a cancelled prompt gives 1).
    if (index_.count <= 0 && !indexAsked_) {
        // Set before the prompt opens, so a cancelled prompt is not repeated for every further
        // line of the same table; commitIndexText clears it when the next command begins.
        indexAsked_ = true;
        mnurefractive_Click();
    }
    // Without a model, or for a line at zero wavenumber, the index is 1 and leaves the intensities
    // unscaled by the medium.
    if (index_.count <= 0 || freq == 0.0) return 1.0;
    std::vector<std::string> messages;
    const double n = refractiveIndex(index_, freq, &messages);
    for (const std::string& m : messages) linePRINT(m);
    return n;
}

void transitionpanel::sellmeierinput_Commit() {
    const std::string t = vb::Trim(s(sellmeierinput->text()));
    // Editing also ends when the box merely loses focus, so a text that matches the stored model
    // is passed over without parsing or prompting.
    if (index_.count > 0 && t == index_.text) return;
    std::string why;
    if (!parseIndexText(t, index_, why)) mnurefractive_Click();
}

void transitionpanel::commitIndexText() {
    // Called at the start of each calculation to bring the index model in line with the box.
    // Clearing the flag allows one prompt for the command now starting.
    indexAsked_ = false;
    const std::string t = vb::Trim(s(sellmeierinput->text()));
    if (index_.count > 0 && t == index_.text) return;
    std::string why;
    // Parsed into a copy, so a text that does not read leaves the model in force unchanged.
    IndexModel next = index_;
    if (parseIndexText(t, next, why)) index_ = next;
    else {
        // The prompt opened here counts as this command's one question. If it is cancelled,
        // rindexn goes on with the earlier model, or with 1 when there is none, and does not ask
        // again.
        indexAsked_ = true;
        mnurefractive_Click();
    }
}

void transitionpanel::mnurefractive_Click() {
    // Proposes the text of the stored model when there is one, so an unreadable entry in the box
    // is not offered back to the user.
    std::string proposal = index_.text.empty() ? vb::Trim(s(sellmeierinput->text())) : index_.text;
    const auto answer = platform::inputBox(
        "Give Sellmeier coeffs for refractive index: B1 C1 B2 C2 B3 C3\rYou may input just one or two pairs of "
        "coeffs\rOr, just one refractive index",
        "Refractive Index formula", proposal);
    if (!answer) return;
    std::string why;
    if (!parseIndexText(*answer, index_, why)) return;
    const QSignalBlocker block(sellmeierinput);
    sellmeierinput->setText(q(index_.text));
}

void transitionpanel::omegainput_Change() {
    // Taken as typed while it reads; a box that does not is refused where it is used.
    Row3 o = {joOmega[1], joOmega[2], joOmega[3]};
    // Starts from the values in force and ignores the returned message, because a half-typed list
    // is normal here. CalculateED reads the same box again and does act on that message.
    readOmegaText(s(omegainput->text()), o);
    // The values are stored from index 1 in joOmega and from 0 in Row3, so k = 0, 1, 2 (Omega 2, 4
    // and 6) goes to elements 1, 2 and 3.
    for (int k = 0; k < 3; ++k) joOmega[static_cast<std::size_t>(k + 1)] = o[static_cast<std::size_t>(k)];
}

void transitionpanel::mnuoptionsWTemp_Click() {
    const auto a = platform::inputBox(
        "Give temperature in K for the calculation of emission/absorption transition probabilities:",
        "Temperature of emission/absorption", plainNumber(transitionTemperature));
    // The temperature changes only when the answer holds a number; otherwise the earlier one
    // remains and the headings are simply written again.
    if (const auto v = core::boxNumber(a)) transitionTemperature = *v;
    if (!Grid3->isHidden()) {
        const bool eq = sv_->CheckEQ->isChecked();
        Grid3->setCols(eq ? 9 : 7);
        // W is the last column in either layout. This updates its heading, while the figures in
        // the rows take up the new temperature at the next calculation.
        Grid3->setTextMatrix(0, eq ? 8 : 6, q(wHeadingPrompt(transitionTemperature)));
    }
    if (!grid3ED->isHidden()) grid3ED->setTextMatrix(0, 12, q(wHeadingPrompt(transitionTemperature)));
}

void transitionpanel::mnumeasureSED_Click() {
    // Shows or narrows the measured column by its width alone, so strengths already typed stay in
    // their cells and still count in fitJOP.
    grid3ED->setColWidth(6, edMeasuredWidth(frameWidth(), sv_->mnumeasureSED->isChecked(), grid3ED->Cols()));
}

// ================================================================ grid editing

void transitionpanel::Grid3_GotFocus() {
    const int c = Grid3->Col();
    Grid3->setToolTip(c >= 0 && c <= 8 ? kMdFocusTips[c] : "");
}

void transitionpanel::grid3ED_GotFocus() {
    const int c = grid3ED->Col();
    grid3ED->setToolTip(c >= 0 && c <= 12 ? kEdFocusTips[c] : "");
}

void transitionpanel::Grid3_EnterCell() {
    const int r = Grid3->Row(), c = Grid3->Col();
    QString tip;
    switch (c) {
        case 0: tip = "State label (2S+1)L J @energy. * for emission line."; break;
        case 1: tip = "State Number"; break;
        case 2: tip = "Oscillator Strength f(MD) for MD in 1E-8"; break;
        case 3: tip = "MD transition rate A(MD) in s^-1"; break;
        case 4: tip = QString::fromUtf8("Wavelength \xCE\xBB(nm) or wavenumber k(cm^-1) of absorbed or emitted light"); break;
        case 5:
            tip = mdShowDipoleStrength == 1 ? "Dipole strength D(MD) for MD transition  in 1E-8*Debye^2"
                                            : "Line strength S(MD) for MD transition  in 1E-8*Debye^2";
            break;
        case 6:
            tip = sv_->CheckEQ->isChecked() ? QString("Electric Quadrupole transition rate A(EQ) in s^-1")
                                            : q("Total transition prob. W(MD) in s^-1 at T=" + plainNumber(transitionTemperature) + "K");
            break;
        case 7: tip = "Total transition rate A(Total) = A(MD)+A(EQ) in s^-1"; break;
        case 8: tip = "Total transition prob. W(Total) = W(MD)+W(EQ) in s^-1"; break;
        default: break;
    }
    Grid3->setToolTip(tip);
    // The heading row and the label column get a tip but no highlight, and they do not move the
    // state display.
    if (r == 0 || c == 0) return;
    Grid3->setCellBackColor(r, c, kPaleYellow);
    // Moves the window's state display to the state named in this row. Halves round to the even
    // neighbour, so 2.5 would select state 2.
    if (isNumber(Grid3->TextMatrix(r, 1))) sv_->VScrollstates->setValue(static_cast<int>(vb::roundHalfEven(num(Grid3->TextMatrix(r, 1)))));
}

void transitionpanel::grid3ED_EnterCell() {
    const int r = grid3ED->Row(), c = grid3ED->Col();
    if (r == 0 || c == 0) return;
    static const char* enter[] = {"",
                                  "State Number(s). Multiple state numbers separated by space.",
                                  "Reduced Matrix Element |U(2)|^2",
                                  "Reduced Matrix Element |U(4)|^2",
                                  "Reduced Matrix Element |U(6)|^2",
                                  "Line strength S(ED) for Electric Dipole transition normally in 1E-20 cm^2",
                                  "Measured Line strength S(ED) normally in 1E-20 cm^2",
                                  "Wavelength lambda(nm) or wavenumber k(cm^-1) of absorbed or emitted light",
                                  "Spontaneous Electric Dipole transition rate A(ED) in s^-1",
                                  "Spontaneous Magnetic Dipole transition rate A(MD) in s^-1",
                                  "Radiative lifetime tau(rad) in ms",
                                  "Branching ratio beta",
                                  ""};
    QString tip = c <= 11 ? QString(enter[c])
                          : q("Total transition prob. W=W(ED)+W(MD) in s^-1 at T=" + plainNumber(transitionTemperature) + "K");
    // The cell's text is added to the tip so that a value too long for its column can still be
    // read in full.
    const QString cell = grid3ED->TextMatrix(r, c).trimmed();
    if (!cell.isEmpty()) tip += " [" + cell + "]";
    grid3ED->setToolTip(tip);
    grid3ED->setCellBackColor(r, c, kPaleYellow);
    if (isNumber(grid3ED->TextMatrix(r, 1)))
        sv_->VScrollstates->setValue(static_cast<int>(vb::roundHalfEven(num(grid3ED->TextMatrix(r, 1)))));
}

void transitionpanel::Grid3_LeaveCell() {
    // The range is checked because the table may have lost rows or columns since the cell was
    // entered, as happens when a calculation trims it.
    const int r = Grid3->Row(), c = Grid3->Col();
    if (r > 0 && r < Grid3->Rows() && c >= 0 && c < Grid3->Cols()) Grid3->setCellBackColor(r, c, kWhite);
}

void transitionpanel::grid3ED_LeaveCell() {
    const int r = grid3ED->Row(), c = grid3ED->Col();
    if (r > 0 && r < grid3ED->Rows() && c >= 0 && c < grid3ED->Cols()) grid3ED->setCellBackColor(r, c, kWhite);
}

void transitionpanel::Grid3_Click() { setStatus(Grid3->Text(), Grid3->toolTip()); }
void transitionpanel::grid3ED_Click() { setStatus(grid3ED->Text(), grid3ED->toolTip()); }

void transitionpanel::gridKey(FlexGrid* g, int& code) {
    // Edits the cell by appending to or shortening its text, as there is no cursor inside it. Code
    // 10 empties the cell, 8 removes the last character, 13 moves on, and 32 to 126 are added as
    // typed.
    const QString t = g->Text();
    if (code == 10) {
        g->setText(QString());
    } else if (code == 8) {
        if (!t.isEmpty()) g->setText(t.left(t.size() - 1));
    } else if (code == 13) {
        // Enter moves on: one column right, or from the leftmost column one row down.
        const int r = g->Row(), c = g->Col();
        // In column 0 Enter goes down until the last row, from where it goes right like any other
        // column. In the last column it stays where it is.
        if (c == 0 && r < g->Rows() - 1) g->setCurrent(r + 1, c);
        else if (c + 1 < g->Cols()) g->setCurrent(r, c + 1);
        // The code is passed by reference, and zero tells the calling handler that the key has
        // been used up.
        code = 0;
    } else if (code >= 32 && code <= 126) {
        g->setText(t + QChar(code));
    }
}

void transitionpanel::Grid3_KeyPress(int& code) { gridKey(Grid3, code); }
void transitionpanel::grid3ED_KeyPress(int& code) { gridKey(grid3ED, code); }

void transitionpanel::switchWavelength(FlexGrid* g, int col) {
    // The heading is the only record of the unit in use: the calculations look for "cm" in it to
    // choose what they write. It therefore has to change together with the values below.
    if (!g->TextMatrix(0, col).contains("nm")) g->setTextMatrix(0, col, QString::fromUtf8("\xCE\xBB/nm"));
    else g->setTextMatrix(0, col, "k/cm^-1");
    for (int r = 1; r < g->Rows(); ++r) {
        const QString t = g->TextMatrix(r, col);
        // Wavelength in nm and wavenumber in cm^-1 are each 1e7 divided by the other, so one
        // formula serves both ways: 500 becomes 20000 and 20000 becomes 500. Dashes, blanks and
        // zeros are left alone.
        if (isNumber(t) && num(t) > 0) g->setTextMatrix(r, col, q(formatAlignedE(1e7 / num(t), "###0.000")));
    }
}

void transitionpanel::Grid3_DblClick() {
    if (Grid3->Rows() <= 1) return;
    const int c = Grid3->Col();
    const bool eq = sv_->CheckEQ->isChecked();
    if (c == 4) {
        switchWavelength(Grid3, 4);
    } else if (c == 5) {
        // The conversion needs the initial state: without one nothing changes.
        const auto i = wholeNumber(s(initialstatenumber->text()));
        if (!i || *i < 1 || *i > calcRun().nstates()) return;
        // Flipped only after the initial state has been accepted, so the flag, the heading and the
        // values change together or not at all.
        mdShowDipoleStrength = mdShowDipoleStrength == 1 ? 0 : 1;
        Grid3->setTextMatrix(0, 5, mdShowDipoleStrength == 1 ? "D(MD) /E-8*D^2" : "S(MD) /E-8*D^2");
        // The conversion uses the refractive index, so the box is read first, as at the start of a
        // calculation.
        commitIndexText();
        const levelRecord& li = calcRun().levelrecords(*i);
        // Degeneracy of the initial level: 2J + 1 for a free ion, 9 for J = 4, or the stored level
        // degeneracy in a crystal field. It is held at 1 or more because it is used as a divisor.
        double g = isFreeIonRunType(calcRun()) ? 2 * li.comps[1].J + 1 : li.ndeg;
        if (g < 1) g = 1;
        for (int r = 1; r < Grid3->Rows(); ++r) {
            const double fr = vb::roundHalfEven(num(Grid3->TextMatrix(r, 1)));
            if (fr < 1 || fr > calcRun().nstates()) continue;
            const levelRecord& lf = calcRun().levelrecords(static_cast<int>(fr));
            const double sigma = std::fabs(lf.energy - li.energy) * calcRun().energyUnitFactor();
            const double n = rindexn(sigma);
            // Absorption takes the factor n and emission n cubed; for n = 1.5 these are 1.5 and
            // 3.375.
            const double v = lf.energy >= li.energy ? n : n * n * n;
            const double x = num(Grid3->TextMatrix(r, 5));
            // The two directions are inverses. With g = 9 and an emission factor of 3.375, a line
            // strength of 2 becomes 0.75, and 0.75 * 9 / 3.375 gives 2 again, apart from the
            // rounding to four decimals.
            Grid3->setTextMatrix(r, 5, q(formatAlignedE(mdShowDipoleStrength == 1 ? x * v / g : x * g / v, "###0.0000")));
        }
    } else if (c == (eq ? 8 : 6)) {
        mnuoptionsWTemp_Click();
    }
}

void transitionpanel::grid3ED_DblClick() {
    if (grid3ED->Rows() <= 1) return;
    const int c = grid3ED->Col();
    if (c == 7) switchWavelength(grid3ED, 7);
    else if (c == 12) mnuoptionsWTemp_Click();
}

// ================================================================ magnetic-dipole line sums

void transitionpanel::CalculateMDlines() {
    if (isFreeIonRunType(calcRun())) return;
    if (!haveStates()) return;
    commitIndexText();
    const auto firstN = wholeNumber(s(initialstatenumber->text()));
    // The initial state must have its vector in the run, since every row is computed from it;
    // otherwise the table stays as it was.
    if (!firstN || !run_.hasState(*firstN)) return;
    const int first = *firstN;
    MdRowInputs in;
    in.ipolar = ipolar();
    in.dipoleStrength = mdShowDipoleStrength == 1;
    in.unitFactor = calcRun().energyUnitFactor();
    const bool cm = Grid3->TextMatrix(0, 4).contains("cm");
    const int rows = Grid3->Rows();
    // One entry per row, so the subtotal can be summed from full values and not from rounded
    // cells. Positions 0, 1 and 3 go to columns 2, 3 and 5; position 2 corresponds to the
    // wavelength column and stays zero.
    std::vector<std::array<double, 4>> values(static_cast<std::size_t>(rows) + 1, {0, 0, 0, 0});
    for (int r = 1; r < rows; ++r) {
        const auto f = wholeNumber(s(Grid3->TextMatrix(r, 1)));
        if (!f) continue;
        // A number beyond the run keeps its row with zero intensities, and its zero entries in
        // values add nothing to the subtotal.
        if (*f < 1 || *f > calcRun().nstates()) {
            for (int c : {2, 3, 5}) Grid3->setTextMatrix(r, c, "0");
            continue;
        }
        const levelRecord& lf = calcRun().levelrecords(*f);
        const double J = lf.comps[1].J;
        // An odd number of electrons gives half-integral J, written as a fraction: 4.5 becomes
        // "9/2", while an even count prints J directly.
        const std::string jText = calcRun().nelectrons % 2 != 0 ? vb::CStr(2 * J) + "/2" : vb::CStr(J);
        const int t = lf.comps[1].iterm;
        const std::string term = t >= 1 && t <= calcRun().nTerms ? calcRun().LSterms(t).label : std::string();
        std::string label = term + " " + jText + " " + lf.irrep + "@" + sv_->formatengsigfig(lf.energy - calcRun().eref);
        int last = first;
        const auto l2 = wholeNumber(s(initialstatenumber2->text()));
        if (l2) last = *l2;
        // A last state below the first is raised to it, so the sum covers at least the initial
        // state, and the box is corrected to show the range used.
        if (last < first) {
            last = first;
            initialstatenumber2->setText(initialstatenumber->text());
        }
        // Sums the lines between the states first to last and the state of this row. The index is
        // passed as a function so that it can be taken at the wavenumber of each line.
        const MdLineSum sum = mdLineSum(run_, first, last, *f, [this](double sg) { return rindexn(sg); }, in);
        if (sum.emission) label = "*" + label;
        Grid3->setTextMatrix(r, 0, q(label));
        values[static_cast<std::size_t>(r)] = {sum.f, sum.A, 0, sum.S};
        // Partners of one level differ in energy by rounding only: no line between them.
        if (sum.sigmaLast > kSameLevel) Grid3->setTextMatrix(r, 4, q(formatField(cm ? sum.sigmaLast : 1e7 / sum.sigmaLast, "###0.00", 0)));
        else Grid3->setTextMatrix(r, 4, "-");
    }
    // The subtotal row: reused when the last row is one already.
    if (wholeNumber(s(Grid3->TextMatrix(Grid3->Rows() - 1, 1)))) Grid3->setRows(Grid3->Rows() + 1);
    // The last row is the subtotal from here on, and the loop below stops before it so that it is
    // not added to itself.
    const int st = Grid3->Rows() - 1;
    Grid3->setTextMatrix(st, 0, "Subtotal");
    // The empty state number is what identifies a subtotal row: the next calculation sees no
    // number there, skips the row and uses it again.
    Grid3->setTextMatrix(st, 1, QString());
    std::array<double, 4> total{0, 0, 0, 0};
    for (int r = 1; r < st; ++r) {
        if (wholeNumber(s(Grid3->TextMatrix(r, 1)))) {
            const auto& v = values[static_cast<std::size_t>(r)];
            for (int c : {0, 1, 3}) {
                total[static_cast<std::size_t>(c)] += v[static_cast<std::size_t>(c)];
                Grid3->setTextMatrix(r, c + 2, q(formatField(v[static_cast<std::size_t>(c)], "#0.#####", 0)));
            }
            Grid3->setTextMatrix(r, 4, q(formatField(s(Grid3->TextMatrix(r, 4)), "#0.#####", 0)));
        } else {
            // Rows without a state number took no part in the sums, so whatever an earlier
            // calculation left in them is removed.
            for (int c = 0; c <= 5; ++c) Grid3->setTextMatrix(r, c, QString());
        }
    }
    for (int c : {0, 1, 3}) Grid3->setTextMatrix(st, c + 2, q(formatField(total[static_cast<std::size_t>(c)], "#0.#####", 0)));
    Grid3->setTextMatrix(st, 4, QString());
}

// ================================================================ magnetic-dipole table

void transitionpanel::CalculateMD() {
    if (sv_->CheckEQ->isChecked() && eqRadialIntegral == 0) {
        const auto a = platform::inputBox("Give Radial Integral r^2 (in a.u.) for EQ calculation",
                                          "Radial Integral r^2 for EQ calculation", "");
        // A blank or cancelled answer leaves zero, and the table is then calculated without a
        // quadrupole contribution; an answer that does not read ends the command.
        eqRadialIntegral = 0.0;
        if (a && a->find_first_not_of(" \t") != std::string::npos) {
            const core::BoxAnswer r = core::readBox(kEqRadialIntegralBox, *a);
            if (!r.ok) {
                platform::msgBox(r.problem, platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Incorrect input for Radial Integral r^2");
                return;
            }
            eqRadialIntegral = r[0];
        }
    }
    if (tag() != "MD") return;
    if (!haveStates()) return;
    commitIndexText();
    const auto box2 = wholeNumber(s(initialstatenumber2->text()));
    // An empty second box means as many states as the table has data rows, for example 19 with the
    // starting 20 rows.
    const int last = box2 && *box2 > 0 ? *box2 : Grid3->Rows() - 1;
    const auto iN = wholeNumber(s(initialstatenumber->text()));
    if (!iN || !run_.hasState(*iN)) return;
    const int i = *iN;
    const bool eq = sv_->CheckEQ->isChecked();
    const bool cm = Grid3->TextMatrix(0, 4).contains("cm");
    MdRowInputs in;
    in.ipolar = ipolar();
    in.temperature = transitionTemperature;
    in.dipoleStrength = mdShowDipoleStrength == 1;
    // A zero integral goes to the row calculation when the option is off, even if a value from
    // earlier use is still stored.
    in.r2 = eq ? eqRadialIntegral : 0.0;
    in.unitFactor = calcRun().energyUnitFactor();
    auto index = [this](double sg) { return rindexn(sg); };
    const levelRecord& li = calcRun().levelrecords(i);
    std::vector<int> failed;
    auto col4 = [&](int r, double sigma) {
        // Energies closer than kSameLevel count as one level and get a dash, which also avoids
        // dividing by a vanishing wavenumber. Otherwise 20000 cm^-1 is written as 500 nm, or as it
        // is when the heading says cm.
        Grid3->setTextMatrix(r, 4, sigma > kSameLevel ? q(formatAlignedE(cm ? sigma : 1e7 / sigma, "###0.0000")) : QString("-"));
    };
    int r = 1;
    if (run_.freeIon()) {
        // Row r never gets ahead of state j, so last + 2 rows, heading included, are enough for
        // every state plus the row r points to after the final one.
        Grid3->setRows(last + 2);
        Grid3->setTextMatrix(0, 0, q("State@Energy:\n" + multipletLabel(i) + "@" + sv_->formatengsigfig(li.energy - calcRun().eref)));
        for (int j = 1; j <= last; ++j) {
            Grid3->setTextMatrix(r, 1, QString::number(j));
            if (j < 1 || j > calcRun().nstates()) continue;
            if (!run_.hasState(j)) {
                failed.push_back(j);
                continue;
            }
            const MdRowResult m = mdRow(run_, i, j, index, in);
            const std::string label = multipletLabel(j) + "@" + sv_->formatengsigfig(run_.energy(j) - calcRun().eref);
            Grid3->setTextMatrix(r, 0, q((m.emission ? "*" : "") + label));
            Grid3->setTextMatrix(r, 2, q(formatAligned(m.f, "##0.0000")));
            Grid3->setTextMatrix(r, 3, q(formatAligned(m.A, "##0.00000")));
            Grid3->setTextMatrix(r, 5, q(formatAlignedE(m.S, "###0.0000")));
            if (eq) {
                Grid3->setTextMatrix(r, 6, q(formatAligned(m.AEQ, "##0.00000")));
                Grid3->setTextMatrix(r, 7, q(formatAligned(m.A + m.AEQ, "##0.00000")));
                Grid3->setTextMatrix(r, 8, q(formatAlignedE(m.W, "##0.0000")));
            } else {
                Grid3->setTextMatrix(r, 6, q(formatAlignedE(m.W, "##0.0000")));
            }
            col4(r, m.sigma);
            // A row is kept only if its magnetic or quadrupole value exceeds the threshold;
            // otherwise r stays put and the next state overwrites it. With three states and a weak
            // second one, rows 1 and 2 end up holding states 1 and 3.
            if (m.M > 1e-7 || m.AEQ > 1e-7) ++r;
        }
    } else {
        Grid3->setTextMatrix(0, 0, q("State@Energy:\n" + multipletLabel(i) + " " + noBlanks(li.irrep) + "@" +
                                     sv_->formatengsigfig(li.energy - calcRun().eref)));
        int j = 0;
        // The loop writes to row 1 at once, so at least one data row has to exist.
        if (Grid3->Rows() < 2) Grid3->setRows(2);
        // Runs until j passes the last state, while the table grows a row at a time. The box for
        // the last state matters here only through the test that last is at least 1.
        while (j <= calcRun().nstates() && last >= 1) {
            // A state number already in the cell is taken as the next one, so the user can choose
            // the rows; empty cells are filled by stepping from the previous level. If state 1 is
            // doubly degenerate, the empty cell after it gets 3.
            const auto typed = r < Grid3->Rows() ? wholeNumber(s(Grid3->TextMatrix(r, 1))) : std::nullopt;
            if (typed && *typed >= 1) {
                j = *typed;
            } else {
                // The next level after j (a number below 1 counts as an empty cell).
                if (j >= 1 && j <= calcRun().nstates()) j += std::max<int>(1, calcRun().levelrecords(j).ndeg);
                else j = 1;
                Grid3->setTextMatrix(r, 1, QString::number(j));
            }
            // With j beyond the run the while condition fails next, so this ends the table. The
            // row that has just received the number is cut off below.
            if (j < 1 || j > calcRun().nstates()) continue;
            if (!run_.hasState(j)) {
                failed.push_back(j);
                Grid3->setTextMatrix(r, 0, q("?" + std::to_string(j)));
                ++r;
                // Keeps one spare row after the last result, as the next pass reads and writes row
                // r.
                if (r >= Grid3->Rows()) Grid3->setRows(r + 1);
                continue;
            }
            const MdRowResult m = mdRow(run_, i, j, index, in);
            const std::string label = multipletLabel(j) + " " + noBlanks(irrepOf(j)) + "@" +
                                      sv_->formatengsigfig(run_.energy(j) - calcRun().eref);
            Grid3->setTextMatrix(r, 0, q((m.emission ? "*" : "") + label));
            Grid3->setTextMatrix(r, 2, q(formatAligned(m.f, "##0.00000")));
            Grid3->setTextMatrix(r, 3, q(formatAligned(m.A, "##0.00000")));
            Grid3->setTextMatrix(r, 5, q(formatAlignedE(m.S, "####0.0000")));
            Grid3->setTextMatrix(r, eq ? 8 : 6, q(formatAlignedE(m.W, "##0.00000")));
            col4(r, m.sigma);
            ++r;
            if (r >= Grid3->Rows()) Grid3->setRows(r + 1);
        }
    }
    // At this point r is the first row without a kept result, so using it as the row count leaves
    // the heading and the finished rows and drops leftovers. The lower limit of 1 preserves the
    // heading.
    Grid3->setRows(std::max(r, 1));
    if (!failed.empty()) {
        std::string list;
        for (int f : failed) list += (list.empty() ? "" : ", ") + std::to_string(f);
        platform::msgBox("No eigenvector is stored for state(s) " + list + "; their rows are marked with \"?\".",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Error in MD calculation");
    }
}

void transitionpanel::CheckEQ_Click() {
    // Unticking the box below emits toggled and would start this handler again before it has
    // finished, so the inner call is turned away.
    if (inCheckEQ_) return;
    inCheckEQ_ = true;
    QCheckBox* box = sv_->CheckEQ;
    if (box->isChecked()) {
        const std::string text = CFinputForm::exists() ? s(CFinputForm::instance()->Text1->text()) : std::string();
        const IonText ion = ionOf(text);
        // A default value and its note are offered only for an ion found in the list; for others
        // the prompt starts empty.
        const std::string def = ion.listedSource ? defaultRadialIntegral(ion.ion) : std::string();
        const std::string note = ion.listedSource ? radialIntegralNote() : std::string();
        const std::string prompt = "Give Radial Integral r^2 (in a.u.) for " + ion.ion + " to do EQ calculation " + note;
        eqRadialIntegral = 0;
        // Up to five attempts, ending at the first positive value. A zero reads as a number but
        // does not satisfy the condition, so the question comes again.
        for (int k = 0; k < 5 && !(eqRadialIntegral > 0); ++k) {
            const auto a = platform::inputBox(prompt, "Radial Integral r^2 for EQ calculation ", def);
            if (!a) break;   // Cancel ends the dialogue
            const std::string reply = *a;
            if (const core::BoxAnswer r = core::readBox(kEqRadialIntegralBox, reply); r.ok && r.has(0)) {
                eqRadialIntegral = r[0];
            } else {
                platform::msgBox("Incorrect input: '" + reply + "'. Please re-enter!", platform::Buttons::OK,
                                 platform::Icon::Exclamation, "Incorrect input for Radial Integral r^2");
            }
        }
        // Without a usable integral the option cannot stay on, and the table goes back to the
        // seven-column layout.
        if (!(eqRadialIntegral > 0)) box->setChecked(false);
    }
    Grid3->setCols(box->isChecked() ? 9 : 7);
    initialgrid3MD();
    // Column 6 is A(EQ) in one layout and W in the other, so old figures from there onwards would
    // stand under the wrong heading and are cleared.
    for (int r = 1; r < Grid3->Rows(); ++r)
        for (int c = 6; c < Grid3->Cols(); ++c) Grid3->setTextMatrix(r, c, QString());
    // Released before the recalculation, so that a change of the box from there on is handled
    // normally.
    inCheckEQ_ = false;
    // Recalculates only when the first row already has a label, that is, when there are results to
    // bring up to date.
    if (Grid3->Rows() > 1 && !Grid3->TextMatrix(1, 0).isEmpty()) Command_mdcalculate_Click();
    sv_->resize(sv_->width() + 1, sv_->height());
}

// ================================================================ electric-dipole table

void transitionpanel::CalculateED() {
    if (tag() != "ED") return;
    if (!haveStates()) return;
    commitIndexText();
    {
        // The Omega box as it reads now: a word that is not a number refuses the calculation.
        Row3 o = {joOmega[1], joOmega[2], joOmega[3]};
        // Read into a local row and copied to joOmega only after the whole box has been accepted,
        // so a refusal here stores nothing.
        if (const std::string why = readOmegaText(s(omegainput->text()), o); !why.empty()) {
            platform::msgBox(why + ". The electric-dipole intensities are not calculated; please correct the box.",
                             platform::Buttons::OK, platform::Icon::Exclamation, "Judd-Ofelt parameters");
            return;
        }
        for (int k = 0; k < 3; ++k) joOmega[static_cast<std::size_t>(k + 1)] = o[static_cast<std::size_t>(k)];
    }
    const auto box2 = wholeNumber(s(initialstatenumber2->text()));
    // The number of rows to fill, not a state number limit: the second box if positive, otherwise
    // the data rows already present.
    const int R = box2 && *box2 > 0 ? *box2 : grid3ED->Rows() - 1;
    const auto iN = wholeNumber(s(initialstatenumber->text()));
    if (!iN || !run_.hasState(*iN)) return;
    const int i = *iN;
    const levelRecord& li = calcRun().levelrecords(i);
    grid3ED->setTextMatrix(0, 0, q("State@Energy:\n" + multipletLabel(i) + "@" + sv_->formatengsigfig(li.energy - calcRun().eref)));
    if (!run_.freeIon()) {
        setStatus("Electric-dipole intensities need a free-ion calculation",
                  "Electric-dipole intensities need a free-ion calculation");
        return;
    }
    // Upper limit for state numbers the method fills in by itself. The run's count of used states
    // serves if it lies between 1 and the total; typed numbers are checked against the full total
    // instead.
    int nsu = calcRun().nstatesused >= 1 && calcRun().nstatesused <= calcRun().nstates() ? calcRun().nstatesused : calcRun().nstates();
    EdInputs in;
    in.omega = {joOmega[1], joOmega[2], joOmega[3]};
    in.ipolar = ipolar();
    in.temperature = transitionTemperature;
    in.unitFactor = calcRun().energyUnitFactor();
    auto index = [this](double sg) { return rindexn(sg); };
    const bool cm = grid3ED->TextMatrix(0, 7).contains("cm");
    std::vector<int> rowsDone;
    std::vector<std::vector<int>> rowStates;
    // Holds the last state of the previous row and decides how an empty cell is filled. Zero makes
    // the next empty cell start at state 1.
    int fprev = isNumber(grid3ED->TextMatrix(1, 1)) || grid3ED->Rows() < 2 ? 0 : 1;
    for (int r = 1; r <= R; ++r) {
        if (r >= grid3ED->Rows()) grid3ED->setRows(r + 1);
        std::vector<int> states;
        const QString cell = grid3ED->TextMatrix(r, 1);
        if (!cell.trimmed().isEmpty()) {
            StateList l = parseStateList(s(cell), calcRun().nstates());
            // The first word has to be a whole number by itself, with blanks, tabs and plus signs
            // as separators, so in "2+3" the word tested is "2".
            if (l.states.empty() || !wholeNumber(s(cell.trimmed().split(QRegularExpression("[+ \t]+")).first()))) {
                const auto a = platform::msgBox("State Number Error in row " + std::to_string(r), platform::Buttons::AbortRetryIgnore,
                                                platform::Icon::Exclamation, "State Number Error");
                // Abort leaves the rows done so far and ends the calculation. Retry and Ignore
                // have the same effect: the row is marked and the next one follows.
                if (a == platform::Answer::Abort) return;
                grid3ED->setTextMatrix(r, 0, "? invalid state number");
                continue;
            }
            if (l.firstIsZero) {
                // A leading zero asks for a state chosen by position: row 4 gets state 3, kept
                // within 1 and nsu. The list was judged with the zero in it, so its validity is
                // worked out again afterwards.
                l.states[0] = std::clamp(r - 1, 1, std::max(1, nsu));
                l.valid = true;
                for (int f : l.states) l.valid = l.valid && f >= 1 && f <= calcRun().nstates();
            }
            if (!l.valid) {
                grid3ED->setTextMatrix(r, 0, "? invalid state number");
                continue;
            }
            states = l.states;
        } else {
            int f1;
            if (fprev < 1) f1 = 1;
            else if (fprev >= nsu) f1 = nsu;
            else if (r == 1) f1 = 1;
            else {
                // An empty cell continues after the last state of the row above, stepping over
                // that level's degeneracy. After "2 3", with state 3 not degenerate, it becomes 4.
                const StateList prev = parseStateList(s(grid3ED->TextMatrix(r - 1, 1)), calcRun().nstates());
                const int p = prev.states.empty() ? fprev : prev.states.back();
                f1 = p >= 1 && p <= calcRun().nstates() ? p + std::max<int>(1, calcRun().levelrecords(p).ndeg) : fprev + 1;
                // Once the limit is reached the following empty rows repeat it, as the branch for
                // fprev >= nsu does, so no number beyond the used states is filled in.
                f1 = std::min(f1, nsu);
            }
            grid3ED->setTextMatrix(r, 1, QString::number(f1));
            states = {f1};
        }
        // Updated before the row is computed, so a row without a result still moves the numbering
        // on.
        fprev = states.back();
        const EdRowResult e = edRow(run_, i, states, index, in);
        if (!e.ok) {
            grid3ED->setTextMatrix(r, 0, "? no result");
            continue;
        }
        std::string label;
        std::set<std::string> seen;
        bool emission = false;
        for (int f : states) {
            const std::string l = multipletLabel(f);
            // Several states of one multiplet name it only once, and different ones are joined
            // with a plus sign in the order they were given.
            if (seen.insert(l).second) label += (label.empty() ? "" : "+") + l;
            // One member below the initial state is enough to mark the whole row with the star for
            // emission.
            emission = emission || run_.energy(f) < run_.energy(i);
        }
        label += "@" + sv_->formatengsigfig(run_.energy(states.back()) - calcRun().eref);
        grid3ED->setTextMatrix(r, 0, q((emission ? "*" : "") + label));
        for (int k = 0; k < 3; ++k) grid3ED->setTextMatrix(r, 2 + k, q(formatField(e.u2[static_cast<std::size_t>(k)], "0.0000", 0)));
        grid3ED->setTextMatrix(r, 5, q(formatField(e.S, "#0.000", 0)));
        grid3ED->setTextMatrix(r, 12, q(formatAlignedE(e.W, "###0.000")));
        // The mean wavenumber is converted to nm unless the heading says cm; zero gives dashes
        // because it has no wavelength.
        if (e.sigmaMean != 0) grid3ED->setTextMatrix(r, 7, q(formatAlignedE(cm ? e.sigmaMean : 1e7 / e.sigmaMean, "###0.000")));
        else grid3ED->setTextMatrix(r, 7, "--");
        grid3ED->setTextMatrix(r, 8, q(formatField(e.AED, "#0.000", 0)));
        grid3ED->setTextMatrix(r, 9, q(formatField(e.AMD, "#0.000", 0)));
        // Only rows with a result are recorded, and both lists grow together, so entry k of one
        // belongs to entry k of the other and of sum.beta.
        rowsDone.push_back(r);
        rowStates.push_back(states);
    }
    // Lifetime, totals and branching ratios from this run's rows.
    if (i <= 1) return;
    const EdSummary sum = edSummary(run_, i, rowStates, index, in);
    // Without a positive total rate there is no lifetime or branching ratio to show, and the rows
    // keep their individual rates.
    if (!(sum.Atot > 0)) return;
    for (std::size_t k = 0; k < rowsDone.size(); ++k) {
        const int r = rowsDone[k];
        auto underline = [&](int c, bool on) {
            // A cell that has never been written may have no item, and then there is no font to
            // change.
            if (QTableWidgetItem* it = grid3ED->item(r, c)) {
                QFont f = it->font();
                f.setUnderline(on);
                it->setFont(f);
            }
        };
        const auto& st = rowStates[k];
        // The row that contains the initial state itself carries the summary: total rates in
        // columns 8 and 9 and the lifetime in 10, underlined to set them apart from the rates of
        // single transitions.
        if (std::find(st.begin(), st.end(), i) != st.end()) {
            grid3ED->setTextMatrix(r, 10, q(formatField(sum.lifetimeMs, "##.####", 0)));
            grid3ED->setTextMatrix(r, 8, q(formatField(sum.AtotED, "###0.#", 0)));
            grid3ED->setTextMatrix(r, 9, q(formatField(sum.AtotMD, "###0.#", 0)));
            grid3ED->setTextMatrix(r, 11, "--");
            for (int c : {8, 9, 10}) underline(c, true);
        } else if (run_.energy(st.front()) < run_.energy(i)) {
            grid3ED->setTextMatrix(r, 11, q(formatField(sum.beta[k], "#.###", 0)));
            // Takes away an underline left from an earlier calculation in which this row held the
            // summary.
            for (int c : {8, 9}) underline(c, false);
        }
    }
}

// ================================================================ Judd-Ofelt fit

void transitionpanel::fitJOP() {
    // Run first so that columns 2 to 4 hold the squared matrix elements for the state numbers now
    // in the table; the fit takes its coefficients from those cells.
    CalculateED();
    std::vector<int> rows;
    std::vector<Row3> u;
    std::vector<double> y;
    // Every measured strength is a number, judged as a typed one is: a cell that is not one
    // refuses the fit, naming its row, rather than leaving the row out. Empty cells take no part.
    for (int r = 1; r < grid3ED->Rows(); ++r) {
        const QString m = grid3ED->TextMatrix(r, kMeasuredStrengthColumn);
        if (m.trimmed().isEmpty()) continue;
        if (const std::string why = panelCellProblem(true, kMeasuredStrengthColumn, s(m)); !why.empty()) {
            const std::string column = vb::Trim(s(grid3ED->TextMatrix(0, kMeasuredStrengthColumn)));
            platform::msgBox("Row " + std::to_string(r) + ", column \"" + column + "\": " + why +
                                 ". The Judd-Ofelt parameters are not fitted; please correct the cell or empty it.",
                             platform::Buttons::OK, platform::Icon::Exclamation, "Judd-Ofelt fit");
            return;
        }
    }
    for (int r = 1; r < grid3ED->Rows(); ++r) {
        const QString m = grid3ED->TextMatrix(r, kMeasuredStrengthColumn);
        if (m.trimmed().isEmpty()) continue;
        rows.push_back(r);
        Row3 a{};
        for (int k = 0; k < 3; ++k) {
            const QString t = grid3ED->TextMatrix(r, 2 + k);
            // A matrix element that is not a number counts as zero, while a measured strength that
            // is not a number has already stopped the fit above.
            a[static_cast<std::size_t>(k)] = isNumber(t) ? num(t) : 0.0;
        }
        u.push_back(a);
        y.push_back(core::readNumberField(vb::Trim(s(m)), core::kSingleMax).value);
    }
    // Three parameters need at least three measured rows; with fewer the method ends without
    // changing anything.
    if (rows.size() <= 2) return;
    const JuddOfeltFit fit = fitJuddOfelt(u, y);
    if (!fit.fitted) {
        platform::msgBox(fit.why, platform::Buttons::OK, platform::Icon::Exclamation,
                         "Critical error in fitting Judd-Ofelt parameters");
        return;
    }
    linePRINT("Correlation matrix and values of Judd-Ofelt parameters (1E-20 cm^2) for " + fitTitle());
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            const double rho = fit.rho[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
            // Warns when two different parameters are correlated beyond 0.9999 in size: 0.99995
            // leaves 0.00005, below the threshold. Both orders of a pair are examined, so one pair
            // can bring up the question twice.
            if (j != k && 1 - std::fabs(rho) < 0.0001) {
                // Indices 0, 1 and 2 are shown as the parameter numbers 2, 4 and 6.
                const auto a = platform::msgBox("Judd-Ofelt parameters: " + std::to_string(2 * k + 2) + " and  " +
                                                    std::to_string(2 * j + 2) + " are highly correlated with \xCF\x81 = " +
                                                    vb::CStr(rho),
                                                platform::Buttons::AbortRetryIgnore, platform::Icon::Exclamation,
                                                "Critical error in fitting Judd-Ofelt parameters");
                if (a == platform::Answer::Abort) return;   // nothing committed
            }
        }
        linePRINT(fitReportLine(fit, k));
    }
    // Stored only after every correlation question has been passed, so an abort leaves the earlier
    // parameters in use.
    for (int k = 0; k < 3; ++k) joOmega[static_cast<std::size_t>(k + 1)] = fit.omega[static_cast<std::size_t>(k)];
    for (int r = 1; r < grid3ED->Rows(); ++r) {
        if (grid3ED->TextMatrix(r, 1).isEmpty()) continue;
        Row3 a{};
        for (int k = 0; k < 3; ++k) a[static_cast<std::size_t>(k)] = num(grid3ED->TextMatrix(r, 2 + k));
        // Recomputes the calculated strengths from the new parameters and the matrix elements in
        // the table, so they can be compared with the measured column. The other columns keep the
        // values from the calculation before the fit.
        grid3ED->setTextMatrix(r, 5, q(formatField(lineStrength(fit.omega, a), "#0.0##", 0)));
    }
    // The changed text runs omegainput_Change, which reads the box back into joOmega, so the next
    // calculation works with the parameters as the box shows them.
    omegainput->setText(q(omegaBoxText(fit)));
}

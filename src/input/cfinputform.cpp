// cfinputform.cpp - the input parameters window: building its controls and menus, its
// load with the start-up parameter file, closing and New Entry, and what the run commands read
// and do in it (calc/qt/inputwindowlink.h).
#include "input/cfinputform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "windows/toolcommands.h"
#include "windows/windowaccess.h"
#include "platform/qt/teardown.h"
#include "platform/qt/windowplacement.h"
#include "shell/commandline.h"
#include "shell/settings.h"

namespace {
// Being a QPointer, this turns null by itself when the window is destroyed, so exists() then
// answers false and the next instance() builds a new window instead of returning a dangling
// pointer.
QPointer<CFinputForm> gInstance;
}

// Builds and loads the window on the first call and returns the same one afterwards. It does not
// show it; that is left to the caller, as in inputlink::show().
CFinputForm* CFinputForm::instance() {
    if (!gInstance) {
        gInstance = new CFinputForm;
        // The load runs after gInstance is set, so code reached from Form_Load that asks for
        // instance() or exists() finds this window and does not start a second one.
        gInstance->Form_Load();
    }
    return gInstance;
}

// Asks without creating. Callers that only want to read the window's state test this first,
// because instance() would build the window and load a parameter file.
bool CFinputForm::exists() { return !gInstance.isNull(); }

CFinputForm::CFinputForm(QWidget* parent) : QMainWindow(parent) {
    setCaption("Input Parameters");
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(8.25);
    setFont(f);
    // The controls must come before the menus: buildMenus() connects menu actions to the hidden
    // check boxes that buildWindow() creates. The start-up load is not part of construction;
    // instance() runs it afterwards.
    buildWindow();
    buildMenus();
}

CFinputForm::~CFinputForm() {
    // Done first, while the members of this class still exist. Qt deletes the child widgets only
    // later, in the base class destructor, when a handler of this class could no longer be run.
    teardown::detachChildSignals(this);
    // Terminate: remember the parameter file for the next start.
    QString cap = parameterFile();
    // The caption doubles as the file name, so it is stored only if it names an existing file.
    // Texts such as "Input Parameters" fail the test and leave the earlier setting in place.
    if (QFileInfo(cap).isFile()) shell::saveSetting("Files", "cfparameters", cap.toStdString());
}

// The tag records where the shown values come from. This file sets "default", "load" and "new";
// "edit" stands for unsaved changes, puts the star in the title and makes closing offer a save.
void CFinputForm::setTag(const QString& t) {
    tag_ = t;
    showCaption();
}

// Returns the caption without the star. It need not be a file: after New Entry it is "Input
// Parameters - Edit", so callers that want a file have to test for one.
QString CFinputForm::parameterFile() const { return caption_; }

void CFinputForm::setCaption(const QString& parFile) {
    // The plain text is kept apart from the window title, so the " *" of an edited set never
    // becomes part of a file name.
    caption_ = parFile;
    showCaption();
}

void CFinputForm::showCaption() {
    setWindowTitle(tag_ == QLatin1String("edit") ? caption_ + " *" : caption_);
}

// Takes a copy of the texts in the three tables, the seven free-ion boxes and the three
// description lines. Combo box choices and check boxes are not in it, so a change in those alone
// does not count as a difference.
CFinputForm::ShownValues CFinputForm::shownValues() const {
    ShownValues v{Grid1->texts(), GridFIP->texts(), Grid2->texts(), {}, {Text1->text(), Text2->text(), Text3->text()}};
    for (std::size_t i = 0; i < freeionpar.size(); ++i) v.boxes[i] = freeionpar[i]->text();
    return v;
}

// Compares on leaving the scope: the window is marked edited only if the shown texts differ from
// those held in before_. A command that ends with the same texts leaves the tag alone, and so does
// anything done while loading_ is set.
CFinputForm::ChangeMark::~ChangeMark() {
    if (!form_->loading_ && !(form_->shownValues() == before_)) form_->markEdit();
}

// The menu actions are read here, not the hidden check boxes complexcf and cubiccf.
bool CFinputForm::complexMode() const { return form2complexcf->isChecked(); }
bool CFinputForm::cubicMode() const { return form2cubiccf->isChecked(); }
QString CFinputForm::ruvCaption() const { return RUVLabel->title(); }
int CFinputForm::electrostaticType() const { return Combo1->currentIndex(); }
QString CFinputForm::eunitCaption() const { return mnuoptionEunit->title(); }

// Creates the menu on the first request, so its place in the menu bar depends on when that
// happens: buildMenus() asks after adding Options, which puts Run to the right of it.
QMenu* CFinputForm::runMenu() {
    if (!runMenu_) runMenu_ = menuBar()->addMenu("&Run");
    return runMenu_;
}

// Creates the controls from top to bottom and connects the table and combo box handlers at the
// end, so sizing the tables here does not reach handlers that expect a finished window.
void CFinputForm::buildWindow() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* top = new QVBoxLayout(central);
    top->setContentsMargins(6, 4, 6, 4);
    top->setSpacing(4);

    // Ion description.
    auto* ion = new QGridLayout;
    Text1 = new QLineEdit;
    Text1->setToolTip("Chemical symbol of the ion and its charge value and the host crystal, e.g. Er3+:LaCl3");
    Text2 = new QLineEdit;
    Text3 = new QLineEdit;
    Text3->setToolTip("Usually site symmetry or other remarks but no curly brackets {}.");
    auto addRow = [&](int row, const char* caption, QLineEdit* box) {
        auto* l = new QLabel(caption);
        // The buddy makes the Alt key letter marked by & in the label move the focus to the box
        // beside it.
        l->setBuddy(box);
        ion->addWidget(l, row, 0);
        ion->addWidget(box, row, 1);
    };
    addRow(0, "&Ion name and crystal:", Text1);
    addRow(1, "Reference &Source:", Text2);
    addRow(2, "System fea&tures:", Text3);
    top->addLayout(ion);
    // textEdited is sent for the user's typing only, so setText() and clear() from code do not
    // mark the window edited and no loading_ test is needed.
    for (QLineEdit* t : {Text1, Text2, Text3}) connect(t, &QLineEdit::textEdited, this, [this] { markEdit(); });
    connect(Text1, &QLineEdit::editingFinished, this, &CFinputForm::Text1_LostFocus);

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);

    // Free-ion part.
    auto* left = new QVBoxLayout;
    body->addLayout(left, 0);
    auto* major = new QGroupBox("Ma&jor Free-ion Parameters");
    auto* ml = new QGridLayout(major);
    ml->addWidget(new QLabel("Parameter Type:"), 0, 0);
    Combo1 = new QComboBox;
    Combo1->setToolTip("Select a type of electrostatic interaction parameters");
    ml->addWidget(Combo1, 0, 1);
    GridFIP = new FlexGrid;
    GridFIP->setRows(5);
    GridFIP->setCols(2);
    GridFIP->setFixedRows(0);
    GridFIP->setFixedCols(1);
    GridFIP->setToolTip("Electrostatic and spin-orbit interaction parameters");
    GridFIP->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridFIP->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridFIP->setFixedHeight(GridFIP->heightForRows(5));
    ml->addWidget(GridFIP, 1, 0, 1, 2);
    for (int i = 0; i < 7; ++i) {
        // The window is given as parent because boxes 0 to 4 stay hidden and are not put in any
        // layout; without it nothing would own them. Boxes 5 and 6 are placed in the grid layout
        // below.
        freeionpar[i] = new QLineEdit(this);
        if (i < 5) freeionpar[i]->hide();
        // Unlike textEdited, textChanged is also sent when code sets the text, so the loading_
        // test keeps a file load from marking the window edited.
        connect(freeionpar[i], &QLineEdit::textChanged, this, [this] { if (!loading_) markEdit(); });
    }
    freeionpar[0]->setToolTip("usually set zero");
    freeionpar[4]->setToolTip("Spin-orbit interaction parameter");
    freeionpar[5]->setToolTip("value derived from the ion's name");
    freeionpar[6]->setToolTip("Fold of high symmetry axis (z-axis) as determined by selected point group");
    fiplabel[5] = "No. of f-shell Electrons: N =";
    fiplabel[6] = "Fold of Symmetry: n = ";
    ml->addWidget(new QLabel(fiplabel[5]), 2, 0);
    ml->addWidget(freeionpar[5], 2, 1);
    ml->addWidget(new QLabel(fiplabel[6]), 3, 0);
    ml->addWidget(freeionpar[6], 3, 1);
    connect(freeionpar[5], &QLineEdit::editingFinished, this, [this] { freeionpar_LostFocus(5); });
    connect(freeionpar[6], &QLineEdit::editingFinished, this, [this] { freeionpar_LostFocus(6); });
    left->addWidget(major);

    auto* minor = new QGroupBox("&Minor  Free-ion Parameters");
    auto* nl = new QVBoxLayout(minor);
    Grid2 = new FlexGrid;
    Grid2->setRows(16);
    Grid2->setCols(3);
    Grid2->setFixedRows(1);
    Grid2->setFixedCols(2);
    Grid2->setToolTip("2-particle and 3-particle configuration interaction parameters and  other minor magnetic interaction parameters");
    Grid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sixteen rows are the heading row plus fifteen parameters; the count must match setRows()
    // above.
    Grid2->setFixedHeight(Grid2->heightForRows(16));   // all fifteen parameters in view
    Grid2->setMinimumWidth(250);
    nl->addWidget(Grid2);
    left->addWidget(minor);
    left->addStretch(1);

    // Crystal field.
    RUVLabel = new QGroupBox("Crystal Field Parameters (Wybourne convention):-");
    auto* rl = new QVBoxLayout(RUVLabel);
    auto* gl = new QHBoxLayout;
    gl->addWidget(new QLabel("Site symmetry:"));
    ptgpCombo = new QComboBox;
    ptgpCombo->setEditable(false);   // a drop-down list: typing cannot select "no group"
    ptgpCombo->setPlaceholderText("Site symmetry group");
    ptgpCombo->setMinimumContentsLength(14);
    gl->addWidget(ptgpCombo, 1);
    rl->addLayout(gl);
    Grid1 = new FlexGrid;
    Grid1->setRows(4);
    Grid1->setCols(5);
    Grid1->setFixedRows(1);
    Grid1->setFixedCols(1);
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setMinimumHeight(Grid1->heightForRows(10) + 2);
    Grid1->setMinimumWidth(300);
    rl->addWidget(Grid1, 1);
    auto* cl = new QHBoxLayout;
    ccflabel = new QLabel("CCF Type:");
    ccftypeCombo = new QComboBox;
    sccfText = new QLineEdit;
    sccfText->setToolTip("Ratio of CCF to CF parameters for rank 2, 4 and 6 (separated by a space)");
    cl->addWidget(ccflabel);
    cl->addWidget(ccftypeCombo);
    cl->addWidget(sccfText, 1);
    rl->addLayout(cl);
    // The three controls start hidden to match Checkccf, which is created unchecked.
    ccflabel->hide();
    ccftypeCombo->hide();
    sccfText->hide();
    body->addWidget(RUVLabel, 1);

    // Buttons.
    auto* bl = new QHBoxLayout;
    auto* bSave = new QPushButton("Sa&ve");
    runButton = new QPushButton("Ru&n");
    auto* bAdd = new QPushButton("&Add a RUV");
    auto* bDel = new QPushButton("&Delete a RUV");
    auto* bNew = new QPushButton("Ne&w Entry");
    bNew->setToolTip("Set a blank form for entering new parameters");
    auto* bClose = new QPushButton("&Close");
    bClose->setToolTip("Hide this form while the parameters will be preserved");
    Command1SM = new QPushButton("SM Calc");
    Command1SM->setToolTip("Superposition model calculation of the crystal field parameters");
    // The order in this list is the order of the buttons from left to right.
    for (QPushButton* b : {bSave, runButton, bAdd, bDel, bNew, Command1SM, bClose}) bl->addWidget(b);
    connect(Command1SM, &QPushButton::clicked, this, &CFinputForm::Command1SM_Click);
    top->addLayout(bl);
    connect(bSave, &QPushButton::clicked, this, &CFinputForm::save_Click);
    connect(runButton, &QPushButton::clicked, this, &CFinputForm::cmdRun_Click);
    connect(bAdd, &QPushButton::clicked, this, &CFinputForm::addBkq_click);
    connect(bDel, &QPushButton::clicked, this, &CFinputForm::deletebkq_Click);
    connect(bNew, &QPushButton::clicked, this, &CFinputForm::newentry_Click);
    connect(bClose, &QPushButton::clicked, this, &CFinputForm::exit_Click);

    // The hidden check boxes that hold the options.
    auto hidden = [this](const char* caption, const char* tip) {
        auto* b = new QCheckBox(caption, this);
        b->setToolTip(tip);
        b->hide();
        return b;
    };
    complexcf = hidden("C&omplex CF", "");
    cubiccf = hidden("&Cubic CF", "");
    Checkccf = hidden("CCF Values:", "Include Spin-Correlated Crystal Field");
    Checkofipone = hidden("SO correction", "Correction of the SO parameter due to the one-particle components in the magetic operators SOO and CI");
    Checknoss = hidden("Set Hss=0", "Set zero spin-spin interaction");
    Checkwrongrankss = hidden("Wrong Rank =1 for Hss", "Set wrong rank =1 for spin-spin interaction");
    Checkusezic = hidden("Use zic", "Use zi operators and reduced matrix elements for calculations of SS, SOO and CI effects");
    Checkactualshell = hidden("Actual shell", "Use actual shell and no. of electron (not conjugate configuration)");

    // Table events. A paste into a table is judged by the rule of its typed cells.
    for (FlexGrid* g : {Grid1, GridFIP, Grid2}) {
        g->setCellRule([this, g](int r, int c, const QString& t) { return valueCellProblem(g, r, c, t); },
                       "Invalid parameter value");
        // A paste, Cut, Clear or rewrite marks the window edited as typing the cells does.
        connect(g, &FlexGrid::CellsWritten, this, [this] {
            if (!loading_) markEdit();
        });
    }
    connect(Grid1, &FlexGrid::KeyPress, this, &CFinputForm::Grid1_KeyPress);
    connect(Grid1, &FlexGrid::EnterCell, this, &CFinputForm::Grid1_EnterCell);
    connect(Grid1, &FlexGrid::LostFocus, this, &CFinputForm::Grid1_LostFocus);
    connect(Grid1, &FlexGrid::DblClick, this, &CFinputForm::Grid1_LostFocus);
    connect(GridFIP, &FlexGrid::KeyPress, this, &CFinputForm::GridFIP_KeyPress);
    connect(GridFIP, &FlexGrid::LeaveCell, this, &CFinputForm::GridFIP_LeaveCell);
    // Grid1 and Grid2 share one check on leaving a cell, each with its own entered text, the same
    // one that typeText() receives for that table. GridFIP has a handler of its own.
    connect(Grid1, &FlexGrid::LeaveCell, this, [this] { checkLeftCell(Grid1, enteredGrid1_); });
    connect(Grid2, &FlexGrid::LeaveCell, this, [this] { checkLeftCell(Grid2, enteredGrid2_); });
    connect(GridFIP, &FlexGrid::LostFocus, this, &CFinputForm::GridFIP_LostFocus);
    connect(Grid2, &FlexGrid::KeyPress, this, &CFinputForm::Grid2_KeyPress);
    connect(Grid2, &FlexGrid::LostFocus, this, &CFinputForm::Grid2_LostFocus);
    connect(Grid2, &FlexGrid::DblClick, this, &CFinputForm::Grid2_DblClick);
    connect(Grid2, &FlexGrid::EnterCell, this, &CFinputForm::Grid2_EnterCell);
    connect(Grid1, &FlexGrid::TextTyped, this, [this](const QString& t) { typeText(Grid1, enteredGrid1_, t); });
    connect(GridFIP, &FlexGrid::TextTyped, this, [this](const QString& t) { typeText(GridFIP, enteredFIP_, t); });
    connect(Grid2, &FlexGrid::TextTyped, this, [this](const QString& t) { typeText(Grid2, enteredGrid2_, t); });
    // currentIndexChanged also comes when code selects another entry, and Form_Load relies on that
    // to run Combo1_Click().
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    // activated comes only from a choice by the user, even of the entry already selected. Code
    // that selects a group does not run ptgpCombo_Click() and has to do the follow-up work itself.
    connect(ptgpCombo, &QComboBox::activated, this, [this] { ptgpCombo_Click(); });
    connect(ccftypeCombo, &QComboBox::currentIndexChanged, this, [this] { ccftypeCombo_Change(); });
    connect(complexcf, &QCheckBox::toggled, this, &CFinputForm::complexcf_Click);
    connect(cubiccf, &QCheckBox::toggled, this, &CFinputForm::cubiccf_Click);
    connect(Checkccf, &QCheckBox::toggled, this, &CFinputForm::Checkccf_Click);
}

// Entries appear in the order they are added, so moving a call here moves the entry in the menu.
void CFinputForm::buildMenus() {
    QMenuBar* mb = menuBar();
    // Adds an entry that runs the given method. The connection is to triggered, which setChecked()
    // does not send, so code can set a check mark without running the command.
    auto act = [this](QMenu* m, const char* caption, auto slot, bool checkable = false) {
        QAction* a = m->addAction(caption);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    fileMenu_ = mb->addMenu("&File");
    act(fileMenu_, "&Load File", &CFinputForm::form2loadfile_Click);
    QMenu* imp = fileMenu_->addMenu("&Import");
    act(imp, "&Crystal field parameters (Radov)", &CFinputForm::mnuimportcfp_Click);
    act(imp, "Crystal field parameters (Wannier 2014) ", &CFinputForm::mnuimportcfpw_new_Click)
        ->setObjectName("mnuimportcfpw_new");
    act(imp, "Crystal field parameters (Wannier90)", &CFinputForm::mnuimportcfpw90_Click)->setObjectName("mnuimportcfpw90");
    act(imp, "Crystal field parameters (Wien2k eece)", &CFinputForm::mnuimporteece_Click)->setObjectName("mnuimporteece");
    form2savetext = act(fileMenu_, "&Save File", &CFinputForm::save_Click);

    QMenu* fn = functionsMenu_ = mb->addMenu("F&unctions");
    act(fn, "&Default Parameters", &CFinputForm::mnuoptionsdefaultp_Click);
    act(fn, "&Wien2k RUV Calc", &CFinputForm::mnuwien2kcfpcalc_Click)->setObjectName("mnuwien2kcfpcalc");
    act(fn, "&Molcas RUV Calc", &CFinputForm::mnufunctionmolcas_Click)->setObjectName("mnufunctionmolcas");
    fn->addSeparator();
    // Qt toggles a checkable action before `triggered`; these two commands toggle it
    // themselves (they are also called from code), so the trigger's toggle is undone first.
    auto toggleCommand = [this](QMenu* m, const char* caption, void (CFinputForm::*slot)()) {
        QAction* a = m->addAction(caption);
        a->setCheckable(true);
        // For example, a click on an unchecked entry makes it checked and passes now = true;
        // setChecked(false) restores the old state, and the method then turns it on itself.
        // setChecked() does not send triggered, so this handler is not entered again.
        connect(a, &QAction::triggered, this, [this, a, slot](bool now) {
            a->setChecked(!now);
            (this->*slot)();
        });
        return a;
    };
    form2complexcf = toggleCommand(fn, "C&omplex Crystal Field", &CFinputForm::form2complexcf_Click);
    form2cubiccf = toggleCommand(fn, "&Cubic Crystal Field", &CFinputForm::form2cubiccf_Click);
    mnuoptionsT2p = act(fn, "Use &T2' (without e3  operator)", &CFinputForm::mnuoptionsT2p_Click, true);
    fn->addSeparator();
    QMenu* conv = fn->addMenu("RUV conversion");
    mnuconvertCkq2Ukq = act(conv, "&Wybourne Bkq ->Unit Bkq(U)", &CFinputForm::mnuconvertCkq2Ukq_Click);
    mnuconvertUkq2Ckq = act(conv, "&Unit Bkq(U) -> Wybourne Bkq", &CFinputForm::mnuconvertUkq2Ckq_Click);
    mnuconvertwybourne2stevens = act(conv, "Wybourne &Bkq ->Stevens Akq<r^k>", &CFinputForm::mnuconvertwybourne2stevens_Click);
    mnuconvertstevens = act(conv, "&Stevens Akq<r^k> -> Wybourne Bkq", &CFinputForm::mnuconvertstevens_Click);
    QMenu* cub = fn->addMenu("Cubic Approx. of RUV");
    act(cub, "Along C3[111] axis", &CFinputForm::mnuCubicApproxCFPC3_Click);
    act(cub, "Along C4[100] axis", &CFinputForm::mnuCubicApproxCFPC4_Click);
    QMenu* euc = fn->addMenu("&Energy Unit Conversion");
    // The from and to numbers are the unit numbers of the energy unit menu below: 1 cm^-1, 2 meV,
    // 3 K, 4 mRy. "K to cm^-1" is therefore 3, 1.
    struct Sub { const char* caption; int from, to; };
    const Sub subs[] = {{"&meV to cm^-1", 2, 1}, {"&cm^-1 to meV", 1, 2}, {"K to cm^-1", 3, 1},
                        {"cm^-1 to K", 1, 3}, {"mRy to cm^-1", 4, 1}, {"cm^-1 to mRy", 1, 4}};
    const char* items[] = {"&All", "&Major Free-ion", "M&inor Free-ion", "&Crystal Field"};
    for (const Sub& s : subs) {
        QMenu* m = euc->addMenu(s.caption);
        for (int w = 0; w < 4; ++w) {
            QAction* a = m->addAction(items[w]);
            // s and w are captured by value because the table and the loop variables are gone when
            // the entry is chosen. w is the position in items: 0 converts all, 1 the major, 2 the
            // minor free-ion and 3 the crystal field parameters.
            connect(a, &QAction::triggered, this, [this, s, w] { energyUnitConversion(s.from, s.to, w); });
        }
    }
    QMenu* racah = fn->addMenu("R&acah Parameters Conversion");
    // Keeps the entry that opens the submenu, so the whole submenu can be reached through one
    // action.
    mnuoptionsracah = racah->menuAction();
    act(racah, "&Conventional to Orthogonal", &CFinputForm::mnuoptionsracah2ortho_Click);
    act(racah, "&Orthogonal to Conventional E^k", &CFinputForm::mnuoptionracah2conventional_Click);
    act(racah, "Orthogonal to Conventional &F^k", &CFinputForm::mnuoptionracah2conventionalFk_Click);
    QMenu* mag = fn->addMenu("Ma&gnetic Parameters Conversion");
    act(mag, "&ai to Mk and Pk conversion", &CFinputForm::mnuoptionconversionai2MkPk_Click);
    act(mag, "&Mk and Pk to ai conversion", &CFinputForm::mnuoptionconversionmkpk2ai_Click);
    QMenu* calc = fn->addMenu("Calculate in &Logbook");
    act(calc, "&Show values of all RUV", &CFinputForm::mnuShowAllRUV_Click);
    buildAnalysisMenus(fn, calc);
    fn->addSeparator();
    act(fn, "&Superposition Model Calculation", &CFinputForm::mnuSMcalculation_Click)
        ->setObjectName("mnuSMcalculation");

    QMenu* op = optionsMenu_ = mb->addMenu("&Options");
    mnuoptionsactualshell = act(op, "Use &Actual f-shell", &CFinputForm::mnuoptionsactualshell_Click, true);
    mnuoptionsccf = act(op, "&Correlation Crystal Field", &CFinputForm::mnuoptionsccf_Click, true);
    QMenu* dbg = op->addMenu("&Debugging Settings");
    // Ties a menu entry and a hidden check box together in both directions. A click on the entry
    // sets the box, and a change of the box from elsewhere sets the entry. This does not go round
    // in circles: setChecked() sends no triggered, and toggled comes only on a real change.
    auto mirror = [this, dbg](const char* caption, QCheckBox* box) {
        QAction* a = dbg->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [a, box] { box->setChecked(a->isChecked()); });
        connect(box, &QCheckBox::toggled, a, [a](bool on) { a->setChecked(on); });
        return a;
    };
    mnuoptionsSOcorrection = mirror("&Spin-orbit Correction", Checkofipone);
    mnuoptionsHssZero = mirror("Set Spin-Spin Int. &Hss=0", Checknoss);
    mnuoptionswrongrankHss = mirror("&Wrong Rank=1 for Hss", Checkwrongrankss);
    mnuoptionsusezic = mirror("Use &zic for intra-atomic magnetic operators", Checkusezic);
    mnuoptionstruncation = act(dbg, "&Truncation of LS basis", &CFinputForm::mnuoptionstruncation_Click, true);
    optionsmaxnolevels = act(op, "&Max. No. of Levels ", &CFinputForm::optionsmaxnolevels_Click);
    QMenu* ir = op->addMenu("&Irreducible Representation");
    // These four entries are not in a QActionGroup, so Qt does not uncheck one when another is
    // chosen; that is left to code.
    mnuIRmuliken = act(ir, "&Muliken Notation", &CFinputForm::mnuIRmuliken_Click, true);
    mnuIRkoster = act(ir, "&Koster et al 1963 Notation", &CFinputForm::mnuIRkoster_Click, true);
    mnuIRuser = act(ir, "&User Defined Notation", &CFinputForm::mnuIRuser_Click, true);
    mnuIRcqn = act(ir, "&Crystal Quantum No.", &CFinputForm::mnuIRcqn_Click, true);
    act(ir, "**&Input User's Irreps", &CFinputForm::mnuIRinputuser_Click);
    mnuIRmuliken->setChecked(true);
    mnuoptionEunit = op->addMenu("Energy &unit: cm^-1");
    // The empty first text makes the index equal to the unit number, so the loop starts at 1 and
    // setUnit() gets the number unchanged.
    const char* units[] = {"", "&cm^-1", "&meV", "&K", "m&Ry"};
    for (int u = 1; u <= 4; ++u) {
        mnuoptionEunitItem[u] = mnuoptionEunit->addAction(units[u]);
        mnuoptionEunitItem[u]->setCheckable(true);
        connect(mnuoptionEunitItem[u], &QAction::triggered, this, [this, u] { setUnit(u); });
    }
    // This sets only the check mark and does not run setUnit(). The matching values, eunitTag_ "1"
    // and a factor of 1.0, are set in Form_Load().
    mnuoptionEunitItem[1]->setChecked(true);

    // Run: the calculations with options (the fits come with the fitting window).
    QMenu* run = runMenu();
    QMenu* withOptions = run->addMenu("Calculations with Options");
    // The calculations are the run commands', lent to this window (windows/windowaccess.h).
    auto withKind = [](int kind) {
        return [kind] {
            if (auto run = windowaccess::inputWindowOpeners().runWithOptions) run(kind);
        };
    };
    withOptions->addAction("&Real Crystal Field", this, withKind(0))->setObjectName("mnurunrealcf");
    withOptions->addAction("&Complex Crystal Field", this, withKind(1))->setObjectName("mnurunccf");
    withOptions->addAction("&Free Ion", this, withKind(2))->setObjectName("mnurunfi");
    // Carries the state from the check box to the menu entry only. The other direction belongs to
    // mnuoptionsactualshell_Click().
    connect(Checkactualshell, &QCheckBox::toggled, mnuoptionsactualshell, [this](bool on) { mnuoptionsactualshell->setChecked(on); });
    installCommonCommands();
}

// The "Ru&n" button: the complex calculation when Options > "C&omplex Crystal Field"
// is checked, else the real one. The calculation command offers unsaved tables for saving
// first: the run reads the file, so No runs the file as last saved.
void CFinputForm::cmdRun_Click() {
    // Qt does not support exceptions passing out of a slot into its event loop, so whatever the
    // run throws ends here. As in the Run menu, the command is looked up at the click and nothing
    // happens if none has been lent.
    try {
        if (auto run = windowaccess::inputWindowOpeners().run) run();
    } catch (...) {
    }
}

// Runs once for each window, from instance(). It resets the shared settings, then sets up tables
// and combo boxes, and reads the parameter file last, because the load needs the tables ready.
void CFinputForm::Form_Load() {
    input::useHardDisk = 0;
    eunitTag_ = "1";
    holdSetting([] {
        fitSet().maxdifflevels = 364;
        fitSet().highestlevel = 0;
    });
    holdInput([](RunInputs& in) { in.storeaddprops = 0; });
    input::energyUnitFactor = 1.0;
    // From here on, relative file names are resolved against the program folder.
    QDir::setCurrent(QString::fromStdString(platform::programFolder()));
    // The window takes its size before it is placed, since a position at the top right depends on
    // the width.
    adjustSize();
    placement::placeFormTopRight(this);
    placement::openWholly(this, "CFinputForm", placement::Anchor::TopRight);
    initialgridBkq();
    initialgridotherfreeionp();
    {
        // Filling an empty combo box selects its first entry and would run Combo1_Click() in the
        // middle of the setup, so signals are held back in this block.
        QSignalBlocker b(Combo1);
        Combo1->clear();
        Combo1->addItems({"Racah's E^k", "Slater's Fk", "Slater's F^k"});
        Combo1->setCurrentIndex(-1);
    }
    // The index was left at -1, so going to 2 is a real change and runs Combo1_Click() through the
    // connected signal. "Slater's F^k" is thus the starting type.
    Combo1->setCurrentIndex(2);
    {
        QSignalBlocker b(ccftypeCombo);
        ccftypeCombo->clear();
        for (const char* t : input::kCcfTypeTexts) ccftypeCombo->addItem(t);
    }
    ccftypeCombo->setCurrentIndex(0);
    // Called directly because filling the box has already selected entry 0. Setting 0 again is no
    // change, sends no signal and would leave the handler out.
    ccftypeCombo_Change();
    cubiccfTag_.clear();
    freeionpar[0]->setText("0");

    std::string cmd = shell::commandLineFile();
    std::string setting = shell::getSetting("Files", "cfparameters", "");
    // A parameter file on the command line takes precedence over the one remembered from the last
    // session. With neither, name is empty and the defaults are loaded below.
    std::string name = shell::namesParFile(cmd) ? cmd : setting;
    setCaption(name.empty() ? "Input Parameters" : QString::fromStdString(name));
    input::parFileName = name;
    QString qname = QString::fromStdString(name);
    // A name that is not found as it stands is tried once more under the program folder. Only
    // qname is changed; the caption and parFileName keep the name as it was given.
    if (!name.empty() && !QFileInfo(qname).isFile())
        qname = QString::fromStdString(platform::programFolder()) + "/" + qname;
    if (name.empty() || !QFileInfo(qname).isFile()) {
        loadDefaultParameters();
        setTag("default");
        return;
    }
    if (loadparfile(qname)) {
        setCaption(QString::fromStdString(name));
        input::parFileName = name;
        setTag("load");
    } else {
        // The load was refused, so the caption stops naming the file. Closing the window then does
        // not store that name again.
        setCaption("Input Parameters");
    }
}

// Exit (and the "&Close" button): the common Exit of the tool windows.
void CFinputForm::form2exit_Click() {
    // commandsOf() can return null, and then nothing happens.
    if (auto* c = toolwindows::commandsOf(this)) c->form2exit_Click();
}

void CFinputForm::exit_Click() { form2exit_Click(); }

void CFinputForm::closeEvent(QCloseEvent* e) {
    // A cancelled save keeps the window (and its unsaved parameters).
    if (tag_ == "edit" && !form2savetext_click()) {
        e->ignore();
        return;
    }
    // The window is hidden, not unloaded: reopened, it shows the parameter set it holds.
    QString cap = parameterFile();
    // Stored here as well as in the destructor, because closing only hides the window and the
    // destructor runs later.
    if (QFileInfo(cap).isFile()) shell::saveSetting("Files", "cfparameters", cap.toStdString());
    e->accept();
    hide();
}

// Offers to save unsaved edits first, then asks for confirmation; any answer but Yes leaves the
// tables as they are. The tag and file name are reset last.
void CFinputForm::newentry_Click() {
    if (tag_ == "edit") form2savetext_click();
    if (platform::msgBox("Really start a new system (and delete all existing parameters values)?",
                         platform::Buttons::YesNo, platform::Icon::Question, "New Entry") != platform::Answer::Yes)
        return;
    Text1->setFocus();
    // This text is not a file name, so the new system is no longer tied to the file that was open
    // before.
    setCaption("Input Parameters - Edit");
    Text1->clear();
    Text2->clear();
    Text3->clear();
    ionLineRest_.clear();
    for (int r = 0; r < 5; ++r) GridFIP->setTextMatrix(r, 1, "");
    for (QLineEdit* b : freeionpar) b->clear();
    for (int r = 1; r < Grid2->Rows(); ++r) Grid2->setTextMatrix(r, 2, "");
    // A table with nothing below its heading row gets six rows, which gives five blank lines to
    // type in.
    if (Grid1->Rows() <= 1) Grid1->setRows(6);
    initialgridotherfreeionp();
    // Numbers the rows in column 0 and blanks the columns from 3 on; columns 1 and 2 keep their
    // contents. With six rows and five columns, the rows get 1 to 5 and columns 3 and 4 are
    // emptied.
    for (int r = 1; r < Grid1->Rows(); ++r) {
        Grid1->setTextMatrix(r, 0, QString::number(r));
        for (int c = 3; c < Grid1->Cols(); ++c) Grid1->setTextMatrix(r, c, "");
    }
    sccfText->clear();
    // Comes after the clearing, so it works on the blank table and not on the values of the
    // previous system.
    backupcfp();
    mnuoptionstruncation->setChecked(false);
    // Unchecking the truncation entry above does not run its command, so the level limit that
    // belongs to it is reset here, to the same 0 as in Form_Load().
    holdSetting([] { fitSet().highestlevel = 0; });
    setcfpconvention(0);
    settleTableUnits();
    // Must follow the clearing: emptying the free-ion boxes sends textChanged, which marks the
    // window edited, and this replaces that mark.
    setTag("new");
    input::parFileName.clear();
}

// ================================================================ the window seen from the run commands

namespace inputlink {

namespace {

// A null action counts as unchecked.
bool checked(const QAction* a) { return a && a->isChecked(); }

}  // namespace

bool exists() { return CFinputForm::exists(); }

// Creates and loads the window if there is none yet. The result is the caption, so it can be a
// text such as "Input Parameters" that names no file.
std::string currentParameterFile() { return CFinputForm::instance()->parameterFile().toStdString(); }

bool hasUnsavedEdits() {
    // exists() is tested first so that the question alone does not create a window; without a
    // window there are no edits.
    return CFinputForm::exists() && CFinputForm::instance()->Tag() == QLatin1String("edit");
}

// True means the caller can go on. With nothing unsaved it returns true without asking; otherwise
// the result is that of askSaveEdits(), which receives the text given in what.
bool saveWhenEdited(const std::string& what) {
    if (!hasUnsavedEdits()) return true;
    return CFinputForm::instance()->askSaveEdits(what);
}

// Without a window the answer is false, which stands for the real crystal field.
bool complexMode() { return CFinputForm::exists() && CFinputForm::instance()->complexMode(); }

bool truncationMode() {
    return CFinputForm::exists() && checked(CFinputForm::instance()->mnuoptionstruncation);
}

// Reads the held inputs and not the window, so it also works when no window has been created.
bool isFreeIonGroup() { return heldInputs().curPtGroup.ptGroupNo == input::kFreeIonGroup; }

// Without a window there is nothing to update, and none is created for it.
void showSiteGroup(int group) {
    if (CFinputForm::exists()) CFinputForm::instance()->showRunGroup(group);
}

void show() {
    CFinputForm* f = CFinputForm::instance();
    f->show();
    // show() does nothing for a window that is already visible, so raise() is needed to bring it
    // above the others.
    f->raise();
}

// If no window exists yet, instance() first runs the start-up load, and this file then replaces
// what that brought in. Caption, file name and tag change only after the load has succeeded, so
// they keep describing the tables on show.
bool loadFile(const std::string& path) {
    CFinputForm* f = CFinputForm::instance();
    const QString p = QString::fromStdString(path);
    if (!f->loadparfile(p)) return false;  // refused: the window keeps its tables and caption
    f->setCaption(p);
    input::parFileName = p.toStdString();   // the whole path: Save proposes the loaded file
    f->setTag("load");
    return true;
}

}  // namespace inputlink

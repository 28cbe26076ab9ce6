// cffitform.cpp - the fitting window over its model.
#include "fitting/qt/cffitform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QResizeEvent>
#include <QToolTip>
#include <cmath>
#include <filesystem>
#include <new>

#include "core/clocktext.h"
#include "core/errors.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "platform/qt/windowplacement.h"
#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "session/rungate.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/logbook.h"
#include "core/inputchecks.h"
#include "fitting/cellentry.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/fitwindowcommands.h"
#include "fitting/statewindowlink.h"
#include "fitting/irreplabels.h"
#include "fitting/updatecommands.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "windows/windowaccess.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

CFfitForm* theFitForm = nullptr;

// Designed sizes (twips) of the window's inner area and of its tables.
constexpr int kFormWidth = 12525, kFormHeight = 5040, kGrid1Width = 5652, kGrid2Width = 6612,
              kGrid2Height = 3852, kButtonTop = 4320, kButtonHeight = 516;
constexpr int px(long twips) { return static_cast<int>(twips / 15); }

QColor qcolor(FitColor c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

Qt::Alignment qalign(FitAlign a) {
    switch (a) {
        case FitAlign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
        case FitAlign::Centre: return Qt::AlignCenter;
        case FitAlign::Right:
        case FitAlign::Default: break;
    }
    return Qt::AlignRight | Qt::AlignVCenter;
}

// Sets a flag for its lifetime and puts the old value back.
class FlagOn {
public:
    explicit FlagOn(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FlagOn() { flag_ = was_; }
    FlagOn(const FlagOn&) = delete;
    FlagOn& operator=(const FlagOn&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace

// ================================================================ life cycle

CFfitForm* CFfitForm::instance() {
    if (!theFitForm) {
        theFitForm = new CFfitForm(windowaccess::mainWidget());
        theFitForm->Form_Load();
    }
    return theFitForm;
}

bool CFfitForm::loaded() { return theFitForm != nullptr; }

void CFfitForm::unloadInstance() {
    if (!theFitForm) return;
    // A run that yields works in the window: its unload waits for the run, as a command does.
    runCommand([](const RunPublisher&) {
        CFfitForm* f = theFitForm;
        theFitForm = nullptr;
        f->hide();
        delete f;
        return rundriver::RunStatus::Completed;
    });
}

CFfitForm::CFfitForm(QWidget* parent) : QMainWindow(parent) {
    // The main window's status bar, where the fit's verdict stands, stays in sight.
    placement::openWholly(this, "CFfitForm", placement::Anchor::ClearOfStatusBar);
    setWindowFlag(Qt::Window, true);
    setObjectName("CFfitForm");
    designState(model_);
    // The energy and g-factor tables show the rows of the session's fit set.
    model_.Grid2.show(fitSet().energyRows);
    model_.gridg.show(fitSet().gRows);
    unitY_ = fitting::verticalUnit(kFormHeight, kButtonTop, kButtonHeight);
    buildControls();
    buildMenus();
    installHooks();
}

CFfitForm::~CFfitForm() {
    // Unload: the last observed-energy file is remembered for the next load.
    if (!model_.Cmdloadenergies.tag.empty()) shell::saveSetting("Files", "cfenergies", model_.Cmdloadenergies.tag);
    model_.fitWindowLoaded = 0;
    if (fitting::loadedFitModel() == &model_) fitting::setLoadedFitModel(nullptr);
    if (theFitForm == this) theFitForm = nullptr;
}

void CFfitForm::Form_Load() {
    loading_ = true;
    // The tables' saves are named after the parameter file of this fit, also when another file
    // is loaded while the window stays.
    model_.saveNames.parFile = input::parFileName;
    FitLoadContext ctx;
    if (CFinputForm::exists()) {
        CFinputForm* in = CFinputForm::instance();
        if (in->Text1) ctx.systemText = in->Text1->text().toStdString();
        if (in->mnuIRmuliken) ctx.irMuliken = in->mnuIRmuliken->isChecked();
        if (in->mnuIRkoster) ctx.irKoster = in->mnuIRkoster->isChecked();
        if (in->mnuIRuser) ctx.irUser = in->mnuIRuser->isChecked();
        if (in->mnuIRcqn) ctx.irCqn = in->mnuIRcqn->isChecked();
    }
    model_.runCalculation = fitRecalculation(model_.takeInputs);
    model_.initFormWidth = kFormWidth;
    model_.initFormHeight = kFormHeight;
    model_.initGrid1Width = kGrid1Width;
    model_.initGrid2Width = kGrid2Width;
    model_.initGrid2Height = kGrid2Height;
    model_.initButtonTop = kButtonTop;
    try {
        loadDefaults(fitSet(), calcRun(), model_, ctx);
        setallgridwidth();
        if (calcRun().icalctype % 10 == 5) {
            model_.Grid2.setColWidth(egrid::IR, 1);
            model_.gridg.setColWidth(ggrid::IR, 1);
        }
        model_.Grid2.heightTwips = kGrid2Height;
        loadLastEnergyFile();
        // Odd electron counts in the lowest symmetries: the state vectors are updated at once.
        if (model_.mnuoptionsautoupdate.checked && phase(static_cast<Single>(calcRun().nelecRME)) < 0 && heldInputs().curPtGroup.ptGroupNo >= 1 &&
            heldInputs().curPtGroup.ptGroupNo <= 5)
            cmdupdatesv_Click();
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, "Crystal Field Fitting");
        model_.caption = "Crystal Field Fitting";
    }
    model_.gridEventsOn = -1;
    loading_ = false;
    showModel();
    resize(px(kFormWidth), px(kFormHeight) + menuBar()->sizeHint().height());
    finishLoad();
    // What the load built and read is the window's starting point, not an edit.
    markParametersKept();
    markLevelsKept();
}

void CFfitForm::copyNotationToInput() {
    if (!CFinputForm::exists()) return;
    CFinputForm* in = CFinputForm::instance();
    const std::pair<QAction*, const FitControl*> marks[] = {{in->mnuIRmuliken, &model_.mnuIRmuliken},
                                                            {in->mnuIRkoster, &model_.mnuIRkoster},
                                                            {in->mnuIRuser, &model_.mnuIRuser},
                                                            {in->mnuIRcqn, &model_.mnuIRcqn}};
    for (const auto& [a, c] : marks)
        if (a) a->setChecked(c->checked);
}

bool CFfitForm::eventFilter(QObject* o, QEvent* e) {
    if (o == Label2 && e->type() == QEvent::MouseButtonDblClick) {
        run([this] { Label2_DblClick(model_); });
        return true;
    }
    return QMainWindow::eventFilter(o, e);
}

void CFfitForm::closeEvent(QCloseEvent* e) {
    // Closing by the user hides the window; it stays loaded.
    e->ignore();
    hide();
}

void CFfitForm::exit_Click() { hide(); }

// ================================================================ controls

void CFfitForm::buildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    QFont big = QApplication::font();
    big.setPointSizeF(11.25);
    Label1 = new QLabel(central);
    Label1->setFont(big);
    Label1->setStyleSheet("color: blue");
    Label2 = new QLabel(central);
    Label2->setFont(big);
    Label2->setStyleSheet("color: darkblue");
    Label2->setObjectName("Label2");
    Label2->installEventFilter(this);
    Grid1 = new FlexGrid(central);
    Grid1->setObjectName("Grid1");
    Grid1->setToolTip("Free-ion and Crystal Field Parameters for fitting");
    Grid2 = new FlexGrid(central);
    Grid2->setObjectName("Grid2");
    gridg = new FlexGrid(central);
    gridg->setObjectName("gridg");
    gridg->hide();
    for (FlexGrid* g : {Grid1, Grid2, gridg}) {
        g->setTypingReplaces(true);
        g->verticalHeader()->setDefaultSectionSize(16);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    QFont bold = big;
    bold.setBold(true);
    auto button = [&](const char* name, FitControl& c, int left, int width, void (CFfitForm::*slot)()) {
        auto* b = new QPushButton(QString::fromStdString(c.caption), central);
        b->setObjectName(name);
        b->setFont(bold);
        b->setToolTip(QString::fromStdString(c.toolTip));
        b->setGeometry(px(left), pxY(kButtonTop), px(width), pxY(kButtonHeight));
        // The caption must fit the designed width: the font gives way where it would not.
        QFont f = b->font();
        while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(b->text().remove('&')) > b->width() - 8) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            b->setFont(f);
        }
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    exitButton = button("exit", model_.exitButton, 3360, 876, &CFfitForm::exit_Click);
    newentry = button("newentry", model_.newentry, 5160, 1455, &CFfitForm::newentry_Click);
    updateenergies = button("updateenergies", model_.updateenergies, 6690, 1845, &CFfitForm::updateenergies_Click);
    cmdupdatesv = button("cmdupdatesv", model_.cmdupdatesv, 8655, 1365, &CFfitForm::cmdupdatesv_Click);
    Cmdauto = button("Cmdauto", model_.Cmdauto, 10152, 1236, &CFfitForm::Cmdauto_Click);
    cmdadopt = button("cmdadopt", model_.cmdadopt, 11520, 876, &CFfitForm::cmdadopt_Click);
    Cmdloadenergies = button("Cmdloadenergies", model_.Cmdloadenergies, 2520, 732, &CFfitForm::Cmdloadenergies_Click);
    buildTableControls(central);
    installRunCommandsLater_ = central;
    bindGrid(Grid1, model_.Grid1, 1);
    bindGrid(Grid2, model_.Grid2, 2);
    bindGrid(gridg, model_.gridg, 3);
    unifyButtonFonts();
    layoutControls();
}

// The buttons of the row share one font: the largest size at which every caption fits its
// button (each was sized alone when it was made).
void CFfitForm::unifyButtonFonts() {
    QWidget* c = centralWidget();
    if (!c) return;
    const QList<QPushButton*> buttons = c->findChildren<QPushButton*>();
    if (buttons.isEmpty()) return;
    QFont f = QApplication::font();
    f.setPointSizeF(11.25);
    f.setBold(true);
    auto allFit = [&] {
        const QFontMetrics fm(f);
        for (const QPushButton* b : buttons)
            if (fm.horizontalAdvance(b->text().remove('&')) > b->width() - 8) return false;
        return true;
    };
    while (f.pointSizeF() > 6 && !allFit()) f.setPointSizeF(f.pointSizeF() - 0.5);
    for (QPushButton* b : buttons) b->setFont(f);
}

void CFfitForm::layoutControls() {
    QWidget* c = centralWidget();
    if (!c) return;
    const int W = c->width() > 0 ? c->width() * 15 : kFormWidth;
    const long w1 = static_cast<long>(W) * kGrid1Width / kFormWidth;
    const long w2 = static_cast<long>(W) * kGrid2Width / kFormWidth;
    // Heights and tops in the window's vertical unit: the designed inner height is the
    // scale height, the button row's Top plus 1.3 button heights.
    const double formH = kFormHeight / unitY_;
    const double H = c->height() > 0 ? c->height() * 15 / unitY_ : formH;
    const long A = std::max<long>(kGrid2Height, std::lround(H + kGrid2Height - formH));
    Label1->setGeometry(px(240), pxY(60), px(w1), pxY(252));
    Grid1->setGeometry(px(72), pxY(360), px(w1), pxY(A));
    const int left2 = px(w1 + 228);
    Label2->setGeometry(left2, pxY(60), px(w2), pxY(252));
    if (model_.mnuoptionshowgfit.checked) {
        gfactorSplit(model_, A);
        Grid2->setGeometry(left2, pxY(360), px(w2), pxY(model_.Grid2.heightTwips));
        gridg->setGeometry(left2, pxY(360 + model_.Grid2.heightTwips), px(w2), pxY(model_.gridg.heightTwips));
    } else {
        Grid2->setGeometry(left2, pxY(360), px(w2), pxY(A));
    }
    const int top = pxY(A + kButtonTop - kGrid2Height);
    for (QPushButton* b : c->findChildren<QPushButton*>()) b->move(b->x(), top);
    // The column shares follow the tables' widths.
    if (!loading_ && W > kFormWidth * 1.02) {
        setallgridwidth(W);
        showModel();
    }
}

void CFfitForm::setallgridwidth(long formWidth) {
    const long W = formWidth > 0 ? formWidth : kFormWidth;
    setGrid1ColumnWidths(model_.Grid1, W * kGrid1Width / kFormWidth);
    setGrid2ColumnWidths(model_.Grid2, W * kGrid2Width / kFormWidth);
    setGridgColumnWidths(model_.gridg, W * kGrid2Width / kFormWidth);
    if (!model_.mnuoptionsfiterrors.checked) model_.Grid2.setColWidth(egrid::FitErr, 1);
}

void CFfitForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (isMinimized()) return;
    layoutControls();
}

QAction* CFfitForm::addCommand(QMenu* menu, FitControl& c, std::function<void()> command, bool checkable) {
    QAction* a = menu->addAction(QString::fromStdString(c.caption));
    a->setCheckable(checkable);
    actions_[&c] = a;
    connect(a, &QAction::triggered, this, [this, command = std::move(command)] { run(command); });
    return a;
}

QAction* CFfitForm::addItem(QMenu* menu, FitControl& c, void (*command)(CFfitModel&), bool checkable) {
    return addCommand(menu, c, [this, command] { command(model_); }, checkable);
}

QAction* CFfitForm::addItem(QMenu* menu, FitControl& c, void (*command)(CalcRun&, CFfitModel&), bool checkable) {
    return addCommand(menu, c, [this, command] { command(calcRun(), model_); }, checkable);
}

QAction* CFfitForm::addItem(QMenu* menu, FitControl& c, void (*command)(FitSet&, CFfitModel&), bool checkable) {
    return addCommand(menu, c, [this, command] { command(fitSet(), model_); }, checkable);
}

QAction* CFfitForm::addItem(QMenu* menu, FitControl& c, void (*command)(FitSet&, CalcRun&, CFfitModel&), bool checkable) {
    return addCommand(menu, c, [this, command] { command(fitSet(), calcRun(), model_); }, checkable);
}

QAction* CFfitForm::actionOf(const FitControl& c) const {
    auto it = actions_.find(&c);
    return it == actions_.end() ? nullptr : it->second;
}

void CFfitForm::buildMenus() {
    CFfitModel& m = model_;
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&New...", this, [this] { newentry_Click(); });
    QMenu* edit = menuBar()->addMenu("&Edit");
    buildTableMenus(file, edit);
    file->addAction("E&xit", this, [this] { exit_Click(); });
    edit->addAction("Add a row &above", this, [this] {
        run([this] {
            if (gridg->hasFocus()) mnuaddrowabove(model_.gridg);
            else if (Grid2->hasFocus()) mnuaddrowabove(model_.Grid2);
        });
    });
    QMenu* options = menuBar()->addMenu("&Options");
    QMenu* levels = options->addMenu("&Energy level settings");
    connect(levels, &QMenu::aboutToShow, this, [this] { run([this] { mnuenergylevelsettings_Open(fitSet(), model_); }); });
    addItem(levels, m.optionsnearlymatchpercent, optionsnearlymatchpercent_Click);
    addItem(levels, m.optionsmaxnolevels, optionsmaxnolevels_Click);
    addItem(levels, m.optionsadoptionratio, optionsadoptionratio_Click);
    addItem(levels, m.optionsrefrmsdev, optionsrefrmsdev_Click);
    addItem(levels, m.optionsignoredeg, optionsignoredeg_Click, true);
    addItem(levels, m.optionsbrokenseq, optionsbrokenseq_Click, true);
    addItem(levels, m.mnuadjzeeman, mnuadjzeeman_Click, true);
    addItem(levels, m.mnuoptionsaccuracy, mnuoptionsaccuracy_Click);
    addItem(levels, m.mnuoptionsfiterrors, mnuoptionsfiterrors_Click, true);
    addItem(levels, m.mnustoreaddproperties, mnustoreaddproperties_Click, true);
    QMenu* labels = options->addMenu("&Check state labels");
    addItem(labels, m.mnucheckLSlabels, mnucheckLSlabels_Click, true);
    addItem(labels, m.mnucheckJlabels, mnucheckJlabels_Click, true);
    addItem(labels, m.mnucheckir, mnucheckir_Click, true);
    addItem(labels, m.mnucheckstatelabelsSettings, mnucheckstatelabelsSettings_Click);
    QMenu* gset = options->addMenu("&g-factors settings");
    connect(gset, &QMenu::aboutToShow, this, [this] { run([this] { mnugfactorsettings_Open(model_); }); });
    addItem(gset, m.mnuoptionshowgfit, mnuoptionshowgfit_Click, true);
    addItem(gset, m.mnuoptionsweightgfit, mnuoptionsweightgfit_Click, true);
    QMenu* ccf = options->addMenu("C&orrelation Crystal Field settings");
    ccf->setObjectName("mnuoptionsCCF");
    ccf->addAction("&Fix values of all CCF parameters", this, [this] { run([this] { mnuoptionsCCFfix_Click(calcRun(), model_); }); });
    ccf->addAction("F&ree fit of all CCF parameters", this, [this] { run([this] { mnuoptionsCCFfree_Click(calcRun(), model_); }); });
    ccf->addAction("&Internal link of CCF parameters", this,
                   [this] { run([this] { mnuoptionsCCFinternal_Click(calcRun(), model_); }); });
    connect(options, &QMenu::aboutToShow, this, [ccf] { ccf->setEnabled(heldInputs().useCCF != 0 && calcRun().icalctype % 10 != 5); });
    addItem(options, m.mnuoptionsautoupdate, mnuoptionsautoupdate_Click, true);
    QMenu* ufit = options->addMenu("U&ltimate fit criteria and settings");
    addItem(ufit, m.mnuoptionsmaxiteration, mnuoptionsmaxiteration_Click);
    addItem(ufit, m.mnuoptionsconvergencelimit, mnuoptionsconvergencelimit_Click);
    addItem(ufit, m.mnuoptionsSDMP, mnuoptionsSDMP_Click);
    addItem(ufit, m.mnuoptionsautomatch, mnuoptionsautomatch_Click, true);
    addItem(ufit, m.mnuoptionsfitreportvalues, mnuoptionsfitreportvalues_Click, true);
    addItem(ufit, m.mnuoptionsfitreporterr, mnuoptionsfitreporterr_Click, true);
    addItem(ufit, m.mnuoptionsreportcorr, mnuoptionsreportcorr_Click, true);
    QMenu* err = options->addMenu("Error Estimation &Method");
    addItem(err, m.mnuoptionsdiscrepancieserror, [](CFfitModel& w) { setErrorMethod(fitSet(), w, 1); }, true);
    addItem(err, m.mnuoptionsexpterror, [](CFfitModel& w) { setErrorMethod(fitSet(), w, 2); }, true);
    addItem(err, m.mnuoptionsfitdiff, [](CFfitModel& w) { setErrorMethod(fitSet(), w, 3); }, true);
    QMenu* ir = options->addMenu("&IR notation");
    addItem(ir, m.mnuIRmuliken, mnuIRmuliken_Click, true);
    addItem(ir, m.mnuIRkoster, mnuIRkoster_Click, true);
    addItem(ir, m.mnuIRuser, mnuIRuser_Click, true);
    addItem(ir, m.mnuIRcqn, mnuIRcqn_Click, true);
    for (FitControl* c : {&m.mnuIRmuliken, &m.mnuIRkoster, &m.mnuIRuser, &m.mnuIRcqn})
        connect(actions_[c], &QAction::triggered, this, [this] { copyNotationToInput(); });
    // "Format" is a submenu of Options (significant figures; the family adds fonts and colours).
    QMenu* format = options->addMenu("Format");
    QMenu* sig = format->addMenu("Increase Sig. Fig. for Energies");
    addItem(sig, m.mnusflowlyingstates, mnusflowlyingstates_Click, true);
    addItem(sig, m.mnusfallstates, mnusfallstates_Click, true);
    QMenu* functions = menuBar()->addMenu("F&unctions");
    addItem(functions, m.mnusetFitEav, mnusetfitEav_Click);
    buildLogbookMenus(functions);
    if (installRunCommandsLater_) installRunCommands(installRunCommandsLater_);
    unifyButtonFonts();
    QMenu* help = menuBar()->addMenu("&Help");
    QAction* hw = help->addAction("&Help on this window", this, [] { shell::showHelp(shell::kHelpFitting); });
    hw->setShortcut(QKeySequence(Qt::Key_F1));
    help->addAction("&About", this, [this] {
        auto* a = new frmAbout(this);
        a->setAttribute(Qt::WA_DeleteOnClose);
        a->show();
    });
}

// Runs a command on the model and shows the model afterwards; a failure is reported and
// the grid events are on again.
void CFfitForm::run(const std::function<void()>& command) {
    // The window's commands read and write the fit state that a yielding run works on: each
    // passes the gate first.
    runCommand([&](const RunPublisher&) {
        // A command after typing takes the typed cell as left: a refused text is put back first.
        if (!inCellEvent_) checkTypedCell();
        // The command's calculations run on what the windows hold when it starts.
        model_.runCalculation = fitRecalculation(model_.takeInputs);
        try {
            command();
        } catch (const std::bad_alloc&) {
            // said in words: the exception's own text is a name of the library's
            model_.gridEventsOn = -1;
            platform::msgBox("There is not enough memory for this command; it was stopped.", platform::Buttons::OK,
                             platform::Icon::Exclamation, "Fitting window");
        } catch (const std::exception& e) {
            model_.gridEventsOn = -1;
            platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, "Fitting window");
        }
        showModel();
        return rundriver::RunStatus::Completed;
    });
}

void CFfitForm::showTable(FlexGrid* view, FitTable& t, std::uint64_t& shown) {
    if (shown == t.revision()) return;
    shown = t.revision();
    const bool wasSyncing = syncing_;
    syncing_ = true;
    view->setUpdatesEnabled(false);
    if (view->Cols() != t.cols()) view->setCols(t.cols());
    if (view->Rows() != t.rows()) view->setRows(t.rows());
    if (view->FixedRows() != t.fixedRows) view->setFixedRows(t.fixedRows);
    if (view->FixedCols() != t.fixedCols) view->setFixedCols(t.fixedCols);
    for (int c = 0; c < t.cols(); ++c) {
        view->setColAlignment(c, qalign(t.colAlign(c)));
        if (t.colWidth(c) > 0) view->setColWidth(c, std::max(t.colWidth(c), 15));
    }
    const QBrush fixedBrush = view->palette().button();
    for (int r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < t.cols(); ++c) {
            const FitCell* cell = t.cell(r, c);
            view->setTextMatrix(r, c, QString::fromStdString(cell->text));
            QTableWidgetItem* it = view->item(r, c);
            if (!it) continue;
            // Plain black on white is the grid's own colours, so that the colour commands reach it.
            it->setForeground(cell->fore == kFitBlack ? QBrush() : QBrush(qcolor(cell->fore)));
            const bool fixed = r < t.fixedRows || c < t.fixedCols;
            if (cell->back != kFitWhite) it->setBackground(qcolor(cell->back));
            else if (fixed) it->setBackground(fixedBrush);
            else it->setBackground(QBrush());
            if (it->font().bold() != cell->bold) {
                QFont f = it->font();
                f.setBold(cell->bold);
                it->setFont(f);
            }
        }
        view->setRowData(r, t.rowData(r));
        if (view->isRowHidden(r) != t.rowHidden(r)) view->setRowHidden(r, t.rowHidden(r));
    }
    // A shown column is never narrower than its header ("State#" whole however narrow the window
    // opens): what a header lacks is taken from the first column (the labels).
    if (t.fixedRows > 0 && t.cols() > 1) view->keepHeadersWhole(0);
    view->setUpdatesEnabled(true);
    syncing_ = wasSyncing;
}

void CFfitForm::showModel() {
    showTable(Grid1, model_.Grid1, shown1_);
    showTable(Grid2, model_.Grid2, shown2_);
    showTable(gridg, model_.gridg, showng_);
    gridg->setVisible(model_.mnuoptionshowgfit.checked);
    Label1->setText(QString::fromStdString(model_.label1));
    Label2->setText(QString::fromStdString(model_.label2));
    setWindowTitle(QString::fromStdString(model_.caption));
    for (auto& [c, a] : actions_) {
        a->setText(QString::fromStdString(c->caption));
        if (a->isCheckable()) a->setChecked(c->checked);
        a->setEnabled(c->enabled);
        a->setVisible(c->visible);
    }
    Grid1->setToolTip(grid1Tip_.isEmpty() ? QString("Free-ion and Crystal Field Parameters for fitting") : grid1Tip_);
    cmdupdatesv->setToolTip(QString::fromStdString(model_.cmdupdatesv.toolTip));
    // A colour a command gave a button (the light green of an out-of-date Update SV).
    if (const auto c = model_.cmdupdatesv.backColor)
        cmdupdatesv->setStyleSheet(QString("background-color: rgb(%1,%2,%3)")
                                       .arg(*c & 255)
                                       .arg((*c >> 8) & 255)
                                       .arg((*c >> 16) & 255));
}

void CFfitForm::bindGrid(FlexGrid* view, FitTable& t, int which) {
    auto syncCurrent = [view, &t] {
        t.row = view->Row();
        t.col = view->Col();
    };
    // A paste into the table is judged cell by cell by the rule of its typed cells.
    view->setCellRule(
        [this, &t, which](int r, int c, const QString& text) {
            return typedCellProblem(gridOf(which), t, r, c, text.toStdString(), t.text(r, c), calcRun().nPar);
        },
        titleOf(which));
    // A paste, Cut, Clear or rewrite marks the table edited as typing the cells does (the
    // Edit command then takes the cells into the table).
    connect(view, &FlexGrid::CellsWritten, this, [this, which](const std::vector<FlexGrid::CellText>& cells) {
        for (const FlexGrid::CellText& k : cells) markTypedCell(model_, which, k.col);
    });
    connect(view, &FlexGrid::LeaveCell, this, [this, view, &t, which, syncCurrent] {
        if (syncing_ || loading_) return;
        syncCurrent();
        const int r = t.row, c = t.col;
        const FlagOn inEvent(inCellEvent_);
        checkTypedCell();   // a refused text is back before the row is recomputed
        run([this, r, c, which] {
            if (which == 1) Grid1_LeaveCell(calcRun(), model_, r, c);
            else if (which == 2) Grid2_LeaveCell(fitSet(), calcRun(), model_, r, c);
            else gridg_LeaveCell(calcRun(), model_, r, c);
        });
        (void)view;
    });
    connect(view, &FlexGrid::EnterCell, this, [this, &t, which, syncCurrent] {
        if (syncing_ || loading_) return;
        syncCurrent();
        run([this, which] {
            if (which == 1) {
                std::string tip = grid1Tip_.toStdString();
                Grid1_EnterCell(calcRun(), model_, tip);
                grid1Tip_ = QString::fromStdString(tip);
            } else if (which == 2) {
                Grid2_EnterCell(model_);
            } else {
                gridg_EnterCell(model_);
            }
        });
    });
    connect(view, &FlexGrid::KeyPress, this, [this, view, &t, which, syncCurrent](int code) {
        if (syncing_ || loading_) return;
        syncCurrent();
        const int before = t.row;
        if (code != 10 && code != 13) noteTyped(which);
        // The first character typed into a cell just entered starts its text anew.
        const bool replace = view->replacingCell() && t.row >= t.fixedRows && t.col >= t.fixedCols;
        const FlagOn inEvent(inCellEvent_);
        // Delete empties the cell, as in the input window (the table's own key handling then
        // sees a Backspace on the empty cell, which marks the edit).
        const bool empties = code == 127 && t.row >= t.fixedRows && t.col >= t.fixedCols;
        run([this, &t, which, code, replace, empties] {
            if (replace || empties) t.setText(t.row, t.col, "");
            const int k = empties ? 8 : code;
            if (which == 1) Grid1_KeyPress(model_, k);
            else if (which == 2) Grid2_KeyPress(model_, k);
            else gridg_KeyPress(model_, k);
        });
        if (which == 2 && Grid2_KeyUpMarks(model_)) updateenergies->setStyleSheet("background-color: rgb(128,255,128)");
        // Enter moves to the next row: the cell is left and the next one entered.
        if (t.row != before) {
            const int target = t.row;
            t.row = before;
            view->setCurrent(target, t.col);
        }
    });
    // A character outside ASCII goes into the cell as the bytes of its UTF-8 form, so that the
    // word it makes is judged on leaving as a file holding it is (and refused, naming it).
    connect(view, &FlexGrid::TextTyped, this, [this, view, &t, which, syncCurrent](const QString& text) {
        if (syncing_ || loading_) return;
        syncCurrent();
        noteTyped(which);
        const bool replace = view->replacingCell() && t.row >= t.fixedRows && t.col >= t.fixedCols;
        const FlagOn inEvent(inCellEvent_);
        const std::string bytes = text.toStdString();
        run([this, &t, which, replace, bytes] {
            if (replace) t.setText(t.row, t.col, "");
            for (const char b : bytes) {
                const int k = static_cast<unsigned char>(b);
                if (which == 1) Grid1_KeyPress(model_, k);
                else if (which == 2) Grid2_KeyPress(model_, k);
                else gridg_KeyPress(model_, k);
            }
        });
    });
    // Leaving the table for another control leaves the typed cell too.
    connect(view, &FlexGrid::LostFocus, this, [this] {
        if (!syncing_ && !loading_) checkTypedCell();
    });
    connect(view, &FlexGrid::DblClick, this, [this, &t, which, syncCurrent] {
        if (syncing_ || loading_) return;
        syncCurrent();
        run([this, which] {
            if (which == 1) Grid1_DblClick(calcRun(), model_);
            else if (which == 2) Grid2_DblClick(model_);
        });
    });
}

void CFfitForm::resetbuttons(QPushButton* active) {
    fitting::resetButtonColours(model_);
    for (QPushButton* b : findChildren<QPushButton*>()) b->setStyleSheet(QString());
    if (active) active->setStyleSheet("background-color: rgb(255,0,0)");
    repaint();
}

// ================================================================ buttons

void CFfitForm::newentry_Click() {
    resetbuttons(newentry);
    run([this] { fitting::newentry_Click(fitSet(), calcRun(), model_); });
    markLevelsKept();   // a new set from the calculated levels: nothing typed yet
    newentry->setStyleSheet("background-color: rgb(255,255,255)");
}

void CFfitForm::updateenergies_Click() {
    resetbuttons(updateenergies);
    run([this] { fitting::updateenergies_Click(fitSet(), calcRun(), model_); });
    updateenergies->setStyleSheet("background-color: rgb(255,255,255)");
}

void CFfitForm::cmdupdatesv_Click() {
    resetbuttons(cmdupdatesv);
    // This window in front first: the state window the update refreshes comes in front of it.
    raise();
    run([this] { fitting::cmdupdatesv_Click(fitSet(), calcRun(), model_); });
    cmdupdatesv->setStyleSheet("background-color: rgb(255,255,255)");
}

void CFfitForm::Cmdauto_Click() {
    resetbuttons(Cmdauto);
    run([this] { Cmdauto_sub(fitSet(), calcRun(), model_); });
    Cmdauto->setStyleSheet("background-color: rgb(255,255,255)");
}

void CFfitForm::cmdadopt_Click() {
    resetbuttons(cmdadopt);
    run([this] { fitting::cmdadopt_Click(fitSet(), calcRun(), model_); });
    cmdadopt->setStyleSheet("background-color: rgb(255,255,255)");
}

// ================================================================ typed cells

FitGrid CFfitForm::gridOf(int which) {
    return which == 1 ? FitGrid::Parameters : which == 2 ? FitGrid::Energies : FitGrid::GFactors;
}

const char* CFfitForm::titleOf(int which) {
    return which == 1 ? "Invalid parameter value" : which == 2 ? "Invalid energy table value" : "Invalid g-factor table value";
}

FitTable& CFfitForm::tableOf(int which) {
    return which == 1 ? model_.Grid1 : which == 2 ? model_.Grid2 : model_.gridg;
}

void CFfitForm::noteTyped(int which) {
    const FitTable& t = tableOf(which);
    if (typed_.which == which && typed_.row == t.row && typed_.col == t.col) return;
    checkTypedCell();   // another cell typed into without leaving it (a move made by code)
    typed_ = TypedCell{which, t.row, t.col, t.text(t.row, t.col), t.value(t.row, t.col)};
}

bool CFfitForm::checkTypedCell() {
    if (typed_.which == 0) return true;
    const TypedCell c = typed_;
    typed_ = TypedCell{};
    FitTable& t = tableOf(c.which);
    const std::string now = t.text(c.row, c.col);
    if (now == c.oldText) return true;
    const std::string why = typedCellProblem(gridOf(c.which), t, c.row, c.col, now, c.oldText, calcRun().nPar);
    if (why.empty()) return true;
    if (c.oldValue) t.setNumber(c.row, c.col, *c.oldValue, c.oldText);
    else t.setText(c.row, c.col, c.oldText);
    showModel();
    std::string column = t.text(0, c.col);
    while (!column.empty() && column.back() == ' ') column.pop_back();
    const char* title = titleOf(c.which);
    // In the words a table file holding the text in this column is refused with.
    platform::msgBox(why + " in the column \"" + column + "\". The value " + core::quotedWord(c.oldText) + " is restored.",
                     platform::Buttons::OK, platform::Icon::Exclamation, title);
    return false;
}

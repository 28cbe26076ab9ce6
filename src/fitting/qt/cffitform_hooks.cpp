// cffitform_hooks.cpp - the fitting window's header sort, label switches, parameter-table
// tool tips, "&Link CCF parameters with CF parameters", "**Input User's Notation", the
// button colours, and its meeting points with the state properties window.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QPushButton>
#include <cmath>
#include <exception>

#include "fitting/fitcontrol.h"
#include "core/errors.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitwindow.h"
#include "fitting/fitset.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "fitting/tablefiles.h"
#include "fitting/fitwindowcommands.h"
#include "fitting/qt/cffitform.h"
#include "fitting/statewindowlink.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "states/states_shared.h"
#include "windows/menurules.h"
#include "windows/toolcommands.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "supmodel/qt/smform.h"

using namespace fitting;

namespace {

QMenu* topMenu(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

QMenu* subMenu(QMenu* menu, const QString& title) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && (a->text() == title || a->menu()->objectName() == title)) return a->menu();
    return nullptr;
}

}  // namespace

void showSMwindowFor(const std::string& returnTag) {
    smform* f = smform::instance();
    if (!f) return;
    f->setReturnTag(QString::fromStdString(returnTag));
    if (returnTag == "Input" && CFinputForm::exists()) {
        // The ion description wherever the model window's own boxes are empty.
        CFinputForm* in = CFinputForm::instance();
        if (in->Text1 && in->Text2 && in->Text3) f->lendDescription(in->Text1->text(), in->Text2->text(), in->Text3->text());
    }
    f->show();
    f->raise();
}

int CFfitForm::pxY(double units) const { return static_cast<int>(std::lround(units * unitY_ / 15.0)); }

void CFfitForm::installHooks() {
    setLoadedFitModel(&model_);
    // A table cell that names a state shows it in the state window.
    model_.showState = [](int state) { stateWindowShowState(state); };
    // "&Link CCF parameters with CF parameters" recomputes the invariants and CCF ratios.
    model_.calculateInvariants = [this] { calculateinvariants(fitSet(), calcRun(), model_); };
    // The superposition-model window: its tables for the model rows and the model fit.
    model_.smWindowTables = [](supmodel::SmTables& t) {
        smform* f = smform::instance();
        if (!f) return false;
        t = f->data().t;
        return true;
    };
    model_.showSMwindow = [](const std::string& returnTag) { showSMwindowFor(returnTag); };

    CFfitModel& m = model_;
    if (QMenu* edit = topMenu(menuBar(), "&Edit")) {
        edit->addSeparator();
        addItem(edit, m.mnueditparlabels, mnueditparlabels_Click, true)->setObjectName("mnueditparlabels");
        addItem(edit, m.mnugrid2label, mnugrid2label_Click, true)->setObjectName("mnugrid2label");
    }
    QMenu* options = topMenu(menuBar(), "&Options");
    if (options) {
        // After the g-factor settings, as in the designed menu.
        QAction* sm = addItem(options, m.mnuoptionshowSMpar, mnuoptionshowSMpar_Click, true);
        sm->setObjectName("mnuoptionshowSMpar");
        if (QMenu* g = subMenu(options, "&g-factors settings")) {
            const auto items = options->actions();
            const int at = items.indexOf(g->menuAction());
            if (at >= 0 && at + 1 < items.size()) {
                options->removeAction(sm);
                options->insertAction(items[at + 1], sm);
            }
        }
    }
    if (QMenu* ccf = subMenu(options, "mnuoptionsCCF"))
        addItem(ccf, m.mnuoptionsCCFlinkCF, mnuoptionsCCFlinkCF_Click, true)->setObjectName("mnuoptionsCCFlinkCF");
    if (QMenu* ir = subMenu(options, "&IR notation")) {
        // Between "User's notation" and "Crystal quantum number"; it sets no mark here.
        QAction* input = new QAction("**Input User's Notation", ir);
        input->setObjectName("mnuIRinput");
        ir->insertAction(actionOf(m.mnuIRcqn), input);
        connect(input, &QAction::triggered, this, [this] { mnuIRinput_Click(); });
    }

    // Click of the energy table: a header cell sorts the rows by its column.
    connect(Grid2, &QTableWidget::cellClicked, this, [this](int r, int c) {
        if (syncing_ || loading_ || r != 0) return;
        model_.Grid2.row = 0;
        model_.Grid2.col = c;
        run([this] { Grid2_Click(model_); });
    });
    // Tool tips of the parameter table on a mouse press and a change of selection.
    connect(Grid1, &QTableWidget::cellPressed, this, [this](int r, int c) {
        if (syncing_ || loading_) return;
        model_.Grid1.row = r;
        model_.Grid1.col = c;
        std::string tip = grid1Tip_.toStdString();
        Grid1_MouseDown(model_, tip);
        grid1Tip_ = QString::fromStdString(tip);
        Grid1->setToolTip(grid1Tip_);
    });
    installCommonCommands();
    connect(Grid1, &QTableWidget::itemSelectionChanged, this, [this] {
        if (syncing_ || loading_) return;
        model_.Grid1.row = Grid1->Row();
        model_.Grid1.col = Grid1->Col();
        std::string tip = grid1Tip_.toStdString();
        Grid1_SelChange(model_, tip);
        grid1Tip_ = QString::fromStdString(tip);
        Grid1->setToolTip(grid1Tip_);
    });
}

void CFfitForm::finishLoad() {
    // The state window comes up beside the fitting window; its grids fill without events.
    struct EventsBack {
        Int16& on;
        ~EventsBack() { on = -1; }
    } back{model_.gridEventsOn};
    model_.gridEventsOn = 0;
    // This window to the front first: the state window then stands in front of it.
    raise();
    try {
        stateWindowShowBeside();
    } catch (const std::exception& e) {
        // A failure of the load's last step ends the load with its message.
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, "Crystal Field Fitting");
    }
}

void CFfitForm::mnuIRinput_Click() { CFinputForm::instance()->mnuIRinputuser_Click(); }

void CFfitForm::resetbuttons() { resetbuttons(qobject_cast<QPushButton*>(focusWidget())); }

// The tool windows' common commands as the fitting window carries them: File "&New...",
// "Show &Files", "P&rint", "Printer Set&up", "R&eset", "E&xit"; Edit "&Copy", "C&lear",
// "C&ut", "&Paste", "&Bracket Toggle" before the window's own items; "F&onts" and the two
// colours at the end of Options > "Format"; "Help &Manual" first in Help; and the Options opener.
void CFfitForm::installCommonCommands() {
    using namespace toolwindows;
    QMenuBar* mb = menuBar();
    QMenu* file = topMenu(mb, "&File");
    QMenu* edit = topMenu(mb, "&Edit");
    QMenu* options = topMenu(mb, "&Options");
    QMenu* help = topMenu(mb, "&Help");
    // The family brings its own "&New..." and "E&xit".
    if (file)
        for (QAction* a : file->actions())
            if (a->text() == "&New..." || a->text() == "E&xit") {
                file->removeAction(a);
                a->deleteLater();
            }
    ToolWindowSettings s;
    s.fileMenu = file;
    s.editMenu = edit;
    s.optionsMenu = subMenu(options, "Format");
    s.helpMenu = help;
    s.helpBefore = help && !help->actions().isEmpty() ? help->actions().first() : nullptr;
    s.newItem = s.showFiles = s.printSubmenu = s.printImage = s.printerSetup = s.reset = s.exit = true;
    s.copy = s.clear = s.cut = s.paste = s.bracketToggle = true;
    s.copyLabels = false;
    s.fonts = s.colours = true;
    s.helpManual = true;
    s.printCaption = "P&rint";
    s.resetCaption = "R&eset";   // "&Save Energies" holds the "s" of this menu
    s.backCaption = "&Background color";
    s.foreCaption = "&Foreground color";
    s.widening = Widening::FullSelection;
    s.fontAsk = kGrid;
    s.fontKinds = kLabel | kButton | kCheckBox | kComboBox | kGrid;
    s.fontKindsUnderline = true;
    s.fontStartName = "Times New Roman";
    s.colourRule = ColourRule::GridOrWindow;
    s.imagePrint = ImagePrint::LandscapeOrigin1cm;
    // "&Text in Present Form": the table that has the focus, or both (the parameter table first)
    // when neither has it, as the table files write them; the g-factor table is not printed.
    s.textPrint = TextPrint::Staged1cm;
    s.printText = [this](QWidget* active) {
        const auto parameters = [this] {
            return savegridtext(calcRun(), model_.Grid1, false, model_.label1, currentGValueContext(calcRun(), model_));
        };
        const auto energies = [this] {
            return savegridtext(calcRun(), model_.Grid2, true, model_.label2, currentGValueContext(calcRun(), model_));
        };
        if (active == Grid1) return QString::fromStdString(parameters());
        if (active == Grid2) return QString::fromStdString(energies());
        return QString::fromStdString(parameters() + energies());
    };
    s.tag = [this] { return QString::fromStdString(model_.tag); };
    s.newEntry = [this] { newentry_Click(); };
    s.resetEnables = {options, edit};
    if (QMenu* runMenu = topMenu(mb, "&Run")) s.resetEnables.push_back(runMenu);
    s.resetOwnPointer = true;
    // What the family writes into the grids (Cut, Clear, a paste judged cell by cell, the
    // bracket items) becomes the tables' own text. The grids' cell events wait until then: the
    // move to column 1 after a paste would otherwise show the tables over the pasted cells.
    s.aroundEdit = [this](const std::function<void()>& command) {
        {
            const bool was = syncing_;
            syncing_ = true;
            struct Back {
                bool& flag;
                bool was;
                ~Back() { flag = was; }
            } back{syncing_, was};
            command();
        }
        const std::pair<FlexGrid*, FitTable*> grids[] = {{Grid1, &model_.Grid1}, {Grid2, &model_.Grid2}, {gridg, &model_.gridg}};
        for (const auto& [view, table] : grids) {
            table->row = view->Row();
            table->col = view->Col();
        }
        viewEditsToModel();
    };
    ToolWindowCommands* c = install(this, s);
    c->setObjectName("commonCommands");
    // The Options opener: free-ion runs handle the J-multiplets, the CCF settings follow useCCF.
    if (options)
        connect(options, &QMenu::aboutToShow, this, [this, options] {
            const FitOptionsMenu r = fitOptionsMenuRule(calcRun().icalctype, heldInputs().useCCF != 0, calcRun().nJmultiplets);
            model_.optionsmaxnolevels.enabled = r.maxLevelsEnabled;
            if (r.writeHighest) {
                fitSet().highestlevel = static_cast<Int16>(r.highestlevel);
                model_.optionsmaxnolevels.tag = r.maxLevelsTag;
            }
            if (QMenu* ccf = subMenu(options, "mnuoptionsCCF")) ccf->setEnabled(r.ccfEnabled);
            showModel();
        });
}

void CFfitForm::viewEditsToModel() {
    const std::pair<FlexGrid*, FitTable*> grids[] = {{Grid1, &model_.Grid1}, {Grid2, &model_.Grid2}, {gridg, &model_.gridg}};
    for (const auto& [view, table] : grids)
        for (int r = 0; r < table->rows() && r < view->Rows(); ++r)
            for (int c = 0; c < table->cols() && c < view->Cols(); ++c) {
                const std::string t = view->TextMatrix(r, c).toStdString();
                if (t != table->text(r, c)) table->setText(r, c, t);
            }
    showModel();
}

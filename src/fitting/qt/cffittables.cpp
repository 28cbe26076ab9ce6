// cffittables.cpp - the fitting window's table files (load and save commands, the default and
// the last energy file at load, GRASP2K) and the Edit commands of its tables.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "fitting/energyrefresh.h"
#include "fitting/esfitreports.h"
#include "fitting/exportplan.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/levellookups.h"
#include "fitting/fitwindow.h"
#include "fitting/qt/cffitform.h"
#include "supmodel/qt/smform.h"
#include "fitting/tablecommands.h"
#include "fitting/tablefiles.h"
#include "fitting/updatecommands.h"
#include "input/model/inputshared.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/savenames.h"
#include "shell/settings.h"
#include "shell/programinfo.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

// The last name the open dialogs showed.
std::string lastOpenedTable;

// The table dialogs' filters: the open dialogs take both workbook forms; each save filter's
// pattern is the one extension it writes (a save dialog puts that pattern's ending on the name).
QString tableFilter() {
    return qtdialogs::qtFilter(shell::excelAvailable ? "Excel|*.xlsx;*.xls|plain text|*.txt|All files|*.*"
                                                     : "plain text|*.txt|All files|*.*");
}

QString tableSaveFilter() {
    return qtdialogs::qtFilter(shell::excelAvailable ? "Excel|*.xlsx|plain text|*.txt|All files|*.*"
                                                     : "plain text|*.txt|All files|*.*");
}

bool freeIonRun() { return calcRun().icalctype % 10 == 5; }

bool fileExists(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extensions of the table dialogs' filters, in their order ("" for all files).
std::vector<std::string> tableFilterExtensions() {
    if (shell::excelAvailable) return {".xlsx", ".txt", ""};
    return {".txt", ""};
}

// What a save proposes for a table (see proposeTableName), kept out of the program's folder;
// the dialog shows the filter of its extension.
QString askTableName(QWidget* parent, const QString& title, const TableSaveNames& names, bool energies) {
    const QString proposed =
        QString::fromStdString(shell::proposedUserPath(proposeTableName(energies, names, tableFilterExtensions())));
    return qtdialogs::nameForChosenFilter(
        qtdialogs::dialogs().saveFile(parent, title, tableSaveFilter(), proposed,
                                      qtdialogs::filterShowing(proposed, tableFilterExtensions())),
        tableFilterExtensions());
}

// The path an open dialog of a table starts from: the last table opened, else the last folder.
QString proposedOpenName(const std::string& last) {
    return QString::fromStdString(shell::proposedUserPath(last));
}

void tableMessage(const std::string& text, const std::string& title) {
    if (!text.empty()) platform::msgBox(text, platform::Buttons::OK, platform::Icon::Exclamation, title);
}

// Reads an energy table in the form its name asks for; "" on success, else the message
// (empty when the reader showed its own).
bool readEnergyFile(CFfitModel& w, const std::string& path, std::string& message) {
    const std::string kind = tableFileKind(path);
    if (!kind.empty() && shell::excelAvailable) return loadenergiesexcel(fitSet(), w, path, message);
    return loadenergiestext(fitSet(), w, path, message);
}

// Whether the window's load may ask for a file: not in a headless run without a scripted
// dialog service, where no person could answer.
bool mayAskAtLoad() {
    if (QGuiApplication::platformName() != "offscreen") return true;
    return dynamic_cast<qtdialogs::ScriptedDialogs*>(&qtdialogs::dialogs()) != nullptr;
}

}  // namespace

// ================================================================ controls

void CFfitForm::buildTableControls(QWidget* central) {
    save = new QPushButton("Sa&ve", central);
    save->setObjectName("save");
    save->setToolTip("Save the fitted parameters or the energies in a file");
    save->setFont(Cmdloadenergies->font());
    // Designed at 1560 twips, 876 wide, between "Ultimate Fit" and "Load ".
    save->setGeometry(1560 / 15, Cmdloadenergies->y(), 876 / 15, Cmdloadenergies->height());
    connect(save, &QPushButton::clicked, this, [this] { save_Click(); });
    // Both buttons act on the table that has the focus: a click on them leaves it there (Tab
    // still reaches them, and from a button they act on both tables).
    save->setFocusPolicy(Qt::TabFocus);
    Cmdloadenergies->setFocusPolicy(Qt::TabFocus);
}

FitTable* CFfitForm::activeTable() {
    QWidget* f = QApplication::focusWidget();
    if (f == Grid1) return &model_.Grid1;
    if (f == Grid2) return &model_.Grid2;
    if (f == gridg) return &model_.gridg;
    return nullptr;
}

void CFfitForm::buildTableMenus(QMenu* file, QMenu* edit) {
    file->addAction("&Load Exptal Data", this, [this] { form2loadfile_Click(); });
    file->addAction("Load Fitted Parameters", this, [this] { mnuloadfittedpar_Click(); });
    QAction* grasp = file->addAction("Load Calculated Energies (GRASP2K)", this, [this] { mnufilegrasp2k_Click(); });
    connect(file, &QMenu::aboutToShow, this, [grasp] { grasp->setEnabled(calcRun().icalctype % 10 == 5); });
    file->addAction("&Save Energies", this, [this] { form2saveenergies_Click(); });
    file->addAction("Save Fitted &Parameters", this, [this] { form2savetext_click(); });
    file->addAction("Export parameters to Input Window", this, [this] { mnuexportcfd_Click(); });
    file->addSeparator();

    // Row commands act on the energy or the g-factor table that has the focus.
    auto rows = [this](void (*cmd)(FitTable&)) {
        return [this, cmd] {
            FitTable* t = activeTable();
            if (t && t != &model_.Grid1) run([t, cmd] { cmd(*t); });
        };
    };
    QMenu* column = edit->addMenu("Column &Edit");
    auto columnCmd = [this](ColumnEdit how) {
        return [this, how] {
            FitTable* t = activeTable();
            if (!t) return;
            FlexGrid* view = t == &model_.Grid1 ? Grid1 : t == &model_.Grid2 ? Grid2 : gridg;
            int r2 = t->row, c2 = t->col;
            const auto ranges = view->selectedRanges();
            if (!ranges.isEmpty()) {
                const auto& rg = ranges.first();
                r2 = rg.topRow() == t->row ? rg.bottomRow() : rg.topRow();
                c2 = rg.leftColumn() == t->col ? rg.rightColumn() : rg.leftColumn();
            }
            // The rewritten cells are judged as typing them would be, before the table changes:
            // one refused and none is rewritten; taken, they mark the table as typing does.
            checkTypedCell();   // a typed cell is left first, as the command's run would
            FitTable tried = *t;
            columnEdit(tried, how, r2, c2);
            std::vector<FlexGrid::CellText> cells;
            for (int r = t->fixedRows; r < t->rows(); ++r)
                for (int c = 0; c < t->cols(); ++c)
                    if (tried.text(r, c) != t->text(r, c)) cells.push_back({r, c, cellText(tried.text(r, c))});
            if (!view->cellsTaken(cells, FlexGrid::CellEdit::Rewrite)) return;
            const int which = t == &model_.Grid1 ? 1 : t == &model_.Grid2 ? 2 : 3;
            run([this, t, how, r2, c2, which, cells] {
                columnEdit(*t, how, r2, c2);
                for (const FlexGrid::CellText& k : cells) markTypedCell(model_, which, k.col);
            });
        };
    };
    column->addAction("Remove &rightmost entry", this, columnCmd(ColumnEdit::Right));
    column->addAction("Remove &leftmost entry", this, columnCmd(ColumnEdit::Left));
    column->addAction("Remove &space", this, columnCmd(ColumnEdit::Space));
    QMenu* data = edit->addMenu("&Data Edit");
    data->addAction("Set &0 for Obs. Energies", this, [this] { run([this] { mnutsetzeroOE_Click(model_); }); });
    data->addAction("&Delete current row", this, rows(mnueditdeleterow_Click));
    data->addAction("Delete &current and below rows", this, rows(mnueditdeleteall_Click));
    data->addAction("Add a row &below", this, rows(mnueditaddrow_Click));
    data->addAction("Add &multiple rows", this, rows(mnueditaddmultiplerows_Click));
    data->addAction("Convert &Energies to CF Splittings", this, [this] {
        run([this] {
            convertCFSplittings(model_);
            updateenergiesNow(fitSet(), calcRun(), model_);
        });
    });
    data->addAction("&Show unobserved levels", this, [this] { run([this] { mnushowunobslevels_Click(calcRun(), model_); }); });
    data->addAction("&Remove unobserved levels", this, [this] { run([this] { mnuremoveunobslevels_Click(model_); }); });
    QMenu* sort = edit->addMenu("&Sort Energy Table Column");
    sort->addAction("&Ascending order", this, [this] { run([this] { sortEnergyTable(model_, true); }); });
    sort->addAction("&Descending order", this, [this] { run([this] { sortEnergyTable(model_, false); }); });
}

// ================================================================ loads

void CFfitForm::form2loadfile_Click() {
    const QString title = freeIonRun() ? "Give file name for experimental data of free-ion energies"
                                       : "Give file name for experimental data of energies";
    const QString name = qtdialogs::dialogs().openFile(this, title, tableFilter(), proposedOpenName(lastOpenedTable));
    if (!name.isEmpty()) {
        model_.dlgFileName = name.toStdString();  // read by the state window
    }
    if (name.isEmpty()) {
        // Cancelled on an empty table (no data row, or a first row with neither label nor
        // observed energy): a new energy set from the calculated levels.
        if (model_.Grid2.rows() <= 1 ||
            (model_.Grid2.text(1, egrid::Label).empty() && model_.Grid2.text(1, egrid::Obs).empty())) {
            model_.tag.clear();
            model_.Grid2.tag.clear();
            cmdadopt_Click();
            model_.mnugrid2label.checked = !model_.mnugrid2label.checked;
            const int fixed = model_.mnugrid2label.checked ? 0 : 1;
            model_.Grid2.fixedCols = fixed;
            model_.gridg.fixedCols = fixed;
            model_.Grid2.touch();
            model_.gridg.touch();
            showModel();
            markLevelsKept();
        }
        return;
    }
    const std::string path = name.toStdString();
    lastOpenedTable = path;
    std::string message;
    bool ok = false;
    run([&] { ok = readEnergyFile(model_, path, message); });
    if (!ok) {
        tableMessage(message, "Load Exptal Data");
        return;
    }
    linePRINT("## Get data from: " + core::shownPath(path) + " at " + core::timeText());
    FitTableView view(model_.Grid2);
    checkmaxlevel(fitSet(), calcRun(), view, freeIonRun());
    // The statistics rows counted the table before: no figures until the new one is refreshed.
    const int r0 = calcRun().nPar;
    if (r0 >= 1 && model_.Grid1.rows() >= r0 + 3)
        for (int r : {r0 + 1, r0 + 2})
            for (int c : {pgrid::Final, pgrid::Error}) model_.Grid1.setText(r, c, "");
    model_.caption = path;
    model_.tag = "load";
    model_.Grid2.tag = "load";
    model_.Cmdloadenergies.tag = path;
    showModel();
    markLevelsKept();
}

void CFfitForm::mnuloadfittedpar_Click() {
    const QString name = qtdialogs::dialogs().openFile(this, "Get Fitted Free-ion and Crystal Field Parameters",
                                                       tableFilter(), proposedOpenName(lastOpenedTable));
    if (name.isEmpty()) return;
    model_.dlgFileName = name.toStdString();  // read by the state window
    const std::string path = name.toStdString();
    lastOpenedTable = path;
    std::string message;
    bool ok = false;
    run([&] {
        const std::string kind = tableFileKind(path);
        if (!kind.empty() && shell::excelAvailable) ok = loadparametersexcel(model_, path, message);
        else ok = loadparameterstext(model_, path, message);
    });
    if (!ok) {
        tableMessage(message, "Load Fitted Parameters");
        return;
    }
    model_.caption = path;
    linePRINT("## Get parameters from: " + core::shownPath(path) + " at " + core::timeText());
    model_.tag = "load";
    showModel();
    markParametersKept();
}

void CFfitForm::Cmdloadenergies_Click() {
    const bool parameters = QApplication::focusWidget() == Grid1;
    resetbuttons();  // the button colours back to the face (an out-of-date Update SV too)
    if (parameters) mnuloadfittedpar_Click();
    else form2loadfile_Click();
}

void CFfitForm::mnuoptionsdefaultp_Click() {
    const std::string folder = platform::programFolder();
    std::string path = folder + "/defaulteng.txt";
    if (!fileExists(path)) path = folder + "/ruv/defaulteng.txt";
    if (!fileExists(path)) return;
    std::string message;
    bool ok = false;
    run([&] { ok = loadenergiestext(fitSet(), model_, path, message); });
    if (!ok) {
        tableMessage(message, "Error in setting default parameters");
        return;
    }
    model_.caption = path;
    model_.tag = "load";
    showModel();
    markLevelsKept();
}

void CFfitForm::mnufilegrasp2k_Click() {
    if (!freeIonRun()) return;
    const QString name = qtdialogs::dialogs().openFile(this, "Give file name for free-ion energies as calculated from GRASP2K",
                                                       qtdialogs::qtFilter("plain text|*.txt|All files|*.*"), proposedOpenName(std::string()));
    if (name.isEmpty()) return;
    model_.dlgFileName = name.toStdString();  // read by the state window
    const std::string path = name.toStdString();
    std::string message;
    bool ok = false;
    run([&] { ok = loadgrasp2kenergies(fitSet(), model_, path, calcRun().nelectrons, message); });
    if (!ok) {
        tableMessage(message, "Load Calculated Energies (GRASP2K)");
        return;
    }
    tableMessage(message, "Load Calculated Energies (GRASP2K)");  // lines skipped, if any
    FitTableView view(model_.Grid2);
    checkmaxlevel(fitSet(), calcRun(), view, true);
    model_.caption = path;
    std::string title = model_.label1;
    for (std::size_t p = title.find("Free-ion Parameters"); p != std::string::npos;
         p = title.find("Free-ion Parameters", p + 25))
        title.replace(p, 19, "GRASP2K Free-ion Energies");
    model_.label2 = title;
    model_.tag = "load";
    model_.Grid2.tag = "load";
    model_.Cmdloadenergies.tag = path;
    showModel();
    markLevelsKept();
    const std::string first = model_.Grid2.text(1, egrid::Obs);
    if (fitting::tableNumber(first) == 0) return;
    if (platform::msgBox("Set zero for GRASP2k energies?", platform::Buttons::YesNo, platform::Icon::Question,
                         "Set zero energy") == platform::Answer::Yes)
        run([this] { mnutsetzeroOE_Click(model_); });
    markLevelsKept();   // the zero is part of the load
}

void CFfitForm::loadLastEnergyFile() {
    const std::string last = shell::getSetting("Files", "cfenergies", "");
    const bool lastExists = fileExists(last);
    const std::string par = fileExists(input::parFileName) ? input::parFileName : std::string();
    const std::string parName = fs::path(par).filename().string();
    if (lowerText(parName).find("default") != std::string::npos && !lastExists) {
        mnuoptionsdefaultp_Click();
        model_.tag = "default";
        model_.Grid1.tag = "load";
        return;
    }
    const std::string key = lowerText(fs::path(last).filename().string()).substr(0, 8);
    if (!freeIonRun() && lastExists && !key.empty() && lowerText(par).find(key) != std::string::npos) {
        std::string message;
        if (!readEnergyFile(model_, last, message)) {
            tableMessage(message.empty() ? "" : message + " The energy table stays empty.", "Crystal Field Fitting");
            return;
        }
        FitTableView view(model_.Grid2);
        checkmaxlevel(fitSet(), calcRun(), view, false);
        model_.caption = last;
        model_.Grid1.tag = "load";
        model_.Grid2.tag = "load";
        model_.tag = "Edited";
        if (calcRun().freeIonParams.size() > 0 && calcRun().freeIonParams(calcRun().freeIonParams.lbound()) == 0) fitEav(fitSet(), calcRun(), model_);
        updateenergiesNow(fitSet(), calcRun(), model_);
        model_.Cmdloadenergies.tag = last;
        linePRINT("## Get data from: " + last + " at " + core::timeText());
        return;
    }
    if (!mayAskAtLoad()) return;
    form2loadfile_Click();
    updateenergiesNow(fitSet(), calcRun(), model_);
    if (calcRun().freeIonParams.size() > 0 && calcRun().freeIonParams(calcRun().freeIonParams.lbound()) == 0 && model_.mnuoptionsautoupdate.checked &&
        fitEav(fitSet(), calcRun(), model_) != 0) {
        // The figures follow the fitted Eav and the levels it moved.
        model_.updateenergies.tag = "1";
        updateenergiesNow(fitSet(), calcRun(), model_);
        model_.updateenergies.tag = "0";
    }
}

// ================================================================ saves

// Writes the energy table (or the parameter table) to `path` in the form its name asks for;
// a workbook's writer may settle on another name, which `path` then holds. Returns "" on
// success, " " when the workbook writer has said why (or the user cancelled), else the message.
std::string CFfitForm::writeTableFile(bool energies, std::string& path) {
    FitTable& grid = energies ? model_.Grid2 : model_.Grid1;
    const std::string& title = energies ? model_.label2 : model_.label1;
    std::string message;
    run([&] {
        if (tableFileKind(path) == "xls") {
            message = "The program writes workbooks as .xlsx, not as old binary .xls: please choose a name ending "
                      "in .xlsx (or .txt for text).";
        } else if (tableFileKind(path) == "xlsx" && shell::excelAvailable) {
            path = savegridxls(fitSet(), calcRun(), model_, energies, path);
            if (path.empty()) message = " ";
        } else {
            message = checkGridText(grid, title);
            if (message.empty()) message = platform::writeFileAtomically(path, savegridtext(calcRun(), grid, energies, title, currentGValueContext(calcRun(), model_)));
        }
    });
    return message;
}

void CFfitForm::form2saveenergies_Click() {
    const QString name = askTableName(this, "Save observed, calculated energies and state labels etc.", model_.saveNames, true);
    if (name.isEmpty()) return;
    model_.dlgFileName = name.toStdString();  // read by the state window
    std::string path = name.toStdString();
    const std::string message = writeTableFile(true, path);
    if (!message.empty()) {
        if (message != " ") tableMessage(message, "Save Energies");
        return;
    }
    model_.caption = path;
    model_.saveNames.energies = path;
    model_.saveNames.last = path;
    linePRINT((fitSet().gfitflag ? "## Energy data and g-factors saved to: " : "## Energy data saved to: ") + core::shownPath(path) + " at " +
              core::timeText());
    model_.tag = "saved";
    model_.Grid2.tag = "saved";
    showModel();
    markLevelsKept();
}

void CFfitForm::form2savetext_click() {
    const QString name = askTableName(this, "Save Fitted Free-ion and Crystal Field Parameters", model_.saveNames, false);
    if (name.isEmpty()) return;
    model_.dlgFileName = name.toStdString();  // read by the state window
    std::string path = name.toStdString();
    const std::string message = writeTableFile(false, path);
    if (!message.empty()) {
        if (message != " ") tableMessage(message, "Save Fitted Parameters");
        return;
    }
    model_.saveNames.parameters = path;
    model_.saveNames.last = path;
    linePRINT("## Fitted parameters saved to: " + core::shownPath(path) + " at " + core::timeText());
    model_.Grid1.tag = "saved";
    showModel();
    markParametersKept();
}

void CFfitForm::save_Click() {
    resetbuttons(save);
    QWidget* f = QApplication::focusWidget();
    if (f == Grid1) {
        form2savetext_click();
    } else if (f == Grid2) {
        form2saveenergies_Click();
    } else {
        form2savetext_click();
        form2saveenergies_Click();
    }
    if (f) f->setStyleSheet("background-color: rgb(255,255,255)");
}

// ================================================================ Log Book calculations

void CFfitForm::buildLogbookMenus(QMenu* functions) {
    QMenu* book = functions->addMenu("&Calculate in Logbook");
    book->addAction("&Electrostatic repulsion strength", this, [this] { mnucalculateESstrength_Click(); });
    book->addAction("&Orthonormalised electrostatic repulsion parameters", this, [this] { mnuorthESparameters_Click(); });
}

void CFfitForm::mnucalculateESstrength_Click() {
    run([this] { esStrengthFromGrid(model_.Grid1, model_.label1, calcRun().nelectrons, calcRun().nstates()); });
}

void CFfitForm::mnuorthESparameters_Click() {
    std::string ion;
    if (CFinputForm::exists() && CFinputForm::instance()->Text1) ion = CFinputForm::instance()->Text1->text().toStdString();
    run([this, &ion] { orthoEsFromGrid(model_.Grid1, ion, calcRun().nelectrons, calcRun().nstates(), input::useT2prime != 0); });
}

// ================================================================ export to the input window

void CFfitForm::mnuexportcfd_Click() {
    CFinputForm* in = CFinputForm::instance();
    if (!in) return;
    ExportPlan plan;
    run([&] { plan = buildExportPlan(fitSet(), calcRun(), model_.Grid1, heldInputs().useCCF != 0, model_.mnuoptionshowSMpar.checked); });
    auto q = [](const std::string& t) { return QString::fromStdString(t); };
    // 1. energy unit (values are not converted)
    switch (plan.eunit) {
        case 1: in->mnuoptionEunit1_Click(); break;
        case 2: in->mnuoptionEunit2_Click(); break;
        case 3: in->mnuoptionEunit3_Click(); break;
        case 4: in->mnuoptionEunit4_Click(); break;
        default: break;
    }
    // 2. Slater F^k
    if (in->Combo1 && in->Combo1->count() > 2) in->Combo1->setCurrentIndex(2);
    // 3. T2' of the fitted set
    if (in->mnuoptionsT2p && plan.t2primeFirst != in->mnuoptionsT2p->isChecked()) in->T2changed(plan.t2primeFirst);
    // 4, 5. major free-ion parameters
    for (std::size_t j = 0; j < plan.major.size() && j < in->freeionpar.size(); ++j)
        if (in->freeionpar[j]) in->freeionpar[j]->setText(q(plan.major[j]));
    in->Combo1_Click();
    // 6, 7. minor free-ion parameters and the T2 name
    if (in->Grid2) {
        in->Grid2->setRows(plan.minorRows);
        for (int v = 1; v < plan.minorRows; ++v) in->Grid2->setTextMatrix(v, 0, QString::number(v));
        for (const auto& [v, text] : plan.minorValues)
            if (v < in->Grid2->Rows()) in->Grid2->setTextMatrix(v, 2, q(text));
        if (in->Grid2->Rows() > 4) in->Grid2->setTextMatrix(4, 1, q(plan.t2Name));
    }
    if (in->mnuoptionsT2p) in->mnuoptionsT2p->setChecked(plan.t2prime);
    input::useT2prime = plan.t2prime ? -1 : 0;
    // 8. site group
    if (in->ptgpCombo && plan.ptGroupIndex >= 0 && plan.ptGroupIndex < in->ptgpCombo->count()) {
        in->ptgpCombo->setCurrentIndex(plan.ptGroupIndex);
        in->ptgpCombo_Click();
    }
    // 10. correlation crystal field
    if (plan.ccf) {
        if (in->sccfText) in->sccfText->setText(q(plan.sccfText));
        if (in->Checkccf) in->Checkccf->setChecked(true);
        if (in->ccftypeCombo && plan.ccftype >= 0 && plan.ccftype < in->ccftypeCombo->count())
            in->ccftypeCombo->setCurrentIndex(plan.ccftype);
    } else if (in->Checkccf) {
        in->Checkccf->setChecked(false);
    }
    // 11, 12. the crystal-field table in the Wybourne convention of the fitted values
    if (in->complexcf) in->complexcf->setChecked(plan.complex);
    in->setcfpconvention(0);
    if (in->Grid1) {
        in->Grid1->setRows(plan.cfRows);
        for (int r = 1; r < plan.cfRows; ++r)
            for (int c = 3; c < in->Grid1->Cols(); ++c) in->Grid1->setTextMatrix(r, c, "");
        for (const auto& [rc, text] : plan.cfCells)
            if (rc.first < in->Grid1->Rows() && rc.second < in->Grid1->Cols())
                in->Grid1->setTextMatrix(rc.first, rc.second, q(text));
    }
    // 14. the intrinsic parameters of the superposition model
    if (!plan.smCells.empty()) {
        smform* sm = smform::instance();
        if (sm && sm->Grid3)
            for (const auto& [rc, text] : plan.smCells)
                if (rc.first < sm->Grid3->Rows() && rc.second < sm->Grid3->Cols())
                    sm->Grid3->setTextMatrix(rc.first, rc.second, q(text));
    }
    in->settleTableUnits();
    in->setTag("edit");
    in->show();
}

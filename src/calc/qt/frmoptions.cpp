// frmoptions.cpp - the options window: its controls and their defaults, the single run of
// the chosen parameter file and the batch run of the grid's rows.
#include "calc/qt/frmoptions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/clocktext.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "platform/qt/windowplacement.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/realcf_textfile.h"
#include "platform/atomicfile.h"
#include "shell/settings.h"
#include "calc/runstate.h"
#include "session/rungate.h"
#include "calc/rundriver.h"
#include "core/errors.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "platform/prompt.h"
#include "platform/qt/teardown.h"
#include "platform/qt/dialogs.h"
#include "platform/vbtext.h"
#include "windows/toolcommands.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "windows/windowaccess.h"
#include "shell/helpviewer.h"
#include "states/runfiles.h"
#include "states/states_shared.h"

using rundriver::RunRequest;
using rundriver::RunStatus;

// The one current window: set by instance(), cleared by unload() or by the destructor.
frmOptions* frmOptions::instance_ = nullptr;

namespace {

// Indexed by the calculation kind, 0 to 2, so the order must agree with kindOf and startText. The
// captions serve the radio buttons and the batch log lines alike.
const char* const kKindCaptions[3] = {"Real Crystal Field", "Complex Crystal Field", "Free-ion"};

// The error_code form turns a failed query into false instead of an exception. An empty path and a
// folder give false too.
bool fileExists(const QString& path) {
    std::error_code ec;
    return !path.isEmpty() && std::filesystem::is_regular_file(path.toStdString(), ec);
}

// QString's std::string conversions use UTF-8. The text of parameter files does not go through
// these two but through the local 8-bit conversions.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// Qt stacks override cursors, so switching off pops until none is left. Repeated calls with false
// therefore do no harm, and one is enough after several with true.
void busyCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void showLogBook() {
    Display* d = Display::instance();
    d->show();
    d->raise();
}

// Panel 1 of the main status bar: a run says how it ended, as the Run menu's commands do.
void runStatusText(const std::string& text) {
    // The main window may be absent; the text still goes to statusPRINT.
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->setStatusText(q(text));
    statusPRINT(text);
}

const char* startText(Int16 ntype) {
    if (ntype == 1) return "Complex crystal field Spectroscopic analysis started";
    if (ntype == 2) return "Free-ion analysis started";
    return "Spectroscopic analysis started";
}

// Turns the number used by the radio buttons and Run menu into the driver's kind; a number other
// than 1 or 2 means the real crystal field.
rundriver::CalcKind kindOf(Int16 ntype) {
    if (ntype == 1) return rundriver::CalcKind::ComplexCF;
    if (ntype == 2) return rundriver::CalcKind::FreeIon;
    return rundriver::CalcKind::RealCF;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

frmOptions* frmOptions::instance() {
    // The window is made on first use and belongs to the main widget. After unload() the next call
    // builds a new one, with the defaults of Form_Load instead of the earlier entries.
    if (!instance_) instance_ = new frmOptions(windowaccess::mainWidget());
    return instance_;
}

bool frmOptions::exists() { return instance_ != nullptr; }

// The pointer is cleared at once while deletion waits for the event loop, because OK and Cancel
// call this from inside the window's own slots. An instance() call in between gets a new window,
// not the one about to go.
void frmOptions::unload() {
    if (!instance_) return;
    frmOptions* w = instance_;
    instance_ = nullptr;
    w->hide();
    w->deleteLater();
}

frmOptions::frmOptions(QWidget* parent) : QMainWindow(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    placement::openWholly(this, "frmOptions");
    setObjectName("frmOptions");
    setWindowTitle("Options for Calculations");
    // The controls must exist before Form_Load sets their defaults.
    buildWindow();
    Form_Load();
}

frmOptions::~frmOptions() {
    // Child widgets are destroyed after this body has run, so their signals are cut first;
    // otherwise a late one could reach slots of a window already partly gone.
    teardown::detachChildSignals(this);
    // After unload() the pointer may already name a newer window, which must not be cleared by the
    // older one's end.
    if (instance_ == this) instance_ = nullptr;
}

// Builds the controls first, then the menus, and makes the event connections last, so that the
// starting texts given here set off no handler.
void frmOptions::buildWindow() {
    auto* central = new QWidget(this);
    auto* top = new QVBoxLayout(central);
    top->setSizeConstraint(QLayout::SetFixedSize);
    tabs = new QTabWidget(central);
    tabs->setObjectName("SSTab1");

    // Single Calculation.
    auto* single = new QWidget;
    auto* sl = new QGridLayout(single);
    sl->addWidget(new QLabel("Input Parameters:"), 0, 0);
    cfinputfiletext = new QLineEdit;
    cfinputfiletext->setObjectName("cfinputfiletext");
    cfinputfiletext->setMinimumWidth(360);
    sl->addWidget(cfinputfiletext, 0, 1);
    cmdbrowseinput = new QPushButton("Browse");
    cmdbrowseinput->setObjectName("cmdbrowseinput");
    Command1 = new QPushButton("Edit");
    Command1->setObjectName("Command1");
    sl->addWidget(cmdbrowseinput, 0, 2);
    sl->addWidget(Command1, 0, 3);
    auto* preview = new QGroupBox("Preview Parameters");
    auto* pl = new QVBoxLayout(preview);
    parRichTextBox1 = new QTextEdit;
    parRichTextBox1->setObjectName("parRichTextBox1");
    parRichTextBox1->setFont(QFont("Courier New", 9));
    parRichTextBox1->setReadOnly(true);
    // Pasted text arrives without formatting, which matches saving by toPlainText.
    parRichTextBox1->setAcceptRichText(false);
    parRichTextBox1->setMinimumHeight(160);
    pl->addWidget(parRichTextBox1);
    sl->addWidget(preview, 1, 0, 1, 4);
    auto* outputs = new QGroupBox("Output Files");
    auto* ol = new QGridLayout(outputs);
    cfgeneralfilecheck = new QCheckBox("General Output:");
    cfgeneralfilecheck->setObjectName("cfgeneralfilecheck");
    cfgeneralfiletext = new QLineEdit;
    cfgeneralfiletext->setObjectName("cfgeneralfiletext");
    cfenergiesfilecheck = new QCheckBox("Energies:");
    cfenergiesfilecheck->setObjectName("cfenergiesfilecheck");
    cfenergiesfiletext = new QLineEdit;
    cfenergiesfiletext->setObjectName("cfenergiesfiletext");
    cfstatevectorsfilecheck = new QCheckBox("Statevectors:");
    cfstatevectorsfilecheck->setObjectName("cfstatevectorsfilecheck");
    cfstatevectorsfiletext = new QLineEdit;
    cfstatevectorsfiletext->setObjectName("cfstatevectorsfiletext");
    ol->addWidget(cfgeneralfilecheck, 0, 0);
    ol->addWidget(cfgeneralfiletext, 0, 1);
    ol->addWidget(cfenergiesfilecheck, 1, 0);
    ol->addWidget(cfenergiesfiletext, 1, 1);
    ol->addWidget(cfstatevectorsfilecheck, 2, 0);
    ol->addWidget(cfstatevectorsfiletext, 2, 1);
    sl->addWidget(outputs, 2, 0, 1, 4);
    tabs->addTab(single, "Single Calculation");

    // Batch Jobs.
    auto* batch = new QWidget;
    auto* bl = new QGridLayout(batch);
    bl->addWidget(new QLabel("List of files (*.txt) or multiple *.par files:"), 0, 0);
    batchjobsfiletext = new QLineEdit("*.par");
    batchjobsfiletext->setObjectName("batchjobsfiletext");
    bl->addWidget(batchjobsfiletext, 0, 1);
    Commandbjfiledialog = new QPushButton("Select File(s)");
    Commandbjfiledialog->setObjectName("Commandbjfiledialog");
    bl->addWidget(Commandbjfiledialog, 0, 2);
    auto* names = new QGroupBox("Input and Output Filenames");
    auto* nl = new QVBoxLayout(names);
    bjFlexGrid1 = new QTableWidget(1, 4);
    bjFlexGrid1->setObjectName("bjFlexGrid1");
    bjFlexGrid1->setMinimumHeight(180);
    nl->addWidget(bjFlexGrid1);
    bl->addWidget(names, 1, 0, 1, 3);
    tabs->addTab(batch, "Batch Jobs");
    top->addWidget(tabs);

    // Below the tabs.
    auto* below = new QGridLayout;
    below->addWidget(new QLabel("Shift in ground level energy:"), 0, 0);
    cfsetgroundtext = new QLineEdit("0");
    cfsetgroundtext->setObjectName("cfsetgroundtext");
    // The Tag keeps the default that cmddefault_Click puts back, so it has to be changed together
    // with the starting text. The boxes for the vector count and the smallest coefficient work the
    // same way.
    cfsetgroundtext->setProperty("Tag", "0");
    below->addWidget(cfsetgroundtext, 0, 1);
    Checkactualshell = new QCheckBox("Use Actual Shell");
    Checkactualshell->setObjectName("Checkactualshell");
    below->addWidget(Checkactualshell, 0, 2);
    storevectorsoption0 = new QRadioButton("Store up all statevectors,  or");
    storevectorsoption0->setObjectName("storevectorsoption0");
    storevectorsoption1 = new QRadioButton("Only the lowest ");
    storevectorsoption1->setObjectName("storevectorsoption1");
    // The group makes the two buttons exclude each other, whatever other radio buttons the window
    // holds.
    auto* storeGroup = new QButtonGroup(this);
    storeGroup->addButton(storevectorsoption0, 0);
    storeGroup->addButton(storevectorsoption1, 1);
    cfstorevectorstext = new QLineEdit("10");
    cfstorevectorstext->setObjectName("cfstorevectorstext");
    cfstorevectorstext->setProperty("Tag", "10");
    below->addWidget(storevectorsoption0, 1, 0);
    below->addWidget(storevectorsoption1, 1, 1);
    auto* lv = new QHBoxLayout;
    lv->addWidget(cfstorevectorstext);
    lv->addWidget(new QLabel("levels"));
    below->addLayout(lv, 1, 2);
    below->addWidget(new QLabel("Min. value of statevector coeff.: "), 2, 0);
    cfstatevectorsmintext = new QLineEdit("0.02");
    cfstatevectorsmintext->setObjectName("cfstatevectorsmintext");
    cfstatevectorsmintext->setProperty("Tag", "0.02");
    below->addWidget(cfstatevectorsmintext, 2, 1);
    below->addWidget(new QLabel("Max. no. of component:"), 3, 0);
    NvectormaxText = new QLineEdit("3");
    NvectormaxText->setObjectName("NvectormaxText");
    below->addWidget(NvectormaxText, 3, 1);
    CheckprintHmatrix = new QCheckBox("Print Hamiltonian Matrix");
    CheckprintHmatrix->setObjectName("CheckprintHmatrix");
    below->addWidget(CheckprintHmatrix, 2, 2);
    logcalc = new QCheckBox("Log Calculations");
    logcalc->setObjectName("logcalc");
    below->addWidget(logcalc, 3, 2);
    auto* nature = new QGroupBox("Type of Calculations");
    auto* natl = new QVBoxLayout(nature);
    auto* natureGroup = new QButtonGroup(this);
    // The loop index is caption index, button id and calculation kind at once; chosenKind()
    // returns it as the kind.
    for (int i = 0; i < 3; ++i) {
        cfnatureoption[i] = new QRadioButton(kKindCaptions[i]);
        cfnatureoption[i]->setObjectName(QString("cfnatureoption%1").arg(i));
        natureGroup->addButton(cfnatureoption[i], i);
        natl->addWidget(cfnatureoption[i]);
    }
    below->addWidget(nature, 0, 3, 4, 1);
    top->addLayout(below);
    auto* buttons = new QHBoxLayout;
    cmddefault = new QPushButton("&Default");
    cmdOK = new QPushButton("OK");
    cmdCancel = new QPushButton("Cancel");
    cmdApply = new QPushButton("&Apply");
    cmdrun = new QPushButton("Ru&n");
    for (QPushButton* b : {cmddefault, cmdOK, cmdCancel, cmdApply, cmdrun}) buttons->addWidget(b);
    cmddefault->setObjectName("cmddefault");
    cmdOK->setObjectName("cmdOK");
    cmdCancel->setObjectName("cmdCancel");
    cmdApply->setObjectName("cmdApply");
    cmdrun->setObjectName("cmdrun");
    top->addLayout(buttons);
    setCentralWidget(central);
    // A QMainWindow has no Escape handling of its own as a QDialog has, so the key is tied to
    // Cancel here.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { cmdCancel_Click(); });

    // Menus.
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open", this, &frmOptions::form2open_Click);
    // The action is kept because the tool commands below are placed before it.
    QAction* save = file->addAction("&Save", this, &frmOptions::form2save_click);
    file->addAction("&Close", this, &frmOptions::form2close_Click);
    QMenu* edit = menuBar()->addMenu("&Edit");
    mnueditIP = edit->addAction("&Edit Input Parameters", this, &frmOptions::mnueditIP_Click);
    mnueditIP->setObjectName("mnueditIP");
    mnueditIP->setCheckable(true);
    QMenu* list = edit->addMenu("&Batch Job List");
    list->addAction("&Add a row", this, &frmOptions::mnubjaddrow_Click);
    list->addAction("Add &multiple rows", this, &frmOptions::mnubjaddrows_Click);
    list->addAction("&Delete present row", this, &frmOptions::mnubjdeleterow_Click);
    list->addAction("Delete present and below rows", this, &frmOptions::mnubjdeleterows_Click);
    QMenu* run = menuBar()->addMenu("&Run");
    run->addAction("&Real Crystal Field Calculation", this, &frmOptions::mnurunrealcf_Click);
    run->addAction("&Complex Crystal Field Calculation", this, &frmOptions::mnucomplexCF_Click);
    run->addAction("&Free-ion Calculation", this, &frmOptions::mnurunfreeion_Click);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Help &Manual", this, &frmOptions::mnuhelpmanual_Click);
    QAction* hw = help->addAction("&Help on this window", this, &frmOptions::mnuhelpwin_Click);
    hw->setShortcut(QKeySequence(Qt::Key_F1));
    // The tool windows' common commands: "Printer Setup" and "&Print Form" before "&Save",
    // Copy, Cut and Paste at the head of Edit, "&About" at the end of Help.
    {
        toolwindows::ToolWindowSettings s;
        s.fileMenu = file;
        s.fileBefore = save;
        s.editMenu = edit;
        s.helpMenu = help;
        s.printerSetup = s.printFormItem = s.printImage = true;
        s.printerSetupCaption = "Printer Setup";
        s.imagePrint = toolwindows::ImagePrint::Origin1cm;
        s.copy = s.cut = s.paste = true;
        s.widening = toolwindows::Widening::FullSelection;
        s.about = true;
        // Installed after the menus are filled, since it is given the finished File, Edit and Help
        // menus and the Save action as a position.
        toolwindows::install(this, s);
    }

    // Events.
    connect(cfgeneralfilecheck, &QCheckBox::clicked, this, &frmOptions::cfgeneralfilecheck_Click);
    connect(cfenergiesfilecheck, &QCheckBox::clicked, this, &frmOptions::cfenergiesfilecheck_Click);
    connect(cfstatevectorsfilecheck, &QCheckBox::clicked, this, &frmOptions::cfstatevectorsfilecheck_Click);
    connect(storevectorsoption0, &QRadioButton::clicked, this, &frmOptions::storevectorsoption_Click);
    connect(storevectorsoption1, &QRadioButton::clicked, this, &frmOptions::storevectorsoption_Click);
    for (QRadioButton* r : cfnatureoption) connect(r, &QRadioButton::clicked, this, &frmOptions::cfnatureoption_Click);
    // textEdited reports typing but not setText, so restoring the defaults raises no message from
    // these two boxes.
    connect(cfstatevectorsmintext, &QLineEdit::textEdited, this, &frmOptions::cfstatevectorsmintext_Change);
    connect(cfstorevectorstext, &QLineEdit::textEdited, this, &frmOptions::cfstorevectorstext_Change);
    // Unlike the two boxes above, this one uses textChanged, so a count corrected by
    // componentCount() passes through the handler as well.
    connect(NvectormaxText, &QLineEdit::textChanged, this, &frmOptions::NvectormaxText_Change);
    connect(logcalc, &QCheckBox::clicked, this, &frmOptions::logcalc_Click);
    connect(cmdbrowseinput, &QPushButton::clicked, this, &frmOptions::cmdbrowseinput_Click);
    // A typed parameter file fills the output names as Browse does.
    connect(cfinputfiletext, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the box merely loses the focus. The comparison with
        // namedInput_ keeps that from reading the same file again, which would replace edits in
        // the preview and output names typed by hand.
        if (fileExists(cfinputfiletext->text()) && cfinputfiletext->text() != namedInput_)
            genfilenames(cfinputfiletext->text());
    });
    connect(Command1, &QPushButton::clicked, this, &frmOptions::Command1_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
    connect(cmddefault, &QPushButton::clicked, this, &frmOptions::cmddefault_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(cmdrun, &QPushButton::clicked, this, &frmOptions::cmdrun_Click);
    connect(Commandbjfiledialog, &QPushButton::clicked, this, &frmOptions::Commandbjfiledialog_Click);
    // This signal also comes from setPlainText; loadingPreview_ tells a load from an edit.
    connect(parRichTextBox1, &QTextEdit::textChanged, this, &frmOptions::parRichTextBox1_Change);
}

void frmOptions::Form_Load() {
    // Three components to print (five kept) for the runs to come: the window's setting, taken by
    // the next command.
    holdInput([](RunInputs& in) { in.componentCount = 3; });
    tabs->setCurrentIndex(0);
    cfgeneralfilecheck->setChecked(true);
    cfenergiesfilecheck->setChecked(true);
    cfstatevectorsfilecheck->setChecked(false);
    // Enabled states are set by hand in this method, because setChecked does not run the click
    // handlers. They must match what those handlers would give for the same check marks.
    cfstatevectorsfiletext->setEnabled(false);
    CheckprintHmatrix->setEnabled(false);
    storevectorsoption0->setChecked(true);
    cfstorevectorstext->setEnabled(false);
    logcalc->setChecked(true);
    cfnatureoption[0]->setChecked(true);
    bjFlexGrid1->setHorizontalHeaderLabels(
        {"Input *.par", "energies *.eng", "general *.gen", "statevectors *.ev"});
    // A column takes 1.6/4.1 of the grid's width: a width of 410 gives 160. Four of them are wider
    // than the grid, which then scrolls sideways.
    const int w = static_cast<int>(std::lround(bjFlexGrid1->width() * 1.6 / 4.1));
    for (int c = 0; c < 4; ++c) bjFlexGrid1->setColumnWidth(c, w);
}

// ---------------------------------------------------------------- names and preview

void frmOptions::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs at each showing, but fills the names just when the box is still empty and an input
    // window exists. A window hidden by a run thus comes back with the names it had.
    if (!cfinputfiletext->text().trimmed().isEmpty() || !inputlink::exists()) return;
    const QString cur = q(inputlink::currentParameterFile());
    if (fileExists(cur)) genfilenames(cur);
}

// The common way to take over a parameter file: path, preview and the three output names change
// together. A missing file is reported and leaves the lot as it was.
void frmOptions::genfilenames(const QString& qrvpar) {
    if (!fileExists(qrvpar)) {
        platform::msgBox("Parameters file not found!", platform::Buttons::OK, platform::Icon::None,
                         "Missing file error");
        return;
    }
    cfinputfiletext->setText(qrvpar);
    cfinputfiletext->end(false);
    // Remembered so that leaving the input box does not load this file a second time.
    namedInput_ = qrvpar;
    std::string bytes;
    // An empty problem text means success. If reading fails, the message is shown and the preview
    // keeps its text, while the output names below are still derived from the path.
    if (const std::string problem = core::readInputFile(s(qrvpar), "parameter file", core::kMaxParameterFileBytes, bytes);
        problem.empty()) {
        // setPlainText emits textChanged; the flag keeps parRichTextBox1_Change from taking the
        // load for an edit.
        loadingPreview_ = true;
        const std::string text = vb::lineFeedEnds(bytes);
        // Local 8-bit in, local 8-bit out: form2save_click writes the text back with the matching
        // conversion, so the two must be changed together.
        parRichTextBox1->setPlainText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
        loadingPreview_ = false;
    } else {
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, "Missing file error");
    }
    // The tag tells where the preview stands: "Load" after reading, "Edit" after typing, "Save"
    // after writing. cmdrun_Click acts on "Edit".
    parRichTextBox1Tag = "Load";
    parRichTextBox1->setReadOnly(!mnueditIP->isChecked());
    // Free-ion runs are flagged to the naming function, which is why choosing another kind calls
    // this method again.
    const rundriver::OutputNames n = rundriver::deriveOutputNames(s(qrvpar), chosenKind() == 2);
    cfgeneralfiletext->setText(q(n.gen));
    cfstatevectorsfiletext->setText(q(n.ev));
    cfenergiesfiletext->setText(q(n.eng));
    // The cursor goes to the end so that a long path shows its file name and not its first
    // folders.
    for (QLineEdit* e : {cfgeneralfiletext, cfstatevectorsfiletext, cfenergiesfiletext}) e->end(false);
}

// Falls back to 0, the real crystal field, when no button is checked.
Int16 frmOptions::chosenKind() const {
    for (Int16 i = 0; i < 3; ++i)
        if (cfnatureoption[i]->isChecked()) return i;
    return 0;
}

void frmOptions::selectTab(int index) { tabs->setCurrentIndex(index); }

void frmOptions::setKind(Int16 kind) {
    // A kind outside 0 to 2 is ignored, which also protects the array index below.
    if (kind < 0 || kind > 2) return;
    cfnatureoption[kind]->setChecked(true);
    // setChecked does not emit clicked, so the output names are renewed by a direct call.
    cfnatureoption_Click();
}

// ---------------------------------------------------------------- check boxes and options

void frmOptions::cfgeneralfilecheck_Click() { cfgeneralfiletext->setEnabled(cfgeneralfilecheck->isChecked()); }
void frmOptions::cfenergiesfilecheck_Click() { cfenergiesfiletext->setEnabled(cfenergiesfilecheck->isChecked()); }
void frmOptions::cfstatevectorsfilecheck_Click() {
    const bool on = cfstatevectorsfilecheck->isChecked();
    cfstatevectorsfiletext->setEnabled(on);
    // The matrix option can be reached just while a statevector file is written.
    CheckprintHmatrix->setEnabled(on);
}
void frmOptions::storevectorsoption_Click() { cfstorevectorstext->setEnabled(storevectorsoption1->isChecked()); }
void frmOptions::cfnatureoption_Click() {
    // The output names depend on the kind, so they are derived again. Without an existing file
    // this stays silent, where genfilenames() would show a message.
    if (fileExists(cfinputfiletext->text())) genfilenames(cfinputfiletext->text());
}
// The Log Book's switch is taken by the command that starts: a running one logs as it started.
void frmOptions::logcalc_Click() {
    // The text is copied into the held function, which may run later, when this window and its
    // check box no longer exist.
    const std::string on = logcalc->isChecked() ? "1" : "0";
    holdSetting([on] { setLogging(on); });
}

namespace {
// This tests the range alone; settingsValid() adds the test that the text is a number at all.
bool minCoefficientValid(const QString& text) {
    const double v = vb::Val(text.toStdString());
    return v >= 0.0 && v <= 1.0;
}
bool vectorCountValid(const QString& text) { return vb::Val(text.toStdString()) >= 0.0; }
}  // namespace

void frmOptions::cfstatevectorsmintext_Change() {
    // The message does not change the text, so the user can go on typing. settingsValid() makes
    // the check that holds back a run.
    if (!minCoefficientValid(cfstatevectorsmintext->text()))
        platform::msgBox("Invalid value of min. statevector coefficient to store!!!", platform::Buttons::OK,
                         platform::Icon::None, "Error");
}

void frmOptions::cfstorevectorstext_Change() {
    if (!vectorCountValid(cfstorevectorstext->text()))
        platform::msgBox("Invalid no. of statevectors to store!!!", platform::Buttons::OK, platform::Icon::None,
                         "Error");
}

void frmOptions::NvectormaxText_Change() {
    // The count is worked out before holdInput is called and is captured by value, so the held
    // function does not touch the window later.
    holdInput([n = componentCount()](RunInputs& in) { in.componentCount = n; });
}

// Corrects the box as well as reading it: "25" becomes 20, "0" becomes 1, "3.7" becomes 3, and a
// text that is not a number becomes 3.
int frmOptions::componentCount() {
    const std::string t = s(NvectormaxText->text());
    if (!vb::IsNumeric(t)) {
        NvectormaxText->setText("3");
    } else {
        double v = vb::Val(t);
        if (v < 1) v = 1;
        if (v > 20) v = 20;
        const QString whole = QString::number(static_cast<long>(std::floor(v)));
        // setText emits textChanged and so enters this method again. Writing just when the text
        // differs ends that: the second pass finds the whole number already there.
        if (whole != NvectormaxText->text()) NvectormaxText->setText(whole);
    }
    // The box is read afresh, since by now it may hold the corrected value.
    return static_cast<int>(std::floor(vb::Val(s(NvectormaxText->text()))));
}

// The values a run is started with must be usable: a coefficient between 0 and 1, a whole
// number of vectors not below 0, a numeric shift.
bool frmOptions::settingsValid() {
    // Brings the component count into range and holds it again before the other values are looked
    // at.
    NvectormaxText_Change();
    const std::string minText = s(cfstatevectorsmintext->text());
    if (!vb::IsNumeric(minText) || !minCoefficientValid(cfstatevectorsmintext->text())) {
        platform::msgBox("Invalid value of min. statevector coefficient to store!!!", platform::Buttons::OK,
                         platform::Icon::None, "Error");
        return false;
    }
    // The number of vectors matters just for "Only the lowest"; with the other button its box is
    // disabled and not tested.
    if (storevectorsoption1->isChecked()) {
        const std::string n = s(cfstorevectorstext->text());
        const double v = vb::Val(n);
        // The upper limit is the largest Int16. So 12.5, -1 and 32768 are refused, while 0 passes
        // and means the whole list, as with the other button.
        if (!vb::IsNumeric(n) || v < 0 || v != std::floor(v) || v > 32767) {
            platform::msgBox("Invalid no. of statevectors to store!!!", platform::Buttons::OK,
                             platform::Icon::None, "Error");
            return false;
        }
    }
    return true;
}

// Collects the entries without testing them, so settingsValid() goes first. The run options are
// left for the caller to fill in.
RunRequest frmOptions::requestFromControls() const {
    RunRequest r;
    r.parfile = s(cfinputfiletext->text());
    r.eshift = vb::Val(s(cfsetgroundtext->text()));
    // "nul:" is the Windows null device and stands for an output not wanted. A checked box with an
    // empty name gives an empty path instead, which makes optionsCalculation() ask for one.
    r.genfile = cfgeneralfilecheck->isChecked() ? s(cfgeneralfiletext->text()) : "nul:";
    r.engfile = cfenergiesfilecheck->isChecked() ? s(cfenergiesfiletext->text()) : "nul:";
    r.evfile = cfstatevectorsfilecheck->isChecked() ? s(cfstatevectorsfiletext->text()) : "nul:";
    r.minvalue = s(cfstatevectorsmintext->text());
    // "0" stands for no limit; the energy table of the complex program reads it as the full list.
    r.nvectors = storevectorsoption0->isChecked() ? "0" : s(cfstorevectorstext->text());
    return r;
}

// ---------------------------------------------------------------- buttons

void frmOptions::cmdbrowseinput_Click() {
    const QString f = qtdialogs::dialogs().openFile(this, "File for Free-in and Crystal Field Parameters ",
                                                    qtdialogs::qtFilter("Par files|*.par|All files|*.*"),
                                                    cfinputfiletext->text());
    // An empty name means that the dialog was cancelled; names and preview stay.
    if (f.isEmpty()) return;
    genfilenames(f);
}

void frmOptions::Command1_Click() {
    const std::string path = s(cfinputfiletext->text());
    // The chosen file goes into the input window's tables; without a readable file the
    // window keeps what it shows (and its caption).
    if (fileExists(cfinputfiletext->text())) {
        // Unsaved tables are not thrown away: Cancel keeps them in the window.
        if (!inputlink::saveWhenEdited("loading another file")) return;
        inputlink::loadFile(path);
    }
    inputlink::show();
    // The path is read back from the input window, which may hold a file other than the one typed
    // here, and the names then follow it.
    const QString cur = q(inputlink::currentParameterFile());
    if (fileExists(cur)) {
        cfinputfiletext->setText(cur);
        const rundriver::OutputNames n = rundriver::deriveOutputNames(s(cur), false);
        cfgeneralfiletext->setText(q(n.gen));
        cfstatevectorsfiletext->setText(q(n.ev));
        cfenergiesfiletext->setText(q(n.eng));
    }
}

void frmOptions::cmdApply_Click() {
    // An existing file needs nothing further: Apply changes no setting and merely leads to Browse
    // when the file is missing.
    if (fileExists(cfinputfiletext->text())) return;
    platform::msgBox("Can't find the input parameter file - " + s(cfinputfiletext->text()));
    cmdbrowseinput_Click();
}

// Browse comes first, but the defaults are put back even if it is cancelled. The kind, the
// component count and the choice of how many vectors to store are left as they are.
void frmOptions::cmddefault_Click() {
    cmdbrowseinput_Click();
    cfsetgroundtext->setText(cfsetgroundtext->property("Tag").toString());
    cfstorevectorstext->setText(cfstorevectorstext->property("Tag").toString());
    cfstatevectorsmintext->setText(cfstatevectorsmintext->property("Tag").toString());
    cfgeneralfilecheck->setChecked(true);
    cfenergiesfilecheck->setChecked(true);
    cfstatevectorsfilecheck->setChecked(false);
    // The handlers are called directly because setChecked does not emit clicked; they bring the
    // enabled states of the name boxes and of the matrix option into line.
    cfgeneralfilecheck_Click();
    cfenergiesfilecheck_Click();
    cfstatevectorsfilecheck_Click();
}

void frmOptions::cmdOK_Click() { unload(); }
void frmOptions::cmdCancel_Click() { unload(); }

void frmOptions::cmdrun_Click() {
    if (tabs->currentIndex() != 0) {
        // batchjobs() enters runCommand itself, so it is called outside the one below.
        batchjobs(chosenKind());
        return;
    }
    runCommand([this](const RunPublisher& publish) {
        // The run reads the file and not the preview, so edits are saved first. A save under a new
        // name puts that name into the input box, where the run then finds it.
        if (parRichTextBox1Tag == "Edit") form2save_click();
        // optionsRunOnce() and not optionsrun() is used here, since the latter would enter
        // runCommand a second time.
        return optionsRunOnce(publish, chosenKind());
    });
}

// The menu entry decides the kind, whatever radio button is checked; the current tab decides
// between a single run and the batch.
void frmOptions::runMenuEntry(Int16 kind) {
    if (tabs->currentIndex() == 0)
        optionsrun(kind);
    else
        batchjobs(kind);
}

void frmOptions::mnurunrealcf_Click() { runMenuEntry(0); }
void frmOptions::mnucomplexCF_Click() { runMenuEntry(1); }
void frmOptions::mnurunfreeion_Click() { runMenuEntry(2); }

// ---------------------------------------------------------------- menus

void frmOptions::form2open_Click() {
    if (tabs->currentIndex() == 0)
        cmdbrowseinput_Click();
    else
        Commandbjfiledialog_Click();
}

// On the first tab this saves the preview as a parameter file, on the other the grid as a batch
// list.
void frmOptions::form2save_click() {
    if (tabs->currentIndex() == 0) {
        // The extensions stand in the order of the dialog's filters, the empty one belonging to
        // "All files".
        const QString f = qtdialogs::nameForChosenFilter(
            qtdialogs::dialogs().saveFile(this, "File Name to Save Input Parameters",
                                          qtdialogs::qtFilter("Parameters (*.par)|*.par|All files|*.*"),
                                          cfinputfiletext->text()),
            {".par", ""});
        if (f.isEmpty()) return;
        // The one atomic writer: a failed write leaves the old file and says why.
        QString text = parRichTextBox1->toPlainText();
        // toPlainText gives bare line feeds, while the file gets CR LF; genfilenames() undoes this
        // when it reads the file back.
        text.replace("\n", "\r\n");
        const std::string err = platform::writeFileAtomically(s(f), text.toLocal8Bit().toStdString());
        if (!err.empty()) {
            platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "File Name to Save Input Parameters");
            return;
        }
        parRichTextBox1Tag = "Save";
        // Reading the saved file again moves the input box, the preview and the output names to
        // the new name together.
        genfilenames(f);
        return;
    }
    const QString f = qtdialogs::nameForChosenFilter(
        qtdialogs::dialogs().saveFile(this, "Save List of Parameters files",
                                      qtdialogs::qtFilter("Batch jobs|*.txt|All files|*.*"), ""),
        {".txt", ""});
    if (f.isEmpty()) return;
    QString err;
    if (!saveBatchList(f, &err)) platform::msgBox(s(err));
}

// Close hides the window and keeps its entries for the next showing, whereas OK and Cancel unload
// it.
void frmOptions::form2close_Click() { hide(); }

void frmOptions::mnueditIP_Click() {
    // A checkable action has already changed its state when its slot runs, so isChecked() is the
    // new one.
    parRichTextBox1->setReadOnly(!mnueditIP->isChecked());
}

void frmOptions::parRichTextBox1_Change() {
    if (!loadingPreview_) parRichTextBox1Tag = "Edit";
}

void frmOptions::mnuhelpmanual_Click() {
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mnuhelpmanual_Click();
}

void frmOptions::mnuhelpwin_Click() { shell::showHelp(shell::kHelpOptions); }

// ---------------------------------------------------------------- single run

void frmOptions::openOutputs(const RunRequest& r) {
    // Outputs without content are passed over, so an output that was switched off opens no
    // document.
    for (const std::string* p : {&r.genfile, &r.evfile, &r.engfile})
        if (rundriver::fileHasContent(*p)) LoadNewDoc(*p);
}

// Entry for the Run menu: wraps a single run in runCommand, which supplies the publisher.
RunStatus frmOptions::optionsrun(Int16 ntype) {
    return runCommand([&](const RunPublisher& publish) { return optionsRunOnce(publish, ntype); });
}

// Reports the outcome in the status bar for whatever way the calculation ended, early returns
// included. It must be called from inside runCommand, as it needs the publisher.
RunStatus frmOptions::optionsRunOnce(const RunPublisher& publish, Int16 ntype) {
    const RunStatus st = optionsCalculation(publish, ntype);
    runStatusText(rundriver::failureStatusText(st));
    return st;
}

// Checks and questions come in a fixed order: the file, the settings, unsaved edits, missing
// output names, the truncation warning. Only then is the window hidden and the run started, so a
// refusal up to that point leaves the window on the screen.
RunStatus frmOptions::optionsCalculation(const RunPublisher& publish, Int16 ntype) {
    if (!fileExists(cfinputfiletext->text())) {
        platform::msgBox("Can't find input parameters file!", platform::Buttons::OK, platform::Icon::None, "Error");
        return RunStatus::Failed;
    }
    if (!settingsValid()) return RunStatus::Failed;
    // The input window's own file with unsaved edits in the window: asked as every run of it is.
    if (inputlink::exists() && inputlink::hasUnsavedEdits()) {
        const QFileInfo named(cfinputfiletext->text());
        const QFileInfo inInput(q(inputlink::currentParameterFile()));
        // Canonical paths are compared so that two spellings of one file, such as a relative path
        // or a link, count as the same.
        if (named.canonicalFilePath() == inInput.canonicalFilePath()) {
            if (!inputlink::saveWhenEdited("the run")) return RunStatus::Cancelled;
            // Saving may have given the tables another file name, so the path is asked for again
            // and the run follows it.
            const QString now = q(inputlink::currentParameterFile());
            if (QFileInfo(now).canonicalFilePath() != named.canonicalFilePath()) genfilenames(now);   // saved as
        }
    }
    RunStatus status = RunStatus::Failed;
    try {
        // The controls are read after the save question, which may have changed the names in them.
        RunRequest r = requestFromControls();
        // A chosen output without a name is asked for here; Cancel cancels the run.
        struct Output { std::string* path; const char* prompt; };
        // The entries point into r, so an answer lands directly in the request while the window's
        // boxes keep their text.
        const Output outputs[] = {{&r.genfile, "General output to "},
                                  {&r.evfile, "Store up eigenvectors and energies in "},
                                  {&r.engfile, "Store up sorted Eigen energies in "}};
        for (const Output& o : outputs) {
            // An unchecked output already holds "nul:" and is therefore not asked for.
            if (!vb::Trim(*o.path).empty()) continue;
            const auto a = platform::inputBox(o.prompt, "Input Dialog Box", "");
            if (!a || vb::Trim(*a).empty()) return RunStatus::Cancelled;
            *o.path = vb::Trim(*a);
        }
        // The last question before the run shows anything: declined, the window stays as it is.
        if (ntype == 2 && inputlink::exists() && inputlink::truncationMode()) {
            const platform::Answer a = platform::msgBox(
                "Truncation of LS basis will lead to very inaccurate free-ion calculations. Do you really want "
                "to carry out this free-ion calculations with truncation of LS basis?",
                platform::Buttons::YesNoCancel, platform::Icon::None, "Probably wrong CF fit");
            if (a != platform::Answer::Yes) return RunStatus::Cancelled;
        }
        runStatusText(startText(ntype));
        hide();
        showLogBook();
        busyCursor(true);
        // Filled in here because requestFromControls() leaves the options open.
        r.runoptions = rundriver::buildRunOptions(kindOf(ntype), Checkactualshell->isChecked(),
                                                  CheckprintHmatrix->isChecked());
        // The calculation works on the CalcRun handed in by publish, and r is captured by
        // reference, so r must stay alive until publish returns.
        status = publish(runmode::plain(static_cast<int>(kindOf(ntype))),
                         [&](CalcRun& run) { return rundriver::startCalculation(run, kindOf(ntype), r); });
        // The cursor is restored before the main window comes forward; the call at the end covers
        // the path through the exception handler and does nothing if the cursor is already normal.
        busyCursor(false);
        if (QWidget* m = windowaccess::mainWidget()) {
            m->show();
            m->setFocus();
        }
        // A run that did not complete opens nothing: what is on disk may be stale.
        if (status == RunStatus::Completed) openOutputs(r);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running Spectroscopic package - Options Run");
        status = RunStatus::Failed;
    }
    busyCursor(false);
    return status;
}

// ---------------------------------------------------------------- batch runs

std::vector<std::string> frmOptions::batchListFields(const std::string& line) {
    // Splits at comma, tab or a zero character. The line "a.par",,c.gen gives a.par, an empty
    // field and c.gen. Empty fields at the end are dropped while more than four remain.
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ')) ++i;
        std::string field;
        if (i < n && line[i] == '"') {
            // Inside quotes separators belong to the field. Without a closing quote the field runs
            // to the end of the line.
            std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) close = n;
            field = line.substr(i + 1, close - i - 1);
            i = close + 1;
            while (i < n && line[i] != ',' && line[i] != '\t' && line[i] != '\0') ++i;
        } else {
            // An unquoted field ends before the next separator and loses trailing blanks and
            // carriage returns; a quoted one is kept as written.
            std::size_t end = i;
            while (end < n && line[end] != ',' && line[end] != '\t' && line[end] != '\0') ++end;
            field = line.substr(i, end - i);
            while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.pop_back();
            i = end;
        }
        out.push_back(field);
        // Stepping over the separator ends the loop if nothing follows it, so "a," gives one field
        // and not two.
        if (i < n) ++i;  // the separator
        else break;
    }
    while (!out.empty() && out.back().empty() && out.size() > 4) out.pop_back();
    return out;
}

std::string frmOptions::baseFolderOf(const std::string& tag) {
    // Cuts after the last separator of either style: "jobs/list.txt" gives "jobs/", and "jobs/"
    // stays. A name without a separator is taken as a folder and gets a slash.
    const std::size_t sep = tag.find_last_of("/\\");
    if (sep == std::string::npos) return tag + "/";
    return tag.substr(0, sep + 1);
}

// The lines are parsed completely before the grid is touched, so an unreadable file or one with no
// filled lines returns false and leaves the rows as they were.
bool frmOptions::loadBatchList(const QString& path) {
    std::string bytes;
    if (const std::string problem = core::readInputFile(s(path), "batch job list", core::kMaxSmallInputBytes, bytes);
        !problem.empty()) {
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, "Batch jobs");
        return false;
    }
    std::istringstream in(bytes);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // The bytes are read without line-end conversion, so the CR of a CR LF pair is still
        // there. Cutting it here lets a blank line be recognised as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        rows.push_back(batchListFields(line));
    }
    if (rows.empty()) return false;
    bjFlexGrid1->clearContents();
    bjFlexGrid1->setRowCount(static_cast<int>(rows.size()));
    // Short rows are filled up with empty cells, and fields after the fourth are not shown.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 4; ++c)
            bjFlexGrid1->setItem(r, c, new QTableWidgetItem(c < static_cast<int>(rows[r].size())
                                                                ? q(rows[r][c]) : QString()));
    return true;
}

bool frmOptions::saveBatchList(const QString& path, QString* error) {
    std::ostringstream out;
    for (int r = 0; r < bjFlexGrid1->rowCount(); ++r) {
        auto cell = [&](int c) {
            // A cell that was not filled in yet has no item, so the null pointer is read as empty
            // text.
            const QTableWidgetItem* it = bjFlexGrid1->item(r, c);
            return it ? it->text().toStdString() : std::string();
        };
        // A row without a parameter file is left out of the saved list, even if its output cells
        // are filled.
        if (cell(0).empty()) continue;
        // The quotes let names containing commas come back whole through batchListFields().
        out << '"' << cell(0) << "\",\"" << cell(1) << "\",\"" << cell(2) << "\",\"" << cell(3) << "\"\r\n";
    }
    const std::string err = platform::writeFileAtomically(path.toStdString(), out.str());
    if (err.empty()) return true;
    // The caller may pass a null pointer when it does not want the reason.
    if (error) *error = q(err);
    return false;
}

void frmOptions::Commandbjfiledialog_Click() {
    const QString title = "Select a list or multiple *.par files for processing...";
    const QString filter = qtdialogs::qtFilter("Parameters (*.par)|*.par|Batch list(*.txt)|*.txt|ALL|*.*");
    // One entry is a full path; with several, the first is the folder and the rest are bare file
    // names. Both branches below must produce this form.
    QStringList chosen;
    if (dynamic_cast<qtdialogs::ScriptedDialogs*>(&qtdialogs::dialogs())) {
        // A scripted answer lists several files as the dialog does: folder, then names.
        const QString a = qtdialogs::dialogs().openFile(this, title, filter, QString());
        if (a.isEmpty()) return;
        const StrArray f = splitFields(a.toStdString());
        for (const std::string& x : f) chosen << q(x);
    } else {
        const QStringList files = qtdialogs::dialogs().openFiles(this, title, filter, QString());
        if (files.isEmpty()) return;
        if (files.size() == 1) {
            chosen << files.front();
        } else {
            // The folder of the first file stands for the whole selection, since the dialog picks
            // files from one folder.
            chosen << QFileInfo(files.front()).absolutePath();
            for (const QString& f : files) chosen << QFileInfo(f).fileName();
        }
    }
    if (chosen.isEmpty()) return;
    // Columns are input, energies, general output, statevectors, as in the headings and in
    // batchCalculations(). For a.par the row becomes a.par, a.eng, a.gen, a.ev.
    auto fillRow = [&](int row, const QString& name) {
        const std::string n = s(name);
        bjFlexGrid1->setItem(row, 0, new QTableWidgetItem(name));
        bjFlexGrid1->setItem(row, 1, new QTableWidgetItem(q(rundriver::replaceParExtension(n, ".eng"))));
        bjFlexGrid1->setItem(row, 2, new QTableWidgetItem(q(rundriver::replaceParExtension(n, ".gen"))));
        bjFlexGrid1->setItem(row, 3, new QTableWidgetItem(q(rundriver::replaceParExtension(n, ".ev"))));
    };
    if (chosen.size() == 1) {
        const QString path = chosen.front();
        // The tag keeps the full path; baseFolderOf() later cuts it down to the folder that the
        // names in the grid are relative to.
        batchTag_ = path;
        batchjobsfiletext->setText(path);
        if (path.contains(".txt")) {
            loadBatchList(path);
        } else {
            bjFlexGrid1->clearContents();
            bjFlexGrid1->setRowCount(1);
            fillRow(0, QFileInfo(path).fileName());
        }
        return;
    }
    QString folder = chosen.front();
    // The closing slash is needed by baseFolderOf(): "jobs/set" would be cut to "jobs/", whereas
    // "jobs/set/" is kept whole.
    if (!folder.endsWith('/') && !folder.endsWith('\\')) folder += '/';
    batchTag_ = folder;
    batchjobsfiletext->setText(folder);
    bjFlexGrid1->clearContents();
    // One row fewer than entries, because the first entry is the folder.
    bjFlexGrid1->setRowCount(static_cast<int>(chosen.size() - 1));
    for (int i = 1; i < chosen.size(); ++i) fillRow(i - 1, chosen[i]);
}

void frmOptions::mnubjaddrow_Click() {
    const int r = bjFlexGrid1->currentRow();
    // The row goes below the current one, or to the end when no row is current.
    bjFlexGrid1->insertRow(r < 0 ? bjFlexGrid1->rowCount() : r + 1);
}

void frmOptions::mnubjaddrows_Click() {
    auto a = platform::inputBox("Give number of data rows to add:", "Batch job files", "1");
    const auto v = core::boxNumber(a);
    // No value means that no usable number was given, and the grid stays as it is.
    if (!v) return;
    // Rounded to the nearest whole number, so 2.6 adds three rows; zero or a negative number adds
    // none.
    const long n = std::lround(*v);
    const int r = bjFlexGrid1->currentRow();
    for (long i = 0; i < n; ++i) bjFlexGrid1->insertRow(r < 0 ? bjFlexGrid1->rowCount() : r + 1);
}

void frmOptions::mnubjdeleterow_Click() {
    const int r = bjFlexGrid1->currentRow();
    if (r >= 0) bjFlexGrid1->removeRow(r);
}

void frmOptions::mnubjdeleterows_Click() {
    const int r = bjFlexGrid1->currentRow();
    if (r < 0) return;
    // Removing from the bottom up keeps the numbers of the rows still to be removed valid.
    for (int i = bjFlexGrid1->rowCount() - 1; i >= r; --i) bjFlexGrid1->removeRow(i);
}

RunStatus frmOptions::batchjobs(Int16 ntype) {
    return runCommand([&](const RunPublisher& publish) { return batchCalculations(publish, ntype); });
}

// Runs the rows one after another within one command. A row whose file is missing is logged and
// skipped; a calculation that does not complete, or throws, makes the overall result Failed, but
// later rows still run.
RunStatus frmOptions::batchCalculations(const RunPublisher& publish, Int16 ntype) {
    // Cells are trimmed, and a cell without an item counts as empty.
    auto cell = [&](int r, int c) {
        const QTableWidgetItem* it = bjFlexGrid1->item(r, c);
        return it ? it->text().trimmed().toStdString() : std::string();
    };
    bool anyRow = false;
    for (int r = 0; r < bjFlexGrid1->rowCount(); ++r)
        for (int c = 0; c < 4; ++c) anyRow = anyRow || !cell(r, c).empty();
    // A grid with nothing in it ends here, before a log line is written or a window is shown.
    if (!anyRow) return RunStatus::Failed;
    if (!settingsValid()) return RunStatus::Failed;

    RunStatus overall = RunStatus::Completed;
    const std::string base = baseFolderOf(s(batchTag_));
    const std::string kind = kKindCaptions[chosenKind()];
    try {
        // Every name is taken below the base folder explicitly; the current folder stays,
        // so that the tables in RME/ are still found.
        setLogging(logcalc->isChecked() ? "1" : "0");
        linePRINT2("Calculations of " + kind + " started on " + core::dateText());
        showLogBook();
        for (int r = 0; r < bjFlexGrid1->rowCount(); ++r) {
            // The inner handler belongs to one row, so an exception there is reported and the loop
            // goes on; the outer one would end the batch.
            try {
                RunRequest req;
                req.parfile = base + cell(r, 0);
                if (cell(r, 0).empty() || !fileExists(q(req.parfile))) {
                    linePRINT("Can't find input parameters file from " + core::shownPath(req.parfile));
                    continue;
                }
                // Shift, smallest coefficient and vector count come from the window and so apply
                // to each row alike; just the file names are taken from the grid.
                req.eshift = vb::Val(s(cfsetgroundtext->text()));
                // For the general and statevector files an empty cell means no output, the same as
                // a nul name; other names go below the base folder.
                auto out = [&](int c) {
                    const std::string v = cell(r, c);
                    return (v.empty() || rundriver::isNul(v)) ? std::string("nul:") : base + v;
                };
                req.genfile = out(2);
                req.evfile = out(3);
                const std::string e = cell(r, 1);
                // Energies differ from the other outputs: an empty cell still writes a file beside
                // the input, x.par giving x.eng. To have none, the cell must hold the nul name.
                req.engfile = e.empty() ? rundriver::replaceParExtension(req.parfile, ".eng")
                                        : (rundriver::isNul(e) ? std::string("nul:") : base + e);
                req.minvalue = s(cfstatevectorsmintext->text());
                req.nvectors = storevectorsoption0->isChecked() ? "0" : s(cfstorevectorstext->text());
                hide();
                linePRINT2(req.parfile);
                showLogBook();
                busyCursor(true);
                // The matrix option is passed as false, so its check box has no effect on a batch.
                req.runoptions = rundriver::buildRunOptions(kindOf(ntype), Checkactualshell->isChecked(), false);
                // Each row has its own publish call. A result other than Completed, a cancelled
                // one included, marks the batch as failed.
                if (publish(runmode::plain(static_cast<int>(kindOf(ntype))),
                            [&](CalcRun& run) { return rundriver::startCalculation(run, kindOf(ntype), req); }) !=
                    RunStatus::Completed)
                    overall = RunStatus::Failed;
                busyCursor(false);
            } catch (const std::exception& ex) {
                // The waiting cursor goes before the message box opens, so that it does not lie
                // over the question.
                busyCursor(false);
                platform::msgBox(failureText(ex), platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Error in running batch jobs");
                overall = RunStatus::Failed;
            }
        }
    } catch (const std::exception& ex) {
        platform::msgBox(failureText(ex), platform::Buttons::OK, platform::Icon::Exclamation, "Error in running batch jobs");
        overall = RunStatus::Failed;
    }
    busyCursor(false);
    // Logging is turned on again whatever the check box says, and before the closing line is
    // written.
    setLogging("1");
    linePRINT2("Calculations of " + kind + " completed on " + core::dateText());
    runStatusText(rundriver::failureStatusText(overall));
    return overall;
}

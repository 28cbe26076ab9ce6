// smform.cpp - the superposition-model window: controls, menus, life cycle, key editing,
// the table commands, generation, estimation, Return, lattice coordinates, the neighbour
// listing, the turns of the ligands and the data files.
#include "supmodel/qt/smform.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <cmath>

#include "core/clocktext.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "input/cfinputform.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/teardown.h"
#include "platform/qt/typedcell.h"
#include "platform/qt/windowplacement.h"
#include "platform/vbtext.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "supmodel/gratio.h"
#include "supmodel/lattice.h"
#include "supmodel/smdatafile.h"
#include "windows/toolcommands.h"
#include "windows/windowaccess.h"

namespace {
// Runs the superposition-model window: tables of ligands, intrinsic parameters and crystal-field
// terms, on which the model calculation works. The widgets hold what the user sees and data_ is a
// copy of it; a command typically calls takeData, works on data_ and calls showData. State words
// steer the commands: tag_ tells whether there are edits to save, cubicTag_ whether the cubic list
// is shown, latticeTag_ whether the ligand table holds lattice or polar coordinates. instance()
// keeps one window at a time; closing deletes it, while gLattice carries the lattice description
// to the next one.
QPointer<smform> gInstance;
// The lattice description lives as long as the program (the window may be unloaded).
supmodel::LatticeState gLattice;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

const char* kTitle = "Superposition Model for Crystal Field Parameters";
const char* kPolarTip = "Get ligand positions (in polar coordinates) from their lattice coordinates";
const char* kLatticeTip = "Convert the present lattice coordinates of ligand to polar coordinates";
const char* kSmFilter = "SM data files|*.txt|All files|*.*";

// Twips to pixels (15 twips a pixel).
int px(int twips) { return twips / 15; }

// The bytes of a file through the one bounded read; `problem` says why none were read.
std::string readWhole(const std::string& path, std::string& problem) {
    std::string bytes;
    problem = core::readInputFile(path, "file", core::kMaxSmallInputBytes, bytes);
    return bytes;
}

// Text2 holds line feeds; the file holds CR LF.
std::string toFileBreaks(const QString& t) {
    std::string out;
    for (QChar c : t) {
        if (c == '\n') out += "\r\n";
        else out += QString(c).toStdString();
    }
    return out;
}
QString fromFileBreaks(const std::string& t) {
    return q(vb::lineFeedEnds(t));
}

// Gives every row exactly cols cells: short rows get empty cells at the end, long ones lose what
// is beyond. Code that indexes g[r][c] directly relies on this having been done.
void normalise(input::TextTable& t, std::size_t cols) {
    for (auto& r : t) r.resize(cols);
}

// Real mode drops the imaginary column; complex mode adds it with its header.
void setComplexMode(supmodel::SmTables& t, bool on) {
    // Cutting the rows to four columns throws the imaginary values away, so switching back to
    // complex gives an empty fifth column and not the old numbers. The header of that column
    // follows t.stevens, which must therefore be up to date before the call.
    t.complex = on;
    normalise(t.grid1, on ? 5 : 4);
    if (on && !t.grid1.empty()) t.grid1[0][4] = t.stevens ? "Skq<r^k>" : "Im Bkq";
}
}  // namespace

smform* smform::instance() {
    if (!gInstance) {
        // gInstance is a QPointer, which turns null by itself when the window is deleted. The next
        // call then builds a new window and runs Form_Load once on it; later calls return the same
        // one with its contents kept.
        gInstance = new smform;
        gInstance->Form_Load();
    }
    return gInstance;
}

bool smform::exists() { return !gInstance.isNull(); }

smform::smform(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_QuitOnClose, false);
    // The constructor takes the kept description and the destructor stores it back, so lattice
    // constants typed in one window are proposed again in the next.
    data_.lattice = gLattice;
    buildControls();
    buildMenus();
}

smform::~smform() {
    teardown::detachChildSignals(this);
    gLattice = data_.lattice;
}

// ---------------------------------------------------------------------- building

void smform::buildControls() {
    QFont f = font();
    f.setPointSizeF(8);
    setFont(f);
    auto* c = new QWidget(this);
    setCentralWidget(c);
    // Positions and sizes below are in twips and are divided by 15 with the fraction dropped: a
    // width of 2295 becomes 153 pixels, a height of 492 becomes 32.
    auto place = [](QWidget* w, int l, int t, int wd, int h) { w->setGeometry(px(l), px(t), px(wd), px(h)); };
    auto label = [&](const char* caption, int l, int t, int wd, int h, const char* tip = nullptr) {
        auto* x = new QLabel(caption, c);
        place(x, l, t, wd, h);
        if (tip) x->setToolTip(tip);
        return x;
    };
    auto button = [&](const char* caption, int l, int t, int wd, int h, const char* tip = nullptr) {
        auto* b = new QPushButton(caption, c);
        place(b, l, t, wd, h);
        if (tip) b->setToolTip(tip);
        return b;
    };
    auto* l1 = label("&Ion name and crystal:", 120, 120, 2295, 255);
    Text1 = new QLineEdit(c);
    place(Text1, 2520, 120, 5775, 285);
    Text1->setToolTip("Chemical symbol of the ion and its charge value and the host crystal");
    l1->setBuddy(Text1);
    auto* l3 = label("Syste&m features:", 120, 480, 2295, 255);
    Text3 = new QLineEdit(c);
    place(Text3, 2520, 480, 5775, 285);
    l3->setBuddy(Text3);
    auto* l2 = label("Reference &Source:", 120, 840, 2295, 255);
    Text2 = new QPlainTextEdit(c);
    place(Text2, 2520, 840, 5775, 480);
    Text2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l2->setBuddy(Text2);
    label("No. of ligands:", 120, 1440, 1335, 255);
    nligand = new QLineEdit("1", c);
    nligand->setAlignment(Qt::AlignCenter);
    place(nligand, 1440, 1440, 492, 288);
    cfconventions = new QCheckBox("Stevens convention", c);
    cfconventions->setToolTip("Check to use Stevens' Convention of crystal field parameters");
    place(cfconventions, 2040, 1320, 2055, 492);
    label("SM Parameters", 4200, 1350, 1695, 255,
          "Superposition Model intrinsic parameters Bk and power-law exponents tk");
    Estimatesmp_cmd = button("Estimate Parameters", 6000, 1320, 2295, 375,
                             "Estimate values of SM parameters by matching with empirical rotational invariants");
    Grid3 = new FlexGrid(c);
    place(Grid3, 4185, 1665, 4065, 1140);
    Grid3->setToolTip("SM intrinsic parameters Bk should be given in Wybourne's convention");
    label("Ligand Positions", 120, 1800, 1935, 255,
          "Positions of ligands in polar coordinates with origin located at the open-shell ion");
    fromlatticecmd = button("Lattice Coordinates", 2040, 1800, 1935, 375, kPolarTip);
    Grid2 = new FlexGrid(c);
    place(Grid2, 105, 2160, 3855, 3480);
    Label12 = label("Crystal Field &Parameters  Bkq for:-", 4230, 2835, 3975, 255);
    Option1[0] = new QRadioButton("All  ligands", c);
    Option1[0]->setToolTip("Default choice");
    place(Option1[0], 4275, 3150, 1320, 240);
    Option1[1] = new QRadioButton("Ligands #", c);
    Option1[1]->setToolTip("for selected ligands' contribution");
    place(Option1[1], 5760, 3150, 1212, 252);
    Option1[0]->setChecked(true);
    ligandslist = new QLineEdit("1", c);
    ligandslist->setToolTip("Give ligand position nos., e.g. 1  2  5  7");
    place(ligandslist, 7110, 3105, 1065, 288);
    cubiccf = button("C&ubic CF", 4200, 3465, 1935, 300, "Impose cubic symmetry restriction on the CF parameters");
    complexcf = button("C&omplex CF", 6225, 3465, 1935, 300,
                       "Add/Remove a column for the complex crystal field parameters");
    Grid1 = new FlexGrid(c);
    place(Grid1, 4125, 3825, 4185, 2175);
    Grid1->setToolTip("Table of Crystal Field Parameters");
    Label12->setBuddy(Grid1);
    Label7 = label("Reference distance Ro:", 135, 5760, 2775, 255);
    refdistance = new QLineEdit(c);
    refdistance->setToolTip("Double click this to give the average ligand distance");
    place(refdistance, 3000, 5760, 984, 288);
    addbkq = button("&Add a Bkq", 240, 6165, 1212, 375, "Add a row of entry in the table of crystal field parameters");
    deletebkq = button("&Delete a Bkq", 1755, 6120, 1212, 375,
                       "Delete a row (in focus) of entry in the table of crystal field parameters");
    newentry = button("&New", 3240, 6120, 852, 375, "Set a blank form for entering new parameters");
    save = button("Sa&ve", 4230, 6120, 852, 375, "Save the parameters of this form in a file");
    exitButton = button("&Return", 5175, 6120, 852, 375, "Hide this form while the parameters will be preserved");
    cmdclose = button("&Close", 6165, 6120, 852, 372);
    cmdRun = button("Genera&te", 7110, 6120, 1092, 372,
                    "Find energies and statevectors for the file containing the present parameters");
    // The controls are placed by hand without a layout, so the size is fixed to cover the lowest
    // row of buttons, 6120 + 375 twips, with 240 to spare.
    c->setFixedSize(px(8445), px(6120 + 375 + 240));
    Grid3->setRows(4);
    Grid3->setFixedHeight(Grid3->heightForRows(4));   // four times its row height
    Grid3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A typed cell is judged when it is left, by the rule of its field in the data file.
    // (Column 0 of the crystal-field and ligand tables numbers the rows: no field of the file.)
    new TypedCellJudge(
        Grid1, this,
        [](int, int c, const QString& t) {
            return c >= 1 ? supmodel::smCellProblem(s(t), supmodel::kSmCfLineForm) : std::string();
        },
        "Invalid value");
    new TypedCellJudge(
        Grid2, this,
        [this](int, int c, const QString& t) {
            if (c < 1) return std::string();
            // latticeTag_ is read when the cell is judged, not when the judge is set up, so the
            // same column is held to the lattice rule or to the data-file rule according to what
            // the table holds at that moment.
            return latticeTag_ == QLatin1String("1") ? core::numberCellProblem(s(t), "[x] [y] [z]", core::kSingleMax)
                                                     : supmodel::smCellProblem(s(t), supmodel::kSmLigandLineForm);
        },
        "Invalid value");
    new TypedCellJudge(
        Grid3, this, [](int, int, const QString& t) { return supmodel::smCellProblem(s(t), supmodel::kSmIntrinsicLineForm); },
        "Invalid value");
    for (FlexGrid* g : {Grid1, Grid2, Grid3}) {
        g->setFixedRows(1);
        g->setFixedCols(1);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(g, &FlexGrid::KeyPress, this, [this, g](int code) { gridKey(g, code); });
        connect(g, &FlexGrid::TextTyped, this, [this, g](const QString& t) { gridText(g, t); });
        // A paste, Cut or Clear marks the window edited as typing the cells does.
        connect(g, &FlexGrid::CellsWritten, this, &smform::markEdit);
    }
    connect(Grid3, &FlexGrid::DblClick, this, &smform::initialgridsmp);
    // The signal is clicked and not toggled: showData sets this box from code, and setChecked does
    // not emit clicked, so showing loaded data does not run the conversion on them.
    connect(cfconventions, &QCheckBox::clicked, this, &smform::cfconventions_Click);
    connect(Estimatesmp_cmd, &QPushButton::clicked, this, &smform::Estimatesmp_cmd_Click);
    connect(fromlatticecmd, &QPushButton::clicked, this, &smform::fromlatticecmd_Click);
    connect(cubiccf, &QPushButton::clicked, this, &smform::cubiccf_Click);
    connect(complexcf, &QPushButton::clicked, this, &smform::form2complexcf_Click);
    connect(addbkq, &QPushButton::clicked, this, &smform::addBkq_click);
    connect(deletebkq, &QPushButton::clicked, this, &smform::deletebkq_Click);
    connect(newentry, &QPushButton::clicked, this, &smform::newentry_Click);
    connect(save, &QPushButton::clicked, this, [this] { form2savetext_click(); });
    connect(exitButton, &QPushButton::clicked, this, &smform::exit_Click);
    connect(cmdclose, &QPushButton::clicked, this, &smform::exit_Click);
    connect(cmdRun, &QPushButton::clicked, this, &smform::cmdRun_Click);
    // editingFinished comes with Enter as well as with loss of focus, so either one brings the
    // ligand table to the typed number of rows.
    connect(nligand, &QLineEdit::editingFinished, this, &smform::nligand_LostFocus);
    // QLineEdit has no double-click signal, so the two boxes are watched through eventFilter.
    nligand->installEventFilter(this);
    refdistance->installEventFilter(this);
    for (QLineEdit* e : {Text1, Text3}) connect(e, &QLineEdit::textChanged, this, &smform::markEdit);
    connect(Text2, &QPlainTextEdit::textChanged, this, &smform::markEdit);
    // Enter in a one-line box saves (the default button); Esc is the New button.
    for (QLineEdit* e : {Text1, Text3, nligand, ligandslist, refdistance})
        connect(e, &QLineEdit::returnPressed, this, [this] { form2savetext_click(); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &smform::newentry_Click);
}

void smform::buildMenus() {
    QMenuBar* mb = menuBar();
    auto act = [this](QMenu* m, const char* caption, auto slot) {
        QAction* a = m->addAction(caption);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = mb->addMenu("&File");
    act(file, "&Load File", &smform::form2loadfile_Click)->setObjectName("form2loadfile");
    act(file, "&Get ligand coordinates", &smform::mnugetligandcoordinates_Click)->setObjectName("mnugetligandcoordinates");
    act(file, "&Save Form", [this] { form2savetext_click(); })->setObjectName("form2savetext");
    file->addSeparator();
    QAction* ret = act(file, "&Return", &smform::mnureturn_Click);
    ret->setObjectName("mnureturn");

    QMenu* gen = mb->addMenu("&Generate");
    act(gen, "&All ligands' contribution", &smform::mnugenerateall_Click)->setObjectName("mnugenerateall");
    act(gen, "&Selected ligands' contribution", &smform::mnugenerateselected_Click)->setObjectName("mnugenerateselected");
    gen->addSeparator();
    mnurotatepositions = act(gen, "Rotate Ionic &Positions", &smform::mnurotatepositions_Click);
    mnurotatepositions->setObjectName("mnurotatepositions");
    mnurotate = act(gen, "&Rotate coordinates", &smform::mnurotate_Click);
    mnurotate->setObjectName("mnurotate");

    QMenu* op = mb->addMenu("&Options");
    form2complexcf = op->addAction("&Complex Crystal Field");
    form2complexcf->setObjectName("form2complexcf");
    form2complexcf->setCheckable(true);
    // The command toggles the mark itself (it is also called from code).
    connect(form2complexcf, &QAction::triggered, this, [this](bool now) {
        // Qt has flipped the mark before this runs. Flipping it back lets form2complexcf_Click
        // read the old state in takeData and invert it once; otherwise it would invert the new
        // state and the command would leave the mode as it was.
        form2complexcf->setChecked(!now);
        form2complexcf_Click();
    });
    act(op, "&Default Parameters", &smform::mnuoptionsdefaultp_Click)->setObjectName("mnuoptionsdefaultp");

    // The common commands of the tool windows.
    using namespace toolwindows;
    ToolWindowSettings s;
    s.fileMenu = file;
    s.fileBefore = ret;
    s.optionsMenu = op;
    s.newItem = s.showFiles = s.printSubmenu = s.printImage = s.printerSetup = s.reset = s.exit = true;
    s.copy = s.clear = s.cut = s.paste = true;
    s.fonts = s.colours = true;
    s.helpManual = s.helpWindow = s.about = true;
    s.printCaption = "&Print";
    s.imageCaption = "Present &Form";
    s.textCaption = "&Text";
    s.helpContext = shell::kHelpSupModel;
    s.fontAsk = kTextBox | kGrid;
    for (QLineEdit* e : {Text1, Text3, nligand, ligandslist, refdistance}) s.fontNamed.push_back({e, true});
    for (FlexGrid* g : {Grid1, Grid2, Grid3}) s.fontNamed.push_back({g, false});
    s.fontKinds = kLabel | kButton | kCheckBox;
    s.colourRule = ColourRule::GridOrWindow;
    s.textPrint = TextPrint::LinesRaw;
    // One copy: the caption, an empty line and the window's data as its file holds them.
    s.printText = [this](QWidget*) {
        // data() reads the widgets and returns a copy, so whatever the writer changes in d stays
        // out of the window. When the data cannot be written as a file, the printed page carries
        // the reason in place of the data.
        supmodel::SmData d = data();
        std::string text, error;
        if (!supmodel::writesmdatafile(d, text, error)) text = error;
        return windowTitle() + "\r\n\r\n" + q(text);
    };
    s.tag = [this] { return Tag(); };
    s.saveEdits = [this] { return form2savetext_click(); };
    s.newEntry = [this] { newentry_Click(); };
    s.resetCubic = [this] { cubicTag_.clear(); };
    s.closeSaves = true;
    ToolWindowCommands* c = install(this, s);
    c->setObjectName("commonCommands");
}

// ---------------------------------------------------------------------- life cycle

void smform::Form_Load() {
    QDir::setCurrent(q(platform::programFolder()));
    adjustSize();
    placement::placeFormBottomRight(this);
    placement::openWholly(this, "smform", placement::Anchor::BottomRight);
    supmodel::initCFnormFactors();
    data_.t = supmodel::SmTables{};
    distanceunit_.clear();
    cubicTag_.clear();
    latticeTag_ = "0";
    validposition_ = false;
    // The empty tables must reach the widgets before the three set-ups run: each of those begins
    // with takeData, which would otherwise read the grids back as buildControls left them.
    showData();
    initialgridBkq();
    initialgridligandpositions();
    initialgridsmp();
    // A file name that is not empty also keeps Form_Activate from reading the default data file
    // over these tables. The name is relative here; proposedDataFile puts the program folder in
    // front of it.
    dataFile_ = "smdata.txt";
    showCaption(kTitle);
    Option1[0]->setChecked(true);
    // Cleared last, so that nothing written during the set-up counts as an edit that closing would
    // want to save.
    tag_.clear();
}

// Activation refreshes nothing the user typed: no state word, caption or question changes.
void smform::Form_Activate() {
    if (dataFile_.isEmpty()) {
        const QString def = q(platform::programPath("ruv\\smdata.txt"));
        std::string problem;
        const std::string content = readWhole(s(def), problem);
        std::string err;
        takeData();
        if (problem.empty() && supmodel::readsmdatafile(content, data_, err)) {
            showData();
            dataFile_ = def;
            tag_ = "default";
        }
    }
    Option1[0]->setChecked(true);
}

void smform::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Qt sends ActivationChange both when the window becomes active and when it stops being so;
    // isActiveWindow leaves only the first case.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

bool smform::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == nligand) nligand_DblClick();
        else if (o == refdistance) refdistance_DblClick();
    }
    return QMainWindow::eventFilter(o, e);
}

// An edited window is saved first; a cancelled or failed save keeps the window open, so
// that closing never discards edits.
void smform::closeEvent(QCloseEvent* e) {
    if (tag_ == QLatin1String("edit") && !form2savetext_click()) {
        e->ignore();
        return;
    }
    e->accept();
    // The window is still inside its own event handler here, so its deletion is left to the event
    // loop; gInstance becomes null when it happens.
    deleteLater();   // unloaded: the next opening loads a fresh window
}

// "E&xit": the common Exit (saves an edited window first, then hides it).
void smform::form2exit_Click() {
    if (auto* c = toolwindows::commandsOf(this)) {
        c->form2exit_Click();
        return;
    }
    if (tag_ == QLatin1String("edit")) form2savetext_click();
    hide();
}

void smform::markEdit() {
    // showData and lendDescription set filling_ while they write the boxes, because the change
    // signals look the same for program and user.
    if (!filling_) tag_ = "edit";
}

void smform::fail(const std::string& message, const std::string& title) {
    platform::msgBox(message, platform::Buttons::OK, platform::Icon::Exclamation, title);
}

// ---------------------------------------------------------------------- cells and model

void smform::takeData() {
    // The widgets are the master copy. A command that changed data_ without this step would let
    // showData overwrite what the user typed since the last exchange. data_.lattice has no widget
    // and is not touched here.
    supmodel::SmTables& t = data_.t;
    t.grid1 = Grid1->texts();
    t.grid2 = Grid2->texts();
    t.grid3 = Grid3->texts();
    t.refdistance = s(refdistance->text());
    t.nligand = s(nligand->text());
    t.ligandslist = s(ligandslist->text());
    t.allLigands = Option1[0]->isChecked();
    t.stevens = cfconventions->isChecked();
    t.complex = form2complexcf->isChecked();
    data_.text1 = s(Text1->text());
    data_.text2 = toFileBreaks(Text2->toPlainText());
    data_.text3 = s(Text3->text());
}

void smform::showData() {
    const bool was = filling_;
    filling_ = true;
    supmodel::SmTables& t = data_.t;
    const int cols1 = t.complex ? 5 : 4;
    normalise(t.grid1, cols1);
    normalise(t.grid2, 4);
    normalise(t.grid3, 3);
    Grid1->setCols(cols1);
    Grid1->setTexts(t.grid1);
    Grid2->setCols(4);
    Grid2->setTexts(t.grid2);
    Grid3->setCols(3);
    Grid3->setTexts(t.grid3);
    refdistance->setText(q(t.refdistance));
    nligand->setText(q(t.nligand));
    ligandslist->setText(q(t.ligandslist));
    Option1[t.allLigands ? 0 : 1]->setChecked(true);
    cfconventions->setChecked(t.stevens);
    form2complexcf->setChecked(t.complex);
    // The button names the mode the next click would give, not the present one.
    complexcf->setText(t.complex ? "Real Crystal Field" : "Complex Crystal Field");
    // setText moves the cursor to the end and drops the undo history, so a box is written only
    // when its text differs. The many-line box is compared in its file form, with CR LF, since
    // data_.text2 is held that way.
    if (Text1->text() != q(data_.text1)) Text1->setText(q(data_.text1));
    if (toFileBreaks(Text2->toPlainText()) != data_.text2) Text2->setPlainText(fromFileBreaks(data_.text2));
    if (Text3->text() != q(data_.text3)) Text3->setText(q(data_.text3));
    layoutBkqColumns();
    filling_ = was;
}

supmodel::SmData smform::data() {
    takeData();
    return data_;
}

bool smform::ligandSet(supmodel::LigandSet& out, std::string& error) {
    takeData();
    return supmodel::getLigandPositions(data_.t, out, error);
}

void smform::intrinsicParameters(double Bk[7], double tk[7]) {
    // Row r holds rank 2r, so rows 1, 2, 3 fill entries 2, 4, 6 and the others stay 0. Val takes
    // the leading number of a cell and gives 0 for an empty one.
    for (int k = 0; k < 7; ++k) Bk[k] = tk[k] = 0;
    for (int r = 1; r <= 3 && r < Grid3->Rows(); ++r) {
        Bk[2 * r] = vb::Val(s(Grid3->TextMatrix(r, 1)));
        tk[2 * r] = vb::Val(s(Grid3->TextMatrix(r, 2)));
    }
}

void smform::layoutBkqColumns() {
    const int W = Grid1->WidthTwips() - 90;
    const bool cplx = Grid1->Cols() >= 5;
    // The widths are shares of fifteenths: 1.5 + 1 + 1 + 10.2 = 13.7 in real mode, and in complex
    // mode the 10.2 is split into two columns of 5.1. The sum stays the same, so switching modes
    // leaves the total width as it was, before the headers are fitted.
    Grid1->setColWidth(0, static_cast<int>(1.5 * W / 15));
    Grid1->setColWidth(1, W / 15);
    Grid1->setColWidth(2, W / 15);
    Grid1->setColWidth(3, static_cast<int>((cplx ? 5.1 : 10.2) * W / 15));
    if (cplx) Grid1->setColWidth(4, static_cast<int>(5.1 * W / 15));
    for (int c = 0; c < 3; ++c) Grid1->setColAlignment(c, Qt::AlignCenter);
    for (int c = 3; c < Grid1->Cols(); ++c) Grid1->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    const int W2 = Grid2->WidthTwips() - 90;
    Grid2->setColWidth(0, W2 / 10);
    for (int c = 1; c <= 3; ++c) Grid2->setColWidth(c, 3 * W2 / 10);
    for (int c = 0; c <= 3; ++c) Grid2->setColAlignment(c, Qt::AlignCenter);
    const int W3 = Grid3->WidthTwips() - 60;   // the table's own width (it is a little narrower)
    Grid3->setColWidth(0, W3 / 6);
    Grid3->setColWidth(1, static_cast<int>(2.5 * W3 / 6));
    Grid3->setColWidth(2, static_cast<int>(2.5 * W3 / 6));
    Grid3->setColAlignment(0, Qt::AlignCenter);
    for (int c = 1; c <= 2; ++c) Grid3->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Every header whole ("Rank k", "No."): the value columns give what the narrow ones lack.
    Grid1->keepHeadersWhole(3);
    Grid2->keepHeadersWhole(1);
    Grid3->keepHeadersWhole(1);
}

// ---------------------------------------------------------------------- table set-ups

void smform::initialgridligandpositions() {
    // Heads the ligand table for the coordinates it holds and numbers its rows; the values stay.
    // Since the headings follow latticeTag_ and distanceunit_, a caller that changes either must
    // do so before this call.
    takeData();
    input::TextTable& g = data_.t.grid2;
    if (g.empty()) g.resize(1);
    normalise(g, 4);
    if (latticeTag_ == QLatin1String("1")) {
        g[0] = {"No.", "x/a", "y/b", "z/c"};
    } else {
        Label7->setText("Reference distance Ro:");
        g[0] = {"No.", "Distance R", "Theta/deg", "Phi/deg"};
        if (!distanceunit_.isEmpty()) {
            g[0][1] = "R/" + s(distanceunit_);
            Label7->setText("Reference distance Ro/" + distanceunit_ + " = ");
        }
    }
    for (std::size_t r = 1; r < g.size(); ++r) g[r][0] = std::to_string(r);
    showData();
    if (Grid2->Rows() > 1) Grid2->setCurrent(1, 1);
}

void smform::initialgridBkq() {
    takeData();
    input::TextTable& g = data_.t.grid1;
    if (g.empty()) g.resize(1);
    normalise(g, 4);
    g[0] = {"No.", "k", "q", "Real Bkq"};
    for (std::size_t r = 1; r < g.size(); ++r) g[r][0] = std::to_string(r);
    data_.t.complex = false;
    showData();
}

void smform::initialgridsmp() {
    takeData();
    // Replaces the whole table, so a double click on it, which also leads here, empties the
    // intrinsic parameters and exponents. The ranks in column 0 must stay in this order, as
    // intrinsicParameters takes the rank from the row number.
    data_.t.grid3 = {{"Rank k", cfconventions->isChecked() ? "Intrinsic Ak" : "Intrinsic Bk", "Exponent tk"},
                     {"2", "", ""},
                     {"4", "", ""},
                     {"6", "", ""}};
    showData();
    Grid3->setCurrent(1, 1);
}

void smform::form2complexcf_Click() {
    takeData();
    setComplexMode(data_.t, !data_.t.complex);
    showData();
}

void smform::addBkq_click() {
    takeData();
    input::TextTable& g = data_.t.grid1;
    if (g.empty()) g.resize(1);
    g.emplace_back(g[0].size());
    for (std::size_t r = 1; r < g.size(); ++r) g[r][0] = std::to_string(r);
    showData();
}

void smform::deletebkq_Click() {
    const int r = Grid1->Row();
    // Row 0 is the header, and one data row has to remain, which is why a table of two rows is
    // refused below.
    if (r < 1 || r >= Grid1->Rows()) {
        fail("Choose a row of the crystal-field table to delete (the header row cannot be deleted).");
        return;
    }
    if (Grid1->Rows() <= 2) {
        fail("The only row of the crystal-field table cannot be deleted.");
        return;
    }
    takeData();
    input::TextTable& g = data_.t.grid1;
    // Grid rows and table rows have the same index, header included, so the row number can be used
    // unchanged; the rows are then numbered again without a gap.
    g.erase(g.begin() + r);
    for (std::size_t i = 1; i < g.size(); ++i) g[i][0] = std::to_string(i);
    showData();
    tag_ = "edit";
}

void smform::gridKey(FlexGrid* g, int code) {
    const int r = g->Row(), c = g->Col();
    if (r < 1 || c < 0) return;
    QString t = g->TextMatrix(r, c);
    // The codes are ASCII: backspace (8) takes off the last character, delete (127) empties the
    // cell, line feed and carriage return move down one row, and printable characters are added at
    // the end. There is no cursor within the text here, so a change in the middle means retyping.
    if (code == 8) {
        if (!t.isEmpty()) t.chop(1);
        g->setTextMatrix(r, c, t);
    } else if (code == 127) {
        g->setTextMatrix(r, c, "");
    } else if (code == 10 || code == 13) {
        if (r + 1 < g->Rows()) g->setCurrent(r + 1, c);
    } else if (code >= 32 && code <= 126) {
        g->setTextMatrix(r, c, t + QChar(code));
    }
    tag_ = "edit";
}

// Characters outside ASCII go into the cell as typed (the cell is judged when it is left).
void smform::gridText(FlexGrid* g, const QString& text) {
    const int r = g->Row(), c = g->Col();
    if (r < 1 || c < 0) return;
    g->setTextMatrix(r, c, g->TextMatrix(r, c) + text);
    tag_ = "edit";
}

void smform::nligand_LostFocus() {
    const std::string text = vb::Trim(s(nligand->text()));
    if (text.empty()) return;
    const core::NumberField f = core::readNumberField(text);
    if (!f.ok) {
        platform::msgBox("Number of ligands: " + f.problem, platform::Buttons::OK, platform::Icon::Exclamation,
                         "Superposition Model");
        return;
    }
    // The fraction is dropped, so 6.7 gives 6 ligands. A number outside 0..1000 is ignored without
    // a message and the table keeps its rows.
    const long n = static_cast<long>(f.value);
    if (n < 0 || n > 1000) return;
    takeData();
    input::TextTable& g = data_.t.grid2;
    // One row more than n for the header. Rows already there keep their values, surplus ones are
    // cut from the end, and new ones are empty: going from 8 to 6 loses ligands 7 and 8.
    g.resize(n + 1, std::vector<std::string>(4));
    for (long i = 1; i <= n; ++i) g[i][0] = std::to_string(i);
    showData();
}

void smform::nligand_DblClick() {
    nligand_LostFocus();
    initialgridligandpositions();
}

void smform::refdistance_DblClick() {
    takeData();
    const std::string a = supmodel::averageLigandDistance(data_.t);
    if (!a.empty()) refdistance->setText(q(a));
}

// ---------------------------------------------------------------------- generation

void smform::cmdRun_Click() {
    takeData();
    supmodel::SmTables& t = data_.t;
    // A table with only its header gets one empty row, and complex mode is switched on if it was
    // off, so that the row has a place for the imaginary part.
    if (t.grid1.size() < 2) {
        t.grid1.resize(2);
        if (!t.complex) setComplexMode(t, true);
        normalise(t.grid1, 5);
    }
    std::string error;
    const bool ok = supmodel::smcalculation(t, error);
    showData();
    if (!ok) fail(error, "Superposition model calculation");
}

void smform::mnugenerateall_Click() {
    // takeData reads the choice of ligands from the radio buttons, so the button must be set
    // first.
    Option1[0]->setChecked(true);
    takeData();
    std::string error;
    const bool ok = supmodel::smcalculation(data_.t, error);
    showData();
    if (!ok) fail(error, "Superposition model calculation");
}

void smform::mnugenerateselected_Click() {
    Option1[1]->setChecked(true);
    auto a = platform::inputBox("Give list of ligands (separated by space) included for the calculation",
                                "Superposition model estimation of the crystal field parameters",
                                s(ligandslist->text()));
    // Cancel or an empty answer keeps the list already in the box; the calculation runs in either
    // case.
    if (a && !a->empty()) ligandslist->setText(q(*a));
    takeData();
    std::string error;
    const bool ok = supmodel::smcalculation(data_.t, error);
    showData();
    if (!ok) fail(error, "Superposition model calculation");
}

// ---------------------------------------------------------------------- estimate and Return

void smform::Estimatesmp_cmd_Click() {
    const char* title = "Error in SM estimation";
    auto refuse = [&](const char* msg) {
        platform::msgBox(msg, platform::Buttons::OK, platform::Icon::Critical, title);
    };
    // Estimation compares two tables by their rotational invariants: the one in the input window
    // and one calculated here with all intrinsic parameters equal to 1. writeEstimate puts the
    // estimates drawn from the two sets into the window's tables, and a last calculation replaces
    // the rows by those of the estimate.
    takeData();
    supmodel::SmTables& t = data_.t;
    if (input::cellAt(t.grid2, 1, 1).empty()) return refuse("Need to fill in ligand positions before estimation of SM parameters!");
    if (vb::Trim(t.refdistance).empty()) return refuse("Need to provide Reference Distance before estimation of SM parameters!");
    CFinputForm* in = CFinputForm::instance();
    const input::TextTable inTable = in->cfTable();
    if (input::cellAt(inTable, 1, 1).empty())
        return refuse("Need to provide RUV values in the Input Form before estimation of SM parameters!");

    // The model with unit intrinsic parameters, in the complex mode of the input table.
    supmodel::SmTables unit = t;
    for (int r = 1; r <= 3; ++r) {
        if (unit.grid3.size() <= static_cast<std::size_t>(r)) unit.grid3.resize(r + 1, std::vector<std::string>(3));
        unit.grid3[r].resize(3);
        unit.grid3[r][0] = std::to_string(2 * r);
        unit.grid3[r][1] = "1";
        // A missing exponent is taken as rank + 1: 3 for rank 2, 5 for rank 4 and 7 for rank 6. An
        // exponent the user gave is kept.
        if (vb::Trim(unit.grid3[r][2]).empty()) unit.grid3[r][2] = std::to_string(2 * r + 1);
    }
    unit.allLigands = true;
    bool complex = unit.complex;
    const std::size_t inCols = inTable.empty() ? 0 : inTable[0].size();
    // A table with fewer than five columns is real. With five, "Im" in the fifth heading makes it
    // complex; with another heading, such as "Skq<r^k>", the mode of this window decides.
    if (inCols >= 5) {
        if (input::cellAt(inTable, 0, 4).find("Im") != std::string::npos) complex = true;
    } else {
        complex = false;
    }
    setComplexMode(unit, complex);
    if (unit.grid1.size() < 2) unit.grid1.resize(2, std::vector<std::string>(complex ? 5 : 4));
    std::string error;
    if (!supmodel::smcalculation(unit, error, true)) {
        fail(error, "Superposition model estimation");
        return;
    }
    double S2in[7] = {0}, S2sm[7] = {0}, e1[7] = {0}, e2[7] = {0}, sg = 0, sge = 0;
    // Up to this point only the copy `unit` has been changed, so any refusal leaves the user's
    // tables as they were.
    if (!in->CalculateInvariantSk(inTable, S2in, e1, sg, sge)) return;
    if (!in->CalculateInvariantSk(unit.grid1, unit.stevens ? "Stevens" : "Wybourne", unit.complex, false, S2sm, e2, sg,
                                  sge))
        return;
    // Success: the exponents, the mode and the estimates go into the window, then Generate.
    for (int r = 1; r <= 3; ++r) {
        if (t.grid3.size() <= static_cast<std::size_t>(r)) t.grid3.resize(r + 1, std::vector<std::string>(3));
        t.grid3[r].resize(3);
        t.grid3[r][0] = std::to_string(2 * r);
        t.grid3[r][2] = unit.grid3[r][2];
    }
    supmodel::writeEstimate(t, S2in, S2sm);
    t.allLigands = true;
    // The mode is brought into line before grid1 is replaced, so that t.complex agrees with the
    // width of the rows coming from unit.
    if (t.complex != complex) setComplexMode(t, complex);
    t.grid1 = unit.grid1;   // the rows generated again below, with the estimates
    if (!supmodel::smcalculation(t, error)) {
        showData();
        fail(error, "Superposition model calculation");
        return;
    }
    showData();
}

void smform::mnureturn_Click() {
    // Only a window opened by the input window, whose opener sets the tag "Input", hands its table
    // over; without that tag Return merely hides it.
    if (exitTag_ != QLatin1String("Input")) {
        hide();
        return;
    }
    takeData();
    const input::TextTable table = supmodel::returnTable(data_.t);
    CFinputForm::instance()->adoptSuperpositionTable(table, data_.t.complex, data_.t.stevens);
}

void smform::exit_Click() {
    mnureturn_Click();
    CFinputForm* in = CFinputForm::instance();
    in->show();
    in->raise();
}

// ---------------------------------------------------------------------- conventions, cubic list

void smform::cfconventions_Click() {
    takeData();
    const bool stevens = cfconventions->isChecked();
    // The click has already changed the box, so data_.t.stevens holds the new convention at this
    // point while the numbers still follow the old one; applyConvention is given the new state and
    // whether the cubic list is shown.
    supmodel::applyConvention(data_.t, stevens, cubicTag_ == QLatin1String("cubic"));
    Label12->setText(stevens ? "Crystal Field &Parameters Akq<r^k> for:-" : "Crystal Field &Parameters Bkq for:-");
    showData();
}

void smform::cubiccf_Click() {
    takeData();
    supmodel::SmTables& t = data_.t;
    // The button works as a switch. Leaving the cubic list goes back to real mode, empties the k
    // cell of the first row and calculates the table; the tag is cleared even when the calculation
    // fails, so the button does not stay in the cubic state.
    if (cubicTag_ == QLatin1String("cubic")) {
        t.complex = false;
        normalise(t.grid1, 4);
        if (t.grid1.size() < 2) t.grid1.resize(2, std::vector<std::string>(4));
        t.grid1[0] = {"No.", "k", "q", "Real Bkq"};
        t.grid1[1][1].clear();
        std::string error;
        const bool ok = supmodel::smcalculation(t, error);
        cubicTag_.clear();
        cubiccf->setText("Cubic Crystal Field");
        t.grid1[0][3] = t.stevens ? "Akq<r^k>" : "Real Bkq";
        showData();
        if (!ok) fail(error, "Superposition model calculation");
        return;
    }
    // The fold comes from the input window's box; Val gives 0 for text without a number. When
    // cubicRows refuses it, cubicTag_ and the button stay as they were and showData is not called,
    // so the table on the screen is unchanged.
    const double fold = vb::Val(s(CFinputForm::instance()->freeionpar[6]->text()));
    if (!supmodel::cubicRows(t, fold)) {
        fail("Invalid Symmetry Fold", "Cubic crystal field");
        return;
    }
    cubicTag_ = "cubic";
    t.grid1[0][3] = "Cubic Bkq";
    cubiccf->setText("All Crystal Field");
    showData();
}

// ---------------------------------------------------------------------- lattice coordinates

void smform::setLatticeButton(int mode) {
    // Mode 1 means the table holds lattice coordinates. Modes 0 and 2 give the same tag "0" and
    // differ only in the caption: 2 is set after a conversion, 0 after an import from the menu
    // that brought nothing.
    latticeTag_ = mode == 1 ? "1" : "0";
    fromlatticecmd->setText(mode == 1 ? "To Polar Coord." : mode == 2 ? "Lattice Coord." : "Lattice Coordinates");
    fromlatticecmd->setToolTip(mode == 1 ? kLatticeTip : kPolarTip);
}

void smform::fromlatticecmd_Click() {
    // There are three ways through. With No, the lattice data are asked for by hand in
    // enterLatticeMode. With Yes and a good file, the import sets latticeTag_ to "1", so the call
    // below converts the table at once. With Yes and a cancelled or refused file nothing more
    // happens. When the tag is "1" already, no question is asked and the table is converted.
    if (latticeTag_ == QLatin1String("0")) {
        if (platform::msgBox("Get lattice parameters and ligand coordinates from wien2k *.outputnn file?",
                             platform::Buttons::YesNo, platform::Icon::Question,
                             "Input from wien2k file") == platform::Answer::Yes &&
            !wien2kgetligands())
            return;
    }
    convertligandcoordinates();
}

void smform::convertligandcoordinates() {
    // enterLatticeMode sets the tag to "1"; the else keeps the fresh table from being converted in
    // the same call, before the user has filled it in.
    if (latticeTag_ == QLatin1String("0")) enterLatticeMode();
    else if (latticeTag_ == QLatin1String("1")) convertLatticeTable();
}

bool smform::enterLatticeMode() {
    supmodel::LatticeState& L = data_.lattice;
    validposition_ = false;
    // A number by the rule of number fields: a word that is none (also 1e-400 or 1e400) leaves
    // the value as it was.
    auto numberOf = [](const std::string& w, double& v) {
        if (const auto n = core::boxNumber(w)) v = *n;
    };
    auto lengths = platform::inputBox("Give lattice constants - lengths: a, b and c", "Lattice constants - lengths",
                                      L.latticeabctext);
    // Cancel or an empty answer keeps the lengths from before, unlike the angles and the central
    // ion below, which then go back to 90 degrees and to 0 0 0.
    if (lengths && !lengths->empty()) {
        L.latticeabctext = *lengths;
        StrArray w = splitWords(*lengths);
        const long n = w.ubound();
        // One word serves all three lengths and two words mean a = b and c: "0.41 0.73" gives
        // 0.41, 0.41, 0.73. A fourth word is taken as the unit of length, so "0.41 0.41 0.73 nm"
        // later heads the distance column "R/nm".
        if (n == 1) {
            for (int j = 1; j <= 3; ++j) numberOf(w(1), L.latticeabc[j]);
        } else if (n == 2) {
            numberOf(w(1), L.latticeabc[1]);
            numberOf(w(1), L.latticeabc[2]);
            numberOf(w(2), L.latticeabc[3]);
        } else {
            for (int j = 1; j <= 3; ++j) numberOf(w(j), L.latticeabc[j]);
            if (n >= 4) distanceunit_ = q(w(4));
        }
    }
    auto angles = platform::inputBox("Give lattice constants - angles: alpha, beta and gamma in degrees",
                                     "Lattice constants - Angles", L.latticeanglestext);
    if (!angles || angles->empty()) {
        L.latticeangles = {0, 90, 90, 90};
        L.latticeanglestext = "90 90 90";
    } else {
        // The text is stored before it is judged, so after a refusal the next prompt offers the
        // same words for correction.
        L.latticeanglestext = *angles;
        StrArray w = splitWords(*angles);
        const long n = w.ubound();
        if (n >= 4) {
            platform::msgBox("Invalid input: " + *angles, platform::Buttons::OK, platform::Icon::None,
                             "Error in lattice constants - Angles");
            return false;
        }
        // A single angle is gamma, with alpha and beta 90: "120" gives the angles of a hexagonal
        // cell. Two words give alpha = beta, then gamma.
        if (n == 1) {
            L.latticeangles[1] = L.latticeangles[2] = 90;
            numberOf(w(1), L.latticeangles[3]);
        } else if (n == 2) {
            numberOf(w(1), L.latticeangles[1]);
            numberOf(w(1), L.latticeangles[2]);
            numberOf(w(2), L.latticeangles[3]);
        } else {
            for (int j = 1; j <= 3; ++j) numberOf(w(j), L.latticeangles[j]);
        }
    }
    auto ion = platform::inputBox("Give lattice coordinates for the central open-shell ion",
                                  "Ion at the origin of coordinates frame", L.centraliontext);
    if (!ion || ion->empty()) {
        L.centralion = {0, 0, 0, 0};
        L.centraliontext = "0 0 0";
    } else {
        L.centraliontext = *ion;
        StrArray w = splitWords(*ion);
        const long n = w.ubound();
        if (n == 2 || n >= 4) {
            platform::msgBox("Invalid input: " + *ion, platform::Buttons::OK, platform::Icon::None,
                             "Error in lattice coordinates for the open-shell ion");
            return false;
        }
        // One word is used for all three coordinates: "0.5" puts the ion at (0.5, 0.5, 0.5), the
        // centre of the cell.
        for (int j = 1; j <= 3; ++j) numberOf(w(n == 1 ? 1 : j), L.centralion[j]);
    }
    validposition_ = true;
    setLatticeButton(1);
    initialgridligandpositions();
    if (L.latticeabc[1] > 0) {
        takeData();
        input::TextTable& g = data_.t.grid2;
        // Coordinates kept from an earlier import or conversion are put back in place of the
        // present values. Both limits matter: the kept list can be shorter or longer than the
        // table, and rows without a kept partner keep their text.
        for (std::size_t r = 1; r < g.size() && r < L.ligandlattice.size(); ++r)
            for (int c = 1; c <= 3; ++c) g[r][c] = vb::CStr(L.ligandlattice[r][c]);
        showData();
    }
    return true;
}

bool smform::convertLatticeTable() {
    takeData();
    supmodel::LatticeState& L = data_.lattice;
    input::TextTable& g = data_.t.grid2;
    normalise(g, 4);
    L.ligandlattice.assign(g.size() + 1, std::array<double, 4>{});
    std::string bad;
    validposition_ = true;
    // All cells are read before any is replaced, because the conversion writes its results into
    // the same cells. Every refused cell is collected as "[row, column]: reason", so one message
    // names them all.
    for (std::size_t i = 1; i < g.size(); ++i)
        for (int j = 1; j <= 3; ++j) {
            g[i][j] = vb::Trim(g[i][j]);
            // Each coordinate judged by the rule of number fields: no leading number, no underflow to 0.
            const core::NumberField f = core::readNumberField(g[i][j], core::kCoordinateBound);
            if (!f.ok) {
                bad += "[" + std::to_string(i) + ", " + std::to_string(j) + "]: " + f.problem + "; ";
                validposition_ = false;
            } else {
                L.ligandlattice[i][static_cast<std::size_t>(j)] = f.value;
            }
        }
    // latticeTag_ is left at "1", so the user can correct the cells and press the button again.
    // The last two characters cut from the message are the separator after the final entry.
    if (!validposition_) {
        showData();
        platform::msgBox("Invalid input: " + bad.substr(0, bad.size() - 2), platform::Buttons::OK, platform::Icon::None,
                         "Error in lattice coordinates of ligands");
        validposition_ = true;
        return false;
    }
    // Columns 1..3 now change meaning, from x/a, y/b, z/c to R, theta, phi, with four decimals. R
    // comes out in the length unit of a, b, c. The lattice coordinates live on in L.ligandlattice,
    // from where enterLatticeMode can show them again.
    for (std::size_t i = 1; i < g.size(); ++i) {
        const std::array<double, 4> x = L.ligandlattice[i];
        const supmodel::Polar p = supmodel::latticeToPolar(L, x);
        g[i][1] = vb::Format(p.R, "##0.0000");
        g[i][2] = vb::Format(p.theta, "##0.0000");
        g[i][3] = vb::Format(p.phi, "##0.0000");
    }
    showData();
    // The order counts: showData has put the new distances into the grid, from where
    // refdistance_DblClick reads them for the average, and the tag is no longer "1", so the
    // headings become the polar ones.
    setLatticeButton(2);
    if (vb::Trim(s(refdistance->text())).empty()) refdistance_DblClick();
    initialgridligandpositions();
    return true;
}

bool smform::wien2kgetligands() {
    const char* general = "Error in getting lattice parameters and ligand coordinates from wien2k *.outputnn file";
    const std::string symbol = supmodel::ionSymbol(s(CFinputForm::instance()->Text1->text()));
    const QString path = qtdialogs::dialogs().openFile(this, "Get lattice parameters and ligand coordinates file",
                                                       qtdialogs::qtFilter("wien2k file|*.outputnn|All files|*.*"),
                                                       q(shell::lastUserFolder()));
    if (path.isEmpty()) return false;
    const std::string countText = vb::Trim(s(nligand->text()));
    const core::NumberField countField = core::readNumberField(countText);
    if (!countField.ok) {
        platform::msgBox("The number of ligands: " + countField.problem + ".", platform::Buttons::OK,
                         platform::Icon::Exclamation, general);
        return false;
    }
    // Halves go to the even number, so 2.5 gives 2 and 3.5 gives 4. The value 1, which the box
    // starts with, is not a request for one ligand: readNeighbourListing takes 1 or less as all
    // consecutive neighbours of the first label.
    const int count = static_cast<int>(vb::roundHalfEven(countField.value));
    std::string problem;
    const std::string content = readWhole(s(path), problem);
    if (!problem.empty()) {
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, general);
        return false;
    }
    const supmodel::NeighbourListing nl = supmodel::readNeighbourListing(content, symbol, count);
    if (!nl.ok) {
        const bool missingIon = nl.errorTitle == "Error in ligand position file";
        if (missingIon) validposition_ = true;
        platform::msgBox(nl.error, platform::Buttons::OK,
                         missingIon ? platform::Icon::Critical : platform::Icon::Exclamation,
                         nl.errorTitle.empty() ? "Tessalin" : nl.errorTitle);
        return false;
    }
    supmodel::LatticeState& L = data_.lattice;
    if (nl.hasCell) {
        L.latticeabc = nl.abcNm;
        L.latticeangles = nl.angles;
        L.latticeabctext = nl.abcText;
        L.latticeanglestext = nl.anglesText;
    }
    L.centralion = nl.centre;
    L.centraliontext = nl.centreText;
    const std::size_t n = nl.ligands.size();
    L.ligandlattice.assign(n + 2, std::array<double, 4>{});
    for (std::size_t i = 0; i < n; ++i) L.ligandlattice[i + 1] = nl.ligands[i];
    validposition_ = true;
    distanceunit_ = "nm";
    setLatticeButton(1);
    takeData();
    input::TextTable& g = data_.t.grid2;
    g.resize(n + 1, std::vector<std::string>(4));
    for (std::size_t i = 1; i <= n; ++i) {
        g[i].resize(4);
        g[i][0] = std::to_string(i);
        for (int c = 1; c <= 3; ++c) g[i][c] = vb::CStr(L.ligandlattice[i][c]);
    }
    // The box now shows the number found. A later import reads it as a request: after 9 neighbours
    // were found, the next file is asked for 9 unless the user sets the box back to 1.
    data_.t.nligand = std::to_string(n);
    showData();
    initialgridligandpositions();
    if (nl.requested > 0 && static_cast<std::size_t>(nl.requested) > n)
        platform::msgBox("The listing holds " + std::to_string(n) + " neighbours of the first kind around the ion, " +
                             "not " + std::to_string(nl.requested) + ": the table shows the " + std::to_string(n) +
                             " found.",
                         platform::Buttons::OK, platform::Icon::Information, "Ligand coordinates from wien2k file");
    return true;
}

void smform::mnugetligandcoordinates_Click() {
    // Setting the tag to "0" sends a cancelled or failed import on to enterLatticeMode, where the
    // data are typed in; after a good import the tag is "1" and the table is converted straight
    // away.
    if (!wien2kgetligands()) setLatticeButton(0);
    convertligandcoordinates();
}

// ---------------------------------------------------------------------- turns of the ligands

void smform::rotateLigands(const char* prompt, const char* title, int sign) {
    // Columns 2 and 3 are taken as theta and phi below; in lattice mode they hold y/b and z/c,
    // which turned as angles would be meaningless.
    if (latticeTag_ == QLatin1String("1")) {
        fail("The ligand table holds lattice coordinates: convert them to polar coordinates (\"To Polar Coord.\") "
             "before turning the ligands.",
             title);
        return;
    }
    auto answer = platform::inputBox(prompt, title, "");
    // Angles that are not given, or are no numbers, count as 0: "30 45" leaves the third at 0.
    // Cancel turns nothing, but the table is still rewritten in the format below and the
    // parameters are calculated again.
    double w[3] = {0, 0, 0};
    if (answer && !answer->empty()) {
        StrArray words = splitWords(*answer);
        for (int j = 1; j <= 3 && j <= words.ubound(); ++j)
            if (const auto n = core::boxNumber(words(j))) w[j - 1] = *n;
    }
    takeData();
    input::TextTable& g = data_.t.grid2;
    normalise(g, 4);
    for (std::size_t i = 1; i < g.size(); ++i) {
        const double theta = vb::Val(g[i][2]), phi = vb::Val(g[i][3]);
        double to = theta, po = phi;
        supmodel::rotateDirection(sign * w[0], sign * w[1], sign * w[2], theta, phi, to, po);
        if (po < 0) po += 360;
        if (po > 360) po -= 360;
        g[i][2] = vb::Format(to, "##0.####");
        g[i][3] = vb::Format(po, "##0.####");
    }
    showData();
    cmdRun_Click();
}

void smform::mnurotate_Click() {
    rotateLigands("Give Euler's angles (in degree) for rotation of coordinates frame:", "Rotation of coordinates frame",
                  -1);
}

void smform::mnurotatepositions_Click() {
    rotateLigands("The rotation of ionic positions is the inverse of the rotation of coordinate frames.\r"
                  " Give Euler's angles (in degree) for rotation of ionic positions:",
                  "Rotation of ligand polar coordinates", 1);
}

// ---------------------------------------------------------------------- New and the data files

void smform::newentry_Click() {
    if (tag_ == QLatin1String("edit")) form2savetext_click();
    Text1->setFocus();
    showCaption("Superposition Model - Edit");
    takeData();
    // Only the header row survives. showData must follow at once, because addBkq_click starts by
    // reading the grid and would bring the old rows back. The ligand values and the intrinsic
    // table are kept.
    data_.t.grid1.resize(1);
    showData();
    addBkq_click();
    initialgridligandpositions();
    cubicTag_.clear();
    tag_ = "new";
}

bool smform::loadDataFile(const QString& path, bool fromDialog) {
    std::string problem;
    const std::string content = readWhole(s(path), problem);
    if (!problem.empty()) {
        fail(problem + "\r\nThe window is unchanged.", "Superposition Model");
        return false;
    }
    takeData();
    // The file is read into a copy that starts from the window's present data, and data_ takes it
    // over only after the reading succeeded, so a file refused halfway changes nothing.
    supmodel::SmData d = data_;
    std::string error;
    if (!supmodel::readsmdatafile(content, d, error)) {
        fail(error + "\r\nThe file " + s(path) + " was not read; the window is unchanged.", "Superposition Model");
        return false;
    }
    data_ = std::move(d);
    showData();
    initialgridligandpositions();
    dataFile_ = path;
    showCaption("Superposition Model - " + path);
    if (fromDialog)
        linePRINT("## Superposition model input data and parameters taken from: " + core::shownPath(s(path)) + " at " + core::timeText());
    tag_ = "load";
    return true;
}

void smform::form2loadfile_Click() {
    const QString path = qtdialogs::dialogs().openFile(this, "Get ligand positions and SM parameters file",
                                                       qtdialogs::qtFilter(kSmFilter), proposedDataFile());
    if (path.isEmpty()) return;
    loadDataFile(path, true);
}

void smform::mnuoptionsdefaultp_Click() {
    const QString path = q(platform::programPath("ruv\\smdata.txt"));
    std::string problem;
    const std::string content = readWhole(s(path), problem);
    bool ok = problem.empty();
    std::string error = ok ? std::string() : "The default data file cannot be read. " + problem;
    takeData();
    supmodel::SmData d = data_;
    if (ok && !supmodel::readsmdatafile(content, d, error)) ok = false;
    if (!ok) {
        platform::msgBox(error, platform::Buttons::OK, platform::Icon::Exclamation, "Error in setting default parameters");
        return;
    }
    data_ = std::move(d);
    showData();
    initialgridligandpositions();
    dataFile_ = path;
    showCaption("Superposition Model - " + path);
    tag_ = "load";
}

bool smform::saveDataFile(const QString& path) {
    takeData();
    supmodel::SmData d = data_;
    std::string text, error;
    if (!supmodel::writesmdatafile(d, text, error)) {
        fail(error, "Save SM parameters");
        return false;
    }
    // An empty answer means the file was written. data_ and tag_ change only after that, so a
    // failed save leaves the edits marked as unsaved.
    const std::string werr = platform::writeFileAtomically(s(path), text);
    if (!werr.empty()) {
        fail("Save SM parameters: " + werr, "Save SM parameters");
        return false;
    }
    data_ = std::move(d);   // the writing took the blanks out of the intrinsic parameters
    showData();
    dataFile_ = path;
    showCaption("Superposition Model - " + path);
    // The catalogue of saved data files (created when missing).
    if (const std::string problem = platform::appendCatalogueLine("smdata.log", data_.text1, s(QFileInfo(path).fileName()));
        !problem.empty())
        fail(problem + " The data file " + s(path) + " is saved.", "Save SM parameters");
    linePRINT("## Superposition model input data and parameters saved to: " + core::shownPath(s(path)) + " at " + core::timeText());
    // Reached even when the catalogue line could not be added: the data file itself is written, so
    // the edits count as saved and closing may go on.
    tag_ = "saved";
    return true;
}

// The remembered data file as the dialogs propose it (never a file of the installation).
QString smform::proposedDataFile() const {
    QString p = dataFile_;
    // The name Form_Load sets is relative; it is taken from the program folder, not the current
    // folder, which can have changed since.
    if (!p.isEmpty() && QFileInfo(p).isRelative()) p = q(platform::programFolder()) + "/" + p;
    return q(shell::proposedUserPath(s(p)));
}

bool smform::form2savetext_click() {
    const QString path = qtdialogs::nameForChosenFilter(
        qtdialogs::dialogs().saveFile(this, "Save Parameters", qtdialogs::qtFilter(kSmFilter), proposedDataFile()),
        {".txt", ""});
    // The empty path of a cancelled dialog gives false, and closeEvent then keeps the window open.
    if (path.isEmpty()) return false;
    return saveDataFile(path);
}

void installSuperpositionCommand() {
    // The window is looked up at every call and not kept in the closure, so the opener still works
    // after the window was closed and deleted. The tag "Input" is what later makes Return hand the
    // table to the input window.
    windowaccess::inputWindowOpeners().superposition = [](const QString& text1, const QString& text2,
                                                          const QString& text3) {
        smform* f = smform::instance();
        f->show();
        f->raise();
        f->setReturnTag("Input");
        f->lendDescription(text1, text2, text3);
    };
}

void smform::lendDescription(const QString& text1, const QString& text2, const QString& text3) {
    // The input window lends its ion description wherever these boxes are empty; the lent
    // texts are not the user's edits (New and closing ask only about what was typed here).
    const bool was = filling_;
    filling_ = true;
    if (Text1->text().isEmpty()) Text1->setText(text1);
    if (Text2->toPlainText().isEmpty()) Text2->setPlainText(text2);
    if (Text3->text().isEmpty()) Text3->setText(text3);
    filling_ = was;
}

namespace {
// A constant at namespace scope is initialised without being called for, which is what runs
// installSuperpositionCommand and registers the opener. The comma expression then gives the
// constant its value, which nothing here reads.
[[maybe_unused]] const bool kOpenedByTheInputWindow = (installSuperpositionCommand(), true);
}  // namespace

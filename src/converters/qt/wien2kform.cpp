// wien2kform.cpp - the WIEN2k window: controls, menus, load and save, and the mirror of the
// converter's state.
#include "converters/qt/wien2kform.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include "core/inputchecks.h"
#include "platform/qt/windowplacement.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/typedcell.h"
#include "platform/vbtext.h"
#include "shell/helpviewer.h"
#include "windows/toolcommands.h"

// Lets the user load a WIEN2k file, run the converter's steps on it and save the result. The
// window works on session: pull copies the widgets into it, a session call does the work, and push
// rebuilds the widgets from it. A generator therefore pulls first, may open the load dialog when
// the held text is of another kind, runs its step and pushes afterwards. The tags carry state
// between steps: inputTag holds the loaded path, an empty gridTag makes the vorb step derive the
// table again, and windowTag records load, edit or saved. loadKind and lastDialogName_ shape the
// next load dialog.
QPointer<Wien2kForm> Wien2kForm::instance_;

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
// Twips to pixels at 15 twips a pixel, rounded to the nearest: 972 gives 979 / 15 = 65.
int tw(int twips) { return (twips + 7) / 15; }
QString display(const std::string& t) {
    return q(vb::lineFeedEnds(t));
}
// The red byte is the lowest one, so 0x0000FF is pure red; passing such a value straight to QColor
// as RGB would swap red and blue.
QColor fromBgr(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Compares without regard to case and after trimming the path only, so "case.IN1C " matches
// ".in1c". The extensions must be given with their dot.
bool endsWithAny(const QString& path, const QStringList& exts) {
    for (const QString& e : exts)
        if (path.trimmed().endsWith(e, Qt::CaseInsensitive)) return true;
    return false;
}
}  // namespace

Wien2kForm* Wien2kForm::instance() {
    // Closing deletes the window, and the QPointer then turns null by itself, so the next call
    // builds a fresh window with a fresh session.
    if (!instance_) instance_ = new Wien2kForm;
    return instance_;
}
bool Wien2kForm::exists() { return !instance_.isNull(); }

Wien2kForm::Wien2kForm(QWidget* parent) : QMainWindow(parent) {
    // The order matters from here on: buildMenus hands the two text boxes to the common commands,
    // initialgrid1 needs Grid1, and the fixed height needs the filled menu bar for its size hint.
    placement::openWholly(this, "Wien2kForm");
    setObjectName("wien2k");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Wien2k for RUV");
    buildWindow();
    buildMenus();
    initialgrid1();
    setFixedSize(tw(8445), tw(7185) + menuBar()->sizeHint().height());
}

Wien2kForm::~Wien2kForm() {
    // The QPointer would clear itself only later, in the base class destructor; clearing it here
    // makes exists() false at once. The test keeps a window built outside instance() from clearing
    // the shared pointer.
    if (instance_ == this) instance_ = nullptr;
}

void Wien2kForm::buildWindow() {
    auto* c = new QWidget;
    setCentralWidget(c);
    // Positions and heights are given in twips and converted here; the boxes take plain text only,
    // so pasted formatting cannot enter the input.
    auto box = [&](const char* name, int y, int h) {
        auto* b = new QTextEdit(c);
        b->setObjectName(name);
        b->setAcceptRichText(false);
        b->setLineWrapMode(QTextEdit::NoWrap);
        b->setGeometry(0, tw(y), tw(8292), tw(h));
        return b;
    };
    inputRTbox = box("inputRTbox", 120, 2292);
    OutputRTbox = box("OutputRTbox", 4620, 2532);
    Grid1 = new FlexGrid(c);
    Grid1->setObjectName("Grid1");
    Grid1->setGeometry(0, tw(2520), tw(6108), tw(2016));
    // The files' texts in a small fixed-pitch face, so that their columns line up; the menus
    // and the table in the application's font.
    QFont fixedFace("Courier New");
    fixedFace.setStyleHint(QFont::Monospace);
    fixedFace.setPointSizeF(7.5);
    for (QTextEdit* t : {inputRTbox, OutputRTbox}) t->setFont(fixedFace);
    Grid1->setToolTip("D for Delta energy");
    QFont bf = QApplication::font();
    bf.setPointSizeF(10.5);
    auto button = [&](const char* text, int x, int y, const char* tip) {
        auto* b = new QPushButton(text, c);
        b->setFont(bf);
        b->setGeometry(tw(x), tw(y), tw(972), tw(375));
        if (tip) b->setToolTip(tip);
        return b;
    };
    connect(button("&New", 6240, 2520, "Set a blank form for entering new parameters"), &QPushButton::clicked, this,
            &Wien2kForm::newentry_Click);
    QPushButton* save = button("Sa&ve", 7320, 2520, "Save the parameters of this form in a file");
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &Wien2kForm::form2savetext_click);
    // Close hides the window and does not close it: WA_DeleteOnClose does not act on hide(), so
    // the session and its texts are still there when instance() is asked again. The title-bar
    // close is what ends them.
    connect(button("&Close", 6240, 3000, nullptr), &QPushButton::clicked, this, &QWidget::hide);
    // The button has no command of its own: the Generate menu makes the files.
    QPushButton* generate = button("Genera&te", 7320, 3000, "The input files are made by the commands of the Generate menu");
    generate->setObjectName("cmdRun");
    generate->setEnabled(false);
    QFont lf = QApplication::font();
    lf.setPointSizeF(9.75);
    auto* l1 = new QLabel("CF Atom Type#", c);
    l1->setFont(lf);
    l1->setObjectName("CFatomLabel");
    // The label as wide as its caption, the box after it.
    const int labelWidth = std::max(tw(1428), QFontMetrics(lf).horizontalAdvance(l1->text()) + 4);
    l1->setGeometry(tw(6240), tw(3480), labelWidth, tw(408));
    CFatomN = new QLineEdit(c);
    CFatomN->setObjectName("CFatomN");
    CFatomN->setFont(lf);
    // The box moves right with the label. At the least label width, 95 pixels, it starts at 416 +
    // 95 + 4 = 515, already past the nominal 512.
    CFatomN->setGeometry(std::max(tw(7680), l1->x() + labelWidth + 4), tw(3480), tw(495), tw(240));
    msgLabel = new QLabel(c);
    QFont mf = QApplication::font();
    mf.setPointSizeF(9);
    msgLabel->setFont(mf);
    msgLabel->setGeometry(tw(6240), tw(3840), tw(2052), tw(732));
    // Stays hidden until push finds session.msgVisible set.
    msgLabel->hide();
    connect(Grid1, &FlexGrid::DblClick, this, &Wien2kForm::Grid1_DblClick);
    // A typed cell is judged when it is left by the rule of its column (Z, L orbits, the Deltas
    // D(s) to D(f), Atoms and the mark), as the steps read it: in words when it is not taken.
    new TypedCellJudge(
        Grid1, this, [](int, int c, const QString& t) { return converters::atomTypeCellProblem(c, t.toStdString()); },
        "Invalid value");
    connect(Grid1, &FlexGrid::KeyPress, this, &Wien2kForm::Grid1_KeyPress);
    // A paste, Cut, Clear or a Delta given for a whole type marks the window edited as typing
    // the cells does.
    connect(Grid1, &FlexGrid::CellsWritten, this, [this] { session.windowTag = "edit"; });
    // Characters outside ASCII go into the cell as typed.
    connect(Grid1, &FlexGrid::TextTyped, this, [this](const QString& text) {
        const int r = Grid1->Row(), c = Grid1->Col();
        // Row 0 holds the headers and must not be typed into; with no current cell there is
        // nothing to write.
        if (r < 1 || c < 0) return;
        Grid1->setTextMatrix(r, c, Grid1->TextMatrix(r, c) + text);
        session.windowTag = "edit";
    });
}

void Wien2kForm::buildMenus() {
    QMenuBar* mb = menuBar();
    // The slot may be a member function or a lambda; `this` is the context object, so the
    // connection ends with the window.
    auto act = [this](QMenu* m, const char* caption, const char* name, auto slot) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    fileMenu_ = mb->addMenu("&File");
    act(fileMenu_, "&Load Input File", "form2loadfile", [this] { form2loadfile_Click(); });
    QMenu* gen = mb->addMenu("&Generate");
    act(gen, "Process &Structure", "mnugeneratestruct", &Wien2kForm::mnugeneratestruct_Click);
    act(gen, "Step 1: *.in&1(c)", "mnugenerateStep1in1", &Wien2kForm::mnugenerateStep1in1_Click);
    act(gen, "Step 1: *.in&c", "mnugenerateStep1inc", &Wien2kForm::mnugenerateStep1inc_Click);
    act(gen, "Step 1: *.in&2(c)", "mnugenerateStep1in2", &Wien2kForm::mnugenerateStep1in2_Click);
    act(gen, "Step 2: *.in1(c)", "mnugenerateStep2in1", &Wien2kForm::mnugenerateStep2in1_Click);
    act(gen, "Step 2: *.&vorb", "mnugeneratevorb", &Wien2kForm::mnugeneratevorb_Click);
    act(gen, "Step 2: *.klist", "mnugenerateStep2klist", &Wien2kForm::mnugenerateStep2klist_Click);
    optionsMenu_ = mb->addMenu("&Options");
    QMenu* rec = optionsMenu_->addMenu("&Recover input file");
    const char* caps[] = {"", "&Structure file", "Step1:in1", "Step1:inc", "Step1:in2", "Step2:in1"};
    const char* names[] = {"", "mnuoptionrecoverstructure", "mnuoptionsrecoverstep1in1", "mnuoptionsrecoverstep1inc",
                           "mnuoptionsrecoverstep1in2", "mnuoptionsrecoverstep2in1"};
    // Entry 0 of the arrays is a filler, so that i is at once the index of the menu item, the
    // argument of session.recover and the index into recoverEnabled. The items start disabled and
    // push enables them from the session.
    for (int i = 1; i <= 5; ++i) {
        recoverItems[i] = rec->addAction(caps[i]);
        recoverItems[i]->setObjectName(names[i]);
        recoverItems[i]->setEnabled(false);
        connect(recoverItems[i], &QAction::triggered, this, [this, i] {
            // Edits made in the window have to reach the session before recover works on it, or
            // the push below would overwrite them.
            pull();
            session.recover(i);
            push();
        });
    }
    using namespace toolwindows;
    ToolWindowSettings st;
    st.fileMenu = fileMenu_;
    st.optionsMenu = optionsMenu_;
    st.newItem = st.showFiles = st.printSubmenu = st.printerSetup = st.reset = st.exit = true;
    st.saveInputOutput = true;
    st.copy = st.clear = st.cut = st.paste = true;
    st.fonts = st.colours = true;
    st.helpManual = st.helpWindow = st.about = true;
    st.printCaption = "&Print";
    st.helpContext = shell::kHelpSupModel;   // the converters share page 600
    st.inputBox = inputRTbox;
    st.outputBox = OutputRTbox;
    st.saveInput = [this] { form2saveinput_Click(); };
    st.saveOutput = [this] { form2savetext_click(); };
    st.newEntry = [this] { newentry_Click(); };
    // This and the next callback read the session when they are called, not now, so they see the
    // tag in force at that moment.
    st.tag = [this] { return q(session.windowTag); };
    // The result of the save is handed back, so that a cancelled or failed save can be told from a
    // completed one.
    st.saveEdits = [this] { return savertfbox(OutputRTbox, q(session.outputTag), "Save Output as a Wien2k file"); };
    st.closeSaves = true;
    install(this, st);
}

// Lays out the ten columns and the header row. Existing rows stay; only a table without any row
// gets one, because the header needs it.
void Wien2kForm::initialgrid1() {
    Grid1->setCols(10);
    if (Grid1->Rows() < 1) Grid1->setRows(1);
    Grid1->setFixedRows(1);
    static const char* headers[] = {"Type #", "Label", "Z", "L orbits", "D(s)", "D(p)", "D(d)", "D(f)", "Atoms", "*"};
    // The widths are worked out from the grid's width after rounding to pixels: 6108 twips become
    // 407 pixels, which is 6105 twips, so the columns are fitted to what is really on the screen.
    const auto widths = converters::atomTypeColumnWidths(tw(6108) * 15);
    for (int c = 0; c < 10; ++c) {
        Grid1->setTextMatrix(0, c, headers[c]);
        Grid1->setColWidth(c, widths[static_cast<std::size_t>(c)]);
        if (c < 9) Grid1->setColAlignment(c, Qt::AlignCenter);
    }
    // An empty gridTag makes mnugeneratevorb_Click read the structure again before it uses the
    // table.
    session.gridTag.clear();
}

// Copies the widgets into the session. It has to run before a session call that should see typed
// values, and before push, which overwrites the widgets.
void Wien2kForm::pull() {
    // The box hands its text back with LF line ends, so an unedited text is left as the session
    // holds it; otherwise CR ends from the file would be lost merely by running a step.
    if (inputRTbox->document()->isModified()) session.inputText = s(inputRTbox->toPlainText());
    session.CFatomN = s(CFatomN->text());
    // Stops at the shorter of table and session, and grid row r belongs to rows[r - 1] because of
    // the header. Only the cells are written, so the row's colour is kept.
    for (int r = 1; r < Grid1->Rows() && r <= static_cast<int>(session.rows.size()); ++r)
        for (int c = 0; c < 10; ++c) session.rows[static_cast<std::size_t>(r - 1)].cell[static_cast<std::size_t>(c)] = s(Grid1->TextMatrix(r, c));
}

// Rebuilds the widgets from the session. Whatever was typed since the last pull is replaced, so a
// handler pulls first.
void Wien2kForm::push() {
    const QString in = display(session.inputText);
    // Setting the text would reset the cursor and the undo history, so it is done only when the
    // text really differs, compared in the form in which the box shows it.
    if (inputRTbox->toPlainText() != in) inputRTbox->setPlainText(in);
    // The box and the session now agree. Clearing the flag tells the next pull to keep the
    // session's own text until the user types again.
    inputRTbox->document()->setModified(false);
    CFatomN->setText(q(session.CFatomN));
    // One row more than the session has, for the headers.
    Grid1->setRows(static_cast<int>(session.rows.size()) + 1);
    for (int r = 1; r <= static_cast<int>(session.rows.size()); ++r) {
        const auto& row = session.rows[static_cast<std::size_t>(r - 1)];
        for (int c = 0; c < 10; ++c) {
            Grid1->setTextMatrix(r, c, q(row.cell[static_cast<std::size_t>(c)]));
            // Without an item there is nothing to colour; the check avoids a null pointer.
            if (QTableWidgetItem* it = Grid1->item(r, c)) it->setForeground(fromBgr(row.colour));
        }
    }
    // The table's height: 1900 twips, or just its rows when they take less.
    const int rowTw = Grid1->RowHeight(0) > 0 ? Grid1->RowHeight(0) : 240;
    // The width is already in pixels and is kept; only the computed height comes in twips and goes
    // through tw.
    Grid1->resize(Grid1->width(), tw(converters::atomTypeGridHeight(Grid1->Rows(), rowTw)));
    OutputRTbox->clear();
    // The cursor writes line by line, because colour and weight belong to the single output line
    // and setPlainText could not carry them.
    QTextCursor cur(OutputRTbox->document());
    for (const auto& l : session.output) {
        QTextCharFormat f;
        f.setForeground(fromBgr(l.colour));
        f.setFontWeight(l.bold ? QFont::Bold : QFont::Normal);
        cur.insertText(q(l.text) + "\n", f);
    }
    OutputRTbox->setToolTip(q(session.outputTip));
    // Inserting the lines has marked the document modified; reset it, since the text came from the
    // session and not from the user.
    OutputRTbox->document()->setModified(false);
    msgLabel->setVisible(session.msgVisible);
    msgLabel->setText(display(session.msgCaption));
    for (int i = 1; i <= 5; ++i) recoverItems[i]->setEnabled(session.recoverEnabled[static_cast<std::size_t>(i)]);
}

// Asks for a file, takes its bytes into the session and shows them. A cancelled dialog changes
// nothing, and a file that cannot be read leaves the session's text as it was. A .struct file is
// processed at once, so the table is filled without a further command.
void Wien2kForm::form2loadfile_Click() {
    // "in1", "in1c", "inc" and "in2" contain "in" and get the input-file filter; "klist" does not,
    // so it falls to the last one, which lists all files first.
    QString filter = loadKind == "struct"        ? "Wien2k Structure|*.struct|All files|*.*"
                     : loadKind.contains("in")   ? "Wien2k Input Files|*.in*|All files|*.*"
                                                 : "All files|*.*|Wien2k input files|*.in*|Structure|*.struct";
    QString proposed = lastDialogName_;
    // Proposes the sister file of the last one used: after "case.struct", with loadKind "in1", the
    // dialog offers "case.in1".
    if (proposed.contains('.')) proposed = proposed.left(proposed.lastIndexOf('.') + 1) + loadKind;
    const QString path = qtdialogs::dialogs().openFile(this, "Get input file from Wien2k", qtdialogs::qtFilter(filter), proposed);
    if (path.isEmpty()) return;
    lastDialogName_ = path;
    std::string bytes;
    // An empty reason means success. The bytes go into a local string first, so that a refused
    // file cannot touch the session.
    if (const std::string why = core::readInputFile(s(path), "file", core::kMaxConverterInputBytes, bytes); !why.empty()) {
        platform::msgBox(why);
        setWindowTitle("Wien2k input file");
        return;
    }
    // The push at the end would reset CFatomN and the cells to older values, so they are fetched
    // now. It has to come before the new text is stored, because pull may itself write inputText.
    pull();
    session.inputText = std::move(bytes);
    // A file with LF ends only gets CR ends, one character for one: "a\nb" becomes "a\rb". A file
    // holding even one CR is kept byte for byte.
    if (session.inputText.find('\r') == std::string::npos)
        for (char& ch : session.inputText)
            if (ch == '\n') ch = '\r';
    setWindowTitle("Wien2k - " + path);
    // The path serves later as the sign of the file's kind: the generators compare its extension
    // before they ask for another file.
    session.inputTag = s(path.trimmed());
    // The table came from the previous text, so it must not count as derived for this one.
    session.gridTag.clear();
    if (path.trimmed().endsWith(".struct", Qt::CaseInsensitive)) session.getstruct();
    // Set last, so that an earlier "edit" does not outlive the load.
    session.windowTag = "load";
    push();
}

// Writes the session's text for the chosen box, not the widget's, hence the pull first. True is
// returned only when the file has been written; then the path becomes the tag of that text and the
// next proposal.
bool Wien2kForm::savertfbox(QTextEdit* box, const QString& fext, const QString& dtitle) {
    pull();
    const QString tag = q(session.inputTag);
    QString proposed = lastDialogName_;
    // The loaded file's name with the new extension: "case.in1" and ".in2" give "case.in2".
    // Without a dot in the tag the last dialog name stands.
    if (tag.contains('.')) proposed = tag.left(tag.lastIndexOf('.')) + fext;
    const QString filter = toolwindows::textBoxSaveFilter("Wien2k files", fext, fext == ".vorb" ? "*.vorb" : "*.in*");
    const QString path = qtdialogs::dialogs().saveFile(this, dtitle, qtdialogs::qtFilter(filter), proposed);
    if (path.isEmpty()) return false;
    const std::string text = box == OutputRTbox ? session.outputText() : session.inputText;
    if (const std::string why = platform::writeFileAtomically(s(path), text); !why.empty()) {
        platform::msgBox(why);
        return false;   // never marked saved; the old file stays
    }
    lastDialogName_ = path;
    (box == OutputRTbox ? session.outputTag : session.inputTag) = s(path);
    session.windowTag = "saved";
    return true;
}

void Wien2kForm::form2savetext_click() { savertfbox(OutputRTbox, q(session.outputTag), "Save Output as a Wien2k file"); }
void Wien2kForm::form2saveinput_Click() { savertfbox(inputRTbox, ".in", "Save Input as a Wien2k file"); }

// Empties both texts, disables the recover items and goes on to Load for a structure file. The
// push comes before the dialog, so the window shows the emptied state even when the dialog is
// cancelled.
void Wien2kForm::newentry_Click() {
    pull();
    initialgrid1();
    session.inputText.clear();
    session.output.clear();
    session.outputTip.clear();
    session.recoverEnabled.fill(false);
    loadKind = "struct";
    push();
    form2loadfile_Click();
}

// The extension of the loaded path is tried first and the look at the text only if that fails, so
// a pasted text without a file name can pass too. Callers pull beforehand, or the text test would
// see an old text. After a cancelled dialog the session is unchanged, and the calling step goes on
// with what it holds.
void Wien2kForm::inputCheck(const QStringList& extensions, const std::string& test, const QString& kind) {
    if (endsWithAny(q(session.inputTag), extensions) || (!test.empty() && session.passesTextTest(test))) return;
    loadKind = kind;
    form2loadfile_Click();
    pull();
}

// Asks for a file only when neither the text nor the file name points to a structure.
void Wien2kForm::mnugeneratestruct_Click() {
    pull();
    if (!session.holdsStructure() && !endsWithAny(q(session.inputTag), {".struct"})) {
        loadKind = "struct";
        form2loadfile_Click();
        pull();
    }
    // Hiding the message also bars Step 1 in2, which refuses to run while msgVisible is false.
    session.msgVisible = false;
    session.getstruct();
    push();
}

void Wien2kForm::mnugenerateStep1in1_Click() {
    pull();
    inputCheck({".in1", ".in1c"}, "in1", "in1");
    session.msgVisible = false;
    session.generateStep1in1();
    // The output takes the variant of the last file named in a dialog: after "case.in1c" it is
    // proposed as ".in1c", otherwise as ".in1".
    session.outputTag = lastDialogName_.endsWith(".in1c", Qt::CaseInsensitive) ? ".in1c" : ".in1";
    push();
}

void Wien2kForm::mnugenerateStep1inc_Click() {
    pull();
    inputCheck({".inc"}, "inc", "inc");
    // msgVisible is not cleared before this step, unlike in the in1 step, because Step 1 in2 takes
    // it as the sign that this one has run.
    session.generateStep1inc();
    session.outputTag = ".inc";
    push();
}

void Wien2kForm::mnugenerateStep1in2_Click() {
    pull();
    // Tested before inputCheck, so that the user is not asked for a file that the step could not
    // use yet.
    if (!session.msgVisible) {
        platform::msgBox("You need to run the Step 1 inc first!", platform::Buttons::OK, platform::Icon::None, "Step 1 in2 Error");
        return;
    }
    inputCheck({".in2", ".in2c"}, "in2", "in2");
    session.generateStep1in2();
    session.outputTag = lastDialogName_.endsWith(".in2c", Qt::CaseInsensitive) ? ".in2c" : ".in2";
    push();
}

void Wien2kForm::mnugenerateStep2in1_Click() {
    pull();
    inputCheck({".in1", ".in1c"}, "in1", "in1");
    session.generateStep2in1();
    session.outputTag = ".in1";
    if (lastDialogName_.endsWith(".in1c", Qt::CaseInsensitive)) {
        session.outputTag = ".in1c";
        // The next Load then proposes the name with ".in1c"; the filter stays that of the input
        // files.
        loadKind = "in1c";
    }
    push();
}

void Wien2kForm::mnugeneratevorb_Click() {
    pull();
    // A table already derived is used as it stands, with the user's edits in its cells; only a
    // missing one is read from the structure.
    if (session.gridTag.empty()) {
        inputCheck({".struct"}, "struct", "struct");
        session.getstruct();
    }
    loadKind = "struct";
    session.msgVisible = false;
    session.generatevorb();
    // Pushed before the message box, which blocks, so that the output to be checked is already on
    // the screen.
    push();
    platform::msgBox("Check if *.vorb has been properly generated and remember to save the output to the case.vorb file!",
                     platform::Buttons::OK, platform::Icon::Information, "Generation of case.vorb file");
}

void Wien2kForm::mnugenerateStep2klist_Click() {
    pull();
    // Only the file name decides here; a klist text pasted without a name leads to the load
    // dialog.
    if (!endsWithAny(q(session.inputTag), {".klist"})) {
        loadKind = "klist";
        form2loadfile_Click();
        pull();
    }
    session.modifyklist();
    push();
    platform::msgBox("Check if the *.klist file is correct and then save it!", platform::Buttons::OK,
                     platform::Icon::Information, "Modify *.klist file");
}

void Wien2kForm::Grid1_DblClick() {
    pull();
    // The Delta given in the box is written into the cells of the type through the table's
    // judged write: a word the column refuses changes no cell, as a typed one would not.
    const auto before = session.rows;
    session.Grid1_DblClick(Grid1->Row(), Grid1->Col());
    std::vector<FlexGrid::CellText> cells;
    // Both lengths are tested, so the comparison stays inside the copy even if the number of rows
    // has changed.
    for (std::size_t i = 0; i < session.rows.size() && i < before.size(); ++i)
        for (std::size_t c = 0; c < session.rows[i].cell.size(); ++c)
            if (session.rows[i].cell[c] != before[i].cell[c])
                cells.push_back({static_cast<int>(i) + 1, static_cast<int>(c), q(session.rows[i].cell[c])});
    // The session returns to its old values first; only if the table accepts the cells does the
    // pull below bring the new ones in. A refusal thus leaves both sides as they were.
    session.rows = before;
    if (Grid1->writeCells(cells, FlexGrid::CellEdit::Rewrite)) pull();
}

// Types into the current cell at its end; the session learns of it at the next pull.
void Wien2kForm::Grid1_KeyPress(int code) {
    const int r = Grid1->Row(), c = Grid1->Col();
    if (r < 1 || c < 0) return;
    QString t = Grid1->TextMatrix(r, c);
    // 8 is Backspace: it takes away the last character, and an empty cell gives a message instead.
    if (code == 8) {
        if (t.isEmpty()) {
            platform::msgBox("Invalid procedure call: the cell is empty");
            return;
        }
        t.chop(1);
    } else if (code >= 32 && code <= 126) {
        t += QChar(code);
    } else {
        return;
    }
    Grid1->setTextMatrix(r, c, t);
    session.windowTag = "edit";
}

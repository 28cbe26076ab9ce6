// molcasform.cpp - the MOLCAS window: controls, layout rule, menus and the mirror of the
// converter's state.
#include "converters/qt/molcasform.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextEdit>

#include "input/model/inputshared.h"
#include "core/inputchecks.h"
#include "session/session.h"
#include "platform/qt/windowplacement.h"
#include "platform/atomicfile.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/vbtext.h"
#include "shell/helpviewer.h"
#include "windows/toolcommands.h"
#include "windows/windowaccess.h"

// Lets the user load a Molcas log, choose the open-shell ion, its orbitals and roots, and run
// extraction stages on a converter session that holds the working state as plain strings and
// flags. The widgets are a mirror of that session: pull() copies them in, a stage works on the
// session, and push() copies the result back. Handlers that read or change the session rely on
// that order, since the session does not see the widgets. Crystal-field rows leave through the
// session's adopt hook into the input window's table. One window exists at a time, and a start-up
// initialiser registers the function that opens it.
QPointer<MolcasForm> MolcasForm::instance_;

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
// At 96 dpi a pixel is 15 twips, and adding 7 before the integer division rounds to the nearest
// pixel: 120 gives 8, 100 gives 7 and 375 gives 25.
int tw(int twips) { return (twips + 7) / 15; }   // twips to pixels at 96 dpi
// A text with CR LF or CR line ends as the box shows it (one line feed per line end).
QString display(const std::string& t) {
    return q(vb::lineFeedEnds(t));
}
// The position in the box's document of a 1-based position in the text (CR LF counts once).
int docPos(const std::string& t, long pos) {
    // Counts the characters before pos, skipping a line feed that follows a carriage return. In
    // "a\r\nb" the b is at text position 4 and gets 2, its zero-based place in the box's "a\nb".
    int d = 0;
    for (long i = 0; i < pos - 1 && i < static_cast<long>(t.size()); ++i)
        if (!(t[static_cast<std::size_t>(i)] == '\n' && i > 0 && t[static_cast<std::size_t>(i - 1)] == '\r')) ++d;
    return d;
}
}  // namespace

// Closing deletes the window (WA_DeleteOnClose) and the QPointer then reads null, so the next call
// builds a fresh one. Callers should ask again rather than keep the raw pointer.
MolcasForm* MolcasForm::instance() {
    if (!instance_) instance_ = new MolcasForm;
    return instance_;
}
bool MolcasForm::exists() { return !instance_.isNull(); }

MolcasForm::MolcasForm(QWidget* parent) : QMainWindow(parent) {
    placement::openWholly(this, "MolcasForm");
    setObjectName("molcas");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Molcas for RUV");
    QFont f("Courier New");
    f.setPointSizeF(7.5);
    setFont(f);
    // The boxes must exist before the menus, because the common commands set up at the end of
    // buildMenus() are given pointers to both text boxes.
    buildWindow();
    buildMenus();
    // Rows handed over here replace the input window's crystal-field table, which then switches to
    // the user-defined group and is marked as edited.
    session.adopt = [](const std::vector<converters::AdoptedParameter>& rows) {
        CFinputForm::instance()->adoptCrystalFieldParameters(rows);
    };
    // Lets the session have the widgets refreshed while a stage is still running, without knowing
    // about the window. The hook captures this, so it must not be called once the window is gone.
    session.changed = [this] { push(); };
    session.initoutputslots();
    resize(tw(9480), tw(7185));
    // The texts given to the controls in buildWindow() are only placeholders from here on: push()
    // overwrites them with the session's values.
    push();
}

MolcasForm::~MolcasForm() {
    session.initoutputslots();
    // The comparison keeps the destructor from clearing a pointer that refers to another window.
    if (instance_ == this) instance_ = nullptr;
}

void MolcasForm::buildWindow() {
    auto* c = new QWidget;
    setCentralWidget(c);
    inputRTbox = new QTextEdit(c);
    inputRTbox->setObjectName("inputRTbox");
    inputRTbox->setAcceptRichText(false);
    inputRTbox->setLineWrapMode(QTextEdit::NoWrap);
    inputRTbox->setGeometry(0, tw(120), tw(9375), tw(3015));
    OutputRTbox = new QTextEdit(c);
    OutputRTbox->setObjectName("OutputRTbox");
    OutputRTbox->setAcceptRichText(false);
    OutputRTbox->setLineWrapMode(QTextEdit::NoWrap);
    OutputRTbox->setGeometry(0, tw(4620), tw(9375), tw(2535));
    FrameOpenShellAtom = new QGroupBox("Open Shell Atom/Ion - Crystal Field", c);
    QFont tf = QApplication::font();
    tf.setPointSizeF(9.75);
    FrameOpenShellAtom->setFont(tf);
    FrameOpenShellAtom->setGeometry(0, tw(3240), tw(9375), tw(1335));
    auto label = [&](const char* text, int x, int y, const char* tip = nullptr) {
        auto* l = new QLabel(text, FrameOpenShellAtom);
        l->move(tw(x), tw(y));
        if (tip) l->setToolTip(tip);
        return l;
    };
    auto box = [&](const char* name, const char* text, int x, int y, int w, int h, const char* tip) {
        auto* e = new QLineEdit(text, FrameOpenShellAtom);
        e->setObjectName(name);
        e->setGeometry(tw(x), tw(y), tw(w), tw(h));
        if (tip) e->setToolTip(tip);
        return e;
    };
    label("Label:", 360, 360);
    OSLabel = box("OSLabel", "Ce1", 960, 360, 615, 375, "Chemical symbol and identity number for the chosen open shell atom or ion");
    label("Number:", 1680, 360);
    OSNumber = box("OSNumber", "1", 2520, 360, 375, 330, "Sequential number of the open shell atom or ion");
    label("No. of Roots:", 3120, 360);
    OSroot = box("OSroot", "13", 4320, 285, 375, 330, "Number of roots taken into calculation");
    Label6 = label("MO Indices:", 4920, 240, "Double click to highlight Molecular Orbitals in the Inputbox");
    // A QLabel has no click signal, so its mouse presses are caught in eventFilter().
    Label6->installEventFilter(this);
    MOindices = new QPlainTextEdit(FrameOpenShellAtom);
    MOindices->setObjectName("MOindices");
    MOindices->setGeometry(tw(5640), tw(120), tw(3615), tw(615));
    MOindices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MOindices->setToolTip("Identify a list of molecular orbitals for the open shell atom/ion. Double click to highlight "
                          "them in red color.");
    // A scroll area gets its mouse events on its viewport, so a filter on MOindices itself would
    // miss the double click.
    MOindices->viewport()->installEventFilter(this);
    label("Orbit(s) for crystal field analysis:", 120, 840);
    auto check = [&](const char* name, const char* text, int x, bool on, const char* tip) {
        auto* b = new QCheckBox(text, FrameOpenShellAtom);
        b->setObjectName(name);
        b->move(tw(x), tw(840));
        b->setChecked(on);
        b->setToolTip(tip);
        return b;
    };
    sOrbitCheck = check("sOrbitCheck", "s orbital", 2880, false, "check if incomplete s shell (norally 6s) electron(s) present");
    dOrbitCheck = check("dOrbitCheck", "d orbital", 4200, true, "check if incomplete d shell electron(s) present");
    forbitCheck = check("forbitCheck", "f orbital", 5400, true, "check if incomplete f shell electron(s) present");
    auto* l1 = label("Total no. of orbitals:", 6480, 840, "Total no. of angular momentum orbitals (without spin)");
    l1->setAlignment(Qt::AlignRight);
    OStotalNorbits = box("OStotalNorbits", "12", 8640, 840, 492, 375, nullptr);
    // The frame's own font is for its caption; its controls use a small plain face.
    QFont small = QFont("Sans Serif");
    small.setPointSizeF(7.5);
    // Labels and check boxes were only moved, not sized, so they are fitted here once their final
    // font is set. The width test for "MO Indices:" below depends on that font too and has to stay
    // after this loop.
    for (QWidget* child : FrameOpenShellAtom->findChildren<QWidget*>()) {
        child->setFont(small);
        if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child)) child->adjustSize();
    }
    // "MO Indices:" is wider than the gap before its box: it wraps onto two lines there.
    if (Label6->sizeHint().width() > tw(5640 - 4920)) {
        // The gap is 5640 - 4920 = 720 twips, or 48 pixels. The label takes 46 of them, which
        // leaves 2 pixels free before the box.
        Label6->setWordWrap(true);
        Label6->setGeometry(tw(4920), tw(120), tw(5640 - 4920) - 2, tw(615));
    }
    // The clicked signal fires for the user's clicks but not for setChecked(), so push() can set
    // the three boxes without starting these handlers.
    connect(sOrbitCheck, &QCheckBox::clicked, this, &MolcasForm::sOrbitCheck_Click);
    connect(dOrbitCheck, &QCheckBox::clicked, this, &MolcasForm::dOrbitCheck_Click);
    connect(forbitCheck, &QCheckBox::clicked, this, &MolcasForm::forbitCheck_Click);
    // Unlike clicked, textChanged also fires when push() calls setText(). The pushing_ test drops
    // those calls, so only a change from outside push() reaches the session.
    connect(OSroot, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        session.OSroot = s(t);
        session.OSroot_Change();
    });
    connect(OStotalNorbits, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        session.OStotalNorbits = s(t);
        session.OStotalNorbits_Change();
    });
}

void MolcasForm::buildMenus() {
    QMenuBar* mb = menuBar();
    QMenu* file = mb->addMenu("&File");
    auto act = [this](QMenu* m, const char* caption, const char* name, auto slot) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    act(file, "&Load Input File", "form2loadfile", &MolcasForm::form2loadfile_Click);
    QMenu* gen = mb->addMenu("&Generate");
    act(gen, "Basic Info and Energies", "mnugeneratebasicenergies", &MolcasForm::mnugeneratebasicenergies_Click);
    act(gen, "Energy Matrix", "mnugenerateEmatrix", &MolcasForm::mnugenerateEmatrix_Click);
    act(gen, "Root Wavefunctions", "mnugenerateRootwf", &MolcasForm::mnugenerateRootwf_Click);
    act(gen, "Molecular Orbitals", "mnugenerateMO", &MolcasForm::mnugenerateMO_Click);
    act(gen, "&Combine Molcas output", "mnufunctioncombinemolcas", &MolcasForm::mnufunctioncombinemolcas_Click);
    // The action is kept because push() enables or disables it from session.cfpEnabled.
    mnufunctioncfp = act(gen, "Crystal Field Parameters", "mnufunctioncfp", &MolcasForm::mnufunctioncfp_Click);
    QMenu* opt = mb->addMenu("&Options");
    QMenu* re = opt->addMenu("&Re-show output data");
    const char* caps[] = {"", "&Energies", "Energy Matrix", "Root Wavefunctions", "Molecular Orbitals", "Molcas combined output"};
    const char* names[] = {"", "mnuoptionrecoverEnergies", "mnuoptionsrecoverEmatrix", "mnuoptionsrecoverrootWF",
                           "mnuoptionsrecoverMO", "mnufunctionshowcombinedoutput"};
    // The index i is the session's slot number as well as the place in both arrays. Slot 0 is not
    // offered, hence the empty first entries; a new slot needs its caption, its name and the loop
    // bounds here and in push() changed together.
    for (int i = 1; i <= 5; ++i) {
        reshowItems[i] = re->addAction(caps[i]);
        reshowItems[i]->setObjectName(names[i]);
        connect(reshowItems[i], &QAction::triggered, this, [this, i] { reshow(i); });
    }
    QMenu* sh = opt->addMenu("&Set Shell for Orbital");
    optionsMenu_ = opt;
    fileMenu_ = file;
    for (char c : {'s', 'd', 'f'}) {
        QAction* a = sh->addAction(c == 's' ? "&s-orbital" : c == 'd' ? "&d orbital" : "&f orbital");
        a->setObjectName(QString("setshell%1orbital").arg(c));
        // The loop variable c is captured by value, so each action keeps its own shell letter
        // after the loop has ended.
        connect(a, &QAction::triggered, this, [this, c] {
            pull();
            session.setShell(c);
            push();
        });
    }
    // Has to come after fileMenu_ and optionsMenu_ are set, since both are passed on to the common
    // commands.
    installCommonCommands();
}

void MolcasForm::installCommonCommands() {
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
    st.newEntry = [this] { form2new_Click(); };
    // The tag and the save actions are passed as functions, so they read the session when called
    // and not its state at installation.
    st.tag = [this] { return QString::fromStdString(session.windowTag); };
    // Returns true only when the output was really written; a cancelled dialog or a failed write
    // gives false.
    st.saveEdits = [this] { return savertfbox(OutputRTbox, ".dat", "Save Output to file"); };
    st.closeSaves = true;
    commands_ = install(this, st);
}

// Copies the widgets into the session. Call it before anything that reads the session, or edits
// made since the last push() are missed.
void MolcasForm::pull() {
    session.OSLabel = s(OSLabel->text());
    session.OSNumber = s(OSNumber->text());
    session.OSroot = s(OSroot->text());
    session.OStotalNorbits = s(OStotalNorbits->text());
    session.MOindices = s(MOindices->toPlainText());
    session.sOrbit = sOrbitCheck->isChecked();
    session.dOrbit = dOrbitCheck->isChecked();
    session.fOrbit = forbitCheck->isChecked();
    // Read afresh on each pull, because the factor belongs to the input side and may have changed
    // since the last stage.
    session.unitFactor = input::energyUnitFactor;
    // A box is read back only while its document is marked modified. The box holds single line
    // feeds, so copying it back every time would replace the CR LF ends of a loaded text even when
    // nobody had edited it.
    if (inputRTbox->document()->isModified()) session.inputText = s(inputRTbox->toPlainText());
    if (OutputRTbox->document()->isModified()) session.outputText = s(OutputRTbox->toPlainText());
    const QTextCursor c = inputRTbox->textCursor();
    // With no selection the session keeps its earlier selStart and selLength. The mapping below
    // uses session.inputText, so it must follow the read-back above.
    if (c.hasSelection()) {
        // The selection in text positions (a CR LF line end is one character of the box).
        const std::string& t = session.inputText;
        long start = -1, end = -1;
        int d = 0;
        // Walks the text with i while d counts box positions; the CR of a CR LF pair does not
        // advance d. In "a\r\nb" a selected b spans box positions 2 to 3 and gives start 3 and end
        // 4, so selStart is zero-based. The loop runs one step past the last character so that a
        // selection reaching the end of the text finds its end.
        for (long i = 0; i <= static_cast<long>(t.size()); ++i) {
            if (d == c.selectionStart() && start < 0) start = i;
            if (d == c.selectionEnd() && end < 0) end = i;
            if (i < static_cast<long>(t.size()) &&
                !(t[static_cast<std::size_t>(i)] == '\r' && i + 1 < static_cast<long>(t.size()) && t[static_cast<std::size_t>(i + 1)] == '\n'))
                ++d;
        }
        if (start >= 0 && end >= start) {
            session.selStart = start;
            session.selLength = end - start;
        }
    }
}

// Copies the session into the widgets. pushing_ stays set throughout, so the text handlers do not
// write half-updated values back into the session.
void MolcasForm::push() {
    pushing_ = true;
    OSLabel->setText(q(session.OSLabel));
    OSNumber->setText(q(session.OSNumber));
    OSroot->setText(q(session.OSroot));
    OStotalNorbits->setText(q(session.OStotalNorbits));
    if (MOindices->toPlainText() != q(session.MOindices)) MOindices->setPlainText(q(session.MOindices));
    sOrbitCheck->setChecked(session.sOrbit);
    dOrbitCheck->setChecked(session.dOrbit);
    forbitCheck->setChecked(session.fOrbit);
    const QString in = display(session.inputText), out = display(session.outputText);
    // Replacing the text would lose the cursor, the selection, the colours and the undo history,
    // so it is done only when the text differs.
    if (inputRTbox->toPlainText() != in) inputRTbox->setPlainText(in);
    if (OutputRTbox->toPlainText() != out) OutputRTbox->setPlainText(out);
    // Marks both boxes as matching the session, so the next pull() leaves the session's own line
    // ends alone until a box is modified again.
    inputRTbox->document()->setModified(false);
    OutputRTbox->document()->setModified(false);
    for (int i = 1; i <= 5; ++i) reshowItems[i]->setEnabled(session.reshowEnabled[static_cast<std::size_t>(i)]);
    mnufunctioncfp->setEnabled(session.cfpEnabled);
    setWindowTitle(q(session.caption));
    pushing_ = false;
}

// Brackets a stage with pull() and push(), so it starts from what the window shows and its results
// appear when it returns. New menu commands that run a session method should go through here.
void MolcasForm::run(const std::function<void(converters::MolcasSession&)>& stage) {
    pull();
    stage(session);
    push();
}

void MolcasForm::form2new_Click() { run(&converters::MolcasSession::initoutputslots); }
void MolcasForm::mnugeneratebasicenergies_Click() { run(&converters::MolcasSession::getmclog); }
void MolcasForm::mnugenerateEmatrix_Click() { run(&converters::MolcasSession::generatemcEnergymatrix); }
void MolcasForm::mnugenerateRootwf_Click() { run(&converters::MolcasSession::getmcRootwf); }
void MolcasForm::mnugenerateMO_Click() { run(&converters::MolcasSession::getMOmatrix); }
void MolcasForm::mnufunctioncombinemolcas_Click() { run(&converters::MolcasSession::combinemcoutput); }
void MolcasForm::mnufunctioncfp_Click() {
    // This stage takes an argument, the current run, so it is wrapped in a lambda instead of being
    // passed as a member pointer.
    run([](converters::MolcasSession& s) { s.mnufunctioncfp_Click(calcRun()); });
}

void MolcasForm::reshow(int slot) {
    pull();
    // The slot is stored after pull(), so that edits in the output box are included, and before
    // reshow() brings up another slot's text.
    session.storeoutputslot();
    session.reshow(slot);
    push();
}

void MolcasForm::form2loadfile_Click() {
    // Static, so the last path survives closing the window and lasts until the program ends.
    static QString last;
    QString proposed = last;
    // The extension is swapped for the proposal: after "run1.out" the dialog offers "run1.log". A
    // name without a dot is offered unchanged.
    if (proposed.contains('.')) proposed = proposed.left(proposed.lastIndexOf('.') + 1) + "log";
    const QString path = qtdialogs::dialogs().openFile(this, "Get result log file from Molcas calculation",
                                                       qtdialogs::qtFilter("Molcas log files|*.log|All files|*.*"), proposed);
    if (path.isEmpty()) return;
    last = path;
    std::string bytes;
    if (const std::string why = core::readInputFile(s(path), "file", core::kMaxConverterInputBytes, bytes); !why.empty()) {
        platform::msgBox(why);
        session.caption = "Molcas log file";
        setWindowTitle(q(session.caption));
        return;
    }
    // The settings are pulled before the log is set. Done afterwards, a modified input box would
    // be copied over the session's input text.
    pull();
    session.setLog(std::move(bytes), s(path));
    // A name ending in .log, in either case, is evaluated at once. Another file is only loaded,
    // and the user starts the stages from the Generate menu.
    if (vb::LCase(vb::Right(session.inputTag, 4)) == ".log") {
        linePRINT("###Molcas file to process: " + core::shownPath(s(path)));
        session.getmclog();
        session.windowTag = "load";
    }
    push();
}

// Saves one of the two texts and returns true only after a successful write. Cancel and failure
// both return false and leave the path tag and windowTag as they were.
bool MolcasForm::savertfbox(QTextEdit* box, const QString& fext, QString dtitle) {
    pull();
    std::string name, title = s(dtitle);
    // The name and title are handed to the session first, so the dialog shows whatever proposal it
    // makes.
    session.saveProposal(s(fext), name, title);
    const QString filter = fext == ".dat" ? "Molcas output files|*.dat|All files|*.*"
                                          : toolwindows::textBoxSaveFilter("Molcas files", fext, "*.log");
    const QString path = qtdialogs::dialogs().saveFile(this, q(title), qtdialogs::qtFilter(filter), q(name));
    if (path.isEmpty()) return false;
    // The session's string is written, not the box's text, so a text that was not modified keeps
    // its original line ends. The pull() above has already brought in any edits.
    const std::string& text = box == OutputRTbox ? session.outputText : session.inputText;
    if (const std::string why = platform::writeFileAtomically(s(path), text); !why.empty()) {
        platform::msgBox(why + "\r\nStill continue?", platform::Buttons::YesNoCancel, platform::Icon::None, "Error");
        return false;   // never marked saved; the old file stays
    }
    (box == OutputRTbox ? session.outputTag : session.inputTag) = s(path);
    // Set only after the write has succeeded, because the common commands read this tag through
    // st.tag.
    session.windowTag = "saved";
    return true;
}

void MolcasForm::form2savetext_click() { savertfbox(OutputRTbox, ".dat", "Save Output to file"); }
void MolcasForm::form2saveinput_Click() { savertfbox(inputRTbox, ".in", "Save Input as a Molcas file"); }
// Hiding is not closing: WA_DeleteOnClose does not act, so the session and its texts stay and
// instance() returns this same window.
void MolcasForm::form2exit_Click() { hide(); }

void MolcasForm::sOrbitCheck_Click() {
    pull();
    session.recountOrbits();
    push();
}
void MolcasForm::forbitCheck_Click() { sOrbitCheck_Click(); }
void MolcasForm::dOrbitCheck_Click() {
    pull();
    if (session.dOrbit) {
        // Ticking d also ticks s. The push() comes before the message, so the new tick and orbital
        // count are visible while the message is open. The user may still clear s afterwards, as
        // its own handler only recounts.
        session.sOrbit = true;
        session.recountOrbits();
        push();
        platform::msgBox("When the d orbital is selected, the s orbital should be selected as well. Otherwise, the "
                         "calcuation for CFPs will be very inaccurate!",
                         platform::Buttons::OK, platform::Icon::None, "Important Message for d orbital");
    }
    session.recountOrbits();
    push();
}

// Colours length characters from the 1-based text position start. A start below 1, as from a
// failed InStr, or a length that is not positive does nothing, so callers can pass search results
// unchecked. The coloured range is left selected, and the next pull() therefore hands it to the
// session as the selection.
void MolcasForm::colour(long start, long length, const QColor& c) {
    if (start < 1 || length <= 0) return;
    const std::string& t = session.inputText;
    QTextCursor cur(inputRTbox->document());
    cur.setPosition(docPos(t, start));
    cur.setPosition(docPos(t, start + length), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(c);
    cur.mergeCharFormat(f);
    inputRTbox->setTextCursor(cur);
}

void MolcasForm::Label6_Click() {
    const std::string& t = session.inputText;
    const long p = vb::InStr(t, "Molecular orbitals:");
    if (p == 0) return;
    // Starting 100 characters after the heading passes over dashes close to it. If no "--"
    // follows, qq is 0, the length is negative and colour() does nothing.
    const long qq = vb::InStr(p + 100, t, "--");
    colour(p, qq - p, QColor(0, 0, 255));
}

// Colours the block between the first and last listed orbital numbers. The words count from 1 and
// at least two are needed; numbers in between are not looked at.
void MolcasForm::MOindices_DblClick() {
    pull();
    const StrArray w = splitWords(session.MOindices);
    if (w.ubound() < 2) return;
    const std::string& t = session.inputText;
    long p = vb::InStr(t, "MOLECULAR ORBITALS FOR SYMMETRY ");
    p = vb::InStr(p + 100, t, " " + w(1) + "  ");
    const long dash = vb::InStr(p + 100, t, "--");
    // The block ends where the number after the last index begins, or at the next "--" if that
    // comes first or the number is not found. For "21 22 23" the start is " 21  " and the end is
    // "24  ". With no dashes at all qq becomes 0 and nothing is coloured.
    long qq = vb::InStr(p + 100, t, vb::CStr(vb::Val(w(w.ubound())) + 1) + "  ");
    if (qq == 0 || dash < qq) qq = dash;
    colour(p, qq - p, QColor(255, 0, 0));
}

bool MolcasForm::eventFilter(QObject* o, QEvent* e) {
    if (o == Label6 && e->type() == QEvent::MouseButtonPress) Label6_Click();
    if (o == MOindices->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        MOindices_DblClick();
        // Consuming the double click keeps the box from also selecting the word under the mouse.
        // The label's press is passed on as usual.
        return true;
    }
    return QMainWindow::eventFilter(o, e);
}

void MolcasForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

// Stacks input box, frame and output box with a margin between them. The frame and output box keep
// their heights and the input box takes the rest, but never less than the output box's height.
void MolcasForm::Form_Resize() {
    QWidget* c = centralWidget();
    // A resize can arrive before buildWindow() has set the central widget, when the boxes do not
    // exist yet.
    if (!c) return;
    const int m = tw(100), frameW = FrameOpenShellAtom->width(), frameH = FrameOpenShellAtom->height();
    const int outH = OutputRTbox->height();
    QSize inner = c->size();
    int boxW = inner.width() - 2 * m, inH;
    QSize grow(0, 0);
    if (frameW + 2 * m >= inner.width()) {
        grow.setWidth(frameW + 2 * m - inner.width());
        boxW = frameW;
    }
    // With the built sizes this is 2 * 169 + 89 + 4 * 7 = 455 pixels. An inner height of 500
    // leaves 500 - 89 - 169 - 28 = 214 for the input box.
    const int needH = 2 * outH + frameH + 4 * m;
    if (needH >= inner.height()) {
        grow.setHeight(needH - inner.height());
        inH = outH;
    } else {
        inH = inner.height() - frameH - outH - 4 * m;
    }
    inputRTbox->setGeometry(m, m, boxW, inH);
    FrameOpenShellAtom->move(m, m + inH + m);
    OutputRTbox->setGeometry(m, FrameOpenShellAtom->y() + frameH + m, boxW, outH);
    // Growing the window back acts as a minimum size and triggers this method again. At exactly
    // the needed size the growth is 0, so the repetition ends there.
    if (grow.width() > 0 || grow.height() > 0) resize(width() + grow.width(), height() + grow.height());
}

// Gives the input window a function to call for its Molcas command, so that window needs no
// knowledge of this class. Its handler does nothing while no opener is set.
void installMolcasCommand() {
    windowaccess::inputWindowOpeners().molcas = [] {
        MolcasForm* m = MolcasForm::instance();
        m->show();
        m->raise();
    };
}

namespace {
// The constant exists for its initialiser, which registers the opener during static
// initialisation; the comma expression only supplies a value to store. Removing it as unused would
// leave the input window's command without effect.
[[maybe_unused]] const bool kOpenedByTheInputWindow = (installMolcasCommand(), true);
}  // namespace

// showvector.cpp - the state properties window.
#include "properties/qt/showvector.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "core/clocktext.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "platform/qt/windowplacement.h"
#include "states/calcrun.h"
#include "session/rungate.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "fitting/statewindowlink.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "platform/qt/capture.h"
#include "platform/savenames.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/printing.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"
#include "properties/chiresults.h"
#include "properties/fourfold.h"
#include "properties/moments.h"
#include "properties/qt/chartform.h"
#include "properties/statewindow.h"
#include "properties/susceptibility.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "windows/windowaccess.h"
#include "shell/settings.h"
#include "shell/helpviewer.h"
#include "shell/programinfo.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace {

// The one state window, or null. instance() fills it; unloadInstance(), closeEvent() and the
// destructor clear it. It is cleared as soon as the window is given up, which can be before the
// object is gone, so a null here means that the next instance() builds a new window, not that the
// old object has already been destroyed.
showvector* theStateWindow = nullptr;
constexpr int kTw = 15;  // twips per pixel
const QColor kYellow(255, 255, 128);

// The division drops the fraction, so a size does not survive the way to pixels and back: 4452
// twips give 296 pixels, and 296 * kTw is 4440. Form_Load therefore records the sizes read back
// from the controls rather than the design numbers.
int px(long twips) { return static_cast<int>(twips / kTw); }
// The last digit of icalctype tells the kind of run, so 5 and 15 are both taken as free-ion here.
// Whether the code is below 10 is a separate question, which recalculateStates() asks.
bool freeIonRun() { return calcRun().icalctype % 10 == 5 || calcRun().icalctype % 10 == 2; }
// A complex run has an imaginary part to its vectors, so the vector grid takes three columns
// (real, imaginary, ket) instead of two.
bool complexRun() { return calcRun().icalctype % 10 == 1; }
// With an odd number of electrons J is half-integral, and the grids show 2J and 2MJ so that the
// labels stay whole numbers.
bool oddN() { return calcRun().nelectrons % 2 != 0; }

// Qt keeps override cursors on a stack, so a call with true needs its own call with false; a
// missing one leaves the wait cursor on the whole application.
void busyPointer(bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

// The fitting window's values the state window reads (it is not created for them).
std::string fitTitle() {
    if (CFfitForm::loaded()) return CFfitForm::instance()->model().label1;
    return "Free-ion and CF Parameters:";
}
// A marker of "1" makes refresh() leave out its own g-factor calculation; without a fitting window
// the marker is empty and the calculation is not held back.
std::string fitUpdateMarker() { return CFfitForm::loaded() ? CFfitForm::instance()->model().cmdupdatesv.tag : ""; }

// The first state of the level holding state n.
int levelStart(int n) {
    // Steps from level to level by the degeneracy stored with the first state of each. With
    // degeneracies 2, 2 and 4 the levels start at 1, 3 and 5, so n = 6 passes 1 and 3 and gives 5.
    // A degeneracy below 1 counts as 1, or the loop would stand still.
    int k = 1;
    while (k <= calcRun().nstates()) {
        int d = calcRun().levelrecords(k).ndeg < 1 ? 1 : calcRun().levelrecords(k).ndeg;
        if (n < k + d) return k;
        k += d;
    }
    // Reached when n lies beyond the stored states: the number is handed back unchanged, so the
    // caller has to check the range itself.
    return n;
}

// The extensions of the results dialogs' filters, in their order ("" for all files).
std::vector<std::string> resultsFilterExtensions() {
    // The order has to match the filter string that askResultsName() builds, because the chosen
    // filter is turned into an extension by its position in this list.
    if (shell::excelAvailable) return {".xlsx", ".txt", ""};
    return {".txt", ""};
}

// The form of a results file from its final name: a workbook for ".xlsx", text otherwise; a name
// without an extension of its own takes the extension of the filter chosen in the dialog. A
// binary ".xls" gets a clear message and nothing is written (empty result).
QString finalResultsName(QString chosen, bool& workbook) {
    chosen = qtdialogs::nameForChosenFilter(chosen, resultsFilterExtensions());
    if (chosen.isEmpty()) return chosen;
    const std::string c = chosen.toStdString();
    if (props::isBinaryXls(c)) {
        platform::msgBox("Binary .xls workbooks cannot be written; choose a name ending in .xlsx or .txt.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Save results");
        return QString();
    }
    // Set only for an accepted name. After a refusal the caller's value stands, which is why
    // askResultsName() sets it to false first.
    workbook = props::isXlsxName(c);
    return chosen;
}

// Asks for the name of a results file (proposed from the parameter file and `suffix`, with the
// parameter file's extension when it is a results table's, else the first filter's) and gives
// its final form; empty when cancelled or refused. `plainCaption` is the text filter's caption.
QString askResultsName(QWidget* parent, const char* title, const std::string& suffix, const char* plainCaption,
                       bool& workbook) {
    // Caption and pattern pairs parted by bars; with the Excel pair put in front they stand in the
    // same order as resultsFilterExtensions().
    const std::string plain = std::string(plainCaption) + "|*.txt|All files|*.*";
    const std::vector<std::string> exts = resultsFilterExtensions();
    // Starts from the first filter's extension. On a match the extension is taken from the
    // parameter file's own name rather than from the list, so its spelling is kept in the
    // proposal.
    std::string ext = exts.front();
    for (const std::string& e : exts)
        if (platform::hasExtension(input::parFileName, e)) ext = std::filesystem::path(input::parFileName).extension().string();
    const QString proposed = QString::fromStdString(shell::proposedUserPath(props::proposeName(input::parFileName, suffix, ext)));
    QString chosen = qtdialogs::dialogs().saveFile(
        parent, title, qtdialogs::qtFilter(QString::fromStdString(shell::excelAvailable ? "Excel|*.xlsx|" + plain : plain)),
        proposed, qtdialogs::filterShowing(proposed, exts));
    if (chosen.isEmpty()) return QString();
    workbook = false;
    return finalResultsName(chosen, workbook);
}

// Writes with the Retry question of a failed save: Retry cleans the name and rewrites it all.
// Returns the name written, empty when cancelled.
std::string saveWithRetry(std::string name, const std::function<std::string(const std::string&)>& write) {
    // The writer returns an empty string for success and the reason otherwise. A failed pass leads
    // to another one only when cleaning changes the name and the user answers Retry, so a name
    // that is already clean ends the loop with its message.
    while (true) {
        std::string err = write(name);
        if (err.empty()) return name;
        // Retry mends the characters of a name; when the name has none to mend (a full disk, a
        // folder that cannot be written) the reason is only reported.
        if (props::cleanFileName(name) == name) {
            platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Saving results to Excel file");
            return std::string();
        }
        if (platform::msgBox(err + "\nClick Retry to replace those unallowed characters in your  filename",
                             platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                             "Error in Saving results to Excel file") != platform::Answer::Retry)
            return std::string();
        // From here on the cleaned name is the file's name. It is what the writer gets and what is
        // returned, so callers must report and store the returned name, not the one the dialog
        // gave.
        name = props::cleanFileName(name);
    }
}

}  // namespace

// ================================================================ life cycle

showvector* showvector::instance() {
    // Building goes in two steps: the pointer is set first and Form_Load() runs after it. Code
    // reached during the load that asks for the window then gets this object instead of starting a
    // second one.
    if (!theStateWindow) {
        theStateWindow = new showvector(windowaccess::mainWidget());
        theStateWindow->Form_Load();
    }
    return theStateWindow;
}

bool showvector::exists() { return theStateWindow != nullptr; }

void showvector::unloadInstance() {
    if (!theStateWindow) return;
    showvector* w = theStateWindow;
    // Cleared before anything else, so that exists() is false at once, even when the busy branch
    // below keeps the object alive until its run has ended.
    theStateWindow = nullptr;
    w->hide();
    // A temperature run that yields is asked to stop; the window goes when it has ended.
    if (w->busy_) {
        // The progress callback of the susceptibility run reads this tag and returns false, which
        // ends the run; its finish() then sees unloadRequested_ and schedules the deletion.
        // Deleting here would pull the window from under a run that is still on the call stack.
        w->mnustopTag = "1";
        w->unloadRequested_ = true;
        return;
    }
    delete w;
}

showvector::showvector(QWidget* parent) : QMainWindow(parent) {
    placement::openWholly(this, "showvector");
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setObjectName("showvector");
    setWindowTitle("State Properties and Statevectors");
    buildControls();
    buildMenus();
}

showvector::~showvector() {
    // Covers a deletion that came by another way, such as the parent's. The comparison matters
    // because a newer window may already stand in the pointer while an older one is being
    // destroyed, and that newer one must stay reachable.
    if (theStateWindow == this) theStateWindow = nullptr;
}

void showvector::closeEvent(QCloseEvent* e) {
    // A close during a run is taken as a request to stop: the window stays open and has to be
    // closed again afterwards. Without a run the object is given up for good, unlike the Hide
    // commands, which keep it and its contents.
    if (busy_) {
        mnustopTag = "1";
        e->ignore();
        return;
    }
    e->accept();
    // Deferred, because the close event is still being handled by this object. The pointer is
    // cleared on the next line already, so a request made before the deletion builds a fresh
    // window.
    deleteLater();
    if (theStateWindow == this) theStateWindow = nullptr;
}

void showvector::buildControls() {
    auto* c = new QWidget(this);
    setCentralWidget(c);
    QFont tnr = QApplication::font();
    tnr.setPointSize(11);
    labelenergy = new QLabel("Energies and Properties", c);
    labelenergy->setObjectName("labelenergy");
    labelenergy->setFont(tnr);
    labelenergy->setGeometry(px(240), px(120), px(5290), px(320));
    Grid1 = new FlexGrid(c);
    Grid1->setObjectName("Grid1");
    Grid1->setGeometry(px(120), px(480), px(4452), px(3432));
    // The bar stands over the right edge of Grid1: the grid spans pixels 8 to 303 and the bar
    // starts at 288 with a width of 17. Its value is a state number, not a row, and the column
    // widths are worked out with its width left free.
    VScrollstates = new QScrollBar(Qt::Vertical, c);
    VScrollstates->setObjectName("VScrollstates");
    // The bar chooses the states shown; it writes nothing of the run while one yields.
    platform::declareRole(VScrollstates, platform::WidgetRole::View);
    VScrollstates->setGeometry(px(4320), px(480), px(255), px(3255));
    VScrollstates->setSingleStep(2);
    VScrollstates->setPageStep(10);
    Frame1 = new QGroupBox("Statevectors", c);
    Frame1->setObjectName("Frame1");
    Frame1->setFont(tnr);
    Frame1->setGeometry(px(4600), px(360), px(3620), px(3012));
    Grid2 = new FlexGrid(Frame1);
    Grid2->setObjectName("Grid2");
    Grid2->setFixedCols(0);
    // The grid stands below the frame's caption ("Statevector #n [k]" in the frame's larger
    // font), its bottom where it was designed.
    const int grid2Top = std::max(px(240), QFontMetrics(tnr).height() + 2);
    // The bottom stays at 16 + 180 = 196 pixels whatever the caption needs. A caption font 22
    // pixels high gives a top of 24 and a height of 172.
    Grid2->setGeometry(px(80), grid2Top, px(3390), px(240) + px(2710) - grid2Top);
    // The grids' texts in the application's font (the frame's larger title font not inherited).
    for (FlexGrid* g : {Grid1, Grid2}) {
        g->setFont(QApplication::font());
        // Rows of 210 twips, so that the header row and the levels of the window fit the grid.
        g->verticalHeader()->setMinimumSectionSize(px(210));
        g->verticalHeader()->setDefaultSectionSize(px(210));
        // Narrow columns show their numbers whole rather than elided.
        g->setTextElideMode(Qt::ElideNone);
        g->setStyleSheet("QTableWidget::item { padding: 0px 1px; }");
    }
    cmdhide = new QPushButton("H&ide", c);
    cmdhide->setGeometry(px(4800), px(3480), px(915), px(372));
    cmdrefresh = new QPushButton("Refre&sh", c);
    cmdrefresh->setGeometry(px(5880), px(3480), px(972), px(372));
    Cmdsavevectors = new QPushButton("S&ave Vectors", c);
    Cmdsavevectors->setGeometry(px(6960), px(3480), px(1215), px(375));
    // The transition panel's slot: the frame and the controls below it.
    Frame2MD = new QGroupBox("Magnetic Dipole", c);
    Frame2MD->setObjectName("Frame2MD");
    Frame2MD->setGeometry(0, px(3960), px(10335), px(3600));
    panelHost_ = new QVBoxLayout(Frame2MD);
    Frame2MD->hide();
    // These controls start hidden and without a place of their own. A transition panel may take
    // some of them into its button row, and setTransitionPanel() brings them back when the panel
    // is exchanged. The check state of CheckshowMD and CheckEQ is read by layoutForm() even while
    // they are hidden.
    Cmdsavemd = new QPushButton("Save MD", c);
    Cmdsavemd->hide();
    CheckEQ = new QCheckBox("Include EQ", c);
    CheckEQ->hide();
    CheckshowMD = new QCheckBox("Show Transition Intensities", c);
    CheckshowMD->hide();
    mdcalctotal = new QLineEdit(c);
    mdcalctotal->hide();

    connect(cmdhide, &QPushButton::clicked, this, [this] { hide(); });
    connect(cmdrefresh, &QPushButton::clicked, this, [this] { cmdrefresh_Click(); });
    connect(Cmdsavevectors, &QPushButton::clicked, this, [this] { Cmdsavevectors_Click(); });
    connect(Cmdsavemd, &QPushButton::clicked, this, [this] { Cmdsavemd_Click(); });
    // A change of value refills Grid1. Code that only adjusts the range blocks the bar's signals,
    // because a range change can move the value and would start a refill halfway through.
    connect(VScrollstates, &QScrollBar::valueChanged, this, [this] { VScrollstates_Change(); });
    // The handler for entering a cell asks cellEventsOff() before it works, so code that moves the
    // current cell for its own purposes switches the events off instead of disconnecting them.
    connect(Grid1, &FlexGrid::EnterCell, this, [this] { Grid1_EnterCell(); });
    connect(Grid1, &FlexGrid::LeaveCell, this, [this] { Grid1_LeaveCell(); });
    connect(Grid1, &FlexGrid::DblClick, this, [this] { Grid1_DblClick(); });
}

void showvector::buildMenus() {
    QMenuBar* mb = menuBar();
    // Makes one menu item and ties it to f. Qt sends triggered() when the user chooses an item but
    // not when code calls setChecked(), so ticking an item from elsewhere does not run its
    // command.
    auto item = [this](QMenu* m, const QString& caption, const char* name, std::function<void()> f,
                       bool checkable = false, bool checked = false) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(checkable);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, [f] { f(); });
        return a;
    };
    QMenu* file = mb->addMenu("&File");
    QMenu* save = file->addMenu("&Save");
    mnusavesv = item(save, "&Statevectors", "mnusavesv", [this] { Cmdsavevectors_Click(); });
    // The ED and MD items share one command; Cmdsavemd_Click() finds out from frame2Tag which of
    // the two tables is meant.
    mnusaveED = item(save, "&ED", "mnusaveED", [this] { Cmdsavemd_Click(); });
    mnusavemd = item(save, "&MD", "mnusavemd", [this] { Cmdsavemd_Click(); });
    // The enabled state of the items is worked out each time the menu opens, since the panel and
    // the View ticks can change in between.
    connect(save, &QMenu::aboutToShow, this, [this] { mnusave_Click(); });
    QMenu* print = file->addMenu("&Print");
    mnuprintform = item(print, "&Image of Present Form", "mnuprintform", [this] { mnuprintform_Click(); });
    mnuprintSV = item(print, "&Statevectors", "mnuprintSV", [this] { printresultsText(1); });
    mnuprintED = item(print, "&ED", "mnuprintED", [this] { printresultsText(2); });
    mnuprintMD = item(print, "&MD", "mnuprintMD", [this] { printresultsText(3); });
    connect(print, &QMenu::aboutToShow, this, [this] { mnuprint_Click(); });
    item(file, "&Hide", "mnuhide", [this] { hide(); });
    QMenu* edit = mb->addMenu("&Edit");
    item(edit, "&Copy", "form2copy", [this] { form2copy_Click(); })->setShortcut(QKeySequence("Ctrl+C"));
    item(edit, "C&ut", "form2cut", [this] { form2cut_Click(); })->setShortcut(QKeySequence("Ctrl+X"));
    item(edit, "&Paste", "form2paste", [this] { form2paste_Click(); })->setShortcut(QKeySequence("Ctrl+V"));
    QMenu* view = mb->addMenu("&View");
    // The transition panel's items: disabled until a panel is hosted.
    mnushowED = item(view, "Show &ED Transition", "mnushowED", [] {}, true);
    mnushowmd = item(view, "Show &MD (w/ EQ) Transition", "mnushowmd", [] {}, true);
    connect(view, &QMenu::aboutToShow, this, [this] { mnuview_Click(); });
    QMenu* run = mb->addMenu("&Run");
    mnucalculategfactors = item(run, "Calculate g-factors", "mnucalculategfactors", [this] { mnucalculategfactors_Click(); });
    mnucalculatemm = item(run, "Calculate Magnetic Moments", "mnucalculatemm", [this] { mnucalculatemm_Click(); });
    mnucalculateCurie = item(run, "Calculate Curie Constant", "mnucalculateCurie", [this] { mnucalculateCurie_Click(); });
    mnucalculatechi = item(run, "Calculate Magnetic &Susceptibility", "mnucalculatechi", [this] { mnucalculatechi_Click(); });
    mnuplotgraphMS = item(run, "Plot Magnetic Susceptibility Graphs", "mnuplotgraphMS", [this] { mnuplotgraphMS_Click(); });
    mnucalculateMD = item(run, "Calculate &MD Transition", "mnucalculateMD", [] {});
    mnucalculateED = item(run, "Calculate &ED Transition", "mnucalculateED", [] {});
    mnufitJOP = item(run, "&Fit Judd-Ofelt Parameters", "mnufitJOP", [] {});
    mnurefreshsv = item(run, "&Refresh Statevector", "mnurefreshsv", [this] { cmdrefresh_Click(); });
    connect(run, &QMenu::aboutToShow, this, [this] { mnurun_Click(); });
    mnucalculateMD->setEnabled(false);
    QMenu* opt = mb->addMenu("&Options");
    mnustoreaddproperties = item(opt, "Additional Properties", "mnustoreaddproperties", [this] {
        // The tick is read now and captured by value. The closure holds no pointer to this window
        // but looks it up again when it runs, so it does no harm if the window has gone by then.
        const bool on = mnustoreaddproperties->isChecked();
        holdSetting([on] {
            if (showvector::exists()) showvector::instance()->storeAddProperties = on;
        });
    }, true);
    mnuadjzeeman = item(opt, "Adjacent Zeeman term", "mnuadjzeeman", [] {}, true);
    mnuoptionsWTemp = item(opt, "&Temperature for transition prob.", "mnuoptionsWTemp", [] {});
    mnurefractive = item(opt, "&Refractive Index Coeffs", "mnurefractive", [] {});
    QMenu* sf = opt->addMenu("Increase Sig. Fig. for Energies");
    // The two precision items have empty commands: their ticks are read by formatengsigfig()
    // whenever a row is filled, so a new choice shows with the next refill.
    mnusflowlyingstates = item(sf, "&Low-lying States", "mnusflowlyingstates", [] {}, true, true);
    mnusfallstates = item(sf, "&All States", "mnusfallstates", [] {}, true);
    mnumeasureSED = item(opt, "Show Fitting for Measured S(ED)", "mnumeasureSED", [] {});
    mnumeasureSED->setEnabled(false);
    item(opt, "&Fonts", "form2fonts", [this] { form2fonts_Click(); });
    item(opt, "&Background Color", "form2backcolor", [this] { form2backcolor_Click(); });
    item(opt, "Foreground &Color", "form2forecolor", [this] { form2forecolor_Click(); });
    // These wait for a transition panel. setTransitionPanel() enables the first two, and
    // mnurun_Click() decides on the two calculations each time the Run menu opens.
    for (QAction* a : {mnuoptionsWTemp, mnurefractive, mnucalculateED, mnufitJOP}) a->setEnabled(false);
    QMenu* help = mb->addMenu("&Help");
    item(help, "Help &Manual", "mnuhelpmanual", [] { if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mnuhelpmanual_Click(); });
    item(help, "&Help on this window", "mnuhelpwin", [this] { mnuhelpwin_Click(); })->setShortcut(QKeySequence("F1"));
    item(help, "&About", "mnuabout", [this] { (new frmAbout(this))->show(); });
    // "&Stop": shown while the temperature run works.
    mnustop = mb->addAction("&Stop");
    mnustop->setObjectName("mnustop");
    mnustop->setVisible(false);
    connect(mnustop, &QAction::triggered, this, [this] { mnustop_Click(); });
    // Called last because both functions read mnushowED and mnushowmd, which the View menu creates
    // after the File menu.
    mnusave_Click();
    mnuprint_Click();
}

// Sets both the tick and the stored flag, since setChecked() does not run the item's command. The
// flag is the one refresh() reads.
void showvector::setStoreAddProperties(bool on) {
    mnustoreaddproperties->setChecked(on);
    storeAddProperties = on;
}

void showvector::Form_Load() {
    // Set here as well as in initialgrid2statevector(), because that function returns early when
    // there are no multiplets and Grid1_EnterCell() needs a valid tag in any case.
    grid2Tag = complexRun() ? "2" : "1";
    gridVisibleRows = 15;
    if (CFfitForm::loaded()) setStoreAddProperties(CFfitForm::instance()->model().mnustoreaddproperties.checked);
    initialgrid1energies();
    initialgrid2statevector(complexRun() ? 2 : 1);
    // The bar was built 217 pixels high against the grid's 228; it takes the grid's height before
    // the sizes are recorded.
    VScrollstates->setFixedHeight(Grid1->height());
    // These are the sizes layoutForm() measures every later layout from. A grid1Width of 0 tells
    // it that the window is not loaded yet, so they have to be in place before the layout below.
    loadGeometry.grid1Width = Grid1->width() * kTw;
    loadGeometry.grid1Height = Grid1->height() * kTw;
    loadGeometry.frame1Left = Frame1->x() * kTw;
    loadGeometry.frame1Width = Frame1->width() * kTw;
    loadGeometry.frame1Height = Frame1->height() * kTw;
    loadGeometry.grid2Left = Grid2->x() * kTw;
    loadGeometry.grid2Width = Grid2->width() * kTw;
    loadGeometry.grid2Height = Grid2->height() * kTw;
    // Keeps layoutForm() from ending in a refill while the window is still being put together. The
    // events are switched on again as the last step, in the fitting window as well.
    setCellEvents(0);
    resize(px(8316), px(4908) - menuBar()->sizeHint().height() / 2);
    // The base size as the screen holds it (whole pixels): the layout measures from it.
    baseSizeTw_ = {static_cast<long>(width()) * kTw, static_cast<long>(height()) * kTw};
    layoutForm();
    installTransitionPanel(this);
    setCellEvents(-1);
}

// Either window can silence both: a fitting window that moves its own cells must not set off this
// window's handlers, and the other way round. A fitting window that is not loaded has no say.
bool showvector::cellEventsOff() const {
    const CFfitModel* fit = fitting::loadedFitModel();
    return gridEventsOn == 0 || (fit && fit->gridEventsOn == 0);
}

void showvector::setCellEvents(Int16 on) {
    gridEventsOn = on;
    if (CFfitModel* fit = fitting::loadedFitModel()) fit->gridEventsOn = on;
}

// Runs f with the cell events of both windows off and puts the former values back, not simply
// "on", so that calls can be nested. The restoring sits in a destructor and so happens on an
// exception too. It writes to this window and to the fit model found at the start, so f must leave
// both alive.
void showvector::withoutCellEvents(const std::function<void()>& f) {
    struct Back {
        Int16& own;
        CFfitModel* fit;
        Int16 keep, keepFit;
        ~Back() {
            own = keep;
            if (fit) fit->gridEventsOn = keepFit;
        }
    } back{gridEventsOn, fitting::loadedFitModel(), gridEventsOn, Int16(-1)};
    // Read before setCellEvents(0) overwrites it. Without a fit model the -1 given above is just a
    // filler that nothing writes back.
    if (back.fit) back.keepFit = back.fit->gridEventsOn;
    setCellEvents(0);
    f();
}

void showvector::setTransitionPanel(const TransitionPanel& panel) {
    // Exchanges the hosted panel. The old one is emptied of borrowed controls, taken out of the
    // layout and deleted later; an argument without a widget only removes the old panel and
    // disables its options.
    if (panel_.widget) {
        // The window's own controls that the panel's button row holds come back first.
        for (QWidget* w : {static_cast<QWidget*>(Cmdsavemd), static_cast<QWidget*>(CheckEQ),
                           static_cast<QWidget*>(mdcalctotal)}) {
            // A control still parented to the old panel would be destroyed with it, leaving this
            // window's member pointing at nothing. One that the panel never took is left where it
            // is.
            if (w->parentWidget() != panel_.widget) continue;
            w->hide();
            w->setParent(centralWidget());
        }
        panelHost_->removeWidget(panel_.widget);
        panel_.widget->hide();
        panel_.widget->deleteLater();
    }
    panel_ = panel;
    if (panel_.widget) {
        panel_.widget->setParent(Frame2MD);
        panelHost_->addWidget(panel_.widget);
    }
    // The panel's options follow it.
    for (QAction* a : {mnuoptionsWTemp, mnurefractive, mnumeasureSED}) a->setEnabled(panel_.widget != nullptr);
    // The new panel sets up its two tables through its callbacks; with a callback missing, or no
    // panel at all, the calls do nothing.
    initialgrid3MD();
    initialgrid3ED();
}

void showvector::initialgrid3MD() {
    if (panel_.initialgrid3MD) panel_.initialgrid3MD();
}
void showvector::initialgrid3ED() {
    if (panel_.initialgrid3ED) panel_.initialgrid3ED();
}

namespace {
const char* const kSusceptibilityRunning =
    "The magnetic susceptibility calculation is running. To end it, choose Stop in the menu bar of the State "
    "Properties and Statevectors window.";
}  // namespace

// The moment routines are not re-entrant: the commands that use them ask the one gate, which
// refuses them while the temperature run (or any other run) yields.
bool showvector::refuseWhileBusy() { return !admitted([] {}); }

// ================================================================ refresh and g-factors

void showvector::recalculateStates(const RunPublisher& publish, int kc, bool fitMatrixOfAFit) {
    // Brings the states up to date before they are shown. A plain calculation (code below 10) is
    // recalculated once per published run and not at all beyond the first fit step; the other
    // codes only when the caller asks with fitMatrixOfAFit. kc is the column layout handed to the
    // vector grid, 0 to leave that grid alone.
    const CalcRun& run = calcRun();
    if (run.icalctype < 10) {
        if (run.fitStep > 1 || recalculatedRun_ == session().publishedRuns) return;
        if (recalculateLast(publish, 1) != rundriver::RunStatus::Completed) return;
        if (kc > 0) initialgrid2statevector(kc);
        // The counter is read after the recalculation, so whatever that published itself is
        // included and the next call finds equal numbers and returns at once. It is stored only
        // after a completed run; a stopped or failed one is tried again next time.
        if (recalculateLast(publish, 9999) == rundriver::RunStatus::Completed) recalculatedRun_ = session().publishedRuns;
    } else if (fitMatrixOfAFit && run.fitStep <= 1) {
        recalculateLast(publish, 1);
    }
}

// Refresh and Calculate g-factors calculate on the session's run: they pass the gate first.
void showvector::cmdrefresh_Click() {
    // The gate supplies the publisher that the recalculation needs, which is why refresh() is not
    // called directly from the button. The command counts as completed whatever refresh() decided
    // to do.
    runCommand([this](const RunPublisher& publish) {
        refresh(publish);
        return rundriver::RunStatus::Completed;
    });
}

void showvector::mnucalculategfactors_Click() {
    runCommand([this](const RunPublisher& publish) {
        calculateGFactors(publish);
        return rundriver::RunStatus::Completed;
    });
}

void showvector::refresh(const RunPublisher& publish) {
    if (refuseWhileBusy()) return;
    busyPointer(true);
    Grid1->setUpdatesEnabled(false);
    Grid2->setUpdatesEnabled(false);
    // The column of the ket heading: 2 behind the real and imaginary parts, 1 behind a single
    // coefficient.
    const int kc = complexRun() ? 2 : 1;
    std::string head = freeIonRun() ? (oddN() ? "|[S]La 2J>" : "|[S]La J>") : (oddN() ? "[S]La 2J 2MJ>" : "[S]La J MJ>");
    // A free-ion listing narrows the grid to two columns, so the column is checked before it is
    // written.
    if (Grid2->Cols() > kc) Grid2->setTextMatrix(0, kc, QString::fromStdString(head));
    // These rows still show the states from before the recalculation. The scroll bar step at the
    // end fills them again from the new ones.
    initialgrid1energies();
    recalculateStates(publish, kc, false);
    // The g values of all the states are calculated only on request and not for a free ion. Odd
    // electron counts go to the Kramers routine, even ones to the other.
    if (fitUpdateMarker() != "1" && storeAddProperties && !freeIonRun()) {
        if (oddN()) gfactorsKramers(calcRun(), calcRun().nstates(), static_cast<Int16>(calcRun().icalctype % 10), calcRun().nstates(), 0);
        else gfactorsNonKramers(calcRun(), calcRun().nstates(), static_cast<Int16>(calcRun().icalctype % 10), calcRun().nstates(), 0);
    }
    busyPointer(false);
    Grid1->setUpdatesEnabled(true);
    Grid2->setUpdatesEnabled(true);
    // Shown at the left edge of the screen when it was not on it; a window on the screen stays
    // where it stands (where the opening of a fit put it, or the user dragged it).
    if (!isVisible()) {
        show();
        move(30, y());
    }
    // Setting a scroll bar to the value it already has sends no signal, so at 1 the refill is
    // called directly; from any other value the change itself runs it.
    if (VScrollstates->value() == 1) VScrollstates_Change();
    else VScrollstates->setValue(1);
}

void showvector::calculateGFactors(const RunPublisher& publish) {
    if (refuseWhileBusy()) return;
    busyPointer(true);
    // After a plain calculation the refresh below would recalculate the states and lose the g
    // values; the recalculation runs first, so they stay.
    recalculateStates(publish, 0, true);
    // A free-ion run has no such g values to calculate: its grid column shows gJ from the state
    // records instead.
    if (!freeIonRun()) {
        if (phase(static_cast<Single>(calcRun().nelectrons)) < 0) gfactorsKramers(calcRun(), calcRun().nstates(), static_cast<Int16>(calcRun().icalctype % 10), calcRun().nstates(), 0);
        else gfactorsNonKramers(calcRun(), calcRun().nstates(), static_cast<Int16>(calcRun().icalctype % 10), calcRun().nstates(), 0);
    }
    busyPointer(false);
    // Comes after the wait cursor has been taken back, since refresh() sets and restores its own.
    // For a plain run the recalculation inside it is skipped, because the stamp left by the first
    // one still matches.
    refresh(publish);
}

void showvector::mnurun_Click() {
    // The plot item stays enabled during a run, for it draws a table from a file; the two
    // calculations wait until the run has ended.
    for (QAction* a : {mnucalculatemm, mnucalculatechi, mnuplotgraphMS}) a->setEnabled(!busy_ || a == mnuplotgraphMS);
    mnucalculateCurie->setEnabled(!busy_);
    // The transition items follow their panel.
    const bool panel = panel_.widget != nullptr;
    // The ED calculation asks for a free-ion run besides the panel; the MD one asks for the panel
    // alone.
    mnucalculateED->setEnabled(panel && freeIonRun());
    mnucalculateMD->setEnabled(panel);
    mnufitJOP->setEnabled(panel);
}

void showvector::mnuview_Click() {
    const bool panel = panel_.widget != nullptr;
    mnushowED->setEnabled(panel && freeIonRun());
    mnushowmd->setEnabled(panel);
}

void showvector::mnuhelpwin_Click() { shell::showHelp(500); }

// ================================================================ energy grid

std::string showvector::formatengsigfig(double e) const {
    return props::formatEnergyText(e, mnusfallstates->isChecked(), mnusflowlyingstates->isChecked());
}

// While another run yields, the rows come from the window's own copy, made by
// VScrollstates_Change(); otherwise they come straight from the session's run.
const CalcRun& showvector::shownRun() const { return viewCopy_ ? *viewCopy_ : calcRun(); }

void showvector::fillRow(int r, int i) {
    // r is the grid row and i the state number. A state outside the run leaves the row as it is.
    if (i < 1 || i > shownRun().nstates()) return;
    const levelRecord& s = shownRun().levelrecords(i);
    // Column 0 is more than a caption: entering a cell, double-clicking and saving read the state
    // number back from it.
    Grid1->setTextMatrix(r, 0, QString::number(i));
    // shownZero_ must have been set for this run before the rows are filled; both functions that
    // fill rows do so first.
    Grid1->setTextMatrix(r, 1, QString::fromStdString(formatengsigfig(s.energy - shownZero_)));
    // A gz no run has calculated (the runs of a fit store none) is shown empty, not as 0.
    Grid1->setTextMatrix(r, 2, freeIonRun() || s.gzCalculated ? QString::fromStdString(formatField(freeIonRun() ? s.gJ : s.gz, "#0.000", 0))
                                                              : QString());
    Grid1->setTextMatrix(r, 3, QString::fromStdString(s.mu));
    Grid1->setTextMatrix(r, 4, QString::fromStdString(s.irrep));
    // The label is that of the first component's term. An index outside 1 to nTerms gives an empty
    // cell.
    const int t = s.comps[1].iterm;
    Grid1->setTextMatrix(r, 5, t >= 1 && t <= calcRun().nTerms ? QString::fromStdString(calcRun().LSterms(t).label) : QString());
    const double J = s.comps[1].J;
    // J = 4.5 is written as 9 under the heading 2J, while J = 4 of an even count is written as 4.
    Grid1->setTextMatrix(r, 6, QString::fromStdString(vb::CStr(oddN() ? 2 * J : J)));
}

void showvector::initialgrid1energies() {
    Grid1->setUpdatesEnabled(false);
    const double W = Grid1->width() * kTw, V = VScrollstates->width() * kTw;
    const bool fi = freeIonRun();
    Grid1->setCols(7);
    Grid1->setFixedCols(1);
    // A share of the grid's width in twenty-fifths. At the built width of 4440 twips a share of
    // 5.5 gives 24420 / 25, cut to 976.
    auto w = [&](double f) { return static_cast<int>(vb::roundHalfEven(f * W) / 25); };
    // For a free ion the mu and IR columns shrink to 1 twip instead of being removed, so the
    // column numbers used elsewhere stay valid.
    const int widths[7] = {0, w(fi ? 7.5 : 5.5), w(fi ? 5.9 : 3.9), fi ? 1 : w(3), fi ? 1 : w(3), w(3), w(2.5)};
    int rest = static_cast<int>(vb::roundHalfEven(W - V));
    for (int c = 1; c < 7; ++c) {
        Grid1->setColWidth(c, widths[c]);
        rest -= widths[c];
    }
    // The number column gets what the others and the scroll bar leave: 4440 - 255 - 3708 = 477
    // twips at the built width outside a free-ion run. The fixed 300 keeps it visible when nothing
    // is left over.
    Grid1->setColWidth(0, rest > 0 ? rest : 300);
    for (int c = 1; c <= 2; ++c) Grid1->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 3; c <= 6; ++c) Grid1->setColAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
    std::string g2 = fi ? " gJ" : (oddN() && heldInputs().curPtGroup.ptGroupNo >= 1 && heldInputs().curPtGroup.ptGroupNo <= 5 ? "gz/uz" : "  gz");
    const char* heads[7] = {"No.", "Energy", g2.c_str(), "mu", "IR", "Label", oddN() ? "2J" : "J"};
    if (Grid1->Rows() < 1) Grid1->setRows(2);
    for (int c = 0; c < 7; ++c) Grid1->setTextMatrix(0, c, heads[c]);
    mnucalculategfactors->setEnabled(!fi);
    mnucalculatechi->setEnabled(!fi);
    // Without results the headings are in place already and the rows are left alone. Updates have
    // to be switched on again on this way out too.
    if (calcRun().nstatesused < 1 || calcRun().nstates() < 1) {
        Grid1->setUpdatesEnabled(true);
        return;
    }
    shownZero_ = props::shownEnergyZero(calcRun().levelrecords(1).energy, calcRun().levelrecords(calcRun().nstates()).energy,
                                       calcRun().parvalues.ubound() >= 1 ? calcRun().parvalues(1) : 0.0, true);
    // At most 14 states are put in at first; the refill driven by the scroll bar later follows the
    // real height of the grid.
    const int n = std::min<int>(14, std::min<int>(calcRun().nstatesused, calcRun().nstates()));
    Grid1->setRows(n + 1);
    {
        // A new range can push the value and send valueChanged, which would start
        // VScrollstates_Change() in the middle of this set-up.
        QSignalBlocker b(VScrollstates);
        VScrollstates->setRange(1, calcRun().nstatesused);
        VScrollstates->setSingleStep(2);
        VScrollstates->setPageStep(15);
    }
    for (int r = 1; r <= n; ++r) fillRow(r, r);
    Grid1->setUpdatesEnabled(true);
    std::string system;
    if (CFinputForm::exists() && CFinputForm::instance()->Text1) system = CFinputForm::instance()->Text1->text().toStdString();
    QString title = QString::fromStdString(props::energyTitle(system));
    labelenergy->setText(title);
    if (title != labelenergyTag) labelenergyTag = title;
    // At value 1 the setValue() below sends nothing and the rows filled above stand. From another
    // value it sends the change, and the refill replaces those rows.
    const bool wasOne = VScrollstates->value() == 1;
    VScrollstates->setValue(1);
    if (!wasOne) return;  // the change ran the refill
}

void showvector::selectState(int state) {
    // A state outside the bar's range is ignored rather than moved to the nearest end, so a wrong
    // number from another window does not shift the view.
    if (state < VScrollstates->minimum() || state > VScrollstates->maximum()) return;
    VScrollstates->setValue(state);
}

void showvector::VScrollstates_Change() {
    // A view: while a run yields, the g values of the states in view are computed into the
    // window's own copy of the run, never into the run the command is working on.
    if (platform::yieldingRunMessage().empty()) viewCopy_.reset();
    else viewCopy_ = std::make_shared<CalcRun>(calcRun());
    // The rest of the function works on this reference, so the g values land either in the
    // session's run or in the copy, without further tests.
    CalcRun& run = viewCopy_ ? *viewCopy_ : calcRun();
    // For a free ion the states are the multiplets, so their number sets the range of the bar and
    // the number of rows.
    if (freeIonRun()) run.nstatesused = run.nJmultiplets;
    {
        QSignalBlocker b(VScrollstates);
        // The upper end is held at 1 or more, so that the range is not turned round when there are
        // no states.
        VScrollstates->setRange(1, std::max<int>(1, run.nstatesused));
        VScrollstates->setSingleStep(2);
        VScrollstates->setPageStep(10);
    }
    const int m = std::min<int>(run.nstatesused, run.nstates());
    if (m < 1) return;
    shownZero_ = props::shownEnergyZero(run.levelrecords(1).energy, run.levelrecords(m).energy, 0, false);
    // Read after the range has been set, since a shorter range may have moved the value.
    const int p = VScrollstates->value();
    // first is the state just before the first one listed, as row 0 holds the headings: first = 10
    // and last = 25 give 16 rows, and rows 1 to 15 show states 11 to 25. The g values have to be
    // computed before those rows are written.
    props::RefillWindow w = props::refillWindow(p, m, gridVisibleRows);
    Grid1->setRows(w.last - w.first + 1);
    gfactorsInView(run, static_cast<Int16>(w.first), static_cast<Int16>(w.last));
    for (int r = 1; r <= w.last - w.first; ++r) fillRow(r, w.first + r);
    // The current cell is set silently and the handler is called once by hand afterwards, so the
    // vector is listed one time. The minimum keeps the row inside a grid that has become shorter.
    withoutCellEvents([&] { Grid1->setCurrent(std::min(w.current, Grid1->Rows() - 1), 0); });
    Grid1_EnterCell();
}

// ================================================================ state-vector grid

void showvector::initialgrid2statevector(int nsvcoeff) {
    // Lays out the vector grid for one coefficient column (nsvcoeff 1) or for a real and an
    // imaginary one (2), then lists the first vector. Without multiplets the grid keeps its former
    // look.
    if (calcRun().nJmultiplets < 1) return;
    const double W = Grid2->width() * kTw, V = VScrollstates->width() * kTw;
    const bool fi = freeIonRun();
    Grid2->setRows(2);
    if (nsvcoeff == 2) {
        Grid2->setCols(3);
        grid2Tag = "2";
        // At the built width of 3390 twips this is 9492 / 10, cut to 949. The ket column then gets
        // 3390 - 1898 - 255 - 50 = 1187, which leaves room for a vertical scroll bar and a small
        // margin.
        const int w0 = static_cast<int>(vb::roundHalfEven(W * 2.8) / 10);
        Grid2->setColWidth(0, w0);
        Grid2->setColWidth(1, w0);
        Grid2->setColWidth(2, static_cast<int>(vb::roundHalfEven(W - 2 * w0 - V - 50)));
        Grid2->setTextMatrix(0, 0, "Real");
        Grid2->setTextMatrix(0, 1, "Im coeff");
        Grid2->setColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        Grid2->setColAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        Grid2->setTextMatrix(0, 2, QString::fromStdString(props::ketHeader(fi, oddN())));
        // showstatevector() takes the mode by reference and changes it to 1 for a free ion, so it
        // needs a variable. In that case the grid ends up with two columns after all.
        int n = 2;
        showstatevector(n, 1);
    } else {
        Grid2->setCols(2);
        grid2Tag = "1";
        const int w0 = static_cast<int>(vb::roundHalfEven(W * 4) / 10);
        Grid2->setColWidth(0, w0);
        Grid2->setColWidth(1, static_cast<int>(vb::roundHalfEven(W - w0 - V - 50)));
        Grid2->setTextMatrix(0, 0, "Coeff.");
        Grid2->setColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        Grid2->setTextMatrix(0, 1, QString::fromStdString(props::ketHeader(fi, oddN())));
        int n = 1;
        showstatevector(n, 1);
    }
}

void showvector::listing(int state, bool cplx, std::vector<std::string>& kets, std::vector<int>& basisIndices,
                         int& count) const {
    // With no states in use the three outputs are not touched, so a caller has to test this
    // beforehand, as showstatevector() does.
    if (calcRun().nstatesused < 1) return;
    // The listing runs over the basis length (the rows of the stored vectors).
    const int nb = static_cast<int>(calcRun().eigvecRe.ubound(1));
    kets.clear();
    basisIndices.clear();
    // state is a column of the stored vectors, not the number of a state in order of energy;
    // levelrecords(n).ivector leads from one to the other.
    if (nb < 1 || state < 1 || state > calcRun().eigvecRe.ubound(2)) {
        count = 0;
        return;
    }
    // For a real listing im stays empty. For a complex one it starts as zeros, so an imaginary
    // array smaller than the real one counts as zero instead of being read past its end.
    std::vector<double> re(nb), im;
    for (int k = 1; k <= nb; ++k) re[k - 1] = calcRun().eigvecRe(k, state);
    if (cplx) {
        im.assign(nb, 0.0);
        if (calcRun().eigvecIm.ubound(1) >= nb && calcRun().eigvecIm.ubound(2) >= state)
            for (int k = 1; k <= nb; ++k) im[k - 1] = calcRun().eigvecIm(k, state);
    }
    // count comes in as the largest number of components wanted; after the loop it is the number
    // listed. basisIndices and kets run in parallel, which is why a ket is pushed even when it is
    // empty.
    basisIndices = props::largestComponents(re, im, calcRun().minComponent, count);
    const bool fi = freeIonRun();
    for (int k : basisIndices) {
        if (fi) {
            // Free-ion basis states are the multiplets; the complex listing writes no ket.
            kets.push_back(!cplx && k <= calcRun().nJmultiplets ? "|" + vb::RTrim(calcRun().Jmultiplets(k).label) + ">" : std::string());
            continue;
        }
        // An index outside the multiplets leaves the label empty but still gives a ket with its
        // MJ.
        const int a = calcRun().basisMultiplet(k);
        const std::string label = a >= 1 && a <= calcRun().nJmultiplets ? calcRun().Jmultiplets(a).label : "";
        kets.push_back(props::ketText(label, calcRun().basisMJ(k), oddN(), cplx, false));
    }
    count = static_cast<int>(basisIndices.size());
}

void showvector::listComponents(int state, std::vector<std::string>& kets, std::vector<int>& basisIndices,
                                int& count) const {
    // The real listing ranks by the real coefficients alone; the complex one below also passes the
    // imaginary parts.
    listing(state, false, kets, basisIndices, count);
}

void showvector::listComponentsC(int state, std::vector<std::string>& kets, std::vector<int>& basisIndices,
                                 int& count) const {
    listing(state, true, kets, basisIndices, count);
}

void showvector::showstatevector(int& nsvcoeff, int neigenstate) {
    if (calcRun().nstatesused < 1) return;
    // Not more than 20 components are listed, or the number of multiplets when a free ion has
    // fewer.
    int max = 20;
    const bool fi = freeIonRun();
    if (fi) {
        // Written back to the caller: a free-ion vector is shown with one coefficient column
        // whatever was asked for.
        nsvcoeff = 1;
        if (calcRun().nJmultiplets < max) max = calcRun().nJmultiplets;
    }
    const bool cplx = nsvcoeff != 1;
    std::vector<std::string> kets;
    std::vector<int> idx;
    int count = max;
    if (cplx) listComponentsC(neigenstate, kets, idx, count);
    else listComponents(neigenstate, kets, idx, count);
    Grid2->setCols(cplx ? 3 : 2);
    // The grid keeps one row below the heading even when no component was listed.
    Grid2->setRows(count > 0 ? count + 1 : 2);
    for (int i = 0; i < count; ++i) {
        const int k = idx[static_cast<std::size_t>(i)], r = i + 1;
        const std::string& ket = kets[static_cast<std::size_t>(i)];
        Grid2->setTextMatrix(r, 0, QString::fromStdString(vb::Format(static_cast<float>(calcRun().eigvecRe(k, neigenstate)), "#0.00000")));
        if (cplx) {
            const double im = calcRun().eigvecIm.ubound(1) >= k && calcRun().eigvecIm.ubound(2) >= neigenstate ? calcRun().eigvecIm(k, neigenstate) : 0.0;
            Grid2->setTextMatrix(r, 1, QString::fromStdString(vb::Format(static_cast<float>(im), "#0.00000")));
            if (!fi) Grid2->setTextMatrix(r, 2, QString::fromStdString(ket));
        } else {
            Grid2->setTextMatrix(r, 1, QString::fromStdString(ket));
        }
    }
    // The state the vector belongs to: the current row's state, or (before a row is chosen, the
    // header row current) the state stored with this vector column.
    QString state = Grid1->TextMatrix(Grid1->Row(), 0);
    if (Grid1->Row() < 1 || state.toInt() < 1) {
        state = QString::number(neigenstate);
        // The records are searched because their order differs from that of the vector columns. If
        // state 3 holds vector 7, the title reads "Statevector #3 [7]"; when no record holds the
        // vector, its column number is used for both.
        for (int i = 1; i <= calcRun().nstates() && i <= calcRun().levelrecords.ubound(); ++i)
            if (calcRun().levelrecords(i).ivector == neigenstate) {
                state = QString::number(i);
                break;
            }
    }
    Frame1->setTitle("Statevector #" + state + " [" + QString::number(neigenstate) + "]");
}

void showvector::Grid1_EnterCell() {
    if (cellEventsOff()) return;
    const int r = Grid1->Row(), c = Grid1->Col();
    Grid1->setCellBackColor(r, c, kYellow);
    // The heading "No." reads as 0 and an empty cell too, so the function stops here after
    // colouring the cell, and the vector grid keeps what it showed.
    const int n = static_cast<int>(vb::Val(Grid1->TextMatrix(r, 0).toStdString()));
    if (n < 1 || n > calcRun().nstates()) return;
    // The tag set with the grid's layout decides between one and two coefficient columns, not the
    // kind of the present run.
    int k = grid2Tag == "1" ? 1 : 2;
    showstatevector(k, calcRun().levelrecords(n).ivector);
    Grid2->setCellBackColor(Grid2->Row(), Grid2->Col(), kYellow);
    const levelRecord& s = calcRun().levelrecords(n);
    auto f4 = [](double v) { return vb::Format(v, "#0.0000"); };
    std::string tip;
    if (!freeIonRun()) {
        if (s.gx != 0 || s.gy != 0) {
            tip = " gx = " + f4(s.gx) + " gy = " + f4(s.gy) + " gz' = " + f4(s.gz2);
            const int g = heldInputs().curPtGroup.ptGroupNo;
            const double mu = vb::Val(s.mu);
            // In these groups a fourfold level with mu of 3 or -3 has its values named u instead
            // of g; the numbers come from the same fields.
            if (g >= 1 && g <= 5 && s.ndeg == 4 && (mu == 3 || mu == -3))
                tip = " ux = " + f4(s.gx) + " uy = " + f4(s.gy) + " uz' = " + f4(s.gz2);
        } else {
            tip = "gz = " + f4(s.gz1) + " + " + f4(s.gz2) + " gz'' = " + vb::Format(s.gz3, "#0.00000");
        }
    }
    // For a free ion the text is empty, which also removes a tip left by an earlier run.
    Grid1->setToolTip(QString::fromStdString(tip));
}

void showvector::Grid1_LeaveCell() {
    // Undoes the yellow of Grid1_EnterCell(). It does not ask whether events are off, so a marked
    // cell does not stay marked when the selection moves silently.
    const int r = Grid1->Row(), c = Grid1->Col();
    Grid1->setCellBackColor(r, c, c == 0 ? palette().color(QPalette::Window) : QColor(255, 255, 255));
}

void showvector::Grid1_DblClick() {
    if (refuseWhileBusy()) return;
    const int n = static_cast<int>(vb::Val(Grid1->TextMatrix(Grid1->Row(), 0).toStdString()));
    if (n < 1 || n > calcRun().nstates()) return;
    // The report covers a whole level, so a double click on any of its states leads to the same
    // first state. Levels that do not qualify are passed over without a message.
    const int first = levelStart(n);
    if (!props::fourfoldQualifies(calcRun(), first)) return;
    props::FourfoldZeeman z = props::fourfoldZeeman(calcRun(), first);
    for (const std::string& l : props::fourfoldReport(calcRun(), first, z)) linePRINT(l);
}

// ================================================================ moments, Curie, susceptibility

void showvector::mnucalculatemm_Click() {
    if (refuseWhileBusy()) return;
    auto entry = platform::inputBox(
        "Give initial state#, [lower limit and] upper limit of state# to calculate the matrix elements of the magnetic moment:",
        "Calculation of Magnetic Moments between given states", "");
    std::string why;
    auto r = props::momentRange(entry, calcRun().nstates(), &why);
    // No range together with an empty reason ends the command silently; only an entry with
    // something wrong in it gets a message.
    if (!r) {
        if (!why.empty())
            platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation,
                             "Calculation of Magnetic Moments between given states");
        return;
    }
    linePRINT(std::string(44, '#'));
    linePRINT("matrix elements of magnetic moments (in unit of Bohr magnetron) for initial state# i=" + std::to_string(r->i));
    linePRINT("# j    <i|mx|j>\t <i|my|j>\t <i|mz|j>\t <i|mx|j>^2\t <i|my|j>^2\t <i|mz|j>^2");
    const Int16 nb = static_cast<Int16>(calcRun().eigvecRe.ubound(1));
    std::string rows;
    for (int j = r->jfrom; j <= r->jto; ++j) {
        // The two routines fill four values each. Columns 0 to 2 and 4 to 6 are printed under the
        // six headings; 3 and 7 are not shown.
        double v[8] = {};
        magMomentME(calcRun(), nb, calcRun().icalctype, static_cast<Int16>(r->i), static_cast<Int16>(j), v[0], v[1], v[2], v[3]);
        magMomentMEfull(calcRun(), nb, calcRun().icalctype, static_cast<Int16>(r->i), static_cast<Int16>(j), v[4], v[5], v[6], v[7]);
        rows += std::to_string(j);
        for (int k : {0, 1, 2, 4, 5, 6}) rows += "\t" + formatAligned(v[k], "##0.00000");
        rows += "\n";
    }
    // The rows are gathered into one text and sent to the Log Book in a single call.
    linePRINT(rows);
}

namespace {
// The susceptibility at two temperatures with the property accuracy divided by 100.
std::optional<props::CurieResult> curieEstimate(double t1, double t2, std::string* err) {
    props::LevelSet lv = props::levelsFromSharedResults(calcRun());
    // The states kept follow from the higher of the two temperatures, which reaches more levels,
    // so that one moment table serves both.
    props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, std::max(t1, t2)),
                                                           magneticThreshold(heldInputs().propaccuracy / 100));
    if (const std::string why = props::kramersContradiction(calcRun().nelectrons, lv, m); !why.empty()) {
        if (err) *err = why;
        return std::nullopt;
    }
    auto c1 = props::chiAt(lv, m, t1, err);
    // The second temperature is tried only after the first succeeded; otherwise err keeps the
    // first reason.
    auto c2 = c1 ? props::chiAt(lv, m, t2, err) : std::nullopt;
    if (!c1 || !c2) return std::nullopt;
    return props::curieFromTwo(*c1, t1, *c2, t2);
}
}  // namespace

bool showvector::calculatemagneticchi(double Temperature, double& chi, double& chix, double& chiy, double& chiz) {
    // Written as a negation so that a value that is not a number is refused as well. The four
    // outputs are set only when the function returns true.
    if (!(Temperature > 0)) {
        platform::msgBox("Temperature = 0 not acceptable!", platform::Buttons::OK, platform::Icon::Critical,
                         "Error in Magnetic Susceptibility Calculation");
        return false;
    }
    if (refuseWhileBusy()) return false;
    std::string err;
    props::LevelSet lv = props::levelsFromSharedResults(calcRun());
    props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, Temperature), magneticThreshold(calcRun()));
    err = props::kramersContradiction(calcRun().nelectrons, lv, m);
    // chiAt() is skipped when the levels and moments contradict each other, so err still holds
    // that reason for the message.
    auto c = err.empty() ? props::chiAt(lv, m, Temperature, &err) : std::nullopt;
    if (!c) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Magnetic Susceptibility!");
        return false;
    }
    chi = c->avg;
    chix = c->x;
    chiy = c->y;
    chiz = c->z;
    return true;
}

bool showvector::calculateCurie(double Temperature, double temp1) {
    if (refuseWhileBusy()) return false;
    std::string err;
    // The constant is worked out from two points, so equal temperatures would give the same point
    // twice and settle nothing.
    if (!(Temperature > 0) || !(temp1 > 0) || Temperature == temp1) {
        platform::msgBox("The Curie constant needs two different temperatures above 0 K.", platform::Buttons::OK,
                         platform::Icon::Exclamation, "Curie Constant");
        return false;
    }
    busy_ = true;
    auto r = curieEstimate(Temperature, temp1, &err);
    busy_ = false;
    if (!r) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Magnetic Susceptibility!");
        return false;
    }
    for (const std::string& l : props::curieReport(*r, Temperature, core::dateText())) linePRINT(l);
    return true;
}

bool showvector::calculatelowtempchi(double& chiC, double& chiCx, double& chiCy, double& chiCz, double& chiAlpha,
                                     double& chiAlphax, double& chiAlphay, double& chiAlphaz) {
    if (refuseWhileBusy()) return false;
    props::LevelSet lv = props::levelsFromSharedResults(calcRun());
    // No levels, no message: the caller learns it from the return value alone, with the outputs
    // unchanged.
    if (lv.nlevels() < 1) return false;
    // The ground level's states with every state.
    props::MomentTable m = props::momentsFromSharedResults(calcRun(), lv.count[1], magneticThreshold(calcRun()));
    if (const std::string why = props::kramersContradiction(calcRun().nelectrons, lv, m); !why.empty()) {
        platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Magnetic Susceptibility!");
        return false;
    }
    const props::LowTempChi r = props::lowTempChi(lv, m);
    chiC = r.C.avg; chiCx = r.C.x; chiCy = r.C.y; chiCz = r.C.z;
    chiAlpha = r.alpha.avg; chiAlphax = r.alpha.x; chiAlphay = r.alpha.y; chiAlphaz = r.alpha.z;
    return true;
}

void showvector::mnucalculateCurie_Click() {
    if (refuseWhileBusy()) return;
    auto entry = platform::inputBox(
        "Give temperature in K (0.01 for low temperature or 1000 for high temperature) for the calculation of Curie constant "
        "for magnetic susceptibility:\nNote: 0 is taken as 0.001 and smart temperature interval will be applied if it is omitted.",
        "Curie Constant", "");
    std::string err;
    auto t = props::curieTemperatures(entry, &err);
    if (!t) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Curie Constant");
        return;
    }
    // The first temperature is the one named in the report; the second is its partner, entered or
    // derived.
    calculateCurie(t->first, t->second);
}

// Only leaves a mark. The run reads it in its progress callback, so the row being computed is
// still finished.
void showvector::mnustop_Click() { mnustopTag = "1"; }

void showvector::mnucalculatechi_Click() {
    if (refuseWhileBusy()) return;
    // Cleared at the start, or a Stop left over from before would end the new run at its first
    // report.
    mnustopTag = "0";
    const QString caption = windowTitle();
    bool workbook = false;
    QString name = askResultsName(this, "Save Magnetic Susceptibility results", "_Chi", "Plain Text", workbook);
    // Cancelled before busy_ is set, so there is nothing to put back. After the next line every
    // way out has to go through finish().
    if (name.isEmpty()) return;
    busy_ = true;
    mnustop->setVisible(true);
    mnustop->setEnabled(true);
    auto finish = [&] {
        // Deferred deletion, because the lines below and the code that runs after finish() still
        // use the window. busy_ is released here, which lets the window be closed again.
        if (unloadRequested_) deleteLater();
        busy_ = false;
        mnustop->setVisible(false);
        mnustopTag = "0";
        setWindowTitle(caption);
        busyPointer(false);
    };
    // Estimate of the Curie constant at 0.001 K and 0.005 K (also reported in the Log Book).
    const double t1 = 0.001, t2 = 0.005;
    std::string err;
    auto est = curieEstimate(t1, t2, &err);
    if (!est) {
        finish();
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Critical, "Error in Magnetic Susceptibility!");
        return;
    }
    for (const std::string& l : props::curieReport(*est, t1, core::dateText())) linePRINT(l);
    setWindowTitle("Magnetic Susceptibility - Initial calculation in progress ... ");
    auto entry = platform::inputBox(props::kChiRangePrompt, "magnetic susceptibility", "0.001 300");
    std::string why;
    const std::optional<props::RunParams> entered = props::runParamsFromEntry(entry, &why);
    if (!entered) {
        finish();
        platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation, "magnetic susceptibility");
        return;
    }
    // The wait cursor comes on only now, after the entry dialog, which the user has to work with.
    busyPointer(true);
    props::RunParams p = props::adjustForCurie(*entered, est->C.avg);
    // Every limit or step the run takes in place of the one entered is said before it starts.
    for (const std::string& l : props::gridNotes(entry, p)) linePRINT(l);
    std::vector<props::GridPoint> grid = props::temperatureGrid(p);
    props::LevelSet lv;
    props::MomentTable m;
    if (!grid.empty()) {
        // The highest temperature of the grid decides how many states the moment table needs. A
        // table made for a lower one would lack states that the last rows use. With an empty grid
        // the levels and moments stay empty too.
        double tmax = 0;
        for (const auto& g : grid) tmax = std::max(tmax, g.t);
        lv = props::levelsFromSharedResults(calcRun());
        // The moment elements once for the run: every state a thermal sum of the run reaches.
        m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, tmax), magneticThreshold(calcRun()));
    }
    // Progress in the status bar and the caption; the run yields to the window system after its
    // first row and then every tenth of a second, so that Stop is seen at once.
    QElapsedTimer clock;
    auto progress = [&](std::size_t done, std::size_t planned, double t) {
        // The clock is not valid before the first report, so the first row is shown at once. Later
        // calls within 100 ms only answer whether to go on, except for the last row, which is
        // reported however soon it comes.
        if (clock.isValid() && clock.elapsed() < 100 && done < planned) return mnustopTag != "1";
        clock.start();
        statusPRINT("Magnetic susceptibility: " + std::to_string(done) + " of " + std::to_string(planned) +
                    " temperatures computed (T = " + vb::CStr(t) + " K)");
        setWindowTitle("Magnetic Susceptibility Calculation in Progress - Temperature = " +
                       QString::fromStdString(vb::CStr(t)));
        {
            // While the run yields, the commands of every window are refused with its message.
            const platform::YieldingRun yielding(kSusceptibilityRunning, "State Properties and Statevectors");
            yielding.letEventsIn(*mnustop);
        }
        return mnustopTag != "1";
    };
    // No table means a failure with its reason in err. A stopped run is not a failure: it gives a
    // table with its stopped mark set and the rows finished so far, which is written like a full
    // one.
    auto table = props::runChiTable(lv, m, grid, *est, p.fixedStep, progress, &err);
    if (!table) {
        finish();
        statusPRINT("Magnetic susceptibility: " + err);
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Critical, "Error in Magnetic Susceptibility!");
        return;
    }
    // The contents are made anew for each attempt, because the table names its own file and a
    // Retry changes that name.
    const std::string written = saveWithRetry(name.toStdString(), [&](const std::string& path) {
        if (workbook)
            return platform::xlsx::writeWorkbook(path, "Sheet1", props::chiTableCells(*table, path, core::isoDateText(), false));
        return platform::writeFileAtomically(path, props::chiTableText(*table, path, core::dateText()));
    });
    finish();
    if (written.empty()) {
        statusPRINT("Magnetic susceptibility: no table written");
        return;
    }
    dialogFileName_ = QString::fromStdString(written);
    const std::string rows = std::to_string(table->rows.size()), planned = std::to_string(table->plannedRows);
    if (table->stopped) {
        const std::string last = vb::CStr(table->rows.back().point.t);
        linePRINT("### Magnetic Susceptibility run stopped at " + last + " K: the table in " + written + " holds the first " +
                  rows + " of " + planned + " temperatures (written at " + core::timeText() + " on " + core::dateText() + ")");
        statusPRINT("Magnetic susceptibility stopped at " + last + " K: " + rows + " of " + planned +
                    " temperatures written to " + written);
    } else {
        linePRINT("### Magnetic Susceptibility results (unit: emu/mol)  stored in " + written + " at " + core::timeText() + " on " +
                  core::dateText());
        statusPRINT("Magnetic susceptibility: " + rows + " temperatures written to " + written);
    }
    // The chart is drawn from the file just written, not from the table in memory, and for a
    // stopped run as well.
    plotmagChi(dialogFileName_);
}

void showvector::mnuplotgraphMS_Click() { plotmagneticChi_Click(); }

// ================================================================ results files

void showvector::mnusave_Click() {
    // An item is enabled when its transition is ticked in the View menu and the panel has such a
    // table; the tick alone is not enough.
    mnusaveED->setEnabled(mnushowED->isChecked() && panel_.edTable);
    mnusavemd->setEnabled(mnushowmd->isChecked() && panel_.mdTable);
}

void showvector::mnuprint_Click() {
    mnuprintED->setEnabled(mnushowED->isChecked() && panel_.edTable);
    mnuprintMD->setEnabled(mnushowmd->isChecked() && panel_.mdTable);
}

std::string showvector::svResultsText(const std::string& path, FlexGrid* grid, const std::string& header) {
    // The grid's shape as it stands before the levels are gone through (which shows each one).
    const bool fi = freeIonRun();
    // The shape has to be taken before svLevels(), which makes every row of Grid1 current in turn
    // and thereby relists Grid2 with a new number of rows.
    const int w = complexRun() ? 3 : 2;
    const int c = Grid2->Cols();
    const int rowsAtStart = Grid2->Rows();
    // For another grid the text is just the heading line, and the levels are not gone through.
    if (grid != Grid2) return "\"" + header + "\",\"" + core::isoDateText() + "\",\"" + path + "\"\r\n";
    const std::vector<props::SvLevel> levels = svLevels();
    return props::stateVectorText(header, core::isoDateText(), path, levels, w, c, fi, rowsAtStart);
}

std::vector<props::SvLevel> showvector::svLevels() {
    std::vector<props::SvLevel> levels;
    for (int j = 1; j < Grid1->Rows(); ++j) {
        // Making the row current runs Grid1_EnterCell(), which lists that state's vector in Grid2
        // for the copy below, so cell events must be on. The levels are those now in Grid1, not
        // the whole run, and the last row stays the current one.
        Grid1->setCurrent(j, 0);
        props::SvLevel l;
        l.number = Grid1->TextMatrix(j, 0).toStdString();
        l.energy = Grid1->TextMatrix(j, 1).toStdString();
        l.ir = Grid1->TextMatrix(j, 4).toStdString();
        // Number, energy and IR are taken as displayed, but the g values come from the record, so
        // they are not cut to the grid's three decimals.
        const int n = static_cast<int>(vb::Val(l.number));
        if (n >= 1 && n <= calcRun().nstates()) {
            const levelRecord& s = calcRun().levelrecords(n);
            l.gJ = s.gJ; l.gx = s.gx; l.gy = s.gy; l.gz = s.gz;
        }
        for (int r = 0; r < Grid2->Rows(); ++r) {
            std::vector<std::string> row;
            for (int cc = 0; cc < Grid2->Cols(); ++cc) row.push_back(Grid2->TextMatrix(r, cc).toStdString());
            l.cells.push_back(row);
        }
        levels.push_back(l);
    }
    return levels;
}

bool showvector::writeSvResults(const std::string& path, FlexGrid* grid, const std::string& header, bool workbook,
                                std::string* error) {
    if (!workbook) {
        const std::string e = platform::writeFileAtomically(path, svResultsText(path, grid, header));
        if (error) *error = e;
        return e.empty();
    }
    const bool fi = freeIonRun();
    const int w = complexRun() ? 3 : 2;
    std::vector<props::SvLevel> levels;
    if (grid == Grid2) levels = svLevels();
    std::string e;
    {
        platform::xlsx::Cells cells(1);
        // Rows and columns count from 1 as in a sheet, and the table grows as cells are put. Cells
        // passed over stay empty.
        auto put = [&](std::size_t r, std::size_t col, const std::string& v) {
            if (cells.size() < r) cells.resize(r);
            if (cells[r - 1].size() < col) cells[r - 1].resize(col);
            cells[r - 1][col - 1] = v;
        };
        put(1, 1, header);
        put(1, 4, core::isoDateText());
        put(1, 6, path);
        for (std::size_t j = 0; j < levels.size(); ++j) {
            const props::SvLevel& l = levels[j];
            // The levels stand side by side, w columns each. With w = 2 the second level has a
            // base of 2 and starts in column 3; with w = 3 the third has 6 and starts in column 7.
            const std::size_t base = j * w;
            put(4, base + 1, "# " + l.number);
            put(4, base + 2, "E = " + l.energy);
            if (fi) put(5, base + 1, "g = " + formatField(l.gJ, "#0.00000", 0));
            else {
                put(5, base + 1, "gz = " + formatField(l.gz, "#0.00000", 0));
                put(5, base + 2, "IR = " + l.ir);
                put(6, base + 1, "gx = " + formatField(l.gx, "#0.00000", 0));
                put(6, base + 2, "gy = " + formatField(l.gy, "#0.00000", 0));
            }
            // Rows 4 to 6 hold the level's number, energy and g values, so Grid2's heading row
            // goes to row 7 and its components below it.
            for (std::size_t r = 0; r < l.cells.size(); ++r)
                for (std::size_t cc = 0; cc < l.cells[r].size(); ++cc) put(r + 7, base + cc + 1, l.cells[r][cc]);
        }
        e = platform::xlsx::writeWorkbook(path, "Sheet1", cells);
    }
    if (error) *error = e;
    return e.empty();
}

void showvector::saveResults(FlexGrid* grid, const QString& suffix, const QString& title) {
    bool workbook = false;
    QString name = askResultsName(this, title.toStdString().c_str(), suffix.toStdString(), "plain text", workbook);
    if (name.isEmpty()) return;
    const std::string header = fitTitle() + " - Statevector: Initial State";
    // The closure turns the writer's true or false into the error text that saveWithRetry()
    // expects. The form, text or workbook, was settled with the first name and stays the same on a
    // Retry.
    const std::string written = saveWithRetry(name.toStdString(), [&](const std::string& path) {
        std::string err;
        writeSvResults(path, grid, header, workbook, &err);
        return err;
    });
    if (written.empty()) return;
    dialogFileName_ = QString::fromStdString(written);
    linePRINT("## Statevectors saved to: " + written + " at " + core::timeText());
}

void showvector::Cmdsavevectors_Click() {
    if (refuseWhileBusy()) return;
    saveResults(Grid2, "_SV", "Save the present statevector");
}

std::string showvector::tableResultsText(const std::string& path, bool ed, const std::string& header) {
    // The panel's callback must be set; Cmdsavemd_Click() and printresultsText() both check it
    // before they get here.
    intensities::TableSave t = panel_.tableSave(ed);
    t.header = header;
    t.date = core::isoDateText();
    t.path = path;
    return intensities::transitionTableText(t);
}

bool showvector::writeTableResults(const std::string& path, bool ed, const std::string& header, bool workbook,
                                   std::string* error) {
    intensities::TableSave t = panel_.tableSave(ed);
    t.header = header;
    t.date = core::isoDateText();
    t.path = path;
    std::string e;
    if (!workbook) {
        e = platform::writeFileAtomically(path, tableResultsText(path, ed, header));
    } else {
        platform::xlsx::Cells cells;
        auto put = [&](std::size_t r, std::size_t col, const std::string& v) {
            if (cells.size() < r) cells.resize(r);
            if (cells[r - 1].size() < col) cells[r - 1].resize(col);
            cells[r - 1][col - 1] = v;
        };
        put(1, 1, header);
        put(1, 4, t.date);
        put(1, 6, path);
        put(2, 1, t.indexCaption);
        put(2, 2, t.indexText);
        // row is the next free row. The optional lines push the table down: it starts in row 3
        // without them, in 4 with one of them and in 5 with both.
        std::size_t row = 3;
        if (t.omega) {
            put(3, 1, t.omega->first);
            put(3, 2, t.omega->second);
            row = 4;
        }
        if (t.radialIntegral) {
            put(row, 1, "Radial Integral r^2=");
            put(row, 2, vb::CStr(*t.radialIntegral));
            ++row;
        }
        for (std::size_t r = 0; r < t.cells.size(); ++r)
            for (std::size_t c = 0; c < t.cells[r].size(); ++c) put(row + r, c + 1, t.cells[r][c]);
        e = platform::xlsx::writeWorkbook(path, "Sheet1", cells);
    }
    if (error) *error = e;
    return e.empty();
}

void showvector::Cmdsavemd_Click() {
    // The table the transition panel shows, named by the frame's Tag.
    if (!panel_.widget || !panel_.tableSave || (frame2Tag != "ED" && frame2Tag != "MD")) return;
    const bool ed = frame2Tag == "ED";
    bool workbook = false;
    QString name = askResultsName(this, "Save observed, calculated energies and state labels etc.",
                                  "_" + frame2Tag.toStdString(), "plain text", workbook);
    if (name.isEmpty()) return;
    const std::string caption = panel_.initialStateCaption ? panel_.initialStateCaption().toStdString() : std::string();
    const std::string header = fitTitle() + (ed ? " - ED calculations: " : " - MD calculations: ") + caption;
    const std::string written = saveWithRetry(name.toStdString(), [&](const std::string& path) {
        std::string err;
        writeTableResults(path, ed, header, workbook, &err);
        return err;
    });
    if (written.empty()) return;
    dialogFileName_ = QString::fromStdString(written);
    // A text file gets a line in the Log Book, a workbook does not; the note beside the panel is
    // set for both.
    if (!workbook)
        linePRINT(std::string(ed ? "## ED" : "## MD") + " transition parameters saved to: " + written + " at " + core::timeText());
    mdcalctotal->setText("Results saved");
    mdcalctotal->setToolTip(frame2Tag + "results saved");
}

// ================================================================ printing

void showvector::mnuprintform_Click() {
    QPrinter& printer = qtdialogs::sharedPrinter();
    printer.setPageOrientation(QPageLayout::Portrait);
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(this, "Print", printer, false);
    if (!job) return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::msgBox("The printer could not be started.", platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in Printing this form");
        return;
    }
    // Taken after the print dialog has been answered, so the picture shows the window as it is
    // then.
    const QPixmap img = capture::captureFormClient(this);
    // The copies are drawn one by one, each on a page of its own, and a count below 1 still prints
    // one.
    const int copies = std::max(1, printer.copyCount());
    for (int k = 0; k < copies; ++k) {
        if (k > 0) printer.newPage();
        painter.drawPixmap(0, 0, img);
    }
    painter.end();
}

void showvector::printresultsText(int ntable) {
    // 1 is the vectors, 2 the ED table in landscape and 3 the MD table; another number prints
    // nothing.
    if (ntable < 1 || ntable > 3) return;
    // The transition tables print while the panel shows them.
    if (ntable > 1 && (!panel_.tableSave || frame2Tag != (ntable == 2 ? "ED" : "MD"))) return;
    QPrinter& printer = qtdialogs::sharedPrinter();
    printer.setPageOrientation(ntable == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(this, "Print Text", printer, false);
    if (!job) return;
    // The table is made in memory and printed from there: no file is staged anywhere. Its
    // heading names no file.
    const std::string caption = panel_.initialStateCaption ? panel_.initialStateCaption().toStdString() : std::string();
    const std::string text =
        ntable == 1 ? svResultsText("", Grid2, fitTitle() + " - Statevector: Initial State")
                    : tableResultsText("", ntable == 2,
                                       fitTitle() + (ntable == 2 ? " - ED calculations: " : " - MD calculations: ") + caption);
    // The table in "Courier New" at the size this window's Fonts command last took (8 at first).
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::msgBox("The printer could not be started.", platform::Buttons::OK, platform::Icon::Exclamation,
                         "Tessalin");
        return;
    }
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(qtdialogs::windowDialogState(this).fontSize);
    painter.setFont(font);
    printing::PainterLinePrinter lines(painter, printer);
    ::printText(text, lines);
    painter.end();
}

// ================================================================ editing, fonts, colours

// The control of this window that has (or last had) the focus: the window is the active one when
// its menus run.
QWidget* showvector::focusedControl() const {
    // Goes from the focused widget upwards and takes the first grid or line edit, so a line edit
    // inside a grid is found before the grid itself. If neither is on the way, the focused widget
    // is returned, and that may be null, which the callers' casts accept.
    QWidget* f = focusWidget();
    for (QWidget* w = f; w && w != this; w = w->parentWidget())
        if (qobject_cast<FlexGrid*>(w) || qobject_cast<QLineEdit*>(w)) return w;
    return f;
}

namespace {
// Cells are parted by tabs and rows by a carriage return, with nothing after the last one;
// form2paste_Click() rebuilds its block with the same separators.
QString selectionText(FlexGrid* g, int r0, int c0, int r1, int c1) {
    QString out;
    for (int r = r0; r <= r1; ++r) {
        if (r > r0) out += '\r';
        for (int c = c0; c <= c1; ++c) {
            if (c > c0) out += '\t';
            out += g->TextMatrix(r, c);
        }
    }
    return out;
}
void selectionOf(FlexGrid* g, int& r0, int& c0, int& r1, int& c1) {
    // The current cell stands for the selection when nothing is selected. Of several selected
    // blocks the first one counts.
    r0 = r1 = g->Row();
    c0 = c1 = g->Col();
    const auto ranges = g->selectedRanges();
    if (!ranges.isEmpty()) {
        r0 = ranges.first().topRow(); r1 = ranges.first().bottomRow();
        c0 = ranges.first().leftColumn(); c1 = ranges.first().rightColumn();
    }
}
}  // namespace

void showvector::form2copy_Click() {
    QWidget* w = focusedControl();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // With nothing selected the clipboard keeps what it had.
        if (e->hasSelectedText()) QApplication::clipboard()->setText(e->selectedText());
        return;
    }
    auto* g = qobject_cast<FlexGrid*>(w);
    if (!g) return;
    int r0, c0, r1, c1;
    selectionOf(g, r0, c0, r1, c1);
    // A selection of every cell outside the heading row and the first column is widened to take
    // those in: in a grid of 15 rows and 7 columns, 1,1 to 14,6 becomes 0,0 to 14,6. A smaller
    // selection is copied as it stands.
    if (r0 == 1 && c0 == 1 && r1 == g->Rows() - 1 && c1 == g->Cols() - 1) {
        g->setCurrent(0, 0);
        r0 = 0;
        c0 = 0;
        g->setRangeSelected(QTableWidgetSelectionRange(0, 0, r1, c1), true);
    }
    QApplication::clipboard()->setText(selectionText(g, r0, c0, r1, c1));
}

void showvector::form2cut_Click() {
    QWidget* w = focusedControl();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QApplication::clipboard()->setText(e->selectedText());
        e->del();
        return;
    }
    auto* g = qobject_cast<FlexGrid*>(w);
    if (!g) return;
    int r0, c0, r1, c1;
    selectionOf(g, r0, c0, r1, c1);
    // The emptied cells are judged as typing them empty would be: refused, nothing is cut.
    std::vector<FlexGrid::CellText> emptied;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) emptied.push_back({r, c, QString()});
    // Asked before the clipboard is touched, so a refused cut leaves both the grid and the
    // clipboard as they were.
    if (!g->cellsTaken(emptied, FlexGrid::CellEdit::Cut)) return;
    QApplication::clipboard()->setText(selectionText(g, r0, c0, r1, c1));
    g->writeCells(emptied, FlexGrid::CellEdit::Cut);
    update();
}

void showvector::form2paste_Click() {
    QWidget* w = focusedControl();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString t = QApplication::clipboard()->text();
        if (!t.isEmpty()) e->insert(t);
        return;
    }
    auto* g = qobject_cast<FlexGrid*>(w);
    if (!g) return;
    auto cells = props::pasteCells(QApplication::clipboard()->text().toStdString());
    if (!cells) return;  // control characters only: nothing pasted
    g->setUpdatesEnabled(false);
    // Remembered because the selection is stretched to the grid's end below; after a refusal the
    // cursor goes back to this cell, after a paste to column 1 of the same row.
    const int r0 = g->Row(), c0 = g->Col();
    QString block;
    for (std::size_t j = 0; j < cells->size(); ++j) {
        if (j > 0) block += QChar('\r');
        for (std::size_t k = 0; k < (*cells)[j].size(); ++k) {
            if (k > 0) block += QChar('\t');
            block += cellText((*cells)[j][k]);
        }
    }
    // Read as every grid reads a paste, from the current cell to the grid's end (a field past it
    // refuses the paste), then judged cell by cell by the grid's rule: one refused, none is written.
    g->setRow(r0);
    g->setCol(c0);
    g->setRowSel(g->Rows() - 1);
    g->setColSel(g->Cols() - 1);
    if (g->setClip(block)) g->setCurrent(r0, 1);
    else g->setCurrent(r0, c0);
    g->setUpdatesEnabled(true);
    update();
}

void showvector::form2fonts_Click() {
    // Found before the dialogs open; it decides whether the question about the current item is
    // asked.
    QWidget* w = focusedControl();
    // The window's dialog keeps the size and styles last taken (8 points at first use).
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(this);
    QFont start("Times New Roman");
    start.setPointSizeF(st.fontSize);
    start.setBold(st.fontBold);
    start.setItalic(st.fontItalic);
    auto f = qtdialogs::dialogs().font(this, "Fonts", start);
    if (!f) return;  // Cancel changes nothing
    QFont chosen = *f;
    chosen.setUnderline(false);  // the chooser offers no effects
    // Qt gives a point size of -1 for a font defined in pixels; the last size is used then, so
    // that no unusable size is stored.
    if (chosen.pointSizeF() <= 0) chosen.setPointSizeF(st.fontSize);
    // Stored before the question below, so the dialog opens with this choice next time even if the
    // question is cancelled. printresultsText() prints at the stored size too.
    st.fontName = chosen.family();
    st.fontSize = chosen.pointSizeF();
    st.fontBold = chosen.bold();
    st.fontItalic = chosen.italic();
    st.fontUnderline = false;
    if (auto* g = qobject_cast<FlexGrid*>(w)) {
        auto a = platform::msgBox("Apply new font settings for current item only?\r\n(Click 'No' if apply to all items)",
                                  platform::Buttons::YesNoCancel, platform::Icon::Question, "Font Settings");
        if (a == platform::Answer::Cancel) return;
        if (a == platform::Answer::Yes) {
            g->setFont(chosen);
            return;
        }
    }
    // Reached for No, or when no grid has the focus. Controls inside the frames and a hosted panel
    // are included, but the frames' own captions keep their font.
    for (QWidget* c : findChildren<QWidget*>())
        if (qobject_cast<QPushButton*>(c) || qobject_cast<QLabel*>(c) || qobject_cast<QCheckBox*>(c) || qobject_cast<FlexGrid*>(c))
            c->setFont(chosen);
}

namespace {
// Changes one role in a copy of the widget's palette, so its other colours stay as they are.
void setRole(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}
}  // namespace

// Background (back true) or text colour: of the focused grid, else of the window and its labels
// (and, for the text colour, its check boxes). Cancel in the chooser changes nothing.
void showvector::applyColour(bool back) {
    QWidget* w = focusedControl();
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(this);
    const auto c = qtdialogs::dialogs().color(this, back ? "Background Color" : "Foreground Color", st.color);
    if (!c || !c->isValid()) return;
    st.color = *c;
    if (auto* g = qobject_cast<FlexGrid*>(w)) {
        // A grid paints its cells with Base and Text, whereas the window and its labels use Window
        // and WindowText, hence the two pairs of roles.
        setRole(g, back ? QPalette::Base : QPalette::Text, *c);
        return;
    }
    QWidget* client = centralWidget();
    setRole(client, back ? QPalette::Window : QPalette::WindowText, *c);
    // A plain widget does not paint its palette's background by itself; without this the new
    // colour would not show.
    if (back) client->setAutoFillBackground(true);
    for (QWidget* k : client->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(k)) setRole(k, back ? QPalette::Window : QPalette::WindowText, *c);
        else if (!back && qobject_cast<QCheckBox*>(k)) setRole(k, QPalette::WindowText, *c);
    }
}

void showvector::form2backcolor_Click() { applyColour(true); }
void showvector::form2forecolor_Click() { applyColour(false); }

// ================================================================ layout

void showvector::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutForm();
}

void showvector::layoutForm() {
    // The resize() calls below come back here through resizeEvent(), which the flag cuts short.
    // The second test holds the layout off until Form_Load() has recorded the sizes.
    if (inLayout_ || loadGeometry.grid1Width == 0) return;
    inLayout_ = true;
    const LoadGeometry& g = loadGeometry;
    const long W = width() * kTw, H = height() * kTw;
    // The base width and height in whole pixels (8316 x 4908 twips less the rounding).
    const long baseW = baseSizeTw_.first > 0 ? baseSizeTw_.first : g.baseWidth;
    const long baseH = baseSizeTw_.second > 0 ? baseSizeTw_.second : g.baseHeight;
    const bool panelShown = CheckshowMD->isChecked() || mnushowED->isChecked();
    if (W >= baseW) {
        // The width gained over the base is divided between the energy grid and the vector frame.
        // The sums start from the recorded sizes, not the present ones, so rounding does not build
        // up over many resizes.
        auto [e1, e2] = props::sharedWidths(W - baseW, g.grid1Width, g.frame1Width);
        Grid1->resize(px(g.grid1Width + e1), Grid1->height());
        Frame1->resize(px(g.frame1Width + e2), Frame1->height());
        // The difference of the recorded widths is the frame's margin, 226 - 241 = -15 pixels, so
        // a frame of 300 pixels holds a grid of 285.
        Grid2->resize(Frame1->width() + px(g.grid2Width - g.frame1Width), Grid2->height());
        VScrollstates->move(Grid1->x() + Grid1->width() - VScrollstates->width(), VScrollstates->y());
        long T = 0;
        for (int c = 0; c < Grid1->Cols(); ++c) T += Grid1->ColWidth(c);
        if (T > 0) {
            const double avail = (Grid1->width() - VScrollstates->width()) * kTw;
            // Columns keep their proportions: one of 400 twips in a total of 4000 becomes 500 when
            // 5000 are available. Unlike the sizes above, this works from the present widths.
            for (int c = 0; c < Grid1->Cols(); ++c)
                Grid1->setColWidth(c, static_cast<int>(vb::roundHalfEven(Grid1->ColWidth(c) / static_cast<double>(T) * avail)));
        }
        // The grid's own vertical scroll bar (as wide as VScrollstates) is left out of the share,
        // so that the ket column is not cut.
        const double w2 = (Grid2->width() - VScrollstates->width()) * kTw;
        if (Grid2->Cols() < 3) {
            Grid2->setColWidth(0, static_cast<int>(vb::roundHalfEven(4 * w2) / 10));
            Grid2->setColWidth(1, static_cast<int>(vb::roundHalfEven(6 * w2) / 10));
        } else {
            Grid2->setColWidth(0, static_cast<int>(vb::roundHalfEven(2.8 * w2) / 10));
            Grid2->setColWidth(1, static_cast<int>(vb::roundHalfEven(2.8 * w2) / 10));
            Grid2->setColWidth(2, static_cast<int>(vb::roundHalfEven(4.4 * w2) / 10));
        }
        // The recorded numbers give 10 pixels here, so at the built width of 296 the frame is back
        // at its designed 306.
        Frame1->move(Grid1->width() + px(g.frame1Left - g.grid1Width), Frame1->y());
        Grid2->move(px(g.grid2Left), Grid2->y());
        cmdhide->move(Frame1->x(), cmdhide->y());
        cmdrefresh->move(cmdhide->x() + cmdhide->width() + 1, cmdrefresh->y());
        Cmdsavevectors->move(cmdrefresh->x() + cmdrefresh->width() + 1, Cmdsavevectors->y());
    } else if (!CheckshowMD->isChecked() && !CheckEQ->isChecked()) {
        // The window is narrower than its base and no transition option is ticked: it is set back
        // to the base width. The flag is cleared first, so that the resize event this causes does
        // the layout.
        inLayout_ = false;
        resize(static_cast<int>(baseW / kTw), height());
        return;
    }
    if (H >= baseH && !panelShown) {
        // Extra height goes in full to both grids and the frame. With the panel shown they keep
        // their designed height, because the room below belongs to the panel.
        const long D = H - baseH;
        Grid1->resize(Grid1->width(), px(g.grid1Height + D));
        Frame1->resize(Frame1->width(), px(g.frame1Height + D));
        Grid2->resize(Grid2->width(), px(g.grid2Height + D));
    } else {
        Grid1->resize(Grid1->width(), px(g.grid1Height));
        Frame1->resize(Frame1->width(), px(g.frame1Height));
        Grid2->resize(Grid2->width(), px(g.grid2Height));
    }
    if (panelShown) {
        Frame2MD->show();
        const int h = Frame2MD->y() + Frame2MD->height() + 2 + cmdrefresh->height() + 1 +
                      px(g.baseHeight - g.grid1Height) - Grid1->y();
        // Lifted so that the layout also runs for the new size. It does not go on for ever: the
        // size asked for depends on fixed parts, so the second pass asks for the same one and no
        // further resize event follows.
        inLayout_ = false;
        resize(Frame2MD->width() + 8, h);
        inLayout_ = true;
    }
    VScrollstates->setFixedHeight(Grid1->height());
    gridVisibleRows = props::gridVisibleRowsFor(Grid1->height() * kTw, g.grid1Height);
    const int top = Frame1->y() + Frame1->height() + 2;
    // The buttons follow the lower edge of the frame, so they are placed after its height is
    // final.
    for (QPushButton* b : {cmdhide, cmdrefresh, Cmdsavevectors}) b->move(b->x(), top);
    inLayout_ = false;
    // A new height can show more or fewer states, so the rows are filled again with the new
    // gridVisibleRows. While events are off, as during the load, the refill is left out.
    if (!cellEventsOff()) VScrollstates_Change();
}

// cfinput_tables.cpp - the input window's tables: crystal-field table (layout, typing,
// complex and cubic modes, backup), convention marks, point groups and notations,
// free-ion tables, electron count and fold, and the calculation options.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QMenu>
#include <cmath>

#include "core/cfrank.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/fitset.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "input/model/parfile.h"
#include "input/model/cfconventions.h"
#include "input/model/energyunits.h"
#include "input/model/estransforms.h"
#include "input/model/inputshared.h"
#include "input/model/ionparse.h"
#include "input/model/ptgroups.h"
#include "input/model/splitlineitems.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
// Reads a cell as a whole number through the VB conversions: the numeric value of the text is
// rounded with halves going to the even neighbour, so "2.5" gives 2 and "3.5" gives 4. Nothing is
// refused here; callers that need a real number test with vb::IsNumeric first.
int ival(const QString& t) { return static_cast<int>(vb::roundHalfEven(vb::Val(s(t)))); }
}  // namespace

// ---------------------------------------------------------------- crystal-field table

input::TextTable CFinputForm::cfTable() const { return Grid1->texts(); }
void CFinputForm::setCfTable(const input::TextTable& t) { Grid1->setTexts(t); }

// Sets up the header and number column, empties column 3 of the existing rows, then loads the
// point groups and fills ptgpCombo. The k and q cells of existing rows are left as they are. A
// problem with the group file is reported, but the list is still filled with whatever names
// ptGroupNames() gives.
void CFinputForm::initialgridBkq() {
    // Row 0 holds the headings and column 0 the row numbers. Being fixed, they are passed over by
    // typeText and valueCellProblem, which compare against FixedRows() and FixedCols().
    Grid1->setFixedRows(1);
    Grid1->setFixedCols(1);
    Grid1->setTextMatrix(0, 0, "No.");
    Grid1->setTextMatrix(0, 1, "k");
    Grid1->setTextMatrix(0, 2, "q");
    Grid1->setTextMatrix(0, 3, "Re Bkq");
    for (int c = 0; c < 3; ++c) Grid1->setCellAlignment(0, c, Qt::AlignCenter);
    for (int c = 0; c < 3; ++c) Grid1->setColAlignment(c, Qt::AlignCenter);
    Grid1->setCellAlignment(0, 3, Qt::AlignRight | Qt::AlignVCenter);
    for (int r = 1; r < Grid1->Rows(); ++r) {
        Grid1->setTextMatrix(r, 0, QString::number(r));
        Grid1->setTextMatrix(r, 3, "");
    }
    relayoutGrid1Columns();
    Grid1->setCurrent(0, 3);
    // The point-group table.
    auto res = input::readPtGroupTable(platform::rmePath("crystalgroups.txt"));
    // The messages exclude one another, from the most basic failure to the mildest: no file, a
    // folder or damaged content, then fewer than the 32 site point groups. One bad file therefore
    // gives one message.
    if (!res.fileFound)
        platform::msgBox("File called " + res.path + " is missing! The point groups of the installation (RME" +
                             "/crystalgroups.txt) cannot be offered; only \"Free-ion\" and \"User-defined\" are listed.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Missing file");
    else if (res.isFolder || !res.damaged.empty())
        platform::msgBox("File called " + res.path +
                             (res.isFolder ? std::string(" is a folder, not a file") : " is damaged: " + res.damaged) +
                             ". Only \"Free-ion\" and \"User-defined\" are listed; generate the tables again (or restore "
                             "the file).",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Damaged file");
    else if (res.groupsRead < 32)
        platform::msgBox("File called " + res.path + " is empty or damaged: it holds " + std::to_string(res.groupsRead) +
                             " of the 32 site point groups. Only these, \"Free-ion\" and \"User-defined\" are listed; "
                             "restore the file.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Damaged file");
    // The blocker lives until the method returns, so clearing, filling and deselecting the box
    // does not run the selection handlers, which would set a group and could rewrite the table.
    QSignalBlocker b(ptgpCombo);
    ptgpCombo->clear();
    // The order of the names matters: ptgpsetup takes the list index plus 1 as the group number,
    // so the first name is group 1.
    for (const std::string& n : input::ptGroupNames()) ptgpCombo->addItem(q(n));
    ptgpCombo->setCurrentIndex(-1);
}

// Column widths: number, k and q as wide as their texts; the value columns share the rest
// of the table's width (a horizontal scroll bar only for the seven-column layout).
void CFinputForm::relayoutGrid1Columns() {
    const QFontMetrics fm(Grid1->font());
    const int pad = 12;
    Grid1->setColumnWidth(0, fm.horizontalAdvance("No.") + pad);
    Grid1->setColumnWidth(1, fm.horizontalAdvance("k") + pad + 6);
    Grid1->setColumnWidth(2, fm.horizontalAdvance("q") + pad + 6);
    for (int c = 0; c < 3 && c < Grid1->Cols(); ++c) Grid1->setColStretch(c, false);
    // Seven columns are used when the complex mode and the correlation field are both on. Then the
    // value columns get a fixed width and the table may scroll; with 4 or 5 columns they stretch
    // instead.
    const bool wide = Grid1->Cols() >= 7;
    for (int c = 3; c < Grid1->Cols(); ++c) {
        Grid1->setColStretch(c, !wide);
        // The sample text serves as a measure for the width of a value column; it is not written
        // to any cell.
        if (wide) Grid1->setColumnWidth(c, fm.horizontalAdvance("Re OCCF-g(K)10A") + pad);
    }
    Grid1->horizontalScrollBar()->setValue(0);
}

// Inserts a row below the current one, renumbers column 0 from 1 and puts the cursor on the last
// row, which need not be the inserted one. fillDefaultCfRows relies on this: it sets the cursor on
// the last row first, so that the insertion becomes an append.
void CFinputForm::addBkq_click() {
    int pos = Grid1->Row() + 1;
    if (!Grid1->AddItem(pos)) {
        platform::msgBox("Invalid row index");
        return;
    }
    for (int r = 1; r < Grid1->Rows(); ++r) Grid1->setTextMatrix(r, 0, QString::number(r));
    Grid1->setCurrent(Grid1->Rows() - 1, 0);
    relayoutGrid1Columns();
}

void CFinputForm::deletebkq_Click() {
    const ChangeMark mark(this);
    // RemoveItem reports failure when the row cannot go; the numbering, the cursor and the layout
    // are then left untouched.
    if (!Grid1->RemoveItem(Grid1->Row())) {
        platform::msgBox("Cannot remove the last non-fixed row");
        return;
    }
    for (int r = 1; r < Grid1->Rows(); ++r) Grid1->setTextMatrix(r, 0, " " + QString::number(r));
    Grid1->setCurrent(Grid1->Rows() - 1, 0);
    relayoutGrid1Columns();
}

// Handles one key for the current cell: 8 takes off the last character, 32 to 126 append one, 127
// empties the cell, and 10 or 13 go down a row. Enter on the last row saves the parameters
// instead.
void CFinputForm::Grid1_KeyPress(int code) {
    // The text must be noted before the key changes it, because checkLeftCell restores that noted
    // text if the result is refused. Enter changes no text, so it starts no record.
    if (code != 10 && code != 13) noteTyping(Grid1, enteredGrid1_);
    int r = Grid1->Row(), c = Grid1->Col();
    QString t = Grid1->TextMatrix(r, c);
    if (code == 8) {
        if (!t.isEmpty()) t.chop(1);
        Grid1->setTextMatrix(r, c, t);
    } else if (code >= 32 && code <= 126) {
        Grid1->setTextMatrix(r, c, t + QChar(code));
    } else if (code == 127) {
        Grid1->setTextMatrix(r, c, "");
    } else if (code == 10 || code == 13) {
        if (r < Grid1->Rows() - 1) Grid1->setCurrent(r + 1, c);
        else form2savetext_click();
    }
    markEdit();
}

// ---------------------------------------------------------------- value cells

namespace {
// Why a value cell is refused, "" when it is taken: one number, optionally with its uncertainty
// ("12(3)", or "12+3" as typed); empty is allowed (save fills or drops empty cells). A cell is
// judged by the function the readers of the parameter file judge its word with, in its words,
// so that what the window takes the calculation runs ("12abc", "1e", "1,5", "1 000" and a
// character outside ASCII such as the minus sign U+2212 are refused here as there). `ratioOf`
// names the parameter a minor row may be given as a multiple of ("0.56M0" for M2, "0.5P2" for
// P6), as the readers take it for that row's name. A refused cell is named as typed ("-+2", not
// its typed-uncertainty form), and a second word in it is a word too many of the form of the
// file's line that holds the value (`lineForm`), as the readers say of a word past the form.
std::string valueProblem(const QString& cell, const char* ratioOf, const char* lineForm) {
    // The check runs on the converted form, so a typed "12+3" is judged as "12(3)". The cell
    // itself is not changed here; the LostFocus handlers write the converted form back.
    const std::string t = vb::Trim(input::convertparwerr(s(cell)));
    if (t.empty()) return {};
    if (input::readParValue(t, ratioOf).ok) return {};
    // The words come from the cell as typed, not from the converted text, so that the message
    // quotes what the user sees.
    const std::vector<std::string> words = input::splitBlankWords(s(cell));
    // A sign parted from its digits ("+ 5") is said as the file's readers say it.
    if (words.size() > 1 && (words[0] == "+" || words[0] == "-")) return input::parSignApartProblem(words, 0);
    // For a cell "12 7" the second word is quoted: "7" is reported as a word too many, together
    // with the form of the line.
    if (words.size() > 1) return core::quotedWord(words[1]) + " is a word too many (the line holds " + lineForm + ")";
    // One word is left, or none: it is read again unconverted, just to get the reader's own
    // description of the problem.
    return input::readParValue(words.empty() ? s(cell) : words[0], ratioOf).problem;
}
}  // namespace

// Keeps the text a cell had before typing began. The first key in a cell takes the snapshot and
// later keys in the same cell return at once, so e.text stays the text from before the first key.
// Typing in another cell starts a new record. It has to run before the cell is written, and
// checkLeftCell ends the record by clearing e.typed.
void CFinputForm::noteTyping(FlexGrid* g, EnteredCell& e) {
    if (e.typed && e.row == g->Row() && e.col == g->Col()) return;
    e.row = g->Row();
    e.col = g->Col();
    e.text = g->TextMatrix(e.row, e.col);
    e.typed = true;
}

// The name written in the row decides which multiple is allowed; the standard name for that
// position stands in when the name cell is blank or the row lies outside the table. A row renamed
// by the user is thus judged by its new name.
const char* CFinputForm::minorRatioOf(int row) const {
    std::string name = row < Grid2->Rows() && Grid2->Cols() > 1 ? vb::Trim(s(Grid2->TextMatrix(row, 1))) : std::string();
    if (name.empty()) name = input::minorPositionName(row);
    return input::parRatioBase(name);
}

// Puts a whole piece of text into the current cell, where the KeyPress handlers work by single key
// codes. A fixed cell is noted but not written, which does no harm: checkLeftCell then finds its
// text unchanged and accepts it.
void CFinputForm::typeText(FlexGrid* g, EnteredCell& e, const QString& text) {
    noteTyping(g, e);
    const int r = g->Row(), c = g->Col();
    if (r < g->FixedRows() || c < g->FixedCols()) return;
    // While the grid reports that the cell is being replaced, the old content is dropped and the
    // text starts afresh; otherwise it is appended.
    g->setTextMatrix(r, c, (g->replacingCell() ? QString() : g->TextMatrix(r, c)) + text);
    markEdit();
}

// Returns the reason for refusing a text in the given cell, or "" when it is accepted. A cell
// outside the columns checked here, in a fixed row or outside the table also gives "", so callers
// need not sort the cells beforehand. The text is passed in separately and need not be what the
// cell holds at the moment.
std::string CFinputForm::valueCellProblem(const FlexGrid* g, int row, int col, const QString& text) const {
    // The rank k and the component q of a crystal-field row: whole numbers, as the file's line
    // `k q re [im]` holds them.
    if (g == Grid1 && (col == 1 || col == 2) && row >= g->FixedRows() && row < g->Rows()) {
        const std::vector<std::string> words = input::splitBlankWords(s(text));
        // An empty k or q is accepted, so a row can be filled in one cell at a time.
        if (words.empty() || vb::Trim(s(text)).empty()) return {};
        if (words.size() > 1) return core::quotedWord(words[1]) + " is a word too many (the line holds " + input::kCfLineForm + ")";
        const input::ParWhole n = input::readParWhole(words[0]);
        if (!n.ok) return n.problem;
        // The rank rule of the file's reader: k = 2, 4, 6 and |q| <= k, judged against the row's
        // other cell where that holds a whole number.
        const input::ParWhole other = input::readParWhole(vb::Trim(s(g->TextMatrix(row, col == 1 ? 2 : 1))));
        if (col == 1) {
            // The rank is judged first, then the row's q against it. Changing k from 6 to 2 in a
            // row with q = 4 passes the rank rule but is refused by the component rule, since 4 is
            // greater than 2.
            if (std::string why = core::cfRankProblem(n.value); !why.empty()) return why;
            return other.ok ? core::cfComponentProblem(n.value, other.value) : std::string();
        }
        // A new q is judged only against a k that is itself a valid rank. With k = 4, q = 5 is
        // refused; with k still empty the same q is accepted for now and is judged when k is
        // typed.
        return other.ok && core::cfRank(other.value) ? core::cfComponentProblem(other.value, n.value) : std::string();
    }
    // The value columns: the crystal-field values from column 3, the free-ion value of the
    // major table (column 1) and of the minor one (column 2, with the multiples of its rows).
    const bool minor = g == Grid2;
    const int first = g == Grid1 ? 3 : minor ? 2 : 1;
    // In Grid1 the checked range runs to the last column, whose number changes with the complex
    // and correlation modes; in the free-ion tables it is a single column.
    const int last = g == Grid1 ? g->Cols() - 1 : first;
    if (row < g->FixedRows() || row >= g->Rows() || col < first || col > last || col >= g->Cols()) return {};
    // Only the minor table passes a parameter name for multiples; the crystal-field and major
    // tables pass null, so their cells name no parameter to be a multiple of.
    return valueProblem(text, minor ? minorRatioOf(row) : nullptr, g == Grid1 ? input::kCfLineForm : input::kFreeIonLineForm);
}

// Judges the cell recorded by noteTyping when the user leaves it, and puts the earlier text back
// if the new one is refused. Returns false only when it restored a text. It works from the
// recorded row and column, because the cursor may already stand elsewhere.
bool CFinputForm::checkLeftCell(FlexGrid* g, EnteredCell& e) {
    if (!e.typed) return true;   // only typed cells: the program's own texts stand
    // Cleared before the message box opens: if the box takes the focus and the grid's LostFocus
    // handler calls this again, the second call returns at once and the message is not repeated.
    e.typed = false;
    const int r = e.row, c = e.col;
    // Rows or columns may have gone since the typing, by a deletion or a change of mode; there is
    // then nothing left to judge.
    if (r >= g->Rows() || c >= g->Cols()) return true;
    const QString now = g->TextMatrix(r, c);
    // A text typed back to its former state is accepted even if it would fail the check, since
    // restoring it would change nothing.
    if (now == e.text) return true;
    const std::string why = valueCellProblem(g, r, c, now);
    if (why.empty()) return true;
    const QString old = e.text;
    // The old text is written before the message is shown, so the table is already consistent
    // while the box is open.
    g->setTextMatrix(r, c, old);
    platform::msgBox(why + ": the value " + core::quotedWord(s(old)) + " is restored.", platform::Buttons::OK,
                     platform::Icon::Exclamation, "Invalid parameter value");
    return false;
}

void CFinputForm::Grid1_EnterCell() {
    switch (Grid1->Col()) {
        case 1: Grid1->setToolTip("Rank k of the crystal field parameter"); break;
        case 2: Grid1->setToolTip("Component q of the crystal field parameter"); break;
        case 3: Grid1->setToolTip("Independent crystal field parameter value (Real part)"); break;
        // Column 4 changes its meaning with the mode: the imaginary part in complex mode, the
        // correlation value in real mode. Columns 5 and 6 are used when both modes are on.
        case 4:
            Grid1->setToolTip(complexcf->isChecked() ? "Independent crystal field parameter value (Imaginary part)"
                                                     : "Independent correlation crystal field parameter value (Real part)");
            break;
        case 5: Grid1->setToolTip("Independent correlation crystal field parameter value (Real part)"); break;
        case 6: Grid1->setToolTip("Independent correlation crystal field parameter value (Imaginary part)"); break;
        default: break;
    }
}

void CFinputForm::Grid1_LostFocus() {
    // The check comes first, on the text as typed. If the conversion below ran before it, the
    // message and the comparison with the noted text would work on a rewritten cell.
    checkLeftCell(Grid1, enteredGrid1_);
    for (int r = 1; r < Grid1->Rows(); ++r)
        for (int c = 3; c < Grid1->Cols(); ++c)
            Grid1->setTextMatrix(r, c, q(input::convertparwerr(s(Grid1->TextMatrix(r, c)))));
}

// Brings the mode to `on` by way of the toggle, and does nothing if it is already there. The user
// can refuse to leave the complex mode, so the mode may still be unchanged on return; callers that
// must not ask set loading_ first, as recovercfp does.
void CFinputForm::setComplex(bool on) {
    if (form2complexcf->isChecked() != on) form2complexcf_Click();
}

// Toggles the complex mode, taking the menu mark as the state before the click: it must not have
// been flipped already. The mark, the check box and the table columns are then brought into line,
// with the correlation values carried along.
void CFinputForm::form2complexcf_Click() {
    bool on = !form2complexcf->isChecked();
    // Leaving complex mode with imaginary parts that are not 0 asks first.
    if (!on && !loading_) {
        // In complex mode column 4 holds the imaginary parts. One value that is not 0 is enough to
        // ask; empty cells count as 0.
        bool nonzero = false;
        for (int r = 1; r < Grid1->Rows() && Grid1->Cols() > 4; ++r)
            if (vb::Val(s(Grid1->TextMatrix(r, 4))) != 0) nonzero = true;
        if (nonzero &&
            platform::msgBox("The imaginary parts of the crystal field parameters are not all zero and will be "
                             "lost in the real crystal field." "\r" "Switch to the real crystal field?",
                             platform::Buttons::YesNo, platform::Icon::Question, "Complex Crystal Field") !=
                platform::Answer::Yes) {
            // On refusal the method leaves before the table or the check box is touched, with the
            // mark still on.
            form2complexcf->setChecked(true);
            return;
        }
    }
    form2complexcf->setChecked(on);
    {
        // The check box follows the menu with its signals blocked; otherwise its own handler could
        // start the toggle again.
        QSignalBlocker b(complexcf);
        complexcf->setChecked(on);
    }
    // Entering complex mode with a correlation field moves its values to their column 5.
    bool moveCcf = on && heldInputs().useCCF && Grid1->Cols() == 5;
    std::vector<QString> ccf;
    if (moveCcf)
        for (int r = 1; r < Grid1->Rows(); ++r) {
            // The values are set aside and column 4 is emptied, because after the widening that
            // column means the imaginary part and a correlation value left there would be read as
            // one.
            ccf.push_back(Grid1->TextMatrix(r, 4));
            Grid1->setTextMatrix(r, 4, "");
        }
    // This widens the table from 5 to 7 columns, so it has to stand between saving the values and
    // writing them back: column 5 does not exist before it. For the opposite change,
    // setcfpconvention itself moves column 5 back to column 4.
    setcfpconvention(-1);
    if (moveCcf)
        for (int r = 1; r < Grid1->Rows(); ++r) Grid1->setTextMatrix(r, 5, ccf[r - 1]);
}

// The check box has already changed when this runs, unlike the menu mark. If both agree, only the
// columns and headings are refreshed; otherwise the menu toggle does the work, including the
// question about imaginary parts.
void CFinputForm::complexcf_Click() {
    bool on = complexcf->isChecked();
    if (form2complexcf->isChecked() == on) {
        setcfpconvention(-1);
        return;
    }
    form2complexcf->setChecked(!on);   // the menu command toggles it back to `on`
    form2complexcf_Click();
    if (form2complexcf->isChecked() != on) {  // refused: the box follows the menu
        QSignalBlocker b(complexcf);
        complexcf->setChecked(form2complexcf->isChecked());
    }
}

// This toggles the menu mark itself and copies it to the check box with signals blocked;
// cubiccf_Click goes the other way and copies the box to the mark.
void CFinputForm::form2cubiccf_Click() {
    form2cubiccf->setChecked(!form2cubiccf->isChecked());
    QSignalBlocker b(cubiccf);
    cubiccf->setChecked(form2cubiccf->isChecked());
}

void CFinputForm::cubiccf_Click() { form2cubiccf->setChecked(cubiccf->isChecked()); }

// Takes one snapshot of the table with everything recovercfp needs to show it again: fold, cubic
// mark, group, convention, complex and correlation modes, and unit. There is one level: each call
// replaces the previous snapshot. ruvBackup_ also serves ptgpCombo_Change, which fills a new
// group's rows from it.
void CFinputForm::backupcfp() {
    ruvBackup_ = Grid1->texts();
    freeionpar6Tag_ = freeionpar[6]->text();
    form2cubiccfTag_ = form2cubiccf->isChecked() ? "True" : "False";
    // The tag has a second use: ptgpCombo_Change takes an empty or zero ptgpTag_ as the sign not
    // to rewrite the table, so a backup made with group number 0 also sets that sign.
    ptgpTag_ = QString::number(heldInputs().curPtGroup.ptGroupNo);
    // The codes are those of setcfpconvention: 0 Wybourne, 1 Stevens, 2 Unit. A tag that is
    // neither Stevens nor Unit is stored as 0.
    cfpconversionTag_ = ruvTag_ == "Stevens" ? "1" : ruvTag_ == "Unit" ? "2" : "0";
    backupComplex_ = form2complexcf->isChecked();
    backupCcf_ = heldInputs().useCCF != 0;
    backupCfUnit_ = tableUnit_[kCfTable];
    backupTaken_ = true;
    mnurecovercfp->setEnabled(true);
}

// Restores the snapshot of backupcfp, and does nothing if none was taken. The order matters: the
// modes and the convention come first because they set the number of columns, then the rows, then
// the cells. Cells written earlier could be cut off or moved by the change of columns.
void CFinputForm::recovercfp() {
    if (!backupTaken_) return;
    const input::TextTable b = ruvBackup_;
    freeionpar[6]->setText(freeionpar6Tag_);
    bool cub = form2cubiccfTag_ == "True";
    form2cubiccf->setChecked(cub);
    {
        QSignalBlocker bl(cubiccf);
        cubiccf->setChecked(cub);
    }
    int g = ival(ptgpTag_);
    holdInput([g](RunInputs& in) { in.curPtGroup.ptGroupNo = static_cast<Int16>(g); });
    {
        // Blocked because choosing a group through the box would lay out the table for that group.
        // The list index is the group number minus 1, so group 26 is index 25; a number outside
        // the list clears the selection.
        QSignalBlocker bl(ptgpCombo);
        ptgpCombo->setCurrentIndex(g >= 1 && g <= ptgpCombo->count() ? g - 1 : -1);
    }
    // The group comes back in the notation in use, as a selection keeps it.
    holdInput([g](RunInputs& in) {
        // The notation is saved around makeCurrentGroup, which rebuilds the record for group g,
        // and is put back afterwards.
        const Int16 notation = in.curPtGroup.irnotation;
        input::makeCurrentGroup(in.curPtGroup, g);
        in.curPtGroup.irnotation = notation;
    });
    // The checked notation's handler is run again so that its labels are applied to the rebuilt
    // group. The fourth notation needs no call: its handler sets just irnotation, which has been
    // put back already.
    if (mnuIRkoster->isChecked()) mnuIRkoster_Click();
    if (mnuIRmuliken->isChecked()) mnuIRmuliken_Click();
    if (mnuIRuser->isChecked()) mnuIRuser_Click();
    Int16 code = static_cast<Int16>(ival(cfpconversionTag_));
    // The complex and correlation modes come back with the backup (not guessed from the columns).
    bool wasLoading = loading_;
    // With loading_ set, the change to the real field asks nothing about imaginary parts; the
    // earlier value is put back afterwards, so a surrounding load keeps its own setting.
    loading_ = true;
    if (backupCcf_ != (heldInputs().useCCF != 0)) {
        // The flag is stored in the VB manner, -1 for true and 0 for false. It has to be in place
        // before setComplex and setcfpconvention, which read it to choose the columns.
        holdInput([on = backupCcf_](RunInputs& in) { in.useCCF = on ? -1 : 0; });
        mnuoptionsccf->setChecked(backupCcf_);
        ccftypeCombo->setVisible(backupCcf_);
        ccflabel->setVisible(backupCcf_);
    }
    setComplex(backupComplex_);
    loading_ = wasLoading;
    setcfpconvention(code);
    Grid1->setRows(static_cast<int>(b.size()));
    // Row 0 is copied too, so the headings of the backup replace those just written by
    // setcfpconvention. Columns beyond the present width are dropped.
    for (std::size_t r = 0; r < b.size(); ++r)
        for (std::size_t c = 0; c < b[r].size() && c < static_cast<std::size_t>(Grid1->Cols()); ++c)
            Grid1->setTextMatrix(static_cast<int>(r), static_cast<int>(c), q(b[r][c]));
    tableUnit_[kCfTable] = backupCfUnit_;
    relayoutGrid1Columns();
}

// Fits the columns, headings, conversion commands and title to the convention and the present
// modes. It relabels the table but does not convert values; the conversions are separate commands.
// With code -1 the current convention is kept, and its number is written back through the
// reference.
void CFinputForm::setcfpconvention(Int16& code) {
    if (Grid1->Rows() < 1) Grid1->setRows(1);
    const bool cplx = form2complexcf->isChecked();
    const bool ccf = heldInputs().useCCF != 0;
    // The width follows from the modes: 3 leading columns plus one value (4 columns), plus an
    // imaginary part or a correlation value (5), or both fields with real and imaginary parts (7).
    if (cplx && ccf) {
        Grid1->setCols(7);
    } else if (cplx) {
        Grid1->setCols(5);
    } else if (ccf) {
        // Coming from seven columns, the real correlation values stand in column 5 and would be
        // cut off by the narrower table, so they are moved to column 4 before the columns are
        // removed.
        if (Grid1->Cols() == 7)
            for (int r = 1; r < Grid1->Rows(); ++r) Grid1->setTextMatrix(r, 4, Grid1->TextMatrix(r, 5));
        Grid1->setCols(5);
    } else {
        Grid1->setCols(4);
    }
    for (int c = 3; c < Grid1->Cols(); ++c) Grid1->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    Grid1->setHorizontalScrollBarPolicy(Grid1->Cols() >= 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // If ruvTag_ holds none of the names, code stays -1 and the block below is skipped: headings,
    // commands and title remain as they were.
    if (code == -1) {
        if (ruvTag_ == "Wybourne") code = 0;
        else if (ruvTag_ == "Stevens") code = 1;
        else if (ruvTag_ == "Unit") code = 2;
    }
    if (code >= 0 && code <= 2) {
        static const char* real[] = {"Bkq ", "Akq<r^k> ", "Bkq(U) "};
        static const char* re[] = {"Re Bkq ", "Akq<r^k> ", "Re Bkq(U) "};
        static const char* im[] = {"Im Bkq ", "Skq<r^k> ", "Im Bkq(U) "};
        // The real table uses the plain name and the complex one a heading for the real part, with
        // its partner in column 4. For Stevens the first heading is the same in both modes.
        Grid1->setTextMatrix(0, 3, cplx ? re[code] : real[code]);
        if (cplx) Grid1->setTextMatrix(0, 4, im[code]);
        // Each conversion is offered only from the convention it starts from: two from Wybourne,
        // one from Stevens, one from Unit.
        mnuconvertCkq2Ukq->setEnabled(code == 0);
        mnuconvertwybourne2stevens->setEnabled(code == 0);
        mnuconvertstevens->setEnabled(code == 1);
        mnuconvertUkq2Ckq->setEnabled(code == 2);
        static const char* tags[] = {"Wybourne", "Stevens", "Unit"};
        static const char* caps[] = {"Crystal Field Parameters (Wybourne):-", "Crystal Field Parameters (Stevens):-",
                                     "Crystal Field Parameters (Unit operators):-"};
        ruvTag_ = tags[code];
        RUVLabel->setTitle(caps[code]);
    }
    // The correlation headings use the text chosen in ccftypeCombo. In real mode the heading goes
    // to column 4, which is free because the imaginary heading is written only in complex mode.
    if (ccf) {
        QString t = ccftypeCombo->currentText();
        if (cplx) {
            Grid1->setTextMatrix(0, 5, "Re " + t);
            Grid1->setTextMatrix(0, 6, "Im " + t);
        } else {
            Grid1->setTextMatrix(0, 4, t);
        }
    }
    for (int c = 3; c < Grid1->Cols(); ++c) Grid1->setCellAlignment(0, c, Qt::AlignRight | Qt::AlignVCenter);
    grid1Tag_ = "Edit";
    relayoutGrid1Columns();
}

// ---------------------------------------------------------------- point groups

void CFinputForm::ptgpsetup() {
    form2cubiccf->setChecked(false);
    {
        QSignalBlocker b(cubiccf);
        cubiccf->setChecked(false);
    }
    // With nothing selected the index is -1, so the group number becomes 0.
    int g = ptgpCombo->currentIndex() + 1;
    holdInput([g](RunInputs& in) {
        const Int16 notation = in.curPtGroup.irnotation;
        input::makeCurrentGroup(in.curPtGroup, g);
        in.curPtGroup.irnotation = notation;
    });
    if (mnuIRkoster->isChecked()) mnuIRkoster_Click();
    if (mnuIRmuliken->isChecked()) mnuIRmuliken_Click();
    if (mnuIRuser->isChecked()) mnuIRuser_Click();
}

// Selects a group from the program, with or without laying out the table anew. ptgpTag_ works as
// the switch: "0" makes ptgpCombo_Change stop after ptgpsetup, so the group changes and the rows
// stay.
void CFinputForm::selectGroup(int g, bool rewriteTable) {
    QString keep = ptgpTag_;
    if (!rewriteTable) ptgpTag_ = "0";
    {
        QSignalBlocker b(ptgpCombo);
        ptgpCombo->setCurrentIndex(g >= 1 && g <= ptgpCombo->count() ? g - 1 : -1);
    }
    // The handler is called directly because the selection was made with signals blocked.
    // Otherwise it might run twice, or not at all when the index was unchanged.
    ptgpCombo_Click();
    // ptgpCombo_Click has turned the "0" into "1" by now, so the earlier tag is put back: with
    // "26" before the call, the tag goes "0", "1", "26". An empty or non-positive earlier tag
    // becomes "1", which lets later selections rewrite the table.
    if (!rewriteTable) ptgpTag_ = keep.isEmpty() || ival(keep) <= 0 ? "1" : keep;
}

// Changes only what the window shows: the held group and the table stay. If the group is already
// shown it returns early, so the cubic marks are not cleared needlessly.
void CFinputForm::showRunGroup(int g) {
    const int index = g >= 1 && g <= ptgpCombo->count() ? g - 1 : -1;
    if (index == ptgpCombo->currentIndex()) return;
    form2cubiccf->setChecked(false);
    {
        QSignalBlocker b(cubiccf);
        cubiccf->setChecked(false);
    }
    QSignalBlocker b(ptgpCombo);
    ptgpCombo->setCurrentIndex(index);
}

// The tag is raised after the change, not before: a selection made while it is empty or zero sets
// the group but leaves the table alone, and the next one rewrites it.
void CFinputForm::ptgpCombo_Click() {
    ptgpCombo_Change();
    if (!(vb::IsNumeric(s(ptgpTag_)) && vb::Val(s(ptgpTag_)) > 0)) ptgpTag_ = "1";
}

// Sets the group and, if ptgpTag_ allows, gives the table the rows k, q of that group, the complex
// mode and the fold in freeionpar[6]. Values from the last backup are then filled in where k and q
// match. Groups are handled in ranges of their number, tested upwards, so each branch needs only
// its upper bound.
void CFinputForm::ptgpCombo_Change() {
    ptgpsetup();
    if (ptgpTag_.isEmpty() || (vb::IsNumeric(s(ptgpTag_)) && vb::Val(s(ptgpTag_)) == 0)) return;
    const int g = heldInputs().curPtGroup.ptGroupNo;
    // Taken before the table is resized; the cubic branch uses it to walk through the old rows and
    // to see which target rows exist.
    const int oldRows = Grid1->Rows();
    auto setRows = [&](int n) { Grid1->setRows(n); };
    auto kq = [&](int r, int k, int qq) {
        Grid1->setTextMatrix(r, 1, QString::number(k));
        Grid1->setTextMatrix(r, 2, QString::number(qq));
    };
    static const int hex[][2] = {{2, 0}, {4, 0}, {6, 0}, {6, 6}};
    static const int tri[][2] = {{2, 0}, {4, 0}, {4, 3}, {6, 0}, {6, 3}, {6, 6}};
    static const int tet[][2] = {{2, 0}, {4, 0}, {4, 4}, {6, 0}, {6, 4}};
    static const int ort[][2] = {{2, 0}, {2, 2}, {4, 0}, {4, 2}, {4, 4}, {6, 0}, {6, 2}, {6, 4}, {6, 6}};
    // Entry i goes to table row i + 1, below the header. The caller must have made n + 1 rows: tet
    // has 5 entries, hence setRows(6).
    auto fill = [&](const int (*rows)[2], int n) {
        for (int i = 0; i < n; ++i) kq(i + 1, rows[i][0], rows[i][1]);
    };
    try {
        if (g <= 5) {
            form2cubiccf->setChecked(true);
            cubiccfTag_ = "T";
            {
                QSignalBlocker b(cubiccf);
                cubiccf->setChecked(true);
            }
            setComplex(false);
            // The values of (4,0), (6,0) and (6,2) are moved up to rows 1, 2 and 3 before the
            // other rows are cut. In a table of the nine rows of `ort` they come from rows 3, 6
            // and 7. Working in place suits rows in rising order of k and q, where no target row
            // is overwritten before it has been read.
            for (int h = 1; h < oldRows; ++h) {
                // A row without a numeric k or q ends the layout through the handler at the
                // bottom. The group has already been changed by then.
                if (!vb::IsNumeric(s(Grid1->TextMatrix(h, 1))) || !vb::IsNumeric(s(Grid1->TextMatrix(h, 2))))
                    throw std::runtime_error("Type mismatch: row " + std::to_string(h) + " has no k or q");
                int k = ival(Grid1->TextMatrix(h, 1)), qq = ival(Grid1->TextMatrix(h, 2));
                QString v = Grid1->TextMatrix(h, 3);
                if (k == 4 && qq == 0 && oldRows > 1) Grid1->setTextMatrix(1, 3, v);
                if (k == 6 && qq == 0 && oldRows > 2) Grid1->setTextMatrix(2, 3, v);
                if (k == 6 && qq == 2 && oldRows > 3) Grid1->setTextMatrix(3, 3, v);
                // A row with q = 3 sets the fold to 3, which the branch for groups 1, 2 and 4
                // below keeps; groups 3 and 5 set 2 regardless.
                if (qq == 3) freeionpar[6]->setText("3");
            }
            if (g == 3 || g == 5) {
                freeionpar[6]->setText("2");
                // Groups 3 and 5 have a third parameter, (6,2): the header and three rows make 4.
                setRows(4);
                kq(3, 6, 2);
            } else {
                setRows(3);
                // A fold of 3, whether set in the loop above or standing there before, is kept;
                // any other becomes 4.
                if (ival(freeionpar[6]->text()) != 3) freeionpar[6]->setText("4");
            }
            kq(1, 4, 0);
            kq(2, 6, 0);
        } else if (g <= 12) {
            setRows(5);
            // Within groups 6 to 12, the complex mode is used for 11 and 12. Switching to the real
            // field can bring up the question about imaginary parts, and the user may refuse.
            setComplex(g >= 11);
            fill(hex, 4);
            freeionpar[6]->setText("6");
        } else if (g <= 15) {
            setRows(7);
            setComplex(false);
            fill(tri, 6);
            freeionpar[6]->setText("3");
        } else if (g <= 17) {
            setRows(7);
            fill(tri, 6);
            setComplex(true);
            freeionpar[6]->setText("3");
        } else if (g <= 21) {
            setRows(6);
            setComplex(false);
            fill(tet, 5);
            freeionpar[6]->setText("4");
        } else if (g <= 24) {
            setRows(6);
            fill(tet, 5);
            setComplex(true);
            freeionpar[6]->setText("4");
        } else if (g <= 27) {
            setRows(10);
            setComplex(false);
            fill(ort, 9);
            freeionpar[6]->setText("2");
        } else if (g <= 30) {
            setRows(10);
            fill(ort, 9);
            setComplex(true);
            freeionpar[6]->setText("2");
            // Row 2 is (2,2) in this layout. An imaginary part of 0 is shown as an empty cell
            // there; another value stays.
            if (Grid1->Cols() > 4 && vb::Val(s(Grid1->TextMatrix(2, 4))) == 0) Grid1->setTextMatrix(2, 4, "");
        } else if (g <= 32) {
            // The full set has 3 rows for k = 2, 5 for k = 4 and 7 for k = 6: 15 and the header
            // make 16.
            setRows(16);
            int r = 1;
            for (int k = 2; k <= 6; k += 2)
                for (int qq = 0; qq <= k; ++qq) kq(r++, k, qq);
            setComplex(true);
            freeionpar[6]->setText("1");
            // As above, but row 2 is (2,1) in the full set.
            if (Grid1->Cols() > 4 && vb::Val(s(Grid1->TextMatrix(2, 4))) == 0) Grid1->setTextMatrix(2, 4, "");
        } else if (g == input::kFreeIonGroup) {
            // The free ion keeps just the header row. A group number that fits no branch leaves
            // the rows as they are.
            setRows(1);
            setComplex(false);
            freeionpar[6]->setText("1");
        }
        // Values carried over from the backup.
        const input::TextTable& b = ruvBackup_;
        // R is the last row of the backup and C its last column, both -1 for an empty backup, so
        // the test below skips the copying then.
        int R = static_cast<int>(b.size()) - 1;
        int C = b.empty() ? -1 : static_cast<int>(b[0].size()) - 1;
        // Limits the copying to columns present in both tables: a backup of 7 columns gives C = 6,
        // and a present table of 5 reduces it to 4.
        if (Grid1->Cols() - 1 < C) C = Grid1->Cols() - 1;
        if (R > 1 && C > 1) {
            for (int r = 1; r < Grid1->Rows(); ++r) {
                Grid1->setTextMatrix(r, 0, QString::number(r));
                // The search does not stop at a match, so if the backup holds the same k and q
                // twice, the later row wins. A row without a match keeps its cells.
                for (int i = 1; i <= R; ++i)
                    // k and q compared as texts without their surrounding blanks (cells read
                    // from a file keep the blank that ended their item).
                    if (q(input::cellAt(b, i, 1)).trimmed() == Grid1->TextMatrix(r, 1).trimmed() &&
                        q(input::cellAt(b, i, 2)).trimmed() == Grid1->TextMatrix(r, 2).trimmed())
                        for (int c = 3; c <= C; ++c) Grid1->setTextMatrix(r, c, q(input::cellAt(b, i, c)));
            }
        }
        relayoutGrid1Columns();
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Critical, "Point group setting error");
    }
}

// ---------------------------------------------------------------- notations

void CFinputForm::mnuIRmuliken_Click() {
    // The notation number is also the first index of the irrepNames lists: 1 Muliken, 2 Koster, 3
    // the user's own labels.
    holdInput([](RunInputs& in) { input::applyIrNotation(in.curPtGroup, 1); });
    // The four marks exclude one another and are set here by hand. ptgpsetup and recovercfp read
    // them to decide which labels to apply to a new group.
    for (QAction* a : {mnuIRmuliken, mnuIRkoster, mnuIRuser, mnuIRcqn}) a->setChecked(a == mnuIRmuliken);
}
void CFinputForm::mnuIRkoster_Click() {
    holdInput([](RunInputs& in) { input::applyIrNotation(in.curPtGroup, 2); });
    for (QAction* a : {mnuIRmuliken, mnuIRkoster, mnuIRuser, mnuIRcqn}) a->setChecked(a == mnuIRkoster);
}
void CFinputForm::mnuIRuser_Click() {
    holdInput([](RunInputs& in) { input::applyIrNotation(in.curPtGroup, 3); });
    for (QAction* a : {mnuIRmuliken, mnuIRkoster, mnuIRuser, mnuIRcqn}) a->setChecked(a == mnuIRuser);
}
void CFinputForm::mnuIRcqn_Click() {
    // Only the number is held; no label set is applied, unlike the other three notations.
    holdInput([](RunInputs& in) { in.curPtGroup.irnotation = 4; });
    for (QAction* a : {mnuIRmuliken, mnuIRkoster, mnuIRuser, mnuIRcqn}) a->setChecked(a == mnuIRcqn);
}

// Asks for the user's own labels for the held group, stores them as notation 3 and switches to
// that notation. A valid electron count is needed first, because its parity decides which of the
// two label lists is edited.
void CFinputForm::mnuIRinputuser_Click() {
    if (!refreshN()) return;
    // An even count uses the first lists and an odd one the second: with 7 electrons the labels go
    // to irrepNames2 and irrepLabels2.
    bool even = input::nElectronsInput % 2 == 0;
    const input::ptGroupRecord g = heldInputs().curPtGroup;
    int n = even ? g.nIrreps1 : g.nIrreps2;
    auto& names = even ? g.irrepNames1 : g.irrepNames2;
    std::string mull, kost = "Koster et al 1963: ";
    for (int i = 1; i <= n && i <= 12; ++i) {
        mull += " " + names[1][i];
        kost += " " + names[2][i];
    }
    auto ans = platform::inputBox("Provide user's irreducible reps corresponding to the followings: \rMuliken: " + mull +
                                      "\r" + kost,
                                  "Input User's Irreps", mull);
    // Cancel and an empty answer both leave the labels and the notation unchanged.
    if (!ans || ans->empty()) return;
    std::vector<std::string> w = input::splitlineitems(*ans);
    for (int i = 1; i <= n && i <= 12; ++i) {
        // If fewer labels are given than the group has, the remaining ones keep their former text.
        if (i > static_cast<int>(w.size())) break;
        std::string lab = input::fixed4(vb::Trim(w[i - 1]));
        holdInput([even, i, lab](RunInputs& in) {
            input::ptGroupRecord& cur = in.curPtGroup;
            (even ? cur.irrepNames1 : cur.irrepNames2)[3][i] = lab;
            (even ? cur.irrepLabels1 : cur.irrepLabels2)[i] = lab;
        });
        // The same label goes into the shared group table as well as the held record, provided the
        // group number lies within the table.
        if (g.ptGroupNo >= 1 && g.ptGroupNo <= input::ptGroups.ubound()) {
            input::ptGroupRecord& rec = input::ptGroups(g.ptGroupNo);
            (even ? rec.irrepNames1 : rec.irrepNames2)[3][i] = lab;
            (even ? rec.irrepLabels1 : rec.irrepLabels2)[i] = lab;
        }
    }
    mnuIRuser_Click();
}

// ---------------------------------------------------------------- free-ion tables

void CFinputForm::initialgridotherfreeionp() {
    const QFontMetrics fm(Grid2->font());
    Grid2->setColumnWidth(0, fm.horizontalAdvance("No.") + 12);
    Grid2->setColumnWidth(1, fm.horizontalAdvance("Parameter ") + 12);
    Grid2->setColStretch(0, false);
    Grid2->setColStretch(1, false);
    Grid2->setColStretch(2, true);
    GridFIP->setColumnWidth(0, fm.horizontalAdvance("Spin-orbit ") + 12);
    GridFIP->setColStretch(0, false);
    GridFIP->setColStretch(1, true);
    Grid2->setColAlignment(0, Qt::AlignCenter);
    Grid2->setColAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    Grid2->setColAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    GridFIP->setColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    GridFIP->setColAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    Grid2->setTextMatrix(0, 0, "No.");
    Grid2->setTextMatrix(0, 1, "Parameter ");
    Grid2->setTextMatrix(0, 2, q(input::unitValueHeader(1)));
    Grid2->setCellAlignment(0, 0, Qt::AlignCenter);
    for (int r = 0; r < Grid2->Rows(); ++r) {
        if (r > 0) Grid2->setTextMatrix(r, 0, QString::number(r));
        Grid2->setCellAlignment(r, 0, Qt::AlignCenter);
        Grid2->setCellAlignment(r, 1, Qt::AlignRight | Qt::AlignVCenter);
        Grid2->setCellAlignment(r, 2, Qt::AlignRight | Qt::AlignVCenter);
        if (r >= 1 && r <= 15) Grid2->setTextMatrix(r, 1, q(input::minorPositionName(r)));
        if (r >= 1) Grid2->setTextMatrix(r, 2, "");
    }
    for (int r = 0; r < 5; ++r) {
        GridFIP->setCellAlignment(r, 0, Qt::AlignRight | Qt::AlignVCenter);
        GridFIP->setCellAlignment(r, 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Combo1_Click replaces labels 0 to 3 with those of the chosen type but leaves this one, so it
    // is set once here.
    fiplabel[4] = "Spin-orbit";
    Grid2->setCurrent(1, 2);
    GridFIP->setCurrent(0, 1);
}

// Returns the message for an unusable electron count, "" when it is a whole number. It shows
// nothing and changes nothing; the range is not judged here.
std::string CFinputForm::electronCountProblem() const {
    const std::string v = vb::Trim(s(freeionpar[5]->text()));
    const input::ParWhole n = input::readParWhole(v);
    return n.ok ? std::string() : "Invalid " + s(fiplabel[5]) + v + " (" + n.problem + ")";
}

// Takes the electron count from its box into input::nElectronsInput. On failure it tells the user
// and returns false with the former count still in place, so a caller that depends on the count
// has to stop.
bool CFinputForm::refreshN() {
    if (const std::string problem = electronCountProblem(); !problem.empty()) {
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, "No. of f-shell Electrons");
        return false;
    }
    input::nElectronsInput = static_cast<Int16>(input::readParWhole(s(freeionpar[5]->text())).value);
    return true;
}

// Changes the type in which the major parameters are given and converts their values. combo1Tag_
// names the type that the freeionpar boxes are still in. The results go only to the grid;
// GridFIP_LeaveCell later copies them to the boxes and moves the tag, so boxes and tag change
// together and a second change of type starts from a matching pair.
void CFinputForm::Combo1_Click() {
    int idx = Combo1->currentIndex();
    if (idx < 0) return;
    for (int j = 0; j < 4; ++j) fiplabel[j] = q(input::majorLabelDefault(idx, j));
    if (!vb::IsNumeric(s(combo1Tag_))) {
        platform::msgBox("Type mismatch: \"" + s(combo1Tag_) + "\"");
        return;
    }
    int from = ival(combo1Tag_);
    // The product tells whether parameters 1 to 3 are all given: if one is 0 or empty, x is 0 and
    // there is nothing to convert.
    double x = vb::Val(s(freeionpar[1]->text())) * vb::Val(s(freeionpar[2]->text())) * vb::Val(s(freeionpar[3]->text()));
    // The electron count is checked only when a conversion is due, because the && stops earlier
    // otherwise; a mere change of labels raises no message about it.
    if (from != idx && std::fabs(x) > 0.001 && !refreshN()) {
        // No conversion without a count: the type stays the one the values are given in.
        for (int j = 0; j < 4; ++j) fiplabel[j] = q(input::majorLabelDefault(from, j));
        if (from >= 0 && from < Combo1->count()) {
            QSignalBlocker b(Combo1);
            Combo1->setCurrentIndex(from);
        }
        return;
    }
    if (from != idx && std::fabs(x) > 0.001) {
        StrArray v(0, 7), r(0, 4);
        // esStrength takes its input by position: 1 to 3 are the major parameters, 4 to 6 the
        // first three rows of the minor table, 7 the value of row 0. It returns the new parameters
        // in r(1) to r(3) and the new row 0 value in r(4).
        for (int j = 1; j <= 3; ++j) v(j) = s(freeionpar[j]->text());
        for (int j = 1; j <= 3; ++j) v(j + 3) = s(Grid2->TextMatrix(j, 2));
        v(7) = s(freeionpar[0]->text());
        input::esStrength(r, v, static_cast<Int16>(from), static_cast<Int16>(idx), input::nElectronsInput);
        for (int j = 1; j <= 3; ++j) GridFIP->setTextMatrix(j, 1, q(r(j)));
        GridFIP->setTextMatrix(0, 1, q(r(4)));
    } else {
        // Without a conversion the grid shows the boxes again. This also undoes a conversion not
        // yet taken over when the user returns to the former type.
        for (int j = 0; j < 5; ++j) GridFIP->setTextMatrix(j, 1, freeionpar[j]->text());
        if (input::nElectronsInput == 1 || input::nElectronsInput == 13) fiplabel[0] = "Eav ";
    }
    for (int j = 1; j <= 3; ++j) {
        QString c = fiplabel[j];
        if (input::useT2prime) {
            // The old mark is taken off before a new one is added, so repeated calls do not pile
            // up marks: "X' " becomes "X", then "X' " again.
            c.replace("' ", "");
            c = q(vb::RTrim(s(c))) + "' ";
        } else {
            c.replace("' ", " ");
        }
        fiplabel[j] = c;
    }
    for (int j = 0; j < 5; ++j) GridFIP->setTextMatrix(j, 0, fiplabel[j]);
    mnuoptionsracah->setEnabled(idx == 0);
}

// Copies the major table to the freeionpar boxes and records the type the values are now in.
// Combo1_Click relies on this record as the starting point of its next conversion.
void CFinputForm::GridFIP_LeaveCell() {
    // The check comes before the copying, so a refused text is replaced by the former one and does
    // not reach the boxes.
    checkLeftCell(GridFIP, enteredFIP_);
    for (int r = 0; r < 5; ++r) {
        QString t = GridFIP->TextMatrix(r, 1);
        if (freeionpar[r]->text() != t) freeionpar[r]->setText(t);
        GridFIP->setTextMatrix(r, 1, q(padLabel(s(t), 7)));
    }
    combo1Tag_ = QString::number(Combo1->currentIndex());
}

// Works like GridFIP_LeaveCell but leaves combo1Tag_ alone, and it tidies the cells: typed
// uncertainties get their bracket form and a blank value is shown as 0.
void CFinputForm::GridFIP_LostFocus() {
    checkLeftCell(GridFIP, enteredFIP_);
    for (int r = 0; r < 5; ++r) {
        QString t = GridFIP->TextMatrix(r, 1);
        if (freeionpar[r]->text() != t) freeionpar[r]->setText(t);
        std::string c = input::convertparwerr(padLabel(s(t), 7));
        if (vb::Trim(c).empty()) c = "0";
        GridFIP->setTextMatrix(r, 1, q(c));
    }
}

// The key handling shared by the two free-ion tables, with the same codes as Grid1_KeyPress. Enter
// moves down to lastRow and from there passes the focus to `next`, if there is one.
void CFinputForm::tableKey(FlexGrid* g, int code, int lastRow, QWidget* next) {
    int r = g->Row(), c = g->Col();
    QString t = g->TextMatrix(r, c);
    if (code == 8) {
        if (!t.isEmpty()) t.chop(1);
        g->setTextMatrix(r, c, t);
    } else if (code >= 32 && code <= 126) {
        g->setTextMatrix(r, c, t + QChar(code));
    } else if (code == 127) {
        g->setTextMatrix(r, c, "");
    } else if (code == 10 || code == 13) {
        if (r < lastRow) g->setCurrent(r + 1, c);
        else if (next) next->setFocus();
    }
    markEdit();
}

void CFinputForm::GridFIP_KeyPress(int code) {
    if (code != 10 && code != 13) noteTyping(GridFIP, enteredFIP_);
    tableKey(GridFIP, code, 4, Grid2);
}

namespace {
// The minor table's tool tip for its current row, on entering a cell, on a double click and
// on a key press: rows 1-3 the two-body, 4-9 the three-body, 10-12 the Marvin and 13-15 the
// pseudomagnetic parameters; past them, the table's own description.
enum class MinorTipEvent { Enter = 0, DoubleClick = 1, KeyPress = 2 };
const char* const kMinorTableDescription =
    "2-body parameters alpha, beta and gamma; 3-body parameters T^k;  spin-spin && spin-other-orbit parameters "
    "M^k and 2-body pseudomagnetic parameters P^k . ";
QString minorTip(int row, MinorTipEvent event) {
    static const char* const tips[4][3] = {
        {"2-particle configuration interaction parameters",
         "2-body parameters for configuration interaction correction: alpha*L(L+1)+beta*G(G2)+gamma*G(R7)",
         "configuration interaction correction: alpha*L(L+1)+beta*G(G2)+gamma*G(R7)"},
        {"3-particle configuration interaction parameters T^i", "three-body parameters",
         "three-body parameters for configuration interaction correction"},
        {"Marvin integrals for spin-spin and spin-other-orbit interactions M^k",
         "Marvel integrals for spin-spin and spin-other-orbit interactions. If left blank, M2=0.56*M0, M4=0.38*M0",
         "If M2 or M4 left blank, M2=0.56*M0, M4=0.38*M0"},
        {"Electrostatically-correlated spin-orbit interaction parameters P^k",
         "Pseudomagnetic parameters for electrostatically correlated spin-orbit interactions. If left blank, "
         "P4=0.75*P2 and P6=0.5*P2",
         "If P4 or P6 left blank, P4=0.75*P2 and P6=0.5*P2"},
    };
    // The number of the event is the column in `tips`, so the values of MinorTipEvent and the
    // order of the three texts must stay in step.
    const int e = static_cast<int>(event);
    if (row > 15) return event == MinorTipEvent::Enter ? QString() : QString(kMinorTableDescription);
    // For example, row 8 falls in group 1 (three-body) and row 11 in group 2 (Marvin).
    const int group = row <= 3 ? 0 : row <= 9 ? 1 : row <= 12 ? 2 : 3;
    return tips[group][e];
}
}  // namespace

void CFinputForm::Grid2_EnterCell() { Grid2->setToolTip(minorTip(Grid2->Row(), MinorTipEvent::Enter)); }

void CFinputForm::Grid2_KeyPress(int code) {
    // The tip is set before the key is handled, since Enter moves the cursor to another row.
    Grid2->setToolTip(minorTip(Grid2->Row(), MinorTipEvent::KeyPress));
    if (code != 10 && code != 13) noteTyping(Grid2, enteredGrid2_);
    tableKey(Grid2, code, Grid2->Rows() - 1, ptgpCombo);
}

void CFinputForm::Grid2_LostFocus() {
    // The typed cell is checked before the defaults are filled in and the conversion runs, so the
    // check sees what the user typed.
    checkLeftCell(Grid2, enteredGrid2_);
    // Only a cell with no text at all gets its default; one holding blanks does not count as
    // empty. Rows past 15 have no standard parameter and are left out.
    for (int r = 1; r <= 15 && r < Grid2->Rows(); ++r)
        if (Grid2->TextMatrix(r, 2).isEmpty()) Grid2->setTextMatrix(r, 2, q(input::minorSaveDefault(r)));
    for (int r = 1; r < Grid2->Rows(); ++r)
        Grid2->setTextMatrix(r, 2, q(input::convertparwerr(s(Grid2->TextMatrix(r, 2)))));
}

void CFinputForm::Grid2_DblClick() {
    Grid2->setToolTip(minorTip(Grid2->Row(), MinorTipEvent::DoubleClick));
    for (int r = 1; r <= 15 && r < Grid2->Rows(); ++r)
        if (Grid2->TextMatrix(r, 2).isEmpty())
            Grid2->setTextMatrix(r, 2, r == 15 ? "0.50P2" : q(input::minorSaveDefault(r)));
    Grid2_LostFocus();
}

// Gives the crystal-field table the usual rows for a symmetry fold of 1 to 4. Other values would
// leave `rows` empty, so the caller must check n, as freeionpar_LostFocus does.
void CFinputForm::fillDefaultCfRows(int n) {
    static const int f2[][2] = {{2, 0}, {2, 2}, {4, 0}, {4, 2}, {4, 4}, {6, 0}, {6, 2}, {6, 4}, {6, 6}};
    static const int f3[][2] = {{2, 0}, {4, 0}, {4, 3}, {6, 0}, {6, 3}, {6, 6}};
    static const int f4[][2] = {{2, 0}, {4, 0}, {4, 4}, {6, 0}, {6, 4}};
    std::vector<std::pair<int, int>> rows;
    if (n == 1) {
        for (int k = 2; k <= 6; k += 2)
            for (int qq = 0; qq <= k; ++qq) rows.push_back({k, qq});
    } else if (n == 2) {
        for (auto& r : f2) rows.push_back({r[0], r[1]});
    } else if (n == 3) {
        for (auto& r : f3) rows.push_back({r[0], r[1]});
    } else if (n == 4) {
        for (auto& r : f4) rows.push_back({r[0], r[1]});
    }
    int need = static_cast<int>(rows.size());
    // The header counts as a row, and addBkq_click supplies the last one along with the numbering
    // and layout. For n = 4 five rows are needed: setRows(5) gives the header and four, the cursor
    // goes to row 4, and the insertion makes six rows in all.
    Grid1->setRows(need);   // one row fewer than needed below the header
    Grid1->setCurrent(need - 1, 0);
    addBkq_click();
    for (int i = 0; i < need; ++i) {
        Grid1->setTextMatrix(i + 1, 1, QString::number(rows[i].first));
        Grid1->setTextMatrix(i + 1, 2, QString::number(rows[i].second));
    }
}

// Index 5 is the electron count and index 6 the symmetry fold; the other boxes need nothing here.
void CFinputForm::freeionpar_LostFocus(int index) {
    if (index == 5) {
        refreshN();
        return;
    }
    // The default rows are offered only while the table has at most one data row, so a table
    // already laid out is not overwritten by leaving the box.
    if (index != 6 || Grid1->Rows() > 2) return;
    int n = ival(freeionpar[6]->text());
    if (n >= 1 && n <= 4) {
        fillDefaultCfRows(n);
    } else if (heldInputs().curPtGroup.ptGroupNo <= 32) {
        platform::msgBox("Invalid Symmetry Fold");
    }
}

void CFinputForm::Text1_LostFocus() {
    // Enter and the loss of focus both end the editing: a text is checked once.
    if (Text1->text() == checkedIonText_) return;
    // Remembered before any message appears, so a loss of focus caused by the message box does not
    // check the same text again.
    checkedIonText_ = Text1->text();
    input::IonParse p = input::parseIonText(s(Text1->text()));
    if (!p.changed) return;
    if (!p.knownSymbol) {
        // No lanthanide or actinide: the electron count stays as it is.
        platform::msgBox("Not a f-shell ion: " + p.symbol, platform::Buttons::OK, platform::Icon::Exclamation, "Invalid ion");
        return;
    }
    if (p.N < 0 || p.N > 14) {
        // An invalid count is refused (it would reach the calculation as the electron count).
        platform::msgBox("Invalid no. of electron from ion charge = " + p.chargeChar, platform::Buttons::OK,
                         platform::Icon::Exclamation, "Invalid ion");
        return;
    }
    // The box and the count are set together, so later uses of either agree.
    freeionpar[5]->setText(q(vb::Str(p.N)));
    input::nElectronsInput = static_cast<Int16>(p.N);
}

// ---------------------------------------------------------------- options

void CFinputForm::mnuoptionsactualshell_Click() {
    // The check box still holds the former state, while the menu mark has already been flipped by
    // the click; the box is therefore the one to ask.
    bool wasOn = Checkactualshell->isChecked();
    mnuoptionsactualshell->setChecked(wasOn);   // the trigger toggled it; decide here
    bool on = false;
    if (!wasOn) {
        std::string t = s(freeionpar[5]->text());
        double n = vb::Val(t);
        // This reads the count straight from its box. Apart from text, it refuses 0 and 14 as well
        // as fractions such as 2.5.
        if (!vb::IsNumeric(t) || n < 1 || n > 13 || n != std::floor(n)) {
            // An electron count outside 1..13 is no f^N configuration: refused.
            platform::msgBox("Invalid no. of f-shell electrons: \"" + vb::Trim(t) + "\"", platform::Buttons::OK,
                             platform::Icon::Exclamation, "Use Actual f-shell");
            mnuoptionsactualshell->setChecked(false);
            return;
        }
        // The state-label file of the configuration stands for the set: for 3 electrons
        // f3state.lab is looked for, and a folder of that name does not count.
        std::string file = "f" + std::to_string(static_cast<int>(n)) + "state.lab";
        if (!QFileInfo(q(platform::rmePath(file))).isFile()) {
            platform::msgBox("Some reduced matrix elements or state labels are missing. You need to recover them by "
                             "unzipping the rme.zip file into the rme folder insde the Tessalin program.",
                             platform::Buttons::OK, platform::Icon::Critical, "Missing files error");
            mnuoptionsactualshell->setChecked(false);
            return;
        }
        on = true;
    }
    Checkactualshell->setChecked(on);
    mnuoptionsactualshell->setChecked(on);
}

void CFinputForm::mnuoptionsccf_Click() {
    bool on = mnuoptionsccf->isChecked();   // the trigger has toggled it
    Checkccf->setChecked(on);
    mnuoptionsccf->setChecked(on);
    // Held before setcfpconvention is called below, because that method reads useCCF to decide how
    // many columns the table gets.
    holdInput([on](RunInputs& in) { in.useCCF = on ? -1 : 0; });
    ccftypeCombo->setVisible(on);
    ccflabel->setVisible(on);
    setcfpconvention(-1);
}

// Adjusts only what is visible and the menu mark; the held flag and the table columns are left to
// mnuoptionsccf_Click and ccftypeCombo_Change.
void CFinputForm::Checkccf_Click() {
    bool on = Checkccf->isChecked();
    sccfText->setVisible(on);
    ccftypeCombo->setVisible(on);
    // isVisibleTo tells whether the box would show once the form does. Plain isVisible would be
    // false while the form itself is still hidden, and the label would be lost.
    ccflabel->setVisible(ccftypeCombo->isVisibleTo(this));
    mnuoptionsccf->setChecked(on);
}

// Translates the list position into the held flags: 1 sets useSCCF, 2 useLCCF, 3 and 4 both
// useOCCF, and anything else clears the three. useCCF then follows from them, so it has to be set
// after them.
void CFinputForm::ccftypeCombo_Change() {
    int i = ccftypeCombo->currentIndex();
    holdInput([i](RunInputs& in) {
        in.useSCCF = i == 1 ? -1 : 0;
        in.useLCCF = i == 2 ? -1 : 0;
        in.useOCCF = (i == 3 || i == 4) ? -1 : 0;
    });
    Checkccf->setChecked(i >= 1 && i <= 4);
    ccflabel->setVisible(ccftypeCombo->isVisibleTo(this));
    holdInput([](RunInputs& in) { in.useCCF = (in.useSCCF || in.useLCCF || in.useOCCF) ? -1 : 0; });
    if (heldInputs().useCCF) {
        QString t = ccftypeCombo->currentText();
        // The headings are written only if their columns exist, as this method does not change the
        // number of columns itself.
        if (complexcf->isChecked() && Grid1->Cols() >= 7) {
            Grid1->setTextMatrix(0, 5, "Re " + t);
            Grid1->setTextMatrix(0, 6, "Im " + t);
        } else if (!complexcf->isChecked() && Grid1->Cols() >= 5) {
            Grid1->setTextMatrix(0, 4, t);
        }
    }
}

void CFinputForm::mnuoptionstruncation_Click() {
    bool on = mnuoptionstruncation->isChecked();   // toggled by the trigger
    if (on) {
        auto a = platform::inputBox(
            "The truncation of LS basis could reduce the Hamiltonian size (or memory requirement) and the computing "
            "time. However, it will also reduce the accuracy of results.\rApply this for the f4 - f10 configurations "
            "only by giving the minimum spin multiplicity of the allowed LS terms:",
            "Allowed LS terms in truncation of basis", std::to_string(truncationValue_));
        // Cancel, a text that is no number and a value too large for 16 bits all keep the former
        // value; the option stays on in each case.
        if (const auto v = core::boxNumber(a); v && std::fabs(*v) < 32768) truncationValue_ = vb::CInt(*v);
        if (truncationValue_ < 0) truncationValue_ = 0;
        // Spin multiplicities in an f shell go up to 8, reached with seven parallel spins. An
        // entry of 12 becomes 8 and a negative one 0.
        if (truncationValue_ > 8) truncationValue_ = 8;
        truncationTag_ = QString::number(truncationValue_);
        mnuoptionstruncation->setText("Min spin multiplicity: " + truncationTag_);
    } else {
        // The tag goes to 0, but truncationValue_ is kept and is offered again the next time the
        // option is switched on.
        truncationTag_ = "0";
        mnuoptionstruncation->setText("Truncation of LS basis");
    }
}

void CFinputForm::mnuoptionsT2p_Click() {
    // Outside N = 3..11 (N = 2 and 12 among them) T2' is the same operator as T2: the switch
    // changes nothing, neither the values nor the mark.
    if (!refreshN()) {
        // The click has already flipped the mark, so it is set back to the state still in force.
        mnuoptionsT2p->setChecked(input::useT2prime != 0);
        return;
    }
    if (input::nElectronsInput < 3 || input::nElectronsInput > 11) {
        mnuoptionsT2p->setChecked(input::useT2prime != 0);
        return;
    }
    input::useT2prime = mnuoptionsT2p->isChecked() ? -1 : 0;   // toggled by the trigger
    // The major table is checked and copied to its boxes before T2changed runs, so a value still
    // being typed is not left behind.
    GridFIP_LeaveCell();
    T2changed(input::useT2prime != 0);
}

void CFinputForm::optionsmaxnolevels_Click() {
    auto a = platform::inputBox("Give max. number of levels to printout or store up (0 for all levels):",
                                "Max. Number of Levels", "300");
    if (!a) return;  // Cancel keeps the value
    const std::string e = *a;
    const auto v = core::boxNumber(e);
    if (!v) {
        platform::msgBox("Invalid max. number of levels ->" + e, platform::Buttons::OK, platform::Icon::Critical,
                         "Invalid input");
        return;
    }
    // A number outside the 16-bit range falls back to the present setting: 40000 leaves a former
    // 300 at 300.
    Int16 n = std::fabs(*v) < 32768 ? vb::CInt(*v) : maxLevelsValue_;
    // 0 means all levels, so nothing would be dropped and the question is skipped. Any answer but
    // Yes leaves the former limit in force.
    if (n > 0 && platform::msgBox("For your given max. number of levels, some current levels at the bottom will NOT be "
                                  "processed!\nAre you OK?",
                                  platform::Buttons::YesNo, platform::Icon::Question, "Remove some levels") !=
                     platform::Answer::Yes)
        return;
    maxLevelsValue_ = n;
    // The fit set's levels are a setting of the commands to come: a running one keeps its own.
    holdSetting([n] {
        fitSet().highestlevel = n;
        fitSet().maxdifflevels = n;
    });
    maxLevelsTag_ = QString::number(n);
    optionsmaxnolevels->setText("Max. number of levels: " + (n == 0 ? QString("All") : QString::number(n)));
}

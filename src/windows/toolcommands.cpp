// toolcommands.cpp - the tool windows' common commands: the menu items and openers, and
// the shared operations they run with each window's settings.
#include "windows/toolcommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <algorithm>

#include "core/errors.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/launcher.h"
#include "shell/display.h"
#include "shell/frmabout.h"
#include "windows/windowaccess.h"
#include "shell/helpviewer.h"
#include "shell/settings.h"
#include "shell/programinfo.h"

namespace toolwindows {

namespace {

void showError(const std::string& text, const std::string& title = "Tessalin") {
    platform::msgBox(text, platform::Buttons::OK, platform::Icon::None, title);
}

// A grid as the commands see it: a FlexGrid as it is, or a plain table whose visible
// column header stands as its one fixed row (row 0).
class GridRef {
public:
    explicit GridRef(QWidget* w) : flex_(qobject_cast<FlexGrid*>(w)), table_(qobject_cast<QTableWidget*>(w)) {}
    bool valid() const { return table_ != nullptr; }
    FlexGrid* flex() const { return flex_; }

    int header() const { return flex_ ? 0 : (table_->horizontalHeader()->isHidden() ? 0 : 1); }
    int rows() const { return flex_ ? flex_->Rows() : table_->rowCount() + header(); }
    int cols() const { return flex_ ? flex_->Cols() : table_->columnCount(); }
    int fixedRows() const { return flex_ ? flex_->FixedRows() : header(); }
    int fixedCols() const { return flex_ ? flex_->FixedCols() : 0; }
    bool fixed(int r, int c) const { return r < fixedRows() || c < fixedCols(); }
    int row() const {
        if (flex_) return flex_->Row();
        return ownCur_ ? curRow_ : std::max(0, table_->currentRow()) + header();
    }
    int col() const {
        if (flex_) return flex_->Col();
        return ownCur_ ? curCol_ : std::max(0, table_->currentColumn());
    }
    int rowSel() const {
        if (flex_) return flex_->RowSel();
        return farCorner().first;
    }
    int colSel() const {
        if (flex_) return flex_->ColSel();
        return farCorner().second;
    }
    void setCurrent(int r, int c) {
        if (flex_) { flex_->setRow(r); flex_->setCol(c); return; }
        const int tr = std::max(0, r - header());
        table_->setCurrentCell(tr, c);
        // The header row cannot be the table's current cell: the block keeps it here.
        curRow_ = r;
        curCol_ = c;
        ownCur_ = true;
        selRow_ = r;
        selCol_ = c;
        ownSel_ = true;
    }
    void setSel(int r, int c) {
        if (flex_) { flex_->setRowSel(r); flex_->setColSel(c); return; }
        selRow_ = r;
        selCol_ = c;
        ownSel_ = true;
        table_->clearSelection();
        const int h = header();
        table_->setRangeSelected(QTableWidgetSelectionRange(std::max(0, std::min(row(), r) - h), std::min(col(), c),
                                                            std::max(0, std::max(row(), r) - h), std::max(col(), c)),
                                 true);
    }
    QString text(int r, int c) const {
        if (flex_) return flex_->TextMatrix(r, c);
        const int h = header();
        if (r < h) {
            const QTableWidgetItem* it = table_->horizontalHeaderItem(c);
            return it ? it->text() : QString();
        }
        const QTableWidgetItem* it = table_->item(r - h, c);
        return it ? it->text() : QString();
    }
    void setText(int r, int c, const QString& t) {
        if (r < 0 || c < 0 || r >= rows() || c >= cols()) return;
        if (flex_) { flex_->setTextMatrix(r, c, t); return; }
        const int h = header();
        if (r < h) {
            if (QTableWidgetItem* it = table_->horizontalHeaderItem(c)) it->setText(t);
            return;
        }
        if (QTableWidgetItem* it = table_->item(r - h, c)) it->setText(t);
        else table_->setItem(r - h, c, new QTableWidgetItem(t));
    }
    QString clip() const {
        if (flex_) return flex_->Clip();
        const int r0 = std::min(row(), rowSel()), r1 = std::max(row(), rowSel());
        const int c0 = std::min(col(), colSel()), c1 = std::max(col(), colSel());
        QString out;
        for (int r = r0; r <= r1; ++r) {
            if (r > r0) out += QChar('\r');
            for (int c = c0; c <= c1; ++c) {
                if (c > c0) out += QChar('\t');
                out += text(r, c);
            }
        }
        return out;
    }
    // False when the grid's cell rule refused a field (and nothing was written).
    bool setClipKeepFixed(const QString& t) {
        if (flex_) return flex_->setClip(t, true);
        const int r0 = std::min(row(), rowSel()), r1 = std::max(row(), rowSel());
        const int c0 = std::min(col(), colSel()), c1 = std::max(col(), colSel());
        const QStringList lines = t.split(QChar('\r'));
        // A field past the block refuses the paste, as the grids' own paste does.
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList fields = lines[i].split(QChar('\t'));
            for (int j = 0; j < fields.size(); ++j)
                if ((r0 + i > r1 || c0 + j > c1) && !fields[j].trimmed().isEmpty()) {
                    platform::msgBox("\"" + fields[j].left(40).toStdString() + "\" is a word too many (the " +
                                         (r0 + i > r1 ? "table has no row for it" : "row ends at its last column") +
                                         "). Nothing is pasted.",
                                     platform::Buttons::OK, platform::Icon::Exclamation, "Invalid value");
                    return false;
                }
        }
        for (int i = 0; i < lines.size() && r0 + i <= r1; ++i) {
            const QStringList fields = lines[i].split(QChar('\t'));
            for (int j = 0; j < fields.size() && c0 + j <= c1; ++j)
                if (!fixed(r0 + i, c0 + j)) setText(r0 + i, c0 + j, fields[j]);
        }
        return true;
    }
    void setRedraw(bool on) {
        if (flex_) flex_->setRedraw(on);
        else table_->setUpdatesEnabled(on);
    }

private:
    // The corner of the table's selected range opposite its current cell.
    std::pair<int, int> farCorner() const {
        if (ownSel_) return {selRow_, selCol_};
        const int r = table_->currentRow(), c = table_->currentColumn();
        const int h = header();
        for (const QTableWidgetSelectionRange& g : table_->selectedRanges()) {
            if (r < g.topRow() || r > g.bottomRow() || c < g.leftColumn() || c > g.rightColumn()) continue;
            return {(r == g.topRow() ? g.bottomRow() : g.topRow()) + h, c == g.leftColumn() ? g.rightColumn() : g.leftColumn()};
        }
        return {row(), col()};
    }
    FlexGrid* flex_;
    QTableWidget* table_;
    int selRow_ = 0, selCol_ = 0;
    bool ownSel_ = false;
    int curRow_ = 0, curCol_ = 0;
    bool ownCur_ = false;
};

QLineEdit* textKind(QWidget* w) { return qobject_cast<QLineEdit*>(w); }

void putText(const QString& t) {
    QClipboard* cb = QGuiApplication::clipboard();
    cb->clear();
    cb->setText(t);
}

// The cells of the block between the current cell and the far corner, row by row from the
// current cell, each with the text `rewrite` makes of its own; fixed cells (headers and names)
// are left out when `keepFixed`.
std::vector<FlexGrid::CellText> blockCells(GridRef& g, const std::function<QString(const QString&)>& rewrite,
                                           bool keepFixed) {
    std::vector<FlexGrid::CellText> cells;
    const int r0 = g.row(), c0 = g.col(), r1 = g.rowSel(), c1 = g.colSel();
    const int dr = r1 >= r0 ? 1 : -1, dc = c1 >= c0 ? 1 : -1;
    for (int r = r0;; r += dr) {
        for (int c = c0;; c += dc) {
            if (!(keepFixed && g.fixed(r, c))) cells.push_back({r, c, rewrite(g.text(r, c))});
            if (c == c1) break;
        }
        if (r == r1) break;
    }
    return cells;
}

// Writes cells into the grid: through the grid's one judged write (all or none, the window
// told of the change as of typing), or as they are into a plain table. False when refused.
bool writeBlock(GridRef& g, const std::vector<FlexGrid::CellText>& cells, FlexGrid::CellEdit edit) {
    if (FlexGrid* f = g.flex()) return f->writeCells(cells, edit);
    for (const FlexGrid::CellText& k : cells) g.setText(k.row, k.col, k.text);
    return true;
}

// The emptied cells of the block (fixed cells keep their headers and names).
std::vector<FlexGrid::CellText> emptiedBlock(GridRef& g) {
    return blockCells(g, [](const QString&) { return QString(); }, true);
}

// The cells of the block between the current cell and the far corner that hold text
// (fixed cells aside): what Clear would empty.
int filledCells(GridRef& g) {
    const int r0 = std::min(g.row(), g.rowSel()), r1 = std::max(g.row(), g.rowSel());
    const int c0 = std::min(g.col(), g.colSel()), c1 = std::max(g.col(), g.colSel());
    int n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (!g.fixed(r, c) && !g.text(r, c).trimmed().isEmpty()) ++n;
    return n;
}

void widen(GridRef& g, Widening w) {
    bool trigger = false;
    if (w == Widening::FullSelection)
        trigger = g.col() == g.fixedCols() && g.row() == 1 && g.colSel() == g.cols() - 1 && g.rowSel() == g.rows() - 1;
    else if (w == Widening::FirstCell)
        trigger = g.col() == g.fixedCols() && g.row() == g.fixedRows();
    if (!trigger) return;
    g.setCurrent(0, 0);
    g.setSel(g.rows() - 1, g.cols() - 1);
}

// Rewrites every cell of the block (or the current cell alone), judged as typing the
// rewritten texts would be: one refused, no cell changes.
void rewriteBlock(GridRef& g, const std::function<QString(const QString&)>& rewrite) {
    writeBlock(g, blockCells(g, rewrite, false), FlexGrid::CellEdit::Rewrite);
}

// The control of kind text, grid or rich text that owns `w` (a grid's viewport, a combo
// box's line edit and such give their owner).
QWidget* ownerControl(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QTableWidget*>(p) || qobject_cast<QTextEdit*>(p) || qobject_cast<QComboBox*>(p)) return p;
        if (p->isWindow()) break;
    }
    return w;
}

}  // namespace

// ------------------------------------------------------------------ operations

void copyControl(QWidget* control, Widening widening) {
    try {
        if (QLineEdit* e = textKind(control)) {
            if (!e->hasSelectedText()) return;
            putText(e->selectedText());
            return;
        }
        GridRef g(control);
        if (!g.valid()) return;
        QGuiApplication::clipboard()->clear();
        widen(g, widening);
        QGuiApplication::clipboard()->setText(g.clip());
    } catch (const std::exception& ex) {
        showError(ex.what());
    }
}

void cutControl(QWidget* control) {
    if (QLineEdit* e = textKind(control)) {
        putText(e->selectedText());
        if (e->hasSelectedText()) e->insert(QString());
        return;
    }
    GridRef g(control);
    if (!g.valid()) return;
    // The emptied cells are judged first, as typing them empty would be: refused, nothing is
    // cut and the clipboard keeps what it held.
    const std::vector<FlexGrid::CellText> cells = emptiedBlock(g);
    if (FlexGrid* f = g.flex(); f && !f->cellsTaken(cells, FlexGrid::CellEdit::Cut)) return;
    putText(g.clip());
    writeBlock(g, cells, FlexGrid::CellEdit::Cut);
}

void clearControl(QWidget* control) {
    if (QLineEdit* e = textKind(control)) {
        if (e->hasSelectedText()) e->insert(QString());
        return;
    }
    GridRef g(control);
    if (g.valid()) writeBlock(g, emptiedBlock(g), FlexGrid::CellEdit::Clear);
}

QString cleanPasteText(const QString& text) {
    QString t = text;
    if (t.size() > 1)
        while (!t.isEmpty() && t.back().unicode() < 32) t.chop(1);
    while (t.endsWith(' ')) t.chop(1);
    t.replace("\r\n", "\r");
    t.remove('[');
    t.replace(']', ' ');
    while (t.endsWith(' ')) t.chop(1);
    return t;
}

void pasteControl(QWidget* control) {
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    const bool hasText = md && md->hasText();
    const QString clipText = hasText ? QGuiApplication::clipboard()->text() : QString();
    if (QLineEdit* e = textKind(control)) {
        if (hasText) e->insert(clipText);
        return;
    }
    GridRef g(control);
    if (!g.valid()) return;
    g.setRedraw(false);
    const int row = g.row(), col = g.col();
    g.setSel(g.rows() - 1, g.cols() - 1);
    const QString t = cleanPasteText(clipText);
    // Every field is judged by the grid's cell rule, as typing it would be, before any cell
    // changes: one refused, none is written and the current cell stays.
    const bool taken = t.isEmpty() || g.setClipKeepFixed(t);
    // The current column becomes column 1; the row stays.
    if (!taken) g.setCurrent(row, col);
    else if (g.cols() > 1) g.setCurrent(row, 1);
    g.setRedraw(true);
}

QString togglebrackets(const QString& inputvar) {
    bool ok = false;
    inputvar.trimmed().toDouble(&ok);
    if (ok) return "[" + inputvar + "]";
    QString t = inputvar;
    t.remove('[');
    t.remove(']');
    return t;
}

QString errorBrackets(const QString& text) {
    QString t = text;
    if (!t.contains('(')) {
        int i = 0;
        while (i < t.size() && t[i] == ' ') ++i;
        t = t.mid(i);
        int b = t.indexOf(' ');
        if (b >= 0) t[b] = '(';
        if (t.contains('(')) {
            t += ' ';
            b = t.indexOf(' ');
            t[b] = ')';
        }
        const int close = t.indexOf(')');
        if (close >= 1) t = t.left(close + 1);
    }
    t.remove(' ');
    return t;
}

QString removeBlanks(const QString& text) {
    QString t = text;
    t.remove(' ');
    t.remove('\t');
    return t;
}

QString cutUncertainty(const QString& text) {
    const int p = text.indexOf('(');
    if (p >= 1) return text.left(p);
    return text;
}

void rewriteControl(QWidget* control, const std::function<QString(const QString&)>& rewrite) {
    if (QLineEdit* e = textKind(control)) {
        if (e->hasSelectedText()) e->insert(rewrite(e->selectedText()));
        else {
            // The whole text, through the box's ordinary change.
            e->selectAll();
            e->insert(rewrite(e->text()));
        }
        return;
    }
    GridRef g(control);
    if (g.valid()) rewriteBlock(g, rewrite);
}

void showAboutBox() {
    static QPointer<frmAbout> box;
    if (!box) {
        box = new frmAbout(nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

// ------------------------------------------------------------------ the family in a window

ToolWindowCommands* install(QMainWindow* window, const ToolWindowSettings& settings) {
    if (!window) return nullptr;
    if (ToolWindowCommands* old = commandsOf(window)) return old;
    return new ToolWindowCommands(window, settings);
}

ToolWindowCommands* commandsOf(QWidget* window) {
    return window ? window->findChild<ToolWindowCommands*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ToolWindowCommands::ToolWindowCommands(QMainWindow* window, ToolWindowSettings settings)
    : QObject(window), window_(window), s_(std::move(settings)) {
    build();
    // One filter on the application sees the window's close and every key of its controls.
    qApp->installEventFilter(this);
}

QWidget* ToolWindowCommands::activeControl() const {
    QWidget* f = window_->focusWidget();
    if (!f) return nullptr;
    return ownerControl(f);
}

void ToolWindowCommands::build() {
    QMenuBar* mb = window_->menuBar();
    // The window's own face (a fixed or small one for its boxes) is not its menus': every menu
    // bar reads in the application's font.
    mb->setFont(QApplication::font());
    auto item = [this](const QString& caption, void (ToolWindowCommands::*slot)(), const QKeySequence& key = {}) {
        auto* a = new QAction(caption, window_);
        if (!key.isEmpty()) {
            // The key works wherever the focus is inside the window, also when the window
            // itself stands inside another one.
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            window_->addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    // File.
    if (QMenu* f = s_.fileMenu) {
        if (s_.newItem) {
            form2new = item("&New...", &ToolWindowCommands::form2new_Click);
            f->insertAction(f->actions().isEmpty() ? nullptr : f->actions().first(), form2new);
        }
        QList<QAction*> block;
        if (s_.saveInputOutput) {
            form2saveinput = new QAction("Save &Input", window_);
            connect(form2saveinput, &QAction::triggered, this, [this] { if (s_.saveInput) s_.saveInput(); });
            form2savetext = new QAction("&Save Output", window_);
            connect(form2savetext, &QAction::triggered, this, [this] { if (s_.saveOutput) s_.saveOutput(); });
            // These two stand after the window's own load item, right after "&New...".
            QList<QAction*> acts = f->actions();
            const int at = form2new ? 2 : 1;
            QAction* before = at < acts.size() ? acts[at] : nullptr;
            f->insertAction(before, form2saveinput);
            f->insertAction(before, form2savetext);
        }
        if (s_.showFiles) block << (form2show = item("Show &Files", &ToolWindowCommands::form2show_Click));
        if (s_.printSubmenu) {
            form2print = new QMenu(s_.printCaption, window_);
            if (s_.printImage)
                form2print->addAction(form2ppform = item(s_.imageCaption, &ToolWindowCommands::form2ppform_Click));
            if (s_.textPrint != TextPrint::None)
                form2print->addAction(form2ptext = item(s_.textCaption, &ToolWindowCommands::form2ptext_Click));
            if (s_.inputBox)
                form2print->addAction(form2printinput = item("&Input Text", &ToolWindowCommands::form2printinput_Click));
            if (s_.outputBox)
                form2print->addAction(form2printoutput = item("&Output Text", &ToolWindowCommands::form2printoutput_Click));
            connect(form2print, &QMenu::aboutToShow, this, &ToolWindowCommands::form2print_Click);
            block << form2print->menuAction();
        }
        if (s_.printerSetup)
            block << (form2printersetup = item(s_.printerSetupCaption, &ToolWindowCommands::form2printersetup_Click));
        if (s_.printFormItem) block << (form2printform = item("&Print Form", &ToolWindowCommands::form2ppform_Click));
        if (s_.reset) block << (form2reset = item(s_.resetCaption, &ToolWindowCommands::form2reset_Click));
        if (s_.exit) block << (form2exit = item("E&xit", &ToolWindowCommands::form2exit_Click));
        for (QAction* a : block) f->insertAction(s_.fileBefore, a);
        // Where a save item of the menu holds the "s", Reset takes its "e".
        if (form2reset && form2reset->text() == QLatin1String("Re&set"))
            for (QAction* a : f->actions())
                if (a != form2reset && QKeySequence::mnemonic(a->text()) == QKeySequence::mnemonic("&S")) {
                    form2reset->setText("R&eset");
                    break;
                }
    }

    // Edit.
    const bool anyEdit = s_.copy || s_.copyLabels || s_.clear || s_.cut || s_.paste || s_.bracketToggle || s_.inputBrackets;
    editMenu = s_.editMenu;
    if (!editMenu && anyEdit) {
        editMenu = new QMenu("&Edit", window_);
        QAction* afterFile = nullptr;
        const QList<QAction*> top = mb->actions();
        for (int i = 0; i < top.size(); ++i)
            if (s_.fileMenu && top[i] == s_.fileMenu->menuAction()) afterFile = i + 1 < top.size() ? top[i + 1] : nullptr;
        if (!s_.fileMenu && !top.isEmpty()) afterFile = top.first();
        mb->insertMenu(afterFile, editMenu);
    }
    if (editMenu) {
        QList<QAction*> e;
        if (s_.copy) e << (form2copy = item("&Copy", &ToolWindowCommands::form2copy_Click, QKeySequence("Ctrl+C")));
        if (s_.copyLabels)
            e << (form2copylabels = item("Copy with &Labels", &ToolWindowCommands::form2copylabels_Click, QKeySequence("Ctrl+L")));
        if (s_.clear) e << (form2clear = item(s_.copyLabels ? "Cl&ear" : "C&lear", &ToolWindowCommands::form2clear_Click, QKeySequence("Ctrl+A")));
        if (s_.cut) e << (form2cut = item("C&ut", &ToolWindowCommands::form2cut_Click, QKeySequence("Ctrl+X")));
        if (s_.paste) e << (form2paste = item("&Paste", &ToolWindowCommands::form2paste_Click, QKeySequence("Ctrl+V")));
        if (s_.bracketToggle)
            e << (form2bracket = item("&Bracket Toggle", &ToolWindowCommands::form2bracket_Click, QKeySequence("Ctrl+B")));
        if (s_.inputBrackets) {
            e << (mnueditaddbrackets = item("&Add brackets to errors", &ToolWindowCommands::mnueditaddbrackets_Click));
            e << (mnueditremovespace = item("Remove &Space", &ToolWindowCommands::mnueditremovespace_Click));
            e << (mnuremovebracketentry = item("&Remove bracket/error entry", &ToolWindowCommands::mnuremovebracketentry_Click));
        }
        QAction* first = editMenu->actions().isEmpty() ? nullptr : editMenu->actions().first();
        for (QAction* a : e) editMenu->insertAction(first, a);
        if (s_.paste && s_.pasteOpener) {
            connect(editMenu, &QMenu::aboutToShow, this, &ToolWindowCommands::form2edit_Click);
            // The Paste item follows the clipboard as it changes, too.
            connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ToolWindowCommands::form2edit_Click);
            form2edit_Click();
        }
    }

    // Options.
    if (QMenu* o = s_.optionsMenu) {
        QList<QAction*> opts;
        if (s_.fonts) opts << (form2fonts = item("F&onts", &ToolWindowCommands::form2fonts_Click));
        if (s_.colours) {
            opts << (form2backcolor = item(s_.backCaption, &ToolWindowCommands::form2backcolor_Click));
            opts << (form2forecolor = item(s_.foreCaption, &ToolWindowCommands::form2forecolor_Click));
        }
        for (QAction* a : opts) o->insertAction(s_.optionsBefore, a);
    }

    // Help.
    const bool anyHelp = s_.helpManual || s_.helpWindow || s_.about;
    helpMenu = s_.helpMenu;
    if (!helpMenu && anyHelp) helpMenu = mb->addMenu("&Help");
    if (helpMenu) {
        QList<QAction*> h;
        if (s_.helpManual) h << (mnuhelpmanual = item("Help &Manual", &ToolWindowCommands::mnuhelpmanual_Click));
        if (s_.helpWindow)
            h << (mnuhelpwin = item("&Help on this window", &ToolWindowCommands::mnuhelpwin_Click, QKeySequence(Qt::Key_F1)));
        if (s_.about) h << (mnuhelpabout = item("&About", &ToolWindowCommands::mnuhelpabout_Click));
        for (QAction* a : h) helpMenu->insertAction(s_.helpBefore, a);
    }
}

// Edit's opener: Paste is enabled exactly when the clipboard holds text.
void ToolWindowCommands::form2edit_Click() {
    if (!form2paste || !s_.pasteOpener) return;
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    form2paste->setEnabled(md && md->hasText());
}

void ToolWindowCommands::form2copy_Click() {
    copyControl(activeControl(), s_.widening);
    window_->update();
}
void ToolWindowCommands::form2copylabels_Click() {
    copyControl(activeControl(), Widening::FirstCell);
    window_->update();
}
void ToolWindowCommands::form2cut_Click() {
    try {
        edit([this] { cutControl(activeControl()); });
        window_->repaint();
    } catch (const std::exception& e) {
        showError(failureText(e));
    }
}
void ToolWindowCommands::form2clear_Click() {
    try {
        QWidget* control = activeControl();
        // Clear has no undo: emptying more than one filled cell (a whole table selected, say)
        // is confirmed first.
        GridRef g(control);
        if (g.valid()) {
            // A block the grid's rule would not take emptied is refused before the question.
            if (FlexGrid* f = g.flex(); f && !f->cellsTaken(emptiedBlock(g), FlexGrid::CellEdit::Clear)) return;
            const int n = filledCells(g);
            if (n > 1 && platform::msgBox("Clear the " + std::to_string(n) +
                                              " filled cells of the selection? This cannot be undone.",
                                          platform::Buttons::OKCancel, platform::Icon::Question,
                                          "Clear") != platform::Answer::OK)
                return;
        }
        edit([control] { clearControl(control); });
        window_->repaint();
    } catch (const std::exception& e) {
        showError(failureText(e));
    }
}
void ToolWindowCommands::form2paste_Click() {
    if (form2paste && !form2paste->isEnabled()) return;
    try {
        edit([this] { pasteControl(activeControl()); });
        window_->repaint();
    } catch (const std::exception& e) {
        showError(failureText(e));
    }
}
void ToolWindowCommands::form2bracket_Click() {
    QWidget* a = activeControl();
    if (GridRef(a).valid()) edit([a] { rewriteControl(a, togglebrackets); });
    window_->repaint();
}
void ToolWindowCommands::mnueditaddbrackets_Click() {
    edit([this] { rewriteControl(activeControl(), errorBrackets); });
    window_->repaint();
}
void ToolWindowCommands::mnueditremovespace_Click() {
    edit([this] { rewriteControl(activeControl(), removeBlanks); });
    window_->repaint();
}

void ToolWindowCommands::edit(const std::function<void()>& command) {
    if (s_.aroundEdit) s_.aroundEdit(command);
    else command();
}

void ToolWindowCommands::mnuremovebracketentry_Click() {
    edit([this] { removeBracketEntries(); });
}

void ToolWindowCommands::removeBracketEntries() {
    QWidget* active = activeControl();
    // The cells of a grid with their uncertainty cut off.
    auto cutCells = [](const BracketGrid& b) {
        FlexGrid* g = b.grid;
        const int last = b.lastCol < 0 ? g->Cols() - 1 : b.lastCol;
        std::vector<FlexGrid::CellText> cells;
        for (int r = b.firstRow; r < g->Rows(); ++r)
            for (int c = b.firstCol; c <= last; ++c) cells.push_back({r, c, cutUncertainty(g->TextMatrix(r, c))});
        return cells;
    };
    for (const BracketGrid& b : s_.bracketGrids)
        if (b.grid == active) {
            b.grid->writeCells(cutCells(b), FlexGrid::CellEdit::Rewrite);
            window_->repaint();
            return;
        }
    // All the grids, each judged before any is written: one refused cell and none changes.
    std::vector<std::vector<FlexGrid::CellText>> all;
    for (const BracketGrid& b : s_.bracketGrids) {
        all.push_back(cutCells(b));
        if (!b.grid->cellsTaken(all.back(), FlexGrid::CellEdit::Rewrite)) {
            window_->repaint();
            return;
        }
    }
    for (std::size_t i = 0; i < s_.bracketGrids.size(); ++i) {
        s_.bracketGrids[i].grid->setFocus();
        s_.bracketGrids[i].grid->writeCells(all[i], FlexGrid::CellEdit::Rewrite);
    }
    window_->repaint();
}

void ToolWindowCommands::form2show_Click() {
    QString err;
    if (!launcher::openWithDesktop(shell::programFolder(), &err)) showError(err.toStdString());
}

void ToolWindowCommands::mnuhelpmanual_Click() {
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mnuhelpmanual_Click();
    else shell::showHelp(shell::kHelpManual);
}
void ToolWindowCommands::mnuhelpwin_Click() { shell::showHelp(s_.helpContext); }
void ToolWindowCommands::mnuhelpabout_Click() { showAboutBox(); }

// ------------------------------------------------------------------ life cycle

void ToolWindowCommands::form2new_Click() {
    if (s_.newEntry) s_.newEntry();
}

void ToolWindowCommands::form2reset_Click() {
    for (QMenu* m : s_.resetEnables)
        if (m) {
            m->setEnabled(true);
            m->menuAction()->setEnabled(true);
        }
    if (s_.resetCubic) s_.resetCubic();
    if (s_.resetOwnPointer) {
        window_->unsetCursor();
    } else {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        if (LogBookWindow::exists()) LogBookWindow::instance()->unsetCursor();
    }
    // Files are held by the procedures that read and write them and closed when they end:
    // none is left open for Reset to close.
}

void ToolWindowCommands::form2exit_Click() {
    try {
        if (s_.tag && s_.saveEdits && s_.tag() == "edit") s_.saveEdits();
        if (!s_.exitSettingsKey.isEmpty() && s_.currentFile) {
            const QString f = s_.currentFile();
            if (!f.isEmpty() && QFileInfo(f).isFile())
                shell::saveSetting("Files", s_.exitSettingsKey.toStdString(), f.toStdString());
        }
    } catch (...) {
    }
    window_->hide();
}

bool ToolWindowCommands::queryUnload() {
    if (s_.closeSaves && s_.tag && s_.saveEdits && s_.tag() == "edit") return s_.saveEdits();
    return true;
}

bool ToolWindowCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && s_.closeSaves) {
        if (!queryUnload()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w == window_ || !window_->isAncestorOf(w)) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const QKeySequence seq(k->keyCombination());
    for (QAction* a : {form2copy, form2copylabels, form2clear, form2cut, form2paste, form2bracket, mnuhelpwin}) {
        if (!a || a->shortcut() != seq) continue;
        // The window's item owns the key: the control never sees it.
        if (event->type() == QEvent::ShortcutOverride) event->ignore();
        else event->accept();
        return true;
    }
    return false;
}

}  // namespace toolwindows

// toolprinting.cpp - the tool windows' fonts, colours, printer set-up and printing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextStream>
#include <algorithm>
#include <stdexcept>

#include "core/textfiles.h"
#include "core/errors.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/printing.h"
#include "windows/toolcommands.h"

namespace toolwindows {

namespace {

// Gives one bit of Kind, or 0 for null and for widgets of no listed kind, so callers can test the
// result against a mask such as fontAsk or fontKinds and a 0 never matches.
unsigned controlKind(QWidget* w) {
    if (!w) return 0;
    if (qobject_cast<QLineEdit*>(w)) return kTextBox;
    if (qobject_cast<QTableWidget*>(w)) return kGrid;
    if (qobject_cast<QTextEdit*>(w)) return kRichText;
    if (qobject_cast<QLabel*>(w)) return kLabel;
    if (qobject_cast<QPushButton*>(w)) return kButton;
    if (qobject_cast<QCheckBox*>(w)) return kCheckBox;
    if (qobject_cast<QComboBox*>(w)) return kComboBox;
    return 0;
}

void message(const std::string& text, const std::string& title) {
    platform::msgBox(text, platform::Buttons::OK, platform::Icon::None, title);
}

// Dots per centimetre of the printer.
double dotsPerCm(const QPrinter& p) { return p.resolution() / 2.54; }

// Only the one role changes; the rest of the widget's palette is kept. A child widget does not
// normally paint its own background, so a Window colour needs auto-fill switched on or it would
// not show.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
    if (role == QPalette::Window) w->setAutoFillBackground(true);
}

// The copies the dialog asked for (at least one); the printer then prints each once.
int takeCopies(QWidget* window, QPrinter& p) {
    // The count has to be read before it is reset below, and a count under 1 is raised to 1 so
    // that the copy loops run at least once.
    const int copies = std::max(1, p.copyCount());
    qtdialogs::windowDialogState(window).copies = copies;
    // The image and text commands loop over the copies themselves; a count of 3 left on the
    // printer as well could give 3 x 3 = 9 prints.
    p.setCopyCount(1);
    return copies;
}

}  // namespace

// ------------------------------------------------------------------ fonts

void ToolWindowCommands::applyFont(QWidget* w, const QFont& f, bool underline) {
    // Named controls in the settings may be null and are passed over here. The new values are laid
    // over the control's current font, so what is not copied, such as the underline when
    // `underline` is false, stays as it was.
    if (!w) return;
    QFont cur = w->font();
    cur.setPointSizeF(f.pointSizeF());
    cur.setFamily(f.family());
    cur.setBold(f.bold());
    cur.setItalic(f.italic());
    if (underline) cur.setUnderline(f.underline());
    w->setFont(cur);
}

// Starts the chooser from the window's remembered font, stores the choice, then applies it either
// to the focused control alone or to the named controls followed by a sweep over the window's
// children.
void ToolWindowCommands::form2fonts_Click() {
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(window_);
    // A fixed start name replaces the remembered one at each opening, even if the user then
    // cancels.
    if (!s_.fontStartName.isEmpty()) st.fontName = s_.fontStartName;
    QFont start;
    if (!st.fontName.isEmpty()) start.setFamily(st.fontName);
    start.setPointSizeF(st.fontSize);
    start.setBold(st.fontBold);
    start.setItalic(st.fontItalic);
    start.setUnderline(false);
    try {
        std::optional<QFont> got = qtdialogs::dialogs().font(window_, "Font", start);
        if (!got) return;   // Cancel: nothing changes
        QFont chosen = *got;
        chosen.setUnderline(false);   // the chooser offers no effects
        st.fontName = chosen.family();
        // pointSizeF() is -1 for a font sized in pixels. The earlier size is then kept, and
        // writing it back into `chosen` below keeps applyFont from passing on a negative size.
        st.fontSize = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : st.fontSize;
        chosen.setPointSizeF(st.fontSize);
        st.fontBold = chosen.bold();
        st.fontItalic = chosen.italic();
        st.fontUnderline = false;
        QWidget* active = activeControl();
        // With fontAsk = kTextBox | kGrid = 3, a focused grid (2) gives 2 and the question is
        // asked; a focused button (16) gives 0 and the font goes straight to all items.
        if (active && (controlKind(active) & s_.fontAsk)) {
            const platform::Answer a = platform::msgBox(
                "Apply new font settings for current item only?\r\n(Click 'No' if apply to all items)",
                platform::Buttons::YesNoCancel, platform::Icon::None, "Font Settings");
            // Cancel at this point leaves the controls alone, but the choice is already stored in
            // the window's state.
            if (a == platform::Answer::Cancel) return;
            if (a == platform::Answer::Yes) {
                // Passing true takes over the cleared underline too, so an underlined control
                // loses its underline here whatever its FontItem says.
                applyFont(active, chosen, true);
                return;
            }
        }
        // Remembers the controls already handled by name: each has its own underline rule, which
        // the sweep by kind would otherwise override with fontKindsUnderline.
        std::vector<QWidget*> done;
        for (const FontItem& it : s_.fontNamed) {
            applyFont(it.control, chosen, it.underline);
            done.push_back(it.control);
        }
        if (s_.fontKinds) {
            // The search is recursive, so controls nested in frames or tabs are reached as well.
            const QList<QWidget*> all = window_->findChildren<QWidget*>();
            for (QWidget* w : all) {
                if (!(controlKind(w) & s_.fontKinds)) continue;
                if (std::find(done.begin(), done.end(), w) != done.end()) continue;
                if (std::find(s_.fontExcept.begin(), s_.fontExcept.end(), w) != s_.fontExcept.end()) continue;
                // A combo box's own line edit follows its box.
                if (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget())) continue;
                applyFont(w, chosen, s_.fontKindsUnderline);
            }
        }
    } catch (const std::exception& e) {
        message(failureText(e), "Error in Fonts Setting");
    }
}

// ------------------------------------------------------------------ colours

static void colourCommand(ToolWindowCommands* self, bool back) {
    QMainWindow* window = self->window();
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(window);
    try {
        std::optional<QColor> c = qtdialogs::dialogs().color(window, "Color", st.color);
        if (!c) return;
        // One remembered colour serves both commands: a background choice is also where the
        // foreground dialog starts next time.
        st.color = *c;
        QWidget* active = self->activeControl();
        // The cells of a grid are drawn with Base and Text, not with the window roles. With no
        // focus the cast gives null and the colour goes to the window instead.
        if (self->settings().colourRule == ColourRule::GridOrWindow && qobject_cast<QTableWidget*>(active)) {
            setColour(active, back ? QPalette::Base : QPalette::Text, *c);
            return;
        }
        setColour(window, back ? QPalette::Window : QPalette::WindowText, *c);
        if (self->settings().colourRule == ColourRule::Window) return;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Labels follow both commands; check boxes follow the foreground only.
            if (qobject_cast<QLabel*>(w)) setColour(w, back ? QPalette::Window : QPalette::WindowText, *c);
            else if (!back && qobject_cast<QCheckBox*>(w)) setColour(w, QPalette::WindowText, *c);
        }
    } catch (const std::exception& e) {
        message(failureText(e), "Tessalin");
    }
}

void ToolWindowCommands::form2backcolor_Click() { colourCommand(this, true); }
void ToolWindowCommands::form2forecolor_Click() { colourCommand(this, false); }

// ------------------------------------------------------------------ printer set-up, image

void ToolWindowCommands::form2printersetup_Click() {
    QPrinter& p = qtdialogs::sharedPrinter();
    const QPageLayout::Orientation before = p.pageLayout().orientation();
    try {
        if (!qtdialogs::dialogs().pageSetup(window_, "Printer Setup", p)) return;
        const QPageLayout::Orientation chosen = p.pageLayout().orientation();
        // 2 stands for landscape and 1 for portrait. The value is kept for this window even when
        // the printer gets its old orientation back; form2ptext_Click applies it to the printer
        // before its dialog opens.
        qtdialogs::windowDialogState(window_).orientation = chosen == QPageLayout::Landscape ? 2 : 1;
        // Only the input window hands the chosen orientation on to the printer.
        if (!s_.setupOrientationToPrinter) p.setPageOrientation(before);
    } catch (const std::exception& e) {
        message(failureText(e), "Error in Printer Setup");
    }
}

void ToolWindowCommands::form2ppform_Click() {
    QPrinter& p = qtdialogs::sharedPrinter();
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(window_);
    // The printer is shared, and landscape may be set on it before the dialog is answered, so a
    // Cancel has to put the earlier orientation back.
    const QPageLayout::Orientation before = p.pageLayout().orientation();
    if (s_.imagePrint == ImagePrint::LandscapeOrigin1cm) p.setPageOrientation(QPageLayout::Landscape);
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(window_, "Print", p, false);
    if (!job) {
        p.setPageOrientation(before);
        return;
    }
    const int copies = takeCopies(window_, p);
    st.orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    // grab() renders the window itself rather than copying the screen, so other windows lying over
    // it do not appear in the picture.
    const QPixmap image = window_->grab();
    QPainter painter;
    if (!painter.begin(&p)) {
        message("The printer could not be started.", "Error in Printing");
        return;
    }
    // The picture at its size on the screen, 1 cm in from the printable area's corner
    // where the window asks for it, and never larger than the page.
    const double margin = s_.imagePrint == ImagePrint::Plain ? 0.0 : dotsPerCm(p);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenDpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // Printer dots per screen pixel. At 600 and 96 dpi this is 6.25, making an 800 pixel wide
    // window 5000 dots. If the page is 4700 dots wide with margins of 236, the room is 4228 and
    // the scale drops to 4228 / 800 = 5.285. One scale serves both directions, so the proportions
    // hold.
    double scale = p.resolution() / screenDpi;
    const double roomW = p.width() - 2 * margin, roomH = p.height() - 2 * margin;
    // An empty picture would divide by zero here.
    if (image.width() > 0 && image.height() > 0)
        scale = std::min({scale, roomW / image.width(), roomH / image.height()});
    const QRectF target(margin, margin, image.width() * scale, image.height() * scale);
    bool failed = false;
    for (int i = 0; i < copies && !failed; ++i) {
        // begin() has already opened the first page, so newPage() is called only between copies:
        // three copies make two calls and no blank sheet at the end.
        if (i > 0 && !p.newPage()) failed = true;
        else painter.drawPixmap(target, image, QRectF(image.rect()));
    }
    if (failed) {
        painter.end();
        p.abort();
        message("The printer stopped while printing.", "Error in Printing");
        return;
    }
    painter.end();
}

// ------------------------------------------------------------------ text

void ToolWindowCommands::form2print_Click() {
    if (form2ptext) form2ptext->setEnabled(s_.printTextEnabled ? s_.printTextEnabled() : true);
}

void ToolWindowCommands::form2ptext_Click() {
    // Calling an empty std::function would throw, so a window without a text writer stops here.
    if (s_.textPrint == TextPrint::None || !s_.printText) return;
    QPrinter& p = qtdialogs::sharedPrinter();
    qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(window_);
    QWidget* active = activeControl();   // read before the dialog takes the focus
    if (s_.textPrint == TextPrint::Staged1cm) st.orientation = 1;
    // Puts this window's orientation on the shared printer before the dialog opens, replacing what
    // another window may have left there. Staged1cm has just been forced to portrait; the other
    // modes use the last set-up or print choice.
    p.setPageOrientation(st.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(window_, "Print Text", p, false);
    if (!job) return;
    const int copies = takeCopies(window_, p);
    st.orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    printTextCopies(active, copies);
}

void ToolWindowCommands::printTextCopies(QWidget* active, int copies) {
    QPrinter& p = qtdialogs::sharedPrinter();
    const qtdialogs::WindowDialogState& st = qtdialogs::windowDialogState(window_);
    // The text is made once, so all copies are alike.
    const QString text = s_.printText(active);
    // The text is printed from memory, its lines ended by CR LF: no file is staged anywhere.
    std::string staged;
    if (s_.textPrint != TextPrint::LinesRaw) {
        QByteArray bytes = text.toUtf8();
        // Two steps, so that mixed line ends come out even: "a\r\nb\n" becomes "a\nb\n" and then
        // "a\r\nb\r\n". Replacing "\n" alone would turn an existing "\r\n" into "\r\r\n".
        bytes.replace("\r\n", "\n");
        bytes.replace("\n", "\r\n");
        staged = bytes.toStdString();
    }
    QPainter painter;
    if (!painter.begin(&p)) {
        message("The printer could not be started.", "Tessalin");
        return;
    }
    double margin = 0;
    QFont font = painter.font();
    if (s_.textPrint != TextPrint::LinesRaw) {
        // At 600 dpi a centimetre is about 236.2 dots, so 1.5 cm gives 354 after the cast below.
        // LinesRaw keeps a margin of 0 and the painter's own font.
        margin = (s_.textPrint == TextPrint::Staged15cm ? 1.5 : 1.0) * dotsPerCm(p);
        font = QFont("Courier New");
        font.setStyleHint(QFont::Monospace);
        font.setPointSizeF(st.fontSize > 0 ? st.fontSize : 8);
    }
    painter.setFont(font);
    const int m = static_cast<int>(margin);
    const QRect inner(m, m, std::max(1, p.width() - 2 * m), std::max(1, p.height() - 2 * m));
    // Viewport and window have the same size, so nothing is scaled; only the origin moves, and a
    // line drawn at (0, 0) lands at (m, m) on the page.
    painter.setViewport(inner);
    painter.setWindow(QRect(0, 0, inner.width(), inner.height()));
    bool failed = false;
    for (int i = 0; i < copies && !failed; ++i) {
        if (i > 0 && !p.newPage()) {
            failed = true;
            break;
        }
        printing::PainterLinePrinter lp(painter, p);
        if (s_.textPrint == TextPrint::LinesRaw) {
            QString t = text;
            t.replace("\r\n", "\n");
            // split() would turn a final line end into an extra empty line: "a\nb\n" gives "a",
            // "b" and "". Only one is removed, so further empty lines at the end are still
            // printed.
            if (t.endsWith('\n')) t.chop(1);
            for (const QString& line : t.split('\n')) lp.printLine(line.toStdString());
        } else {
            ::printText(staged, lp);
        }
        // Checked after each copy, so a printer error ends the loop before the next copy starts.
        if (p.printerState() == QPrinter::Error) failed = true;
    }
    if (failed) {
        painter.end();
        p.abort();
        message("The printer stopped while printing.", "Tessalin");
        return;
    }
    painter.end();
}

void ToolWindowCommands::printBox(QTextEdit* box) {
    if (!box) return;
    QPrinter& p = qtdialogs::sharedPrinter();
    try {
        // Tells the dialog whether the box has a selection; the image and text commands pass false
        // there.
        const bool sel = box->textCursor().hasSelection();
        const qtdialogs::PrintJob job = qtdialogs::dialogs().print(window_, "Print", p, sel);
        if (!job) return;
        takeCopies(window_, p);
        if (!printing::printTextBox(box, p)) message("The printer stopped while printing.", "Error in Printing");
    } catch (const std::exception& e) {
        message(failureText(e), "Error in Printing");
    }
}

void ToolWindowCommands::form2printinput_Click() { printBox(s_.inputBox); }
void ToolWindowCommands::form2printoutput_Click() { printBox(s_.outputBox); }

}  // namespace toolwindows

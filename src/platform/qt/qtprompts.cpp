// qtprompts.cpp - message and input boxes on screen.
#include "platform/qt/qtprompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/dialogs.h"
#include "platform/qt/windowplacement_opening.h"

namespace platform {

namespace {

// Lines of a prompt are wrapped at about this many average characters, or narrower where the
// screen is.
constexpr int kWrapCharacters = 72;
// The narrowest answer line worth typing into.
constexpr int kMinimumTextWidth = 320;

// The room a box's text may take on the screen of `box`: the screen less the box's frame and
// its layout's margins.
int roomOnScreen(const QWidget* box, int layoutMargins) {
    const QRect area = placement::mainScreenArea(box);
    const QMargins frame = placement::frameMarginsOf(box);
    // At least 1, so that a tiny screen never yields a zero or negative width.
    return std::max(1, area.width() - frame.left() - frame.right() - layoutMargins);
}

// A word wider than the lines it is wrapped into (a long path) may break after its slashes,
// underscores, points and commas.
QString breakableWords(const QString& text, const QFontMetrics& fm, int width) {
    // Splits at line feeds and spaces and joins with the same separators, so that empty lines and
    // repeated spaces survive and the only thing added is the break marks.
    QString out;
    const QStringList lines = text.split('\n');
    for (int l = 0; l < lines.size(); ++l) {
        if (l > 0) out += '\n';
        const QStringList words = lines[l].split(' ');
        for (int k = 0; k < words.size(); ++k) {
            if (k > 0) out += ' ';
            QString w = words[k];
            if (fm.horizontalAdvance(w) > width) {
                QString broken;
                for (const QChar c : w) {
                    broken += c;
                    // U+200B is a zero-width space: it shows nothing but lets the label wrap
                    // there. "/tmp/a_b.txt", when too wide, may break after both slashes, the
                    // underscore and the point.
                    if (c == '/' || c == '\\' || c == '_' || c == '.' || c == ',') broken += QChar(0x200B);
                }
                w = broken;
            }
            out += w;
        }
    }
    return out;
}

}  // namespace

QString promptText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Pairs go first: were single carriage returns replaced before them, "a\r\nb" would come out
    // with an empty line between a and b.
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

// Builds the whole box and settles its width before it is shown. The prompt is expected with plain
// line feeds, as promptText leaves it, because its lines are measured by splitting at them.
InputBox::InputBox(const QString& prompt, const QString& title, const QString& proposed, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    edit_ = new QLineEdit(proposed, this);
    // With the proposal selected, the first character typed replaces it.
    edit_->selectAll();
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(buttons_);

    // The prompt's lines at their own width up to the wrapping width, which the screen bounds.
    const QMargins lm = layout->contentsMargins();
    const QFontMetrics fm = label_->fontMetrics();
    const int room = roomOnScreen(this, lm.left() + lm.right());
    // With an average character of 7 pixels and a room of 1200, lines wrap at 504.
    const int wrap = std::min(fm.averageCharWidth() * kWrapCharacters, room);
    int natural = 0;
    for (const QString& line : prompt.split('\n')) natural = std::max(natural, fm.horizontalAdvance(line));
    const int buttonsWidth = buttons_->sizeHint().width();
    // The widest of text, answer line and buttons counts, but the screen's room overrules them
    // all. With a wrap of 504 and buttons 170 wide, a prompt 300 wide gives 320 and one 900 wide
    // gives 504.
    int width = std::min(room, std::max({std::min(natural, wrap), kMinimumTextWidth, buttonsWidth}));
    label_->setText(breakableWords(prompt, fm, width));
    // A prompt of many lines that would run past the bottom of the screen takes more of its width.
    const int roomHeight = placement::mainScreenArea(this).height() - 200;
    // heightForWidth measures the text the label holds, so this must come after setText. The break
    // marks were set for the narrower width; in a wider label they are merely places where a line
    // may break.
    if (label_->heightForWidth(width) > roomHeight) width = room;
    label_->setFixedWidth(width);
    edit_->setMinimumWidth(width);
    // The dialog keeps to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString InputBox::answer() const { return edit_->text(); }

void InputBox::showEvent(QShowEvent* event) {
    // The base class comes first because it places the dialog; the checks below correct that
    // place.
    QDialog::showEvent(event);
    // Wholly on the screen, frame included, as near to where the dialog put it as that allows.
    const QRect area = placement::mainScreenArea(this);
    const QMargins m = placement::frameMarginsOf(this);
    // geometry() leaves out the window frame, so its margins are added before comparing with the
    // screen.
    const QRect outer = geometry().marginsAdded(m);
    if (area.contains(outer)) return;
    // Only the size of this rectangle is used: both its coordinates are replaced below.
    QRect want = placement::openingFrame(area, m, size(), placement::Anchor::Centre);
    // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a frame
    // 500 wide may start at 1420 at most. std::clamp needs its lower bound not above the upper, so
    // the frame must be no larger than the area.
    want.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - want.width()));
    want.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - want.height()));
    move(want.left() + m.left(), want.top() + m.top());
}

// Builds the box without showing it and hands it to the caller, who owns it; message() is the one
// that runs it.
std::unique_ptr<QMessageBox> QtPrompts::messageBox(const std::string& text, const std::string& title,
                                                   Buttons buttons, Icon icon, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(title));
    // Plain text shows a "<" in a message as typed instead of having Qt take it for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(promptText(text));
    switch (icon) {
        case Icon::None: box->setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box->setIcon(QMessageBox::Information); break;
        case Icon::Exclamation: box->setIcon(QMessageBox::Warning); break;
        case Icon::Critical: box->setIcon(QMessageBox::Critical); break;
        case Icon::Question: box->setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons b;
    switch (buttons) {
        case Buttons::OK: b = QMessageBox::Ok; break;
        case Buttons::OKCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
        case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case Buttons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
        case Buttons::AbortRetryIgnore: b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
        case Buttons::ContinueCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box->setStandardButtons(b);
    // Continue is the Retry button under another label, so message() reports it as Answer::Retry.
    // The button exists only once setStandardButtons has run.
    if (buttons == Buttons::ContinueCancel) box->button(QMessageBox::Retry)->setText("&Continue");
    return box;
}

std::unique_ptr<InputBox> QtPrompts::inputBox(const std::string& prompt, const std::string& title,
                                              const std::string& proposed, QWidget* parent) {
    // Only the prompt has its line ends unified; title and proposal are passed on as they are.
    return std::make_unique<InputBox>(promptText(prompt), QString::fromStdString(title),
                                      QString::fromStdString(proposed), parent);
}

Answer QtPrompts::message(const std::string& text, const std::string& title, Buttons buttons,
                          Icon icon) {
    const auto box = messageBox(text, title, buttons, icon, qtdialogs::commandWindow());
    qtdialogs::markAsServiceDialog(box.get());
    switch (qtdialogs::execModal(*box)) {
        case QMessageBox::Ok: return Answer::OK;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Retry: return Answer::Retry;
        case QMessageBox::Abort: return Answer::Abort;
        case QMessageBox::Ignore: return Answer::Ignore;
        // Takes Cancel and every result not listed above.
        default: return Answer::Cancel;
    }
}

std::optional<std::string> QtPrompts::input(const std::string& prompt, const std::string& title,
                                            const std::string& proposed) {
    const auto box = inputBox(prompt, title, proposed, qtdialogs::commandWindow());
    qtdialogs::markAsServiceDialog(box.get());
    // Cancelling gives nullopt, while OK on an empty line gives an empty string; callers can tell
    // the two apart.
    if (qtdialogs::execModal(*box) != QDialog::Accepted) return std::nullopt;
    return box->answer().toStdString();
}

}  // namespace platform

// display.cpp - the Log Book window and its output operations on a QTextEdit.
#include "shell/display.h"

#include <QCloseEvent>
#include <QColor>
#include <QMdiArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/paths.h"
#include "platform/qt/rtf.h"
#include "platform/qt/teardown.h"
#include "windows/windowaccess.h"
#include "shell/settings.h"
#include "shell/toolicons.h"

Display* Display::logBook_ = nullptr;

namespace {

// Line ends of the output operations are CR LF; the text box keeps one paragraph break.
QString boxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

QTextCharFormat plainFormat() {
    QTextCharFormat f;
    f.setForeground(QColor(Qt::black));
    return f;
}

}  // namespace

Display::Display(QWidget* parent) : QMdiSubWindow(parent) {
    rtfText_ = new QTextEdit(this);
    rtfText_->setAcceptRichText(true);
    // Long lines wrap at the window's width (the right margin follows the box).
    rtfText_->setLineWrapMode(QTextEdit::WidgetWidth);
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(9.75);
    rtfText_->document()->setDefaultFont(font);
    rtfText_->setFont(font);
    rtfText_->document()->setDocumentMargin(6);
    setWidget(rtfText_);
    setWindowTitle("Log Book");
    setWindowIcon(toolIcon("View Details"));
    // Design size 6285 by 6615 twips at 15 twips a pixel.
    resize(419, 441);
    connect(rtfText_, &QTextEdit::cursorPositionChanged, this, [] {
        if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->updateFormatButtons();
    });
    Form_Load();
}

Display::~Display() {
    teardown::detachChildSignals(this);
    if (logBook_ == this) {
        logBook_ = nullptr;
        if (&logBook() == static_cast<LogBookSink*>(this)) setLogBookSink(nullptr);
    }
}

Display* Display::instance() {
    if (!logBook_) {
        logBook_ = new Display();
        // A computation appends many lines: no undo history for the Log Book.
        logBook_->rtfText_->setUndoRedoEnabled(false);
        if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mdiArea()->addSubWindow(logBook_);
        logBook_->hide();
        // Takes over from the built-in memory book; a book installed by a test stays.
        if (&logBook() == &memoryLogBook()) setLogBookSink(logBook_);
    }
    return logBook_;
}

bool Display::exists() { return logBook_ != nullptr; }

void Display::Form_Load() {
    // The text box fills the window (the sub-window lays it out on every resize).
    Tag = "Document";
}

void Display::appendAtEnd(const std::string& text, std::int32_t rgb) {
    Display* book = logBook_ ? logBook_ : this;
    QTextCursor c(book->rtfText_->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f = plainFormat();
    if (rgb > 0) {
        // A colour as the program writes it: red + 256 green + 65536 blue.
        f.setForeground(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    }
    c.insertText(boxText(text), f);
    book->rtfText_->setTextCursor(c);
    book->rtfText_->ensureCursorVisible();
}

void Display::insertAtCaret(const std::string& text) {
    Display* book = logBook_ ? logBook_ : this;
    QTextCursor c = book->rtfText_->textCursor();
    c.insertText(boxText(text), plainFormat());
    book->rtfText_->setTextCursor(c);
}

void Display::setStatus(const std::string& text) {
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->setStatusText(QString::fromStdString(text));
}

std::string Display::tag() const {
    const Display* book = logBook_ ? logBook_ : this;
    return book->Tag.toStdString();
}

void Display::setTag(const std::string& tag) {
    Display* book = logBook_ ? logBook_ : this;
    book->Tag = QString::fromStdString(tag);
}

bool Display::saveRtf(const QString& path, QString* error) const {
    return rtf::saveRtfFile(*rtfText_->document(), path, error);
}

bool Display::loadRtf(const QString& path, QString* error, bool* overBound) {
    return rtf::loadTextOrRtfFile(path, *rtfText_->document(), nullptr, error, overBound, kMaxLogBookBytes);
}

QString Display::plainText() const { return rtfText_->toPlainText(); }

QString Display::lastSaved_;

QString Display::savedLogBookPath() {
    // A name of the program's own, so never in a folder where another user may have put that
    // name (or a link of it) first.
    const std::string folder = platform::folderForOwnName(shell::lastUserFolder());
    return folder.empty() ? QString() : QString::fromStdString(folder) + "/~Logbook.rtf";
}

QString Display::lastSavedLogBookPath() { return lastSaved_.isEmpty() ? savedLogBookPath() : lastSaved_; }

void Display::closeEvent(QCloseEvent* event) {
    if (isLogBook()) {
        // Closing the Log Book hides it: its content and its switch stay, output goes on.
        event->ignore();
        hide();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

// display.h - the Log Book window: the child window of the main window into which every
// computation writes (the sink of core/logbook.h); Clear, Recover old Log Book, logging switch.
#pragma once

#include <QGuiApplication>  // declares the X11 interface's global type "Display" first
#include <QMdiSubWindow>
#include <QString>
#include <string>

#include "core/logbook.h"

class QTextEdit;

// The Log Book window class. Qt's X11 interface owns the global type name "Display",
// so the class is named LogBookWindow and the program's code reaches it as `Display`
// (the macro at the end of this header).
class LogBookWindow : public QMdiSubWindow, public LogBookSink {
    Q_OBJECT
public:
    // The Log Book: created on first use (hidden, logging switch "Document" = off, as its
    // load leaves it; the start-up sets "1"), added to the main window's MDI area when there
    // is one, and installed as the sink unless another sink (a test's memory book) is in use.
    static LogBookWindow* instance();
    static bool exists();

    // A Log Book window instance (the Log Book itself or an "Old Log Book").
    explicit LogBookWindow(QWidget* parent = nullptr);
    ~LogBookWindow() override;

    QTextEdit* rtfText() const { return rtfText_; }
    bool isLogBook() const { return this == logBook_; }

    // Load step: layout, Tag "Document" (logging off).
    void Form_Load();
    QString Tag;

    // LogBookSink: writes go to the Log Book, the switch is read from the Log Book.
    // A colour rgb > 0 is red + 256 green + 65536 blue; it colours only the text written
    // with it (later lines are black again).
    void appendAtEnd(const std::string& text, std::int32_t rgb) override;
    void insertAtCaret(const std::string& text) override;
    void setStatus(const std::string& text) override;
    std::string tag() const override;
    void setTag(const std::string& tag) override;

    // Whole content as RTF / plain text.
    bool saveRtf(const QString& path, QString* error = nullptr) const;
    // Loads a saved Log Book (at most kMaxLogBookBytes); false, the box as it was and `error`
    // saying why, when it cannot be read or is larger.
    bool loadRtf(const QString& path, QString* error = nullptr, bool* overBound = nullptr);
    // The largest saved Log Book shown again: the Log Book of a long session, far beyond what a
    // document window shows.
    static constexpr qint64 kMaxLogBookBytes = qint64{32} << 20;  // 32 MB
    QString plainText() const;

    // Where Clear Log Book keeps the Log Book: "~Logbook.rtf" in the folder the user last chose
    // a file in (the home folder at first), never the program's folder; where that folder is
    // shared with other users (the temporary folder), the user's data folder instead ("" when
    // the user has none).
    static QString savedLogBookPath();
    // The file Clear Log Book last wrote in this session (Recover reads it); savedLogBookPath()
    // before the first Clear.
    static QString lastSavedLogBookPath();
    static void setLastSavedLogBookPath(const QString& path) { lastSaved_ = path; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextEdit* rtfText_ = nullptr;
    static LogBookWindow* logBook_;
    static QString lastSaved_;
};

#define Display LogBookWindow

// logbook.h - the Log Book output operations. Every computation writes its
// progress through these; where the text goes is a pluggable sink: the Log Book
// window in the program, an in-memory book in tests and headless runs.
// The logging switch is the Log Book's Tag: on while it reads as a number other than 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/arrays.h"

class LogBookSink {
public:
    // A sink that goes is no longer in use, nor put back by a guard that kept it.
    virtual ~LogBookSink();
    // Put the caret at the end, write `text` there (in `rgb` when rgb > 0), caret to the end.
    virtual void appendAtEnd(const std::string& text, std::int32_t rgb) = 0;
    // Write `text` at the caret, replacing the selection; caret behind it.
    virtual void insertAtCaret(const std::string& text) = 0;
    // Panel 1 of the main window's status bar.
    virtual void setStatus(const std::string& text) = 0;
    // The logging switch (the Log Book window's Tag).
    virtual std::string tag() const = 0;
    virtual void setTag(const std::string& tag) = 0;
};

// A Log Book held in memory: plain text with a caret and a selection, and the
// colour of each text appended at the end (the insertion colour carries over).
class MemoryLogBook : public LogBookSink {
public:
    struct Segment {
        std::string text;
        std::int32_t rgb;
    };

    void appendAtEnd(const std::string& text, std::int32_t rgb) override;
    void insertAtCaret(const std::string& text) override;
    void setStatus(const std::string& text) override { status_ = text; }
    std::string tag() const override { return tag_; }
    void setTag(const std::string& tag) override { tag_ = tag; }

    const std::string& text() const { return text_; }
    const std::string& status() const { return status_; }
    void setSelection(std::size_t start, std::size_t length);
    std::size_t caret() const { return caret_; }
    // The colour in which the next text appended at the end would stand (0 black).
    std::int32_t color() const { return color_; }
    // Every text appended at the end, with its colour, in order.
    const std::vector<Segment>& appended() const { return appended_; }
    void clear() { text_.clear(); caret_ = 0; selLength_ = 0; appended_.clear(); }

private:
    std::string text_;
    std::string status_;
    std::string tag_ = "1";
    std::size_t caret_ = 0;
    std::size_t selLength_ = 0;
    std::int32_t color_ = 0;
    std::vector<Segment> appended_;
};

// The sink in use; nullptr restores the built-in memory book.
LogBookSink& logBook();
void setLogBookSink(LogBookSink* sink);
// The sink installed now (nullptr: the built-in memory book).
LogBookSink* installedLogBookSink();
// The built-in memory book (what a headless run wrote).
MemoryLogBook& memoryLogBook();

// The logging switch: the Tag read as a leading number, on when not 0.
bool loggingOn();
void setLogging(const std::string& tag);

// The output operations.
void linePRINT(const std::string& sp = "");
void linePRINT2(const std::string& sp = "");
void linePRINTc(const std::string& sp, std::int32_t colorc = 0);
void sPRINT(const std::string& sp);
void sPRINT2(const std::string& sp);
// The matrix at the caret, rows 1.. and columns 1.., each element's plain text
// and two blanks, CR LF after each row; not switched; failures reach the caller.
void MPRINT(const DMatrix& m);
inline void printMatrix(const DMatrix& m) { MPRINT(m); }
// printMatrix(m, pattern), the switched form with a field template, is in core/matrix.h.
void statusPRINT(const std::string& sp = "");

// Keeps the sink in force when it is made and puts it back when it ends, whatever came in
// between; installs `sink` for its lifetime when given one. A kept sink that is destroyed
// meanwhile is put back as the built-in memory book.
class ScopedLogBookSink {
public:
    ScopedLogBookSink();
    explicit ScopedLogBookSink(LogBookSink* sink);
    ~ScopedLogBookSink();
    ScopedLogBookSink(const ScopedLogBookSink&) = delete;
    ScopedLogBookSink& operator=(const ScopedLogBookSink&) = delete;

private:
    friend class LogBookSink;
    LogBookSink* found_;
    ScopedLogBookSink* outer_;   // the guard made before this one, still alive
};

// Installs a fresh MemoryLogBook (logging on) for the lifetime of the object (tests); the sink
// it found is in force again after it.
class ScopedMemoryLogBook {
public:
    MemoryLogBook book;

private:
    ScopedLogBookSink installed_{&book};
};

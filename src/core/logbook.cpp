// logbook.cpp - Log Book output operations over the current sink.
#include "core/logbook.h"

#include "platform/vbtext.h"

namespace {
// Null stands for the built-in memory book; logBook() resolves this at each call, so a change of
// sink takes effect with the next output.
LogBookSink* currentSink = nullptr;
// Head of the chain of living guards, linked through outer_, which lets a dying sink find every
// guard that would put it back.
ScopedLogBookSink* innermostGuard = nullptr;
const char* const kLineEnd = "\r\n";
}  // namespace

void MemoryLogBook::appendAtEnd(const std::string& text, std::int32_t rgb) {
    // A colour of 0 or less keeps the last one set: appends with 255 and then 0 both stand in 255.
    if (rgb > 0) color_ = rgb;
    appended_.push_back({text, color_});
    text_ += text;
    caret_ = text_.size();
    selLength_ = 0;
}

void MemoryLogBook::insertAtCaret(const std::string& text) {
    // std::string::replace throws when its position lies past the end, so the caret is clamped
    // first.
    if (caret_ > text_.size()) caret_ = text_.size();
    text_.replace(caret_, selLength_, text);
    caret_ += text.size();
    selLength_ = 0;
}

void MemoryLogBook::setSelection(std::size_t start, std::size_t length) {
    caret_ = start > text_.size() ? text_.size() : start;
    // With 10 characters, start 8 and length 5 select only the last 2.
    selLength_ = caret_ + length > text_.size() ? text_.size() - caret_ : length;
}

MemoryLogBook& memoryLogBook() {
    static MemoryLogBook book;
    return book;
}

LogBookSink& logBook() { return currentSink ? *currentSink : memoryLogBook(); }
void setLogBookSink(LogBookSink* sink) { currentSink = sink; }
LogBookSink* installedLogBookSink() { return currentSink; }

LogBookSink::~LogBookSink() {
    if (currentSink == this) currentSink = nullptr;
    for (ScopedLogBookSink* g = innermostGuard; g; g = g->outer_)
        if (g->found_ == this) g->found_ = nullptr;
}

ScopedLogBookSink::ScopedLogBookSink() : found_(currentSink), outer_(innermostGuard) { innermostGuard = this; }

// The delegated constructor must run first: it records the sink in force before this line replaces
// it.
ScopedLogBookSink::ScopedLogBookSink(LogBookSink* sink) : ScopedLogBookSink() { currentSink = sink; }

ScopedLogBookSink::~ScopedLogBookSink() {
    currentSink = found_;
    // Guards end in the reverse order of their making; one that does not is taken out where it stands.
    for (ScopedLogBookSink** g = &innermostGuard; *g; g = &(*g)->outer_)
        if (*g == this) {
            *g = outer_;
            break;
        }
}

bool loggingOn() {
    try {
        // A tag such as "0" or one without a leading number switches logging off, as does an
        // exception while reading it.
        return vb::Val(logBook().tag()) != 0.0;
    } catch (...) {
        return false;
    }
}

void setLogging(const std::string& tag) {
    try { logBook().setTag(tag); } catch (...) {}
}

void linePRINT(const std::string& sp) {
    if (!loggingOn()) return;
    linePRINT2(sp);
}

void linePRINT2(const std::string& sp) {
    try { logBook().appendAtEnd(sp + kLineEnd, 0); } catch (...) {}
}

void linePRINTc(const std::string& sp, std::int32_t colorc) {
    if (!loggingOn()) return;
    try { logBook().appendAtEnd(sp + kLineEnd, colorc > 0 ? colorc : 0); } catch (...) {}
}

void sPRINT(const std::string& sp) {
    if (!loggingOn()) return;
    sPRINT2(sp);
}

void sPRINT2(const std::string& sp) {
    try { logBook().insertAtCaret(sp); } catch (...) {}
}

void MPRINT(const DMatrix& m) {
    // No error trap of its own: a failure reaches the caller.
    std::string out;
    for (long i = 1; i <= m.ubound(1); ++i) {
        for (long j = 1; j <= m.ubound(2); ++j) out += vb::CStr(m(i, j)) + "  ";
        out += kLineEnd;
    }
    // The text goes in as one insertion, so a failure while converting an element leaves the book
    // unchanged.
    logBook().insertAtCaret(out);
}

void statusPRINT(const std::string& sp) {
    try { logBook().setStatus(sp); } catch (...) {}
}

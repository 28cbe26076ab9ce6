#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/logbook.h"

namespace {

TEST(LogBook, SwitchZeroSilencesLinePrintButNotLinePrint2) {
    ScopedMemoryLogBook lb;
    setLogging("0");
    linePRINT("word");
    EXPECT_EQ(lb.book.text(), "");
    linePRINT2("word");
    EXPECT_EQ(lb.book.text(), "word\r\n");
    sPRINT("x");
    linePRINTc("y", 255 << 16);
    EXPECT_EQ(lb.book.text(), "word\r\n");
    sPRINT2("z");
    EXPECT_EQ(lb.book.text(), "word\r\nz");
}

TEST(LogBook, SwitchReadsTheTagAsALeadingNumber) {
    ScopedMemoryLogBook lb;
    const char* on[] = {"1", "-1", " 2", "1 Document", "0.5"};
    const char* off[] = {"0", "Document", "", " ", "0.0"};
    for (const char* t : on) {
        setLogging(t);
        EXPECT_TRUE(loggingOn()) << "'" << t << "'";
    }
    for (const char* t : off) {
        setLogging(t);
        EXPECT_FALSE(loggingOn()) << "'" << t << "'";
    }
}

TEST(LogBook, LinePrintWithoutArgumentAppendsAnEmptyLine) {
    ScopedMemoryLogBook lb;
    linePRINT();
    linePRINT("a");
    EXPECT_EQ(lb.book.text(), "\r\na\r\n");
    EXPECT_EQ(lb.book.caret(), lb.book.text().size());
}

TEST(LogBook, SPrintWritesAtTheCaretAndLinePrintStillAppends) {
    ScopedMemoryLogBook lb;
    linePRINT("first");
    linePRINT("second");
    lb.book.setSelection(5, 0);  // the user put the caret after "first"
    sPRINT("!");
    EXPECT_EQ(lb.book.text(), "first!\r\nsecond\r\n");
    EXPECT_EQ(lb.book.caret(), 6u);
    linePRINT("third");
    EXPECT_EQ(lb.book.text(), "first!\r\nsecond\r\nthird\r\n");
    lb.book.setSelection(8, 6);  // "second" selected
    sPRINT("2nd");
    EXPECT_EQ(lb.book.text(), "first!\r\n2nd\r\nthird\r\n");
}

TEST(LogBook, SPrintThenLinePrintCompletesTheLine) {
    ScopedMemoryLogBook lb;
    sPRINT("Block 1: ");
    linePRINT("done");
    EXPECT_EQ(lb.book.text(), "Block 1: done\r\n");
}

TEST(LogBook, LinePrintcColoursOnlyWithAPositiveColour) {
    ScopedMemoryLogBook lb;
    const std::int32_t blue = 255 << 16;  // red 0, green 0, blue 255 as RGB(0, 0, 255)
    linePRINTc(std::string(59, '*'), blue);
    linePRINTc("same colour", 0);
    ASSERT_EQ(lb.book.appended().size(), 2u);
    EXPECT_EQ(lb.book.appended()[0].rgb, blue);
    EXPECT_EQ(lb.book.appended()[1].rgb, blue);  // 0 leaves the colour as it was
    EXPECT_EQ(lb.book.text(), std::string(59, '*') + "\r\nsame colour\r\n");
}

TEST(LogBook, MprintWritesRowsAtTheCaret) {
    ScopedMemoryLogBook lb;
    DMatrix m(2, 3);
    m(1, 1) = 1;
    m(1, 2) = 0.5;
    m(1, 3) = -2.25;
    m(2, 1) = 1E20;
    m(2, 2) = 1E-5;
    m(2, 3) = 0;
    setLogging("0");  // not switched
    MPRINT(m);
    EXPECT_EQ(lb.book.text(), "1  0.5  -2.25  \r\n1E+20  1E-05  0  \r\n");
    EXPECT_EQ(lb.book.caret(), lb.book.text().size());
}

TEST(LogBook, MprintSkipsRowAndColumnZeroAndPassesFailuresOn) {
    ScopedMemoryLogBook lb;
    DMatrix m(0, 1, 0, 1);
    m(0, 0) = 9;
    m(1, 1) = 3;
    MPRINT(m);
    EXPECT_EQ(lb.book.text(), "3  \r\n");
    DMatrix noRowOne(2, 2, 1, 1);  // rows 2..2 only
    EXPECT_THROW(MPRINT(noRowOne), std::out_of_range);
}

TEST(LogBook, StatusPrintGoesToTheStatusPanel) {
    ScopedMemoryLogBook lb;
    setLogging("0");
    statusPRINT("Work completed.");
    EXPECT_EQ(lb.book.status(), "Work completed.");
    statusPRINT();
    EXPECT_EQ(lb.book.status(), "");
}

// A sink whose every operation fails: the output operations skip the failure.
class BrokenSink : public LogBookSink {
public:
    void appendAtEnd(const std::string&, std::int32_t) override { throw std::runtime_error("gone"); }
    void insertAtCaret(const std::string&) override { throw std::runtime_error("gone"); }
    void setStatus(const std::string&) override { throw std::runtime_error("gone"); }
    std::string tag() const override { return "1"; }
    void setTag(const std::string&) override { throw std::runtime_error("gone"); }
};

TEST(LogBook, OutputOperationsIgnoreFailuresButMprintDoesNot) {
    BrokenSink broken;
    const ScopedLogBookSink installed(&broken);
    EXPECT_NO_THROW(linePRINT("a"));
    EXPECT_NO_THROW(linePRINT2("a"));
    EXPECT_NO_THROW(linePRINTc("a", 5));
    EXPECT_NO_THROW(sPRINT("a"));
    EXPECT_NO_THROW(sPRINT2("a"));
    EXPECT_NO_THROW(statusPRINT("a"));
    EXPECT_NO_THROW(setLogging("0"));
    DMatrix m(1, 1);
    EXPECT_THROW(MPRINT(m), std::runtime_error);
}

TEST(LogBook, ClosedWindowReloadedAsDocumentWritesNothingSwitched) {
    // A reloaded Log Book window leaves its Tag at "Document": switched output stops.
    ScopedMemoryLogBook lb;
    lb.book.setTag("Document");
    linePRINT("lost");
    sPRINT("lost");
    EXPECT_EQ(lb.book.text(), "");
    linePRINT2("kept");
    EXPECT_EQ(lb.book.text(), "kept\r\n");
}

// Every Log Book guard puts back the sink it found, however the guarded code ends: an inner
// guard's end leaves the outer's sink in force, one ended by an exception too, and a kept sink
// that is gone meanwhile comes back as the built-in memory book, never as a dangling one.
TEST(LogBook, GuardsPutBackTheSinkTheyFound) {
    const LogBookSink* found = installedLogBookSink();
    {
        ScopedMemoryLogBook outer;
        EXPECT_EQ(&logBook(), &outer.book);
        {
            ScopedMemoryLogBook inner;
            EXPECT_EQ(&logBook(), &inner.book);
            linePRINT2("inner");
        }
        EXPECT_EQ(&logBook(), &outer.book);
        linePRINT2("outer");
        EXPECT_EQ(outer.book.text(), "outer\r\n");
        try {
            ScopedMemoryLogBook thrown;
            throw std::runtime_error("test ends here");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(&logBook(), &outer.book);
        {
            // A guard that only keeps: whatever is installed under it, the found sink comes back.
            const ScopedLogBookSink kept;
            MemoryLogBook other;
            setLogBookSink(&other);
            EXPECT_EQ(&logBook(), &other);
        }
        EXPECT_EQ(&logBook(), &outer.book);
    }
    EXPECT_EQ(installedLogBookSink(), found);
    {
        auto gone = std::make_unique<MemoryLogBook>();
        const ScopedLogBookSink first(gone.get());
        {
            ScopedMemoryLogBook second;
            gone.reset();
            EXPECT_EQ(&logBook(), &second.book);
        }
        EXPECT_EQ(&logBook(), &memoryLogBook());
    }
    EXPECT_EQ(installedLogBookSink(), found);
}

}  // namespace

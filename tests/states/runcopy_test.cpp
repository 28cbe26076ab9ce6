// A copy of a run shares its component matrices until one of the two writes them, and the
// guard that puts back what a command found (core/kept.h) puts back a run whole.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/kept.h"
#include "states/calcrun.h"
#include "states/runmode.h"

namespace {

CalcRun runWithComponents() {
    CalcRun r;
    r.cfMatElem.redim(1, 3, 1, 4, 1, 4);
    for (long c = 1; c <= 3; ++c)
        for (long i = 1; i <= 4; ++i)
            for (long j = 1; j <= 4; ++j) r.cfMatElem(c, i, j) = static_cast<Single>(100 * c + 10 * i + j);
    return r;
}

const Single& at(const CalcRun& r, long c, long i, long j) { return r.cfMatElem(c, i, j); }

}  // namespace

// Each way of writing the components of one of two runs that share them leaves the other's as
// they were; a write that keeps the contents copies them first, one that replaces them does not
// need to. The write counts go on as those of an array of its own.
TEST(RunCopy, ACopySharesTheComponentsUntilOneOfTheTwoWritesThem) {
    struct Case {
        const char* what;
        void (*write)(CalcRun&);
        bool keepsTheRest;  // the written run still holds the other elements
    } cases[] = {
        {"an element", [](CalcRun& r) { r.cfMatElem(2, 3, 1) = -1; }, true},
        {"through data()", [](CalcRun& r) { r.cfMatElem.data()[0] = -1; }, true},
        {"through writable()", [](CalcRun& r) { r.cfMatElem.writable()(1, 1, 1) = -1; }, true},
        {"redim", [](CalcRun& r) { r.cfMatElem.redim(1, 3, 1, 4, 1, 4); }, false},
        {"clear", [](CalcRun& r) { r.cfMatElem.clear(); }, false},
        {"assignment", [](CalcRun& r) { r.cfMatElem = Array3<Single>(2, 2, 2); }, false},
    };
    for (const Case& k : cases) {
        for (const bool writeTheCopy : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (writeTheCopy ? " of the copy" : " of the original"));
            CalcRun original = runWithComponents();
            CalcRun copy = original;
            EXPECT_TRUE(copy.cfMatElem.sharesContents());
            EXPECT_EQ(static_cast<const Array3<Single>&>(copy.cfMatElem).data(),
                      static_cast<const Array3<Single>&>(original.cfMatElem).data());
            EXPECT_EQ(copy.cfMatElem.writes(), original.cfMatElem.writes());
            CalcRun& written = writeTheCopy ? copy : original;
            const CalcRun& other = writeTheCopy ? original : copy;
            const std::uint64_t before = written.cfMatElem.writes();
            k.write(written);
            EXPECT_GT(written.cfMatElem.writes(), before);
            EXPECT_EQ(other.cfMatElem.writes(), before);
            EXPECT_FALSE(written.cfMatElem.sharesContents());
            EXPECT_FALSE(other.cfMatElem.sharesContents());
            // The other keeps every element.
            ASSERT_EQ(other.cfMatElem.ubound(1), 3);
            for (long c = 1; c <= 3; ++c)
                for (long i = 1; i <= 4; ++i)
                    for (long j = 1; j <= 4; ++j) EXPECT_EQ(at(other, c, i, j), 100 * c + 10 * i + j);
            if (k.keepsTheRest) { EXPECT_EQ(at(written, 3, 4, 4), 344); }
        }
    }
}

// A run moved from holds empty components, and one moved to takes the contents without a copy.
TEST(RunCopy, AMoveHandsTheComponentsOn) {
    CalcRun a = runWithComponents();
    const Single* contents = static_cast<const Array3<Single>&>(a.cfMatElem).data();
    CalcRun b = std::move(a);
    EXPECT_EQ(static_cast<const Array3<Single>&>(b.cfMatElem).data(), contents);
    EXPECT_FALSE(b.cfMatElem.sharesContents());
    EXPECT_LT(a.cfMatElem.ubound(1), 1);  // NOLINT(bugprone-use-after-move): empty, and still usable
    a.cfMatElem.redim(1, 1, 1, 1, 1, 1);
    a.cfMatElem(1, 1, 1) = 5;
    EXPECT_EQ(at(a, 1, 1, 1), 5);
    EXPECT_EQ(at(b, 1, 1, 1), 111);
}

// A guard that is not kept puts the run back whole (mode, values, states and components), when
// its command returns and when it ends in an exception; a kept one leaves what was made. The
// records the run kept between recalculations go with a put back.
TEST(RunCopy, AGuardPutsTheRunBackWholeUnlessKept) {
    for (const bool keep : {false, true}) {
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(keep ? "kept" : "not kept") + (throws ? ", thrown" : ""));
            CalcRun run = runWithComponents();
            run.parvalues.redim(1, 3);
            run.parvalues(2) = 7.5;
            run.levelrecords.redim(1, 2);
            run.levelrecords(2).gx = 1.25;
            run.fitStep = 3;
            run.icalctype = 10;
            // A kept record (a token: never read).
            static int token = 0;
            run.derivativePattern =
                std::shared_ptr<KeptDerivativePattern>(reinterpret_cast<KeptDerivativePattern*>(&token), [](KeptDerivativePattern*) {});
            try {
                Kept<CalcRun> found(run);
                runmode::toFitMatrix(run);
                runmode::startFit(run, FitKind::Scaled);
                run.parvalues(2) = -1;
                run.levelrecords(2).gx = 9;
                run.cfMatElem(1, 1, 1) = 0;
                if (keep && !throws) found.keep();
                if (throws) throw std::runtime_error("failed");
            } catch (const std::runtime_error&) {
            }
            const bool madeStays = keep && !throws;
            EXPECT_EQ(RunMode::of(run), madeStays ? (RunMode{1, 50}) : (RunMode{3, 10}));
            EXPECT_EQ(run.parvalues(2), madeStays ? -1 : 7.5);
            EXPECT_EQ(run.levelrecords(2).gx, madeStays ? 9 : 1.25);
            EXPECT_EQ(at(run, 1, 1, 1), madeStays ? 0 : 111);
            EXPECT_EQ(run.derivativePattern != nullptr, madeStays);
        }
    }
}

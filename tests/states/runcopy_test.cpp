// A copy of a run shares its component matrices, its operator tables and its level records
// until one of the two writes them, and the guard that puts back what a command found
// (core/kept.h) puts back a run whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
            run.levelrecords.write()(2).gx = 1.25;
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
                run.levelrecords.write()(2).gx = 9;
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

namespace {

// The operator matrices, reduced-matrix-element tables and level records of a run, which its
// copies share.
using SharedMatrix = CopyOnWrite<DMatrix> CalcRun::*;
using SharedArray3 = CopyOnWrite<Array3<double>> CalcRun::*;
const SharedMatrix kSharedMatrices[] = {&CalcRun::freeionHJ, &CalcRun::rmeLS,     &CalcRun::rmeU2J,    &CalcRun::rmeU4J,
                                        &CalcRun::rmeU6J,    &CalcRun::rmeV11J,   &CalcRun::rmeV12J,   &CalcRun::rmeV14J,
                                        &CalcRun::rmeV16J,   &CalcRun::rmeLCCF2J, &CalcRun::rmeLCCF4J, &CalcRun::rmeLCCF6J,
                                        &CalcRun::rmeOCCF2J, &CalcRun::rmeOCCF4J, &CalcRun::rmeOCCF6J};
const SharedArray3 kSharedArrays[] = {&CalcRun::fiMatElem, &CalcRun::fiOpJ, &CalcRun::fiOpTerm};

// A run whose tables each hold values of their own (table t: 1000 t + element).
CalcRun runWithTables() {
    CalcRun r;
    double t = 0;
    for (SharedMatrix m : kSharedMatrices) {
        DMatrix& a = (r.*m).fresh();
        a.redim(1, 3, 1, 3);
        t += 1000;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) a(i, j) = t + 10 * i + j;
    }
    for (SharedArray3 m : kSharedArrays) {
        Array3<double>& a = (r.*m).fresh();
        a.redim(1, 2, 1, 3, 1, 3);
        t += 1000;
        for (long s = 1; s <= 2; ++s)
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) a(s, i, j) = t + 100 * s + 10 * i + j;
    }
    Array1<levelRecord>& recs = r.levelrecords.fresh();
    recs.redim(1, 4);
    t += 1000;
    for (long s = 1; s <= 4; ++s) {
        recs(s).energy = t + 10 * s;
        recs(s).ivector = recs(s).ifree = static_cast<Int16>(s);
        recs(s).ndeg = 1;
        recs(s).gz = 0.5 * s;
    }
    return r;
}

// The index in TablesSeen of the level records (after the matrices and the arrays).
constexpr int kLevelRecords = static_cast<int>(std::size(kSharedMatrices) + std::size(kSharedArrays));

// The contents of every table of the run: their addresses and their values.
struct TablesSeen {
    std::vector<const void*> at;
    std::vector<std::vector<double>> values;
    static TablesSeen of(const CalcRun& r) {
        TablesSeen s;
        auto add = [&s](const double* p, long n) {
            s.at.push_back(p);
            s.values.emplace_back(p, p + std::max(0L, n));
        };
        for (SharedMatrix m : kSharedMatrices) add((r.*m).data(), (r.*m).empty() ? 0 : (r.*m).rows() * (r.*m).cols());
        for (SharedArray3 m : kSharedArrays) {
            const Array3<double>& a = r.*m;
            add(a.data(), (a.ubound(1) - a.lbound(1) + 1) * (a.ubound(2) - a.lbound(2) + 1) * (a.ubound(3) - a.lbound(3) + 1));
        }
        const Array1<levelRecord>& recs = r.levelrecords;
        s.at.push_back(recs.data());
        std::vector<double>& v = s.values.emplace_back();
        for (const levelRecord& l : recs) v.insert(v.end(), {l.energy, double(l.ivector), double(l.ifree), double(l.ndeg), l.gz});
        return s;
    }
};

// Every table of `kept` is the very one of `run` (shared, not a copy).
void expectAllShared(const CalcRun& kept, const CalcRun& run) {
    for (SharedMatrix m : kSharedMatrices) EXPECT_TRUE((kept.*m).sharesWith(run.*m));
    for (SharedArray3 m : kSharedArrays) EXPECT_TRUE((kept.*m).sharesWith(run.*m));
    EXPECT_TRUE(kept.levelrecords.sharesWith(run.levelrecords));
}

}  // namespace

// A run kept as found (one guard or two nested, as an ultimate fit keeps it) shares every
// operator matrix and table, and the level records, with the run: none is copied. A command
// that writes one of them (an element, or all of it anew as a calculation of another parameter
// file or shell makes it, or the records as a calculation stores them) gives the run a table
// of its own and leaves the kept one as found; put back, refused or failed, the run holds the
// very tables it had, values and all, and nothing of what the command wrote; kept, the written
// table stays and the others are still the ones found, never copied.
TEST(RunCopy, AKeptRunSharesTheOperatorTablesAndPutsBackTheOnesFound) {
    struct Write {
        const char* what;
        void (*write)(CalcRun&);
        int table;  // the index in TablesSeen of the table written (-1 none)
    } writes[] = {
        {"nothing", [](CalcRun&) {}, -1},
        {"an element of the free-ion matrix", [](CalcRun& r) { r.fiMatElem.write()(2, 3, 3) += 0.5; }, 15},
        {"the free-ion matrix anew, of another size",
         [](CalcRun& r) {
             r.fiMatElem.redim(1, 4, 1, 4, 1, 4);
             r.fiMatElem.write()(1, 1, 1) = 7;
         },
         15},
        {"an element of a table", [](CalcRun& r) { r.rmeU4J.write()(1, 2) = -3; }, 3},
        {"a table assigned", [](CalcRun& r) { r.rmeV11J = DMatrix(5, 5); }, 5},
        {"the Hamiltonian emptied", [](CalcRun& r) { r.freeionHJ.clear(); }, 0},
        {"the term operators anew",
         [](CalcRun& r) {
             r.fiOpTerm.redim(1, 2, 1, 3, 1, 3);
             r.fiOpTerm.write()(2, 2, 2) = 1.0;
         },
         17},
        {"a level record marked observed", [](CalcRun& r) { r.levelrecords.write()(3).ifree = 0; }, kLevelRecords},
        {"the level records grown", [](CalcRun& r) { r.levelrecords.write().redimPreserve(6); }, kLevelRecords},
        {"the level records anew, as a calculation stores them",
         [](CalcRun& r) {
             r.levelrecords.redim(1, 2);
             r.levelrecords.write()(1).energy = -5;
         },
         kLevelRecords},
        {"the level records of another run assigned",
         [](CalcRun& r) {
             CalcRun other = runWithTables();
             other.levelrecords.write()(1).gz = 9;
             r.levelrecords = other.levelrecords;
         },
         kLevelRecords},
    };
    for (const Write& w : writes) {
        for (const int guards : {1, 2}) {
            for (const bool keep : {false, true}) {
                for (const bool throws : {false, true}) {
                    SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(guards) + (guards == 1 ? " guard" : " guards") +
                                 (keep ? ", kept" : ", not kept") + (throws ? ", thrown" : ""));
                    CalcRun run = runWithTables();
                    const TablesSeen found = TablesSeen::of(run);
                    TablesSeen written;
                    try {
                        Kept<CalcRun> outer(run);
                        expectAllShared(outer.found<0>().run(), run);
                        std::optional<Kept<CalcRun>> inner;
                        if (guards == 2) {
                            inner.emplace(run);
                            expectAllShared(inner->found<0>().run(), run);
                        }
                        w.write(run);
                        written = TablesSeen::of(run);
                        // The kept runs hold the tables found, the written one too.
                        for (const Kept<CalcRun>* k : {&outer, inner ? &*inner : nullptr}) {
                            if (!k) continue;
                            const TablesSeen kept = TablesSeen::of(k->found<0>().run());
                            EXPECT_EQ(kept.at, found.at);
                            EXPECT_EQ(kept.values, found.values);
                        }
                        // Only the written table is the run's own.
                        for (std::size_t t = 0; t < found.at.size(); ++t) {
                            if (static_cast<int>(t) != w.table) {
                                EXPECT_EQ(written.at[t], found.at[t]) << "table " << t;
                            }
                        }
                        if (keep && !throws) {
                            if (inner) inner->keep();
                            outer.keep();
                        }
                        if (throws) throw std::runtime_error("failed");
                    } catch (const std::runtime_error&) {
                    }
                    const TablesSeen after = TablesSeen::of(run);
                    const TablesSeen& expected = keep && !throws ? written : found;
                    EXPECT_EQ(after.values, expected.values);
                    for (std::size_t t = 0; t < found.at.size(); ++t) {
                        if (static_cast<int>(t) != w.table || !(keep && !throws)) {
                            EXPECT_EQ(after.at[t], found.at[t]) << "table " << t;
                        }
                    }
                    // Nothing else holds them now: the next write of the run copies nothing.
                    for (SharedMatrix m : kSharedMatrices) EXPECT_FALSE((run.*m).sharesContents());
                    for (SharedArray3 m : kSharedArrays) EXPECT_FALSE((run.*m).sharesContents());
                    EXPECT_FALSE(run.levelrecords.sharesContents());
                }
            }
        }
    }
}

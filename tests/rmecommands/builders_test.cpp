// The builders run on a scratch copy of the generated folder with scripted prompts and must
// reproduce the generator's tables, which were computed in the determinantal basis.
#include <gtest/gtest.h>

#include <cmath>

#include "rmecommands/scratch.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmetoolio.h"

using namespace rmescratch;

namespace {

// Drives the interactive table builders with queued prompt answers and compares the tables they
// write with the generator's, record by record. Answers are consumed in the order they are pushed,
// so each script has to follow the builder's questions exactly. The builders work on the scratch
// copy under dir.rme, while dir.orig gives the reference tables. Racah traces and stop messages
// are checked in the memory log instead. The fixture is built afresh for each test, so no table,
// answer or log line carries over.
class Builders : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    const std::string& logText() { return log.book.text(); }
};

TEST_F(Builders, FractionalParentageAboveHalfFillingMatchesTheGenerator) {
    // Normal phase, f8..f14 in one run: shell, count, "another count" ... stop.
    // The scratch tables are blanked first, so only a rewritten table can agree.
    auto& s = prompts.script;
    // The shell is asked once, then each count takes three answers, 22 in all: the count, the
    // file, and 2 for another count or 3 to stop.
    s.pushInput("f");
    for (int N = 8; N <= 14; ++N) {
        dir.write(fN(N, "ruv.val"), "blank\r\n");
        s.pushInput(std::to_string(N));
        s.pushInput(dir.rme(fN(N, "ruv.val")));   // accept the proposed existing table
        s.pushInput(N < 14 ? "2" : "3");
    }
    ASSERT_TRUE(rmetools::makeRUV(4)) << logText();
    for (int N = 8; N <= 14; ++N) {
        const auto mine = readRecords(dir.rme(fN(N, "ruv.val")), 1), ref = readRecords(dir.orig(fN(N, "ruv.val")), 1);
        EXPECT_EQ(compareRecords(mine, ref, 1, 1e-10, fN(N, "ruv.val")), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.rme(fN(N, "RUV.VAL"))) && !std::filesystem::exists(dir.rme(fN(N, "ruv.val"))));
    }
    // The existing table was proposed as it stands (no twin file in upper case).
    int proposals = 0;
    for (const auto& p : s.shown())
        if (p.text == "Store RUV into file ") {
            ++proposals;
            EXPECT_NE(p.proposed.find("ruv.val"), std::string::npos) << p.proposed;   // as it stands
        }
    EXPECT_EQ(proposals, 7);
}

TEST_F(Builders, AlternativePhaseDiffersOnlyBySignsPerDaughterAndParent) {
    auto& s = prompts.script;
    dir.remove(fN(9, "ruv.val"));
    for (const char* x : {"f", "9", "3"}) s.pushInput(x);
    ASSERT_TRUE(rmetools::makeRUV(5));
    const auto mine = readRecords(dir.rme(fN(9, "RUV.VAL")), 1), ref = readRecords(dir.orig(fN(9, "ruv.val")), 1);
    ASSERT_EQ(mine.size(), ref.size());
    // sign(mine/ref) = a(d) b(p): fix a from each daughter's first parent, then b must be consistent.
    std::map<long, double> a, b;
    for (const auto& [k, v] : ref) {
        // A pair the builder did not write makes at throw, so together with the equal sizes above
        // both tables hold the same pairs.
        const double r = mine.at(k)[0] / v[0];
        EXPECT_NEAR(std::fabs(r), 1.0, 1e-10);
        const double sg = r > 0 ? 1.0 : -1.0;
        // A record with neither factor known sets a to 1; for the first one this is free, since
        // flipping every a and b leaves the products unchanged. With signs -1 for (1,1) and +1 for
        // (2,1), a[1] = 1 gives b[1] = -1 and then a[2] = -1. A record whose two factors are
        // already known is the real test.
        if (!a.count(k.first) && !b.count(k.second)) a[k.first] = 1.0;
        if (a.count(k.first) && !b.count(k.second)) b[k.second] = sg * a[k.first];
        else if (!a.count(k.first)) a[k.first] = sg * b[k.second];
        EXPECT_EQ(sg, a[k.first] * b[k.second]) << k.first << " " << k.second;
    }
}

TEST_F(Builders, MakeRUVRejectsCountsAndLettersThenCancelEnds) {
    auto& s = prompts.script;
    // x fails as a shell, 7 and 15 fail as counts. After each rejection the shell is asked again,
    // so every count needs its own f before it.
    for (const char* x : {"x", "f", "7", "f", "15", "f"}) s.pushInput(x);
    s.pushInput(std::nullopt);   // Cancel at the count prompt ends the loop
    EXPECT_TRUE(rmetools::makeRUV(4));
    std::vector<std::string> msgs;
    for (const auto& p : s.shown())
        if (!p.isInput) msgs.push_back(p.text);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], "UNIDENTIFIED L !!!");
    EXPECT_EQ(msgs[1], "Coeffs. of Fractional Parentage for less than half-filled shell already exist  !!!");
    EXPECT_EQ(msgs[2], "Wrong no. of e- !!!");
}

TEST_F(Builders, UnitDoubleTensorElectrostaticAndLCCFTablesMatchTheGenerator) {
    // Every rank the generator writes, f1..f13 (f1 has no parents but f0; the formulas hold).
    struct Kind {
        Int16 mode;
        std::vector<int> ranks;
        std::string file;   // generator's name pattern: prefix + rank + ".val"
    };
    const std::vector<Kind> kinds = {{1, {2, 4, 6}, "rmu"}, {2, {1, 2, 4, 6}, "rmv1"}, {3, {2, 4, 6}, "rmf"}, {4, {2, 4, 6}, "RMULCCF"}};
    for (const auto& kind : kinds) {
        auto& s = prompts.script;
        s.clear();
        s.pushInput("f");
        for (int N = 1; N <= 13; ++N) {
            if (N > 1) s.pushInput("f");
            s.pushInput(std::to_string(N));
            for (std::size_t r = 0; r < kind.ranks.size(); ++r) {
                const std::string name = fN(N, kind.file + std::to_string(kind.ranks[r]) + ".val");
                dir.write(name, "blank\r\n");
                s.pushInput(std::to_string(kind.ranks[r]));
                s.pushInput(dir.rme(name));   // the existing table, proposed as it stands
                // 2 asks for another rank of the same count, 1 goes back to the shell prompt,
                // hence the f before each later count, and 3 ends the run. For mode 1 the script
                // begins f, 1, 2, file, 2, 4, file, 2, 6, file, 1, f, 2.
                s.pushInput(r + 1 < kind.ranks.size() ? "2" : (N < 13 ? "1" : "3"));
            }
        }
        ASSERT_TRUE(rmetools::buildUkRME(kind.mode)) << logText();
        for (int N = 1; N <= 13; ++N)
            for (int k : kind.ranks) {
                const std::string name = fN(N, kind.file + std::to_string(k) + ".val");
                EXPECT_EQ(compareRecords(readRecords(dir.rme(name), 1), readRecords(dir.orig(name), 1), 1, 1e-10, name), 0);
            }
    }
}

TEST_F(Builders, RacahOperatorTracesOfF2AndF3) {
    auto& s = prompts.script;
    for (const char* x : {"f", "2", "1", "f", "3", "3"}) s.pushInput(x);
    ASSERT_TRUE(rmetools::buildUkRME(5));
    const std::string& t = logText();
    // Reads the number after the first occurrence of key at or after from; both counts log the
    // same wording, so the offset picks the count.
    auto value = [&](const std::string& key, std::size_t from) {
        const auto p = t.find(key, from);
        EXPECT_NE(p, std::string::npos) << key;
        return std::stod(t.substr(p + key.size()));
    };
    // The f2 results are logged before this heading, so a search from 0 finds them and one from
    // here finds those of f3.
    const auto f3 = t.find("No. of electron = 3");
    ASSERT_NE(f3, std::string::npos);
    // f2: C(14,2) states, e0 trace C(14,2) * 1, e2 and e3 from Racah's table.
    EXPECT_EQ(value("No. of states = ", 0), 91);
    EXPECT_NEAR(value("Trace^2 for e0 = ", 0), 91.0, 1e-9);
    EXPECT_NEAR(value("Trace^2 for e2 = ", 0), 1081080.0, 1e-6);
    EXPECT_NEAR(value("Trace^2 for e3 = ", 0), 13860.0, 1e-7);
    // f3: 364 states, e0 trace 364 * 9; e1 closed form over the terms.
    EXPECT_EQ(value("No. of states = ", f3), 364);
    // e0 has the value N(N-1)/2, the number of electron pairs: 1 in f2 and 3 in f3, whose square
    // is the 9.
    EXPECT_NEAR(value("Trace^2 for e0 = ", f3), 364.0 * 9.0, 1e-8);
    for (const std::size_t from : {std::size_t(0), f3})
        for (int m = 0; m < 4; ++m)
            for (int k = 0; k < 4; ++k)
                if (m != k) {
                    EXPECT_NEAR(value("Trace of operaotr product between e" + std::to_string(m) + " and e" + std::to_string(k) + " = ", from),
                                0.0, 1e-6);
                }
    for (int N : {2, 3}) {
        double e1 = 0.0;
        for (const auto& term : rmetest::readTerms(N)) {
            const double v = term.seniority, S = term.S;
            // The last term takes off the average over the states. For f2, x is -9/13 for the
            // triplets (63 states), 17/13 for 1D, 1G and 1I (27) and 108/13 for 1S (1): the
            // weighted sum is zero and the weighted sum of squares is 24570/169, about 145.38.
            const double x = 9.0 * (N - v) / 2.0 + v * (v + 2) / 4.0 - S * (S + 1) - 9.0 * N * (N - 1) / 26.0;
            e1 += (2 * term.L + 1) * (2 * S + 1) * x * x;
        }
        EXPECT_NEAR(value("Trace^2 for e1 = ", N == 2 ? 0 : f3), e1, 1e-7 * std::max(1.0, e1)) << N;
    }
}

TEST_F(Builders, ThreeParticleChainsFromF3) {
    for (int N = 4; N <= 11; ++N)
        for (const char* t : {"meti.val", "rmtic.val"}) dir.write(fN(N, t), "blank\r\n");
    // Ascending order matters: each ti build reads the table of the count below, so after the
    // blanking an error at f4 would be carried through eight builds up to f11.
    for (int N = 4; N <= 11; ++N) {
        ASSERT_TRUE(rmetools::buildTiRME(static_cast<Int16>(N))) << logText();
        ASSERT_TRUE(rmetools::buildTicRME(static_cast<Int16>(N))) << logText();
    }
    for (int N = 4; N <= 11; ++N)
        for (const char* t : {"meti.val", "rmtic.val"}) {
            const std::string name = fN(N, t);
            EXPECT_EQ(compareRecords(readRecords(dir.rme(name), 6), readRecords(dir.orig(name), 6), 6, 1e-10, name), 0);
        }
    EXPECT_NE(logText().find("Finished building reduced matrix elements of the 3-particle operators  ti (ordinary)  for f11"),
              std::string::npos);
    EXPECT_TRUE(rmetools::buildTiRME(3));   // nothing at all below f4
}

TEST_F(Builders, AStoppedBuildSaysSoAndKeepsTheOldTable) {
    const auto old = readRecords(dir.rme("f5meti.val"), 6);
    dir.write("f4meti.val", "header\r\n1 1 0 0 0 0 0 0\r\n2 x 0 0 0 0 0 0\r\n");
    EXPECT_FALSE(rmetools::buildTiRME(5));
    EXPECT_NE(logText().find("*** Build of three-particle operators stopped: f4meti.val, line 3, second term number: \"x\" is not a number"),
              std::string::npos)
        << logText();
    EXPECT_EQ(logText().find("Finished"), std::string::npos);
    EXPECT_EQ(compareRecords(readRecords(dir.rme("f5meti.val"), 6), old, 6, 0.0, "kept"), 0);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title,
              "Error in building reduced matrix elements of the 3-particle operators ti (ordinary)  for f5");
}

}  // namespace

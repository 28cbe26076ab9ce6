// The headless core of the one- and two-body builder on closed cases: f^1 (one term 2F, parent 1S),
// the file names and the table layout it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomicfile.h"
#include "rmetools/onetwobodybuilder.h"
#include "support/scratchdir.h"

namespace {
const std::vector<rme::BuilderTerm> f1 = {{0.5f, 3.0f}};
const std::vector<rme::BuilderTerm> f0 = {{0.0f, 0.0f}};
DMatrix one() { DMatrix c(1, 1); c(1, 1) = 1.0; return c; }
}  // namespace

TEST(OneTwoBodyBuilder, SingleElectronTablesAreTheOneElectronElements) {
    for (Int16 k = 0; k <= 6; ++k) {
        // <f||u(k)||f> = 1, <2F||V(1k)||2F> = <s||s||s> = sqrt(3/2), no interaction for one electron
        EXPECT_NEAR(rme::buildUkRMEtable(rme::kModeUk, k, 1, 3.0f, f1, f0, one())(1, 1), 1.0, 1e-12) << k;
        EXPECT_NEAR(rme::buildUkRMEtable(rme::kModeV1k, k, 1, 3.0f, f1, f0, one())(1, 1), std::sqrt(1.5), 1e-12) << k;
        EXPECT_NEAR(rme::buildUkRMEtable(rme::kModeFk, k, 1, 3.0f, f1, f0, one())(1, 1), 0.0, 1e-12) << k;
    }
}

TEST(OneTwoBodyBuilder, LCCFOfRankZeroUsesAZeroLowerTensor) {
    const DMatrix g = rme::buildUkRMEtable(rme::kModeLCCF, 0, 1, 3.0f, f1, f0, one());
    // only the U(1) part: gKKLL(0, 1, 3, 3) * 1
    EXPECT_NEAR(g(1, 1), rme::gKKLL(0, 1, 3.0f, 3.0f), 1e-12);
}

TEST(OneTwoBodyBuilder, FileNamesUseTheLastDigitOfTheRank) {
    EXPECT_EQ(rme::builderTableName(rme::kModeUk, 2), "RMU2.VAL");
    EXPECT_EQ(rme::builderTableName(rme::kModeV1k, 1), "RMV11.VAL");
    EXPECT_EQ(rme::builderTableName(rme::kModeFk, 4), "RMF4.VAL");
    EXPECT_EQ(rme::builderTableName(rme::kModeLCCF, 3), "RMULCCF3.VAL");
    EXPECT_EQ(rme::builderTableName(rme::kModeUk, 10), "RMU10.VAL");   // ranks from 10 keep all digits
}

TEST(OneTwoBodyBuilder, WrittenTableHoldsHeaderAndRecordsAboveThreshold) {
    const testsupport::ScratchDir scratch("builder");
    const std::string p = scratch.file("table.val");
    DMatrix m(3, 3);
    m(1, 1) = 0.5; m(1, 3) = -1e-13; m(2, 3) = -2.0; m(3, 2) = 7.0;   // (3, 2) is below the diagonal: not written
    const long flushes = platform::diskFlushCount();
    ASSERT_EQ(rme::writeBuilderTable(p, "f", 5, rme::kModeUk, 2, m), "");
    EXPECT_EQ(platform::diskFlushCount(), flushes);   // a generated table is whole, not waited for on the disk
    std::ifstream f(p, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    EXPECT_EQ(all.str(), "f5 MATRIX U2\r\n 1   1    0.5 \r\n 2   3   -2 \r\n");
    std::filesystem::remove(p);
    EXPECT_EQ(rme::writeBuilderTable("/nonexistent-folder/x.val", "f", 5, rme::kModeUk, 2, m),
              "Cannot save /nonexistent-folder/x.val: No such file or directory. Nothing was written.");
}

// File forms of the generated folder: number fields, print zones, record layouts, thresholds, headers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "rmefolder.h"
#include "rmetools/rmegenerator.h"
#include "rmetools/rmetablefiles.h"
#include "support/scratchdir.h"

using namespace rmetest;

namespace {
// getline removes only the LF, and binary mode leaves the CR in place, so each line of a CR LF
// file ends in '\r' and the tests can check it.
std::vector<std::string> lines(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::vector<std::string> v;
    std::string l;
    while (std::getline(f, l)) v.push_back(l);
    return v;
}
}  // namespace

// A value that is not negative has a blank where the minus sign would stand, and negative zero is
// written as plain zero. 1/3 shows the limit of 15 significant digits. Zones are 14 characters
// wide: the 3 characters of " 1 " are filled up to 14, and one more character then fills up to 28.
TEST(TableFiles, NumberFieldsCarryASignBlankAndATrailingBlank) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, " 0.5 "}, {-0.25, "-0.25 "}, {0.0, " 0 "}, {-0.0, " 0 "}, {1e-5, " 1E-05 "}, {-2.5e20, "-2.5E+20 "},
        {1.0 / 3.0, " 0.333333333333333 "}, {12.0, " 12 "}};
    for (const auto& [v, text] : cases) EXPECT_EQ(rme::numberField(v), text) << v;
    EXPECT_EQ(rme::termField(7), " 7 ");
    std::string s = " 1 ";
    rme::toNextZone(s);
    EXPECT_EQ(s.size(), 14u);
    s += "x";
    rme::toNextZone(s);
    EXPECT_EQ(s.size(), 28u);
}

// Each " 1 " takes 3 characters and 11 blanks complete the zone of 14, which puts the next fields
// at columns 15 and 29.
TEST(TableFiles, CoefficientRecordsStartAtColumns1_15_29) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto l = lines(path(1, "ruv.val"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], std::string(" 1 ") + std::string(11, ' ') + " 1 " + std::string(11, ' ') + " 1 \r");
    for (const auto& x : lines(path(3, "ruv.val"))) EXPECT_EQ(x.back(), '\r');   // CR LF line ends
}

// Each record is two term indices and one value. The first record of the f3 table is already (1,
// 2), so (1, 1) was left out as too small.
TEST(TableFiles, SingleValueRecordsHoldUpperTriangleAboveThreshold) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto l = lines(path(3, "rmu2.val"));
    EXPECT_EQ(l[0], "f3 MATRIX U2\r");
    EXPECT_EQ(l[1].substr(0, 10), " 1   2    ");
    for (int N = 1; N <= 13; ++N)
        for (const std::string name : {"rmu2.val", "rmv11.val", "rmf4.val", "rmv16.val", "RMULCCF6.val"}) {
            // The length check has to be fatal, because the loop below reads v[r + 2] for every r
            // it visits.
            const auto v = readNumbers(path(N, name));
            ASSERT_EQ(v.size() % 3, 0u);
            for (std::size_t r = 0; r < v.size(); r += 3) {
                EXPECT_LE(v[r], v[r + 1]) << name << " f" << N;
                EXPECT_GT(std::fabs(v[r + 2]), 1e-13) << name << " f" << N;
            }
        }
}

// The first index is written without a sign blank, "1" and 13 blanks, while the second is an
// ordinary field " 1 ". substr counts from 0, so position 14 is column 15.
TEST(TableFiles, ThreeBodyRecordsStartTheSecondTermAtColumn15) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto l = lines(path(4, "rmtic.val"));
    EXPECT_EQ(l[0], "Reduced matrix elements of three-particle operators for f4 shell\r");
    EXPECT_EQ(l[1].substr(0, 14), "1" + std::string(13, ' '));
    EXPECT_EQ(l[1].substr(14, 3), " 1 ");
    EXPECT_EQ(l[1].substr(17, 4), "    ");
    // Both names must hold the same lines.
    EXPECT_EQ(lines(path(4, "meti.val")), l);
    // A record is two indices and six values, 8 numbers in all.
    for (int N : {3, 7, 11}) EXPECT_EQ(readNumbers(path(N, "rmtic.val")).size() % 8, 0u);
    // Three-body tables are expected for N = 3 to 11 only, so the shells just outside must have no
    // file.
    EXPECT_FALSE(std::filesystem::exists(path(2, "rmtic.val")));
    EXPECT_FALSE(std::filesystem::exists(path(12, "rmtic.val")));
}

// Here too the first index has no sign blank. The third zone starts at position 28, where a
// negative value puts its minus sign in the place of the blank: "-12 ".
TEST(TableFiles, MagneticRecordsInPrintZones) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto l = lines(path(2, "mess.val"));
    EXPECT_EQ(l[0], "Reduced matrix elements of mk/T22 operator (Hss) for f2 shell\r");
    EXPECT_EQ(l[1].substr(0, 17), "1" + std::string(13, ' ') + " 1 ");
    EXPECT_EQ(l[1].substr(28, 4), "-12 ");
    for (int N = 2; N <= 12; ++N) {
        // Two indices and three values per record here, two indices and six values in mesooci.val.
        EXPECT_EQ(readNumbers(path(N, "mess.val")).size() % 5, 0u);
        EXPECT_EQ(readNumbers(path(N, "mesooci.val")).size() % 8, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(path(1, "mess.val")));
    EXPECT_FALSE(std::filesystem::exists(path(13, "mesooci.val")));
}

// Readers that take only the first field of line 1 (up to a comma) need a header without one; the
// magnetic and three-body readers skip line 1 whole, and their headers hold "k=0,2,4".
TEST(TableFiles, HeadersReadByTheirFirstFieldHoldNoComma) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (const auto& e : std::filesystem::directory_iterator(folder())) {
        const std::string name = e.path().filename().string();
        // rfind with start 0 can match only at the beginning, so this is a prefix test.
        if (name.rfind("f", 0) != 0) continue;   // authored files beside the tables
        if (name.find("mesooci") != std::string::npos || name.find("mess") != std::string::npos) continue;
        std::ifstream f(e.path());
        std::string h;
        std::getline(f, h);
        EXPECT_EQ(h.find(','), std::string::npos) << name;
    }
}

// The ranges differ by kind of table: term lists start at N = 0 because f^1 needs its parent, one-
// and two-body tables run from 1 to 13, three-body ones from 3 to 11 and magnetic ones from 2 to
// 12.
TEST(TableFiles, EveryTableOfTheFolderIsThere) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 0; N <= 14; ++N) EXPECT_TRUE(std::filesystem::exists(path(N, "state.lab"))) << N;
    for (int N = 1; N <= 14; ++N) EXPECT_TRUE(std::filesystem::exists(path(N, "ruv.val"))) << N;
    for (int N = 1; N <= 13; ++N)
        for (const std::string name : {"rmu2.val", "rmu4.val", "rmu6.val", "rmv11.val", "rmf2.val", "rmf4.val", "rmf6.val",
                                       "rmv12.val", "rmv14.val", "rmv16.val", "RMULCCF2.val", "RMULCCF4.val", "RMULCCF6.val"})
            EXPECT_TRUE(std::filesystem::exists(path(N, name))) << N << name;
    for (int N = 3; N <= 11; ++N) {
        EXPECT_TRUE(std::filesystem::exists(path(N, "rmtic.val"))) << N;
        EXPECT_TRUE(std::filesystem::exists(path(N, "meti.val"))) << N;
    }
    for (int N = 2; N <= 12; ++N) {
        EXPECT_TRUE(std::filesystem::exists(path(N, "mess.val"))) << N;
        EXPECT_TRUE(std::filesystem::exists(path(N, "mesooci.val"))) << N;
    }
}

// The data files laid out with the tables are read before anything of the folder is written:
// one that cannot be read whole (a folder, a named pipe) stops the generator in words and the
// folder stays as it was.
TEST(TableFiles, ADataFileThatCannotBeReadLeavesTheFolderAsItWas) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir dScratch("rmegen");
    const fs::path d = dScratch.path();
    // Starts from an empty tree, so the listing of "out" further down can be compared with an
    // exact set of names.
    fs::remove_all(d);
    fs::create_directories(d / "out");
    std::ofstream(d / "out" / "old.txt", std::ios::binary) << "kept";
    std::ofstream(d / "groups.txt", std::ios::binary) << "groups";
    const fs::path pipe = d / "pipe.txt";
    // A plain blocking open of a pipe for reading waits for a writer, and there is none here, so
    // the kind of file has to be found out before it is opened.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directory(d / "folder.txt");
    // The readable groups.txt comes first in the list each time, so the bad file is met after a
    // good one and must still stop the run.
    for (const auto& [bad, said] : {std::pair<fs::path, std::string>{pipe, "it is a named pipe (FIFO), not a regular file"},
                                    {d / "folder.txt", "it is a folder, not a file"}}) {
        SCOPED_TRACE(bad.string());
        try {
            // No shell is needed: nothing is computed or written before the data files are read.
            (void)rme::writeRMEFolder((d / "out").string(), {}, {(d / "groups.txt").string(), bad.string()});
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "the folder was written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read the data file " + bad.string() + ": " + said);
        }
        // The old file must still be there and nothing may have been added, not even a table begun
        // before the failure.
        std::vector<std::string> left;
        for (const auto& f : fs::directory_iterator(d / "out")) left.push_back(f.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"old.txt"});
    }
    // The good file reads back whole, so the failures above come from the bad paths alone.
    EXPECT_EQ(rme::readDataFile((d / "groups.txt").string()), "groups");
    fs::remove_all(d);
}

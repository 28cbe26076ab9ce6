// The settings file: what it holds line by line, the round trip, the bad line named, and the
// rows that fill grid rows of the same name.
#include <gtest/gtest.h>

#include "diffevol/desettingsfile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include "support/scratchdir.h"

using namespace diffevol;

namespace {

std::vector<std::string> linesOf(const std::string& t) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : t) {
        if (c == '\r') continue;
        if (c == '\n') { out.push_back(cur); cur.clear(); } else cur.push_back(c);
    }
    return out;
}

}  // namespace

TEST(DESettingsFile, LinesOfTheControlsAndNpPerFreeParameter) {
    DEControls c;
    c.accelerated = true;
    c.automatch = true;
    c.nls = false;
    c.np = "30";
    std::vector<DEGridRow> rows = {{"B20", {"100", "0.00", "200.00", ""}}, {"B40", {"-50", "-100.00", "0.00", "-49.5"}}};
    std::string err;
    const std::string text = settingsText(c, 6, rows, &err);
    ASSERT_TRUE(err.empty());
    const auto l = linesOf(text);
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(l[3], "True");
    EXPECT_EQ(l[8], "5");
    EXPECT_EQ(l[9], "1");
    EXPECT_EQ(l[10], "0");
    EXPECT_EQ(l[11], "Seed =");  // no seed given: each run takes one from the clock
    EXPECT_EQ(l[12], "B20");
    EXPECT_EQ(l[13], " 100     0     200    --    ");   // the empty "Fitted" cell as its mark
    // Read back with four free parameters: NP 20; the rows with three and four values.
    const auto f = parseSettings(text, 4, &err);
    ASSERT_TRUE(f) << err;
    EXPECT_EQ(f->controls.np, "20");
    EXPECT_TRUE(f->controls.accelerated);
    EXPECT_TRUE(f->controls.automatch);
    EXPECT_FALSE(f->controls.nls);
    EXPECT_EQ(f->controls.err, c.err);
    EXPECT_EQ(f->controls.sd, c.sd);
    ASSERT_EQ(f->rows.size(), 2u);
    EXPECT_EQ(f->rows[0].cells[2], "200");
    EXPECT_EQ(f->rows[0].cells[3], "");
    EXPECT_EQ(f->rows[1].cells[3], "-49.5");
    // No free parameter: nothing can be written.
    EXPECT_TRUE(settingsText(c, 0, rows, &err).empty());
    EXPECT_FALSE(err.empty());
}

// Every row reads back cell for cell, wherever its empty cells are: an empty cell is written as
// the empty mark "--", so the cells after it keep their columns (written as nothing, a filled
// "Fitted" cell after empty limits came back as the lower limit). A file of an older version,
// which wrote nothing for an empty cell, still fills the first cells with its words.
TEST(DESettingsFile, EveryRowReadsBackCellForCell) {
    const std::vector<DEGridRow> rows = {
        {"B20", {"100", "0", "200", "150.5"}},   {"B40", {"", "", "", "-49.5"}},  {"B43", {"-50", "", "0", ""}},
        {"B60", {"", "-100", "", "7"}},          {"B63", {"", "", "", ""}},       {"B66", {"1E-05", "", "", ""}},
        {"ReB22", {"", "12", "", ""}},           {"ImB22", {"3", "4", "", "6"}},
    };
    DEControls c;
    c.np = "16";
    std::string err;
    const std::string text = settingsText(c, 8, rows, &err);
    ASSERT_FALSE(text.empty()) << err;
    const auto f = parseSettings(text, 8, &err);
    ASSERT_TRUE(f) << err;
    ASSERT_EQ(f->rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(f->rows[i].name, rows[i].name);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f->rows[i].cells[k], rows[i].cells[k]) << "column " << k + 1;
    }
    // Into a grid of those rows that holds other texts: the empty cells leave the grid's own.
    std::vector<DEGridRow> grid = rows;
    for (DEGridRow& g : grid) g.cells = {"9", "8", "7", "6"};
    EXPECT_TRUE(fillMatchingRows(grid, f->rows).empty());
    EXPECT_EQ(grid[1].cells, (std::array<std::string, 4>{"9", "8", "7", "-49.5"}));
    EXPECT_EQ(grid[3].cells, (std::array<std::string, 4>{"9", "-100", "7", "7"}));
    // An older file's values line of two words.
    const auto old = parseSettings("0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\nB20\n 1  2    \n", 1, &err);
    ASSERT_TRUE(old) << err;
    ASSERT_EQ(old->rows.size(), 1u);
    EXPECT_EQ(old->rows[0].cells, (std::array<std::string, 4>{"1", "2", "", ""}));
}

// The seed is written and read with the other settings; a file written before it had its line
// loads as before (its rows start after the eleven control lines).
TEST(DESettingsFile, TheSeedLineAndFilesWithoutIt) {
    DEControls c;
    c.np = "20";
    c.seed = "4242";
    const std::vector<DEGridRow> rows = {{"B20", {"100", "0.00", "200.00", ""}}};
    std::string err;
    const std::string text = settingsText(c, 2, rows, &err);
    ASSERT_EQ(linesOf(text)[11], "Seed = 4242");
    const auto f = parseSettings(text, 2, &err);
    ASSERT_TRUE(f) << err;
    EXPECT_EQ(f->controls.seed, "4242");
    ASSERT_EQ(f->rows.size(), 1u);
    EXPECT_EQ(f->rows[0].name, "B20");
    const auto old = parseSettings("0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\nB20\n 1 0 2\n", 2, &err);
    ASSERT_TRUE(old) << err;
    EXPECT_EQ(old->controls.seed, "");
    ASSERT_EQ(old->rows.size(), 1u);
    EXPECT_EQ(old->rows[0].name, "B20");
    EXPECT_EQ(old->rows[0].cells[2], "2");
    struct Case { const char* seed; bool ok; } cases[] = {
        {"", true}, {"0", true}, {"4294967295", true}, {"4294967296", false}, {"-1", false}, {"1.5", false}, {"12a", false},
    };
    for (const Case& k : cases) {
        bool ok = false;
        seedOf(k.seed, ok);
        EXPECT_EQ(ok, k.ok) << k.seed;
        const std::string t = std::string("0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\nSeed = ") + k.seed + "\n";
        EXPECT_EQ(parseSettings(t, 2, &err).has_value(), k.ok) << k.seed;
        if (!k.ok) {
            EXPECT_EQ(err.rfind("Line 12 (seed)", 0), 0u) << err;
        }
    }
}

TEST(DESettingsFile, ABadOrMissingLineIsNamed) {
    struct Case { const char* text; const char* named; } cases[] = {
        {"0.01\n50\n0.8\nmaybe\n0.9\n0.8\n1\n1\n10\n0\n0\n", "Line 4"},
        {"0.01\n50\n0.8\nFalse\n0.9\n0.8\nx\n1\n10\n0\n0\n", "Line 7"},
        {"0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\nten\n0\n0\n", "Line 9"},
        {"0.01\n50\n0.8\nFalse\n0.9\n", "Line 6"},
        {"0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\nB20\n", "Line 13"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(parseSettings(c.text, 2, &err)) << c.text;
        EXPECT_EQ(err.rfind(c.named, 0), 0u) << err;
    }
    std::string err;
    const auto ok = parseSettings("0.01, x\n50\n0.8\n-1\n0.9\n0.8\n0\n1\n2.5\n0\n1\n", 2, &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(ok->controls.err, "0.01");   // up to a comma
    EXPECT_TRUE(ok->controls.accelerated); // a non-zero number
    EXPECT_EQ(ok->controls.np, "5");
    EXPECT_TRUE(ok->rows.empty());
}

TEST(DESettingsFile, RowsFillOnlyGridRowsOfTheSameName) {
    std::vector<DEGridRow> grid = {{"B20", {"1", "0", "2", ""}}, {"B40", {"3", "0", "6", ""}}};
    const std::vector<DEGridRow> read = {{"B40", {"5", "1", "9", ""}}, {"B66", {"7", "7", "7", ""}}};
    const auto unmatched = fillMatchingRows(grid, read);
    EXPECT_EQ(grid[0].cells[0], "1");
    EXPECT_EQ(grid[1].cells[0], "5");
    EXPECT_EQ(grid[1].cells[2], "9");
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0], "B66");
}

// A settings file beyond what any fit's settings fill is refused before it is read (a sparse
// file past the bound reads no byte), stating the bound; a file within it reads as it is.
TEST(DESettingsFile, AFileBeyondTheBoundIsRefusedStatingTheBound) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir dirScratch("desettings");
    const fs::path dir = dirScratch.path();
    fs::create_directories(dir);
    const fs::path big = dir / "big.txt", good = dir / "good.txt";
    const std::string text = "0.01\r\n50\r\n0.8\r\nTrue\r\n0.9\r\n0.8\r\n1\r\n1.0\r\n5\r\n1\r\n0\r\nB20\r\n 100     0     200    \r\n";
    std::ofstream(big, std::ios::binary) << text;
    fs::resize_file(big, kMaxSettingsFileBytes + 1);
    std::ofstream(good, std::ios::binary) << text;
    std::string read = "kept", error;
    EXPECT_FALSE(readSettingsFile(big.string(), read, error));
    EXPECT_NE(error.find("holds 1048577 bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("more than the bound of 1048576 bytes (1 MB)"), std::string::npos) << error;
    EXPECT_EQ(read, "kept");
    EXPECT_FALSE(readSettingsFile((dir / "missing.txt").string(), read, error));
    EXPECT_FALSE(readSettingsFile(dir.string(), read, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    ASSERT_TRUE(readSettingsFile(good.string(), read, error)) << error;
    EXPECT_EQ(read, text);
    fs::remove_all(dir);
}

// A control value is one whole number: a decimal comma, a second number, a typo or a count with a
// fraction refuse the file naming the line and the word, where the leading number ran before.
TEST(DESettingsFile, AControlValueIsOneWholeNumber) {
    const std::string head = "0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\n";
    auto withLine = [&](int line, const std::string& text) {
        std::string t = head;
        std::size_t at = 0;
        for (int k = 1; k < line; ++k) at = t.find('\n', at) + 1;
        return t.replace(at, t.find('\n', at) - at, text);
    };
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {withLine(1, "1,5"), "Line 1 (ERR) \"1,5\" is not a number."},
        {withLine(3, " 12 3"), "Line 3 (Lambda) \"12 3\" is not a number."},
        {withLine(5, "0.9x"), "Line 5 (CR) \"0.9x\" is not a number."},
        {withLine(2, "7.5"), "Line 2 (Max Iteration) \"7.5\" is not a whole number."},
        {withLine(2, "1e10"), "Line 2 (Max Iteration) \"1e10\" lies outside"},
        {withLine(9, "5e"), "Line 9 (NP per free parameter) \"5e\" is not a number."},
        {withLine(4, "1x"), "Line 4 (accelerated scheme) is not True, False or a number"},
        {head + "B20\n 100  1,5  200\n", "Line 13 (the values of row \"B20\"): \"1,5\" is not a number."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseSettings(c.text, 2, &error).has_value()) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // a comma that ends the value, and a value spelt with a D exponent, are taken
    std::string error;
    const auto f = parseSettings(withLine(1, "1D-2,") , 2, &error);
    ASSERT_TRUE(f.has_value()) << error;
    EXPECT_EQ(f->controls.err, "1D-2");
}

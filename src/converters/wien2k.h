// wien2k.h - the WIEN2k converter without its window: the atom-type table read from a
// structure file, the Step 1 and Step 2 rewrites of WIEN2k input files, and the case.vorb
// and case.klist texts. The window shows this state; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace converters {

// One row of the atom-type table: the ten cells and the text colour (&HBBGGRR).
struct AtomTypeRow {
    std::array<std::string, 10> cell;   // Type #, Label, Z, L orbits, D(s), D(p), D(d), D(f), Atoms, *
    std::int32_t colour = 0;
};

// One line of the output box with its marks.
struct MarkedLine {
    std::string text;
    std::int32_t colour = 0;   // 0 black, 0xFF0000 blue, 0x0000FF red (&HBBGGRR)
    bool bold = false;
};

inline constexpr std::int32_t kRed = 0x0000FF;
inline constexpr std::int32_t kBlue = 0xFF0000;

// The rule of each column of the atom-type table, as the structure file gives the cell and the
// steps read it: Type # and Label as written (a label is free text), Z a whole atomic number from
// 0 to 32767 as the structure's "Z:" field, L orbits the letters s, p, d and f each at most once
// ("spd"), D(s) to D(f) one number of a Single's range or empty, Atoms the first atom of the type
// or "first-last" (whole numbers from 1 to 99999, the last not before the first, an ASCII hyphen
// between), and * the mark "*" or empty. "" when the cell takes `text`; otherwise why not, in the
// words of the number fields ("\"5 8\" ..."). An empty cell is taken (a row not filled yet).
std::string atomTypeCellProblem(int col, const std::string& text);
// The same for a cell a step writes from: Z and Atoms may not be empty either.
std::string atomTypeRowProblem(int col, const std::string& text);
// The names of the columns, as the table's header shows them.
extern const char* const kAtomTypeColumns[10];

// The column widths (twips) of a table `gridWidth` twips wide: width x factor, rounded (halves
// to even), divided by 18 without remainder.
std::array<int, 10> atomTypeColumnWidths(int gridWidth);
// The table height (twips): 1900, or the sum of the row heights plus a quarter of the header's
// when that is smaller.
int atomTypeGridHeight(int rows, int rowHeight);

class Wien2kSession {
public:
    // --- what the window shows --------------------------------------------------------
    std::string inputText, inputTag;       // the loaded file and its path
    std::vector<MarkedLine> output;        // the generated file
    std::string outputTag, outputTip;      // its extension, its tool tip
    std::vector<AtomTypeRow> rows;         // the atom types (row 1 of the table = rows[0])
    std::string gridTag;                   // the structure title
    std::string CFatomN;
    bool msgVisible = false;
    std::string msgTag, msgCaption;
    std::array<std::string, 6> inputslots; // 1..5
    std::array<bool, 6> recoverEnabled{};
    std::string windowTag;

    // The output as one text, every line followed by a line feed.
    std::string outputText() const;

    // The structure in the input box into the table (messages through the prompt service).
    void getstruct();
    // True when the input box holds a structure file (the test of Process Structure).
    bool holdsStructure() const;
    // The text test of a generator's input check: "in1", "inc", "in2", "struct".
    bool passesTextTest(const std::string& kind) const;

    void generateStep1in1();
    void generateStep1inc();
    void generateStep1in2();
    void generateStep2in1();
    void generatevorb();
    void modifyklist();

    // A double click on cell (r, c) of the table (r from 1): the Delta question.
    void Grid1_DblClick(int r, int c);
    // Recover entry s (1..5).
    void recover(int slot);

private:
    bool checkTable(const std::string& title, bool needCF);
    int cfRow() const;
    std::vector<std::string> stagedLines();
    void add(const std::string& text, std::int32_t colour = 0, bool bold = false);
    void failure(const std::exception& e);
};

}  // namespace converters

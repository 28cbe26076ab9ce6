// panelrules.h - the plain rules of the transition panel: the state boxes, the column widths
// and headings of the two tables, the state lists of the electric-dipole rows, the default
// radial integrals <r^2> and the text form of a saved table.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace intensities {

// A state box after its check: the text it shows and the state it names. With no stored
// states both boxes stay empty and name no state (n = 0).
struct StateBox {
    std::string text;
    int n = 0;
};
// `last`: the last-state box (a text that is not a number becomes nstates, not "1").
// A number is taken to the nearest whole number (halves to the even one); one outside the
// 16-bit range counts as 0; below 1 the text becomes "1", above nstates it becomes nstates.
StateBox checkStateBox(const std::string& text, int nstates, bool last);

// The whole number a cell or box holds (nearest, halves to even), or nothing when its text
// is not a number or lies outside the 16-bit range.
std::optional<int> wholeNumber(const std::string& text);

// Column widths in twips. W: the frame's width; gridWidth: the grid's width; scroll: the
// width of the state window's scroll bar. Column 0 takes what the others leave.
std::vector<int> mdColumnWidths(long W, bool eq, long gridWidth, long scroll);
std::vector<int> edColumnWidths(long W, bool showMeasured, long gridWidth, long scroll);
// Width of the measured column of the electric-dipole table (1 twip while hidden).
int edMeasuredWidth(long W, bool showMeasured, int cols = 13);

// The temperature as the headings write it: the shortest plain decimal form.
std::string plainNumber(double v);
// The W heading: "W/s^-1", a line break, "T=", the temperature and "K".
std::string wHeading(double T);
// The one-line form the temperature prompt writes: "W/s^-1 (T=" T "K)".
std::string wHeadingPrompt(double T);

// The headers of the two layouts (row 0).
std::vector<std::string> mdHeaders(bool eq, bool dipoleStrength, double T);
std::vector<std::string> edHeaders(double T);

// The state list of an electric-dipole row: "+" and blanks separate the numbers. Empty when
// the text is blank. `valid` is false when a word is not a whole number of a stored state
// (1 .. nstates).
struct StateList {
    std::vector<int> states;
    bool valid = true;
    bool firstIsZero = false;
};
StateList parseStateList(const std::string& text, int nstates);

// Why a text typed or pasted into column `col` of a panel table (`ed`: the electric-dipole
// table, else the magnetic-dipole one) is refused, "" when it is taken: the state numbers
// (column 1) are whole numbers from 0, the electric-dipole table's several separated by blanks
// or "+"; the measured line strength (column 6 of the electric-dipole table) is one number, whole
// (core::readNumberField). The labels and the calculated columns take any text (a calculation
// writes them anew), and an empty cell is taken.
std::string panelCellProblem(bool ed, int col, const std::string& text);
// The column of the measured line strengths of the electric-dipole table.
inline constexpr int kMeasuredStrengthColumn = 6;

// The default <r^2> (a.u.) offered for an ion such as "Er3+" ("" for an ion not listed), and
// the ion named by the input window's text ("Er3+:LaCl3" names Er3+; no colon, or a colon
// first: the whole text, with no default).
std::string defaultRadialIntegral(const std::string& ion);
struct IonText {
    std::string ion;
    bool listedSource = false;   // the ion came before a colon: the prompt carries the note
};
IonText ionOf(const std::string& inputText);
// The note on the source of the default values.
std::string radialIntegralNote();

// A saved table as text: the first line (header, date, file name in quotes), the lines of the
// refractive-index and Omega inputs (caption, then the text at the next 14-column zone), the
// radial integral when the EQ box is ticked, then the rows of the table with the columns at
// the positions the captions of row 0 give (the first ":" of a caption becomes a line break).
struct TableSave {
    std::string header, date, path;
    std::string indexCaption, indexText;
    std::optional<std::pair<std::string, std::string>> omega;   // ED table only
    std::optional<double> radialIntegral;                        // EQ box ticked
    std::vector<std::vector<std::string>> cells;                 // [row][col], row 0 the captions
};
std::string transitionTableText(const TableSave& t);

}  // namespace intensities

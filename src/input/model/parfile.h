// parfile.h - the parameter file (.par), version #2 written, #1 and #2 read: ion line,
// free-ion lines, crystal-field lines in one of three conventions, option line, CCF block.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"

namespace input {

// One crystal-field row as its texts (blanks kept as read; the writer removes them).
struct CfRowText {
    std::string k, q, re, im;
    bool hasIm = false;   // a fourth item on the line
};

// One correlation-crystal-field line.
struct CcfRowText {
    std::string k, q, re, im;
    bool hasIm = false;
};

// Everything a parameter file carries, as the input window's controls hold it.
struct ParameterSet {
    int version = 2;                      // as read; the writer always writes #2
    std::string ionText;                  // Text1
    std::string features;                 // Text3
    bool featuresRead = false;            // the reader found "{...}" with a text inside
    std::string ionLineRest;              // the ion line after "}", kept as the file holds it
    std::string reference;                // Text2
    Int16 esType = 2;                     // 0 Racah E^k, 1 Slater Fk, 2 Slater F^k
    std::array<std::string, 5> majorLabels;   // fiplabel(0..4) captions
    std::array<bool, 5> majorLabelRead{};     // the line had a label item
    std::array<std::string, 5> majorValues;   // freeionpar(0..4)
    std::string electronsText;            // freeionpar(5)
    std::string foldText;                 // freeionpar(6)
    // Other free-ion parameters: rows 1..d of the minor table (name, value).
    std::vector<std::string> minorNames;  // empty name: the line had one item only
    std::vector<std::string> minorValues;
    Int16 convention = 0;                 // 0 Wybourne, 1 Stevens, 2 unit operators
    std::vector<CfRowText> cf;
    bool complexCF = false;               // complex crystal field (an imaginary column)

    // Option line.
    bool hasOptionLine = false;
    bool opimkpk = false, noss = false, wrongrankss = false, t2correction = false;
    bool usezic = false, actualshell = false, cubiccf = false;
    Int16 irnotation = 0;                 // 0: not written / not given
    std::vector<Int16> olderNotations;    // "/mnuIRkoster" 2, "/mnuIRmuliken" 1, "/mnuIRuser" 3, "/mnuIRcqn" 4 in that order
    Int16 eunit = 1;                      // 1 cm^-1 .. 4 mRy
    Int16 ptgp = -1;                      // group number; -1 when "/ptgp=" is absent
    Int16 spinmmin = -1;                  // -1 when "/spinmmin=" is absent
    // Correlation crystal field.
    Int16 ccfType = 0;                    // ccftypeCombo index: 0 none, 1 SCCF, 2 LCCF, 3 OCCF-g(K)10A, 4 OCCF-g(K)10B
    bool ccfWordPresent = false;          // "/ccf" in the option line
    std::string sccfText;                 // ratios for ranks 2, 4, 6
    std::vector<CcfRowText> ccf;          // rows in the order of cf (may be fewer)
};

// The combo texts of the correlation types, by index.
extern const std::array<const char*, 5> kCcfTypeTexts;

// How a read ended.
enum class ParReadStatus { Complete, Refused, Failed, Cancelled };

struct ParReadResult {
    ParReadStatus status = ParReadStatus::Complete;
    std::string error;   // description of the failure (empty for a refusal or a cancel)
};

// The ion line "ion {features}": the ion is the text before "{" (trailing blanks removed),
// the features the text between "{" and the first "}" after it (to the end of the line when
// none closes them), and the rest the text after that "}" exactly as it stands ("Nd3+:LaF3
// {C2 site} 1989 set" has the features "C2 site" and the rest " 1989 set"). The braces are
// optional: a line without "{" is all ion. The calculation takes the whole line as the
// system's title either way.
struct IonLine {
    std::string ion, features, rest;
    bool featuresRead = false;   // "{...}" with a text inside
};
IonLine splitIonLine(const std::string& line);

// True when a line (as a field: up to a comma) has the shape of a crystal-field row: two words
// at least, none an option word ("/..."): a row whose k is no number is refused for its word.
// The option line, a line of one word and the end of the file do not.
bool isCfRowLine(const std::string& line);
// The refusal of a crystal-field count that the rows after it do not match: `countLine`
// (from 1) declares `declared`, `held` rows follow.
std::string cfCountMismatch(int countLine, int declared, int held);

// One value word of a parameter file as both readers of the file (the input window and the
// calculation) judge it: one number in the program's number syntax, optionally followed by its
// uncertainty in parentheses ("640(5)"); where `ratioOf` names a parameter ("M0", "P2"), also a
// multiple of it ("0.56M0", any letter case).
struct ParValue {
    bool ok = false;
    double value = 0.0;        // the number (the factor of a multiple)
    double uncertainty = 0.0;  // the number in parentheses; 0 without one
    bool multiple = false;     // the value is `value` times the parameter `ratioOf`
    std::string problem;       // why the word is refused, e.g. "\"12abc\" is not a number"
};
ParValue readParValue(const std::string& word, const char* ratioOf = nullptr);
// The parameter an other free-ion parameter may be given as a multiple of: "M0" for M2 and
// M4, "P2" for P4 and P6 (any letter case of the name); nullptr for every other name.
const char* parRatioBase(const std::string& name);
// A whole-number field of a parameter file (a count, a code, an option's number): the value, or
// why it is refused (not one number; not whole, unless `rounded`, where it is rounded to the
// nearest whole number, a half to the even one; beyond -32768 to 32767).
struct ParWhole {
    bool ok = false;
    long long value = 0;
    std::string problem;
};
ParWhole readParWhole(const std::string& field, bool rounded = false);
// The refusal of a parameter file that ends before its parameter set is whole, the same in both
// readers: "<file name> ends after line <n>, where <what> belongs: ..." (a file of its title line
// only, or of blank lines).
std::string parEndsEarly(const std::string& file, int lastLine, const std::string& what);

// The forms of the item lines of a parameter file, the same in both readers (the words after
// the forms' last are refused; no line of the format carries a remark):
// a free-ion line (the five major ones and the other ones): a name and one value; a line of the
// value alone gives the parameter at its place ("640(5)" and "0.56M0" are one value each);
inline constexpr const char* kFreeIonLineForm = "[name] value";
// a crystal-field line and a correlation line: k, q, the real part and, for a complex crystal
// field, the imaginary part;
inline constexpr const char* kCfLineForm = "k q re [im]";
// the correlation tag line of a known type ("ck", "dk", "g(K)10A", "g(K)10B"): the tag and the
// ratios of ranks 2, 4 and 6.
inline constexpr const char* kCcfTagLineForm = "tag [ratio2] [ratio4] [ratio6]";
// Why `line` does not hold `form` ("" when it does): the first word too many or the word
// missing, for parFieldRefusal.
std::string parLineProblem(const std::string& line, const char* form);

// Why the words `words[at]` (a sign alone) and `words[at + 1]` are refused, as both readers and the
// input window's typed cells say it: "\"+ 5\" is not a number: a blank parts the sign \"+\" from
// its digits \"5\"".
std::string parSignApartProblem(const std::vector<std::string>& words, int at);

// The refusal of a parameter file for one of its fields, the same in both readers:
// "<file name>, line <n>, <field>: <problem>".
std::string parFieldRefusal(const std::string& file, long long line, const std::string& field,
                            const std::string& problem);

// Reads a parameter file from its text (CR LF or LF line ends). The refusal of the
// d-shell package's files and the two correlation questions go through platform::msgBox;
// the error description of a failure is returned (the caller shows it). `file` names the
// file in the refusal of a field.
ParReadResult readParameterText(const std::string& text, ParameterSet& out,
                                const std::string& file = "the parameter file");
// The same from a file; a file that cannot be opened is a failure.
ParReadResult readParameterFile(const std::string& path, ParameterSet& out);

// Why a set cannot be written without corrupting the file on reading (quotes inside
// the quoted texts, commas in any other line), as one message; empty when it can.
std::string checkWritable(const ParameterSet& ps);

// The file text of a set (version #2, CR LF line ends). The minor values are written
// as given (the window fills the defaults of empty cells first).
std::string writeParameterText(const ParameterSet& ps);

// Writes the text to a temporary file beside `path` and renames it over `path`;
// on failure the old file stays and the error is returned (empty on success).
std::string writeFileAtomically(const std::string& path, const std::string& text);

// Default texts the writer puts into empty minor value cells (row 1..15).
std::string minorSaveDefault(int row);

// The name a one-item line of the other free-ion parameters stands for: the parameter at
// that row's position (row 1..15: "Alpha " .. "P6 "; beyond them "").
std::string minorPositionName(int row);
// The label of major free-ion line j (0..4) for electrostatic type `esType` (0..2), as the
// window shows it when the line carries no label.
std::string majorLabelDefault(int esType, int j);

// Removes every blank of a text.
std::string removeBlanks(const std::string& s);

// Plain integer text of a number after text: a blank (or "-"), digits, a blank.
std::string countText(long n);
// A label followed by blanks up to the next print zone (columns of 14) and the value.
std::string labelledLine(const std::string& label, const std::string& value);

}  // namespace input

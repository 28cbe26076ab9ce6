// parread.h - the one reader of the parameter file (.par): every line read once, the item lines
// through the line rule and their number words through the number rule, into the parameter set
// that the input window's Load and the calculation both take.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "input/model/parfile.h"

namespace input {

// One line of a parameter file as the reader took it.
struct ParLine {
    int no = 0;                      // the line's number, from 1; 0: the file does not hold it
    std::string raw;                 // the line as the file holds it
    std::string text;                // a field line: its field; a line of numbers: the line without its outer
                                     // blanks; an item line: as it stands
    std::vector<std::string> words;  // an item line: one word per name of its form ("" for one left out)
    bool read() const { return no > 0; }
};

// A free-ion line "[name] value": the name ("" when the line holds the value alone) and the value.
struct ParFreeIonLine {
    ParLine line;
    std::string name;
    ParValue value;
};

// A crystal-field or correlation line "k q re [im]".
struct ParRowLine {
    ParLine line;
    long long k = 0, q = 0;
    ParValue re, im;
    bool hasIm = false;
    const std::string& kWord() const { return line.words[0]; }
    const std::string& qWord() const { return line.words[1]; }
};

// Where the reading stopped before the end of the parameter set.
enum class ParStop {
    None,          // the whole set was read
    Refused,       // a line refused in the words both readers use (`refusal`)
    Ended,         // the file ended where `part` belongs (`refusal` names the file when the part has a name)
    CountUnusable, // the count of `part` is no whole number from 0 to 32767 (each reader words it)
    ShortRow,      // a correlation line of fewer than two words (each reader words it)
};

// The parts of a parameter file in their order.
enum class ParPart { Header, Ion, Reference, EsType, Major, Electrons, Fold, MinorCount, Minor, CfCount, Cf, Option,
                     Tag, CcfCount, Ccf, End };

// How the reader takes blank lines, the one way the two readers read the lines apart: the input
// window takes every line at its place (a blank line where a field belongs is that field, and the
// file ends after its last line); the calculation passes over the blank lines before a field line
// (the header, ion and reference lines, the counted and plain lines and the option line), and the
// file ends for it where nothing but blank lines is left.
enum class ParBlankLines { AtTheirPlace, PassedOver };

// A parameter file as read: the lines of its parts, as far as the reading went.
struct ParFileRead {
    ParStop stop = ParStop::None;
    ParPart stopPart = ParPart::End;
    int stopIndex = 0;        // the line of the part (0-based) where the reading stopped
    ParLine stopLine;         // that line, when the file holds it
    std::string refusal;      // the words of a refusal (ParStop::Refused, ParStop::Ended)
    bool refusedWord = false; // ParStop::Refused: the line holds its form, and one of its words is refused
    ParLine lastRead;         // the last line taken before the stop (or at the end)

    int version = 1;
    ParLine header;           // version #2 only
    ParLine ion, reference;
    ParLine esType, electrons, fold;   // the text after the first "=" is the number
    std::array<ParFreeIonLine, 5> major;
    ParLine minorCount;
    std::vector<ParFreeIonLine> minor;
    ParLine cfCount;          // not read: the file ends after the other free-ion lines
    std::vector<ParRowLine> cf;
    ParLine option;           // not read: the file ends after the crystal-field lines
    ParLine tag;              // read when the option line holds "/ccf"
    std::string tagWord;      // its first word
    bool tagKnown = false;    // "ck", "dk", "g(K)10A" or "g(K)10B"
    std::array<ParValue, 3> ratios;  // the ratios of ranks 2, 4 and 6 of a known tag
    ParLine ccfCount;
    std::vector<ParRowLine> ccf;

    // True when the part (line `index` of it) was read whole.
    bool holds(ParPart part, int index = 0) const {
        return stop == ParStop::None || part < stopPart || (part == stopPart && index < stopIndex);
    }
    // True when the reading stopped at the part (line `index` of it).
    bool stoppedAt(ParPart part, int index = 0) const {
        return stop != ParStop::None && part == stopPart && index == stopIndex;
    }
};

// The text after the first "=" of a counted or plain line (the whole text when there is none).
std::string parNumberText(const std::string& line);

// Reads the lines of a parameter file (its text as core::plainText gives it) into the set. `file`
// names the file in the refusals.
ParFileRead readParameterLines(const std::string& text, const std::string& file, ParBlankLines blanks);

}  // namespace input

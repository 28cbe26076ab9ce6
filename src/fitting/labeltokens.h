// labeltokens.h - observed state labels read as whole tokens, and the label texts of a
// calculated state that the status checks and the matching compare with them.
//
// An observed label is free text: multiplet parts (term and J, a half-integer J written
// as 2J followed by "/2", e.g. 4I15/2 or 2H(2)11/2; the term in either case, 4i15/2),
// representation names as words or between "[" and "]", for an odd count also directly after
// the "/2" (4I15/2G6); "?" anywhere marks it uncertain. A multiplet part whose J stands apart
// ("4I 9/2") counts too. A word outside these forms that cannot be a representation's name
// (it begins in lower case or with punctuation: "weak", "(sh)") is passed over; a label of
// such words alone counts as an empty one. A term without a J ("4I") says nothing of J.
// Comparisons are by whole token: J 1 does not agree with "5I8 A1", nor 2J = 5 with 4I15/2.
#pragma once

#include <string>
#include <vector>

namespace fitting {

struct LabelTokens {
    bool uncertain = false;          // "?" somewhere, nothing but blanks, or no word placed
    bool empty = true;               // no visible character
    // Too weak to hold two rows in their order: uncertain, or fewer than two characters other
    // than blanks.
    bool weak = true;
    std::vector<std::string> terms;  // multiplicity digit and orbital letter in upper case ("4I")
    // The terms with the number that tells terms of one name apart where the label gives it
    // ("2H2" of "2H(2)11/2", "2H2 11/2" and "(2)2H11/2"; "4I" of "4I15/2").
    std::vector<std::string> termNames;
    std::vector<std::string> js;     // J texts as written before "/2" or at the end ("15", "8")
    std::vector<std::string> irs;    // representation names (words, bracket contents, after "/2")

    bool hasTerm(const std::string& t) const;
    bool hasTermName(const std::string& t) const;
    bool hasJ(const std::string& j) const;
    bool hasIR(const std::string& ir) const;
    // A term named without any J: the label cannot disagree with a state's J.
    bool termWithoutJ() const;
};

// Reads an observed label.
LabelTokens tokeniseLabel(const std::string& label);

// The primed form of a representation name for even electron counts: each "1" becomes
// "'" (unless the whole result is "'"), then each "2" becomes "''" (unless the whole
// result is "''"): A1 -> A', E2 -> E''.
std::string primedForm(const std::string& ir);

// What one check concludes for a row.
enum class LabelAgreement { Agrees, Alternative, Disagrees };

// Term check: the label names `term` (agrees; an empty term always agrees), else the
// alternative `alt` (empty: the state has no alternative component).
LabelAgreement checkTerm(const LabelTokens& t, const std::string& term, const std::string& alt);
// J check (J texts as the J column writes them: 2J for odd counts); a label naming a term
// but no J agrees.
LabelAgreement checkJ(const LabelTokens& t, const std::string& j, const std::string& alt);
// IR check: the name itself, or (even counts) its primed form; an empty name agrees.
bool irAgrees(const LabelTokens& t, const std::string& ir, bool evenCount);
// The label writes one prime more than the primed form of `ir` (even counts).
bool irPrimeTooMany(const LabelTokens& t, const std::string& ir);

// Label texts of a calculated state for the matching: first and second components.
struct StateLabelTexts {
    std::string sl1, sl2;   // first two characters of the term labels
    std::string j1, j2;     // 2J (odd counts) or J texts
    std::string ir, irp;    // representation without blanks, and its primed form
};

// Label penalty of a state for a row (0 when the label is void): wSL, wJ, wIR are the
// weights of the three checks (0 for a check that is switched off).
double labelPenalty(const LabelTokens& row, const StateLabelTexts& st, bool evenCount, double wSL,
                    double wJ, double wIR);

}  // namespace fitting

// magneticconversion.h - the intra-atomic magnetic parameters a1..a11, ac as linear combinations
// ai = sum_k C(i,k) x(k) of x = (M0, M2, M4, P2, P4, P6), from the installed table RME/mkpk2ai.txt:
// weighted least-squares fits ai -> Mk/Pk (optionally with fixed ratios), Mk/Pk -> ai with errors.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxnumbers.h"
#include "core/errors.h"

namespace input {

// The install file of the coefficients, inside RME/ beside the program.
inline constexpr const char* kMagneticCoefficientFile = "mkpk2ai.txt";
// Title of every failure box of the two magnetic-parameter commands.
inline constexpr const char* kMagneticErrorTitle = "Error in Mk and Pk to ai conversion";
// Title of the value dialogs and the adoption boxes.
inline constexpr const char* kMagneticTitle = "Intra-atomic magnetic parameters";

// A failure of one run of a conversion: bad table, too few typed values, singular fit.
class MagneticConversionError : public ComputationAborted {
public:
    explicit MagneticConversionError(const std::string& what) : ComputationAborted(what) {}
};

// The coefficient table: C(1..12, 1..6), row i the ai in the order a1..a11, ac; column k
// the coefficient of M0, M2, M4, P2, P4, P6. labels(1..12): "a" + name in three characters.
struct MagneticCoefficients {
    DMatrix C;
    StrArray labels;
    std::string path;
};

// <program folder>/RME/mkpk2ai.txt (found without regard to letter case).
std::string magneticCoefficientPath();
// "a" followed by the name, cut after the third character or padded with blanks to three.
std::string magneticLabel(const std::string& name);
// Reads the table at `path`: line 1 a header, lines 2..13 the twelve rows (name, then up to six
// coefficients in strict number syntax; missing ones are 0). On failure returns false, leaves
// `table` unchanged and puts into `error` which file and which line is at fault.
bool readMagneticCoefficients(const std::string& path, MagneticCoefficients& table, std::string& error);
// The table as both commands find it: the installed file, or, when it does not exist, the
// file named in answer to the input dialog. False with `error` naming the missing install file.
bool loadMagneticCoefficients(MagneticCoefficients& table, std::string& error);

// The numbers of an answer to `box`, one per word of its form, the whole answer read by the box's
// rule (core::readBox). Throws MagneticConversionError naming `what` when it holds fewer words
// ("12 values of ai are needed, 5 given."), and with the box's words for a word that is no
// number, a number past a parameter's range or a word too many.
DArray answerValues(const core::NumberBox& box, const std::string& answer, const std::string& what);
// b(1..12) from the answer to "Give values of ai ".
DArray aiValuesFromAnswer(const std::string& answer);
// W(1..12, 1..12), diagonal: 1 for an empty answer; else 1/s^2 for every ai whose s (word i)
// is not 0, and 0 (no part in the fit) for the others.
DMatrix aiWeightsFromAnswer(const std::string& answer);

// One fit's result. x(1..6) M0..P6; sigma(1..6) their uncertainties as plain number texts;
// fitted(1..12) = C x; errors(1..12) the uncertainties of the fitted ai, sqrt(sum_k
// (C(i,k) sigma(k))^2) rounded as "###.###" shows them.
struct MagneticFit {
    DArray x;
    StrArray sigma;
    DArray fitted;
    DArray errors;
};

// Weighted least squares to all twelve ai: x = (C^T W C)^-1 C^T W b, sigma(k) = sqrt|V(k,k)|.
MagneticFit fitMkPkToAllAi(const DMatrix& C, const DArray& b, const DMatrix& W);

// Fixed ratios of one block (Mk: r(1..3), Pk: r(4..6)). A block whose first ratio is 0 is free.
// Reads an answer of the ratio question into r(first..first+2) as word k / word 1, so that
// r(first) = 1. Returns false and leaves r as it was for an answer whose first word is 0 or no
// number: such an answer is refused. Throws (answerValues) when there are fewer or more than
// three words or a later word is no number. An empty answer sets the three ratios to 0 and returns true.
bool ratiosFromAnswer(const std::string& answer, DArray& r, long first, const std::string& block);

// Weighted least squares to a5..a11, ac (rows 5..12) with the blocks whose r(1) / r(4) is not
// 0 scaled as one parameter: x(k) = r(k) y, sigma(k) = |r(k)| sigma_y.
MagneticFit fitMkPkToA5Ac(const DMatrix& C, const DArray& b, const DMatrix& W, const DArray& r);

// The report lines and texts of the ai -> Mk/Pk command.
// Six lines "formatField(x, "###0.##", 1)" followed by sigma in "  (##0.###)".
std::vector<std::string> fittedParameterLines(const MagneticFit& fit);
// Twelve lines: label, tab, given ai, tab, fitted ai "(" plain error ")".
std::vector<std::string> fittedAiLines(const StrArray& labels, const DArray& b, const MagneticFit& fit);
// The text of the adoption box: lead, CR, " x1 x2 .. x6", CR, the question.
std::string adoptionMessage(const std::string& lead, const MagneticFit& fit);
// The cell text of parameter k on adoption: formatField(x, "###.##", 0) + "(sigma)".
std::string adoptedCellText(const MagneticFit& fit, long k);
// The Log Book line of three ratios r(first..first+2): each two blanks and "#0.####" with sign room.
std::string ratioLine(const DArray& r, long first);

// The Mk/Pk -> ai command.
// From the six cell texts of the minor table (rows 10..15): the values x(1..6) and the texts
// T(1..6); "0.56M0" in rows 11, 12 (and "0.5P2" in rows 14, 15) is that multiple of row 10 (13),
// value and uncertainty. A text that begins with "M0" ("P2") counts as its own value (0).
void presentMagneticValues(const StrArray& cells, DArray& x, StrArray& T);
// "x1 x2 .. x6 ": each plain number text followed by one blank.
std::string presentValueList(const DArray& x);
// From the answer "Give new parameter values": x(1..6) and T(1..6) word by word; throws when
// fewer than six words are given.
void typedMagneticValues(const std::string& answer, DArray& x, StrArray& T);
// ai(1..12) = sum_k C(i,k) v(k) as "###.##" with sign room, and "(" error "##.###" ")" when
// the propagated uncertainty is not 0.
StrArray magneticAiTexts(const DMatrix& C, const StrArray& T);

}  // namespace input

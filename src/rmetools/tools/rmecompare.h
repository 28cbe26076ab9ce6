// rmecompare.h - the checks of the reduced-matrix-element tables: against an outside reference set
// (one text file per electron count in the folder's "crossnewfn" sub-folder), against the tables of
// the complementary configuration, and of own free-ion energies against a reference energy list;
// and the line-end conversion of a reference file.
#pragma once

#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/arrays.h"

namespace rmetools {

// Reference-set comparisons; each ends with a verdict line unless it stopped (false).
bool compareMkPkRef(Int16 N);
bool compareTiRef(Int16 N);
bool compareFkRef(CalcRun& crun, Int16 N);
bool compareUkV11Ref(CalcRun& crun, Int16 N);

// Complement checks: number of mismatches in the Log Book.
bool checkFkComplement(const std::string& letter, Int16 N);
bool checkTicComplement(const std::string& letter, Int16 N);

// Own energy file against a reference energy list; the output goes to the data folder "ruv".
bool compareEnergiesRef(std::string own, std::string reference);

// Line-end conversion of a reference file (LF-only input -> CR ends, CR LF or CR input ->
// lines with trailing blanks removed, two blanks and LF). Every line is converted. A folder as
// input or output, or an output that names the input (letter case and "\" aside, or the same
// file through a link), is refused naming it; nothing is written.
bool convertLineEnds(const std::string& in, const std::string& out);

// Helpers of the reference reader.
std::string normaliseReferenceLine(const std::string& line);
bool decodeElementCode(const std::string& code, long& op, long& bra, long& ket);
// Bra and ket numbers of a U(K) or V(1K) reference line from its words 1 and 2, the previous
// line's word 1 and the own term labels (1-based numbers; bra and ket start at 0 per section).
void findBraKetTerms(const std::string& word1, const std::string& word2, const std::string& previousWord1,
                     const std::vector<std::string>& termLabels, long& bra, long& ket);

}  // namespace rmetools

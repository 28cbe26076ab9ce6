// realcf_checks.h - the checks both calculation programs make on what they read before they
// compute: whole-number fields, crystal-field rows the MJ blocks can hold, finite parameters and
// Hamiltonian elements, and tables of reduced matrix elements that fit the state list.
// A failed check shows its message once and ends the run (RunEnded): nothing is computed on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "core/arrays.h"

namespace runcheck {

// Shows `text` (exclamation icon, title "Error in input parameters") and ends the run.
[[noreturn]] void refuse(const std::string& text);

// True when the word is wholly a decimal number, optionally followed by its uncertainty in
// parentheses ("1400", "-2.5e3", "885.3(12)"); "5-", "0x10", "1,5", "nan" are not.
bool isNumberWord(const std::string& word);

// The whole number a text holds (blanks around it allowed; "3" or "3.0"), within 16 bits;
// nothing when the text is not wholly such a number ("3.5", "5-", "0x10", "").
std::optional<int> wholeNumber(const std::string& text);

// Whole number of the text after "=" of `line` (the whole line when it has no "="); refuses
// naming the file, the line (`lineNo`), the field `what` and the word when it is not one or lies
// outside lo..hi, as the input window's reader does.
int wholeCountOf(const std::string& line, const std::string& what, int lo, int hi, const std::string& file,
                 long long lineNo);

// A crystal-field row (k, q as words, its real and imaginary values): k and q whole, k a rank
// of the shell's operators (2, 4, 6), |q| <= k, and a non-zero row with q a multiple of `fold`.
// Refuses naming the file, the line (`lineNo`), the parameter (B<k><q> as the words read) and
// the fold. Returns k and q.
std::pair<int, int> checkCFRow(const std::string& file, long long lineNo, const std::string& kWord,
                               const std::string& qWord, double re, double im, int fold);

// Refuses a parameter value that is not finite, naming the parameter.
void checkFinite(double value, const std::string& name);

// After the free-ion operators between LS terms and the Hamiltonian between J-multiplets are
// built: an element that is not finite or too large for the eigen-solvers (above 1e140) ends the run, naming the free-ion parameter of largest contribution.
void checkFreeIonHamiltonian(CalcRun& crun, const RealCFRun& run);

// After a crystal-field block is built: such an element (rows and columns 1..n of H, both
// halves of a complex block) ends the run, naming the crystal-field parameter of largest size.
void checkBlock(const CalcRun& crun, const DMatrix& H, const std::string& what);

// Tables of reduced matrix elements. `kind` is the table's name ("rmu2.val", "rmf4.val",
// "rmtic.val", ...); `rowItems` the numbers per row after i, j (1, 6, 3 or 6). The rows are
// checked against the state list LSterms(1..nTerms) of the configuration of `nElec` electrons:
// a title line; every row complete; i, j whole and within the terms (rows beyond the terms are
// allowed when a minimum spin multiplicity truncates the list); a non-empty table where the
// operator does not vanish on the configuration and its parameters are `used` (not all zero); and the sum rules of the unit tensors
// (U(k): sum (2S+1)|<SL||U(k)||S'L'>|^2 = 2 C(12, N-1); V(11): sum |<..||V(11)||..>|^2 =
// 3/2 C(12, N-1)) and the barycentre of the electrostatic operators (sum (2S+1)(2L+1) f_k =
// -C(12, N-2) <f||C(k)||f>^2). Refuses, naming the table and the fault.
struct TableRow {
    int i, j;
    std::vector<double> v;
};
std::vector<TableRow> readCheckedTable(CalcRun& crun, const std::string& path, const std::string& kind, int rowItems, int nElec,
                                       bool used = true);

// The file against the manifest of its folder (the sizes and hashes of the tables as they were
// written): a file whose size or content differs, or a folder in its place, ends the run naming
// it; a file the manifest does not list is read with a Log Book line saying that it is
// unchecked, and a folder whose manifest is missing, empty or holds no entries is said so once
// in a message. Said once while the file and the manifest keep their stamps. The readers call it
// when they read a file from the folder; `what` names the kind of file in the messages.
void checkTableManifest(const std::string& path, const std::string& what = "table of reduced matrix elements");
// Ends the run when a folder stands where the file `path` should be, naming it as a folder.
void refuseFolderInPlace(const std::string& path, const std::string& what = "table of reduced matrix elements");

// The same checks on a table read into an LS matrix by the unit-tensor reader (i <= j rows,
// values m(i, j)); `path` names the table.
void checkUnitTensorTable(CalcRun& crun, const std::string& path, const std::string& kind, int nElec);

}  // namespace runcheck

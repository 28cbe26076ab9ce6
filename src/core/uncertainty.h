// uncertainty.h - texts of values with uncertainties, "1234.56(0.75)": the
// uncertainty is absolute, in the value's units, and a zero one is not written.
// Scaling and linear transformation propagate independent uncertainties in quadrature.
#pragma once

#include <cstdint>
#include <string>

#include "core/arrays.h"
#include "core/textformat.h"

// "(" + the uncertainty's magnitude in formatField(template, no sign room), leading
// blanks removed, + ")"; the empty text for a zero or non-numeric uncertainty.
std::string formatUncertainty(const NumText& uncertainty, const std::string& tmpl);

// The text between the first "(" and the first ")" of a value-with-uncertainty text.
std::string uncertaintyPart(const std::string& text);

// True when the value part (before a "(" after the first character) is numeric.
bool isNumericValue(const std::string& text);

// The ceiling of x as a 32-bit integer.
std::int32_t roundUp(double x);

// The text of the negated value; the uncertainty part is carried along.
std::string negateText(const std::string& text);

// The value read from a value-with-uncertainty text (its leading number).
double valuePart(const std::string& text);
// The uncertainty read from such a text (the number after the first "("; 0 without one).
double uncertaintyValue(const std::string& text);

// Scale a value-with-uncertainty text by `factor`. Mode 1: the scaled value,
// mode 2: the scaled uncertainty (|factor| times), each rounded to what its
// formatField shows, as its plain text; mode 3: "value(uncertainty)" text;
// any other mode: the empty text.
std::string scaleValueErr(const std::string& text, double factor, Int16 mode,
                          const std::string& valueTmpl, const std::string& errTmpl);
// Modes 1 and 2 as a number (0 for any other mode).
double scaleValueErrNumber(const std::string& text, double factor, Int16 mode,
                           const std::string& valueTmpl, const std::string& errTmpl);

// out(i) = sum_j M(i, j) in(j) with uncertainties sqrt(sum_j (M(i, j) s(j))^2),
// i = 1..rows(M), j = 1..cols(M). Mode 3 writes "value(uncertainty)" texts, modes
// 1 and 2 the value or the uncertainty alone (as plain number text). Nothing is
// done when `out` ends below row n or `in` above column m.
void transformWithErrors(StrArray& out, const StrArray& in, const DMatrix& M, Int16 mode,
                         const std::string& valueTmpl, const std::string& errTmpl);
// Modes 1 and 2 with numeric results.
void transformWithErrors(DArray& out, const StrArray& in, const DMatrix& M, Int16 mode,
                         const std::string& valueTmpl, const std::string& errTmpl);

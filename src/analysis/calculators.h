// calculators.h - the interactive angular-momentum calculators: each asks for a list of
// numbers in an input box, writes one result (or one table) to the Log Book and offers the
// entry again, until the box is left empty or cancelled. Any window can call them.
#pragma once

#include <string>

namespace analysis {

void calc3jDialog();
void calc6jDialog();
void calc9jDialog();
void calcRMEckDialog();       // <l||C(k)||l'>
void rotationMatrixDialog();  // the table d(J)mm'(beta)

// Reads one word of an entry: a number, or an integer over 2 written "n/2" (half-integers).
// 0 the value, 1 a word to re-prompt; a word whose part before "/" is no number throws.
int readAngularWord(const std::string& word, bool allowHalf, float& value);

}  // namespace analysis

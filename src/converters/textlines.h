// textlines.h - the text of a file or a text box as lines (CR, LF or CR LF ends), and the
// "Still continue?" question of the converters' error boxes.
#pragma once

#include <string>
#include <vector>

namespace converters {

// The lines of a text; a final line end gives no empty last line.
std::vector<std::string> splitTextLines(const std::string& text);

// A box with the failure's description, a line break and "Still continue?" (Yes, No,
// Cancel) under `title`; true for Yes.
bool askStillContinue(const std::string& description, const std::string& title);

// Strict conversion of a word to a number (blanks around it allowed); throws
// std::invalid_argument naming the word otherwise.
double strictNumber(const std::string& word);
long strictInteger(const std::string& word);

}  // namespace converters

// textformat.h - line splitting and fixed-column number formatting: the text
// helpers of every file reader and table writer. Lists are 1-based StrArrays;
// numbers are written with "." as the decimal point whatever the locale.
#pragma once

#include <string>

#include "core/arrays.h"
#include "platform/vbtext.h"

using vb::NumText;

// Words of a line, split at runs of blanks and tabs. A line with at most one
// visible character gives one element holding the line unchanged.
StrArray splitWords(const std::string& line);
void splitWords(const std::string& line, StrArray& words);

// The twin of splitWords: the same words for a line of two or more visible
// characters; one visible character gives that character alone, and a line
// without visible characters one empty element.
StrArray splitLine(const std::string& line);
void splitLine(const std::string& line, StrArray& words);
inline void splitlineitems(const std::string& line, StrArray& words) { splitLine(line, words); }
inline StrArray splitlineitems(const std::string& line) { return splitLine(line); }

// Fields of a line separated by tabs, commas and NUL characters, double quotes
// turned into blanks. Returns false (and leaves `fields` as it was) for a line
// that is empty after trimming.
bool splitFields(const std::string& line, StrArray& fields);
// The same, returning the list (empty on failure).
StrArray splitFields(const std::string& line);

// A number (or a numeric text) in a field as wide as the template; a template
// with "." gives a decimal field whose decimals follow the magnitude. signRoom > 0
// puts a blank before a non-negative number. Non-numeric values come back as their text.
std::string formatField(const NumText& value, const std::string& tmpl, Int16 signRoom);

// Decimals chosen by magnitude for a field of the template's width, aligned by formatAligned.
std::string formatAuto(const NumText& value, const std::string& tmpl);

// The value in the display pattern, its point in the pattern's column;
// "0.###E+0" when it does not fit.
std::string formatAligned(const NumText& value, const std::string& pattern);
// As formatAligned, with "0.0000E-0#" as exponent form, also for magnitudes
// below 0.001 (not 0) or above 10000.
std::string formatAlignedE(const NumText& value, const std::string& pattern);

// The value's text with its first "." moved to `pointColumn` (when > 0) and
// padded to |width|: blanks after it for width > 0, in front for width <= 0.
std::string padField(const NumText& value, Int16 width, Int16 pointColumn);

// A label aligned on `column` by its point (when before its "("), its "(", or its end.
std::string padLabel(const std::string& label, Int16 column);

// The text between the first "(" (the first character when there is none) and
// the next ")" (the last character when there is none).
std::string textInParens(const std::string& text);

// The text without a leading "+" or "-" (a text of one character stays).
std::string stripSign(const std::string& text);

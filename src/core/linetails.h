// linetails.h - the rest of a number split across a line end: where a file's form puts a line
// of its own after a line, a later line that begins with a number and holds no word of that
// form is the tail of the line's last number, whatever blank lines stand between.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The tail found after a line: the line that holds it (counted from 0 in the list given) and its
// first word, as a refusal names them.
struct LineTail {
    bool found = false;
    std::size_t line = 0;
    std::string word;
};

// Whether a line holds no word (nothing but blanks, tabs and line-end characters): a blank line
// stands between a number's head and its tail as an empty line end does (LF LF, LF CR, CR CR).
bool isBlankLine(std::string_view line);

// The tail after `lines[after]`: the next line that is not blank, when it begins with a digit, a
// sign or a point and holds none of `forms` (the words a line that may follow holds, e.g.
// "X=" or "NPT="). Past blank lines the line is a tail only when it holds that one word (a part
// of the file after a blank line may begin with a number). Nothing when the lines end first, or
// when that line is of a form.
LineTail tailAfter(const std::vector<std::string>& lines, std::size_t after, std::initializer_list<const char*> forms);

// The same for a line whose form puts the line of `forms` next, blank lines or not (a WIEN2k
// structure's MULT= line, whose next line is a position line or the name line): the next line
// that is not blank, when it begins with a digit, a sign or a point and holds none of `forms`,
// is the tail whatever further words it holds ("MULT= 64", a blank line, "0   ISPLIT= 8").
LineTail tailBeforeForm(const std::vector<std::string>& lines, std::size_t after,
                        std::initializer_list<const char*> forms);

// The same over a text not yet cut into lines: the tail after the line that ends at `lineEnd`
// (the index of its CR or LF in `text`), with `line` counted from the text's position `lineEnd`
// on (0: the line after the one that ends there).
LineTail tailAfterLineEnd(std::string_view text, std::size_t lineEnd, std::initializer_list<const char*> forms);

}  // namespace core

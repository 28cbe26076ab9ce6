// linetails.cpp - the rest of a number split across a line end.
#include "core/linetails.h"

#include <algorithm>

namespace core {

namespace {
constexpr const char* kBlanks = " \t\r\n";

// The tail of `line` (not blank): its first word, when the line begins with a number character
// and holds none of the forms.
// Past a blank line the tail is the line's one word: a later part of a file (a table of numbers
// after a blank line) is no tail.
LineTail tailOf(std::string_view line, std::initializer_list<const char*> forms, bool pastBlank) {
    LineTail t;
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || std::string_view("0123456789+-.").find(line[first]) == std::string_view::npos)
        return t;
    for (const char* f : forms)
        if (line.find(f) != std::string_view::npos) return t;
    const std::size_t end = line.find_first_of(kBlanks, first);
    if (pastBlank && end != std::string_view::npos && line.find_first_not_of(kBlanks, end) != std::string_view::npos) return t;
    t.found = true;
    t.word = std::string(line.substr(first, end == std::string_view::npos ? std::string_view::npos : end - first));
    return t;
}
}  // namespace

bool isBlankLine(std::string_view line) { return line.find_first_not_of(kBlanks) == std::string_view::npos; }

LineTail tailAfter(const std::vector<std::string>& lines, std::size_t after, std::initializer_list<const char*> forms) {
    for (std::size_t i = after + 1; i < lines.size(); ++i) {
        if (isBlankLine(lines[i])) continue;
        LineTail t = tailOf(lines[i], forms, i > after + 1);
        t.line = i;
        return t;
    }
    return {};
}

LineTail tailBeforeForm(const std::vector<std::string>& lines, std::size_t after,
                        std::initializer_list<const char*> forms) {
    for (std::size_t i = after + 1; i < lines.size(); ++i) {
        if (isBlankLine(lines[i])) continue;
        LineTail t = tailOf(lines[i], forms, false);
        t.line = i;
        return t;
    }
    return {};
}

LineTail tailAfterLineEnd(std::string_view text, std::size_t lineEnd, std::initializer_list<const char*> forms) {
    std::size_t p = lineEnd, line = 0;
    while (p < text.size()) {
        // Past one line end (CR LF, CR or LF), then the line it opens.
        p += text.compare(p, 2, "\r\n") == 0 ? 2 : 1;
        const std::size_t e = std::min(text.find_first_of("\r\n", p), text.size());
        const std::string_view l = text.substr(p, e - p);
        if (!isBlankLine(l)) {
            LineTail t = tailOf(l, forms, line > 0);
            t.line = line;
            return t;
        }
        ++line;
        p = e;
    }
    return {};
}

}  // namespace core

// textlines.cpp - line splitting and the converters' error question.
#include "converters/textlines.h"

#include <cmath>
#include <stdexcept>

#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace converters {

std::vector<std::string> splitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = core::startsWithByteOrderMark(text) ? 3 : 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool askStillContinue(const std::string& description, const std::string& title) {
    return platform::msgBox(description + "\r\n" + "Still continue?", platform::Buttons::YesNoCancel,
                            platform::Icon::None, title) == platform::Answer::Yes;
}

double strictNumber(const std::string& word) {
    if (!vb::IsNumeric(word))
        throw std::invalid_argument("Type mismatch: \"" + core::shownExcerpt(word) + "\" is not a number");
    const std::string range = core::numberOutOfRange(word, core::kSingleMax);
    const double v = vb::Val(word);
    if (!range.empty() || !std::isfinite(v) || std::fabs(v) > core::kSingleMax)
        throw std::out_of_range("Overflow: " + (range.empty() ? "\"" + core::shownExcerpt(word) + "\" is not a finite number" : range));
    return v;
}

long strictInteger(const std::string& word) {
    double v = strictNumber(word);
    if (std::fabs(v) > 2147483647.0) throw std::out_of_range("Overflow: \"" + core::shownExcerpt(word) + "\"");
    return static_cast<long>(vb::CLng(v));
}

}  // namespace converters

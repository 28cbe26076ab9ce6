// textlines.cpp - line splitting and the converters' error question.
#include "converters/textlines.h"

#include <cmath>
#include <stdexcept>

#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace converters {

// Gives the converters their lines, their checked numbers and their question whether to go on; a
// refused number leaves as an exception, with no line known yet.
std::vector<std::string> splitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = core::startsWithByteOrderMark(text) ? 3 : 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF is one end, while a lone CR or LF is one by itself: "a\r\n\r\nb" gives "a", ""
            // and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// No and Cancel both give false.
bool askStillContinue(const std::string& description, const std::string& title) {
    return platform::msgBox(description + "\r\n" + "Still continue?", platform::Buttons::YesNoCancel,
                            platform::Icon::None, title) == platform::Answer::Yes;
}

double strictNumber(const std::string& word) {
    const core::NumberField f = core::readNumberField(word, core::kSingleMax);
    if (!f.ok) throw NumberFieldError(f.problem);
    return f.value;
}

long strictInteger(const std::string& word) {
    // The range is checked on the double, before the conversion, so the result fits a 32-bit long
    // too.
    const core::NumberField f = core::readNumberField(word, 2147483647.0);
    if (!f.ok) throw NumberFieldError(f.problem);
    return static_cast<long>(vb::CLng(f.value));
}

}  // namespace converters

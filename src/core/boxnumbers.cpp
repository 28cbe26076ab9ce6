// boxnumbers.cpp - input box answers read by the rule of number fields.
#include "core/boxnumbers.h"

#include "platform/vbtext.h"

namespace core {

std::optional<double> boxNumber(const std::optional<std::string>& answer, double bound) {
    if (!answer) return std::nullopt;
    const NumberField n = readNumberField(*answer, bound);
    if (!n.ok) return std::nullopt;
    return n.value;
}

std::optional<double> boxLeadingNumber(const std::string& answer, double bound) {
    if (!numberOutOfRange(answer, bound).empty()) return std::nullopt;
    return vb::Val(answer);
}

}  // namespace core

// boxnumbers.h - the number of an input box's answer, by the rule of the number fields of files
// and typed cells (core::readNumberField, core::numberOutOfRange), so that a box never takes
// "1e-400" as 0 or "1e400" as an infinity.
#pragma once

#include <optional>
#include <string>

#include "core/inputchecks.h"

namespace core {

// boxNumber, for a box that takes one number and nothing else: the number readNumberField reads
// from the whole answer within `bound`; nothing for a cancel or an answer it refuses (the box then
// does what it does with any answer that is no number).
std::optional<double> boxNumber(const std::optional<std::string>& answer, double bound = kParameterBound);
// boxLeadingNumber, for a box that takes the leading number of its answer and lets words follow
// it (a site "3f", a list "2 4 6"): that number as vb::Val reads it (0 where the answer begins with
// none); nothing when numberOutOfRange refuses it.
std::optional<double> boxLeadingNumber(const std::string& answer, double bound = kParameterBound);

}  // namespace core

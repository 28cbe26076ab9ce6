// showallruv.h - the Log Book listing of every crystal-field parameter of a table with its
// partners: B k,-q = (-1)^q Bkq*, and in cubic symmetry the parameters fixed by B40, B60 (B62).
#pragma once

#include <string>

#include "core/texttable.h"

namespace input {

// The block text (title and lines joined by carriage returns), without the "#" lines.
// group: the point-group number (1..5 cubic; 3 and 5 carry B62); fold 3 selects [111].
std::string showAllRuvText(const TextTable& t, const std::string& ionText, bool complexMode, bool cubicMode,
                           int group, int fold);

}  // namespace input

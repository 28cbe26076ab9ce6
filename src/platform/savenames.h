// savenames.h - names that save dialogs propose and take: a name derived from another file's
// own stem and extension (its folder never changes), and the name a dialog's answer stands for
// under the filter chosen in it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The stem of `name`'s file name (its folder left out) without one of `markers` at its end:
// "nd_eng_set_eng.par" with the markers "_eng", "_par" gives "nd_eng_set".
std::string stemWithoutMarker(const std::string& name, const std::vector<std::string>& markers);

// A name for a file derived from `base`: the folder of `base`, its stem, then `marker`, then
// `extension` (which may be empty). The stem of a parameter file (".par") is kept whole, so
// "er_par.par" gives "er_par_eng"; the stem of another file (a table derived before,
// "nd_eng.xlsx") first loses one of `markers` at its end. Text elsewhere in the stem or in the
// folder stays as it is. An empty `base` gives an empty name.
std::string derivedFileName(const std::string& base, const std::string& marker,
                            const std::vector<std::string>& markers, const std::string& extension);

// Whether `name`'s extension is `extension`, in any letter case (".XLSX" is ".xlsx").
bool hasExtension(const std::string& name, const std::string& extension);

// The file a save dialog's answer `typed` names when the filter with the extension
// `filterExtension` was chosen: a name with an extension of its own is taken as typed; a name
// without one gets the chosen filter's extension. A filter of all files (an empty
// `filterExtension`) takes every name as typed.
std::string nameForChosenFilter(const std::string& typed, const std::string& filterExtension);

}  // namespace platform

// inputwindowlink.h - what the run commands read and do in the input parameters window:
// its caption (the current parameter file), its edit Tag, its save command, its modes. The input
// window defines these (input/cfinputform.cpp), so the run commands and the options window need
// no header of the window's.
#pragma once

#include <string>

namespace inputlink {

// True when the input window exists (it is not created by asking).
bool exists();
// The parameter file named in the caption (created with its start-up file when needed).
std::string currentParameterFile();
// Tag "edit": the tables were changed since the last load or save.
bool hasUnsavedEdits();
// Unsaved tables: asks Yes/No/Cancel; Yes runs the window's save command (save dialog
// proposing the current file). False when the user cancelled (or the save did not happen).
bool saveWhenEdited(const std::string& what = "the run");
// Options > "C&omplex Crystal Field" carries its check mark.
bool complexMode();
// Options > Debugging Settings > "&Truncation of LS basis" carries its check mark.
bool truncationMode();
// The current point group is the free ion (group 33).
bool isFreeIonGroup();
// Shows `group` in the group box, as the site group of a run that completed, without
// rewriting the crystal-field table or holding anything for the next run (the session's run
// holds the group); nothing when the window does not exist.
void showSiteGroup(int group);
// Shows the window (and brings it to the front).
void show();
// Loads `path` into the window's tables; false when the window offers no way to.
bool loadFile(const std::string& path);

}  // namespace inputlink

// installpaths.h - where the input model finds the files installed beside the program
// (RME/ and ruv/ in the program folder).
#pragma once

#include <string>

namespace input {

// The program folder (no trailing separator).
std::string installFolder();
// <program folder>/RME/<name>, the name matched without regard to letter case.
std::string installedRmeFile(const std::string& name);
// <program folder>/ruv/<name>.
std::string installedRuvFile(const std::string& name);

}  // namespace input

// commandline.h - the file named on the command line: the whole text after the program
// name taken as one file name, double quotes removed; and the tests made on that name.
#pragma once

#include <string>

namespace shell {

// Set by main() from the program arguments (joined by blanks), read by the windows.
void setCommandLine(const std::string& text);
// The command line as given.
const std::string& commandLineText();
// The command-line file name: every double quote removed.
std::string commandLineFile();

// True when the lower-cased name contains ".par" (the start-up parameter file).
bool namesParFile(const std::string& name);
// True when the lower-cased name contains one of ".eng", ".gen", ".val", ".lab", ".ruv",
// ".outbkq", ".ev" or ".par" (opened as a document at start-up).
bool namesStartupDocument(const std::string& name);

}  // namespace shell

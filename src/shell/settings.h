// settings.h - the per-user settings store: text values by section and key under the
// application name "Tessalin" (QSettings, INI format in the user's configuration folder).
#pragma once

#include <memory>
#include <string>

class QTemporaryDir;

namespace shell {

// The value of `key` in `section`, or `defaultValue` when missing.
std::string getSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");
void saveSetting(const std::string& section, const std::string& key, const std::string& value);
void deleteSetting(const std::string& section, const std::string& key);

// The folder the user last chose a file in (the home folder at first). Dialogs for files
// the user names propose it, never the program's own folder.
std::string lastUserFolder();
// Remembers the folder of `chosenFile` as the last user folder (not when it lies in the
// program's folder).
void rememberUserFolder(const std::string& chosenFile);
// What a dialog proposes for `path`: the path itself (made absolute), unless it is empty, lies
// in the program's folder (installation files, build tree) or in a folder that does not exist;
// then the last user folder with its name.
std::string proposedUserPath(const std::string& path);

// The application name the store is kept under ("Tessalin").
std::string settingsApplication();
// The file that holds the store (for messages and tests).
std::string settingsFile();

// Tests: redirects the store to a fresh temporary folder for the lifetime of the object,
// so no test reads or writes the user's settings.
class ScopedTestSettings {
public:
    ScopedTestSettings();
    ~ScopedTestSettings();
    std::string folder() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace shell

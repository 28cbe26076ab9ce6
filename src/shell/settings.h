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

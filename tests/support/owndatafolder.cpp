// owndatafolder.cpp - linked into every test program: the user's data folder (the catalogues of
// saved files, cfpfile.log and smdata.log, and the saved Log Book where the last folder is shared)
// is, for the whole program, a folder of its own made by mkdtemp, removed when the program ends.
// So no test adds lines to the catalogues of the person running the tests, and two test programs
// running at once (ctest -j) never share a catalogue. A test that wants another data folder sets
// XDG_DATA_HOME itself and puts this one back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/scratchdir.h"

namespace {

class OwnDataFolder {
public:
    OwnDataFolder() : owner_(::getpid()) {
        try {
            folder_ = testsupport::makeScratchFolder("data");
        } catch (...) {
            return;  // no temporary folder at all: the tests that need one say so themselves
        }
        ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    ~OwnDataFolder() {
        // A child process a test forked ends without taking its parent's folder along.
        if (folder_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    OwnDataFolder(const OwnDataFolder&) = delete;
    OwnDataFolder& operator=(const OwnDataFolder&) = delete;

private:
    pid_t owner_;
    std::filesystem::path folder_;
};

const OwnDataFolder kOwnDataFolder;

}  // namespace

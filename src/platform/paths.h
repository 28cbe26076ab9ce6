// paths.h - where the program's files live: the program folder (RME/, ruv/ and
// help/ beside the executable), case-insensitive names inside it, the writable
// per-user folder, and unique temporary files. Paths use "/" as separator.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder of the running executable (from /proc/self/exe); the environment
// variable TESSALIN_HOME, when set and not empty, overrides it. No trailing "/".
std::string programFolder();

// A file name written with "\" (or "/") separators as on the original platform:
// every "\" read as "/". Nothing else changes (a relative path stays relative).
std::string localPath(const std::string& specPath);

// A path relative to the program folder ("ruv\default.par", "RME\crystalgroups.txt"):
// separators as in localPath, each component found case-insensitively among the
// existing entries; components that do not exist keep their spelling (so the
// result can name a file still to be written). An absolute path is only converted.
std::string programPath(const std::string& specPath);

// The folder RME/ beside the program (also spelled "rme" or any other case).
std::string rmeFolder();
// A name inside RME/ (it may hold sub-folders, "crossnewfn\f5cross"), looked up case-insensitively.
std::string rmePath(const std::string& name);

// A writable folder of the user: $XDG_DATA_HOME/Tessalin, else ~/.local/share/Tessalin of $HOME
// or of the home the user database names (created when missing). With no home at all, the
// temporary folder's Tessalin-<user id> when it is the user's own (privateFolderOfOwn), else ""
// (no data folder): a folder of that name another user made first is never taken.
std::string userDataFolder();

// Makes the folder `folder` (mode 0700) or finds it, and says whether it is one of the user's
// own that nobody else may enter: a folder (not a link), owned by this user, its mode made 0700.
bool privateFolderOfOwn(const std::string& folder);

// Whether a user other than this one may put or plant a file in `folder`: everybody may write
// there (the shared temporary folder, sticky or not), or it is another user's folder. A folder
// that is not there is not shared.
bool sharedFolder(const std::string& folder);

// The folder for a file whose name the program chooses itself (the saved Log Book): `preferred`,
// unless it is a shared folder, where another user could have planted that name first; then
// userDataFolder() ("" when the user has none).
std::string folderForOwnName(const std::string& preferred);

// The catalogue `name` ("cfpfile.log", "smdata.log") of the files the user saved: in
// userDataFolder(), so that it survives a new build or installation of the program ("" when the
// user has no data folder). One line
// is appended: the two fields in double quotes joined by a comma, ended by CR LF. Empty text,
// or the reason the line could not be written.
std::string catalogueLogPath(const std::string& name);
std::string appendCatalogueLine(const std::string& name, const std::string& first, const std::string& second);

// The program folder when the program may write there, else userDataFolder():
// the place of the saved Log Book, logs and temporary "~" files.
std::string writableFolder();

// A new, empty, uniquely named file in the temporary folder, its name beginning
// with `prefix`; the caller removes it after use. Empty text when none can be made.
std::string tempFilePath(const std::string& prefix);

// What identifies the content of a file or folder without reading it: device, inode, size,
// modification and change times (ns). Two equal stamps of one path: the same content, unless
// it was rewritten within the file system's clock step of the first stamp ("settled" tells
// that the change time lies far enough before the moment the stamp was taken).
struct FileStamp {
    unsigned long long dev = 0, ino = 0;
    long long size = -1;
    long long mtimeNs = 0, ctimeNs = 0;
    bool settled = false;
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};
// The stamp of `path` (following links); nothing when it does not exist.
std::optional<FileStamp> fileStamp(const std::string& path);

// True when `path` names an existing regular file / folder.
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

}  // namespace platform

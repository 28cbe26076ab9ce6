// rmetoolio.cpp - the shared file handling of the reduced-matrix-element tools.
#include "rmetools/tools/rmetoolio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "core/logbook.h"
#include "core/prompts.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "rmetools/rmemanifest.h"
#include "rmetools/rmetablefiles.h"
#include "states/termsmultiplets.h"

namespace fs = std::filesystem;

namespace rmetools {

// The user gets the reason in a box under the given title, and the Log Book keeps it with the name
// of the tool. The tools call this from their catch of ToolStopped and then return false.
void reportStop(const std::string& tool, const std::string& title, const std::string& why) {
    platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation, title);
    linePRINT("*** " + tool + " stopped: " + why);
}

// The file name is letter, electron count and suffix run together: "f", 3 and "state.lab" give
// "f3state.lab" in the table folder.
std::string tablePath(const std::string& letter, int N, const std::string& name) {
    return platform::rmePath(letter + std::to_string(N) + name);
}

std::string folderFile(const std::string& name) { return platform::rmePath(name); }

namespace {
std::string ask(const std::string& prompt, const std::string& path, bool plainBox) {
    std::string v = path;
    if (plainBox) {
        auto a = platform::inputBox(prompt, "Tessalin", path);
        // A cancelled box becomes an empty answer and so ends in the same stop as a blank one.
        v = a ? *a : std::string();
    } else {
        inputDialog(prompt, v);
    }
    v = vb::Trim(v);
    if (v.empty()) throw ToolStopped("no file given for " + prompt + path);
    return platform::localPath(v);
}
}  // namespace

namespace {
// Why `path` cannot be read, for the stop report.
std::string cannotOpen(const std::string& path) {
    std::error_code ec;
    // The form with an error code does not throw, so a failing status call still leads to a
    // message below.
    const auto st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return "cannot open " + path + ": No such file or directory";
    if (st.type() == fs::file_type::directory) return "cannot open " + path + ": it is a folder, not a file";
    // Opening the file once more is done for its errno, which gives the system's own reason, such
    // as missing permission.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return "cannot open " + path + ": " + std::strerror(errno);
    return "cannot open " + path;
}

// "cannot write <target>" and the system's reason for `error` (an errno; none for 0).
std::string cannotWrite(const std::string& target, int error) {
    return "cannot write " + target + (error ? ": " + std::string(std::strerror(error)) : std::string());
}
}  // namespace

// Asks only when the proposed file is missing; askInput, by contrast, asks every time. A name from
// the prompt must exist, or the tool stops.
std::string askSource(const std::string& prompt, std::string path, bool plainBox) {
    if (platform::fileExists(path)) return path;
    path = ask(prompt, path, plainBox);
    if (!platform::fileExists(path)) throw ToolStopped(cannotOpen(path));
    return path;
}

std::string askInput(const std::string& prompt, std::string path) {
    path = ask(prompt, path, false);
    if (!platform::fileExists(path)) throw ToolStopped(cannotOpen(path));
    return path;
}

// A new name is taken without a question. When the file exists the user may confirm it or give
// another; the answer is not tested again, so confirming means replacing.
std::string askOutput(const std::string& prompt, std::string path, bool plainBox) {
    if (!platform::fileExists(path)) return path;
    return ask(prompt, path, plainBox);
}

TableOut::TableOut(std::string target, Kind kind) : target_(std::move(target)), kind_(kind) {
    // A name of its own, so that two instances writing one table never share a temporary.
    // Through a link the file it points to is replaced.
    const platform::SaveTarget t = platform::saveTargetFor(target_);
    if (!t.refusal.empty()) throw ToolStopped("cannot write " + target_ + ": " + t.refusal);
    temp_ = platform::createTempBeside(t.file);
    // A constructor that throws does not run its destructor, so the check stands where there is no
    // open temporary to clean up.
    if (!temp_.file) throw ToolStopped("cannot write " + target_ + ": " + temp_.error);
}

// Without a completed commit the temporary is closed and deleted, which is how an exception in a
// tool discards half-written tables. The error code form of remove keeps the destructor from
// throwing.
TableOut::~TableOut() {
    if (temp_.file) std::fclose(temp_.file);
    temp_.file = nullptr;
    if (!done_ && !temp_.path.empty()) {
        std::error_code ec;
        fs::remove(temp_.path, ec);
    }
}

void TableOut::line(const std::string& text) { raw(text + "\r\n"); }
void TableOut::raw(const std::string& text) {
    // After a failed write the rest is ignored and the first error kept; the caller learns of it
    // from commit, not from line or raw.
    if (error_ || text.empty() || !temp_.file) return;  // after commit the table is written
    errno = 0;
    // errno may stay 0 on a short write. EIO then stands in, since an error_ of 0 would mean that
    // all went well.
    if (std::fwrite(text.data(), 1, text.size(), temp_.file) != text.size()) error_ = errno ? errno : EIO;
}

void TableOut::commit() { commitAll({this}); }

bool isTableFolder(const std::string& folder) {
    std::error_code ec;
    // Links and ".." are resolved on both sides, and the path need not exist in full for that.
    const fs::path rme = fs::weakly_canonical(platform::rmeFolder(), ec);
    const fs::path here = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    // An empty path means it could not be resolved. Without this test an empty table folder would
    // end the comparison at once and count as the parent of every folder.
    if (!rme.empty() && !here.empty()) {
        auto r = rme.begin(), h = here.begin();
        // Compared by path component, not by character: "/a/rme/sub" lies in "/a/rme", while
        // "/a/rme2" does not, though the text begins alike.
        for (; r != rme.end() && h != here.end() && *r == *h; ++r, ++h) {}
        if (r == rme.end()) return true;
    }
    // A folder elsewhere still counts as a table folder when it holds a manifest that can be read.
    return rmemanifest::readListing((fs::path(folder) / rmemanifest::kFileName).string()).entries.has_value();
}

void enterWrittenTable(const std::string& target) {
    std::string error;
    const fs::path parent = fs::path(target).parent_path();
    // A bare file name has no parent path and stands for the current folder.
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (!isTableFolder(folder)) return;
    // The table is already in place at this point; the stop reports the missing entry and does not
    // undo the file.
    if (!rmemanifest::record(folder, {target}, error))
        throw ToolStopped(target + " was written, but it could not be entered in the manifest of its folder: " + error);
}

void commitAll(const std::vector<TableOut*>& outs) {
    // First pass: every temporary is flushed and closed before any target is touched, so a full
    // disk found on the last file leaves all the old tables standing.
    for (TableOut* o : outs) {
        // The reason of the first write that failed, or of the flush (a full disk shows there).
        if (!o->temp_.file) throw ToolStopped(cannotWrite(o->target_, o->error_));
        errno = 0;
        const bool flushed = std::fflush(o->temp_.file) == 0;
        int err = errno;
        errno = 0;
        const bool closed = std::fclose(o->temp_.file) == 0;
        // The error of the flush goes first, as the close that follows may fail merely as a result
        // of it.
        if (err == 0) err = errno;
        // Cleared before the throw below, or the destructor would close the same file a second
        // time.
        o->temp_.file = nullptr;
        if (o->error_ || !flushed || !closed) throw ToolStopped(cannotWrite(o->target_, o->error_ ? o->error_ : err));
    }
    // Second pass: the files are replaced one after another. A failure here leaves the earlier
    // ones of the list replaced and the later ones as they were.
    for (TableOut* o : outs) {
        if (const std::string why = platform::putTempInPlace(o->temp_.path, platform::saveTargetOf(o->target_),
                                                             platform::Durability::Rewritable);
            !why.empty())
            throw ToolStopped("cannot write " + o->target_ + ": " + why);
        // Set before the manifest entry, which may throw: the temporary has by then become the
        // target, and the destructor must not go after its old name.
        o->done_ = true;
        if (o->kind_ == TableOut::Kind::Table) enterWrittenTable(o->target_);
    }
}

Array1<termRecord> readTerms(const std::string& letter, int N, Int16& count) {
    Array1<termRecord> terms(120);
    std::string path = tablePath(letter, N, "state.lab");
    count = 0;
    bool ok = false;
    try {
        ok = readStateLabels(2, path, count, terms);
        if (ok) termSL(count, terms);
    } catch (const ComputationAborted& e) {
        // The tools catch ToolStopped, so the abort of the label reader is changed into one that
        // names the file.
        throw ToolStopped(std::string(e.what()) + " in " + path);
    }
    // No terms at all counts as a failure, so callers can rely on count being at least 1. The path
    // may come back empty from the reader; the message then names the default file.
    if (!ok || count < 1) throw ToolStopped("no state labels in " + (path.empty() ? tablePath(letter, N, "state.lab") : path));
    return terms;
}

// Reads the file whole, up to the size limit for tables, and turns a refusal of the reader into a
// stop.
std::string readTableBytes(const std::string& path) {
    std::string bytes;
    if (const std::string problem = core::readInputFile(path, "table", core::kMaxRmeTableBytes, bytes); !problem.empty())
        throw ToolStopped(problem);
    return bytes;
}

namespace {
// The form of a record line: "i j value", or "i j v1 v2 ..." for several values.
std::string recordForm(int perRecord) {
    std::string f = "i j";
    if (perRecord == 3) return f + " value";
    // Seven numbers per record give "i j v1 v2 v3 v4 v5".
    for (int k = 1; k + 2 <= perRecord; ++k) f += " v" + std::to_string(k);
    return f;
}
std::string recordField(int k, int perRecord) {
    if (k == 0) return "first term number";
    if (k == 1) return "second term number";
    // k counts from 0 over the whole record, so k = 2 is the first value and is called "value 1",
    // matching v1 in the form.
    return perRecord == 3 ? std::string("value") : "value " + std::to_string(k - 1);
}
}  // namespace

std::vector<double> readTableNumbers(const std::string& path, int perRecord) {
    const std::string bytes = readTableBytes(path);
    // The lines are views into bytes, which therefore has to live as long as they are used.
    const std::vector<std::string_view> lines = core::textLineViews(bytes);
    const core::LineForm form(recordForm(perRecord));
    std::vector<double> v;
    // One line at a time, its commas made blanks, in one buffer and one list of words kept
    // from line to line.
    std::string line;
    std::vector<std::string_view> words;
    std::string problem;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        line.assign(lines[n]);
        bool blank = true;
        for (char& c : line) {
            // A comma becomes a blank and does not count as content, so a line of commas and
            // blanks is skipped like an empty one.
            if (c == ',') c = ' ';
            else if (c != ' ' && c != '\t') blank = false;
        }
        if (blank) continue;
        if (!core::readLineWordViews(line, form, words, problem))
            throw ToolStopped(core::numberFieldRefusal(path, static_cast<long long>(n + 1), "record", problem));
        for (int k = 0; k < perRecord; ++k) {
            const core::NumberField f = core::readNumberField(words[static_cast<std::size_t>(k)], HUGE_VAL);
            if (!f.ok)
                throw ToolStopped(core::numberFieldRefusal(path, static_cast<long long>(n + 1), recordField(k, perRecord),
                                                           f.problem));
            v.push_back(f.value);
        }
    }
    // Each accepted line adds exactly perRecord numbers, so callers can step through the list
    // record by record.
    return v;
}

std::string readHeaderField(const std::string& path) {
    const std::string bytes = readTableBytes(path);
    const std::vector<std::string_view> lines = core::textLineViews(bytes);
    const std::string line = lines.empty() ? std::string() : std::string(lines[0]);
    const auto comma = line.find(',');
    // Without a comma the whole heading line is returned, and for an empty file an empty string.
    return comma == std::string::npos ? line : line.substr(0, comma);
}

void readCFPtable(const std::string& path, DMatrix& C, long& nd, long& np) {
    // nd or np at 0 or below on entry asks for counting: C becomes 120 by 120 and the highest term
    // numbers found are returned. Records (1, 2) and (5, 3) give nd = 5 and np = 3, with C keeping
    // its full size.
    const bool counting = nd <= 0 || np <= 0;
    const std::vector<double> v = readTableNumbers(path, 3);
    if (v.size() % 3 != 0) throw ToolStopped("incomplete record at the end of " + path);
    if (counting) {
        C.redim(120, 120);
        nd = np = 0;
    } else {
        C.redim(nd, np);
    }
    for (std::size_t r = 0; r + 2 < v.size(); r += 3) {
        const long d = static_cast<long>(std::lround(v[r])), p = static_cast<long>(std::lround(v[r + 1]));
        if (counting) {
            if (d < 1 || d > 120) throw ToolStopped("daughter term number " + std::to_string(d) + " out of range in " + path);
            if (p < 1 || p > 120) throw ToolStopped("parent term number " + std::to_string(p) + " out of range in " + path);
            nd = std::max(nd, d);
            np = std::max(np, p);
        } else {
            // With given dimensions a record outside them is shown in a box and skipped, and
            // reading goes on; in counting mode it stops the tool.
            if (p < 1 || p > np) {
                platform::msgBox("Invalid ruv parent label no. " + std::to_string(p));
                continue;
            }
            if (d < 1 || d > nd) {
                platform::msgBox("Invalid ruv daughter label no. " + std::to_string(d));
                continue;
            }
        }
        C(d, p) = v[r + 2];
    }
}

namespace {
// 0 means no override, so tests cannot use it to imitate an unknown memory size.
std::uint64_t gMachineMemoryForTests = 0;
}  // namespace

std::uint64_t machineMemoryBytes() {
    if (gMachineMemoryForTests) return gMachineMemoryForTests;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // 0 tells the caller that the size is unknown; refuseBeyondMemory then lets the build go
    // ahead.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void setMachineMemoryForTests(std::uint64_t bytes) { gMachineMemoryForTests = bytes; }
std::uint64_t machineMemoryForTests() { return gMachineMemoryForTests; }

std::uint64_t buildMemoryBound() {
    return static_cast<std::uint64_t>(static_cast<double>(machineMemoryBytes()) * kBuildMemoryShare);
}

double estimatedBytes(const BuildSize& size) {
    // The matrices are taken as square with the larger of the two term counts. Ten matrices with
    // 100 terms and 50 parents count 10 * 100 * 100 * 8 = 800000 bytes, plus 100 * 50 * 16 =
    // 80000, plus the share for reading the tables. Working in double avoids integer overflow for
    // large sizes.
    const double n = static_cast<double>(std::max(size.terms, size.parents));
    return static_cast<double>(size.matrices) * n * n * sizeof(double) +
           static_cast<double>(size.terms) * static_cast<double>(size.parents) * 16.0 +
           kTableReadBytesPerByte * static_cast<double>(size.tableBytes);
}

// A file whose size cannot be found adds nothing to the estimate.
void addTable(BuildSize& size, const std::string& path) {
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    // A file that is not a regular file is refused by the read itself, which reads none of it.
    if (!ec && bytes != static_cast<std::uintmax_t>(-1)) size.tableBytes += bytes;
}

std::string memoryText(double bytes) {
    char b[48];
    if (bytes >= 1e9) std::snprintf(b, sizeof b, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1e6) std::snprintf(b, sizeof b, "%.0f MB", bytes / 1e6);
    else std::snprintf(b, sizeof b, "%.0f KB", std::max(1.0, std::ceil(bytes / 1e3)));
    return b;
}

// Meant to be called before a build starts, as the message promises that nothing was computed or
// written. A need equal to the bound still passes.
void refuseBeyondMemory(const BuildSize& size) {
    const std::uint64_t machine = machineMemoryBytes();
    if (machine == 0) return;
    const double need = estimatedBytes(size);
    if (need <= static_cast<double>(buildMemoryBound())) return;
    throw ToolStopped("The build of " + size.build + " would need about " + memoryText(need) +
                      " of memory (" + std::to_string(size.terms) + " terms, " + std::to_string(size.parents) +
                      " parent terms, tables of " + memoryText(static_cast<double>(size.tableBytes)) +
                      " read whole); this machine has " + memoryText(static_cast<double>(machine)) +
                      ", and a build takes at most half of it. Nothing of this build was computed or written.");
}

std::string plainNumber(double v) { return vb::Trim(rme::numberField(v)); }

std::string picture6(double v) {
    char b[64];
    std::snprintf(b, sizeof b, " %.6f", v);
    std::string s = b;
    // A small negative value such as -1e-7 rounds to minus zero, which would read as a difference
    // from other zeros in the listing.
    if (s == " -0.000000") s = " 0.000000";
    return s;
}

void nextZone(std::string& line) { rme::toNextZone(line); }

namespace {
// A count, a rank or a choice of the table tools' prompts.
const core::NumberBox kToolCountBox{"Count of the table tools", "count"};
}  // namespace

Int16 countEntry(const std::string& entry) {
    // The whole entry, by the rule of number fields: a word that is no number ("12abc", a minus
    // sign U+2212) is no count, said in a box naming the word.
    if (entry.find_first_not_of(" \t") == std::string::npos) return 0;
    const core::BoxAnswer a = core::readBox(kToolCountBox, entry);
    if (!a.ok) {
        platform::msgBox(a.problem + ".", platform::Buttons::OK, platform::Icon::Exclamation, "Tessalin");
        return -1;
    }
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double v = vb::roundHalfEven(a[0]);
    // Tested before the cast, because converting a double outside the range of Int16 is undefined.
    // Such a count gives 0 without a box.
    if (v < -32768.0 || v > 32767.0) return 0;
    return static_cast<Int16>(v);
}

}  // namespace rmetools

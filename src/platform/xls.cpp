// xls.cpp - the first worksheet of an old binary .xls workbook through FreeXL (read-only; the
// program writes .xlsx only). FreeXL is not safe on every damaged file (a crafted string table
// makes it read past its buffers), so the workbook is read in a child process of its own: a file
// that crashes or stalls the reader is refused, and the program goes on. The child's address
// space is bounded too: a few bytes of a damaged file can claim a sheet of millions of cells, for
// which FreeXL allocates before it reads a cell.
#include "platform/xls.h"

#include "platform/boundedread.h"
#include "platform/xlsx.h"
#include "platform/sanitizer.h"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace platform::xls {

std::string freexlReason(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY: return "there is not enough memory to read it";
        case FREEXL_NULL_HANDLE:
        case FREEXL_INVALID_HANDLE:
        case FREEXL_NULL_ARGUMENT:
        case FREEXL_INVALID_INFO_ARG: return "the workbook is damaged (a part the reader needs is missing from it)";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE: return "it is not an .xls workbook (no valid compound-document header)";
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR: return "the workbook is cut short or damaged (read error)";
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "the workbook is damaged (its allocation table is invalid)";
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it holds no readable workbook stream";
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "the workbook is damaged (its string table is invalid)";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        case FREEXL_BIFF_UNSELECTED_SHEET: return "the workbook is damaged (its list of worksheets is invalid)";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET: return "its text is in a character set that cannot be read";
        case FREEXL_ILLEGAL_CELL_ROW_COL: return "a cell lies outside the worksheet";
        case FREEXL_ILLEGAL_RK_VALUE: return "the workbook is damaged (a number cell is invalid)";
        case FREEXL_CRAFTED_FILE: return "the workbook is severely damaged";
        default: return "the workbook is damaged (the reader gave the unknown error code " + std::to_string(code) + ")";
    }
}

namespace {

// Closes the handle on every way out.
struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h) freexl_close(h);
    }
};

constexpr unsigned kMaxRows = 1048576;  // no sheet of an .xls workbook is larger (BIFF8: 65536)
constexpr unsigned kMaxCols = 16384;

// The memory the reader child may take beyond what it starts with: a sheet the bounds of
// platform::xlsx allow needs a small part of it.
constexpr std::size_t kReaderMemory = std::size_t{1} << 30;

std::string readerMemoryRefusal() {
    return "reading it takes more than " + std::to_string(kReaderMemory >> 20) +
           " MB of memory, far more than its size calls for (the workbook is damaged: it claims a larger sheet than it holds)";
}

struct SheetCell {
    std::uint32_t row = 0, col = 0;
    xlsx::CellKind kind = xlsx::CellKind::Text;
    std::string text;
};

}  // namespace

bool looksLikeCompoundDocument(const std::string& head) {
    static constexpr unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return head.size() >= 8 && std::equal(sig, sig + 8, reinterpret_cast<const unsigned char*>(head.data()));
}

namespace {

// The cells with values of the first sheet, and the rectangle they span.
std::string readInThisProcess(const std::string& path, std::vector<SheetCell>& cells, std::size_t& height,
                              std::size_t& width) {
    Handle x;
    int rc = freexl_open(path.c_str(), &x.h);
    if (rc == FREEXL_INSUFFICIENT_MEMORY) return readerMemoryRefusal();
    if (rc != FREEXL_OK) return freexlReason(rc);
    unsigned info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return "it is protected by a password (FreeXL cannot read encrypted workbooks)";
    // Every workbook holds at least one worksheet: one that lists none was opened from a damaged
    // workbook stream (FreeXL stops at the first record it cannot read and says nothing of it).
    unsigned sheets = 0;
    rc = freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (rc != FREEXL_OK) return freexlReason(rc);
    if (sheets == 0) return "the workbook is damaged (its workbook stream lists no worksheet)";
    rc = freexl_select_active_worksheet(x.h, 0);
    if (rc == FREEXL_INSUFFICIENT_MEMORY) return readerMemoryRefusal();
    if (rc != FREEXL_OK) return freexlReason(rc);
    unsigned nrows = 0;
    unsigned short ncols = 0;
    rc = freexl_worksheet_dimensions(x.h, &nrows, &ncols);
    if (rc != FREEXL_OK) return freexlReason(rc);
    if (nrows > kMaxRows || ncols > kMaxCols) return "its first worksheet is larger than a worksheet can be";

    std::size_t textBytes = 0;
    height = width = 0;
    for (unsigned r = 0; r < nrows; ++r) {
        for (unsigned short c = 0; c < ncols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(x.h, r, c, &v);
            if (rc != FREEXL_OK) return freexlReason(rc);
            SheetCell cell;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.text = std::to_string(v.value.int_value);
                    cell.kind = xlsx::CellKind::Number;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.text = xlsx::shortestNumberText(v.value.double_value);
                    cell.kind = xlsx::CellKind::Number;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value) cell.text = v.value.text_value;
                    break;
                default: break;  // empty
            }
            if (cell.text.empty()) continue;
            textBytes += cell.text.size();
            if (textBytes > xlsx::kMaxSheetText) return xlsx::sheetTextRefusal();
            if (cells.size() >= xlsx::kMaxSheetCells) return xlsx::sheetSizeRefusal(nrows, ncols);
            cell.row = r;
            cell.col = c;
            height = std::max<std::size_t>(height, std::size_t{r} + 1);
            width = std::max<std::size_t>(width, std::size_t{c} + 1);
            cells.push_back(std::move(cell));
        }
    }
    return xlsx::sheetSizeRefusal(height, width);
}

// What the child sends back: a flag byte ('R' reason, 'C' cells), then 32-bit counts and
// length-prefixed texts.
void putCount(std::string& out, std::size_t n) {
    const auto v = static_cast<std::uint32_t>(n);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void putText(std::string& out, const std::string& t) {
    putCount(out, t.size());
    out += t;
}
bool getCount(std::string_view& in, std::size_t& n) {
    std::uint32_t v;
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    n = v;
    return true;
}
bool getText(std::string_view& in, std::string& t) {
    std::size_t n;
    if (!getCount(in, n) || in.size() < n) return false;
    t.assign(in.data(), n);
    in.remove_prefix(n);
    return true;
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Bounds the child's address space to what it has now plus kReaderMemory. Not under the address
// sanitizer, whose shadow memory is reserved as address space on demand.
using platform::kAddressSanitizer;

void boundReaderMemory() {
    if (kAddressSanitizer) return;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return;
    unsigned long pages = 0;
    const bool read = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (!read) return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    rlimit now{};
    if (::getrlimit(RLIMIT_AS, &now) != 0) return;
    rlim_t want = static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageSize) + kReaderMemory;
    if (now.rlim_max != RLIM_INFINITY && want > now.rlim_max) want = now.rlim_max;
    if (now.rlim_cur != RLIM_INFINITY && want > now.rlim_cur) return;  // a tighter bound is already set
    const rlimit bound{want, now.rlim_max};
    ::setrlimit(RLIMIT_AS, &bound);
}

constexpr auto kReaderTime = std::chrono::seconds(60);  // far beyond any real workbook

constexpr const char* kReaderFailed = "the workbook is damaged (the reader failed on it)";

}  // namespace

std::string readFirstSheet(const std::string& path, std::vector<std::vector<std::string>>& rows, xlsx::Kinds* kinds) {
    // A named pipe, a device or a socket is not opened: the open may wait for ever.
    if (const std::string kind = notRegularFileKind(path); !kind.empty()) return "it is " + kind + ", not a workbook file";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("the reader cannot be started (") + std::strerror(errno) + ")";
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("the reader cannot be started (") + std::strerror(e) + ")";
    }
    if (child == 0) {
        ::close(fds[0]);
        const rlimit noCore{0, 0};  // a reader that crashes leaves no core file behind
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A crash of the reader, or its running out of memory, ends the reader alone, whatever
        // handlers the program had set: the parent reads it from the child's status.
        for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGALRM})
            std::signal(sig, SIG_DFL);
        std::set_new_handler(nullptr);
        boundReaderMemory();
        std::string out;
        try {
            std::vector<SheetCell> cells;
            std::size_t height = 0, width = 0;
            const std::string why = readInThisProcess(path, cells, height, width);
            if (!why.empty()) {
                out = "R";
                putText(out, why);
            } else {
                out = "C";
                putCount(out, height);
                putCount(out, width);
                putCount(out, cells.size());
                for (const SheetCell& c : cells) {
                    putCount(out, c.row);
                    putCount(out, c.col);
                    putCount(out, static_cast<std::size_t>(c.kind));
                    putText(out, c.text);
                }
            }
        } catch (...) {
            out = "R";
            putText(out, readerMemoryRefusal());
        }
        ::_exit(writeAll(fds[1], out) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string got;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + kReaderTime;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        char buf[65536];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) return "the workbook reader did not finish on it (the file is probably damaged)";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kReaderFailed;
    std::string_view in = got;
    if (in.empty()) return kReaderFailed;
    const char kind = in.front();
    in.remove_prefix(1);
    if (kind == 'R') {
        std::string why;
        if (getText(in, why)) return why;
        return kReaderFailed;
    }
    std::size_t height = 0, width = 0, count = 0;
    if (kind != 'C' || !getCount(in, height) || !getCount(in, width) || !getCount(in, count) || height > kMaxRows ||
        width > kMaxCols || !xlsx::sheetSizeRefusal(height, width).empty() || count > height * width)
        return kReaderFailed;
    std::vector<std::vector<std::string>> cells(height, std::vector<std::string>(width));
    xlsx::Kinds cellKinds;
    if (kinds) cellKinds.assign(height, std::vector<xlsx::CellKind>(width, xlsx::CellKind::Empty));
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t r = 0, c = 0, how = 0;
        std::string text;
        if (!getCount(in, r) || !getCount(in, c) || !getCount(in, how) || !getText(in, text) || r >= height ||
            c >= width || how > static_cast<std::size_t>(xlsx::CellKind::Number))
            return kReaderFailed;
        cells[r][c] = std::move(text);
        if (kinds) cellKinds[r][c] = static_cast<xlsx::CellKind>(how);
    }
    rows = std::move(cells);
    if (kinds) *kinds = std::move(cellKinds);
    return "";
}

}  // namespace platform::xls

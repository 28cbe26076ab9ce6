// xlsx.cpp - number cells and writing through libxlsxwriter (the reader is in xlsxread.cpp).
#include "platform/xlsx.h"

#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace platform::xlsx {

// ---------------------------------------------------------------- number cells

std::string shortestNumberText(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    if (s == "-0") s = "0";
    return s;
}

bool showNumber(double value, const std::string& format, std::string& out) {
    // "0" ["." "0"*] ["E" ("+"|"-") "0"+]
    std::size_t i = 0;
    if (format.empty() || format[0] != '0') return false;
    ++i;
    int decimals = -1;  // -1: no point
    if (i < format.size() && format[i] == '.') {
        ++i;
        decimals = 0;
        while (i < format.size() && format[i] == '0') ++decimals, ++i;
    }
    int expDigits = 0;
    bool expSignAlways = false;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'e')) {
        if (i + 2 >= format.size() || (format[i + 1] != '+' && format[i + 1] != '-')) return false;
        expSignAlways = format[i + 1] == '+';
        i += 2;
        while (i < format.size() && format[i] == '0') ++expDigits, ++i;
        if (expDigits == 0) return false;
    }
    if (i != format.size() || !std::isfinite(value)) return false;
    char buf[400];
    const int d = decimals < 0 ? 0 : decimals;
    if (expDigits == 0) {
        if (std::fabs(value) >= 1e300) return false;
        std::snprintf(buf, sizeof buf, "%.*f", d, value);
        out = buf;
        if (decimals == 0) out += '.';
        return true;
    }
    std::snprintf(buf, sizeof buf, "%.*E", d, value);
    std::string m = buf;
    const std::size_t e = m.find('E');
    if (e == std::string::npos) return false;
    const int exponent = std::atoi(m.c_str() + e + 1);
    std::string mant = m.substr(0, e);
    if (decimals == 0) mant += '.';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < expDigits) digits.insert(0, static_cast<std::size_t>(expDigits) - digits.size(), '0');
    out = mant + "E" + (exponent < 0 ? "-" : (expSignAlways ? "+" : "")) + digits;
    return true;
}

bool numberCell(const std::string& text, double& value, std::string& format) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0) return false;
    if (intDigits > 1 && text[intStart] == '0') return false;  // "007" is a text
    int decimals = -1;
    if (i < n && text[i] == '.') {
        ++i;
        decimals = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++decimals, ++i;
    }
    int expDigits = 0;
    bool expSign = true;  // "E+05" / "E-05"; else "E5", "E-5": a sign only for negative exponents
    if (i < n && text[i] == 'E') {
        if (intDigits != 1 || i + 1 >= n) return false;
        ++i;
        if (text[i] == '+') {
            ++i;
        } else if (text[i] == '-') {
            ++i;
        } else {
            expSign = false;
        }
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++expDigits, ++i;
        if (expDigits == 0 || expDigits > 3) return false;
    }
    if (i != n) return false;
    // a spreadsheet shows at most 15 significant digits
    int significant = 0;
    bool leading = true;
    for (char c : text) {
        if (c == 'E') break;
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        if (leading && c == '0') continue;
        leading = false;
        ++significant;
    }
    if (significant > 15) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + n || !std::isfinite(v)) return false;
    if (v == 0 && text[0] == '-') return false;  // a negative zero shows without its sign
    std::string f = "0";
    if (decimals >= 0) f += "." + std::string(static_cast<std::size_t>(decimals), '0');
    if (expDigits > 0) f += std::string(expSign ? "E+" : "E-") + std::string(static_cast<std::size_t>(expDigits), '0');
    std::string shown;
    if (!showNumber(v, f, shown) || shown != text) return false;
    value = v;
    format = f;
    return true;
}

// ---------------------------------------------------------------- writing

std::string validSheetName(const std::string& name) {
    std::string s;
    for (char ch : name) s += std::string_view("[]:*?/\\").find(ch) == std::string_view::npos ? ch : '_';
    // 31 characters, not cutting a UTF-8 sequence
    if (s.size() > 31) {
        std::size_t n = 31;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s.resize(n);
    }
    if (!s.empty() && (s.front() == '\'' || s.back() == '\'')) {
        std::replace(s.begin(), s.end(), '\'', '_');
    }
    if (s.empty()) s = "Sheet1";
    return s;
}

namespace {
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A literal "_xHHHH_" in a cell would read back as an escaped character: its "_" is escaped itself.
std::string escapeLiteralEscapes(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHexDigit(s[i + 2]) && isHexDigit(s[i + 3]) &&
            isHexDigit(s[i + 4]) && isHexDigit(s[i + 5]) && s[i + 6] == '_') {
            out += "_x005F_";
        } else {
            out += s[i];
        }
    }
    return out;
}
// libxlsxwriter says its own failures on the standard error ("[ERROR] workbook_close(): ..."),
// beside the message the program shows of the same failure. While an object lives, what is
// written to the standard error goes to a memory file instead; at its end the standard error is
// put back and every line but the library's own "[ERROR]" and "[WARNING]" lines is passed on
// as it was written (another thread's line is late, never lost). One writer at a time.
class LibraryMessagesHeld {
public:
    LibraryMessagesHeld() : lock_(mutex()) {
        std::fflush(stderr);
        held_ = ::memfd_create("workbook-writer-messages", MFD_CLOEXEC);
        if (held_ < 0) return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ < 0 || ::dup2(held_, STDERR_FILENO) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            ::close(held_);
            held_ = -1;
        }
    }
    ~LibraryMessagesHeld() { finish(); }
    LibraryMessagesHeld(const LibraryMessagesHeld&) = delete;
    LibraryMessagesHeld& operator=(const LibraryMessagesHeld&) = delete;

    void finish() {
        if (held_ < 0) return;
        const int keptErrno = errno;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::string text;
        char buf[4096];
        ::lseek(held_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(held_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        ::close(held_);
        held_ = saved_ = -1;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.rfind("[ERROR]", 0) != 0 && line.rfind("[WARNING]", 0) != 0)
                (void)!::write(STDERR_FILENO, line.data(), line.size());
            at = end;
        }
        errno = keptErrno;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_;
    int held_ = -1, saved_ = -1;
};

}  // namespace

namespace {
std::optional<std::string>& libraryTempFolder() {
    static std::optional<std::string> folder;
    return folder;
}
}  // namespace

ScopedWorkbookTempFolder::ScopedWorkbookTempFolder(std::string folder) { libraryTempFolder() = std::move(folder); }
ScopedWorkbookTempFolder::~ScopedWorkbookTempFolder() { libraryTempFolder().reset(); }

namespace {
// The workbook of `sheets` written into the temporary `own` (by name): "" or why not.
std::string fillWorkbook(TempBeside& own, const std::vector<Sheet>& sheets) {
    std::fclose(own.file);  // the library opens it by name
    own.file = nullptr;
    const std::string tmp = own.path;
    LibraryMessagesHeld held;
    // The library writes each part to a temporary file of its own first: beside the workbook,
    // on the disk that takes the workbook, not in /tmp (which may be full, or small, when the
    // target's folder has room). Its temporaries have no names in the folder once open.
    std::filesystem::path folder = std::filesystem::path(tmp).parent_path();
    if (folder.empty()) folder = ".";
    std::string tmpdir = libraryTempFolder().value_or(folder.string());
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
    if (!wb) {
        held.finish();
        return "the file cannot be created";
    }
    std::map<std::string, lxw_format*> numberFormats;
    std::string reason;
    std::set<std::string> used;
    int index = 0;
    for (const Sheet& sh : sheets) {
        ++index;
        std::string name = validSheetName(sh.name);
        // names are unique regardless of case
        auto lower = [](std::string t) {
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        while (used.count(lower(name))) name = validSheetName(name.substr(0, 26) + "_" + std::to_string(index++));
        used.insert(lower(name));
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
        if (!ws) {
            reason = "the worksheet name \"" + name + "\" is refused";
            break;
        }
        // Blanks that align a table's text columns are no part of a cell; a number padded by them
        // is still a number.
        const auto trimmed = [](const std::string& t) {
            const std::size_t b = t.find_first_not_of(" \t");
            if (b == std::string::npos) return std::string();
            return t.substr(b, t.find_last_not_of(" \t") - b + 1);
        };
        for (std::size_t r = 0; r < sh.rows.size() && reason.empty(); ++r) {
            if (r >= LXW_ROW_MAX) {
                reason = "too many rows";
                break;
            }
            const auto& row = sh.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                const std::string text = trimmed(row[c]);
                if (text.empty()) continue;
                if (c >= LXW_COL_MAX) {
                    reason = "too many columns";
                    break;
                }
                double number = 0;
                std::string pattern;
                lxw_error e;
                if (numberCell(text, number, pattern)) {
                    lxw_format*& fmt = numberFormats[pattern];
                    if (!fmt) {
                        fmt = workbook_add_format(wb);
                        format_set_num_format(fmt, pattern.c_str());
                    }
                    e = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), number, fmt);
                } else {
                    e = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                               escapeLiteralEscapes(text).c_str(), nullptr);
                }
                if (e != LXW_NO_ERROR) {
                    reason = std::string("cell ") + std::to_string(r + 1) + "/" + std::to_string(c + 1) + ": " +
                             lxw_strerror(e);
                    break;
                }
            }
        }
        if (!reason.empty()) break;
    }
    if (sheets.empty() && reason.empty()) workbook_add_worksheet(wb, nullptr);
    errno = 0;
    lxw_error closed = workbook_close(wb);  // writes the file and frees the workbook
    const int e = errno;
    held.finish();
    if (reason.empty() && closed != LXW_NO_ERROR) {
        // The zip layer's own words ("ZIP_ERRNO") do not say why: the system's word does.
        reason = e ? std::string(std::strerror(e)) + " while writing the workbook" : lxw_strerror(closed);
    }
    // The library does not see every failed write of its temporaries: the package is read back
    // part by part, and only a whole one is put in place.
    if (reason.empty()) {
        std::uint64_t partBytes = 0;
        if (const std::string damage = packageDamage(tmp, &partBytes); !damage.empty()) {
            int why = e == ENOSPC || e == EFBIG || e == EDQUOT || e == EIO ? e : 0;
            // A part cut exactly at the file-size limit was cut by it.
            struct rlimit limit {};
            if (why == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                partBytes == static_cast<std::uint64_t>(limit.rlim_cur))
                why = EFBIG;
            reason = why ? std::string(std::strerror(why)) + " while writing the workbook (" + damage + ")"
                         : "the workbook written does not read back whole: " + damage;
        }
    }
    return reason;
}
}  // namespace

std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
    return saveThroughTemp(path, [&sheets](TempBeside& own) { return fillWorkbook(own, sheets); }, true);
}

std::string writeWorkbook(const std::string& path, const std::string& sheetName, const Cells& rows) {
    return writeWorkbook(path, std::vector<Sheet>{Sheet{sheetName, rows}});
}

}  // namespace platform::xlsx

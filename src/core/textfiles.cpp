// textfiles.cpp - the text of a file as its readers take it, printing a text file line by line
// and converting its line ends.
#include "core/textfiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>

#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace {

// A failure of convertLineEnds, with the platform's error number.
struct FileFailure {
    int number;
    std::string description;
};

void reportFailure(const FileFailure& f) {
    platform::msgBox("Error: " + f.description + "\nNumber: " + std::to_string(f.number),
                     platform::Buttons::OK, platform::Icon::None, "Tessalin");
}

// The files printed or converted are the program's own outputs and the user's texts: far below
// this bound, which keeps a file of another kind from taking the memory.
constexpr std::uintmax_t kMaxPrintedFileBytes = std::uintmax_t{256} << 20;

bool readAll(const std::string& path, std::string& content) {
    try {
        return core::readFileWithin(path, kMaxPrintedFileBytes, content).result == core::BoundedRead::Read;
    } catch (const std::bad_alloc&) {
        content.clear();
        return false;
    }
}

}  // namespace

namespace core {

bool startsWithByteOrderMark(const std::string& s) { return s.compare(0, 3, "\xEF\xBB\xBF") == 0; }

namespace {

// The length of the line end at s[i] (0 when there is none): LF; CRs and the LF after them
// (CR LF, and CR CR LF as a CR LF file written through a text-mode conversion holds it); a
// lone CR.
std::size_t lineEndAt(const std::string& s, std::size_t i) {
    if (s[i] == '\n') return 1;
    if (s[i] != '\r') return 0;
    std::size_t j = i;
    while (j < s.size() && s[j] == '\r') ++j;
    return j < s.size() && s[j] == '\n' ? j + 1 - i : 1;
}
}  // namespace

std::string textFileProblem(const std::string& bytes) {
    const std::size_t start = startsWithByteOrderMark(bytes) ? 3 : 0;
    if (bytes.size() <= start) return "The file is empty.";
    std::size_t line = 1, column = 1;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (const std::size_t e = lineEndAt(bytes, i)) {
            i += e - 1;
            ++line;
            column = 1;
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\r') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            return "Line " + std::to_string(line) + " holds the control byte " + b + " (column " +
                   std::to_string(column) + "): this is not a text file.";
        }
        ++column;
    }
    return "";
}

std::string plainText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = startsWithByteOrderMark(bytes) ? 3 : 0; i < bytes.size(); ++i) {
        if (const std::size_t e = lineEndAt(bytes, i)) {
            out += '\n';
            i += e - 1;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

std::string trimmedText(const std::string& bytes) {
    const std::size_t from = startsWithByteOrderMark(bytes) ? 3 : 0;
    const std::size_t last = bytes.find_last_not_of(" \t\r\n");
    if (last == std::string::npos || last < from) return {};
    std::size_t end = bytes.find_first_of("\r\n", last);
    if (end == std::string::npos) return bytes.substr(from);
    end += lineEndAt(bytes, end);
    return bytes.substr(from, end - from);
}

std::vector<std::string_view> textLineViews(const std::string& text) {
    std::vector<std::string_view> lines;
    // The blank lines at the end are cut before the text is split (however many there are).
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    std::size_t n = 0;
    if (last != std::string::npos) {
        n = last;
        while (n < text.size() && text[n] != '\r' && text[n] != '\n') ++n;
    }
    const char* const p = text.data();
    std::size_t i = 0;
    while (i < n) {
        // The line ends at the first CR or LF: the next LF, or a CR before it.
        const void* lf = std::memchr(p + i, '\n', n - i);
        const std::size_t nextLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
        const void* cr = std::memchr(p + i, '\r', nextLf - i);
        const std::size_t e = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : nextLf;
        lines.emplace_back(p + i, e - i);
        if (e >= n) break;
        i = e + lineEndAt(text, e);
    }
    return lines;
}

std::vector<std::string> textLines(const std::string& text) {
    const std::vector<std::string_view> views = textLineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace core

void printTextFile(const std::string& path, LinePrinter& printer) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
    std::string content;
    if (!readAll(path, content)) return;
    printText(content, printer);
}

void printText(const std::string& content, LinePrinter& printer) {
    std::size_t i = 0;
    while (i < content.size()) {
        std::size_t e = content.find_first_of("\r\n", i);
        std::string line = content.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (e == std::string::npos) {
            i = content.size();
        } else {
            i = e + 1;
            if (content[e] == '\r' && i < content.size() && content[i] == '\n') ++i;
        }
        try {
            printer.printLine(vb::Replace(line, "\",\"", "\"\n\""));
        } catch (...) {
            // A line that fails to print is skipped.
        }
    }
}

void convertLineEnds(const std::string& source, const std::string& destination, Int16 crlfMode,
                     Int16 deleteFlag) {
    try {
        std::string content;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(source, ec) || !readAll(source, content))
            throw FileFailure{53, "File not found"};
        // Pieces end at CR or CR LF; a lone LF is an ordinary character of its piece.
        std::string out;
        std::size_t i = 0;
        while (i < content.size()) {
            std::size_t e = content.find('\r', i);
            std::string piece = content.substr(i, e == std::string::npos ? std::string::npos : e - i);
            bool ended = e != std::string::npos;
            i = ended ? e + 1 : content.size();
            if (ended && i < content.size() && content[i] == '\n') ++i;
            if (crlfMode != 0) {
                out += vb::Replace(piece, "\n", "\r\n");
                // A piece that ended in CR or CR LF keeps a CR LF ending.
                if (ended) out += "\r\n";
            } else {
                out += piece + "\n";
            }
        }
        // Whole or not at all: a full disk leaves the old file (also the source converted in place).
        if (const std::string why = platform::writeFileAtomically(destination, out); !why.empty())
            throw FileFailure{75, why};
        if (deleteFlag == -1) {
            std::filesystem::remove(source, ec);
            if (ec) throw FileFailure{70, "Permission denied"};
        }
    } catch (const FileFailure& f) {
        reportFailure(f);
    } catch (const std::exception& ex) {
        reportFailure({5, ex.what()});
    }
}

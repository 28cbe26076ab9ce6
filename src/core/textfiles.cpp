// textfiles.cpp - printing a text file line by line and converting its line ends.
#include "core/textfiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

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

bool readAll(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

void printTextFile(const std::string& path, LinePrinter& printer) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
    std::string content;
    if (!readAll(path, content)) return;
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
        {
            std::ofstream dst(destination, std::ios::binary | std::ios::trunc);
            if (!dst) throw FileFailure{75, "Path/File access error"};
            dst << out;
            dst.close();
            if (!dst) throw FileFailure{61, "Disk full"};
        }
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

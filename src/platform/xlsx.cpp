// xlsx.cpp - writing through libxlsxwriter; reading with our own small scanner of the
// worksheet XML inside the zip package (minizip).
#include "platform/xlsx.h"

#include "platform/atomicfile.h"
#include "platform/xls.h"

#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
    if (i < n && text[i] == 'E') {
        if (intDigits != 1 || i + 2 >= n || (text[i + 1] != '+' && text[i + 1] != '-')) return false;
        i += 2;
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
    if (expDigits > 0) f += "E+" + std::string(static_cast<std::size_t>(expDigits), '0');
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
}  // namespace


std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
    namespace fs = std::filesystem;
    const auto failed = [&](const std::string& reason) {
        return "Cannot save " + path + ": " + reason + ". The file on disk is unchanged.";
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return failed("it is a folder");
    TempBeside own = createTempBeside(path);
    if (!own.file) return failed(own.error);
    std::fclose(own.file);  // the writer opens it by name
    const std::string tmp = own.path;
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) {
        fs::remove(tmp, ec);
        return failed("the file cannot be created");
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
        for (std::size_t r = 0; r < sh.rows.size() && reason.empty(); ++r) {
            if (r >= LXW_ROW_MAX) {
                reason = "too many rows";
                break;
            }
            const auto& row = sh.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (row[c].empty()) continue;
                if (c >= LXW_COL_MAX) {
                    reason = "too many columns";
                    break;
                }
                double number = 0;
                std::string pattern;
                lxw_error e;
                if (numberCell(row[c], number, pattern)) {
                    lxw_format*& fmt = numberFormats[pattern];
                    if (!fmt) {
                        fmt = workbook_add_format(wb);
                        format_set_num_format(fmt, pattern.c_str());
                    }
                    e = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), number, fmt);
                } else {
                    e = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                               escapeLiteralEscapes(row[c]).c_str(), nullptr);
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
    if (reason.empty() && closed != LXW_NO_ERROR) {
        // The zip layer's own words ("ZIP_ERRNO") do not say why: the system's word does.
        const int e = errno;
        reason = e ? std::string(std::strerror(e)) + " while writing the workbook" : lxw_strerror(closed);
    }
    if (!reason.empty()) {
        fs::remove(tmp, ec);
        return failed(reason);
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        return failed(why);
    }
    return "";
}

std::string writeWorkbook(const std::string& path, const std::string& sheetName, const Cells& rows) {
    return writeWorkbook(path, std::vector<Sheet>{Sheet{sheetName, rows}});
}

// ---------------------------------------------------------------- reading

namespace {

constexpr std::size_t kMaxPart = 512u << 20;  // no worksheet part of ours comes near this

// Reads one part of the package; false when it is absent or unreadable.
bool readPart(unzFile zf, const std::string& name, std::string& out) {
    if (unzLocateFile(zf, name.c_str(), 2) != UNZ_OK) return false;
    if (unzOpenCurrentFile(zf) != UNZ_OK) return false;
    out.clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        int n = unzReadCurrentFile(zf, buf, sizeof buf);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > kMaxPart) {
            ok = false;
            break;
        }
    }
    if (unzCloseCurrentFile(zf) != UNZ_OK) ok = false;  // also reports a CRC mismatch
    return ok;
}

void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// XML entities, then the _xHHHH_ escapes spreadsheet files use for control characters.
std::string decodeText(std::string_view s) {
    std::string a;
    a.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            a += s[i];
            continue;
        }
        std::size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            a += s[i];
            continue;
        }
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") a += '&';
        else if (ent == "lt") a += '<';
        else if (ent == "gt") a += '>';
        else if (ent == "quot") a += '"';
        else if (ent == "apos") a += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            std::string digits(ent.substr(hex ? 2 : 1));
            appendUtf8(a, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
        } else {
            a += s.substr(i, semi - i + 1);
        }
        i = semi;
    }
    std::string b;
    b.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '_' && i + 6 < a.size() && a[i + 1] == 'x' && isHex(a[i + 2]) && isHex(a[i + 3]) &&
            isHex(a[i + 4]) && isHex(a[i + 5]) && a[i + 6] == '_') {
            appendUtf8(b, std::strtoul(a.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 6;
        } else {
            b += a[i];
        }
    }
    return b;
}

// A tag of the document: its local name (namespace prefix dropped), attributes text, kind.
struct Tag {
    std::string_view name;
    std::string_view attrs;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name/>
    std::size_t end = 0;       // position after '>'
};

// Next tag at or after `pos`; false at the end of the document.
bool nextTag(std::string_view doc, std::size_t pos, std::size_t& start, Tag& t) {
    for (;;) {
        start = doc.find('<', pos);
        if (start == std::string_view::npos) return false;
        if (doc.compare(start, 4, "<!--") == 0) {
            std::size_t e = doc.find("-->", start);
            if (e == std::string_view::npos) return false;
            pos = e + 3;
            continue;
        }
        if (doc.compare(start, 2, "<?") == 0 || doc.compare(start, 2, "<!") == 0) {
            std::size_t e = doc.find('>', start);
            if (e == std::string_view::npos) return false;
            pos = e + 1;
            continue;
        }
        break;
    }
    std::size_t e = start + 1;
    char quote = 0;
    for (; e < doc.size(); ++e) {
        char c = doc[e];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (e >= doc.size()) return false;
    std::string_view inner = doc.substr(start + 1, e - start - 1);
    t = Tag{};
    t.end = e + 1;
    if (!inner.empty() && inner[0] == '/') {
        t.closing = true;
        inner.remove_prefix(1);
    }
    if (!inner.empty() && inner.back() == '/') {
        t.selfClosing = true;
        inner.remove_suffix(1);
    }
    std::size_t sp = 0;
    while (sp < inner.size() && !std::isspace(static_cast<unsigned char>(inner[sp]))) ++sp;
    std::string_view qname = inner.substr(0, sp);
    std::size_t colon = qname.find(':');
    t.name = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    t.attrs = inner.substr(sp);
    return true;
}

// Value of attribute `name` (local name; prefix ignored), decoded; "" when absent.
std::string attr(std::string_view attrs, std::string_view name) {
    std::size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i]))) ++i;
        std::size_t eq = attrs.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string_view key = attrs.substr(i, eq - i);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
        std::size_t q = eq + 1;
        while (q < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[q]))) ++q;
        if (q >= attrs.size()) break;
        char quote = attrs[q];
        std::size_t qe = attrs.find(quote, q + 1);
        if (qe == std::string_view::npos) break;
        std::size_t colon = key.find(':');
        std::string_view local = colon == std::string_view::npos ? key : key.substr(colon + 1);
        if (local == name) return decodeText(attrs.substr(q + 1, qe - q - 1));
        i = qe + 1;
    }
    return "";
}

// Text of every <t> element between `from` and the closing tag of `outer`, phonetic runs left out.
std::string collectText(std::string_view doc, std::size_t from, std::string_view outer, std::size_t& after) {
    std::string text;
    std::size_t pos = from, start = 0;
    Tag t;
    int phonetic = 0;
    while (nextTag(doc, pos, start, t)) {
        pos = t.end;
        if (t.closing && t.name == outer) break;
        if (t.name == "rPh") {
            if (!t.selfClosing) phonetic += t.closing ? -1 : 1;
            continue;
        }
        if (t.name == "t" && !t.closing && !t.selfClosing) {
            std::size_t close = doc.find("</", t.end);
            if (close == std::string_view::npos) break;
            if (phonetic == 0) text += decodeText(doc.substr(t.end, close - t.end));
            pos = close;
        }
    }
    after = pos;
    return text;
}

std::vector<std::string> parseSharedStrings(std::string_view doc) {
    std::vector<std::string> out;
    std::size_t pos = 0, start = 0;
    Tag t;
    while (nextTag(doc, pos, start, t)) {
        pos = t.end;
        if (t.name == "si" && !t.closing) {
            if (t.selfClosing) {
                out.emplace_back();
                continue;
            }
            out.push_back(collectText(doc, t.end, "si", pos));
        }
    }
    return out;
}

// "B12" -> row 11, column 1; false when it is no cell reference.
bool parseRef(const std::string& ref, long& row, long& col) {
    std::size_t i = 0;
    long c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > 16384) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    char* end = nullptr;
    long r = std::strtol(ref.c_str() + i, &end, 10);
    if (*end != '\0' || r < 1 || r > 1048576) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

std::string numberText(const std::string& v) {
    const char* b = v.c_str();
    while (std::isspace(static_cast<unsigned char>(*b))) ++b;
    char* end = nullptr;
    double d = std::strtod(b, &end);
    if (end == b) return v;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0') return v;
    return shortestNumberText(d);
}

// Directory of a package part: "xl/workbook.xml" -> "xl/".
std::string partDir(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of the part that names it.
std::string resolveTarget(const std::string& baseDir, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string seg = joined.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

// The package part of the first worksheet, by the workbook and its relationships.
std::string firstSheetPart(unzFile zf) {
    std::string workbookPart = "xl/workbook.xml";
    std::string rootRels;
    if (readPart(zf, "_rels/.rels", rootRels)) {
        std::size_t pos = 0, start = 0;
        Tag t;
        while (nextTag(rootRels, pos, start, t)) {
            pos = t.end;
            if (t.name == "Relationship" && attr(t.attrs, "Type").find("/officeDocument") != std::string::npos) {
                workbookPart = resolveTarget("", attr(t.attrs, "Target"));
                break;
            }
        }
    }
    std::string wb, rels;
    std::string rid;
    if (readPart(zf, workbookPart, wb)) {
        std::size_t pos = 0, start = 0;
        Tag t;
        while (nextTag(wb, pos, start, t)) {
            pos = t.end;
            if (t.name == "sheet" && !t.closing) {
                rid = attr(t.attrs, "id");
                break;
            }
        }
    }
    const std::string dir = partDir(workbookPart);
    const std::string relsPart = dir + "_rels/" + workbookPart.substr(dir.size()) + ".rels";
    if (!rid.empty() && readPart(zf, relsPart, rels)) {
        std::size_t pos = 0, start = 0;
        Tag t;
        while (nextTag(rels, pos, start, t)) {
            pos = t.end;
            if (t.name == "Relationship" && attr(t.attrs, "Id") == rid)
                return resolveTarget(dir, attr(t.attrs, "Target"));
        }
    }
    return dir + "worksheets/sheet1.xml";
}

// The part of the given relationship type ("/sharedStrings", "/styles") named by the workbook's
// relationships, else the usual name.
std::string workbookPart(unzFile zf, const std::string& sheetPart, std::string_view type, const std::string& usual) {
    const std::string dir = resolveTarget(partDir(sheetPart), "../");
    std::string rels;
    if (readPart(zf, dir + "/_rels/workbook.xml.rels", rels)) {
        std::size_t pos = 0, start = 0;
        Tag t;
        while (nextTag(rels, pos, start, t)) {
            pos = t.end;
            if (t.name == "Relationship" && attr(t.attrs, "Type").find(type) != std::string::npos)
                return resolveTarget(dir + "/", attr(t.attrs, "Target"));
        }
    }
    return dir + "/" + usual;
}

// The number format of each cell style (index of cellXfs), as a format code; "" for formats
// other than the built-in and custom plain ones.
std::vector<std::string> cellNumberFormats(std::string_view doc) {
    std::map<long, std::string> codes = {{1, "0"}, {2, "0.00"}, {11, "0.00E+00"}};
    std::vector<std::string> out;
    std::size_t pos = 0, start = 0;
    Tag t;
    bool inCellXfs = false;
    while (nextTag(doc, pos, start, t)) {
        pos = t.end;
        if (t.name == "numFmt" && !t.closing) {
            codes[std::strtol(attr(t.attrs, "numFmtId").c_str(), nullptr, 10)] = attr(t.attrs, "formatCode");
        } else if (t.name == "cellXfs") {
            inCellXfs = !t.closing && !t.selfClosing;
        } else if (inCellXfs && t.name == "xf" && !t.closing) {
            const std::string id = attr(t.attrs, "numFmtId");
            auto it = id.empty() ? codes.end() : codes.find(std::strtol(id.c_str(), nullptr, 10));
            out.push_back(it == codes.end() ? "" : it->second);
        }
    }
    return out;
}

// A number cell's text: as its plain number format shows it where that shows the value exactly
// (the cells this program writes), else the shortest text of 15 significant digits.
std::string shownNumber(const std::string& v, const std::string& format) {
    if (!format.empty()) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        std::string shown;
        if (end != v.c_str() && *end == '\0' && showNumber(d, format, shown)) {
            char* back = nullptr;
            const double again = std::strtod(shown.c_str(), &back);
            if (again == d && !(d == 0 && !shown.empty() && shown[0] == '-')) return shown;
        }
    }
    return numberText(v);
}

std::string fileKindFault(const std::string& path, std::string& head) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (!fs::exists(st)) return "the file does not exist";
    if (fs::is_directory(st)) return "it is a folder, not a workbook";
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int e = errno;
        return std::string("it cannot be read") + (e ? " (" + std::string(std::strerror(e)) + ")" : "");
    }
    char buf[8] = {};
    in.read(buf, sizeof buf);
    head.assign(buf, static_cast<std::size_t>(in.gcount()));
    if (head.empty()) return "it is empty";
    return "";
}

}  // namespace

std::string readFirstSheet(const std::string& path, Cells& rows) {
    const auto failed = [&](const std::string& reason) { return "Cannot read " + path + ": " + reason + "."; };
    std::string head;
    if (std::string why = fileKindFault(path, head); !why.empty()) return failed(why);
    if (xls::looksLikeCompoundDocument(head)) {
        Cells cells;
        if (std::string why = xls::readFirstSheet(path, cells); !why.empty()) return failed(why);
        rows = std::move(cells);
        return "";
    }
    unzFile zf = unzOpen(path.c_str());
    if (!zf) return failed("it is neither an .xlsx nor an .xls workbook");
    const std::string sheetPart = firstSheetPart(zf);
    std::string sheet;
    if (!readPart(zf, sheetPart, sheet)) {
        unzClose(zf);
        return failed("it holds no readable worksheet");
    }
    std::vector<std::string> shared;
    std::string sst;
    if (readPart(zf, workbookPart(zf, sheetPart, "/sharedStrings", "sharedStrings.xml"), sst))
        shared = parseSharedStrings(sst);
    std::vector<std::string> styleFormats;
    std::string styles;
    if (readPart(zf, workbookPart(zf, sheetPart, "/styles", "styles.xml"), styles))
        styleFormats = cellNumberFormats(styles);
    unzClose(zf);

    Cells out;
    std::string_view doc = sheet;
    std::size_t pos = doc.find("sheetData");
    if (pos == std::string_view::npos) pos = 0;
    std::size_t start = 0;
    Tag t;
    long row = -1, col = -1;
    std::size_t width = 0;
    while (nextTag(doc, pos, start, t)) {
        pos = t.end;
        if (t.closing) {
            if (t.name == "sheetData") break;
            continue;
        }
        if (t.name == "row") {
            std::string r = attr(t.attrs, "r");
            long rn = r.empty() ? row + 2 : std::strtol(r.c_str(), nullptr, 10);
            if (rn < 1 || rn > 1048576) return failed("a row number is out of range");
            row = rn - 1;
            col = -1;
            continue;
        }
        if (t.name != "c") continue;
        std::string ref = attr(t.attrs, "r");
        long rr = row < 0 ? 0 : row, cc = col + 1;
        if (!ref.empty() && !parseRef(ref, rr, cc)) return failed("the cell reference \"" + ref + "\" is not valid");
        if (cc > 16383) return failed("a column is out of range");
        row = rr;
        col = cc;
        if (t.selfClosing) continue;
        const std::string type = attr(t.attrs, "t");
        std::string value;
        bool haveValue = false;
        if (type == "inlineStr") {
            value = collectText(doc, t.end, "c", pos);
            haveValue = true;
        } else {
            // <v> (and a formula <f> that is skipped) up to </c>
            std::size_t p = t.end, s2 = 0;
            Tag u;
            while (nextTag(doc, p, s2, u)) {
                p = u.end;
                if (u.closing && u.name == "c") break;
                if (u.name == "v" && !u.closing && !u.selfClosing) {
                    std::size_t close = doc.find("</", u.end);
                    if (close == std::string_view::npos) break;
                    value = decodeText(doc.substr(u.end, close - u.end));
                    haveValue = true;
                    p = close;
                } else if (u.name == "is" && !u.closing && !u.selfClosing) {
                    value = collectText(doc, u.end, "is", p);
                    haveValue = true;
                }
            }
            pos = p;
            if (haveValue) {
                if (type == "s") {
                    char* end = nullptr;
                    long k = std::strtol(value.c_str(), &end, 10);
                    if (end == value.c_str() || k < 0 || static_cast<std::size_t>(k) >= shared.size())
                        return failed("a cell names a shared string that is missing");
                    value = shared[static_cast<std::size_t>(k)];
                } else if (type == "b") {
                    value = value == "1" || value == "true" ? "TRUE" : "FALSE";
                } else if (type.empty() || type == "n") {
                    const std::string st = attr(t.attrs, "s");
                    const long k = st.empty() ? -1 : std::strtol(st.c_str(), nullptr, 10);
                    value = shownNumber(value, k >= 0 && static_cast<std::size_t>(k) < styleFormats.size()
                                                   ? styleFormats[static_cast<std::size_t>(k)]
                                                   : std::string());
                }  // "str", "e", "d": the text as it stands
            }
        }
        if (!haveValue || value.empty()) continue;
        if (out.size() <= static_cast<std::size_t>(row)) out.resize(static_cast<std::size_t>(row) + 1);
        auto& line = out[static_cast<std::size_t>(row)];
        if (line.size() <= static_cast<std::size_t>(col)) line.resize(static_cast<std::size_t>(col) + 1);
        line[static_cast<std::size_t>(col)] = value;
        width = std::max(width, line.size());
    }
    for (auto& line : out) line.resize(width);
    rows = std::move(out);
    return "";
}

}  // namespace platform::xlsx

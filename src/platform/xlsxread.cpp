// xlsxread.cpp - the first worksheet of an .xlsx package. The parts are unpacked by minizip and
// streamed through expat, so namespaces (any prefix, the transitional and the strict ones),
// entities and attributes in any order read as every writer writes them. The package is followed
// by its relationships: the document part of _rels/.rels, the first sheet of workbook.xml through
// the workbook's own relationships, its shared strings and styles. What one read takes is bounded
// (the XML unpacked, the cells of the sheet, the text in them), and cells name shared strings by
// number until the sheet is laid out, so a string named by many cells is kept once.
#include "platform/xlsx.h"

#include "platform/boundedread.h"
#include "platform/xls.h"
#include "platform/vbtext.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string_view>

namespace platform::xlsx {

std::string columnLetters(std::size_t column) {
    std::string s;
    for (std::size_t c = column; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

namespace {

std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

std::string sheetSizeRefusal(std::size_t rows, std::size_t cols) {
    const unsigned long long cells = static_cast<unsigned long long>(rows) * cols;
    if (cells <= kMaxSheetCells) return "";
    return "its first worksheet holds values as far as row " + std::to_string(rows) + " and column " +
           columnLetters(cols) + " (" + std::to_string(cols) + "), " + std::to_string(rows) + " rows by " +
           std::to_string(cols) + " columns; the program reads worksheets of at most " +
           std::to_string(kMaxSheetCells) + " cells (rows times columns, for example " +
           std::to_string(kMaxSheetCells / 64) + " rows by 64 columns)";
}

std::string sheetTextRefusal() {
    return "the texts of its first worksheet's cells come to more than " + megabytes(kMaxSheetText) +
           " (a shared text counted for every cell that names it); the program reads at most " +
           megabytes(kMaxSheetText) + " of cell text";
}

namespace {

// ---------------------------------------------------------------- names of the package

constexpr char kSep = '\x01';  // between namespace and local name in expat's names

constexpr std::string_view kMainNs[] = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                        "http://purl.oclc.org/ooxml/spreadsheetml/main"};
constexpr std::string_view kRelationshipsNs[] = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                                 "http://purl.oclc.org/ooxml/officeDocument/relationships"};
constexpr std::string_view kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

struct Name {
    std::string_view ns, local;
};

Name splitName(const char* name) {
    const std::string_view s(name);
    const std::size_t at = s.find(kSep);
    if (at == std::string_view::npos) return {{}, s};
    return {s.substr(0, at), s.substr(at + 1)};
}

// An element of the spreadsheet vocabulary: its namespace (either form) or none.
bool isSheetElement(const Name& n, std::string_view local) {
    return n.local == local && (n.ns.empty() || n.ns == kMainNs[0] || n.ns == kMainNs[1]);
}
bool isRelsElement(const Name& n, std::string_view local) {
    return n.local == local && (n.ns.empty() || n.ns == kPackageRelsNs);
}

// A relationship type of `kind` ("officeDocument", "worksheet", ...), exactly, in either namespace.
bool isRelationshipType(std::string_view type, std::string_view kind) {
    for (std::string_view base : kRelationshipsNs)
        if (type.size() == base.size() + 1 + kind.size() && type.substr(0, base.size()) == base &&
            type[base.size()] == '/' && type.substr(base.size() + 1) == kind)
            return true;
    return false;
}

// Value of the attribute of local name `local`: unqualified, or (`qualified`) in any namespace.
std::string attr(const char** atts, std::string_view local, bool qualified = false) {
    for (std::size_t i = 0; atts[i]; i += 2) {
        const Name n = splitName(atts[i]);
        if (n.local == local && n.ns.empty() != qualified) return atts[i + 1];
    }
    return "";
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

// The _xHHHH_ escapes spreadsheet files use for characters XML cannot hold (a UTF-16 pair of
// escapes is one character).
std::string decodeEscapes(const std::string& a) {
    if (a.find("_x") == std::string::npos) return a;
    auto escapeAt = [&](std::size_t i, unsigned long& unit) {
        if (!(a[i] == '_' && i + 6 < a.size() && a[i + 1] == 'x' && isHex(a[i + 2]) && isHex(a[i + 3]) &&
              isHex(a[i + 4]) && isHex(a[i + 5]) && a[i + 6] == '_'))
            return false;
        unit = std::strtoul(a.substr(i + 2, 4).c_str(), nullptr, 16);
        return true;
    };
    std::string b;
    b.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned long unit = 0, low = 0;
        if (!escapeAt(i, unit)) {
            b += a[i];
            continue;
        }
        if (unit >= 0xD800 && unit < 0xDC00 && escapeAt(i + 7, low) && low >= 0xDC00 && low < 0xE000) {
            appendUtf8(b, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 13;
        } else {
            appendUtf8(b, unit);
            i += 6;
        }
    }
    return b;
}

// Strict whole-number text (blanks around allowed); false for anything else or beyond `max`.
bool wholeNumber(const std::string& s, unsigned long long max, unsigned long long& out) {
    std::size_t i = 0, n = s.size();
    while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    if (i == n) return false;
    unsigned long long v = 0;
    for (; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        if (v > max) return false;
    }
    out = v;
    return true;
}

// "B12" -> row 11, column 1; false when it is no cell reference of a worksheet.
bool parseRef(const std::string& ref, std::uint32_t& row, std::uint32_t& col) {
    std::size_t i = 0;
    unsigned long c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + static_cast<unsigned long>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > 16384) return false;
        ++i;
    }
    if (i == 0) return false;
    unsigned long long r = 0;
    for (std::size_t k = i; k < ref.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(ref[k]))) return false;
    if (!wholeNumber(ref.substr(i), 1048576, r) || r < 1) return false;
    row = static_cast<std::uint32_t>(r - 1);
    col = static_cast<std::uint32_t>(c - 1);
    return true;
}

// The name of a cell from its 0-based row and column: (3, 1) -> "B4".
std::string cellName(long long row, long long col) {
    std::string letters;
    for (long long c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// Directory of a package part: "xl/workbook.xml" -> "xl/".
std::string partDir(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// Resolves a relationship target (percent-escapes decoded) against the folder of the part that
// names it; a target starting with "/" is taken from the package root.
std::string resolveTarget(const std::string& baseDir, const std::string& target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && isHex(target[i + 1]) && isHex(target[i + 2])) {
            decoded += static_cast<char>(std::strtoul(target.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    const std::string joined = !decoded.empty() && decoded[0] == '/' ? decoded.substr(1) : baseDir + decoded;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        const std::string seg = joined.substr(i, j - i);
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

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relsOf(const std::string& part) {
    const std::string dir = partDir(part);
    return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

// ---------------------------------------------------------------- streaming one part

// What reads one part: elements, their ends and text, as expat reports them.
class XmlReader {
public:
    virtual ~XmlReader() = default;
    virtual void start(const Name& n, const char** atts) = 0;
    virtual void end(const Name&) {}
    virtual void text(std::string_view) {}
    // Where in its part the reader stands, for a refusal of the part ("cell B4"); "" where it
    // names no place.
    virtual std::string place() const { return {}; }

    XML_Parser parser = nullptr;
    std::string refusal;  // why the workbook is refused, set where the reader stops
    bool done = false;    // the reader has what it needs from the part

protected:
    void refuse(std::string why) {
        if (!refusal.empty() || done) return;
        refusal = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
    void finish() {
        if (!refusal.empty() || done) return;
        done = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
    static_cast<XmlReader*>(user)->start(splitName(name), atts);
}
void XMLCALL onEnd(void* user, const XML_Char* name) { static_cast<XmlReader*>(user)->end(splitName(name)); }
void XMLCALL onText(void* user, const XML_Char* s, int len) {
    static_cast<XmlReader*>(user)->text(std::string_view(s, static_cast<std::size_t>(len)));
}

struct Package {
    unzFile zf = nullptr;
    std::size_t unpacked = 0;  // bytes of XML unpacked so far, all parts together
    ~Package() {
        if (zf) unzClose(zf);
    }
};

enum class Part { Read, Absent, Refused };

Part parsePart(Package& pk, const std::string& name, XmlReader& r, std::string& why) {
    if (name.empty() || unzLocateFile(pk.zf, name.c_str(), 2) != UNZ_OK) return Part::Absent;
    if (unzOpenCurrentFile(pk.zf) != UNZ_OK) {
        why = "its part " + name + " cannot be unpacked (the file is damaged or encrypted)";
        return Part::Refused;
    }
    XML_Parser p = XML_ParserCreateNS(nullptr, kSep);
    if (!p) {
        unzCloseCurrentFile(pk.zf);
        why = "there is not enough memory to read it";
        return Part::Refused;
    }
    XML_SetUserData(p, &r);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    r.parser = p;
    std::vector<char> buf(std::size_t{1} << 16);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(pk.zf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            why = "its part " + name + " is damaged (it cannot be unpacked)";
            ok = false;
            break;
        }
        pk.unpacked += static_cast<std::size_t>(n);
        if (pk.unpacked > kMaxUnpackedXml) {
            why = "it unpacks to more than " + megabytes(kMaxUnpackedXml) + " of XML; the program reads workbooks of at most " +
                  megabytes(kMaxUnpackedXml) + " unpacked";
            ok = false;
            break;
        }
        if (XML_Parse(p, buf.data(), n, n == 0) != XML_STATUS_OK) {
            if (r.done) break;
            if (!r.refusal.empty()) {
                why = r.refusal;
            } else {
                const std::string at = r.place();
                why = "its part " + name + " is not well-formed XML (line " +
                      std::to_string(XML_GetCurrentLineNumber(p)) + ": " + XML_ErrorString(XML_GetErrorCode(p)) + ")" +
                      (at.empty() ? std::string() : " " + at);
            }
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    XML_ParserFree(p);
    r.parser = nullptr;
    const int closed = unzCloseCurrentFile(pk.zf);  // reports a checksum mismatch of a part read whole
    if (ok && !r.done && closed != UNZ_OK) {
        why = "its part " + name + " is damaged (its checksum does not match)";
        ok = false;
    }
    return ok ? Part::Read : Part::Refused;
}

// ---------------------------------------------------------------- the parts

// _rels/.rels: the target of the document relationship.
class RootRels : public XmlReader {
public:
    std::string target;
    void start(const Name& n, const char** atts) override {
        if (!isRelsElement(n, "Relationship") || !isRelationshipType(attr(atts, "Type"), "officeDocument")) return;
        target = attr(atts, "Target");
        finish();
    }
};

// workbook.xml: the relationship ids of its sheets in sheet order.
class WorkbookSheets : public XmlReader {
public:
    static constexpr std::size_t kSheets = 4096;  // no later sheet is ever the first worksheet
    std::vector<std::string> ids;
    void start(const Name& n, const char** atts) override {
        if (isSheetElement(n, "sheets")) inSheets = true;
        if (!inSheets || !isSheetElement(n, "sheet")) return;
        ids.push_back(attr(atts, "id", true));
        if (ids.size() >= kSheets) finish();
    }
    void end(const Name& n) override {
        if (isSheetElement(n, "sheets")) finish();
    }

private:
    bool inSheets = false;
};

// workbook.xml.rels: the worksheet targets of the wanted ids, the shared strings and the styles.
class WorkbookRels : public XmlReader {
public:
    explicit WorkbookRels(const std::vector<std::string>& wanted) : wanted_(wanted) {}
    std::map<std::string, std::string> sheets;  // id -> target, worksheets only
    std::string sharedStrings, styles;
    void start(const Name& n, const char** atts) override {
        if (!isRelsElement(n, "Relationship") || attr(atts, "TargetMode") == "External") return;
        const std::string type = attr(atts, "Type");
        if (isRelationshipType(type, "worksheet")) {
            const std::string id = attr(atts, "Id");
            if (std::find(wanted_.begin(), wanted_.end(), id) != wanted_.end()) sheets.emplace(id, attr(atts, "Target"));
        } else if (isRelationshipType(type, "sharedStrings") && sharedStrings.empty()) {
            sharedStrings = attr(atts, "Target");
        } else if (isRelationshipType(type, "styles") && styles.empty()) {
            styles = attr(atts, "Target");
        }
    }

private:
    const std::vector<std::string>& wanted_;
};

// styles.xml: the number format of each cell style (index of cellXfs) as a format code; "" for
// formats other than the built-in and custom plain ones.
class Styles : public XmlReader {
public:
    static constexpr std::size_t kStyles = 65536;  // more than a spreadsheet program allows
    std::vector<std::string> formats;
    void start(const Name& n, const char** atts) override {
        if (isSheetElement(n, "numFmt") && codes_.size() < kStyles) {
            unsigned long long id = 0;
            if (wholeNumber(attr(atts, "numFmtId"), 1u << 30, id)) codes_[static_cast<long>(id)] = attr(atts, "formatCode");
        } else if (isSheetElement(n, "cellXfs")) {
            inCellXfs_ = true;
        } else if (inCellXfs_ && isSheetElement(n, "xf") && formats.size() < kStyles) {
            unsigned long long id = 0;
            const bool known = wholeNumber(attr(atts, "numFmtId"), 1u << 30, id);
            const auto it = known ? codes_.find(static_cast<long>(id)) : codes_.end();
            formats.push_back(it == codes_.end() ? "" : it->second);
        }
    }
    void end(const Name& n) override {
        if (isSheetElement(n, "cellXfs")) inCellXfs_ = false;
    }

private:
    std::map<long, std::string> codes_ = {{1, "0"}, {2, "0.00"}, {11, "0.00E+00"}};
    bool inCellXfs_ = false;
};

// Whether the value of a number cell is one number by the program's number rule (a sign,
// digits with at most one point, an exponent), blanks around it allowed. Anything else ("0x10",
// "0x1p3", "INF", "1,5") is kept as the text it is, which the readers of the cells judge and
// refuse as they refuse the same word in a text cell.
std::string trimmed(const std::string& v) {
    std::size_t b = 0, e = v.size();
    while (b < e && std::isspace(static_cast<unsigned char>(v[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(v[e - 1]))) --e;
    return v.substr(b, e - b);
}
bool isNumberText(const std::string& v) { return vb::IsNumeric(trimmed(v)); }

// A number cell whose value a double does not hold as the sheet writes it: a mantissa other than
// 0 read as 0 or as a subnormal that has lost its digits ("1e-400", "-1e-400", "1e-2147483649",
// "4.9e-324"), or one past a double's range. Its text is read as the sheet writes it, so that a
// reader refuses it by the rule of its text fields instead of taking 0.
bool notHeldByADouble(const std::string& text, double d) {
    if (!std::isfinite(d)) return true;
    if (d != 0) return std::fabs(d) < std::numeric_limits<double>::min();
    for (char c : text) {
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

std::string numberText(const std::string& v) {
    if (!isNumberText(v)) return v;
    const std::string t = trimmed(v);
    const double d = vb::Val(t);
    if (notHeldByADouble(t, d)) return t;
    return shortestNumberText(d);
}

// A number cell's text: as its plain number format shows it where that shows the value exactly
// (the cells this program writes), else the shortest text of 15 significant digits.
std::string shownNumber(const std::string& v, const std::string& format) {
    if (isNumberText(v) && notHeldByADouble(trimmed(v), vb::Val(trimmed(v)))) return trimmed(v);
    if (!format.empty() && isNumberText(v)) {
        const double d = vb::Val(v);
        std::string shown;
        if (showNumber(d, format, shown) && vb::IsNumeric(shown)) {
            const double again = vb::Val(shown);
            if (again == d && !(d == 0 && !shown.empty() && shown[0] == '-')) return shown;
        }
    }
    return numberText(v);
}

// A cell of the sheet as read: its text in the pool, or the number of the shared string it names.
struct CellRecord {
    std::uint32_t row = 0, col = 0;
    std::uint32_t shared = 0;  // index into the shared strings when `isShared`
    bool isShared = false;
    CellKind kind = CellKind::Text;
    std::size_t at = 0, len = 0;          // text in the pool
    std::size_t heldAt = 0, heldLen = 0;  // a number cell's value as the sheet writes it, where it reads otherwise
};

constexpr std::uint32_t kLastCol = 16383;  // XFD

// The worksheet: its cells with values, in the order written.
class SheetCells : public XmlReader {
public:
    explicit SheetCells(const std::vector<std::string>& styleFormats) : formats_(styleFormats) {}
    std::vector<CellRecord> cells;
    std::string pool;  // the texts of the cells that are not shared strings

    void start(const Name& n, const char** atts) override {
        ++depth_;
        if (!inData_) {
            if (isSheetElement(n, "sheetData")) inData_ = true;
            return;
        }
        if (cellDepth_ == 0 && isSheetElement(n, "row")) {
            const std::string r = attr(atts, "r");
            unsigned long long rn = 0;
            if (r.empty()) {
                rn = static_cast<unsigned long long>(row_ + 1) + 1;
            } else if (!wholeNumber(r, 1048576, rn) || rn < 1) {
                return refuse("a row number (\"" + r.substr(0, 20) + "\") is out of range");
            }
            if (rn > 1048576) return refuse("a row number is out of range");
            row_ = static_cast<long long>(rn) - 1;
            col_ = -1;
            return;
        }
        if (cellDepth_ == 0 && isSheetElement(n, "c")) {
            const std::string ref = attr(atts, "r");
            std::uint32_t rr = static_cast<std::uint32_t>(row_ < 0 ? 0 : row_), cc = static_cast<std::uint32_t>(col_ + 1);
            if (!ref.empty() && !parseRef(ref, rr, cc))
                return refuse("the cell reference \"" + ref.substr(0, 20) + "\" is not valid");
            if (cc > kLastCol) return refuse("a column is out of range");
            row_ = rr;
            col_ = cc;
            cellDepth_ = depth_;
            type_ = attr(atts, "t");
            style_ = attr(atts, "s");
            value_.clear();
            inlineText_.clear();
            haveValue_ = haveInline_ = false;
            return;
        }
        if (cellDepth_ == 0) return;
        if (isSheetElement(n, "v") && depth_ == cellDepth_ + 1) {
            vDepth_ = depth_;
            value_.clear();
        } else if (isSheetElement(n, "is") && depth_ == cellDepth_ + 1) {
            isDepth_ = depth_;
        } else if (isDepth_ && isSheetElement(n, "rPh")) {
            if (!phoneticDepth_) phoneticDepth_ = depth_;
        } else if (isDepth_ && isSheetElement(n, "t") && !tDepth_) {
            tDepth_ = depth_;
        }
    }

    void end(const Name& n) override {
        const int d = depth_--;
        if (!inData_) return;
        if (cellDepth_ == 0) {
            if (isSheetElement(n, "sheetData")) finish();
            return;
        }
        if (d == vDepth_) {
            vDepth_ = 0;
            haveValue_ = true;
        } else if (d == tDepth_) {
            tDepth_ = 0;
        } else if (d == phoneticDepth_) {
            phoneticDepth_ = 0;
        } else if (d == isDepth_) {
            isDepth_ = 0;
            haveInline_ = true;
        } else if (d == cellDepth_) {
            cellDepth_ = 0;
            endCell();
        }
    }

    // In a cell, that cell; between cells, after the last one read.
    std::string place() const override {
        if (!inData_ || col_ < 0) return row_ < 0 ? std::string() : "in row " + std::to_string(row_ + 1);
        return (cellDepth_ ? "in cell " : "after cell ") + cellName(row_, col_);
    }

    void text(std::string_view s) override {
        if (cellDepth_ == 0) return;
        std::string* into = nullptr;
        if (vDepth_) into = &value_;
        else if (isDepth_ && tDepth_ && !phoneticDepth_) into = &inlineText_;
        if (!into) return;
        if (pool.size() + into->size() + s.size() > kMaxSheetText) return refuse(sheetTextRefusal());
        into->append(s);
    }

private:
    void endCell() {
        CellRecord c;
        c.row = static_cast<std::uint32_t>(row_);
        c.col = static_cast<std::uint32_t>(col_);
        std::string v, held;
        if (type_ == "inlineStr") {
            if (!haveInline_ && !haveValue_) return;
            v = decodeEscapes(haveInline_ ? inlineText_ : value_);
        } else if (haveInline_) {
            v = decodeEscapes(inlineText_);  // an inline string whatever the type says
        } else {
            if (!haveValue_) return;
            if (type_ == "s") {
                unsigned long long k = 0;
                if (!wholeNumber(value_, 0xFFFFFFFEull, k))
                    return refuse("cell " + cellName(row_, col_) + " names a shared string that is missing");
                c.isShared = true;
                c.shared = static_cast<std::uint32_t>(k);
            } else if (type_ == "b") {
                v = value_ == "1" || value_ == "true" ? "TRUE" : "FALSE";
            } else if (type_.empty() || type_ == "n") {
                unsigned long long k = 0;
                const bool styled = !style_.empty() && wholeNumber(style_, 1u << 30, k) && k < formats_.size();
                v = shownNumber(value_, styled ? formats_[static_cast<std::size_t>(k)] : std::string());
                if (isNumberText(value_)) {
                    c.kind = CellKind::Number;
                    held = trimmed(value_);
                }
            } else {
                v = decodeEscapes(value_);  // "str", "e", "d": the text as it stands
            }
        }
        if (!c.isShared) {
            if (v.empty()) return;
            if (pool.size() + v.size() > kMaxSheetText) return refuse(sheetTextRefusal());
            c.at = pool.size();
            c.len = v.size();
            pool += v;
            if (!held.empty() && held != v) {
                if (pool.size() + held.size() > kMaxSheetText) return refuse(sheetTextRefusal());
                c.heldAt = pool.size();
                c.heldLen = held.size();
                pool += held;
            }
        }
        if (cells.size() >= kMaxSheetCells)
            return refuse("its first worksheet holds more than " + std::to_string(kMaxSheetCells) +
                          " cells with values; the program reads worksheets of at most " + std::to_string(kMaxSheetCells) +
                          " cells");
        cells.push_back(c);
    }

    const std::vector<std::string>& formats_;
    int depth_ = 0, cellDepth_ = 0, vDepth_ = 0, isDepth_ = 0, tDepth_ = 0, phoneticDepth_ = 0;
    bool inData_ = false;
    long long row_ = -1, col_ = -1;
    std::string type_, style_, value_, inlineText_;
    bool haveValue_ = false, haveInline_ = false;
};

// sharedStrings.xml: the texts of the wanted entries (ascending indices), phonetic runs left out.
class SharedStrings : public XmlReader {
public:
    explicit SharedStrings(const std::vector<std::uint32_t>& wanted) : wanted_(wanted) { texts.resize(wanted.size()); }
    std::vector<std::string> texts;  // parallel to the wanted indices
    std::size_t found = 0;           // how many of them the part holds

    void start(const Name& n, const char** /*atts*/) override {
        ++depth_;
        if (!siDepth_) {
            if (isSheetElement(n, "si")) {
                siDepth_ = depth_;
                keep_ = found < wanted_.size() && wanted_[found] == index_;
                current_.clear();
            }
            return;
        }
        if (isSheetElement(n, "rPh")) {
            if (!phoneticDepth_) phoneticDepth_ = depth_;
        } else if (isSheetElement(n, "t") && !tDepth_) {
            tDepth_ = depth_;
        }
    }
    void end(const Name&) override {
        const int d = depth_--;
        if (d == tDepth_) {
            tDepth_ = 0;
        } else if (d == phoneticDepth_) {
            phoneticDepth_ = 0;
        } else if (d == siDepth_) {
            siDepth_ = 0;
            if (keep_) {
                texts[found++] = decodeEscapes(current_);
                if (found == wanted_.size()) finish();
            }
            ++index_;
        }
    }
    void text(std::string_view s) override {
        if (!keep_ || !siDepth_ || !tDepth_ || phoneticDepth_) return;
        kept_ += s.size();
        if (kept_ > kMaxSheetText) return refuse(sheetTextRefusal());
        current_.append(s);
    }

private:
    const std::vector<std::uint32_t>& wanted_;
    int depth_ = 0, siDepth_ = 0, tDepth_ = 0, phoneticDepth_ = 0;
    std::uint32_t index_ = 0;
    bool keep_ = false;
    std::string current_;
    std::size_t kept_ = 0;
};

std::string fileKindFault(const std::string& path, std::string& head) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (!fs::exists(st)) return "the file does not exist";
    if (fs::is_directory(st)) return "it is a folder, not a workbook";
    // A named pipe, a device or a socket is not opened: the open may wait for ever.
    if (const std::string kind = notRegularFileKind(path); !kind.empty()) return "it is " + kind + ", not a workbook file";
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

// Reads the first worksheet of the package; "" or the reason.
std::string readPackage(Package& pk, Cells& rows, Kinds* kinds, Cells* held) {
    std::string why;
    // The document part: the relationship of exactly the document type (a properties part's
    // type also ends in "officeDocument/..." but is another part).
    std::string workbookPart = "xl/workbook.xml";
    {
        RootRels root;
        const Part got = parsePart(pk, "_rels/.rels", root, why);
        if (got == Part::Refused) return why;
        if (got == Part::Read) {
            if (root.target.empty()) return "it holds no workbook (its package names no document part)";
            workbookPart = resolveTarget("", root.target);
        }
    }
    WorkbookSheets book;
    if (parsePart(pk, workbookPart, book, why) == Part::Refused) return why;
    const std::string dir = partDir(workbookPart);
    std::string sheetPart, sstPart, stylesPart;
    {
        WorkbookRels rels(book.ids);
        const Part got = parsePart(pk, relsOf(workbookPart), rels, why);
        if (got == Part::Refused) return why;
        if (got == Part::Read) {
            for (const std::string& id : book.ids)
                if (auto it = rels.sheets.find(id); it != rels.sheets.end()) {
                    sheetPart = resolveTarget(dir, it->second);
                    break;
                }
            if (!rels.sharedStrings.empty()) sstPart = resolveTarget(dir, rels.sharedStrings);
            if (!rels.styles.empty()) stylesPart = resolveTarget(dir, rels.styles);
        } else {
            sheetPart = dir + "worksheets/sheet1.xml";  // a package without the workbook's relationships
        }
        // Parts the relationships do not name: the usual names.
        if (sstPart.empty()) sstPart = dir + "sharedStrings.xml";
        if (stylesPart.empty()) stylesPart = dir + "styles.xml";
    }
    Styles styles;
    if (parsePart(pk, stylesPart, styles, why) == Part::Refused) return why;
    SheetCells sheet(styles.formats);
    switch (parsePart(pk, sheetPart, sheet, why)) {
        case Part::Absent: return "it holds no readable worksheet";
        case Part::Refused: return why;
        case Part::Read: break;
    }
    // The shared strings the cells name, once each.
    std::vector<std::uint32_t> wanted;
    for (const CellRecord& c : sheet.cells)
        if (c.isShared) wanted.push_back(c.shared);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    SharedStrings sst(wanted);
    if (!wanted.empty()) {
        if (parsePart(pk, sstPart, sst, why) == Part::Refused) return why;
        if (sst.found < wanted.size()) {
            // The strings are found in their order: the first cell naming one past them.
            for (const CellRecord& c : sheet.cells)
                if (c.isShared && c.shared >= wanted[sst.found])
                    return "cell " + cellName(c.row, c.col) + " names shared string " + std::to_string(c.shared) +
                           ", which " + sstPart + " does not hold";
            return "a cell names a shared string that is missing";
        }
    }
    auto textOf = [&](const CellRecord& c) -> std::string_view {
        if (!c.isShared) return std::string_view(sheet.pool).substr(c.at, c.len);
        const auto k = static_cast<std::size_t>(std::lower_bound(wanted.begin(), wanted.end(), c.shared) - wanted.begin());
        return sst.texts[k];
    };
    // The rectangle of the cells with values, and their text, within the bounds before any of it is laid out.
    std::size_t height = 0, width = 0, textBytes = 0;
    for (const CellRecord& c : sheet.cells) {
        const std::size_t len = textOf(c).size();
        if (len == 0) continue;
        height = std::max<std::size_t>(height, std::size_t{c.row} + 1);
        width = std::max<std::size_t>(width, std::size_t{c.col} + 1);
        textBytes += len;
        if (textBytes > kMaxSheetText) return sheetTextRefusal();
    }
    if (std::string refused = sheetSizeRefusal(height, width); !refused.empty()) return refused;
    Cells out(height, std::vector<std::string>(width));
    Kinds outKinds;
    if (kinds) outKinds.assign(height, std::vector<CellKind>(width, CellKind::Empty));
    Cells outHeld;
    if (held) outHeld.assign(height, std::vector<std::string>(width));
    for (const CellRecord& c : sheet.cells) {
        const std::string_view t = textOf(c);
        if (t.empty()) continue;
        out[c.row][c.col].assign(t);
        if (kinds) outKinds[c.row][c.col] = c.kind;
        if (held && c.heldLen) outHeld[c.row][c.col].assign(sheet.pool, c.heldAt, c.heldLen);
    }
    rows = std::move(out);
    if (kinds) *kinds = std::move(outKinds);
    if (held) *held = std::move(outHeld);
    return "";
}

}  // namespace

std::string packageDamage(const std::string& path, std::uint64_t* partBytes) {
    Package pk;
    pk.zf = unzOpen(path.c_str());
    if (!pk.zf) return "it is no complete zip package";
    int at = unzGoToFirstFile(pk.zf);
    if (at != UNZ_OK) return "its package holds no part";
    std::vector<char> buf(std::size_t{1} << 16);
    for (; at == UNZ_OK; at = unzGoToNextFile(pk.zf)) {
        char name[1024] = {};
        unz_file_info info{};
        if (unzGetCurrentFileInfo(pk.zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return "its package's list of parts is damaged";
        const std::string part = name;
        if (unzOpenCurrentFile(pk.zf) != UNZ_OK) return "its part " + part + " cannot be unpacked";
        const auto endsWith = [&part](std::string_view end) {
            return part.size() >= end.size() && part.compare(part.size() - end.size(), end.size(), end) == 0;
        };
        // Every XML part read to its end: a part cut short (or empty) is not well-formed.
        XML_Parser p = endsWith(".xml") || endsWith(".rels") ? XML_ParserCreate(nullptr) : nullptr;
        std::string why;
        unsigned long long unpacked = 0;
        for (;;) {
            const int n = unzReadCurrentFile(pk.zf, buf.data(), static_cast<unsigned>(buf.size()));
            if (n < 0) {
                why = "its part " + part + " is damaged (it cannot be unpacked)";
                break;
            }
            unpacked += static_cast<unsigned>(n);
            if (p && XML_Parse(p, buf.data(), n, n == 0) != XML_STATUS_OK) {
                why = "its part " + part + " is not whole (line " + std::to_string(XML_GetCurrentLineNumber(p)) + ": " +
                      XML_ErrorString(XML_GetErrorCode(p)) + ")";
                break;
            }
            if (n == 0) break;
        }
        if (p) XML_ParserFree(p);
        const int closed = unzCloseCurrentFile(pk.zf);
        if (why.empty() && closed != UNZ_OK) why = "its part " + part + " is damaged (its checksum does not match)";
        if (why.empty() && unpacked != info.uncompressed_size)
            why = "its part " + part + " is not whole (" + std::to_string(unpacked) + " of " +
                  std::to_string(info.uncompressed_size) + " bytes)";
        if (!why.empty()) {
            if (partBytes) *partBytes = unpacked;
            return why;
        }
    }
    if (at != UNZ_END_OF_LIST_OF_FILE) return "its package's list of parts is damaged";
    return "";
}

std::string readFirstSheet(const std::string& path, Cells& rows, Kinds* kinds, Cells* held) {
    const auto failed = [&](const std::string& reason) { return "Cannot read " + shownPath(path) + ": " + reason + "."; };
    std::string head;
    if (std::string why = fileKindFault(path, head); !why.empty()) return failed(why);
    try {
        if (xls::looksLikeCompoundDocument(head)) {
            Cells cells;
            Kinds k;
            if (std::string why = xls::readFirstSheet(path, cells, kinds ? &k : nullptr); !why.empty()) return failed(why);
            // A binary workbook holds its numbers as numbers, not as texts of their own.
            if (held) held->assign(cells.size(), std::vector<std::string>(cells.empty() ? 0 : cells[0].size()));
            rows = std::move(cells);
            if (kinds) *kinds = std::move(k);
            return "";
        }
        Package pk;
        pk.zf = unzOpen(path.c_str());
        if (!pk.zf) return failed("it is neither an .xlsx nor an .xls workbook");
        if (std::string why = readPackage(pk, rows, kinds, held); !why.empty()) return failed(why);
        return "";
    } catch (const std::bad_alloc&) {
        return failed("there is not enough memory to read it");
    }
}

}  // namespace platform::xlsx

// Workbook exchange: what is written reads back as the same texts, and workbooks as other
// programs write them (inline strings, number cells, rich shared strings) are read.
#include "platform/xlsx.h"
#include "platform/xls.h"

#include "support/xlsxparts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using platform::xlsx::Cells;

namespace {

fs::path scratch(const std::string& name) {
    // One folder of the program's own, removed when it ends.
    static const testsupport::ScratchDir dir("xlsx");
    return dir / name;
}

// A package assembled part by part, as a spreadsheet program other than ours lays it out.
void writePackage(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

const char* kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Levels\" sheetId=\"7\" r:id=\"rId3\"/><sheet name=\"Other\" sheetId=\"1\" r:id=\"rId1\"/>"
    "</sheets></workbook>";
const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"/xl/worksheets/levels.xml\"/>"
    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"strings.xml\"/></Relationships>";

}  // namespace

TEST(Xlsx, EveryCellTextReadsBackExactly) {
    const Cells written = {
        {"Nd3+ in YAG (level no. for fitting: 52)"},
        {"State Label", "J", "Obs.Energy", "Error", "", "State#"},
        {"4I9/2", "9/2", "0.0000", "5", "", "1"},
        {"", "007", "1E3", "[217.50]", "U", "-0"},
        {"a < b & \"c\" 'd'", "  padded  ", "\xc2\xb5" "B \xe2\x86\x92 cm\xe2\x81\xbb\xc2\xb9", "tab\there", "_x0041_"},
    };
    const fs::path p = scratch("roundtrip.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(p.string(), "cfenergies", written), "");
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t r = 0; r < written.size(); ++r) {
        ASSERT_EQ(read[r].size(), 6u) << "rows come back padded to the widest";
        for (std::size_t c = 0; c < 6; ++c) {
            // the blanks around a text are no part of the cell
            const std::string expect = c >= written[r].size() ? "" : written[r][c] == "  padded  " ? "padded" : written[r][c];
            EXPECT_EQ(read[r][c], expect) << "row " << r << " column " << c;
        }
    }
    for (const auto& e : fs::directory_iterator(p.parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << "left behind: " << e.path();
}

TEST(Xlsx, OnlyTheFirstSheetIsReadAndLaterSheetsAreKept) {
    const fs::path p = scratch("twosheets.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(
                  p.string(), {{"first", {{"a", "b"}}}, {"second", {{"x"}, {"y"}, {"z"}}}}),
              "");
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    EXPECT_EQ(read, (Cells{{"a", "b"}}));
}

TEST(Xlsx, ReadsInlineStringsNumbersAndRichSharedStringsOfOtherWriters) {
    const std::string sheet =
        "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Title &amp; more</t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"C3\"><v>1500.75</v></c>"
        "<c r=\"D3\" s=\"1\"><v>0.30000000000000004</v></c><c t=\"b\"><v>1</v></c></row>"
        "<row><c t=\"inlineStr\"><is><r><t>4I</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">9/2 </t></r></is></c>"
        "<c r=\"B4\" t=\"s\"><v>1</v></c><c r=\"C4\"><f>A1*2</f><v>-2.5E-3</v></c><c r=\"D4\"/></row>"
        "</sheetData></worksheet>";
    const std::string strings =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\">"
        "<si><t>State</t></si><si><r><t>J=</t></r><r><t>9/2</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si></sst>";
    const fs::path p = scratch("foreign.xlsx");
    writePackage(p, {{"xl/workbook.xml", kWorkbook},
                     {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                     {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                                                  "<is><t>wrong sheet</t></is></c></row></sheetData></worksheet>"},
                     {"xl/worksheets/levels.xml", sheet},
                     {"xl/strings.xml", strings}});
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    const Cells expect = {{"Title & more", "", "", "", ""},
                          {"", "", "", "", ""},
                          {"State", "", "1500.75", "0.3", "TRUE"},
                          {"4I9/2 ", "J=9/2", "-0.0025", "", ""}};
    EXPECT_EQ(read, expect);
}

TEST(Xlsx, FaultsAreReportedAndNothingIsLostOrLeftBehind) {
    Cells keep = {{"kept"}};
    // a missing file, a text file, a package without a worksheet
    const fs::path text = scratch("notabook.xlsx");
    std::ofstream(text) << "\"title\"\nState Label\n";
    const fs::path empty = scratch("emptypkg.xlsx");
    writePackage(empty, {{"docProps/app.xml", "<Properties/>"}});
    for (const fs::path& p : {scratch("absent.xlsx"), text, empty}) {
        const std::string msg = platform::xlsx::readFirstSheet(p.string(), keep);
        EXPECT_NE(msg.find(p.string()), std::string::npos) << msg;
        EXPECT_EQ(keep, (Cells{{"kept"}}));
    }
    // a write that cannot complete leaves the old file as it was
    const fs::path old = scratch("old.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(old.string(), "s", {{"old"}}), "");
    const std::string tooLong(40000, 'x');  // beyond a cell's limit
    const std::string msg = platform::xlsx::writeWorkbook(old.string(), "s", {{"new", tooLong}});
    EXPECT_NE(msg.find("unchanged"), std::string::npos) << msg;
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(old.string(), read), "");
    EXPECT_EQ(read, (Cells{{"old"}}));
    for (const auto& e : fs::directory_iterator(old.parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << "left behind: " << e.path();
    EXPECT_NE(platform::xlsx::writeWorkbook((scratch("nodir") / "x" / "a.xlsx").string(), "s", {{"a"}}), "");
}

// A save that cannot be made says why in the system's words, not in the zip layer's.
TEST(Xlsx, FailedSavesNameTheFileAndTheRealReason) {
    const fs::path plain = scratch("plainfile");
    std::ofstream(plain) << "x";
    const fs::path folder = scratch("afolder.xlsx");
    fs::create_directories(folder);
    struct Case {
        fs::path target;
        const char* says;
    };
    const Case cases[] = {{plain / "under_a_file.xlsx", "Not a directory"},
                          {scratch("missing_folder") / "a.xlsx", "No such file or directory"},
                          {folder, "it is a folder"}};
    for (const Case& c : cases) {
        const std::string msg = platform::xlsx::writeWorkbook(c.target.string(), "s", {{"1.5"}});
        EXPECT_NE(msg.find(c.target.string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_EQ(msg.find("ZIP"), std::string::npos) << msg;
    }
}

// Which texts become number cells: exactly those a plain number format shows unchanged.
TEST(Xlsx, PlainNumberTextsBecomeNumberCellsWithTheFormatThatShowsThem) {
    struct Case {
        const char* text;
        bool number;
        const char* format;
        double value;
    };
    const Case cases[] = {
        {"12", true, "0", 12},
        {"0", true, "0", 0},
        {"-0.0250", true, "0.0000", -0.025},
        {"73018.00", true, "0.00", 73018},
        {"5.", true, "0.", 5},
        {"1.2345E+03", true, "0.0000E+00", 1234.5},
        {"2.5E-05", true, "0.0E+00", 2.5e-5},
        {"3.000E+100", true, "0.000E+000", 3e100},
        {"007", false, "", 0},        // leading zeros would not show
        {"1E3", true, "0E-0", 1000},  // a format "E-" shows a sign for negative exponents only
        {"2.2753E5", true, "0.0000E-0", 227530},
        {"1.2345E12", true, "0.0000E-00", 1.2345e12},
        {"2.2753E-5", true, "0.0000E+0", 2.2753e-5},
        {"1.E+5", true, "0.E+0", 1e5},
        {"1e3", false, "", 0},
        {"2.5E", false, "", 0},
        {"2.5E+", false, "", 0},
        {"1.5e+03", false, "", 0},
        {"12.5E+02", false, "", 0},   // a format shows one digit before the point
        {"-0", false, "", 0},         // a negative zero shows without its sign
        {"-0.000", false, "", 0},
        {".5", false, "", 0},
        {"+3", false, "", 0},
        {" 12", false, "", 0},
        {"12(3)", false, "", 0},
        {"[1970]", false, "", 0},
        {"4I9/2", false, "", 0},
        {"2026-12-16", false, "", 0},
        {"nan", false, "", 0},
        {"inf", false, "", 0},
        {"1234567890123456", false, "", 0},  // more digits than a spreadsheet shows
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        std::string f;
        EXPECT_EQ(platform::xlsx::numberCell(c.text, v, f), c.number) << c.text;
        if (!c.number) continue;
        EXPECT_EQ(f, c.format) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        std::string shown;
        ASSERT_TRUE(platform::xlsx::showNumber(v, f, shown));
        EXPECT_EQ(shown, c.text);
    }
}

using xlsxparts::cellXml;
using xlsxparts::packagePart;

// The cells a spreadsheet computes with are number cells: a sum over the energies works there.
TEST(Xlsx, NumbersAreStoredAsNumberCellsAndTextsAsTexts) {
    const fs::path p = scratch("numbers.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(p.string(), "Energies",
                                            {{"State Label", "Obs.Energy", "Error"},
                                             {"4I9/2", "0.0000", "5"},
                                             {"4I11/2", "1970.2500", "[2]"},
                                             {"2H(2)9/2", "1.2345E+04", "-0"}}),
              "");
    const std::string sheet = packagePart(p, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    for (const char* ref : {"B2", "C2", "B3", "B4"}) {
        const std::string c = cellXml(sheet, ref);
        EXPECT_EQ(c.find("t=\"s\""), std::string::npos) << ref << ": " << c;
        EXPECT_NE(c.find("<v>"), std::string::npos) << ref << ": " << c;
    }
    EXPECT_NE(cellXml(sheet, "B3").find("<v>1970.25</v>"), std::string::npos) << cellXml(sheet, "B3");
    for (const char* ref : {"A1", "A2", "C3", "C4"})
        EXPECT_NE(cellXml(sheet, ref).find("t=\"s\""), std::string::npos) << ref << ": " << cellXml(sheet, ref);
    const std::string styles = packagePart(p, "xl/styles.xml");
    EXPECT_NE(styles.find("formatCode=\"0.0000\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"0.0000E+00\""), std::string::npos);
}

// A number cell of another writer reads as its format shows it only where that shows the value
// exactly; a coarser format does not cut digits off the value.
TEST(Xlsx, ForeignNumberFormatsNeverCutDigits) {
    const std::string styles =
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"0.000\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"2\"/>"
        "<xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const std::string sheet =
        "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\" s=\"1\"><v>12.5</v></c><c r=\"B1\" s=\"1\"><v>1500.7541</v></c>"
        "<c r=\"C1\" s=\"2\"><v>3</v></c><c r=\"D1\" s=\"3\"><v>45000</v></c>"
        "<c r=\"E1\" s=\"9\"><v>7.25</v></c><c r=\"F1\" s=\"0\"><v>0.1</v></c></row></sheetData></worksheet>";
    const fs::path p = scratch("formats.xlsx");
    writePackage(p, {{"xl/workbook.xml", kWorkbook},
                     {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                     {"xl/worksheets/levels.xml", sheet},
                     {"xl/styles.xml", styles}});
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    EXPECT_EQ(read, (Cells{{"12.500", "1500.7541", "3.00", "45000", "7.25", "0.1"}}));
}

// The value of a number cell is read by the program's number rule: a hexadecimal, a
// hexadecimal float, an infinity or a decimal comma is no number, and the cell keeps the text it
// holds, so the table readers refuse it as they refuse the same word in a text cell.
TEST(Xlsx, NumberCellsThatAreNoNumberByTheRuleKeepTheirText) {
    const std::string sheet =
        "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\"><v>0x10</v></c><c r=\"B1\"><v>0x11D3A</v></c><c r=\"C1\"><v>-0x10</v></c>"
        "<c r=\"D1\"><v>0x.8p1</v></c><c r=\"E1\"><v>INF</v></c><c r=\"F1\"><v>1,5</v></c>"
        "<c r=\"G1\" s=\"1\"><v>0x1p3</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1977</v></c><c r=\"B2\"><v> 1.5E3\n</v></c><c r=\"C2\"><v>-2.5e-3</v></c>"
        "<c r=\"D2\" s=\"1\"><v>12.5</v></c><c r=\"E2\"><v>.5</v></c><c r=\"F2\"><v>1e-400</v></c></row>"
        "</sheetData></worksheet>";
    const std::string styles =
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";
    const fs::path p = scratch("hexcells.xlsx");
    writePackage(p, {{"xl/workbook.xml", kWorkbook},
                     {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                     {"xl/worksheets/levels.xml", sheet},
                     {"xl/styles.xml", styles}});
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    EXPECT_EQ(read, (Cells{{"0x10", "0x11D3A", "-0x10", "0x.8p1", "INF", "1,5", "0x1p3"},
                           {"1977", "1500", "-0.0025", "12.50", "0.5", "1e-400", ""}}));
}

// A number cell whose value a double does not hold as the sheet writes it (a mantissa other than
// 0 that underflows to 0 or to a subnormal, or one past a double's range) keeps its text, with its
// format or without: the readers refuse it by their underflow rule, as they refuse the same word
// in a string cell, instead of reading 0.
TEST(Xlsx, ANumberCellThatUnderflowsKeepsItsTextForTheReadersRule) {
    const fs::path p = scratch("underflow.xlsx");
    ASSERT_TRUE(xlsxparts::writePackage(
        p, {{"xl/worksheets/sheet1.xml",
             xlsxparts::sheetXml({{"=1e-400", "=-1e-400", "=1e-2147483649", "=4.9e-324", "=1e400", "=0e-400", "=0.000", "=1e-300"}})}}));
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read), "");
    EXPECT_EQ(read, (Cells{{"1e-400", "-1e-400", "1e-2147483649", "4.9e-324", "1e400", "0", "0", "1e-300"}}));
}

// A number cell reads as the shortest text of its value, and beside it comes the value as the
// sheet writes it wherever that differs, so that a refusal can quote the word the sheet holds:
// 9999999999999999999999 reads as "1e+22" and is quoted whole. Text cells and numbers the sheet
// writes as they read carry nothing beside them.
TEST(Xlsx, ANumberCellCarriesTheSheetsOwnTextBesideTheTextItReadsAs) {
    const fs::path p = scratch("held.xlsx");
    ASSERT_TRUE(xlsxparts::writePackage(
        p, {{"xl/worksheets/sheet1.xml",
             xlsxparts::sheetXml({{"=9999999999999999999999", "= 1.5E3\n", "=1977", "9999999999999999999999", "=0.10000000000000001",
                                   "=-0", "=12.5"},
                                  {"", "=1e-400", "=123456789012345678", "=0x10"}})}}));
    Cells read, held;
    platform::xlsx::Kinds kinds;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read, &kinds, &held), "");
    EXPECT_EQ(read, (Cells{{"1e+22", "1500", "1977", "9999999999999999999999", "0.1", "0", "12.5"},
                           {"", "1e-400", "1.23456789012346e+17", "0x10", "", "", ""}}));
    EXPECT_EQ(held, (Cells{{"9999999999999999999999", "1.5E3", "", "", "0.10000000000000001", "-0", ""},
                           {"", "", "123456789012345678", "", "", "", ""}}));
    EXPECT_EQ(kinds[0][0], platform::xlsx::CellKind::Number);
    EXPECT_EQ(kinds[0][3], platform::xlsx::CellKind::Text);
    // Without `held` the cells read as before.
    Cells alone;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), alone), "");
    EXPECT_EQ(alone, read);
    // A failed read leaves `held` as it was.
    Cells kept = {{"x"}};
    EXPECT_NE(platform::xlsx::readFirstSheet(scratch("absent.xlsx").string(), read, nullptr, &kept), "");
    EXPECT_EQ(kept, (Cells{{"x"}}));
}

namespace {
fs::path fixture(const char* name) { return fs::path(TESSALIN_SOURCE_DIR) / "tests" / "platform" / "fixtures" / name; }
}  // namespace

// An old binary workbook written by another program reads into the same cells as its .xlsx twin.
TEST(Xls, ReadsTheFirstSheetOfABinaryWorkbookLikeItsXlsxTwin) {
    const Cells twin = {{"Nd3+:YAG site 1, observed levels (binary workbook)", "", "", ""},
                        {"State Label", "Obs.Energy", "Error", "State#"},
                        {"4I9/2", "0", "5", "1"},
                        {"4I9/2", "44.5", "5", "3"},
                        {"4I11/2", "[1970]", "5", "11"},
                        {"4I11/2", "2001.25", "2.5", "12"}};
    Cells fromXls;
    ASSERT_EQ(platform::xlsx::readFirstSheet(fixture("levels.xls").string(), fromXls), "");
    EXPECT_EQ(fromXls, twin);
    const fs::path book = scratch("levels_twin.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(book.string(), "Sheet1", twin), "");
    Cells fromXlsx;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.string(), fromXlsx), "");
    EXPECT_EQ(fromXlsx, fromXls);
}

// Files that are no workbook, or a damaged one, are refused naming the file; nothing is read.
TEST(Xls, DamagedAndFalseWorkbooksAreRefusedAndChangeNothing) {
    std::string bytes;
    {
        std::ifstream in(fixture("levels.xls"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 1024u);
    auto write = [&](const char* name, const std::string& content) {
        const fs::path p = scratch(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    };
    std::string flipped = bytes;
    for (std::size_t i = 512; i < 1024; ++i) flipped[i] = static_cast<char>(0xFF);  // the allocation table
    // One byte of a record length changed: FreeXL itself reads past its buffers on this file (found
    // by mutating the fixture); the program must survive it and refuse the file.
    std::string crashing = bytes;
    ASSERT_EQ(crashing[1767], '\x02');
    crashing[1767] = '\x16';
    // The first sector of the workbook stream overwritten, and one emptied: the compound document
    // still opens, but its stream lists no worksheet (once reported as a workbook without sheets).
    std::string overwritten = bytes, emptied = bytes;
    for (std::size_t i = 1024; i < 1536; ++i) overwritten[i] = static_cast<char>(0xAA), emptied[i] = '\0';
    const fs::path folder = scratch("folder.xls");
    fs::create_directories(folder);
    struct Case {
        fs::path file;
        const char* says;
    };
    const Case cases[] = {
        {write("half.xls", bytes.substr(0, bytes.size() / 2)), "damaged"},
        {write("header_only.xls", bytes.substr(0, 512)), "damaged"},
        {write("damaged.xls", flipped), "the workbook is damaged"},
        {write("overwritten_stream.xls", overwritten), "the workbook is damaged"},
        {write("emptied_stream.xls", emptied), "the workbook is damaged"},
        {write("crashes_the_reader.xls", crashing), "damaged"},
        {write("text.xls", "State Label\tObs.Energy\r\n4I9/2\t0\r\n"), "neither an .xlsx nor an .xls workbook"},
        {write("empty.xls", ""), "it is empty"},
        {folder, "it is a folder"},
        {scratch("absent.xls"), "does not exist"},
    };
    for (const Case& c : cases) {
        Cells keep = {{"kept"}};
        const std::string msg = platform::xlsx::readFirstSheet(c.file.string(), keep);
        EXPECT_NE(msg.find(c.file.string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_EQ(msg.find("holds no worksheet"), std::string::npos) << msg;
        EXPECT_EQ(keep, (Cells{{"kept"}})) << c.file;
    }
}

TEST(Xlsx, SheetNamesAreMadeValid) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cfenergies", "cfenergies"},
        {"a[b]:c*d?e/f\\g", "a_b__c_d_e_f_g"},
        {"", "Sheet1"},
        {std::string(40, 'n'), std::string(31, 'n')},
        {"'quoted'", "_quoted_"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::xlsx::validSheetName(in), out) << in;
}

// ---------------------------------------------------------------- workbooks of other writers

namespace {

fs::path foreign(const std::string& name) {
    return fs::path(TESSALIN_SOURCE_DIR) / "tests" / "data" / "workbooks" / name;
}

using platform::xlsx::CellKind;
using platform::xlsx::Kinds;

// The cells of the fixtures (make_fixtures.py), as they read.
const Cells kLevels = {{"Nd3+:LaF3 levels & more (written by another spreadsheet program)", "", "", ""},
                       {"State Label", "Obs.Energy", "Error", "State#"},
                       {"4I9/2", "0", "1", "1"},
                       {"4I9/2", "43.9506", "1", "3"},
                       {"4I11/2", "1970.62", "1", "11"},
                       {"4F3/2", "U", "1", ""}};
const Cells kParameters = {{"Nd3+:LaF3 fitted parameters (written by another spreadsheet program)", "", "", "", "", ""},
                           {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                           {"F^2", "1", "73018", "73018", "73020.5", "12.25"},
                           {"Spin-orbit", "1", "885.3", "885.3", "884.75", "0.5"},
                           {"B22", "0", "-48", "-48", "-48", "0"}};
const Cells kChi = {{"Magnetic Susceptibility results (unit: emu/mol)", "", "", "2026-12-16", "elsewhere.xlsx"},
                    {"Curie Constant C (K*emu/mol):", "C(Average)", "C(x)", "C(y)", "C(z)"},
                    {"Value:", "1.5", "1.25", "1.75", "1.5"},
                    {"X Constant (emu/mol):", "X(Average)", "X(x)", "X(y)", "X(z)"},
                    {"Value:", "0.001", "0.002", "0.0015", "0.001"},
                    {"Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"},
                    {"10", "0.15", "0.125", "0.175", "0.15"},
                    {"100", "0.015", "0.0125", "0.0175", "0.015"},
                    {"300", "0.005", "0.00417", "0.00583", "0.005"}};

bool looksNumeric(const std::string& s) {
    char* end = nullptr;
    (void)std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
}

// The whole package at `from` copied to `to` with part `name` replaced by `text`.
void copyReplacing(const fs::path& from, const fs::path& to, const std::string& name, const std::string& text) {
    std::vector<std::pair<std::string, std::string>> parts;
    unzFile z = unzOpen(from.c_str());
    ASSERT_NE(z, nullptr);
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char part[512];
        unz_file_info info;
        ASSERT_EQ(unzGetCurrentFileInfo(z, &info, part, sizeof part, nullptr, 0, nullptr, 0), UNZ_OK);
        std::string bytes;
        ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
        char buf[4096];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
        unzCloseCurrentFile(z);
        parts.emplace_back(part, part == name ? text : bytes);
    }
    unzClose(z);
    writePackage(to, parts);
}

}  // namespace

// Other writers list the package's parts in orders of their own: properties before the document
// (whose relationship types also hold "officeDocument"), the strict namespaces, prefixes, inline
// strings and cells without references, a decoy sheet first in the zip. Each reads the first sheet
// of the workbook's sheet order, numbers as number cells.
TEST(Xlsx, WorkbooksOfOtherWritersReadTheFirstSheetInSheetOrder) {
    for (const char* layout : {"gnumeric", "office", "strict", "sheetorder"}) {
        for (const auto& [table, expect] : {std::pair{"levels", kLevels}, {"parameters", kParameters}, {"chi", kChi}}) {
            const std::string name = std::string(layout) + "_" + table + ".xlsx";
            SCOPED_TRACE(name);
            Cells read;
            Kinds kinds;
            ASSERT_EQ(platform::xlsx::readFirstSheet(foreign(name).string(), read, &kinds), "");
            EXPECT_EQ(read, expect);
            ASSERT_EQ(kinds.size(), read.size());
            for (std::size_t r = 0; r < read.size(); ++r) {
                ASSERT_EQ(kinds[r].size(), read[r].size());
                for (std::size_t c = 0; c < read[r].size(); ++c) {
                    // the fixtures hold every number as a number cell and every text as a text
                    const CellKind want = read[r][c].empty()       ? CellKind::Empty
                                          : looksNumeric(read[r][c]) ? CellKind::Number
                                                                     : CellKind::Text;
                    EXPECT_EQ(kinds[r][c], want) << read[r][c];
                }
            }
        }
    }
}

// The program's own workbook with its package relationships listed in another order reads the same.
TEST(Xlsx, TheOrderOfThePackageRelationshipsDoesNotMatter) {
    const fs::path own = scratch("own.xlsx");
    const Cells written = {{"title"}, {"State Label", "Obs.Energy"}, {"4I9/2", "0.0000"}};
    ASSERT_EQ(platform::xlsx::writeWorkbook(own.string(), "Energies", written), "");
    const std::string rels = xlsxparts::packagePart(own, "_rels/.rels");
    ASSERT_NE(rels.find("/officeDocument\""), std::string::npos) << rels;
    // the relationships in reverse order, the document last
    std::vector<std::string> items;
    for (std::size_t at = rels.find("<Relationship "); at != std::string::npos; at = rels.find("<Relationship ", at + 1))
        items.push_back(rels.substr(at, rels.find("/>", at) + 2 - at));
    ASSERT_GE(items.size(), 2u);
    std::string reordered = rels.substr(0, rels.find("<Relationship "));
    for (auto it = items.rbegin(); it != items.rend(); ++it) reordered += *it;
    reordered += "</Relationships>";
    ASSERT_NE(reordered.rfind("officeDocument\""), std::string::npos);
    const fs::path moved = scratch("own_reordered.xlsx");
    copyReplacing(own, moved, "_rels/.rels", reordered);
    Cells read;
    ASSERT_EQ(platform::xlsx::readFirstSheet(moved.string(), read), "");
    EXPECT_EQ(read, (Cells{{"title", ""}, {"State Label", "Obs.Energy"}, {"4I9/2", "0.0000"}}));
}

// Tables align their columns with blanks: a written cell keeps neither the blanks nor, for a
// number, the text form; it reads back as a number cell with the number's own digits.
TEST(Xlsx, PaddedNumbersAreWrittenAsNumberCellsAndTextsTrimmed) {
    struct Case {
        const char* written;
        const char* reads;
        CellKind kind;
    };
    const Case cases[] = {
        {"  0.40596", "0.40596", CellKind::Number}, {"2.2753E5", "2.2753E5", CellKind::Number},
        {"  1.0354E-3 ", "1.0354E-3", CellKind::Number}, {"0     ", "0", CellKind::Number},
        {"\t-48.25", "-48.25", CellKind::Number},    {"Beta ", "Beta", CellKind::Text},
        {"T2   ", "T2", CellKind::Text},             {"  E = 5", "E = 5", CellKind::Text},
        {"   ", "", CellKind::Empty},                {"9/2", "9/2", CellKind::Text},
    };
    Cells written(1);
    for (const Case& c : cases) written[0].push_back(c.written);
    const fs::path p = scratch("padded.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(p.string(), "s", written), "");
    Cells read;
    Kinds kinds;
    ASSERT_EQ(platform::xlsx::readFirstSheet(p.string(), read, &kinds), "");
    ASSERT_EQ(read.size(), 1u);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string got = k < read[0].size() ? read[0][k] : "";
        const CellKind kind = k < kinds[0].size() ? kinds[0][k] : CellKind::Empty;
        EXPECT_EQ(got, cases[k].reads) << cases[k].written;
        EXPECT_EQ(kind, cases[k].kind) << cases[k].written;
    }
}

// FreeXL's error codes are said in words, never as a bare number.
TEST(Xls, EveryReaderErrorCodeHasWords) {
    for (int code = -30; code <= -1; ++code) {
        const std::string why = platform::xls::freexlReason(code);
        EXPECT_FALSE(why.empty()) << code;
        EXPECT_EQ(why.find("FreeXL error"), std::string::npos) << code << ": " << why;
        EXPECT_GT(why.find(' '), 0u) << why;
    }
    EXPECT_EQ(platform::xls::freexlReason(-5).find("-5"), std::string::npos) << platform::xls::freexlReason(-5);
}

// On a full disk the save's own message says what happened; the writing library's "[ERROR] ..."
// lines do not appear on the standard error beside it. A child whose files may grow to 2 KB
// stands for the full disk; its standard error comes back through a pipe.
TEST(XlsxWrite, AFullDiskLeavesTheProgramsMessageAloneOnTheStandardError) {
    for (const bool fileBefore : {false, true}) {
        SCOPED_TRACE(fileBefore ? "a workbook that was there" : "a new workbook");
        const fs::path book = scratch(fileBefore ? "full-old.xlsx" : "full-new.xlsx");
        fs::remove(book);
        if (fileBefore) {
            ASSERT_EQ(platform::xlsx::writeWorkbook(book.string(), "s", {{"old"}}), "");
        }
        const std::uintmax_t oldSize = fileBefore ? fs::file_size(book) : 0;
        int err[2], out[2];
        ASSERT_EQ(::pipe(err), 0);
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::close(out[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{2048, 2048};
            ::setrlimit(RLIMIT_FSIZE, &small);
            platform::xlsx::Cells rows;
            for (int r = 0; r < 4000; ++r) rows.push_back({"row " + std::to_string(r), std::to_string(r * 1.5)});
            const std::string message = platform::xlsx::writeWorkbook(book.string(), "levels", rows);
            (void)!::write(out[1], message.data(), message.size());
            ::_exit(0);
        }
        ::close(err[1]);
        ::close(out[1]);
        std::string message, stderrText;
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
        for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) stderrText.append(buf, static_cast<std::size_t>(n));
        ::close(out[0]);
        ::close(err[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(message.find("Cannot save " + book.string() + ": "), std::string::npos) << message;
        EXPECT_NE(message.find(fileBefore ? "The file on disk is unchanged." : "Nothing was written."), std::string::npos)
            << message;
        EXPECT_EQ(stderrText, "");
        EXPECT_EQ(fs::exists(book), fileBefore);
        if (fileBefore) {
            EXPECT_EQ(fs::file_size(book), oldSize);
        }
    }
}

// A broken worksheet is refused naming the file, the part and the cell where the reading stood;
// a cell naming a shared string the workbook does not hold is named by its reference.
TEST(Xlsx, ABrokenWorksheetIsRefusedNamingTheCell) {
    const std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>";
    const struct {
        std::string sheet;
        const char* says;
    } cases[] = {
        {head + "<c r=\"B1\"><v>2</v></row></sheetData></worksheet>", "its part xl/worksheets/sheet1.xml is not well-formed XML"},
        {head + "<c r=\"B1\"><v>2</v></c></row><row r=\"2\"><c r=\"C2\"><v>3</x></c></row></sheetData></worksheet>", " in cell C2"},
        {head + "</row><row r=\"2\"><c r=\"D2\"><v>4</v></c><c r=\"E2\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
         "cell E2 names shared string 0, which xl/sharedStrings.xml does not hold"},
        {head + "<c r=\"B1\" t=\"s\"><v>x</v></c></row></sheetData></worksheet>", "cell B1 names a shared string that is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const fs::path p = scratch("broken.xlsx");
        fs::remove(p);
        ASSERT_TRUE(xlsxparts::writePackage(p, {{"xl/worksheets/sheet1.xml", c.sheet}}));
        Cells read = {{"kept"}};
        const std::string msg = platform::xlsx::readFirstSheet(p.string(), read);
        EXPECT_EQ(msg.rfind("Cannot read " + p.string() + ": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_EQ(read, (Cells{{"kept"}}));
    }
    // The first case stops after the last cell read.
    const fs::path p = scratch("broken.xlsx");
    fs::remove(p);
    ASSERT_TRUE(xlsxparts::writePackage(p, {{"xl/worksheets/sheet1.xml", cases[0].sheet}}));
    Cells read;
    EXPECT_NE(platform::xlsx::readFirstSheet(p.string(), read).find(") in cell B1"), std::string::npos);
}

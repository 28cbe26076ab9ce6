// Workbook exchange: what is written reads back as the same texts, and workbooks as other
// programs write them (inline strings, number cells, rich shared strings) are read.
#include "platform/xlsx.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using platform::xlsx::Cells;

namespace {

fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("tessalin_xlsx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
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
            const std::string expect = c < written[r].size() ? written[r][c] : "";
            EXPECT_EQ(read[r][c], expect) << "row " << r << " column " << c;
        }
    }
    EXPECT_FALSE(fs::exists(p.string() + ".tmp~"));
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
    EXPECT_FALSE(fs::exists(old.string() + ".tmp~"));
    EXPECT_NE(platform::xlsx::writeWorkbook((scratch("nodir") / "x" / "a.xlsx").string(), "s", {{"a"}}), "");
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

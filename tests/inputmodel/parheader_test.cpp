// parheader_test.cpp - the header line of a parameter file: written with the program's name
// and no other name; read in the form written now and in the form of earlier releases, with
// either spelling of the electrostatic line's label.
#include <gtest/gtest.h>

#include <string>

#include "core/product.h"
#include "input/model/parfile.h"
#include "platform/prompt.h"

using namespace input;

namespace {

// The body of a small version #2 file after its header; `esLabel` is the label of line 4.
std::string body(const std::string& esLabel) {
    return "\"Er3+:LaCl3 {C3h}\"\r\n\"ref\"\r\n" + esLabel + "  type =  2 \r\n"
           "Eav           0\r\nF^2           95000\r\nF^4           68000\r\nF^6           52000\r\n"
           "Spin-orbit    2370\r\nNo. of f-shell Electrons: N = 11\r\nFold of Symmetry: n = 6\r\n"
           "No. of other free-ion parameters =  0 \r\n"
           "No. of crystal field parameters in Wybourne's convention =  1 \r\n2  0  200\r\n/ptgp= 12 \r\n";
}

}  // namespace

TEST(ParFileHeader, TheWrittenHeaderNamesTheProgramAndNoPerson) {
    ParameterSet ps;
    ASSERT_EQ(readParameterText("\"Input parameters for Tessalin (version #2)\"\r\n" +
                                    body("Electrostatic interaction parameters"), ps)
                  .status,
              ParReadStatus::Complete);
    const std::string text = writeParameterText(ps);
    const std::string first = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(first, "\"Input parameters for Tessalin (version #2)\"");
    EXPECT_EQ(first, "\"" + product::parFileHeader() + "\"");
    EXPECT_EQ(text.find("Duvuverurored"), std::string::npos);
    EXPECT_NE(text.find("\r\nElectrostatic interaction parameters  type =  2 \r\n"), std::string::npos) << text;
}

TEST(ParFileHeader, HeadersOfThisAndEarlierReleasesAndBothLabelSpellingsRead) {
    struct Case {
        const char* header;
        const char* esLabel;
        int version;       // 0: refused as a d-shell file
    };
    const Case cases[] = {
        {"Input parameters for Tessalin (version #2)", "Electrostatic interaction parameters", 2},
        {"Input parameters for Tessalin (version #2)", "Electrostatic ineraction parameters", 2},
        {"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)",
         "Electrostatic ineraction parameters", 2},
        {"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)",
         "Electrostatic interaction parameters", 2},
        // The d-shell package's headers, old and new form, are refused.
        {"Input parameters for Orvalin - Duvuverurored Uvuvirez Odazeze (version #2)",
         "Electrostatic ineraction parameters", 0},
        {"Input parameters for Orvalin (version #2)", "Electrostatic interaction parameters", 0},
    };
    for (const Case& c : cases) {
        platform::ScopedScriptedPrompts prompts;
        ParameterSet ps;
        const ParReadResult r = readParameterText("\"" + std::string(c.header) + "\"\r\n" + body(c.esLabel), ps);
        if (c.version == 0) {
            EXPECT_EQ(r.status, ParReadStatus::Refused) << c.header;
            continue;
        }
        ASSERT_EQ(r.status, ParReadStatus::Complete) << c.header << " / " << c.esLabel;
        EXPECT_EQ(ps.version, c.version) << c.header;
        EXPECT_EQ(ps.esType, 2) << c.esLabel;
        EXPECT_EQ(ps.ionText, "Er3+:LaCl3") << c.header;
        EXPECT_EQ(ps.majorValues[1], "95000") << c.header;
    }
}

TEST(ParFileHeader, AFirstLineWithoutTheHeaderFormIsTheIonLineOfAnOlderFile) {
    struct Case {
        const char* field;
        bool version2;
    };
    const Case cases[] = {
        {"Input parameters for Tessalin (version #2)", true},
        {"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)", true},
        {"Nd3+ version #2 {C2v}", false},             // "version #2" alone is not a header
        {"Input parameters for Tessalin", false},     // no format version
        {"Er3+:LaCl3 {C3h}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(product::isVersion2Header(c.field), c.version2) << c.field;
}

// wien2k_test.cpp - the WIEN2k converter on structure and input files written by the tests:
// the atom-type defaults, atoms ranges, table measures, the Step 1 and Step 2 rewrites and the
// vorb and klist texts, as tables of cases.
#include <gtest/gtest.h>

#include <sstream>

#include "converters/wien2k.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

using namespace converters;

namespace {

struct Atom {
    const char* label;
    const char* z;
    int mult;
};
std::string structFile(const std::vector<Atom>& atoms, const char* npt = "NPT=  781") {
    std::ostringstream o;
    o << "Test structure for the crystal field\nF   LATTICE,NONEQUIV.ATOMS:  " << atoms.size() << " 225 Fm-3m\n"
      << "MODE OF CALC=RELA unit=bohr\n 10.000000 10.000000 10.000000 90.000000 90.000000 90.000000\n";
    int i = 1;
    for (const Atom& a : atoms) {
        o << "ATOM  -" << i++ << ": X=0.00000000 Y=0.00000000 Z=0.00000000\n          MULT= " << a.mult
          << "          ISPLIT= 2\n";
        std::string label = std::string(a.label) + "     ";
        o << label.substr(0, 5) << "      " << npt << "  R0=0.00001000 RMT=    2.5000   Z: " << a.z << "\n"
          << "LOCAL ROT MATRIX:    1.0000000 0.0000000 0.0000000\n                     0.0000000 1.0000000 0.0000000\n";
    }
    o << "  48      NUMBER OF SYMMETRY OPERATIONS\n";
    return o.str();
}

class Wien2k : public ::testing::Test {
protected:
    platform::ScopedScriptedPrompts prompts;
    Wien2kSession s;
    void read(const std::vector<Atom>& atoms) {
        s.inputText = structFile(atoms);
        s.getstruct();
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        for (auto& l : s.output) v.push_back(l.text);
        return v;
    }
};

}  // namespace

TEST_F(Wien2k, DefaultsByAtomicNumberAndTheCrystalFieldAtom) {
    struct Case {
        std::vector<Atom> atoms;
        int row;
        const char *L, *ds, *dp, *dd, *df, *star;
        std::int32_t colour;
        const char* cf;
    } cases[] = {
        {{{"Fe1", "26.0", 1}, {"Ce1", "58.0", 1}}, 1, "sp", "6.00", "6.00", "", "", "", kRed, "2"},
        {{{"Fe1", "26.0", 1}, {"Ce1", "58.0", 1}}, 2, "spd", "6.00", "6.00", "6.00", "", "*", kRed, "2"},
        {{{"Ce1", "58.0", 1}, {"Fe1", "26.0", 1}}, 1, "spd", "6.00", "6.00", "6.00", "", "*", kRed, "1"},
        {{{"Ce1", "58.0", 1}, {"Fe1", "26.0", 1}}, 2, "spd", "6.00", "6.00", "6.00", "", "", 0, "1"},
        {{{"Fe1", "26", 1}, {"Ni1", "28", 1}}, 2, "sp", "6.00", "6.00", "", "", "", kRed, "2"},
        {{{"La1", "57.0", 1}}, 1, "spdf", "6.00", "6.00", "6.00", "6.0", "*", kBlue, "old"},
        {{{"Lu1", "71.0", 1}}, 1, "spdf", "6.00", "6.00", "6.00", "6.0", "*", kBlue, "old"},
        {{{"Ce1", "58.0", 1}, {"Ce2", "58.0", 1}}, 2, "spdf", "6.00", "6.00", "6.00", "6.0", "*", kBlue, "1"},
        {{{"Y 1", "39.0", 1}}, 1, "spd", "6.00", "6.00", "6.00", "", "", 0, "old"},
        {{{"Sc1", "21.0", 1}}, 1, "sp", "6.00", "6.00", "", "", "", kRed, "1"},
        {{{"O 1", "8.0", 1}}, 1, "sp", "-0.60", "-0.60", "", "", "", 0, "old"},
        {{{"H 1", "1.0", 1}}, 1, "s", "6.00", "", "", "", "", 0, "old"},
        {{{"Ba1", "56.0", 1}}, 1, "spd", "6.00", "6.00", "6.00", "", "", 0, "old"},
        {{{"Si1", "14.0", 1}}, 1, "sp", "6.00", "6.00", "", "", "", 0, "old"},
        {{{"Xx1", "0.0", 1}}, 1, "spd", "6.00", "6.00", "6.00", "", "", 0, "old"},
        {{{"Ce1", "5.8D1", 1}}, 1, "spd", "6.00", "6.00", "6.00", "", "*", kRed, "1"},
    };
    for (const auto& c : cases) {
        s.CFatomN = "old";
        read(c.atoms);
        ASSERT_EQ(s.rows.size(), c.atoms.size());
        const auto& r = s.rows[static_cast<std::size_t>(c.row - 1)];
        const std::string what = std::string(c.atoms[0].label) + " row " + std::to_string(c.row);
        EXPECT_EQ(r.cell[3], c.L) << what;
        EXPECT_EQ(r.cell[4], c.ds) << what;
        EXPECT_EQ(r.cell[5], c.dp) << what;
        EXPECT_EQ(r.cell[6], c.dd) << what;
        EXPECT_EQ(r.cell[7], c.df) << what;
        EXPECT_EQ(r.cell[9], c.star) << what;
        EXPECT_EQ(r.colour, c.colour) << what;
        EXPECT_EQ(s.CFatomN, c.cf) << what;
    }
    // The label keeps its five characters.
    read({{"Fe1", "26.00000", 1}, {"Co1", "27", 1}});
    EXPECT_EQ(s.rows[0].cell[2], "26");
    EXPECT_EQ(s.rows[1].cell[2], "27");
    EXPECT_EQ(s.rows[0].cell[1], "Fe1  ");
    EXPECT_EQ(s.gridTag, "Test structure for the crystal field");
    EXPECT_TRUE(s.recoverEnabled[1]);
}

TEST_F(Wien2k, AtomsRangesLabelLinesAndTableMeasures) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 2}, {"O 2", "8", 4}});
    EXPECT_EQ(s.rows[0].cell[8], "1");
    EXPECT_EQ(s.rows[1].cell[8], "2-3");
    EXPECT_EQ(s.rows[2].cell[8], "4-7");
    EXPECT_EQ(atomTypeGridHeight(4, 240), 1020);
    EXPECT_EQ(atomTypeGridHeight(10, 240), 1900);
    EXPECT_EQ(atomTypeColumnWidths(6108), (std::array<int, 10>{610, 678, 407, 712, 610, 610, 610, 610, 644, 237}));
    // A four-digit point count (one blank after "NPT=") and "Z:" without its blank still make a type.
    s.inputText = vb::Replace(structFile({{"Ce1", "58", 1}}, "NPT= 1001"), "Z: ", "Z:");
    s.getstruct();
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].cell[2], "58");
    // No label line: the message, an empty title, the recover copy kept.
    const std::string kept = s.inputslots[1];
    s.inputText = "not a structure\nat all\n";
    s.getstruct();
    EXPECT_TRUE(s.rows.empty());
    EXPECT_EQ(s.gridTag, "");
    EXPECT_EQ(s.inputslots[1], kept);
    EXPECT_EQ(prompts.script.shown().back().title, "Crystal structure error");
}

namespace {
std::string incFile() {
    return "LDA  0.00  0.00        (ATOMIC NAME, GLOBAL E-PARAMETER)\n"
           " 2 0.00  0           NUMBER OF ORBITALS (EXCLUDING SPIN), SHIFT, IPRINT\n"
           "1,-1,2               ( N,KAPPA,OCCUP)\n2,-1,2               ( N,KAPPA,OCCUP)\n"
           " 1 0.00  0           NUMBER OF ORBITALS (EXCLUDING SPIN), SHIFT, IPRINT\n"
           "1,-1,2               ( N,KAPPA,OCCUP)\n0\n";
}
}  // namespace

TEST_F(Wien2k, IncAddsTheOpenShellAndCountsTheCore) {
    struct Case {
        const char* label;
        const char* z;
        const char* open;
        std::vector<std::string> added;
        const char* header;
        const char* core;
    } cases[] = {
        {"Ce1", "58", "1", {"4, 3,1               ( N,KAPPA,OCCUP)"}, " 3 1.00     NUMBER OF ORBITALS (EXCLUDING SPIN), SHIFT, IPRINT  [Ce1   Z=58]", "9"},
        {"Er1", "68", "11",
         {"4, 3,6               ( N,KAPPA,OCCUP)", "4,-4,5               ( N,KAPPA,OCCUP)"},
         " 4 1.00     NUMBER OF ORBITALS (EXCLUDING SPIN), SHIFT, IPRINT  [Er1   Z=68]", "19"},
    };
    for (const auto& c : cases) {
        read({{c.label, c.z, 1}, {"O 1", "8", 2}});
        s.inputText = incFile();
        prompts.script.pushInput(c.open);
        s.generateStep1inc();
        auto v = lines();
        ASSERT_GE(v.size(), 5u) << c.label;
        EXPECT_EQ(v[1], c.header) << c.label;
        for (std::size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(v[4 + i], c.added[i]) << c.label;
        EXPECT_EQ(s.output[1].colour, kRed);
        EXPECT_EQ(s.output[2].colour, kBlue);
        // core: 4 of the Ce/Er block + the open shell + 2 x 2 of the oxygen block.
        EXPECT_EQ(s.msgTag, std::string(c.open) + "  " + c.core) << c.label;
        EXPECT_EQ(s.outputTag, ".inc");
        EXPECT_TRUE(s.msgVisible);
    }
    // The proposed count of Er is 11; Cancel or 0 stops with a message.
    EXPECT_EQ(prompts.script.shown().back().proposed, "11");
    prompts.script.pushInput(std::nullopt);
    s.generateStep1inc();
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid no. of open-shell electrons");
    // The count is the whole answer: a word that is no number is refused naming the box and the
    // word, and nothing is generated (it was taken as its leading digits, or as 0).
    for (const char* word : {"12abc", "\xE2\x88\x92" "11", "\xD9\xA1\xD9\xA1", "1,1", "1e-400", "11 3"}) {
        s.output.clear();
        prompts.script.pushInput(std::string(word));
        s.generateStep1inc();
        EXPECT_NE(prompts.script.shown().back().text.find("Number of open-shell electrons of the CF atom"), std::string::npos)
            << word << ": " << prompts.script.shown().back().text;
        EXPECT_TRUE(s.output.empty()) << word;
    }
}

TEST_F(Wien2k, In2WritesNEAndGmax) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 2}});
    const std::string in2 = "TOT,FOR,QTL,EFG,FERMI   (TOT,FOR,QTL,EFG,FERMI)\n"
                            "     -9.0    71.00  0.50 0.05      EMIN, NE, ESEPERMIN, ESEPER0\n"
                            "TETRA    0.000      (GAUSS,ROOT,TEMP,TETRA,ALL      eval)\n"
                            "  12.00          GMAX\nFILE\n";
    struct Case {
        const char* msgTag;
        const char* neLine;
        std::int32_t colour;
    } cases[] = {
        // all = 58 + 2 x 8 = 74; NE = 74 - core
        // the NE field (characters 11 to 18) becomes a blank, NE with two decimals and a blank
        {"1  2.5", "     -9.0  71.50   0.50 0.05      EMIN, NE, ESEPERMIN, ESEPER0", kRed},
        {"1  3", "     -9.0    71.00  0.50 0.05      EMIN, NE, ESEPERMIN, ESEPER0", kBlue},
        {"1", "     -9.0  74.00   0.50 0.05      EMIN, NE, ESEPERMIN, ESEPER0", kRed},
    };
    for (const auto& c : cases) {
        s.msgTag = c.msgTag;
        s.inputText = in2;
        s.generateStep1in2();
        auto v = lines();
        ASSERT_EQ(v.size(), 5u);
        EXPECT_EQ(v[1], c.neLine) << c.msgTag;
        EXPECT_EQ(s.output[1].colour, c.colour) << c.msgTag;
        EXPECT_EQ(v[3], " 16.00   " + std::string("  12.00          GMAX").substr(9));
    }
    EXPECT_EQ(s.msgTag, "1  0  74");
    // No 16-bit limit: a cell of 1000 heavy atoms.
    read({{"U 1", "92", 1}, {"O 1", "8", 1000}});
    s.msgTag = "2  0";
    s.inputText = in2;
    s.generateStep1in2();
    EXPECT_EQ(s.msgTag, "2  0  8092");
    s.rows[1].cell[8] = "1-5000";
    s.generateStep1in2();
    EXPECT_EQ(s.msgTag, "2  0  40092");
}

TEST_F(Wien2k, Step2In1RulesAndCounts) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 1}, {"Ba1", "56", 1}});
    s.rows[2].cell[4] = "0.5";   // Ba: D(s) below 1
    const std::string in1 =
        "WFFIL  EF=.5   (WFFIL, WFPRI, ENFIL, SUPWF)\n  7.00       10    4 (R-MT*K-MAX; MAX L IN WF, V-NMT\n"
        "  0.30    3  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)\n"
        " 0   -1.50     0.0020 CONT 1\n 1    0.30     0.0000 CONT 1\n 3    0.00     0.0000 CONT 1\n"
        "  0.30    2  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)\n"
        " 0   -0.50     0.0020 CONT 1\n 1   -0.30     0.0000 CONT 1\n"
        "  0.30   12  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)  [Ba]\n";
    std::string ba;
    for (int i = 0; i < 12; ++i) ba += " " + std::to_string(i % 3) + "    0.30     0.0000 CONT 1\n";
    s.inputText = in1 + ba + "K-VECTORS FROM UNIT:4   -9.0       1.5   50   emin / de (emax=Emin+de) / nband\n";
    s.CFatomN = "1";
    s.generateStep2in1();
    auto v = lines();
    ASSERT_GE(v.size(), 20u);
    // Ce: the negative-energy line dropped, D(p) > 1 -> a 3.30 line; red block.
    EXPECT_EQ(v[2], "  0.30    2  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)  [Ce1   Z=58]");
    EXPECT_EQ(v[3], " 1    3.30     0.0000 CONT 1");
    EXPECT_EQ(v[4], " 3    0.30     0.0010 CONT 1");   // the crystal-field atom's own shell has no Delta
    EXPECT_EQ(s.output[2].colour, kRed);
    // O: all lines negative -> count 0, the header alone, blue.
    EXPECT_EQ(v[5], "  0.30    0  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)  [O 1   Z=8]");
    EXPECT_EQ(s.output[5].colour, kBlue);
    // Ba: two-digit count keeps its last digit's column; D(s) 0.5 -> 0.0000, l = 2 -> 0.0030.
    EXPECT_EQ(v[6], "  0.30   12  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)  [Ba]");
    EXPECT_EQ(v[7], " 0    0.30     0.0000 CONT 1");
    EXPECT_EQ(v[8], " 1    3.30     0.0000 CONT 1");
    EXPECT_EQ(v[9], " 2    3.30     0.0000 CONT 1");
    s.rows[2].cell[6] = "";
    s.CFatomN = "3";
    s.generateStep2in1();
    EXPECT_EQ(lines()[9], " 2    0.30     0.0010 CONT 1");   // the crystal-field type without a Delta
    s.CFatomN = "0";
    s.generateStep2in1();
    EXPECT_EQ(lines()[9], " 2    0.30     0.0030 CONT 1");
    EXPECT_TRUE(s.recoverEnabled[5]);
}

TEST_F(Wien2k, VorbFieldsAndKlist) {
    read({{"Ce1", "58", 1}});
    struct Case {
        const char* cell;
        const char* field;
    } cases[] = {
        {"6.00", "     6.000000000000"}, {"-0.60", "    -0.600000000000"}, {"", "    0.0000000000000"}, {"6", "     6.000000000000"},
    };
    for (const auto& c : cases) {
        s.rows[0].cell[3] = "s";
        s.rows[0].cell[4] = c.cell;
        s.generatevorb();
        auto v = lines();
        ASSERT_EQ(v.size(), 4u) << c.cell;
        EXPECT_EQ(v[3], std::string(c.field).substr(0, 18) + "     0.00000000000") << c.cell;
    }
    EXPECT_EQ(lines()[0], "  1  1  1  0.000000E+00 nmod, nsp, natorb, Test structure for the crystal field");
    EXPECT_EQ(lines()[1], "           1           1    atom type, number of L  (Ce1   Z=58)");
    EXPECT_EQ(lines()[2], "   0 FLL   0.7000   0.0700 L, modus, U, J (Ry)  ");
    // "spdf": 1, 9, 25 and 49 matrix lines with the Delta on the diagonal.
    s.rows[0].cell[3] = "spdf";
    for (int c = 4; c <= 7; ++c) s.rows[0].cell[static_cast<std::size_t>(c)] = "6.00";
    s.generatevorb();
    EXPECT_EQ(s.output.size(), 2u + 4 + 1 + 9 + 25 + 49);
    int diag = 0;
    for (auto& l : s.output) diag += l.text.rfind("     6.00", 0) == 0;
    EXPECT_EQ(diag, 1 + 3 + 5 + 7);
    // A Delta that is no number: a message and no vorb text.
    s.output.clear();
    s.rows[0].cell[6] = "six";
    s.generatevorb();
    EXPECT_TRUE(s.output.empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Error in Vorb file");
    // klist: END after every line with the pattern.
    s.inputText = "         1         0         0         0 40  1.0\n         2         0         0         1 40  2.0\n"
                  "   1         0         0         0\nEND\n";
    s.modifyklist();
    EXPECT_EQ(lines(), (std::vector<std::string>{"         1         0         0         0 40  1.0", "END",
                                                 "         2         0         0         1 40  2.0",
                                                 "   1         0         0         0", "END", "END"}));
    EXPECT_EQ(s.outputTag, ".klist");
}

TEST_F(Wien2k, DeltaEditingAndIn1Marks) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 2}, {"O 2", "8", 1}, {"Ba1", "56", 1}});
    prompts.script.pushInput("0.5");
    s.Grid1_DblClick(2, 5);
    EXPECT_EQ(s.rows[1].cell[4], "0.5");
    EXPECT_EQ(s.rows[2].cell[5], "0.5");
    EXPECT_EQ(s.rows[3].cell[4], "6.00");
    EXPECT_EQ(prompts.script.shown().back().text, "Replace current value of all D(s) and D(p): D(p)=-0.60");
    EXPECT_EQ(prompts.script.shown().back().title, "Update Delta Potential of Vorb for all atoms of type: O 1  ");
    // Cancel changes nothing.
    prompts.script.pushInput(std::nullopt);
    s.Grid1_DblClick(3, 4);
    EXPECT_EQ(s.rows[2].cell[4], "0.5");
    // D(d) of an "spd" row; D(s) of it changes the filled Delta cells only.
    prompts.script.pushInput("4");
    s.Grid1_DblClick(4, 6);
    EXPECT_EQ(s.rows[3].cell[6], "4");
    EXPECT_EQ(s.rows[3].cell[4], "6.00");
    prompts.script.pushInput("5");
    s.Grid1_DblClick(1, 4);
    EXPECT_EQ(s.rows[0].cell[4], "5");
    EXPECT_EQ(s.rows[0].cell[7], "");
    // Step 1 in1: the f lines of the marked type become 3.30 lines, the block blue, the last red.
    s.inputText = "WFFIL\n  7.00       10    4\n  0.30    3  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES)\n"
                  " 0    0.30     0.0000 CONT 1\n 3    0.00     0.0000 CONT 1\n 3    0.50     0.0000 CONT 1\n"
                  "  0.30    1  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES)\n 3    0.30     0.0000 CONT 1\nK-VECTORS\n";
    s.generateStep1in1();
    auto v = lines();
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[4], " 3    3.30     0.0000 CONT 1");
    EXPECT_EQ(v[5], " 3    3.30     0.0000 CONT 1");
    EXPECT_EQ(s.output[3].colour, kBlue);
    EXPECT_EQ(s.output[5].colour, kRed);
    EXPECT_EQ(v[7], " 3    0.30     0.0000 CONT 1");   // oxygen is not marked
    EXPECT_EQ(s.output[7].colour, 0);
}

TEST_F(Wien2k, AMultiplicityOutsideTheAtomCountsIsRefusedNamingItsLineAndKeepsTheTable) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 2}});
    ASSERT_EQ(s.rows.size(), 2u);
    const auto before = s.rows;
    const std::string cfBefore = s.CFatomN;
    struct Case {
        const char* mult;
        const char* shown;
    } cases[] = {
        {"-9e99", "-9e99"},   // on both atoms: the sum would overflow
        {"1e400", "1e400"},
        {"-3", "-3"},
        {"1e10", "1e10"},
        // The field is the whole word after "MULT=": no cut to five characters, no words
        // that read as 0 and no fractions that round.
        {"100000", "100000"},
        {"nan", "nan"},
        {"inf", "inf"},
        {"0x10", "0x10"},
        {"1.5", "1.5"},
        {"  1D6", "1D6"},
        // One count per line: a count split by a blank, or a word after it, is a word too many.
        {" 1 000", "000"},
        {" 2 junk", "junk"},
    };
    for (const Case& c : cases) {
        prompts.script.clear();
        s.inputText = vb::Replace(structFile({{"Fe1", "26", 1}, {"Fe2", "26", 1}}), "MULT= 1", std::string("MULT=") + c.mult);
        s.getstruct();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << c.mult;
        const auto& m = prompts.script.shown().back();
        EXPECT_EQ(m.title, "Crystal structure error");
        // The first MULT= stands on line 6 of the file.
        EXPECT_NE(m.text.find("line 6, MULT=: "), std::string::npos) << m.text;
        EXPECT_NE(m.text.find(std::string("\"") + c.shown + "\""), std::string::npos) << m.text;
        ASSERT_EQ(s.rows.size(), before.size()) << c.mult;
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(s.rows[i].cell, before[i].cell);
        EXPECT_EQ(s.CFatomN, cfBefore);
    }
    // A count is any spelling of a whole number, as counts are read elsewhere ("3." and "3.0"
    // as "3").
    for (const char* three : {"3.", "3.0", "3e0", "3D0"}) {
        SCOPED_TRACE(three);
        prompts.script.clear();
        s.inputText = vb::Replace(structFile({{"Ce1", "58", 1}, {"O 1", "8", 2}}), "MULT= 1 ", std::string("MULT= ") + three + " ");
        s.getstruct();
        EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown().back().text;
        ASSERT_EQ(s.rows.size(), 2u);
        EXPECT_EQ(s.rows[0].cell[8], "1-3");
        EXPECT_EQ(s.rows[1].cell[8], "4-5");
    }
    // A large multiplicity still reads.
    read({{"Ce1", "58", 9999}, {"O 1", "8", 2}});
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].cell[8], "1-9999");
    EXPECT_EQ(s.rows[1].cell[8], "10000-10001");
}

// The atomic number is one whole number: a word that is none, one beyond the integers or a
// fraction (WIEN2k writes Z as a real number, but the defaults of a type are an element's) is
// refused naming the file, the line and the word, and the table, its title and the
// crystal-field atom stay as they were.
TEST_F(Wien2k, AnAtomicNumberThatIsNoWholeNumberIsRefusedAndKeepsTheTable) {
    read({{"Ce1", "58", 1}, {"O 1", "8", 2}});
    ASSERT_EQ(s.rows.size(), 2u);
    const auto before = s.rows;
    const std::string cfBefore = s.CFatomN, tagBefore = s.gridTag;
    struct Case {
        const char* z;
        const char* says;
    } cases[] = {
        {"1D300", "\"1D300\" lies outside -32767 to 32767"},
        {"nan", "\"nan\" is not a number"},
        {"inf", "\"inf\" is not a number"},
        {"1e39", "\"1e39\" lies outside -32767 to 32767"},
        {"0x10", "\"0x10\" is not a number"},
        {"12abc", "\"12abc\" is not a number"},
        {"7.5", "\"7.5\" is not a whole atomic number"},
        {"58.0001", "\"58.0001\" is not a whole atomic number"},
        {"-8", "\"-8\" is not a whole atomic number"},
        {"", "the field is empty"},
    };
    for (const Case& c : cases) {
        prompts.script.clear();
        // The second type's label line is line 12 of the file.
        s.inputText = structFile({{"Fe1", "26", 1}, {"X 1", c.z, 1}});
        s.inputTag = "/data/wien/case.struct";
        s.getstruct();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << c.z;
        const auto& m = prompts.script.shown().back();
        EXPECT_EQ(m.title, "Crystal structure error");
        EXPECT_EQ(m.icon, platform::Icon::Critical);
        EXPECT_NE(m.text.find(std::string("case.struct, line 12, Z: ") + c.says), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("The atom-type table is unchanged."), std::string::npos) << m.text;
        ASSERT_EQ(s.rows.size(), before.size()) << c.z;
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(s.rows[i].cell, before[i].cell) << c.z;
        EXPECT_EQ(s.CFatomN, cfBefore) << c.z;
        EXPECT_EQ(s.gridTag, tagBefore) << c.z;
    }
}

TEST_F(Wien2k, OrbitalCountsOutsideTheirRangeFailTheGeneratorWithAMessage) {
    read({{"Ce1", "58", 1}});
    // An in1 block header whose orbital count reads 1e99.
    s.inputText = "WFFIL\n  7.00     10    4 (R-MT*K-MAX; MAX L IN WF, V-NMT\n"
                  "  0.30  1e99  0      (GLOBAL E-PARAMETER WITH n OTHER CHOICES, global APW/LAPW)\n"
                  " 0   -0.60     0.0010 CONT 1\nK-VECTORS FROM UNIT:4\n";
    s.generateStep1in1();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_NE(prompts.script.shown().back().text.find("\"1e99\" lies outside -99999 to 99999"), std::string::npos)
        << prompts.script.shown().back().text;
    EXPECT_NE(s.outputTag, ".in1");
}

// Every column of the atom-type table has the rule of the structure file's field it comes from,
// and a step never writes from a cell the rule refuses: an atomic number "−58", "٥٨", "５８" or
// "5 8", atoms "2–3" (an en dash) or an L orbit "ｓd" refuse the step naming the row and the
// column (the in2 step wrote NE 13.00 or 63.00, the vorb step counted "ｓd" as four orbitals).
TEST_F(Wien2k, EveryColumnOfTheAtomTypeTableHasTheRuleOfItsField) {
    const struct {
        int col;
        const char* text;
        bool taken;
    } cells[] = {
        {2, "58", true},
        {2, "58.0", true},
        {2, "5.8D1", true},
        {2, "\xE2\x88\x92" "58", false},
        {2, "\xD9\xA5\xD9\xA8", false},
        {2, "\xEF\xBC\x95\xEF\xBC\x98", false},
        {2, "5 8", false},
        {2, "58.5", false},
        {2, "-58", false},
        {2, "", true},   // a row not filled yet; a step refuses it (below)
        {3, "spd", true},
        {3, "SPDF", false},
        {3, "", true},
        {3, "\xEF\xBD\x93" "d", false},
        {3, "sps", false},
        {3, "spx", false},
        {8, "2", true},
        {8, "2-3", true},
        {8, "2\xE2\x80\x93" "3", false},
        {8, "3-2", false},
        {8, "2 3", false},
        {8, "0", false},
        {8, "2-3.5", false},
        {4, "6.00", true},
        {4, "", true},
        {4, "6,00", false},
        {9, "*", true},
        {9, "", true},
        {9, "x", false},
        {1, "anything at all", true},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.col) + " " + c.text);
        EXPECT_EQ(atomTypeCellProblem(c.col, c.text).empty(), c.taken) << atomTypeCellProblem(c.col, c.text);
    }
    // The steps judge the table by the same rule before they write.
    const std::string in2 = "TOT,FOR,QTL,EFG,FERMI   (TOT,FOR,QTL,EFG,FERMI)\n"
                            "     -9.0    71.00  0.50 0.05      EMIN, NE, ESEPERMIN, ESEPER0\n"
                            "TETRA    0.000      (GAUSS,ROOT,TEMP,TETRA,ALL      eval)\n"
                            "  12.00          GMAX\nFILE\n";
    for (const auto& [col, text] : std::vector<std::pair<int, std::string>>{
             {2, "\xE2\x88\x92" "58"}, {2, "5 8"}, {8, "2\xE2\x80\x93" "3"}, {3, "\xEF\xBD\x93" "d"}, {2, ""}, {8, ""}}) {
        read({{"Ce1", "58", 1}, {"O 1", "8", 2}});
        s.rows[0].cell[static_cast<std::size_t>(col)] = text;
        s.msgTag = "1  3";
        s.inputText = in2;
        s.output.clear();
        s.generateStep1in2();
        EXPECT_TRUE(s.output.empty()) << text;
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().back().text.rfind("Row 1, column \"" + std::string(kAtomTypeColumns[col]) + "\": ", 0), 0u)
            << prompts.script.shown().back().text;
        s.output.clear();
        s.generatevorb();
        EXPECT_TRUE(s.output.empty()) << text;
    }
}

// molcas_outputs_test.cpp - the MOLCAS window's texts byte for byte (energies in both forms,
// root and orbital headers, energy matrix, combined output), the Ras2 rule, the slots and the
// save proposals, and the runs that are refused without adopting anything.
#include <gtest/gtest.h>

#include <string>

#include "converters/molcas.h"
#include "core/logbook.h"
#include "platform/prompt.h"

using namespace converters;

namespace {

std::string rasscfHead(const std::string& ras2) {
    return " MOLCAS\r\n    &RASSCF\r\n ++    Input file:\r\n   " + ras2 +
           "\r\n --\r\n      Cartesian coordinates in Angstrom:\r\n      No.  Label\r\n        1   Ce1   0.0 0.0 0.0\r\n";
}

class Outputs : public ::testing::Test {
protected:
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    MolcasSession s;
    int adoptions = 0;
    void SetUp() override {
        s.adopt = [this](const std::vector<AdoptedParameter>&) { ++adoptions; };
    }
    bool shown(const std::string& title, const std::string& part) {
        for (auto& m : prompts.script.shown())
            if (m.title == title && m.text.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(Outputs, Ras2CountSetsTheShellsAndCounts) {
    struct Case {
        const char* ras2;
        int roots;
        bool s, d, f;
        int orbits;
    } cases[] = {
        {"Ras2 7", 7, false, false, true, 7},   {"Ras2 5", 5, false, true, false, 5},
        {"Ras2 6", 6, true, true, false, 6},    {"Ras2 8", 8, true, false, true, 8},
        {"Ras2 12", 12, false, true, true, 12}, {"Ras2 13", 13, true, true, true, 13},
        {"Ras2 4", 4, false, false, false, 0},  {"Ras2 = 7", 7, false, false, true, 7},
        {"Ras2\r\n     7", 7, false, false, true, 7}, {"Ras2=3 2 1 1", 7, false, false, true, 7},
    };
    for (const auto& c : cases) {
        MolcasSession m;
        m.setLog(rasscfHead(c.ras2) + "      Final state energies:\r\n", "x.log");
        m.getmclog();
        EXPECT_EQ(m.mcNroots, c.roots) << c.ras2;
        EXPECT_EQ(m.mcNorbits, c.orbits) << c.ras2;
        EXPECT_EQ(m.sOrbit, c.s) << c.ras2;
        EXPECT_EQ(m.dOrbit, c.d) << c.ras2;
        EXPECT_EQ(m.fOrbit, c.f) << c.ras2;
        EXPECT_EQ(m.OSroot, std::to_string(c.roots)) << c.ras2;
        EXPECT_EQ(m.OStotalNorbits, std::to_string(c.orbits)) << c.ras2;
        EXPECT_EQ(m.OSLabel, "Ce1");
    }
}

TEST_F(Outputs, RasscfEnergiesByteForByte) {
    // Two roots 0.001 Hartree apart; the second energy is followed by its line end inside the
    // 100 characters read, a third root lies beyond the Ras2 count + 1 and is not read... with
    // Ras2 1 the count is 1, so roots 1 and 2 are read.
    std::string head = rasscfHead("Ras2 1");
    for (std::size_t at; (at = head.find("\r\n")) != std::string::npos;) head.erase(at, 1);
    s.setLog(head +
                 "      Final state energies:\n::    RASSCF root number  1 Total energy:  -11545.12345678\n"
                 "::    RASSCF root number  2 Total energy:  -11545.12245678\n"
                 "::    RASSCF root number  3 Total energy:  -11545.00000000\n\n   MOLECULAR ORBITALS FOR SYMMETRY SPECIES 1\n",
             "/data/run.log");
    s.getmclog();
    EXPECT_EQ(s.outputText,
              "Root#   Energy/Hartree  Energy Diff/eV  Energy Diff/cm^-1\r\n"
              "1       -11545.12345678     0.00000000        0.0000\r\n"
              "2       -11545.12245678     0.02721139      219.4746");
    EXPECT_EQ(s.outputTag, "0");
    EXPECT_EQ(s.outputslots[1], s.outputText);
    EXPECT_TRUE(s.reshowEnabled[1]);
    EXPECT_EQ(s.inputText.find('\n'), std::string::npos);   // line feeds alone became carriage returns
    std::string name, title;
    s.saveProposal(".dat", name, title);
    EXPECT_EQ(name, "/data/run_energy.dat");
    EXPECT_EQ(title, "Save Molcas output energies");
    s.inputTag.clear();
    s.saveProposal(".dat", name, title);
    EXPECT_EQ(name, "energy.dat");
}

// A root energy that is no number, whole, refuses the log: it never runs as 0 Hartree ("nan"
// cut to "na") or as its leading digits, which put the next root 2.5e9 cm^-1 above the first.
// The box names the log, the line and the word; the window keeps the output, the slots, the
// counts and the labels it had.
TEST_F(Outputs, ARootEnergyThatIsNoNumberRefusesTheLogAndKeepsTheWindow) {
    std::string head = rasscfHead("Ras2 7");
    auto log = [&](const std::string& second) {
        return head + "      Final state energies:\r\n::    RASSCF root number  1 Total energy:  -11545.12345678\r\n"
                      "::    RASSCF root number  2 Total energy:  " + second + "\r\n"
                      "::    RASSCF root number  3 Total energy:  -11545.00000000\r\n\r\n   MOLECULAR ORBITALS FOR SYMMETRY SPECIES 1\r\n";
    };
    s.setLog(rasscfHead("Ras2 5") + "      Final state energies:\r\n", "/d/first.log");
    s.getmclog();
    s.OSLabel = "Nd1";
    const MolcasSession before = s;
    for (const char* word : {"nan", "inf", "12abc", "-11545.0x", "1,5", "1e", "--5", "1D300", "-11545.00054676*"}) {
        prompts.script.clear();
        s.setLog(log(word), "/d/ce.log");
        s.getmclog();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << word;
        const auto& m = prompts.script.shown()[0];
        EXPECT_EQ(m.icon, platform::Icon::Critical);
        // Root 2 stands on line 11 of the log.
        EXPECT_NE(m.text.find(std::string("ce.log, line 11, the energy of root 2: \"") + word + "\""), std::string::npos)
            << m.text;
        EXPECT_EQ(s.outputText, before.outputText) << word;
        EXPECT_EQ(s.outputTag, before.outputTag) << word;
        EXPECT_EQ(s.outputslots, before.outputslots) << word;
        EXPECT_EQ(s.mcNroots, before.mcNroots) << word;
        EXPECT_EQ(s.mcNorbits, before.mcNorbits) << word;
        EXPECT_EQ(s.OSroot, before.OSroot) << word;
        EXPECT_EQ(s.OSLabel, "Nd1") << word;
    }
    // The plain energy reads, its line end dropped.
    prompts.script.clear();
    s.setLog(log("-11545.12245678"), "/d/ce.log");
    s.getmclog();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_NE(s.outputText.find("2       -11545.12245678     0.02721139      219.4746"), std::string::npos) << s.outputText;
}

TEST_F(Outputs, RassiEnergiesAndAngularMomentumByteForByte) {
    s.setLog(" MOLCAS\n      &RASSI\n  SPIN MULTIPLICITY:      2\n     RAS2      2\n  SPIN-FREE ENERGIES:\n"
             "     1   -11545.10000000   0.000000   0.0000\n  ruler\n"
             "     2   -11545.09900000   0.027211   219.4746\n  Electric-dipole\n"
             "  PROPERTY: ANGMOM   COMPONENT:   3\n   STATE        1         2\n"
             "     1      0.00000000  -0.50000000\n     2      0.50000000   0.00000000\n",
             "/d/r.log");
    s.getmclog();
    EXPECT_EQ(s.logtype, "RASSI");
    EXPECT_EQ(s.outputText,
              "#/d/r.log\r\n#SPIN MULTIPLICITY = 2\r\n#Number of spin-free states = 2 \r\n"
              "Root#   Energy/Hartree  Energy Diff/eV  Energy Diff/cm^-1\r\n"
              "1       -11545.10000000 0.000000              0.0000    \r\n"
              "2       -11545.09900000 0.027211            219.4746    ");
    EXPECT_EQ(s.angmomMatrix(1, 2), -0.5);
    EXPECT_EQ(s.angmomMatrix(2, 1), 0.5);
    s.getmcRootwf();
    EXPECT_EQ(s.outputText, "#Angular Momentum matrix for spin-free states in z-direction\r\n"
                            " 0.00000000   -0.50000000   \r\n 0.50000000    0.00000000   \r\n");
    EXPECT_EQ(s.outputTag, "2");
    // An edited matrix in the box is read back.
    s.outputText = "#Angular Momentum matrix\n 0 -0.7\n 0.7 0\n";
    s.getmcRootwf();
    EXPECT_EQ(s.angmomMatrix(1, 2), -0.7);
}

TEST_F(Outputs, RootAndOrbitalHeadersAndTheEnergyMatrix) {
    s.logtype = "RASSCF";
    s.mcNroots = 3;
    s.mcNorbits = 7;
    s.setLog(" MOLCAS\n", "r.log");
    s.getmcRootwf();
    const std::string head = s.outputText.substr(0, s.outputText.find('\r'));
    EXPECT_EQ(head, "% root  1         2         3         4         5         6         7");
    EXPECT_EQ(s.outputText.substr(s.outputText.find('\n') + 1, 16), "      0.00000   ");
    s.fOrbit = s.dOrbit = s.sOrbit = false;
    s.MOindices = "";
    s.getMOmatrix();
    EXPECT_EQ(s.outputText, "% MO   1        2        3");
    // Energy matrix of a pasted two-column list in meV: 806.573 meV... divided by the unit.
    s.unitFactor = 8.06573;
    s.mcNroots = s.mcNorbits = 5;
    s.dOrbit = true;
    s.outputText = "1 0\n2 806.573\n3 0\n4 0\n5 0";
    s.generatemcEnergymatrix();
    EXPECT_EQ(s.outputTag, "1");
    const std::string zero = "      0.0           ";
    // The diagonal cell in the pattern "######0.######" (a point that ends the number is a blank).
    EXPECT_EQ(s.outputText.substr(0, 100), "      0             " + zero + zero + zero + zero);
    EXPECT_EQ(s.outputText.substr(102, 40), zero + "    100             ");
}

TEST_F(Outputs, SlotsKeepEditsAndNeverAStoppedStagesText) {
    s.setLog(rasscfHead("Ras2 7") + "      Final state energies:\r\n", "/d/r.log");
    s.getmclog();
    const std::string energies = s.outputText;
    s.outputText += "\r\n1  edited";   // edited in the box
    s.logtype = "RASSCF";
    s.getmcRootwf();
    EXPECT_EQ(s.outputslots[1], energies + "\r\n1  edited");
    // A RASSI reading that stops keeps its partial text out of every slot.
    s.reshow(1);
    s.setLog(" MOLCAS\n      &RASSI\n  SPIN MULTIPLICITY: 2\n     RAS2      3\n", "/d/r2.log");
    s.getmclog();
    EXPECT_TRUE(shown("Missing information", "No SPIN-FREE ENERGIES found in this log file!"));
    EXPECT_EQ(s.outputTag, "");
    s.storeoutputslot();
    EXPECT_EQ(s.outputslots[1], energies + "\r\n1  edited");
    // After a save the box names a file and nothing is stored.
    s.reshow(3);
    s.outputTag = "/d/r_Root.dat";
    s.outputText = "changed";
    s.storeoutputslot();
    EXPECT_NE(s.outputslots[3], "changed");
}

TEST_F(Outputs, CombinedOutputAndItsMissingPieces) {
    s.combinemcoutput();
    EXPECT_EQ(s.outputText, "### Molcas combined output for extraction of crystal field parameters ###\r\n");
    EXPECT_TRUE(shown("No energies", "You need to get basic info and energies from a Molcas log file!"));
    EXPECT_EQ(s.outputTag, "");
    EXPECT_FALSE(s.cfpEnabled);
    s.outputslots[1] = "energies 1234";
    s.outputslots[2] = "energy matrix";
    s.outputslots[3] = "roots 123456";
    s.outputslots[4] = "12345678"   "9";   // nine characters count as missing
    s.combinemcoutput();
    EXPECT_TRUE(shown("No Molecular Orbitals", "You need to extract Molecular Orbitals from a Molcas log file!"));
    s.outputslots[4] = "orbitals 1234";
    s.combinemcoutput();
    EXPECT_EQ(s.outputText, "### Molcas combined output for extraction of crystal field parameters ###\r\n"
                            "energies 1234\r\nroots 123456\r\norbitals 1234\r\n");
    EXPECT_EQ(s.outputslots[5], s.outputText);
    EXPECT_EQ(s.outputTag, "4");
    EXPECT_TRUE(s.cfpEnabled && s.reshowEnabled[5]);
}

TEST_F(Outputs, RefusedExtractionsAdoptNothing) {
    // Code 4 without the Heff block.
    s.OSroot = s.OStotalNorbits = "7";
    s.outputText = "nothing here";
    s.extractmcRUV(crun, 4);
    EXPECT_TRUE(shown("Error in Construction of Heff for Molcas", "#Effective Crystal Field Hamiltonian Matrix"));
    // Code 3 while "f orbital" is ticked.
    s.fOrbit = true;
    s.extractmcRUV(crun, 3);
    EXPECT_TRUE(shown("Extraction of CFPs", "Untick \"f orbital\""));
    // An energies table out of order.
    s.fOrbit = false;
    s.dOrbit = true;
    s.OSroot = s.OStotalNorbits = "5";
    s.outputText = "Root#   Energy\r\n1 0 0 0\r\n2 0 0 1\r\n4 0 0 2\r\n";
    s.extractmcRUV(crun, 3);
    EXPECT_TRUE(shown("Energy error", "energy row #3 <> 4"));
    // LS-term mode with a Heff of the wrong size (7 x 7 for 3H, which has 11 states).
    DMatrix h(0, 7, 0, 7), out;
    IMatrix kq;
    prompts.script.pushInput("f2 3H");
    EXPECT_FALSE(s.MolcasRUV(crun, h, h, 103, out, kq, true));
    EXPECT_TRUE(shown("Error in Molcas RUV extraction", "has 11 states"));
    // Cancel at the minimum, and a minimum above every parameter.
    h(1, 1) = 1;
    prompts.script.pushInput(std::nullopt);
    EXPECT_FALSE(s.MolcasRUV(crun, h, DMatrix(0, 7, 0, 7), 3, out, kq, true));
    EXPECT_TRUE(shown("Error in Molcas RUV extraction", "No minimum was given."));
    prompts.script.pushInput("1000");
    EXPECT_FALSE(s.MolcasRUV(crun, h, DMatrix(0, 7, 0, 7), 3, out, kq, true));
    EXPECT_TRUE(shown("Error in Molcas RUV extraction", "No crystal-field parameter exceeds the minimum 1000."));
    EXPECT_EQ(adoptions, 0);
}

TEST_F(Outputs, RassiKeepsEveryPrintedStateSoTheRootsCanCoverATerm) {
    // Ras2 counts 2 orbitals, the log prints 3 spin-free states: all 3 are kept.
    s.setLog(" MOLCAS\n      &RASSI\n  SPIN MULTIPLICITY:      3\n     RAS2      2\n  SPIN-FREE ENERGIES:\n"
             "     1   -100.0   0.0   0.0000\n     2   -100.0   0.1   100.0000\n     3   -100.0   0.2   300.0000\n"
             "  Electric-dipole\n  PROPERTY: ANGMOM   COMPONENT:   3\n   STATE        1         2         3\n"
             "     1      0.00000000   0.70710678   0.00000000\n     2     -0.70710678   0.00000000   0.70710678\n"
             "     3      0.00000000  -0.70710678   0.00000000\n",
             "/d/p2.log");
    s.getmclog();
    EXPECT_EQ(s.mcNroots, 2);
    EXPECT_EQ(s.mcNorbits, 3);
    EXPECT_EQ(s.rootenergies.ubound(), 3);
    EXPECT_EQ(s.rootenergies(3), 300);
    EXPECT_EQ(s.angmomMatrix(3, 2), -0.70710678);
    // Three roots (2L + 1 for L = 1): Heff over the M states has the root energies less their mean.
    s.OSroot = "3";
    s.OSroot_Change();
    s.getMOmatrix();
    ASSERT_EQ(s.outputTag, "3");
    double trace = 0, sq = 0;
    for (int i = 1; i <= 3; ++i) {
        trace += s.mcHre(i, i);
        for (int j = 1; j <= 3; ++j) sq += s.mcHre(i, j) * s.mcHre(i, j) + s.mcHim(i, j) * s.mcHim(i, j);
    }
    const double mean = 400.0 / 3;
    EXPECT_NEAR(trace, 0, 1e-3);
    EXPECT_NEAR(sq, mean * mean + (100 - mean) * (100 - mean) + (300 - mean) * (300 - mean), 0.05);
}

TEST_F(Outputs, NonFiniteOrOversizedNumbersOfALogAreRefusedNamingTheLine) {
    const std::string good = " MOLCAS\n      &RASSI\n  SPIN MULTIPLICITY:      2\n     RAS2      2\n  SPIN-FREE ENERGIES:\n"
                             "     1   -11545.10000000   0.000000   0.0000\n"
                             "     2   -11545.09900000   0.027211   219.4746\n  Electric-dipole\n"
                             "  PROPERTY: ANGMOM   COMPONENT:   3\n   STATE        1         2\n"
                             "     1      0.00000000  -0.50000000\n     2      0.50000000   0.00000000\n";
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        std::string log;
        const char* line;
        const char* word;
    } cases[] = {
        {with("219.4746", "1e400"), "r.log, line 7, the energy difference in cm^-1 of state 2: ", "\"1e400\""},
        {with("-11545.09900000", "nan"), "r.log, line 7, the energy in Hartree of state 2: ", "\"nan\""},
        {with("-0.50000000", "-1e39"), "r.log, line 11, an element of the ANGMOM matrix: ", "\"-1e39\""},
        {with("0.50000000   0.00000000", "inf   0.00000000"), "r.log, line 12, an element of the ANGMOM matrix: ", "\"inf\""},
        {with("0.50000000   0.00000000", "0.5,0   0.00000000"), "r.log, line 12, an element of the ANGMOM matrix: ", "\"0.5,0\""},
        {with("SPIN MULTIPLICITY:      2", "SPIN MULTIPLICITY:      2x"), "r.log, line 3, the spin multiplicity: ", "\"2x\""},
        {with("RAS2      2", "RAS2      2.5"), "r.log, line 4, the RAS2 count: ", "\"2.5\""},
    };
    for (const auto& c : cases) {
        prompts.script.clear();
        s.setLog(c.log, "/d/r.log");
        const std::string outputBefore = s.outputText, tagBefore = s.outputTag;
        const Int16 rootsBefore = s.mcNroots;
        s.getmclog();
        ASSERT_EQ(prompts.script.shown().size(), 1u) << c.line;
        const auto& m = prompts.script.shown().front();
        EXPECT_EQ(m.icon, platform::Icon::Critical) << m.text;
        EXPECT_NE(m.text.find(std::string(c.line) + c.word), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("Nothing of the log was taken."), std::string::npos) << m.text;
        EXPECT_EQ(s.outputText, outputBefore) << c.line;
        EXPECT_EQ(s.outputTag, tagBefore) << c.line;
        EXPECT_EQ(s.mcNroots, rootsBefore) << c.line;
    }
    // A computed Hamiltonian whose parameters no cell holds: nothing adopted.
    DMatrix h(0, 7, 0, 7), out;
    IMatrix kq;
    h(1, 1) = 1e300;
    prompts.script.clear();
    EXPECT_FALSE(s.MolcasRUV(crun, h, DMatrix(0, 7, 0, 7), 3, out, kq, true));
    EXPECT_TRUE(shown("Error in Molcas RUV extraction", "out of range"));
    EXPECT_EQ(adoptions, 0);
}

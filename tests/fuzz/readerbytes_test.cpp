// Bytes that are no text, and texts other programs write, through the readers of text files:
// control bytes (a binary file, random bytes, a NUL inside a number) refuse the whole file
// naming the line and change nothing; a UTF-8 byte-order mark, line ends of a lone CR and blank
// lines at the end read as the plain file does; an empty file is called empty.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "calc/realcf_readpar.h"
#include "converters/w90ruv.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fitwindow.h"
#include "fitting/tablefiles.h"
#include "fuzztargets.h"
#include "seedfiles.h"
#include "input/model/parfile.h"
#include "platform/prompt.h"
#include "states/runfiles.h"
#include "supmodel/smdatafile.h"

namespace {

namespace fs = std::filesystem;



// Turns CR LF into one CR and a lone LF into CR: "a\r\nb\n" becomes "a\rb\r". Replacing every LF
// instead would double the line ends of a CR LF file and add blank lines, shifting the line
// numbers.
std::string crOnly(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\n' && i > 0 && s[i - 1] == '\r')) out += s[i] == '\n' ? '\r' : s[i];
    return out;
}

const std::string kBom = "\xEF\xBB\xBF";

// 20 kB of reproducible random bytes, and the start of an executable.
std::string randomBytes() {
    // The start value is fixed, so every run tests the same bytes. The cases that use them expect
    // only that some control byte is named, not its line.
    std::string s;
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        s += static_cast<char>(x & 0xFF);
    }
    return s;
}
// The length 24 keeps the NULs, at the first of which a plain C string would end. The literal is
// split after \x7f because the E that follows is a hex digit and would be taken into the escape.
// The first byte the readers are expected to name is \x02 in column 5, and the text row after the
// header does not rescue the file.
const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24) + "\r\n4I9/2 || 0 1\r\n";

using fuzzseeds::replaced;
using fuzzseeds::seed;

// Fixes the folder name, so that the fixture can hold a scratch folder as a plain member.
class Scratch : public fuzzseeds::Scratch {
public:
    Scratch() : fuzzseeds::Scratch("readerbytes") {}
};

// GoogleTest builds a new fixture for each test, so log, prompts and scratch folder start fresh;
// within one test they are shared by all its cases.
class ReaderBytes : public ::testing::Test {
protected:
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch scratch;
};

TEST_F(ReaderBytes, FittingTablesRefuseBytesThatAreNoTextAndKeepTheTableTheyHad) {
    const std::string energies = "\"t\"\r\nState Label || Obs.Energy Error State#\r\n4I9/2 || 0 1 1\r\n4I11/2 || 1985.7 1 3\r\n";
    const std::string parameters = "\"t\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\nF2 || 1 73000 73000 73012 12\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* named;   // part of the message
    } cases[] = {
        {"random bytes", randomBytes(), "holds the control byte"},
        {"an executable", kElf, "Line 1 holds the control byte \\x02 (column 5)"},
        {"a NUL inside a number", replaced(energies, "1985.7", std::string("1985\0" "7", 6)), "Line 4 holds the control byte \\x00 (column 15)"},
        {"an empty file", "", "The file is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.write("table.txt", c.bytes);
        FitSet fset;
        CFfitModel w = fuzz::fitModel();
        std::string msg;
        // Good tables go into the same model first, so that there is something a refused load
        // could damage. These are ASSERTs because the checks after them mean nothing without
        // loaded tables.
        ASSERT_TRUE(fitting::loadenergiestext(fset, w, scratch.write("kept.txt", energies), msg)) << msg;
        ASSERT_TRUE(fitting::loadparameterstext(w, scratch.write("keptpar.txt", parameters), msg)) << msg;
        const std::string label = w.label2;
        // Cleared before each load, so that the text searched for cannot come from an earlier
        // message.
        msg.clear();
        EXPECT_FALSE(fitting::loadenergiestext(fset, w, path, msg));
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        msg.clear();
        EXPECT_FALSE(fitting::loadparameterstext(w, path, msg));
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        // The tables loaded before are as they were.
        EXPECT_EQ(w.Grid2.rows(), 3);
        // Row 0 is the heading: two levels make three rows, and row 2 is the second level.
        EXPECT_EQ(w.Grid2.text(2, egrid::Obs), "1985.7");
        EXPECT_EQ(w.Grid1.text(1, pgrid::Initial), "73000");
        EXPECT_EQ(w.label2, label);
        EXPECT_EQ(fset.nloadedlevels, 2);
    }
    // Accented titles and labels of UTF-8 and Latin-1 files read.
    FitSet fset;
    CFfitModel w = fuzz::fitModel();
    std::string msg;
    // One title mixes UTF-8 sequences with single Latin-1 bytes, so it is not valid UTF-8 as a
    // whole. Such bytes are not control bytes and must not cause a refusal.
    ASSERT_TRUE(fitting::loadenergiestext(fset, w, scratch.write("accents.txt", replaced(energies, "\"t\"", "\"Er\xC2\xB3\xE2\x81\xBA : \xE9t\xE9\"")), msg)) << msg;
    EXPECT_EQ(w.Grid2.rows(), 3);
}

// What the two parameter-file readers made of a file: the spin-orbit value, or the refusal.
struct ParReading {
    // Check this before the values. windowRead fills only zeta and calcRead only calcZeta; the
    // other keeps its default.
    bool refused = false;
    std::string message;
    std::string zeta;   // the input window's text
    double calcZeta = 0;
};

ParReading windowRead(const std::string& bytes) {
    input::ParameterSet ps;
    const auto r = input::readParameterText(bytes, ps);
    ParReading out;
    // Any status other than Complete counts as a refusal, so a partly read file does too.
    out.refused = r.status != input::ParReadStatus::Complete;
    out.message = r.error;
    // The spin-orbit value is element 4 here and element 5 of freeIonParams in calcRead.
    out.zeta = ps.majorValues[4];
    return out;
}

// Does what the calculation does with a parameter file on disk. The scratch name run.par turns up
// in the messages, so the expected texts depend on it.
ParReading calcRead(const std::string& bytes, const Scratch& s) {
    CalcRun crun;
    runFile(crun, 4).open("nul:");
    RealCFRun run;
    crun.reducedCkTable.redim(1, crun.maxRankCF);
    run.req.parfile = s.write("run.par", bytes);
    ParReading out;
    try {
        // There are two ways to be refused: the file does not open, with the reason in
        // openError(), or the reader throws while it goes through the contents. Both end up in the
        // same two fields, so the tests need not know which stage objected.
        if (!run.par.open(run.req.parfile)) {
            out.refused = true;
            out.message = run.par.openError();
            return out;
        }
        readCalcParameterFile(crun, run);
    } catch (const std::exception& e) {
        out.refused = true;
        out.message = e.what();
        return out;
    }
    out.calcZeta = crun.freeIonParams(5);
    return out;
}

// The input window refuses every word the calculation refuses, in the same words: a field of
// each kind the file holds, with the words of typos, decimal commas and other scripts.
TEST_F(ReaderBytes, ParameterFileWordsBothReadersRefuseInTheSameWords) {
    const std::string ce = seed("par", "ce_freeion.par"), tm = seed("par", "tm_sccf.par");
    struct Field {
        const char* what;
        // A reference, so both seed strings have to outlive the table of fields.
        const std::string& par;
        std::string from, to;  // "W" in `to` stands for the word
        const char* where;
    } fields[] = {
        {"a major free-ion value", ce, "Spin-orbit    640", "Spin-orbit    W", "line 9, Spin-orbit: "},
        {"an other free-ion value", tm, "Alpha         17", "Alpha         W", "line 13, Alpha: "},
        {"a crystal-field value", tm, "2  0  200", "2  0  W", "line 20, B20: "},
        {"an imaginary part", tm, "4  0  -300", "4  0  -300  W", "line 21, B40 (imaginary part): "},
        {"the point group", tm, "/ptgp= 12 ", "/ptgp= W ", "line 23, /ptgp=: "},
        {"a correlation ratio", tm, "ck            0.1 0.2", "ck            0.1 W", "line 24, the ratio of rank 4 of ck: "},
        {"the electron count", tm, "N = 12", "N = W", "line 10, number of electrons: "},
        {"the count of other free-ion parameters", tm, "parameters =  6 ", "parameters =  W ",
         "line 12, number of other free-ion parameters: "},
    };
    // Eight fields with nine words make 72 files. The word with the no-break space is split in the
    // source because the 5 after \xA0 is a hex digit and would join the escape.
    const std::string words[] = {"12abc", "0x10", "1,5", "1e", "+-3", "--5", "x", "68\xC2\xA0" "500", "\xD9\xA1\xD9\xA2"};
    for (const Field& f : fields)
        for (const std::string& w : words) {
            SCOPED_TRACE(std::string(f.what) + " \"" + w + "\"");
            std::string to = f.to;
            // Only the first W is replaced, so a template must not hold another before it. The
            // Alpha template with 12abc gives a line ending in 12abc where the seed has 17.
            to.replace(to.find('W'), 1, w);
            const std::string bytes = replaced(f.par, f.from, to);
            // Bytes equal to the seed would mean that the word never got in, and the checks below
            // would be run on a good file.
            ASSERT_NE(bytes, f.par);
            prompts.script.clear();
            input::ParameterSet ps;
            const auto win = input::readParameterText(bytes, ps, "run.par");
            const ParReading calc = calcRead(bytes, scratch);
            EXPECT_EQ(win.status, input::ParReadStatus::Failed);
            EXPECT_TRUE(calc.refused);
            const std::string said = std::string("run.par, ") + f.where + "\"" + core::shownExcerpt(w) + "\" is not a number";
            EXPECT_EQ(win.error, said);
            EXPECT_EQ(calc.message, said);
        }
    // A number nearer to 0 than the field holds, however it is spelt: refused alike.
    const std::string small[] = {"1e-400", "-1D-400", "0." + std::string(400, '0') + "1"};
    // The words are far below the smallest double, about 4.9e-324, so a plain conversion would
    // quietly give 0. They come with an e, with a Fortran D, and written out with 400 zeros after
    // the point, which is 1e-401.
    for (const Field& f : fields)
        for (const std::string& w : small) {
            SCOPED_TRACE(std::string(f.what) + " \"" + w + "\"");
            std::string to = f.to;
            to.replace(to.find('W'), 1, w);
            const std::string bytes = replaced(f.par, f.from, to);
            prompts.script.clear();
            input::ParameterSet ps;
            const auto win = input::readParameterText(bytes, ps, "run.par");
            const ParReading calc = calcRead(bytes, scratch);
            EXPECT_EQ(win.status, input::ParReadStatus::Failed);
            EXPECT_TRUE(calc.refused);
            // rfind from position 0 compared with 0 asks whether the message starts with this
            // text. The limit named after "than" is left open here, but the calculation must give
            // the identical message.
            EXPECT_EQ(win.error.rfind(std::string("run.par, ") + f.where + core::quotedWord(w) + " lies nearer to 0 than ", 0), 0u)
                << win.error;
            EXPECT_EQ(calc.message, win.error);
        }
}

TEST_F(ReaderBytes, ParameterFilesBothReadersAlike) {
    const std::string par = seed("par", "ce_freeion.par");
    // The cases with other line ends are made from this file and would test nothing new if it had
    // no CR LF.
    ASSERT_NE(par.find("\r\n"), std::string::npos);
    // In "Spin-orbit    640" the digits start in column 15, so the NUL put after 64 is in column
    // 17, as the refusal below says.
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;   // "" when the file reads, with spin-orbit 640
    } cases[] = {
        {"the file as written", par, ""},
        {"a byte-order mark", kBom + par, ""},
        {"line ends of a lone CR", crOnly(par), ""},
        {"line ends of a lone LF", replaced(replaced(par, "\r\n", "\n"), "\r\n", "\n"), ""},
        {"trailing blank lines", par + "\r\n\r\n   \r\n", ""},
        {"a NUL inside a number", replaced(par, "640", std::string("64\0" "0", 4)), "Line 9 holds the control byte \\x00 (column 17)"},
        {"a NUL inside a count", replaced(par, "N = 1", std::string("N = 1\0" "96", 8)), "Line 10 holds the control byte \\x00"},
        {"random bytes", randomBytes(), "holds the control byte"},
        {"an executable", kElf, "Line 1 holds the control byte \\x02"},
        {"an empty file", "", "The file is empty."},
        {"a byte-order mark alone", kBom, "The file is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.script.clear();
        // The window reader gets the bytes from memory, the calculation through a scratch file;
        // both must reach the same verdict.
        const ParReading win = windowRead(c.bytes), calc = calcRead(c.bytes, scratch);
        if (std::string(c.refusal).empty()) {
            ASSERT_FALSE(win.refused) << win.message;
            ASSERT_FALSE(calc.refused) << calc.message;
            EXPECT_EQ(win.zeta, "640");
            EXPECT_EQ(calc.calcZeta, 640.0);
        } else {
            EXPECT_TRUE(win.refused);
            EXPECT_TRUE(calc.refused);
            EXPECT_NE(win.message.find(c.refusal), std::string::npos) << win.message;
            EXPECT_NE(calc.message.find(c.refusal), std::string::npos) << calc.message;
        }
    }
    // A no-break space joined to the digits is no remark the calculation runs as 0.
    const ParReading calc = calcRead(replaced(par, "640", "\xC2\xA0" "640"), scratch);
    EXPECT_TRUE(calc.refused);
    EXPECT_NE(calc.message.find("run.par, line 9, Spin-orbit: \"\\u00A0640\" is not a number"), std::string::npos)
        << calc.message;
    // The input window refuses it in the same words.
    const ParReading win = windowRead(replaced(par, "640", "\xC2\xA0" "640"));
    EXPECT_TRUE(win.refused);
    // windowRead passes no file name, so the expected text starts at the comma before the line
    // number.
    EXPECT_NE(win.message.find(", line 9, Spin-orbit: \"\\u00A0640\" is not a number"), std::string::npos) << win.message;
}

TEST_F(ReaderBytes, SettingsSuperpositionDataAndHamiltoniansReadOtherWritersTexts) {
    // Differential-evolution settings: blank lines at the end are no rows, however many.
    const std::string de = seed("desettings", "four_rows.txt");
    std::string error;
    // The row count of the unchanged seed is the yardstick for the variants below, so the test
    // does not depend on how many rows the seed has.
    const auto plain = diffevol::parseSettings(de, 1, &error);
    ASSERT_TRUE(plain) << error;
    // Five million line ends would show at once if blank lines were kept as rows or made the
    // parser slow.
    for (const std::string& bytes : {de + std::string(5000000, '\n'), kBom + de + "\r\n \r\n", crOnly(de)}) {
        const auto f = diffevol::parseSettings(bytes, 1, &error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->rows.size(), plain->rows.size());
    }
    // B40 starts its line, so the NUL after B4 is in column 3. The literal is split because \0
    // followed by 0 would be a single octal escape.
    EXPECT_FALSE(diffevol::parseSettings(replaced(de, "B40", std::string("B4\0" "0", 4)), 1, &error));
    EXPECT_EQ(error, "Line 14 holds the control byte \\x00 (column 3): this is not a text file.");
    EXPECT_FALSE(diffevol::parseSettings("", 1, &error));
    EXPECT_EQ(error, "The file is empty.");

    // Superposition-model data.
    const std::string sm = seed("smdata", "smdata.txt");
    supmodel::SmData base;
    ASSERT_TRUE(supmodel::readsmdatafile(sm, base, error)) << error;
    for (const std::string& bytes : {kBom + sm, sm + "\r\n\r\n  \r\n\r\n"}) {
        // A fresh object for each variant, so that values left from the one before cannot pass for
        // a correct read.
        supmodel::SmData d;
        ASSERT_TRUE(supmodel::readsmdatafile(bytes, d, error)) << error;
        EXPECT_EQ(d.text1, base.text1);
        EXPECT_EQ(d.t.grid1, base.t.grid1);
        EXPECT_EQ(d.t.grid3, base.t.grid3);
    }
    supmodel::SmData d;
    // The literal is split because the zeros after \x01 are hex digits and would be taken into the
    // escape.
    EXPECT_FALSE(supmodel::readsmdatafile(replaced(sm, "400", std::string("4\x01" "00", 4)), d, error));
    EXPECT_NE(error.find("holds the control byte \\x01"), std::string::npos) << error;

    // A Wannier90 Hamiltonian.
    const std::string w90 = seed("wannier90", "f_block.dat");
    auto extract = [&](const std::string& bytes) {
        // Four refusals are queued before each call, and atom starts at 1 again, so the three
        // readings begin alike.
        for (int k = 0; k < 4; ++k) prompts.script.pushAnswer(platform::Answer::No);
        Int16 atom = 1;
        return converters::w90ruv(bytes, 1, 3, converters::kW90Block, atom);
    };
    const auto w = extract(w90);
    ASSERT_EQ(w.status, converters::W90Result::Status::Done) << w.message;
    const auto bom = extract(kBom + w90);
    ASSERT_EQ(bom.status, converters::W90Result::Status::Done) << bom.message;
    // The coefficients count from 1. Exact equality is right here, since the same digits go
    // through the same arithmetic and the mark must not change a single value.
    for (long p = 1; p <= w.nRUV; ++p) EXPECT_EQ(bom.ruvBkq(p, 1), w.ruvBkq(p, 1)) << p;
    const auto bad = extract(replaced(w90, "0.0061999999999999998", std::string("0.00\0" "61", 7)));
    // The test pins the message but not which failure status is returned.
    EXPECT_NE(bad.status, converters::W90Result::Status::Done);
    EXPECT_NE(bad.message.find("Line 3 holds the control byte \\x00"), std::string::npos) << bad.message;
}

}  // namespace

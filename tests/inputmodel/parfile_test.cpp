// parfile_test.cpp - the parameter file: the installed default set, byte-identical write
// back, the option words, the correlation block and the refusals of the reader and writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "input/model/parfile.h"
#include "input/model/splitlineitems.h"
#include "platform/prompt.h"
#include "support/scratchdir.h"

using namespace input;

namespace {
// Binary mode keeps the \r\n line ends, which the byte-for-byte comparisons with the writer's text
// depend on. A file that can't be opened comes back as an empty string.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string defaultPar() { return std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par"; }

// A small version #2 set that checkWritable accepts; the tests change one thing in it or in its
// written text. Adding or removing a value here shifts the line numbers expected in
// MalformedFilesAreRefusedNamingTheLine and can break the text searches of the other tests.
ParameterSet minimal() {
    ParameterSet ps;
    ps.ionText = "Er3+:LaCl3";
    ps.features = "site C3h";
    ps.reference = "ref";
    ps.esType = 2;
    ps.majorLabels = {"Eav ", "F^2 ", "F^4 ", "F^6 ", "Spin-orbit"};
    ps.majorValues = {"0", "95000", "68000", "52000", "2370"};
    ps.electronsText = " 11";
    ps.foldText = "6";
    ps.minorNames = {"Alpha ", "Beta ", "Gamma "};
    ps.minorValues = {"17", "-600", "1800"};
    ps.cf = {{"2", "0", "200", "", false}, {"6", "6", "400", "", false}};
    ps.ptgp = 12;
    ps.irnotation = 1;
    return ps;
}
}  // namespace

// An item ended by a blank keeps that one blank, while the one ended here by a tab comes back
// bare. Labels read from a file therefore look like "F^2 " or "Spin-orbit ", and comparisons must
// allow for it.
TEST(SplitLineItems, ItemsKeepTheirEndingBlank) {
    auto it = splitlineitems("\t F^2   73018(20)\t ");
    ASSERT_EQ(it.size(), 2u);
    EXPECT_EQ(it[0], "F^2 ");
    EXPECT_EQ(it[1], "73018(20)");
    EXPECT_TRUE(splitlineitems("   ").empty());
    // Quotes protect a comma, and blanks before the field are skipped. Without quotes the comma
    // ends the field, so "2,5" gives "2".
    EXPECT_EQ(readField("  \"a, b\" , c"), "a, b");
    EXPECT_EQ(readField("2,5  x"), "2");
}

TEST(ParFile, DefaultSetLoadsWithoutAnyMessageAndWritesBackIdentically) {
    platform::ScopedScriptedPrompts prompts;
    ParameterSet ps;
    auto r = readParameterFile(defaultPar(), ps);
    ASSERT_EQ(r.status, ParReadStatus::Complete) << r.error;
    // A question or message raised during the read would be recorded in the script, so an empty
    // list proves the load was silent.
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(ps.ionText, "Nd3+:LaF3");
    EXPECT_EQ(ps.esType, 2);
    EXPECT_EQ(ps.majorValues[1], "73018");
    EXPECT_EQ(ps.majorLabels[4], "Spin-orbit ");
    EXPECT_EQ(ps.majorValues[4], "885.3");
    ASSERT_EQ(ps.minorValues.size(), 15u);
    EXPECT_EQ(ps.minorNames[0], "Alpha ");
    // Values stay as the file's own text and are not turned into numbers; "0.56M0" could not be
    // written back identically otherwise.
    EXPECT_EQ(ps.minorValues[10], "0.56M0");
    ASSERT_EQ(ps.cf.size(), 9u);
    EXPECT_EQ(ps.cf[6].k, "6 ");
    EXPECT_EQ(ps.cf[6].re, "-839");
    EXPECT_FALSE(ps.complexCF);
    EXPECT_EQ(ps.ptgp, 26);
    EXPECT_EQ(ps.irnotation, 1);
    EXPECT_EQ(ps.convention, 0);
    EXPECT_EQ(ps.foldText, "2");
    // The window writes the labels it shows: "Spin-orbit" without the reading's blank.
    ps.majorLabels[4] = "Spin-orbit";
    EXPECT_EQ(writeParameterText(ps), slurp(defaultPar()));
}

// Sets options away from those of minimal() and sends them through write, read and write. The
// shell, T2 and spinmmin settings have no check of their own after reading: the final text
// comparison covers them, because a lost setting would drop its word from the option line.
TEST(ParFile, WriteReadWriteIsStable) {
    ParameterSet ps = minimal();
    ps.complexCF = true;
    ps.cf[1].im = "-12.5(3)";
    ps.eunit = 2;
    ps.spinmmin = 4;
    ps.noss = ps.actualshell = ps.t2correction = true;
    ps.ccfType = 1;
    ps.sccfText = "0.1 0.2 0.3";
    ps.ccf = {{"2", "0", "5", "0", true}, {"6", "6", "7", "8", true}};
    std::string text = writeParameterText(ps);
    // The words come in the writer's fixed order, and their spacing matters: "/Eunit=2" has no
    // blank after the sign, whereas the other numbered words have one.
    EXPECT_NE(text.find("/noss/t2correction/actualshell/IRnotation= 1 /Eunit=2 /ptgp= 12 /spinmmin= 4 /ccf/sccf\r\n"),
              std::string::npos) << text;
    // Correlation type 1 shows in three places that must agree: the /sccf word, the "ck" line and
    // the SCCF count line.
    EXPECT_NE(text.find("\r\nck            0.1 0.2 0.3\r\nNo. of SCCF parameters =  2 \r\n2  0    5  0\r\n"),
              std::string::npos) << text;
    ParameterSet back;
    ASSERT_EQ(readParameterText(text, back).status, ParReadStatus::Complete);
    EXPECT_TRUE(back.complexCF);
    EXPECT_EQ(back.eunit, 2);
    EXPECT_EQ(back.ccfType, 1);
    EXPECT_EQ(back.sccfText, "0.1 0.2 0.3");
    ASSERT_EQ(back.ccf.size(), 2u);
    EXPECT_EQ(back.ccf[1].im, "8");
    // The reader returns this label with its ending blank, but the first text was written from the
    // label without one.
    back.majorLabels[4] = "Spin-orbit";
    EXPECT_EQ(writeParameterText(back), text);
}

TEST(ParFile, OptionWordsAsTheReaderTakesThem) {
    ParameterSet base = minimal();
    std::string text = writeParameterText(base);
    auto withOptions = [&](const std::string& opt) {
        // In minimal() the option line starts with /IRnotation, so cutting there replaces the
        // whole line. Setting a flag such as noss in the base would leave its word standing in
        // front of the cut.
        std::string t = text.substr(0, text.rfind("/IRnotation")) + opt + "\r\n";
        ParameterSet ps;
        ParReadResult r = readParameterText(t, ps);
        return std::make_pair(r, ps);
    };
    EXPECT_EQ(withOptions("/Eunit= 2 /ptgp= 5 ").second.eunit, 1);   // not the exact form
    // When a word is repeated the last one wins: 2 is read first, then 4 replaces it.
    EXPECT_EQ(withOptions("/Eunit=2/Eunit=4 /ptgp= 5 ").second.eunit, 4);
    // The blank counts the other way round here: /IRnotation without it fails the whole read,
    // while a misspaced /Eunit just leaves the unit at 1.
    EXPECT_EQ(withOptions("/IRnotation=1 /ptgp= 5 ").first.status, ParReadStatus::Failed);
    // A value the reader does not take falls back to 1, whereas the ptgp value 36 below makes the
    // read fail.
    EXPECT_EQ(withOptions("/IRnotation= 7 /ptgp= 5 ").second.irnotation, 1);
    EXPECT_EQ(withOptions("/ptgp= 36 ").first.status, ParReadStatus::Failed);
    auto noOpt = withOptions("");
    EXPECT_EQ(noOpt.first.status, ParReadStatus::Complete);
}

// With no header line the first line is already the ion line, which makes this version #1. The
// text says Stevens and gives 500 as its first major value, yet both are overridden on reading.
// The fourth number of the single crystal-field row, 5, is what makes the set complex.
TEST(ParFile, IonLineFeaturesAndVersionOne) {
    ParameterSet ps;
    std::string v1 = "\"Er3+:LaCl3 {abc} x\"\r\n\"ref\"\r\nElectrostatic ineraction parameters  type =  0 \r\n"
                     "E^0           500\r\nE^1 5000\r\nE^2 25\r\nE^3 480\r\nSpin-orbit 2370\r\n"
                     "No. of f-shell Electrons: N = 11\r\nFold of Symmetry: n = 6\r\n"
                     "No. of other free-ion parameters =  1 \r\nAlpha 17\r\n"
                     "No. of crystal field parameters in Stevens' convention =  1 \r\n2  0  100  5\r\n";
    ASSERT_EQ(readParameterText(v1, ps).status, ParReadStatus::Complete);
    EXPECT_EQ(ps.version, 1);
    EXPECT_EQ(ps.majorValues[0], "0");      // version #1: first major value read as 0
    EXPECT_EQ(ps.features, "abc");
    // Text after the closing brace is kept apart, with its leading blank, and belongs to neither
    // the ion nor the features.
    EXPECT_EQ(ps.ionLineRest, " x");
    EXPECT_EQ(ps.convention, 0);            // version #1 always Wybourne
    EXPECT_TRUE(ps.complexCF);
    EXPECT_FALSE(ps.hasOptionLine);
}

TEST(ParFile, ReaderRefusalsAndFailures) {
    platform::ScopedScriptedPrompts prompts;
    ParameterSet ps;
    auto r = readParameterText("\"Input parameters for Orvalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n", ps);
    // Refused is the answer to another program's header and comes with a message; Failed stands
    // for text that cannot be read as a parameter file.
    EXPECT_EQ(r.status, ParReadStatus::Refused);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Wrong set of input parameters");
    EXPECT_EQ(readParameterText("\"version #2 only\"\r\n", ps).status, ParReadStatus::Failed);  // no "{"
    std::string text = writeParameterText(minimal());
    EXPECT_EQ(readParameterText(text.substr(0, text.size() / 2), ps).status, ParReadStatus::Failed);
    // A correlation count that differs from the crystal-field count: Cancel stops the reading.
    ParameterSet c = minimal();
    c.ccfType = 2;
    c.ccf = {{"2", "0", "1", "", false}, {"6", "6", "2", "", false}};
    std::string t = writeParameterText(c);
    // The first match is the correlation count: the free-ion count is 3, and the crystal-field
    // line has "in Wybourne's convention" between "parameters" and the number. The replacement has
    // the same 16 characters.
    std::size_t p = t.find("parameters =  2 ");
    t.replace(p, 16, "parameters =  1 ");
    // Drops the message of the refusal above. The answer has to be queued before the read, since
    // the question comes up during it.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_EQ(readParameterText(t, ps).status, ParReadStatus::Cancelled);
    EXPECT_EQ(prompts.script.shown().back().title, "Input CCF data file error");
}

TEST(ParFile, QuotesAndCommasAreRefusedOnSave) {
    ParameterSet ps = minimal();
    EXPECT_EQ(checkWritable(ps), "");
    ps.reference = "Smith \"et al\"";
    ps.cf[0].re = "2,5";
    // An empty result means the set can be written. Otherwise one message gathers the problems,
    // here both the quote in the reference and the comma in cf[0], which is reported as entry #1.
    std::string m = checkWritable(ps);
    EXPECT_NE(m.find("double quote"), std::string::npos);
    EXPECT_NE(m.find("Crystal field entry #1"), std::string::npos);
}

TEST(ParFile, AtomicWriteKeepsTheOldFileOnFailure) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir scratch("parfile");
    const fs::path dir = scratch.path();
    fs::path f = dir / "a.par";
    // The function returns an empty string on success and an error text on failure. The first call
    // creates the file, the second replaces its content, and a missing parent folder is reported,
    // not created.
    ASSERT_EQ(writeFileAtomically(f.string(), "old"), "");
    EXPECT_EQ(slurp(f.string()), "old");
    EXPECT_EQ(writeFileAtomically(f.string(), "new"), "");
    EXPECT_EQ(slurp(f.string()), "new");
    EXPECT_NE(writeFileAtomically((dir / "missing" / "b.par").string(), "x"), "");
}

TEST(ParFileRead, AFolderIsNamedAsOne) {
    ParameterSet ps;
    const testsupport::ScratchDir scratch("parfolder");
    const std::string folder = scratch.str();
    const auto r = readParameterFile(folder, ps);
    EXPECT_EQ(r.status, ParReadStatus::Failed);
    EXPECT_EQ(r.error, "Cannot read the parameter file " + folder + ": it is a folder, not a file");
}

namespace {
// The text of `ps` with `from` (first occurrence) replaced by `to`.
std::string edited(const ParameterSet& ps, const std::string& from, const std::string& to) {
    std::string t = writeParameterText(ps);
    const std::size_t p = t.find(from);
    // ADD_FAILURE is used because the fatal gtest macros need a function returning void. The
    // unedited text is still returned, so the caller's own checks run on it.
    if (p == std::string::npos) ADD_FAILURE() << "no \"" << from << "\" in\n" << t;
    else t.replace(p, from.size(), to);
    return t;
}
}  // namespace

TEST(ParFileRead, MalformedFilesAreRefusedNamingTheLine) {
    platform::ScopedScriptedPrompts prompts;
    ParameterSet three = minimal();
    three.cf = {{"2", "0", "200", "", false}, {"4", "0", "300", "", false}, {"6", "6", "400", "", false}};
    // minimal(): the crystal-field count stands on line 16, its rows from line 17 on.
    ParameterSet nine = three;
    // Adds two rows for each of three k values to the three already there, giving the nine that
    // the count line must declare.
    for (const char* k : {"2", "4", "6"})
        for (const char* q : {"1", "2"}) nine.cf.push_back({k, q, "10", "", false});
    ParameterSet ccf = minimal();
    ccf.ccfType = 2;
    ccf.ccf = {{"2", "0", "1", "", false}, {"6", "6", "2", "", false}};
    // `error` need only be part of the message. 1e400 overflows a double, while 1e39 is finite
    // there but above the largest float, about 3.4e38, so they get different reasons. "No. of
    // f-shell Electrons: N =" fills 29 columns, which puts the first control byte in column 30.
    // Cutting at a position found in the unedited text works because swapping one digit keeps the
    // length.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"3 declared, 9 held", edited(nine, "convention =  9 ", "convention =  3 "),
         "Line 16 declares 3 crystal-field parameters, but 9 crystal-field rows follow it. The count and the rows must agree."},
        {"9 declared, 3 held", edited(three, "convention =  3 ", "convention =  9 "),
         "Line 16 declares 9 crystal-field parameters, but only 3 crystal-field rows follow it."},
        {"9 declared, 3 held, no option line",
         edited(three, "convention =  3 ", "convention =  9 ").substr(0, writeParameterText(three).find("/IRnotation")),
         "but only 3 crystal-field rows follow it."},
        {"F^2 1e400", edited(minimal(), "95000", "1e400"), "the parameter file, line 6, F^2: "},
        {"F^2 1e400 reason", edited(minimal(), "95000", "1e400"), "F^2: \"1e400\" is not a finite number"},
        {"beta nan", edited(minimal(), "-600", "nan"), "the parameter file, line 14, Beta: \"nan\" is not a number"},
        {"B20 -inf", edited(minimal(), "2  0  200", "2  0  -inf"), "the parameter file, line 17, B20: \"-inf\" is not a number"},
        {"B66 1e39", edited(minimal(), "6  6  400", "6  6  1e39"), "\"1e39\" lies outside"},
        {"correlation nan", edited(ccf, "6  6    2", "6  6    nan"), "the parameter file, line 23, correlation parameter B66: \"nan\" is not a number"},
        {"electron count of binary bytes", edited(minimal(), "N = 11", std::string("N =\x01\xfe\x7f", 6)),
         "Line 10 holds the control byte \\x01 (column 30): this is not a text file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParameterSet ps = minimal();
        ps.ionText = "kept";
        // No file name is passed, so the messages say "the parameter file" where a name would
        // otherwise stand.
        const auto r = readParameterText(c.text, ps);
        EXPECT_EQ(r.status, ParReadStatus::Failed);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // The counts agreeing, both read.
    ParameterSet ps;
    ASSERT_EQ(readParameterText(writeParameterText(nine), ps).status, ParReadStatus::Complete);
    EXPECT_EQ(ps.cf.size(), 9u);
    // The option line comes after the rows, so a correct ptgp shows that the reader stopped at the
    // ninth row and went on from there.
    EXPECT_EQ(ps.ptgp, 12);
}

TEST(ParFileRead, AnIonLineWithoutBracesIsAllIonAsTheCalculationTakesIt) {
    ParameterSet ps;
    // The two blanks before the closing quote are there to be trimmed from the ion text.
    const std::string text = edited(minimal(), "\"Er3+:LaCl3 {site C3h}\"", "\"Er3+:LaCl3 in LaCl3  \"");
    const auto r = readParameterText(text, ps);
    ASSERT_EQ(r.status, ParReadStatus::Complete) << r.error;
    EXPECT_EQ(ps.ionText, "Er3+:LaCl3 in LaCl3");
    EXPECT_FALSE(ps.featuresRead);
    EXPECT_EQ(ps.features, "");
    EXPECT_EQ(ps.cf.size(), 2u);
    // Empty braces count as no features read, just like missing ones. An unclosed brace runs to
    // the end of the line, and a line starting with a brace leaves the ion empty.
    for (const auto& [line, ion, features, read] :
         std::vector<std::tuple<std::string, std::string, std::string, bool>>{
             {"Er3+ {C3h}", "Er3+", "C3h", true}, {"Er3+ {}", "Er3+", "", false}, {"Er3+", "Er3+", "", false},
             {"{C3h}", "", "C3h", true}, {"Nd3+:LaF3 {C2 site} 1989 set", "Nd3+:LaF3", "C2 site", true},
             {"Er3+ {C3h", "Er3+", "C3h", true}}) {
        const IonLine l = splitIonLine(line);
        EXPECT_EQ(l.ion, ion) << line;
        EXPECT_EQ(l.features, features) << line;
        EXPECT_EQ(l.featuresRead, read) << line;
    }
}

TEST(ParFileRead, AMissingOrUnreadableFileIsNamedWithItsReason) {
    namespace fs = std::filesystem;
    ParameterSet ps;
    const testsupport::ScratchDir scratch("parreasons");
    const fs::path dir = scratch.path();
    const fs::path locked = dir / "locked.par";
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the permissions are taken away.
    std::ofstream(locked) << writeParameterText(minimal());
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(readParameterFile((dir / "missing.par").string(), ps).error, "File not found: " + (dir / "missing.par").string());
    // Root can open the file whatever its permissions, so the refusal is checked only if a plain
    // open fails too.
    if (!std::ifstream(locked)) {   // not under root
        EXPECT_EQ(readParameterFile(locked.string(), ps).error,
                  "Cannot read the parameter file " + locked.string() + ": Permission denied");
    }
    // The checks above are EXPECTs, so a failed one still lets the test get here and give the
    // owner access back.
    fs::permissions(locked, fs::perms::owner_all);
}

// parfile_roundtrip_test.cpp - the writer and the reader of parameter files agree: every
// text the reader accepts (and the writer may write) gives a text the reader accepts
// again, and writing that once more changes nothing. Run over fixtures, deterministic
// variants of the installed default file, and the fuzz seed corpus when it is present.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "input/model/parfile.h"
#include "platform/prompt.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }

// The property for one text; returns false when the reader (or the writer's check)
// refuses the text, so that it says nothing about the pair.
bool roundTrips(const std::string& name, const std::string& text) {
    platform::ScopedScriptedPrompts prompts;   // questions answered with their first button
    input::ParameterSet a;
    if (input::readParameterText(text, a).status != input::ParReadStatus::Complete) return false;
    if (!input::checkWritable(a).empty()) return false;
    const std::string once = input::writeParameterText(a);
    input::ParameterSet b;
    const input::ParReadResult r = input::readParameterText(once, b);
    EXPECT_EQ(r.status, input::ParReadStatus::Complete) << name << ": the written text is refused: " << r.error
                                                        << "\n" << once;
    if (r.status != input::ParReadStatus::Complete) return true;
    const std::string twice = input::writeParameterText(b);
    EXPECT_EQ(twice, once) << name << ": the text changes at every save";
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}
std::string join(const std::vector<std::string>& ls) {
    std::string s;
    for (const std::string& l : ls) s += l + "\n";
    return s;
}

const char* kCcfTagWithoutRows =
    "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n"
    "\"Nd3+:LaF3 {C2v}\"\r\n\"ref\"\r\nElectrostatic ineraction parameters  type =  2 \r\n"
    "Eav           0\r\nF^2           73018\r\nF^4           52789\r\nF^6           35757\r\n"
    "Spin-orbit    885.3\r\nNo. of f-shell Electrons: N = 3\r\nFold of Symmetry: n = 2\r\n"
    "No. of other free-ion parameters =  3 \r\nAlpha         21.34\r\nBeta          -593\r\nGamma         1445\r\n"
    "No. of crystal field parameters in Wybourne's convention =  2 \r\n2  0  -256\r\n4  0  496\r\n"
    "/ptgp= 26 /ccf/sccf\r\nck            0.1 0.2 0.3\r\n";

const char* kTrailingBlanks =
    "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n"
    "\"Er3+:LaCl3 {C3h}\"\r\n\"ref\"\r\nElectrostatic ineraction parameters  type =  2 \r\n"
    "Eav           0\r\nF^2           95000\r\nF^4           68000\r\nF^6           52000\r\n"
    "Spin-orbit    2370\r\nNo. of f-shell Electrons: N = 11\r\nFold of Symmetry: n = 6  \r\n"
    "No. of other free-ion parameters =  4 \r\nAlpha         17   \r\nBeta          -600\t\r\n"
    "Gamma         1800 \r\nT2            400    \r\n"
    "No. of crystal field parameters in Wybourne's convention =  1 \r\n2  0  200  \r\n/ptgp= 12 \r\n";

const char* kComplexWithCorrelation =
    "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n"
    "\"Pr3+:X {C2}\"\r\n\"ref\"\r\nElectrostatic ineraction parameters  type =  1 \r\n"
    "Eav           0\r\nF2            300\r\nF4            50\r\nF6            5\r\n"
    "Spin-orbit    750\r\nNo. of f-shell Electrons: N = 2\r\nFold of Symmetry: n = 2\r\n"
    "No. of other free-ion parameters =  3 \r\nAlpha         20\r\nBeta          -600\r\nGamma         1400\r\n"
    "No. of crystal field parameters in Stevens' convention =  2 \r\n2  0  -256\r\n2  2  100  -40\r\n"
    "/IRnotation= 2 /Eunit=2 /ptgp= 29 /ccf/lccf\r\ndk            1 2 3\r\nNo. of LCCF parameters =  2 \r\n"
    "2  0    7\r\n2  2    8  9\r\n";

}  // namespace

TEST(ParFileRoundTrip, FixturesOfTheFaultsFound) {
    const std::pair<const char*, std::string> cases[] = {
        {"installed default", slurp(src("data/ruv/default.par"))},
        {"correlation tag line without rows", kCcfTagWithoutRows},
        {"trailing blanks and tabs after free-ion values", kTrailingBlanks},
        {"complex Stevens set with a complex correlation block", kComplexWithCorrelation},
    };
    for (const auto& [name, text] : cases) EXPECT_TRUE(roundTrips(name, text)) << name << " is not accepted";
    // A remark after a free-ion value is a word the line's form does not have: the file is
    // refused, not read with the remark dropped.
    for (const char* remark : {"   note", "  x", "    (fixed)"}) {
        std::string text = kTrailingBlanks;
        text.replace(text.find("Alpha         17   "), 19, std::string("Alpha         17") + remark);
        platform::ScopedScriptedPrompts prompts;
        input::ParameterSet ps;
        const input::ParReadResult r = input::readParameterText(text, ps, "er.par");
        EXPECT_EQ(r.status, input::ParReadStatus::Failed) << remark;
        EXPECT_NE(r.error.find("er.par, line 13, Alpha: "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(" is a word too many (the line holds [name] value)"), std::string::npos) << r.error;
    }
}

// Every line of the default file with blanks, a tab or a trailing word added: whatever
// the reader accepts of these, the writer gives back in a form it accepts again.
TEST(ParFileRoundTrip, VariantsOfTheDefaultFile) {
    const std::vector<std::string> base = lines(slurp(src("data/ruv/default.par")));
    ASSERT_GT(base.size(), 20u);
    const auto variants = [](const std::string& l) {
        std::string crlf = !l.empty() && l.back() == '\r' ? "\r" : "";
        std::string body = crlf.empty() ? l : l.substr(0, l.size() - 1);
        std::string tabbed = body;
        std::size_t b = tabbed.find("  ");
        if (b != std::string::npos) tabbed.replace(b, 2, "\t");
        return std::vector<std::string>{body + "   " + crlf, " " + body + crlf, tabbed + crlf, body + "  x" + crlf,
                                        body + crlf + "\n"};
    };
    int accepted = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
        for (const std::string& v : variants(base[i])) {
            std::vector<std::string> ls = base;
            ls[i] = v;
            accepted += roundTrips("line " + std::to_string(i + 1) + " as \"" + v + "\"", join(ls));
        }
    }
    EXPECT_GT(accepted, static_cast<int>(base.size()));   // most variants are read
}

// The seed corpus of the parameter-file fuzzing, when the tests folder has one.
TEST(ParFileRoundTrip, FuzzSeedCorpus) {
    const fs::path corpus = src("tests/fuzz/corpus/par");
    std::error_code ec;
    if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus.string();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) GTEST_SKIP() << "the corpus folder is empty";
    for (const fs::path& f : files) roundTrips(f.filename().string(), slurp(f));
}

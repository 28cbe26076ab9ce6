// numberboxes_test.cpp - every box of every window that reads numbers, found at run time (the
// boxes the windows declare, core::numberBoxes()), takes each hostile word whole with the value
// the file field of the same kind gives it, or refuses it naming the box and the word; and every
// box declared in the sources is among them, so that none is left out of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "diffevol/desettingsfile.h"
#include "rmetools/tools/rmetoolio.h"

#ifndef TESSALIN_SOURCE_DIR
#define TESSALIN_SOURCE_DIR ""
#endif

namespace {

// Words typed or pasted into boxes: other scripts' digits and signs, dashes, numbers with a tail,
// separators inside, exponents past the range, and plain numbers every box of their kind takes.
const char* const kHostile[] = {
    "\xE2\x88\x92" "256",               // minus sign U+2212
    "\xD9\xA2\xD9\xA5\xD9\xA6",         // Arabic-Indic digits 256
    "\xEF\xBC\x92\xEF\xBC\x95\xEF\xBC\x96",  // fullwidth 256
    "\xE2\x80\x94" "256",               // em dash
    "\xE2\x80\x93" "3",                 // en dash
    "1,234.5", "1e5.5", "1e-400", "-1e-400", "1e-2147483649", "1e309", "1e39", "12abc", "0x10", "+-3", "1e",
    ".", "inf", "nan", "NaN", "e5", "D5", "O.5", "l00",
    "1\xC2\xA0" "000",                  // no-break space inside
    "\xE2\x80\x8B" "5",                 // zero-width space before
    "\xC2\xBD",                         // one half
    "256", "-256", "2.5", "1D3", "0", "-0", "1e-3", "3", "+7",
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An answer with `word` in the first word of the box's form, the other words it needs a plain 1.
std::string answerWith(const core::NumberBox& box, const std::string& word) {
    std::string a = word;
    for (std::size_t i = 1; i < box.form().required(); ++i) a += " 1";
    return a;
}

TEST(NumberBoxes, EveryBoxTakesAWordWholeOrRefusesItNamingTheBoxAndTheWord) {
    const std::vector<const core::NumberBox*> boxes = core::numberBoxes();
    ASSERT_GE(boxes.size(), 20u);
    for (const core::NumberBox* box : boxes) {
        for (const std::string word : kHostile) {
            SCOPED_TRACE(box->name() + " <- " + core::shownExcerpt(word));
            // A word parted by the box's separators is two words: the form's business.
            if (word.find_first_of(" \t" + box->separators()) != std::string::npos) continue;
            const core::BoxAnswer a = core::readBox(*box, answerWith(*box, word));
            // The file field of the same kind (a mark such as the "f" of a site stands after it).
            std::string unmarked = word;
            const std::string& m = box->mark();
            if (!m.empty() && unmarked.size() > m.size() && unmarked.compare(unmarked.size() - m.size(), m.size(), m) == 0)
                unmarked.resize(unmarked.size() - m.size());
            const core::NumberField field = core::readBoxWord(unmarked, box->kind());
            ASSERT_EQ(a.ok, field.ok) << a.problem << " | " << field.problem;
            if (a.ok) {
                ASSERT_TRUE(a.has(0));
                EXPECT_EQ(a[0], field.value);
            } else {
                EXPECT_EQ(a.problem.rfind(box->name() + ", word " + box->form().name(0) + ": ", 0), 0u) << a.problem;
                EXPECT_NE(a.problem.find(core::quotedWord(word)), std::string::npos) << a.problem;
            }
        }
        // A word more than the form holds is refused, never dropped.
        std::string full;
        for (std::size_t i = 0; i < box->form().size(); ++i) full += "1 ";
        if (!box->form().furtherIgnored()) {
            const core::BoxAnswer a = core::readBox(*box, full + "7");
            EXPECT_FALSE(a.ok) << box->name();
            EXPECT_EQ(a.problem.rfind(box->name() + ": \"7\" is a word too many", 0), 0u) << a.problem;
        }
    }
}

// The boxes the sources declare are the boxes found at run time: a box cannot read numbers
// outside the table above.
TEST(NumberBoxes, EveryBoxTheSourcesDeclareIsFoundAtRunTime) {
    const std::filesystem::path src = std::filesystem::path(TESSALIN_SOURCE_DIR) / "src";
    if (!std::filesystem::is_directory(src)) GTEST_SKIP() << "sources not found";
    // The table tools' count, read here, links their box into this program as the main window's
    // commands link it into the application.
    EXPECT_EQ(rmetools::countEntry("8"), 8);
    std::set<std::string> found;
    for (const core::NumberBox* b : core::numberBoxes()) found.insert(b->name());
    const std::regex decl(R"(NumberBox\s+k\w+\s*\{\s*"([^"]+)\")");
    int declared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        const std::string text = readAll(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), decl), end; m != end; ++m) {
            ++declared;
            EXPECT_TRUE(found.count((*m)[1].str())) << (*m)[1].str() << " in " << e.path().filename().string();
        }
        // No box reads the leading number of its answer.
        EXPECT_EQ(text.find("boxLeadingNumber"), std::string::npos) << e.path().filename().string();
    }
    EXPECT_GE(declared, 20);
}

// The differential-evolution window's boxes give the verdict of their lines of the settings file.
TEST(NumberBoxes, TheDEWindowsBoxesJudgeAsTheirSettingsLines) {
    const std::vector<std::string> lines = {"0.01", "50", "0.8", "False", "0.9", "0.8", "1", "1.0", "10", "0", "0"};
    const std::pair<int, const core::NumberBox*> boxes[] = {{1, &diffevol::kErrBox},    {2, &diffevol::kMaxIterationBox},
                                                            {3, &diffevol::kLambdaBox}, {5, &diffevol::kCrBox},
                                                            {6, &diffevol::kFBox},      {8, &diffevol::kSdBox}};
    for (const auto& [line, box] : boxes)
        for (const std::string word : kHostile) {
            SCOPED_TRACE(box->name() + " <- " + core::shownExcerpt(word));
            if (word.find_first_of(" \t") != std::string::npos) continue;
            std::vector<std::string> file = lines;
            file[static_cast<std::size_t>(line - 1)] = word;
            std::string text;
            for (const std::string& l : file) text += l + "\r\n";
            std::string error;
            const auto parsed = diffevol::parseSettings(text, 1, &error);
            const core::BoxAnswer a = core::readBox(*box, word);
            EXPECT_EQ(a.ok, parsed.has_value()) << a.problem << " | " << error;
        }
}

}  // namespace

// The file readers under fuzzing: the seeds read as the files they are, and a short seeded
// run of mutated inputs goes through every reader without a crash.
#include <gtest/gtest.h>

#include "calc/calc_shared.h"
#include "fuzztargets.h"
#include "input/model/parfile.h"
#include "input/model/ruvimport.h"
#include "platform/prompt.h"

TEST(FuzzSeeds, EveryReaderHasSeedsAndTheyReadCleanly) {
    for (const fuzz::Target& t : fuzz::targets())
        EXPECT_FALSE(fuzz::loadCorpus(fuzz::corpusFolder(t)).empty()) << t.name;
    platform::ScopedScriptedPrompts prompts;
    for (const std::string& par : fuzz::loadCorpus(fuzz::corpusFolder(*fuzz::findTarget("par-input")))) {
        input::ParameterSet ps;
        const auto r = input::readParameterText(par, ps);
        EXPECT_EQ(r.status, input::ParReadStatus::Complete) << r.error << "\n" << par.substr(0, 120);
    }
    for (const std::string& ruv : fuzz::loadCorpus(fuzz::corpusFolder(*fuzz::findTarget("ruv")))) {
        const auto r = input::parseRuvLines(input::splitRuvLines(ruv));
        EXPECT_TRUE(r.error.empty() && r.refusal.empty() && r.notices.empty()) << r.error << r.refusal;
        EXPECT_GE(r.rows.size(), 4u);
    }
}

TEST(FuzzSeeds, MutationsAreReproducible) {
    const std::vector<std::string> corpus = {"2 0 -256\r\n4 4 563\r\n", "\"title\"\r\n"};
    fuzz::Mutator a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const std::string x = a.next(corpus);
        EXPECT_EQ(x, b.next(corpus));
        differs = differs || x != c.next(corpus);
    }
    EXPECT_TRUE(differs);
}

// A few thousand inputs in all: the long runs (10^6 inputs and more) are made outside the suite.
TEST(FuzzShortRun, MutatedInputsGoThroughEveryReader) {
    for (const fuzz::Target& t : fuzz::targets()) {
        SCOPED_TRACE(t.name);
        const auto corpus = fuzz::loadCorpus(fuzz::corpusFolder(t));
        EXPECT_EQ(fuzz::runLoop(t, corpus, 2000, 20261215), 2000u);
    }
    // The calculation reader leaves the shell as a run sets it.
    EXPECT_EQ(shellLetter, "f");
}

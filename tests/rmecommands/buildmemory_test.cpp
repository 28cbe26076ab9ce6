// The memory a table build takes is judged before it starts: a build whose estimate passes the
// share of the machine's memory a build may take is refused in words, nothing of it computed or
// written, and a build within it runs as before. The machine's memory is the test's own figure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rmecommands/scratch.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmetoolio.h"

using namespace rmescratch;

namespace {

// The machine's memory as the builds see it, for the test's lifetime.
class MachineMemory {
public:
    explicit MachineMemory(std::uint64_t bytes) : found_(rmetools::machineMemoryForTests()) {
        rmetools::setMachineMemoryForTests(bytes);
    }
    ~MachineMemory() { rmetools::setMachineMemoryForTests(found_); }
    MachineMemory(const MachineMemory&) = delete;
    MachineMemory& operator=(const MachineMemory&) = delete;

private:
    std::uint64_t found_;
};

double binomial(int n, int k) {
    double b = 1;
    for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
    return b;
}

// The terms of f^N from its state labels, held to the number of states of f^N: the sum of
// (2S+1)(2L+1) over the terms is the number of determinants, binomial(14, N).
long termsOf(int N) {
    const auto terms = rmetest::readTerms(N);
    double states = 0;
    for (const auto& t : terms) states += (2 * t.S + 1) * (2 * t.L + 1);
    EXPECT_EQ(states, binomial(14, N)) << "f" << N;
    return static_cast<long>(terms.size());
}

std::uintmax_t sizeOf(const std::string& path) { return std::filesystem::file_size(path); }

class BuildMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    }
    std::string lastMessage() const {
        return prompts.script.shown().empty() ? std::string("no message") : prompts.script.shown().back().text;
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
};

}  // namespace

TEST_F(BuildMemory, ABuildBeyondTheMachinesMemoryIsRefusedInWordsBeforeAnythingIsWritten) {
    const std::string seed = "seed\r\n 1  1  0.5\r\n 2  2 -0.25\r\n";
    for (const int N : {3, 5, 7, 8, 13}) {
        SCOPED_TRACE("f" + std::to_string(N));
        dir.write(fN(N - 1, "g(2)t.val"), seed);
        const long nd = termsOf(N), np = termsOf(N - 1);
        // The estimate from the independent counts: two matrices of the larger term count, the
        // coefficients, and the two tables read whole.
        const double n = static_cast<double>(std::max(nd, np));
        const std::uintmax_t tables = sizeOf(dir.rme(fN(N, "ruv.val"))) + sizeOf(dir.rme(fN(N - 1, "g(2)t.val")));
        const double need = 2 * n * n * 8 + static_cast<double>(nd * np) * 16 + 12.0 * static_cast<double>(tables);
        // A machine of a little less than twice that: half of it is not enough.
        const std::uint64_t machine = static_cast<std::uint64_t>(need * 1.9);
        {
            MachineMemory small(machine);
            prompts.script.clear();
            log.book.clear();
            EXPECT_FALSE(rmetools::buildOCCFRME(static_cast<Int16>(N), "g(2)t", 2));
            EXPECT_EQ(lastMessage(), "The build of the OCCF operator g(2)t for f" + std::to_string(N) + " would need about " +
                                         rmetools::memoryText(need) + " of memory (" + std::to_string(nd) + " terms, " +
                                         std::to_string(np) + " parent terms, tables of " +
                                         rmetools::memoryText(static_cast<double>(tables)) +
                                         " read whole); this machine has " +
                                         rmetools::memoryText(static_cast<double>(machine)) +
                                         ", and a build takes at most half of it. Nothing of this build was computed or written.");
            EXPECT_FALSE(std::filesystem::exists(dir.rme(fN(N, "g(2)t.val"))));
            EXPECT_NE(log.book.text().find("*** Build of the OCCF operator g(2)t stopped: The build of"), std::string::npos);
        }
        // A machine of a little more than twice the estimate: the same build runs and writes its table.
        {
            MachineMemory enough(static_cast<std::uint64_t>(need * 2.1));
            prompts.script.clear();
            EXPECT_TRUE(rmetools::buildOCCFRME(static_cast<Int16>(N), "g(2)t", 2)) << lastMessage();
            EXPECT_TRUE(std::filesystem::exists(dir.rme(fN(N, "g(2)t.val"))));
        }
        dir.remove(fN(N, "g(2)t.val"));
    }
}

// Every build command of the menu is held to the bound: each refuses on a machine of 64 KB, its
// output left as it was, and runs on this machine.
TEST_F(BuildMemory, EveryBuildIsHeldToTheBoundAndRunsOnThisMachine) {
    // Parent tables of f4 for the two-body magnetic builds (the generated folder has none).
    const auto seed = [&](const std::string& name, int values) {
        std::string line = " 1  1";
        for (int k = 0; k < values; ++k) line += "  0.5";
        dir.write(name, "seed\r\n" + line + "\r\n");
    };
    seed("f4rmzi.val", 10);
    seed("f4rmzic.val", 8);
    seed("f4rmziss.val", 5);
    struct Build {
        const char* name;
        std::function<bool()> run;
        const char* output;
    };
    const std::vector<Build> builds = {
        {"zi (i=5..14)", [] { return rmetools::buildZiRME(5); }, "f5rmzi.val"},
        {"zi and zc", [] { return rmetools::buildZicRME(5); }, "f5rmzic.val"},
        {"spin-spin zi", [] { return rmetools::buildZissRME(5); }, "f5rmziss.val"},
        {"three-particle tic", [] { return rmetools::buildTicRME(5); }, "f5rmtic.val"},
        {"three-particle ti", [] { return rmetools::buildTiRME(5); }, "f5meti.val"},
        // The interactive builders: shell and count, a rank; the other prompts take what they propose.
        {"unit tensor U(2)",
         [&] {
             for (const char* a : {"f", "5", "2"}) prompts.script.pushInput(a);
             return rmetools::buildUkRME(1);
         },
         "f5rmu2.val"},
        {"fractional parentage above half filling",
         [&] {
             for (const char* a : {"f", "10"}) prompts.script.pushInput(a);
             return rmetools::makeRUV(4);
         },
         "f10ruv.val"},
    };
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        const std::string out = dir.rme(b.output);
        const bool had = std::filesystem::exists(out);
        const std::string before = had ? bytesOf(out) : std::string();
        {
            MachineMemory small(64 * 1024);
            prompts.script.clear();
            EXPECT_FALSE(b.run());
            EXPECT_NE(lastMessage().find(" would need about "), std::string::npos) << lastMessage();
            EXPECT_NE(lastMessage().find("this machine has " + rmetools::memoryText(64 * 1024)), std::string::npos)
                << lastMessage();
            EXPECT_EQ(std::filesystem::exists(out), had);
            if (had) {
                EXPECT_EQ(bytesOf(out), before);
            }
        }
        prompts.script.clear();
        EXPECT_GT(rmetools::machineMemoryBytes(), 0u);
        EXPECT_TRUE(b.run()) << lastMessage();
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

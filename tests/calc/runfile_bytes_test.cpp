// The .gen/.ev/.eng files of three whole runs against recorded copies, byte for byte: the
// Nd3+ default parameter set (real program, fold 2), Sm3+ f^5 on a fourfold axis (real
// program) and the same with complex parameters (complex program). The recorded copies are
// the files written by the plain one-thread solvers and number writers; the runs are made
// on one and on eight solver threads. Only the run id line that starts each file, the
// time/date/path line of the .gen file and the scratch folder's name are masked. The recorded copies are kept as digests (byte and line
// counts, a 64-bit FNV-1a hash of every block of 500 lines) so that a difference is placed
// to its block of lines without keeping tens of megabytes of listings.
//
// TESSALIN_RECORD_RUNFILES=<folder> writes the digests there instead of comparing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "support/restore.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TESSALIN_SOURCE_DIR) / "tests" / "calc" / "fixtures";

struct RunCase {
    const char* name;   // stem of the recorded files
    fs::path par;       // parameter file
    bool complexProgram;
    int nelec;
    const char* vectors;  // the number-of-vectors entry ("0": all)
};

constexpr std::size_t kBlockLines = 500;

std::uint64_t fnv1a(const char* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

// "bytes lines" on the first line, then the hash of every block of kBlockLines lines (hex).
std::string digest(const std::string& bytes) {
    std::ostringstream out;
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    out << bytes.size() << ' ' << lines << '\n';
    std::size_t from = 0, count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' || ++count < kBlockLines) continue;
        out << std::hex << fnv1a(bytes.data() + from, i + 1 - from) << std::dec << '\n';
        from = i + 1;
        count = 0;
    }
    if (from < bytes.size()) out << std::hex << fnv1a(bytes.data() + from, bytes.size() - from) << std::dec << '\n';
    return out.str();
}

std::string masked(std::string bytes, const std::string& dir, bool genFile) {
    // The run id line that each file starts with is left out: it names this run alone.
    bytes = afterRunIdLine(bytes);
    for (std::size_t p = 0; (p = bytes.find(dir, p)) != std::string::npos;) bytes.replace(p, dir.size(), "<dir>");
    if (genFile) {
        const std::size_t e = bytes.find("\r\n");
        if (e != std::string::npos) bytes.replace(0, e, "<time date path>");
    }
    return bytes;
}

class RunFileBytes : public ::testing::Test {
protected:
    // The solver threads the test sets go back to the number it found.
    testsupport::RestoreSetting<int> keptThreads{requestedSolverThreads, setSolverThreads};
    CalcRun crun;
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(generatedRME().parent_path());
        tmp_ = testsupport::makeScratchFolder("bytes");
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(tmp_, ec);
    }
    // Runs the case; the three files' masked bytes by extension.
    std::map<std::string, std::string> run(const RunCase& c) {
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        const fs::path par = tmp_ / (std::string(c.name) + ".par");
        fs::copy_file(c.par, par, fs::copy_options::overwrite_existing);
        std::string p = par.string(), ev = (tmp_ / "run.ev").string(), eng = (tmp_ / "run.eng").string(),
                    gen = (tmp_ / "run.gen").string(), mc = "0.002", nv = c.vectors;
        std::string opt = c.complexProgram ? "" : "/cf";
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = c.complexProgram ? 1 : 0;
        // The switches of the options window at their start-up values (earlier runs lower
        // the component count to the smallest block they met).
        crun.nLargestComponents = 6;
        crun.inputs.storeaddprops = 0;
        const bool ok = c.complexProgram ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                                         : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        EXPECT_TRUE(ok) << book.book.text();
        std::map<std::string, std::string> out;
        for (const char* ext : {"gen", "ev", "eng"})
            out[ext] = masked(readFile((tmp_ / (std::string("run.") + ext)).string()), tmp_.string(),
                              std::string(ext) == "gen");
        return out;
    }
    fs::path old_, tmp_;
};

// The runs go one after the other in this order, as they were recorded. A file without
// "/ptgp=" has no point group whatever ran before (the Sm files list no representations).
void checkCase(CalcRun& crun, const RunCase& c, const std::function<std::map<std::string, std::string>(const RunCase&)>& run) {
    if (const char* rec = std::getenv("TESSALIN_RECORD_RUNFILES")) {
        setSolverThreads(1);
        for (auto& [ext, bytes] : run(c)) {
            std::ofstream f(fs::path(rec) / (std::string(c.name) + "." + ext + ".digest"), std::ios::binary);
            f << digest(bytes);
        }
        return;
    }
    for (int threads : {1, 8}) {
        setSolverThreads(threads);
        for (auto& [ext, bytes] : run(c)) {
            const std::string want = readFile((kFixtures / (std::string(c.name) + "." + ext + ".digest")).string());
            ASSERT_FALSE(want.empty()) << "recorded digest of " << c.name << "." << ext << " missing";
            const std::string got = digest(bytes);
            if (got == want) continue;
            // The first block of lines that differs, as written now.
            std::istringstream a(got), b(want);
            std::string la, lb;
            std::getline(a, la), std::getline(b, lb);
            std::size_t block = 0;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++block;
            std::size_t pos = 0;
            for (std::size_t k = 0; k < block * kBlockLines && pos != std::string::npos; ++k)
                pos = bytes.find('\n', pos) + 1;
            ADD_FAILURE() << c.name << "." << ext << " on " << threads << " thread(s) differs from the recorded file"
                          << " (counts " << got.substr(0, got.find('\n')) << ", recorded "
                          << want.substr(0, want.find('\n')) << ") in lines from " << block * kBlockLines + 1
                          << "; written there:\n"
                          << (pos == std::string::npos ? std::string() : bytes.substr(pos, 400));
        }
    }
}

TEST_F(RunFileBytes, FilesEqualTheRecordedOnesOnOneAndEightThreads) {
    const RunCase cases[] = {
        RunCase{"nd_default", fs::path(TESSALIN_SOURCE_DIR) / "data" / "ruv" / "default.par", false, 3, "0"},
        RunCase{"sm_f5_fold4", kFixtures / "sm_f5_fold4.par", false, 5, "100"},
        RunCase{"sm_f5_fold4_complex", kFixtures / "sm_f5_fold4_complex.par", true, 5, "100"}};
    for (const RunCase& c : cases)
        if (!generatedTablesFor(c.nelec)) GTEST_SKIP() << "generated RME tables of f" << c.nelec << " are missing";
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkCase(crun, c, [this](const RunCase& k) { return run(k); });
    }
}

}  // namespace

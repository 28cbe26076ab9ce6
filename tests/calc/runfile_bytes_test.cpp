// The .gen/.ev/.eng files of three whole runs against recorded copies: the Nd3+ default
// parameter set (real program, fold 2), Sm3+ f^5 on a fourfold axis (real program) and the
// same with complex parameters (complex program); the runs are made on one and on eight
// solver threads. Only the run id line that starts each file, the time/date/path line of the
// .gen file and the scratch folder's name are masked.
//
// The eigen-solves are the library's, whose kernel the processor decides, so the last digit
// of a printed number may differ from one machine to another: the recorded copies are kept as
// digests that hold the text exactly and the printed numbers by value. Per block of 500 lines
// a digest has the 64-bit FNV-1a hash of the block with every number that has a decimal point
// replaced by "#" and the blanks around it left out (all other text, integers included,
// exact), the count of those numbers and
// their sum; a block matches when the hash and the count are equal and the sums differ by no
// more than one unit of the last printed digit of each number, summed over the block. The
// line count of the file heads the digest.
//
// TESSALIN_RECORD_RUNFILES=<folder> writes the digests there instead of comparing them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One block of lines: the text with its printed values masked, their count, sum and the sum
// of the units of their last digits.
struct Block {
    std::uint64_t hash = 0;
    std::size_t count = 0;
    double sum = 0, units = 0;
};

// A printed value at p: [-+]digits.digits[E[-+]digits], not inside a word; its length, value
// and the unit of its last mantissa digit, or length 0.
std::size_t valueAt(const std::string& s, std::size_t p, double& value, double& unit) {
    if (p > 0 && (isLetter(s[p - 1]) || isDigit(s[p - 1]) || s[p - 1] == '.')) return 0;
    std::size_t q = p;
    if (s[q] == '-' || s[q] == '+') ++q;
    const std::size_t intFrom = q;
    while (q < s.size() && isDigit(s[q])) ++q;
    if (q >= s.size() || s[q] != '.') return 0;
    ++q;
    const std::size_t fracFrom = q;
    while (q < s.size() && isDigit(s[q])) ++q;
    if (q == intFrom + 1 && fracFrom == q) return 0;  // "." alone
    int exponent = 0;
    if (q < s.size() && (s[q] == 'E' || s[q] == 'e') && q + 1 < s.size()) {
        std::size_t r = q + 1;
        if (s[r] == '-' || s[r] == '+') ++r;
        const std::size_t expFrom = r;
        while (r < s.size() && isDigit(s[r])) ++r;
        if (r > expFrom) {
            exponent = std::stoi(s.substr(q + 1, r - q - 1));
            q = r;
        }
    }
    if (q < s.size() && isLetter(s[q])) return 0;
    value = std::strtod(s.substr(p, q - p).c_str(), nullptr);
    unit = std::pow(10.0, exponent - static_cast<int>(std::min(q, s.find_first_not_of("0123456789", fracFrom)) - fracFrom));
    return q - p;
}

Block blockOf(const std::string& text) {
    Block b;
    std::string skeleton;
    skeleton.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        double v = 0, u = 0;
        const std::size_t len = (isDigit(text[p]) || text[p] == '-' || text[p] == '+') ? valueAt(text, p, v, u) : 0;
        if (len == 0) {
            skeleton += text[p++];
            continue;
        }
        // The blanks around a value are left out: its printed width (the general number form
        // drops trailing zeros, a sign takes the place of a blank) moves the padding up to the
        // next print zone.
        while (!skeleton.empty() && skeleton.back() == ' ') skeleton.pop_back();
        skeleton += '#';
        ++b.count;
        b.sum += v;
        b.units += u;
        p += len;
        while (p < text.size() && text[p] == ' ') ++p;
    }
    b.hash = fnv1a(skeleton.data(), skeleton.size());
    return b;
}

std::vector<Block> blocksOf(const std::string& bytes) {
    std::vector<Block> out;
    std::size_t from = 0, count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' || ++count < kBlockLines) continue;
        out.push_back(blockOf(bytes.substr(from, i + 1 - from)));
        from = i + 1;
        count = 0;
    }
    if (from < bytes.size()) out.push_back(blockOf(bytes.substr(from)));
    return out;
}

std::size_t lineCount(const std::string& bytes) {
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    return lines;
}

// The line count on the first line, then "hash count sum" for every block.
std::string digest(const std::string& bytes) {
    std::ostringstream out;
    out << lineCount(bytes) << '\n';
    char sum[64];
    for (const Block& b : blocksOf(bytes)) {
        std::snprintf(sum, sizeof sum, "%.17g", b.sum);
        out << std::hex << b.hash << std::dec << ' ' << b.count << ' ' << sum << '\n';
    }
    return out.str();
}

// Empty when the bytes match the recorded digest, else what differs and where.
std::string mismatch(const std::string& bytes, const std::string& recorded) {
    std::istringstream in(recorded);
    std::size_t lines = 0;
    in >> lines;
    if (lines != lineCount(bytes))
        return "has " + std::to_string(lineCount(bytes)) + " lines, recorded " + std::to_string(lines);
    const std::vector<Block> now = blocksOf(bytes);
    for (std::size_t k = 0; k < now.size(); ++k) {
        std::string hash;
        std::size_t count = 0;
        double sum = 0;
        if (!(in >> hash >> count >> sum)) return "has more blocks than recorded";
        std::ostringstream h;
        h << std::hex << now[k].hash;
        const std::string where = " in lines from " + std::to_string(k * kBlockLines + 1);
        if (h.str() != hash) return "text differs" + where;
        if (count != now[k].count) return "number count differs" + where;
        if (std::fabs(now[k].sum - sum) > now[k].units + 1e-9 * std::fabs(sum)) {
            std::ostringstream m;
            m.precision(17);
            m << "values differ" << where << ": sum " << now[k].sum << ", recorded " << sum << ", allowed "
              << now[k].units;
            return m.str();
        }
    }
    return "";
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
            const std::string why = mismatch(bytes, want);
            if (why.empty()) continue;
            ADD_FAILURE() << c.name << "." << ext << " on " << threads << " thread(s) differs from the recorded file: "
                          << why;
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

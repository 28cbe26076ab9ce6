// fuzztargets.cpp - the file readers under fuzzing and the seeded mutation loop.
#include "fuzztargets.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/calc_shared.h"
#include "calc/realcf_context.h"
#include "calc/realcf_readpar.h"
#include "core/logbook.h"
#include "input/model/parfile.h"
#include "input/model/ruvimport.h"
#include "platform/prompt.h"
#include "states/rmefiles.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

#ifndef TESSALIN_SOURCE_DIR
#define TESSALIN_SOURCE_DIR "."
#endif

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// What every reader needs around it: answered prompts (input boxes cancelled), a Log Book in
// memory, a scratch file for the readers that take a path, the general output discarded.
struct Session {
    Session() {
        // A memory file system where there is one: the readers that take a path read a file per input.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("tessalin_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        scratch = (dir / "input.txt").string();
        runFile(4).open("nul:");
    }
    ~Session() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void begin() {
        prompts.script.clear();
        for (int i = 0; i < 4; ++i) prompts.script.pushInput(std::nullopt);
        book.book.clear();
        if (!runFile(4).isOpen()) runFile(4).open("nul:");
    }
    const std::string& write(const std::string& bytes) {
        std::ofstream(scratch, std::ios::binary | std::ios::trunc) << bytes;
        return scratch;
    }
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    fs::path dir;
    std::string scratch;
};

Session& session() {
    static Session s;
    s.begin();
    return s;
}

void parInput(const std::string& bytes) {
    session();
    input::ParameterSet ps;
    try {
        (void)input::readParameterText(bytes, ps);
    } catch (const std::exception&) {
        // A reader failure is a message to the user, not a crash.
    }
}

void parCalc(const std::string& bytes) {
    Session& s = session();
    RealCFRun run;
    shellLetter = "f";
    shellL = 3;
    maxRankCF = 6;
    reducedCkTable.redim(1, maxRankCF);
    run.parPath = s.write(bytes);
    try {
        if (run.par.open(run.parPath)) readParameterFile(run);
    } catch (const std::exception&) {
    }
}

// The LS terms of f^2 from the seed corpus (the tables under fuzzing are read against them).
const Array1<termRecord>& f2Terms() {
    static Array1<termRecord> terms;
    static bool done = false;
    if (!done) {
        done = true;
        std::string path = std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/rme/f2state.lab";
        Int16 n = 0;
        readStateLabels(2, path, n, terms);
    }
    return terms;
}

void rme(const std::string& bytes) {
    Session& s = session();
    const Array1<termRecord>& terms = f2Terms();
    DMatrix m;
    try {
        (void)readRMEfile(s.write(bytes), terms, m);
    } catch (const std::exception&) {
    }
}

void labels(const std::string& bytes) {
    Session& s = session();
    std::string path = s.write(bytes);
    Int16 n = 0;
    Array1<termRecord> terms;
    try {
        if (readStateLabels(2, path, n, terms)) termSL(n, terms);
    } catch (const std::exception&) {
    }
}

void ruv(const std::string& bytes) {
    (void)input::parseRuvLines(input::splitRuvLines(bytes));
}

const char* const kTokens[] = {
    "0", "-1", "1", "2", "3.5", "15", "32767", "32768", "-32769", "99999999999", "1e308", "-1e308", "1e-320",
    "nan", "inf", "-", "+", ".", ",", "\"", "'", "=", "{", "}", "/", "\r\n", "\n", " ", "\t", "E", "e",
    "0x10", "1,5", "5-", "M0", "P2", "T2'", "/ptgp=", "/ccf", "/sccf", "/IRnotation=", "/Eunit=",
    "/actualshell", "/cubiccf", "/noss", "/spinmmin=", "version #2", "version #1", "Duvuverurored Uvuvirez Odazeze",
    "No. of crystal field parameters in Wybourne's convention = ", "Stevens", "unit operators",
    "No. of other free-ion parameters = ", "N = ", "n = ", "type = ", "ck", "dk", "g(K)10A",
    "No. of SCCF parameters = ", "3P 2 110 11", "1S 0 000 00", "2F", "8S", "9Z", "\xCE\xB1", "\xE1", "\x1a",
};

}  // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> t = {
        {"par-input", "par", parInput}, {"par-calc", "par", parCalc}, {"rme", "rme", rme},
        {"labels", "rme", labels},      {"ruv", "ruv", ruv},
    };
    return t;
}

const Target* findTarget(const std::string& name) {
    for (const Target& t : targets())
        if (name == t.name) return &t;
    return nullptr;
}

std::string corpusFolder(const Target& t) {
    return std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/" + t.corpus;
}

std::vector<std::string> loadCorpus(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

std::uint64_t Mutator::random() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

std::string Mutator::mutateOnce(std::string s, const std::vector<std::string>& corpus) {
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % n); };
    const std::size_t at = pick(s.size() + 1);
    switch (random() % 9) {
        case 0:  // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (random() % 8));
            break;
        case 1:  // a random byte
            s.insert(at, 1, static_cast<char>(random() & 0xFF));
            break;
        case 2:  // a token of the formats
            s.insert(at, kTokens[pick(sizeof(kTokens) / sizeof(kTokens[0]))]);
            break;
        case 3: {  // delete a range
            const std::size_t n = std::min(s.size() - std::min(at, s.size()), 1 + pick(16));
            s.erase(std::min(at, s.size()), n);
            break;
        }
        case 4: {  // duplicate a range
            if (s.empty()) break;
            const std::size_t from = pick(s.size());
            const std::size_t n = std::min(s.size() - from, 1 + pick(64));
            s.insert(at, s.substr(from, n));
            break;
        }
        case 5: {  // replace a number-like run by a token
            std::size_t b = at;
            while (b < s.size() && !(std::isdigit(static_cast<unsigned char>(s[b])))) ++b;
            std::size_t e = b;
            while (e < s.size() && (std::isdigit(static_cast<unsigned char>(s[e])) || s[e] == '.' || s[e] == '-')) ++e;
            if (b < s.size()) s.replace(b, e - b, kTokens[pick(sizeof(kTokens) / sizeof(kTokens[0]))]);
            break;
        }
        case 6: {  // splice with another entry
            if (corpus.empty()) break;
            const std::string& o = corpus[pick(corpus.size())];
            const std::size_t from = pick(o.size() + 1);
            s = s.substr(0, at) + o.substr(from);
            break;
        }
        case 7:  // truncate
            s.resize(at);
            break;
        default: {  // repeat a line
            const std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
            const std::size_t from = b == std::string::npos ? 0 : b + 1;
            const std::size_t e = s.find('\n', at);
            const std::string line = s.substr(from, e == std::string::npos ? std::string::npos : e - from + 1);
            for (std::size_t k = 1 + pick(8); k > 0; --k) s.insert(from, line);
            break;
        }
    }
    if (s.size() > 65536) s.resize(65536);
    return s;
}

std::string Mutator::next(const std::vector<std::string>& corpus) {
    std::string s = corpus.empty() ? std::string() : corpus[static_cast<std::size_t>(random() % corpus.size())];
    for (std::uint64_t n = 1 + random() % 6; n > 0; --n) s = mutateOnce(std::move(s), corpus);
    return s;
}

std::size_t runLoop(const Target& t, const std::vector<std::string>& corpus, std::size_t count,
                    std::uint64_t seed, const std::function<void(const std::string&)>& before) {
    Mutator m(seed);
    std::size_t done = 0;
    for (; done < count; ++done) {
        const std::string input = done < corpus.size() ? corpus[done] : m.next(corpus);
        if (before) before(input);
        t.run(input);
    }
    return done;
}

}  // namespace fuzz

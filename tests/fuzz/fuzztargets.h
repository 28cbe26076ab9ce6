// fuzztargets.h - the file readers under fuzzing: parameter files (input window model and
// calculation), reduced-matrix-element tables and state labels, .ruv lists, the fitting
// window's tables (text, workbook cells, workbooks, old binary workbooks, GRASP2K listings), differential-evolution
// settings, superposition-model data, WIEN2k listings and structures, Wannier90 Hamiltonians,
// MOLCAS logs and the tables of the reduced-matrix-element tools; a seeded mutation loop that
// needs no special compiler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fitting/fitwindow.h"

namespace fuzz {

struct Target {
    const char* name;     // "par-input", "par-calc", "rme", "labels", "ruv", "fit-tables", ...
    const char* corpus;   // subfolder of the seed corpus
    void (*run)(const std::string& bytes);  // reads the bytes as the reader's file
    std::size_t suiteInputs;  // inputs of the short seeded pass in the test suite
};

const std::vector<Target>& targets();
const Target* findTarget(const std::string& name);

// Every file of `folder` (sorted by name), as bytes.
std::vector<std::string> loadCorpus(const std::string& folder);

// The folder of the seed corpus in the source tree.
std::string corpusFolder(const Target& t);

// A fitting-window model with the standard headers, as the window sets them up.
CFfitModel fitModel();

// The workbook `path` around a worksheet: `bytes` is the sheet's XML, optionally followed by a
// line "--sharedStrings--" and the shared-string XML (the seeds of "fit-xlsx"). Returns `path`.
std::string packWorkbook(const std::string& bytes, const std::string& path);

// Deterministic mutations of corpus entries (bit flips, byte and token insertions, deletions,
// duplications, splices, truncations, cell references at and beyond a worksheet's edges, and
// rarely long inputs: a range repeated thousands of times, a run of megabytes); inputs stay
// within kMaxInput.
class Mutator {
public:
    static constexpr std::size_t kMaxInput = std::size_t{8} << 20;
    explicit Mutator(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::string next(const std::vector<std::string>& corpus);
    std::uint64_t random();

private:
    std::string mutateOnce(std::string s, const std::vector<std::string>& corpus);
    std::uint64_t state_;
};

// Runs `count` inputs of `t` (each corpus entry once as it is, then mutations); `before` sees
// each input before it runs (to keep the one that crashes or hangs), `after` once it ran and
// before the next input is made (to stop the watch on the one that ran). Returns the inputs run.
std::size_t runLoop(const Target& t, const std::vector<std::string>& corpus, std::size_t count,
                    std::uint64_t seed, const std::function<void(const std::string&)>& before = {},
                    const std::function<void(const std::string&)>& after = {});

}  // namespace fuzz

// rmegenerator.h - builds the whole reduced-matrix-element folder of the f shell from first principles:
// term states of f^0..f^14 (N > 7 as particle-hole conjugates of f^(14-N)), fractional parentage, the
// one-, two- and three-body tables and the magnetic tables, in the file formats the readers expect.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "rmetools/onetwobodybuilder.h"
#include "rmetools/termstates.h"

namespace rme {

// Everything computed for one electron count.
struct ShellTables {
    Configuration cfg;
    std::vector<std::vector<double>> cfp;   // [daughter][parent] to f^(N-1), empty for N = 0
    DMatrix U[7];                           // U(k), k = 0..6, table convention (both halves)
    DMatrix V1[7];                          // V(1k), k = 0..6
    DMatrix F[7];                           // f_k (k even), i <= j
    DMatrix LCCF[7];                        // U(K)LCCF, K = 2, 4, 6
    DMatrix T[6];                           // three-body t2' t3 t4 t6 t7 t8 (3 <= N <= 11), t2' for Judd's t2
    DMatrix SS[3];                          // spin-spin m0 m2 m4, rank (2 2)
    DMatrix SOO[6];                         // spin-other-orbit m0 m2 m4 and p2 p4 p6, rank (1 1)
};

struct GenerationOptions {
    bool oneAndTwoBody = true;
    bool threeBody = true;
    bool magnetic = true;
};

// Computes f^0..f^14 (shells[N]). Throws std::runtime_error on an internal inconsistency.
std::vector<std::unique_ptr<ShellTables>> computeAllShells(const GenerationOptions& opt = {});

// Writes every table of the folder, copies the data files `dataFiles` (paths of files laid out
// beside the tables, such as the point-group table crystalgroups.txt) into it, and then writes
// its manifest (rmemanifest.h) of all of them; returns the list of files written (f7state.lab last).
// The data files are read (readDataFile) before anything is written: one that cannot be read
// throws std::runtime_error saying why, and the folder is left as it was.
std::vector<std::string> writeRMEFolder(const std::string& folder, const std::vector<std::unique_ptr<ShellTables>>& shells,
                                        const std::vector<std::string>& dataFiles = {});

// The bytes of a data file through the one bounded read (at most core::kMaxRmeTableBytes); a
// file that cannot be read whole throws std::runtime_error naming it and saying why.
std::string readDataFile(const std::string& path);

// The lists the builder formulas take.
std::vector<BuilderTerm> builderTerms(const Configuration& cfg);
DMatrix cfpMatrix(const std::vector<std::vector<double>>& c);

}  // namespace rme

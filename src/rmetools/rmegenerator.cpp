// rmegenerator.cpp - the generation of the reduced-matrix-element folder: classification and phases
// (f^N, N <= 7: each daughter's first parent positive; N > 7: C|f^(14-N)>), tables, files.
#include "rmetools/rmegenerator.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "rmetools/fractionalparentage.h"
#include "rmetools/magnetic.h"
#include "rmetools/magneticcombinations.h"
#include "rmetools/onetwobodybuilder.h"
#include "rmetools/reducedmatrices.h"
#include "rmetools/rmemanifest.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/threebody.h"
#include "core/inputchecks.h"
#include "platform/atomicfile.h"

namespace rme {

// Computes the term states and tables of f^0 to f^14 in memory and then writes them out as a
// folder. computeAllShells goes upward in N, because the parentage of a shell needs the terms of
// f^(N-1) and shells above f^7 are conjugated from ones already built; the three-body and magnetic
// tables follow over the whole set. writeRMEFolder reads the data files first, then writes tables,
// data files and state labels, and enters them in the manifest last, so a run that throws on the
// way never reaches the manifest.
std::vector<BuilderTerm> builderTerms(const Configuration& cfg) {
    std::vector<BuilderTerm> r;
    for (const auto& t : cfg.terms) r.push_back({0.5f * static_cast<Single>(t.S2), static_cast<Single>(t.L)});
    return r;
}

// Moves the 0-based [daughter][parent] rows to the 1-based indices of DMatrix. The width comes
// from the first row, so the other rows must be at least as long; an empty list gives a 0 by 0
// matrix.
DMatrix cfpMatrix(const std::vector<std::vector<double>>& c) {
    const long n = static_cast<long>(c.size()), np = n ? static_cast<long>(c[0].size()) : 0;
    DMatrix m(n, np);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= np; ++j) m(i, j) = c[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return m;
}

std::vector<std::unique_ptr<ShellTables>> computeAllShells(const GenerationOptions& opt) {
    std::vector<std::unique_ptr<ShellTables>> shells(kOrbitals + 1);
    for (int N = 0; N <= kOrbitals; ++N) {
        auto sh = std::make_unique<ShellTables>();
        // The upward loop has the conjugate partner ready: N = 8 takes shells[6], N = 14 takes
        // shells[0].
        sh->cfg = (N <= 7) ? classifyTerms(N) : conjugateConfiguration(shells[static_cast<std::size_t>(kOrbitals - N)]->cfg);
        for (auto& t : sh->cfg.terms) buildLoweredComponents(*sh->cfg.basis, t);
        if (N >= 1) {
            sh->cfp = computeCFP(sh->cfg, shells[static_cast<std::size_t>(N - 1)]->cfg);
            // Has to come before this shell serves as the parent of f^(N+1) and before any table
            // is computed from its states: a sign changed later would disagree with both.
            if (N <= 7) fixPhasesByFirstParent(sh->cfg, sh->cfp);
            for (const auto& row : sh->cfp) {
                double s = 0.0;
                for (double x : row) s += x * x;
                // The coefficients of one daughter over its parents form a normalised row. A
                // larger deviation means wrong states or parents, and it stops the run here,
                // before any table is built on them.
                if (std::fabs(s - 1.0) > 1e-9) throw std::runtime_error("fractional parentage: squares do not sum to 1");
            }
        }
        shells[static_cast<std::size_t>(N)] = std::move(sh);
    }
    // f^0 and f^14 are left out: they keep their terms, and f^14 its parentage, but get no one- or
    // two-body tables.
    for (int N = 1; N <= kOrbitals - 1; ++N) {
        ShellTables& sh = *shells[static_cast<std::size_t>(N)];
        if (opt.oneAndTwoBody) {
            for (int k = 0; k <= 6; ++k) {
                sh.U[k] = directUk(sh.cfg, k);
                sh.V1[k] = directV1k(sh.cfg, k);
                if (k % 2 == 0) sh.F[k] = directFk(sh.cfg, k);
            }
            const auto terms = builderTerms(sh.cfg);
            const long n = static_cast<long>(terms.size());
            // The step for K takes U(K+1) and U(K-1), which is why the odd ranks are computed
            // above as well: K = 2 uses U[3] and U[1]. At K = 6 there is no U(7) in an f shell,
            // where k ends at 2l = 6, so a zero matrix of the same size takes its place.
            DMatrix zero(n, n);
            for (int K = 2; K <= 6; K += 2)
                computeULCCF(static_cast<Int16>(K), terms, K + 1 <= 6 ? sh.U[K + 1] : zero, sh.U[K - 1], sh.LCCF[K]);
        }
    }
    if (opt.threeBody) computeThreeBodyTables(shells);
    if (opt.magnetic) computeMagneticTables(shells);
    return shells;
}

std::string readDataFile(const std::string& path) {
    std::string bytes;
    if (const std::string problem = core::readInputFile(path, "data file", core::kMaxRmeTableBytes, bytes); !problem.empty())
        throw std::runtime_error(problem);
    return bytes;
}

std::vector<std::string> writeRMEFolder(const std::string& folder, const std::vector<std::unique_ptr<ShellTables>>& shells,
                                        const std::vector<std::string>& dataFiles) {
    // Every data file is read before a file of the folder is written: one that cannot be read
    // leaves the folder as it was.
    std::vector<std::pair<std::string, std::string>> data;  // target, bytes
    for (const std::string& source : dataFiles)
        data.emplace_back(folder + "/" + std::filesystem::path(source).filename().string(), readDataFile(source));
    if (shells.size() != static_cast<std::size_t>(kOrbitals + 1))
        throw std::runtime_error("the tables of f0 to f14 are not all computed");
    std::vector<std::string> written;
    auto path = [&](int N, const std::string& name) { return folder + "/f" + std::to_string(N) + name; };
    // "" or the message of the writer, naming the file and the reason.
    auto check = [&](const std::string& why, const std::string& p) {
        if (!why.empty()) throw std::runtime_error(why);
        // A path is listed only once its writer has reported success, and the manifest is made
        // from this list.
        written.push_back(p);
    };
    {
        // The full shell has only its parentage file, so it is written outside the loop below.
        const ShellTables& sh = *shells[kOrbitals];
        check(writeCFPTable(path(kOrbitals, "ruv.val"), "f14 coefficients of fractional parentage (daughter of f14 / parent of f13)", sh.cfp),
              path(kOrbitals, "ruv.val"));
    }
    for (int N = 1; N <= kOrbitals - 1; ++N) {
        const ShellTables& sh = *shells[static_cast<std::size_t>(N)];
        const std::string fN = "f" + std::to_string(N);
        check(writeCFPTable(path(N, "ruv.val"), fN + " coefficients of fractional parentage (daughter of f" + std::to_string(N) +
                                                     " / parent of f" + std::to_string(N - 1) + ")", sh.cfp),
              path(N, "ruv.val"));
        // U[2] has no rows when the shells were computed without oneAndTwoBody. The shell then
        // gets its parentage file alone; the three-body and magnetic files further down are passed
        // over too.
        if (sh.U[2].rows() == 0) continue;
        auto single = [&](const std::string& name, const std::string& caption, const DMatrix& m) {
            // Elements of magnitude 1e-13 or less are rounding noise of the direct computation and
            // get no record.
            check(writeSingleValueTable(path(N, name), fN + " MATRIX " + caption, m, 1e-13), path(N, name));
        };
        for (int k = 2; k <= 6; k += 2) {
            const std::string K = std::to_string(k);
            single("rmu" + K + ".val", "U" + K, sh.U[k]);
            single("rmf" + K + ".val", "F" + K, sh.F[k]);
            single("rmv1" + K + ".val", "V1" + K, sh.V1[k]);
            single("RMULCCF" + K + ".val", "ULCCF" + K, sh.LCCF[k]);
        }
        single("rmv11.val", "V11", sh.V1[1]);
        writeThreeBodyFiles(folder, N, sh, written);
        writeMagneticFiles(folder, N, sh, written);
    }
    check(writeAiCoefficientTable(folder + "/mkpk2ai.txt"), folder + "/mkpk2ai.txt");
    for (const auto& [target, bytes] : data) {
        const std::string error = platform::writeFileAtomically(target, bytes, platform::Durability::Rewritable);
        if (!error.empty()) throw std::runtime_error(error);
        written.push_back(target);
    }
    // State labels last, f7 at the end, then the manifest of every file written: the manifest is
    // the build's stamp of a complete folder.
    for (int N : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 7}) {
        const ShellTables& sh = *shells[static_cast<std::size_t>(N)];
        std::vector<StateLabelLine> lines;
        for (const auto& t : sh.cfg.terms) lines.push_back({t.label, t.seniority, t.wText(), t.uText()});
        // For N > 7 the header also names the conjugate shell the terms come from: f9 says "terms
        // of f5".
        const std::string header = "f" + std::to_string(N) + " LS terms: label  seniority  W  U" +
                                   (N > 7 ? " (terms of f" + std::to_string(kOrbitals - N) + ")" : std::string());
        check(writeStateLabelFile(path(N, "state.lab"), header, lines), path(N, "state.lab"));
    }
    std::string error;
    // record reads the files back from disk, so the entries describe what is stored there and not
    // the text held in memory.
    if (!rmemanifest::record(folder, written, error)) throw std::runtime_error(error);
    return written;
}

}  // namespace rme

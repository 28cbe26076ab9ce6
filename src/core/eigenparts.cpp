// eigenparts.cpp - the no-convergence report and the print-out frame shared by
// eigenSym and hermitianEigen.
#include "core/eigenparts.h"

#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/atomicfile.h"

#if TESSALIN_AVX512
bool hasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512cd");
    return has;
}
#endif

namespace eigenparts {

int qlSweepLimit = 30;

void reportNoConvergence(long l, bool report) {
    if (report) {
        linePRINT("error - no convergence after 30");
        linePRINT("iterations for eigenvalue # " + vb::CStr(static_cast<double>(l)));
    }
    throw EigenvaluesNotConverged(l);
}

double tridiagonalSize(const DArray& d, const std::vector<double>& e, long n) {
    double size = 0.0;
    for (long i = 1; i <= n; ++i) {
        const double s = std::fabs(d(i)) + std::fabs(e[static_cast<std::size_t>(i)]);
        if (s > size) size = s;
    }
    return size;
}

bool wantsPrint(const std::string& path) { return !path.empty() && vb::LCase(path) != "nul:"; }

PrintOut openPrintOut(const std::string& path, const std::string& title) {
    (void)path;
    linePRINT(title);
    return PrintOut();
}

void writePrintOut(const PrintOut& out, const std::string& path) {
    if (const std::string why = platform::writeFileAtomically(path, out.str(), platform::Durability::Rewritable); !why.empty())
        throw ComputationAborted(why);
}

}  // namespace eigenparts

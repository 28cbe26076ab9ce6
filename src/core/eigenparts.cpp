// eigenparts.cpp - the no-convergence report and the print-out frame shared by
// eigenSym and hermitianEigen.
#include "core/eigenparts.h"

#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"

#if TESSALIN_AVX512
bool hasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512cd");
    return has;
}
#endif

namespace eigenparts {

void reportNoConvergence(long l) {
    const std::string num = vb::CStr(static_cast<double>(l));
    linePRINT("error - no convergence after 30");
    linePRINT("iterations for eigenvalue # " + num);
    askContinueMsg("Eigenvalue error - no convergence after 30 iterations for eigenvalue # " + num);
}

bool wantsPrint(const std::string& path) { return !path.empty() && vb::LCase(path) != "nul:"; }

std::ofstream openPrintOut(const std::string& path, const std::string& title) {
    linePRINT(title);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ComputationAborted("Cannot create the file " + path);
    return out;
}

void checkPrintOut(const std::ofstream& out, const std::string& path) {
    if (!out) throw ComputationAborted("Cannot write the file " + path);
}

}  // namespace eigenparts

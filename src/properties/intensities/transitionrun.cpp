// transitionrun.cpp - the transition view of the last calculation's published results.
#include "properties/intensities/transitionrun.h"

#include <cmath>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "states/rmefiles.h"
#include "states/states_shared.h"

namespace intensities {

// Builds a view of the last calculation and answers magnetic-dipole and U(k) requests from it.
// fromLastRun gathers terms, basis, operator, states and, for free-ion runs, the U(k) tables; when
// the shapes do not fit it returns before the operator exists, and valid() is then false.
// EvaluateMD and EvaluateMDdeg share the operator results kept by applied(), so one initial state
// can be paired with many final ones cheaply. CalculateRMEUk works from the tables alone.
TransitionRun TransitionRun::fromLastRun(CalcRun& crun) {
    TransitionRun r;
    r.freeIon_ = isFreeIonRunType(crun);
    r.complex_ = isComplexRunType(crun);
    if (crun.eigvecRe.empty()) return r;
    const long rows = crun.eigvecRe.rows();
    // The imaginary part is addressed with the real part's column numbers and row count, so it is
    // used only if both arrays agree in shape and lower bounds; otherwise the vectors are taken as
    // real.
    const bool withIm = r.complex_ && !crun.eigvecIm.empty() && crun.eigvecIm.rows() == rows && crun.eigvecIm.cols() == crun.eigvecRe.cols() &&
                        crun.eigvecIm.lbound(1) == crun.eigvecRe.lbound(1) && crun.eigvecIm.lbound(2) == crun.eigvecRe.lbound(2);

    std::vector<MdTerm> terms;
    for (long t = crun.LSterms.lbound(); t <= crun.LSterms.ubound() && t <= crun.nTerms; ++t) terms.push_back({crun.LSterms(t).S, crun.LSterms(t).L});
    std::vector<MdBasisState> basis;
    if (r.freeIon_) {
        // One basis state per J-multiplet, in the order of the rows of the free-ion vectors.
        if (rows > crun.nJmultiplets) return r;
        // iterm counts from 1 and the terms vector from 0, hence the - 1. Free-ion rows carry no
        // MJ, so 0 is passed.
        for (long a = 1; a <= rows; ++a) basis.push_back({crun.Jmultiplets(a).iterm - 1, crun.Jmultiplets(a).J, 0.0});
    } else {
        // The basis arrays must cover every eigenvector row, since the loop below reads them up to
        // rows.
        if (crun.fullJMbasis.empty() || crun.fullJMbasis.ubound() - crun.fullJMbasis.lbound() + 1 < rows || crun.basisMJ.ubound() < rows) return r;
        for (long a = 1; a <= rows; ++a) basis.push_back({crun.fullJMbasis(a).iterm - 1, crun.fullJMbasis(a).J, crun.basisMJ(a)});
    }
    r.op_.emplace(terms, basis, r.freeIon_, kGL, kGSelectron);

    const long n = crun.levelrecords.empty() ? 0 : std::min<long>(crun.nstates(), crun.levelrecords.ubound());
    // Slot 0 is filler so that states count from 1, and nstates() is the size less one. After an
    // early return above the arrays are empty, nstates() is -1 and hasState() is false for every
    // state.
    r.vec_.assign(static_cast<std::size_t>(n + 1), MdVector{});
    r.energy_.assign(static_cast<std::size_t>(n + 1), 0.0);
    r.J_.assign(static_cast<std::size_t>(n + 1), 0.0);
    r.ndeg_.assign(static_cast<std::size_t>(n + 1), 1);
    for (long s = 1; s <= n; ++s) {
        const levelRecord& lr = crun.levelrecords(s);
        const auto k = static_cast<std::size_t>(s);
        r.energy_[k] = lr.energy;
        r.J_[k] = lr.comps[1].J;
        r.ndeg_[k] = lr.ndeg;
        // A state whose vector number lies outside the stored columns keeps its energy, J and
        // degeneracy but has a null vector, which hasState() reports as missing.
        if (lr.ivector >= crun.eigvecRe.lbound(2) && lr.ivector <= crun.eigvecRe.ubound(2)) {
            r.vec_[k] = {crun.eigvecRe.col(lr.ivector), withIm ? crun.eigvecIm.col(lr.ivector) : nullptr};
            setNonZeroRange(r.vec_[k], rows);
        }
    }

    if (r.freeIon_) {
        const DMatrix* T[3] = {&crun.rmeU2J.get(), &crun.rmeU4J.get(), &crun.rmeU6J.get()};
        DArray ck;
        ck.redim(1, crun.maxRankCF);
        reducedCk(crun, ck);
        r.nJ_ = rows;
        for (int k = 0; k < 3; ++k) {
            const int rank = 2 * (k + 1);
            // A skipped rank leaves its uk_ entry empty, which CalculateRMEUk answers with false.
            // The zero test also guards the division below.
            if (T[k]->empty() || T[k]->rows() < rows || T[k]->cols() < rows || rank > ck.ubound() || ck(rank) == 0.0) continue;
            auto& u = r.uk_[static_cast<std::size_t>(k)];
            u.assign(static_cast<std::size_t>(rows * rows), 0.0);
            // The 1-based pair (a, b) goes to (a - 1) * rows + (b - 1): with 3 rows, (2, 3) lands
            // at index 5.
            for (long a = 1; a <= rows; ++a)
                for (long b = 1; b <= rows; ++b) u[static_cast<std::size_t>((a - 1) * rows + (b - 1))] = (*T[k])(a, b) / ck(rank);
        }
    }
    return r;
}

int TransitionRun::degeneracy(int s) const {
    if (s < 1 || s > nstates()) return 1;
    return std::max(1, ndeg_[static_cast<std::size_t>(s)]);
}

// Callers check valid() and hasState(s) first, as neither is tested here. The cache is emptied
// when a new state arrives and 16 are held, so a returned reference may not outlive the next call
// for another state.
const MdOperator::Applied& TransitionRun::applied(int s) const {
    auto it = applied_.find(s);
    if (it != applied_.end()) return it->second;
    if (applied_.size() >= 16) applied_.clear();
    return applied_.emplace(s, op_->apply(vec_[static_cast<std::size_t>(s)])).first->second;
}

namespace {
// A free-ion run uses the middle component alone, so ipolar has no effect there.
double squaredOf(const std::array<std::complex<double>, 3>& a, bool freeIon, int ipolar) {
    if (freeIon) return std::norm(a[1]);
    return selectPolarisation({std::norm(a[0]), std::norm(a[1]), std::norm(a[2])}, ipolar);
}
}  // namespace

double TransitionRun::EvaluateMD(int i, int f, int ipolar) const {
    if (!valid() || !hasState(i) || !hasState(f)) return 0.0;
    return kMuB * kMuB * squaredOf(op_->amplitudes(applied(i), vec_[static_cast<std::size_t>(f)]), freeIon_, ipolar);
}

// Pass the first state of each level, because the states are counted upwards from i and f.
// Elements are squared before they are added: levels of 2 and 4 states give a sum over 8 pairs.
// The sum is not divided by the initial degeneracy.
double TransitionRun::EvaluateMDdeg(int i, int f, int ipolar) const {
    if (!valid() || !hasState(i) || !hasState(f)) return 0.0;
    double sum = 0;
    for (int a = i; a < i + degeneracy(i) && a <= nstates(); ++a) {
        if (!hasState(a)) continue;
        const MdOperator::Applied& ap = applied(a);
        for (int b = f; b < f + degeneracy(f) && b <= nstates(); ++b)
            if (hasState(b)) sum += squaredOf(op_->amplitudes(ap, vec_[static_cast<std::size_t>(b)]), freeIon_, ipolar);
    }
    return kMuBdeg * kMuBdeg * sum;
}

bool TransitionRun::CalculateRMEUk(int i, int f, double& u2, double& u4, double& u6) const {
    if (!freeIon_ || !hasState(i) || !hasState(f)) return false;
    double out[3] = {0, 0, 0};
    const double* ci = vec_[static_cast<std::size_t>(i)].re;
    const double* cf = vec_[static_cast<std::size_t>(f)].re;
    for (int k = 0; k < 3; ++k) {
        const auto& u = uk_[static_cast<std::size_t>(k)];
        if (u.empty()) return false;
        double s = 0;
        // Forms c_i^T U c_f from the real parts, with the initial state on the row index; rows
        // with a zero initial coefficient add nothing and are skipped.
        for (long a = 0; a < nJ_; ++a) {
            if (ci[a] == 0.0) continue;
            const double* row = u.data() + a * nJ_;
            double t = 0;
            for (long b = 0; b < nJ_; ++b) t += row[b] * cf[b];
            s += ci[a] * t;
        }
        out[k] = s;
    }
    // The outputs are written only after all three ranks succeeded, so a false result leaves the
    // caller's variables untouched.
    u2 = out[0];
    u4 = out[1];
    u6 = out[2];
    return true;
}

}  // namespace intensities

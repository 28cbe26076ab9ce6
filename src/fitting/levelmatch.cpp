// levelmatch.cpp - assignment check, full matching, look-ahead pass and nearly match.
#include "fitting/levelmatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fitting/fitset.h"
#include "fitting/statusword.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

constexpr double kNoCost = 1e189;

bool numeric(const std::string& s) { return vb::IsNumeric(s); }

std::string stateText(int s) { return s > 0 ? std::to_string(s) : std::string(); }

std::string jText(Single J, bool odd) {
    if (odd) return vb::CStr(static_cast<double>(std::lround(2.0 * J)));
    return vb::CStr(J);
}

std::string termText(CalcRun& crun, Int16 iterm) {
    if (iterm < 1 || iterm > crun.LSterms.ubound()) return {};
    std::string t = vb::Trim(crun.LSterms(iterm).label);
    return t.substr(0, std::min<std::size_t>(2, t.size()));
}

}  // namespace

LevelMatcher::LevelMatcher(std::vector<MatchState> states, MatchOptions options, double eref)
    : states_(std::move(states)), opt_(std::move(options)), eref_(eref) {
    if (states_.empty()) states_.resize(1);
    if (opt_.refRms <= 0) opt_.refRms = 1;
    even_ = opt_.nelectrons % 2 == 0;
    d_ = (!opt_.freeIon && !even_) ? 2 : 1;
    ndeg_.assign(states_.size(), 1);
    for (std::size_t j = 1; j < states_.size(); ++j) ndeg_[j] = states_[j].ndeg;
    held_.assign(states_.size(), 0);
    int n = nstates();
    absolute_ = n >= 1 && std::fabs(states_[1].energy) > 0.1 * std::fabs(states_[n].energy - states_[1].energy);
}

LevelMatcher LevelMatcher::fromCalculatedStates(CalcRun& crun, const MatchOptions& options) {
    int n = std::min<long>(crun.nstatesused, crun.levelrecords.ubound());
    bool odd = options.nelectrons % 2 != 0;
    std::vector<MatchState> st(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (int j = 1; j <= n; ++j) {
        const levelRecord& r = crun.levelrecords(j);
        MatchState& m = st[static_cast<std::size_t>(j)];
        m.energy = r.energy;
        m.ndeg = r.ndeg;
        const basisRecord& c1 = r.comps[1];
        const basisRecord& c2 = r.comps[options.freeIon ? 2 : 3];
        m.labels.sl1 = termText(crun, c1.iterm);
        m.labels.j1 = c1.iterm > 0 ? jText(c1.J, odd) : std::string();
        m.labels.sl2 = termText(crun, c2.iterm);
        m.labels.j2 = c2.iterm > 0 ? jText(c2.J, odd) : std::string();
        for (char c : r.irrep)
            if (c != ' ') m.labels.ir += c;
        m.labels.irp = primedForm(m.labels.ir);
    }
    return LevelMatcher(std::move(st), options, crun.eref);
}

// ---------------------------------------------------------------- common pieces

void LevelMatcher::setUnit(bool driverRule) {
    int n = nstates();
    u_ = n >= 1 ? std::fabs(states_[n].energy - states_[1].energy) * 20.0 / 50000.0 : 0.0;
    if (driverRule) {
        if (vb::Val(opt_.rmsText) > 0) u_ = vb::Val(opt_.rmsText);
    } else if (numeric(opt_.rmsText)) {
        u_ = vb::Val(opt_.rmsText);
    }
    if (static_cast<float>(2.0 * opt_.refRms) < static_cast<float>(u_) || u_ == 0) u_ = 2.0 * opt_.refRms;
    wSL_ = (opt_.checkSL ? opt_.weightSL : 0.0) * u_;
    wJ_ = (opt_.checkJ ? opt_.weightJ : 0.0) * u_;
    wIR_ = (opt_.checkIR ? opt_.weightIR : 0.0) * u_;
    if (!(opt_.checkSL || opt_.checkJ || opt_.checkIR)) u_ *= 4;
}

void LevelMatcher::prepareStates() {
    for (std::size_t j = 1; j < states_.size(); ++j)
        if (ndeg_[j] < 2) ndeg_[j] = static_cast<Int16>(d_);
    held_.assign(states_.size(), 0);
}

// Calculated energies are measured from the lowest calculated state, as the observed ones are
// from the ground level: a common shift of the calculated levels (another Eav, another energy
// zero) cannot change a choice.
double LevelMatcher::ec(int j) const { return states_[j].energy - states_[1].energy; }

bool LevelMatcher::inRange(int j) const { return j <= opt_.highestlevel && j <= nstates(); }

int LevelMatcher::step(int j) const { return j + (ndeg_[j] < 1 ? 1 : ndeg_[j]); }
int LevelMatcher::stepNearly(int j) const { return j + (ndeg_[j] <= 0 ? d_ : ndeg_[j]); }

double LevelMatcher::seenEnergy(int k, int j) const {
    const ObsRow& o = obs_[k];
    if (o.signedError < 0) return states_[j].energy - states_[o.refState].energy;
    return ec(j);
}

double LevelMatcher::energyTerm(double dE, double sigma, double p) const {
    if (opt_.freeIon) return dE / sigma;
    return u_ * sigma * std::pow(dE / (sigma * u_), p);
}

double LevelMatcher::labelCost(const LabelTokens& t, int j, double scale) const {
    if (!(opt_.checkSL || opt_.checkJ || opt_.checkIR)) return 0.0;
    return labelPenalty(t, states_[j].labels, even_, wSL_, wJ_, wIR_) * scale;
}

Int16 LevelMatcher::lowerLevelStart(int levelno) const {
    if (levelno <= 1 || levelno > nstates()) return 1;
    double e = states_[levelno].energy;
    int i = levelno - 1;
    while (i > 1 && std::fabs(states_[i].energy - e) <= 1e-6) --i;
    int r = i - states_[i].ndeg + 1;
    return static_cast<Int16>(r < 1 ? 1 : r);
}

Int16 LevelMatcher::refStateOf(const GridView& grid, int row) const {
    Int16 s = 1;
    if (row > 1 && row < grid.rows()) {
        bool found = false;
        for (int r = row - 1; r >= 1 && !found; --r)
            if (grid.textValue(r, ecol::Error) > 0 && grid.textValue(r, ecol::State) > 0) {
                s = vb::CInt(grid.textValue(r, ecol::State));
                found = true;
            }
        if (!found) s = lowerLevelStart(vb::CInt(grid.textValue(row, ecol::State)));
    }
    if (s < 1 || s > nstates()) s = 1;
    return s;
}

void LevelMatcher::readRows(GridView& grid, bool nearly) {
    int R = grid.rows();
    obs_.assign(1, ObsRow{});
    stateValues_.assign(static_cast<std::size_t>(std::max(R, 1)), 0.0);
    words_.assign(static_cast<std::size_t>(std::max(R, 1)), 0);
    // Each label is read once per matching: the matching writes no label.
    rowLabels_.assign(static_cast<std::size_t>(std::max(R, 1)), LabelTokens{});
    for (int r = 1; r < R; ++r) {
        words_[r] = grid.rowData(r);
        rowLabels_[r] = tokeniseLabel(grid.text(r, ecol::Label));
        if (grid.textIsNumber(r, ecol::Obs)) {
            ObsRow o;
            o.tableRow = r;
            o.adjacent = r > 1 && grid.textIsNumber(r - 1, ecol::Obs);
            o.energy = grid.textValue(r, ecol::Obs);
            o.tokens = rowLabels_[r];
            double e = grid.textValue(r, ecol::Error);
            if (e == 0) e = 1;
            o.signedError = e;
            o.sigma = std::fabs(e);
            if (e < 0) o.refState = refStateOf(grid, r);
            obs_.push_back(std::move(o));
            if (!nearly) {
                if (codeDigitAt(words_[r], 5) == 2) grid.setText(r, ecol::State, "");
            }
        } else if (nearly) {
            grid.setText(r, ecol::State, "");
        }
        stateValues_[r] = grid.textValue(r, ecol::State);
    }
    out_ = MatchOutcome{};
    out_.nobsrows = static_cast<int>(obs_.size()) - 1;
    out_.obsstate.redim(0, out_.nobsrows);
    out_.obsenergy.redim(0, out_.nobsrows);
    out_.obsrow.assign(static_cast<std::size_t>(out_.nobsrows) + 1, 0);
    out_.far.assign(static_cast<std::size_t>(out_.nobsrows) + 1, 0);
    for (int k = 1; k <= out_.nobsrows; ++k) {
        out_.obsenergy(k) = obs_[k].energy;
        out_.obsrow[static_cast<std::size_t>(k)] = obs_[k].tableRow;
    }
}

// Rows that stand in the wrong order of their states (a row of lower observed energy on a
// higher state) exchange their states where their labels allow it. Both labels weak: always.
// A label counts only through the parts the ticked label checks read: one whose read parts are
// all unticked is weak here. Otherwise the labels decide where they agree better with one of the
// two ways, judged by the label checks that are on: the rows are put in order where the labels favour it, and stay
// crossed where the labels favour the crossing. Where the labels cannot tell the two ways
// apart, the rows stay crossed when their states (as the last refresh shows them) differ in J
// under the J check, or differ in representation while a label names one under the
// representation check.
void LevelMatcher::orderRepair(GridView& grid, bool observedRows, bool crystalFieldOnly) {
    if (crystalFieldOnly && opt_.freeIon) return;
    int R = grid.rows();
    std::vector<int> obsIndex(static_cast<std::size_t>(std::max(R, 1)), 0);
    for (int k = 1; k <= out_.nobsrows; ++k) obsIndex[obs_[k].tableRow] = k;
    auto chosen = [&](int r) {
        if (static_cast<std::size_t>(r) < pinned_.size() && pinned_[static_cast<std::size_t>(r)]) return false;
        return grid.textIsNumber(r, ecol::Obs) == observedRows;
    };
    const LabelTokens none;
    // A label holds rows in their places only through a part that a ticked check reads.
    auto readByChecks = [&](const LabelTokens& t) {
        if (t.weak) return false;
        return (opt_.checkSL && !t.terms.empty()) || (opt_.checkJ && !t.js.empty()) || (opt_.checkIR && !t.irs.empty());
    };
    auto labelOf = [&](int r) -> const LabelTokens& {
        return static_cast<std::size_t>(r) < rowLabels_.size() ? rowLabels_[static_cast<std::size_t>(r)] : none;
    };
    // The label cost of row r on state s as the matching of these rows weighs it.
    auto cost = [&](int r, int s) {
        if (observedRows) {
            const int k = obsIndex[r];
            return labelCost(labelOf(r), s, k > 0 ? 1.0 / obs_[k].sigma : 1.0);
        }
        if (!(opt_.checkSL || opt_.checkJ || opt_.checkIR)) return 0.0;
        return labelPenalty(labelOf(r), states_[s].labels, even_, wSL_ / 10, wJ_ / 10, wIR_ / 10 / 2);
    };
    auto stateNumber = [&](double v) {
        const double n = std::nearbyint(v);
        return std::fabs(v - n) <= 0.001 && n >= 1 && n <= nstates() ? static_cast<int>(n) : 0;
    };
    for (int a = 1; a <= R - 2; ++a) {
        if (!chosen(a)) continue;
        for (int b = a + 1; b <= R - 1; ++b) {
            if (!chosen(b)) continue;
            std::string sa = grid.text(a, ecol::State), sb = grid.text(b, ecol::State);
            if (vb::Trim(sa).empty() || vb::Trim(sb).empty()) continue;
            const double va = grid.textValue(a, ecol::State), vbv = grid.textValue(b, ecol::State);
            if (!(vbv < va)) continue;
            const LabelTokens &la = labelOf(a), &lb = labelOf(b);
            const bool weak = !readByChecks(la) && !readByChecks(lb);
            bool exchange = weak;
            if (!weak) {
                const int ia = stateNumber(va), ib = stateNumber(vbv);
                const double crossed = ia > 0 && ib > 0 ? cost(a, ia) + cost(b, ib) : 0.0,
                             ordered = ia > 0 && ib > 0 ? cost(a, ib) + cost(b, ia) : 0.0;
                if (ordered != crossed) {
                    exchange = ordered < crossed;
                } else {
                    const bool irAlike = grid.text(a, ecol::IR) == grid.text(b, ecol::IR) || !opt_.checkIR ||
                                         (la.irs.empty() && lb.irs.empty());
                    exchange = irAlike && (!opt_.checkJ || grid.text(a, ecol::J) == grid.text(b, ecol::J));
                }
            }
            if (exchange) {
                grid.setText(a, ecol::State, sb);
                grid.setText(b, ecol::State, std::to_string(vb::CInt(va)));
                int ka = obsIndex[a], kb = obsIndex[b];
                if (observedRows && ka > 0 && kb > 0) std::swap(out_.obsstate(ka), out_.obsstate(kb));
            }
        }
    }
}

// ---------------------------------------------------------------- assignment check

float LevelMatcher::checkenergies(GridView& grid, bool ignoreDegeneracy) {
    int n = nstates();
    if (n >= 1) {
        double e1 = states_[1].energy, spread = std::fabs(states_[n].energy - e1);
        if (0.1 * spread < std::fabs(e1)) eref_ = 0.01 * spread > std::fabs(opt_.eav) ? e1 - opt_.eav : e1;
        absolute_ = std::fabs(e1) > 0.1 * spread;
    }
    if (ignoreDegeneracy)
        for (std::size_t j = 1; j < ndeg_.size(); ++j) ndeg_[j] = static_cast<Int16>(d_);
    int observed = 0, failing = 0;
    bool negative = false;
    for (int r = 1; r < grid.rows(); ++r) {
        std::int32_t w = setCodeDigit(grid.rowData(r), 7, 0);
        grid.setRowData(r, w);
        if (!grid.textIsNumber(r, ecol::Obs)) continue;
        ++observed;
        if (codeDigitAt(w, 5) == 2) negative = true;
        if (!grid.textIsNumber(r, ecol::State)) {
            ++failing;
            continue;
        }
        bool fails = (opt_.checkSL && codeDigitAt(w, 3) == 2) || (opt_.checkJ && codeDigitAt(w, 2) == 2) ||
                     (opt_.checkIR && codeDigitAt(w, 1) == 2) || codeDigitAt(w, 4) == 2;
        if (fails) {
            ++failing;
            continue;
        }
        grid.setRowData(r, setCodeDigit(w, 7, 1));
    }
    if (observed == 0) observed = 1;
    float r = static_cast<float>(observed - failing) / static_cast<float>(observed);
    return negative ? -r : r;
}

// ---------------------------------------------------------------- full matching

// How far observed row k lies from the nearest state in range, held or free.
double LevelMatcher::nearestState(int k) const {
    double d = 1e300;
    for (int j = 1; inRange(j); j = step(j)) d = std::min(d, std::fabs(obs_[k].energy - seenEnergy(k, j)));
    return d;
}

// A list of observed rows that skips levels (or holds more rows than there are levels) going
// down the table row by row: a row next to a level the list skips may take that level, and every
// row after it follows one state up, the last ones thousands of cm-1 off. Where the matching row
// by row left an assignment in `obsstate` that puts a row much further from its state than the
// rows lie from the nearest states (or leaves one without a state), the rows are matched as a
// whole: the assignment that keeps their order, may leave states unused and has the least total
// cost of energies and labels, neighbours within the noise of each other exchanged where that
// costs less, replaces it when it costs less. A row whose place in that order pushes other rows
// off their states stays without one. Elsewhere (every level listed, or the rows only within the
// noise of their states) the matching row by row stands as it always has. `fixed` (1 .. nobs)
// holds the state a row keeps (0: the row is matched); true when the assignment was replaced.
bool LevelMatcher::assignInOrder(const std::vector<int>& fixed, double pE) {
    const int nobs = out_.nobsrows;
    if (opt_.freeIon || nobs < 1) return false;
    for (int k = 1; k <= nobs; ++k)
        if (obs_[k].signedError < 0) return false;
    std::vector<int> cand;
    std::vector<int> indexOf(states_.size() + 1, -1);
    for (int j = 1; inRange(j); j = step(j)) {
        indexOf[static_cast<std::size_t>(j)] = static_cast<int>(cand.size());
        cand.push_back(j);
    }
    const int n = static_cast<int>(cand.size()), rows = nobs;
    if (n == 0 || rows == n) return false;
    for (int k = 1, last = -1; k <= nobs; ++k) {
        const int f = fixed[static_cast<std::size_t>(k)];
        if (f == 0) continue;
        const int i = f < static_cast<int>(indexOf.size()) ? indexOf[static_cast<std::size_t>(f)] : -1;
        if (i <= last) return false;
        last = i;
    }
    // Only an assignment that puts a row much further from its state than the rows lie from the
    // nearest states (or leaves one without a state) is matched again as a whole.
    {
        std::vector<double> nearest(static_cast<std::size_t>(rows) + 1, 1e300);
        for (int k = 1; k <= rows; ++k)
            for (int j : cand) nearest[static_cast<std::size_t>(k)] = std::min(nearest[static_cast<std::size_t>(k)], std::fabs(obs_[k].energy - ec(j)));
        std::vector<double> sorted(nearest.begin() + 1, nearest.end());
        std::sort(sorted.begin(), sorted.end());
        const double far = std::max(4 * sorted[static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(sorted.size() - 1)))],
                                    10 * opt_.refRms);
        bool off = false;
        for (int k = 1; k <= rows && !off; ++k) {
            const int j = out_.obsstate(k);
            off = j < 1 || j > nstates() || std::fabs(obs_[k].energy - ec(j)) > far;
        }
        if (!off) return false;
    }
    constexpr double kNever = 1e150;
    // cost(k, i): observed row k + 1 on state cand[i].
    std::vector<double> cost(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
    for (int k = 0; k < rows; ++k) {
        const ObsRow& o = obs_[k + 1];
        const int f = fixed[static_cast<std::size_t>(k) + 1];
        double* c = &cost[static_cast<std::size_t>(k) * static_cast<std::size_t>(n)];
        for (int i = 0; i < n; ++i) {
            const int j = cand[static_cast<std::size_t>(i)];
            if (f != 0) c[i] = j == f ? 0.0 : kNever;
            else if (held_[static_cast<std::size_t>(j)]) c[i] = kNever;
            else c[i] = energyTerm(std::fabs(o.energy - ec(j)), o.sigma, pE) + labelCost(o.tokens, j, 1.0 / o.sigma);
        }
    }
    // The least cost by rows and states (a row left without a state at `skip` of its own), each
    // step recorded: 0 the state unused, 1 the row on the state, 2 the row without one.
    std::vector<char> how(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n + 1));
    std::vector<int> chosen(static_cast<std::size_t>(rows) + 1, 0);
    auto solve = [&](const std::vector<double>& skip) {
        std::vector<double> prev(static_cast<std::size_t>(n) + 1, 0.0), cur(prev.size());
        for (int k = 0; k < rows; ++k) {
            char* h = &how[static_cast<std::size_t>(k) * static_cast<std::size_t>(n + 1)];
            const double* c = &cost[static_cast<std::size_t>(k) * static_cast<std::size_t>(n)];
            const double sk = skip[static_cast<std::size_t>(k)];
            cur[0] = prev[0] + sk;
            h[0] = 2;
            for (int i = 1; i <= n; ++i) {
                double best = cur[static_cast<std::size_t>(i) - 1];
                char how1 = 0;
                const double on = prev[static_cast<std::size_t>(i) - 1] + c[i - 1];
                if (on < best) {
                    best = on;
                    how1 = 1;
                }
                const double off = prev[static_cast<std::size_t>(i)] + sk;
                if (off < best) {
                    best = off;
                    how1 = 2;
                }
                cur[static_cast<std::size_t>(i)] = best;
                h[i] = how1;
            }
            std::swap(prev, cur);
        }
        std::fill(chosen.begin(), chosen.end(), 0);
        for (int k = rows - 1, i = n; k >= 0;) {
            const char c = how[static_cast<std::size_t>(k) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(i)];
            if (c == 0) {
                --i;
            } else if (c == 1) {
                chosen[static_cast<std::size_t>(k) + 1] = cand[static_cast<std::size_t>(i) - 1];
                --i;
                --k;
            } else {
                --k;
            }
        }
    };
    // How far a row may lie from its state: four times the spread the rows of an assignment show
    // (the deviation below the highest twentieth), and never less than ten reference deviations.
    auto farOf = [&](auto stateOf) {
        std::vector<double> dev;
        for (int k = 1; k <= rows; ++k) {
            const int j = stateOf(k);
            if (j >= 1 && j <= nstates()) dev.push_back(std::fabs(obs_[k].energy - ec(j)));
        }
        if (dev.empty()) return std::make_pair(0.0, 0.0);
        std::sort(dev.begin(), dev.end());
        const double spread = dev[static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(dev.size() - 1)))];
        return std::make_pair(std::max(4 * spread, 10 * opt_.refRms), dev.back());
    };
    std::vector<double> skip(static_cast<std::size_t>(rows), kNever);
    for (int k = 0; k < rows; ++k)
        if (fixed[static_cast<std::size_t>(k) + 1] != 0) skip[static_cast<std::size_t>(k)] = 1e300;
    solve(skip);
    // A row whose place in the order pushes other rows off their states (a line with no
    // counterpart among the free states: an impurity, another site) stays without a state: the
    // row whose leaving out lowers the cost of the other rows the most, by more than a row ten
    // reference deviations off costs, one at a time.
    {
        const std::size_t W = static_cast<std::size_t>(n) + 1;
        std::vector<double> F((static_cast<std::size_t>(rows) + 1) * W), G((static_cast<std::size_t>(rows) + 1) * W);
        auto at = [&](std::vector<double>& t, int k, int i) -> double& { return t[static_cast<std::size_t>(k) * W + static_cast<std::size_t>(i)]; };
        auto c = [&](int k, int i) { return cost[static_cast<std::size_t>(k) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)]; };
        for (int round = 0; round < 8; ++round) {
            for (int i = 0; i <= n; ++i) at(F, 0, i) = at(G, rows, i) = 0;
            for (int k = 1; k <= rows; ++k) {
                const double sk = skip[static_cast<std::size_t>(k) - 1];
                at(F, k, 0) = at(F, k - 1, 0) + sk;
                for (int i = 1; i <= n; ++i)
                    at(F, k, i) = std::min({at(F, k, i - 1), at(F, k - 1, i - 1) + c(k - 1, i - 1), at(F, k - 1, i) + sk});
            }
            for (int k = rows - 1; k >= 0; --k) {
                const double sk = skip[static_cast<std::size_t>(k)];
                at(G, k, n) = at(G, k + 1, n) + sk;
                for (int i = n - 1; i >= 0; --i)
                    at(G, k, i) = std::min({at(G, k, i + 1), c(k, i) + at(G, k + 1, i + 1), sk + at(G, k + 1, i)});
            }
            const double C = at(F, rows, n);
            double bestSaving = 0;
            int bestK = -1;
            for (int k = 0; k < rows; ++k) {
                if (fixed[static_cast<std::size_t>(k) + 1] != 0 || skip[static_cast<std::size_t>(k)] < kNever) continue;
                const int j = chosen[static_cast<std::size_t>(k) + 1];
                const double own = j > 0 ? c(k, indexOf[static_cast<std::size_t>(j)]) : skip[static_cast<std::size_t>(k)];
                double without = 1e300;
                for (int i = 0; i <= n; ++i) without = std::min(without, at(F, k, i) + at(G, k + 1, i));
                const double saving = C - own - without;
                if (saving > bestSaving) {
                    bestSaving = saving;
                    bestK = k;
                }
            }
            if (std::getenv("DBGDP") && bestK >= 0) std::fprintf(stderr, "saving %g C %g thr %g row %d rows %d n %d\n", bestSaving, C, energyTerm(10 * opt_.refRms, obs_[bestK + 1].sigma, pE), bestK + 1, rows, n);
            // Where the rows kept on their states leave a row no place in the order, the matching
            // row by row decides, unless there are more rows than states.
            if (C >= kNever && rows <= n) break;
            const double leftOut = bestK < 0 ? 0.0 : energyTerm(10 * opt_.refRms, obs_[bestK + 1].sigma, pE);
            if (bestK < 0 || !(bestSaving > leftOut)) break;
            skip[static_cast<std::size_t>(bestK)] = leftOut;
            for (int i = 0; i < n; ++i) cost[static_cast<std::size_t>(bestK) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = kNever;
            solve(skip);
        }
    }
    for (int k = 1; k <= rows; ++k)
        if (fixed[static_cast<std::size_t>(k)] != 0 && chosen[static_cast<std::size_t>(k)] != fixed[static_cast<std::size_t>(k)]) return false;
    // Neighbouring rows whose levels lie within the noise of each other exchange their states
    // where that costs less: the order of the states is that of the calculation, which the
    // observed lines need not keep.
    auto rowCost = [&](int k, int j) {
        const ObsRow& o = obs_[k];
        return energyTerm(std::fabs(o.energy - ec(j)), o.sigma, pE) + labelCost(o.tokens, j, 1.0 / o.sigma);
    };
    for (int pass = 0, changed = 1; changed && pass < 4; ++pass) {
        changed = 0;
        for (int k = 1, prevK = 0; k <= rows; ++k) {
            if (chosen[static_cast<std::size_t>(k)] == 0) continue;
            if (prevK > 0 && fixed[static_cast<std::size_t>(k)] == 0 && fixed[static_cast<std::size_t>(prevK)] == 0) {
                const int a = chosen[static_cast<std::size_t>(prevK)], b = chosen[static_cast<std::size_t>(k)];
                if (rowCost(prevK, b) + rowCost(k, a) < rowCost(prevK, a) + rowCost(k, b)) {
                    chosen[static_cast<std::size_t>(prevK)] = b;
                    chosen[static_cast<std::size_t>(k)] = a;
                    changed = 1;
                }
            }
            prevK = k;
        }
    }
    // Both assignments costed alike: a row on a state by its energy and label, a row without one
    // (or on a state another row holds too) at the cost of a row left out.
    auto total = [&](auto stateOf) {
        double t = 0;
        std::vector<char> used(states_.size(), 0);
        for (int k = 1; k <= rows; ++k) {
            const int j = stateOf(k);
            if (j < 1 || j > nstates() || used[static_cast<std::size_t>(j)]) {
                t += skip[static_cast<std::size_t>(k) - 1];
                continue;
            }
            used[static_cast<std::size_t>(j)] = 1;
            const ObsRow& o = obs_[k];
            t += energyTerm(std::fabs(o.energy - ec(j)), o.sigma, pE) + labelCost(o.tokens, j, 1.0 / o.sigma);
        }
        return t;
    };
    const double inOrder = total([&](int k) { return chosen[static_cast<std::size_t>(k)]; }),
                 byRows = total([&](int k) { return static_cast<int>(out_.obsstate(k)); });
    if (!(inOrder < byRows * (1 - 1e-12))) return false;
    // Far as the assignment in order shows its rows.
    bool farRow = false;
    {
        const double far = farOf([&](int k) { return chosen[static_cast<std::size_t>(k)]; }).first;
        for (int k = 1; k <= rows && !farRow; ++k) {
            const int j = out_.obsstate(k);
            farRow = chosen[static_cast<std::size_t>(k)] > 0 && (j < 1 || j > nstates() || std::fabs(obs_[k].energy - ec(j)) > far);
        }
    }
    if (!farRow) return false;
    for (int k = 1; k <= rows; ++k) {
        const int j = chosen[static_cast<std::size_t>(k)];
        out_.obsstate(k) = static_cast<Int16>(j);
        out_.far[static_cast<std::size_t>(k)] = j == 0 ? 1 : 0;
    }
    return true;
}

MatchOutcome LevelMatcher::automatch(GridView& grid) {
    setUnit(true);
    prepareStates();
    readRows(grid, false);
    const int nobs = out_.nobsrows;
    // The energy term keeps its exponent; for data with gaps ("&Broken sequence of observed
    // data") only the sequence terms are flattened.
    const double pE = opt_.freeIon ? 1.0 : 2.2;
    const double p = opt_.brokenSequence ? 0.01 : pE;
    int first = 1, previous = 1;
    if (nobs >= 1 && obs_[1].tableRow == 1) {
        out_.obsstate(1) = 1;
        if (std::fabs(obs_[1].energy) <= 1.1 && nstates() >= 1) {
            held_[1] = 1;
            first = 2;
        }
    }
    for (int k = first; k <= nobs; ++k) {
        const ObsRow& o = obs_[k];
        int next = previous + (previous <= nstates() ? ndeg_[previous] : 1);
        double best = kNoCost;
        int chosen = 0;
        for (int j = 1; inRange(j); j = step(j)) {
            if (held_[j]) continue;
            if (o.signedError < 0) eref_ = states_[1].energy;
            double dE = std::fabs(o.energy - seenEnergy(k, j));
            double c = energyTerm(dE, o.sigma, pE);
            // Every term after the energy term adds: a candidate already at the best cost loses.
            if (!(c < best)) continue;
            c += labelCost(o.tokens, j, 1.0 / o.sigma);
            if (k < nobs) {
                int kp = std::abs(k - 2) + 1;
                int gap = o.tableRow - obs_[kp].tableRow;
                bool prevHeld = stateValues_[obs_[kp].tableRow] > 0;
                double dist = std::fabs(double(j - next));
                if (opt_.freeIon) {
                    if (j < next && o.adjacent) c += u_ / (2 * o.sigma);
                    if (gap + 2 < dist && prevHeld && o.adjacent) c += std::pow(dist, p) * u_ / (2 * o.sigma);
                } else {
                    if (j + 2 * d_ < next && o.adjacent) c += u_ / (2 * o.sigma);
                    if (gap * d_ + 1 < dist && prevHeld && o.adjacent) c += std::pow(dist, p) * u_ / o.sigma;
                    if (ec(j) > obs_[k + 1].energy) c += 2 * u_ / o.sigma;
                    if (ec(j) > o.energy) c += u_ / o.sigma;
                }
            }
            if (c < best) {
                best = c;
                chosen = j;
            }
        }
        out_.obsstate(k) = static_cast<Int16>(chosen);
        if (chosen > 0) {
            held_[chosen] = 1;
            previous = chosen;
        }
    }
    {
        // Where the list skips levels, the assignment of least total cost in order.
        std::vector<int> fixed(static_cast<std::size_t>(nobs) + 1, 0);
        if (first == 2) fixed[1] = 1;
        held_.assign(states_.size(), 0);
        if (first == 2) held_[1] = 1;
        assignInOrder(fixed, pE);
    }
    out_.unassigned = 0;
    for (int k = 1; k <= nobs; ++k) {
        grid.setText(obs_[k].tableRow, ecol::State, stateText(out_.obsstate(k)));
        if (out_.obsstate(k) == 0) ++out_.unassigned;
    }
    held_.assign(states_.size(), 0);
    orderRepair(grid, true, true);
    return out_;
}

double LevelMatcher::automatchfn(int istart) {
    const int nobs = out_.nobsrows;
    if (istart < 1 || istart > nobs + 1) return 0.0;
    const double pE = opt_.freeIon ? 1.0 : 1.2;
    const double p = opt_.brokenSequence ? 0.01 : pE;
    double total = 0.0;
    int F = istart - 1 >= 1 ? out_.obsstate(istart - 1) : 1;
    std::vector<char> heldHere(states_.size(), 0);
    if (istart + d_ >= nstates()) {
        if (istart <= nobs) {
            int s = F + (F >= 1 && F <= nstates() ? ndeg_[F] : 1);
            if (s > nstates()) s = nstates();
            if (s >= 1 && !held_[s]) out_.obsstate(istart) = static_cast<Int16>(s);
            else out_.obsstate(istart) = 0;
            if (obs_[istart].signedError < 0 && nstates() >= 1) eref_ = states_[1].energy;
        }
        return 0.0;
    }
    int s = F;
    for (int i = istart; i <= nobs; ++i) {
        const ObsRow& o = obs_[i];
        int next = s + (s >= 1 && s <= nstates() ? ndeg_[s] : 1);
        double best = kNoCost;
        int chosen = 0;
        for (int j = 1; inRange(j); j = step(j)) {
            if (j == F || held_[j]) continue;
            double dE = std::fabs(o.energy - ec(j));
            double c = energyTerm(dE, o.sigma, pE) + labelCost(o.tokens, j, 1.0 / o.sigma);
            if (i < nobs) {
                int ip = std::abs(i - 2) + 1;
                int gap = o.tableRow - obs_[ip].tableRow;
                bool prevHeld = stateValues_[obs_[ip].tableRow] > 0;
                double dn = std::fabs(double(j - next)), ds = std::fabs(double(j - s));
                if (opt_.freeIon) {
                    if (j < next && o.adjacent) c += 2 * u_ / o.sigma;
                    if (dn > gap + 2 && o.adjacent) c += u_ * std::pow(ds, p) / (2 * o.sigma);
                } else {
                    if (j + 2 * d_ < next && o.adjacent) c += 2 * u_ / o.sigma;
                    if (dn > 2 * d_) c += u_ * ds / (10 * o.sigma);
                    if (prevHeld && dn > gap * d_ + 1 && o.adjacent && s >= 1 && ds > 2 * ndeg_[s])
                        c += u_ * std::pow(ds, p) / o.sigma;
                    if (j < next) c += u_ * (next - j);
                }
                if (s > 1 && s <= nstates() && states_[j].energy > states_[s].energy) c += u_ / o.sigma;
            }
            if (c < best) {
                best = c;
                chosen = j;
            }
        }
        if (best > 1e95) best = 1e95;
        total += best * best;
        out_.obsstate(i) = static_cast<Int16>(chosen);
        if (chosen > 0) {
            held_[chosen] = 1;
            heldHere[chosen] = 1;
            s = chosen;
        }
    }
    // Only the marks set by this pass are released: rows before istart keep theirs.
    for (std::size_t j = 1; j < heldHere.size(); ++j)
        if (heldHere[j]) held_[j] = 0;
    return total;
}

// ---------------------------------------------------------------- cost of an assignment

AssignmentCost LevelMatcher::assignmentCost(const GridView& grid) {
    setUnit(false);
    const double p = opt_.freeIon ? 1.0 : 2.2;
    AssignmentCost a;
    a.rowCost.assign(static_cast<std::size_t>(std::max(grid.rows(), 1)), -1.0);
    std::vector<char> used(states_.size(), 0);
    for (int r = 1; r < grid.rows(); ++r) {
        if (!grid.textIsNumber(r, ecol::Obs)) continue;
        const double v = grid.textIsNumber(r, ecol::State) ? grid.textValue(r, ecol::State) : 0.0,
                     n = std::nearbyint(v);
        if (std::fabs(v - n) > 0.001 || n < 1 || n > nstates() || used[static_cast<std::size_t>(n)]) {
            ++a.unassigned;
            continue;
        }
        ++a.assigned;
        const int s = static_cast<int>(n);
        used[static_cast<std::size_t>(s)] = 1;
        double e = grid.textValue(r, ecol::Error);
        if (e == 0) e = 1;
        const double sigma = std::fabs(e);
        const double seen = e < 0 ? states_[s].energy - states_[refStateOf(grid, r)].energy : ec(s);
        const double dE = std::fabs(grid.textValue(r, ecol::Obs) - seen);
        const LabelTokens tokens = tokeniseLabel(vb::Trim(grid.text(r, ecol::Label)));
        const double c = energyTerm(dE, sigma, p) + labelCost(tokens, s, 1.0 / sigma);
        a.rowCost[static_cast<std::size_t>(r)] = c;
        a.cost += c;
    }
    return a;
}

// ---------------------------------------------------------------- rows in order of energy

EnergyOrderView::EnergyOrderView(GridView& grid) : g_(grid) {
    const int R = grid.rows();
    map_.assign(static_cast<std::size_t>(std::max(R, 1)), 0);
    for (int r = 0; r < R; ++r) map_[static_cast<std::size_t>(r)] = r;
    if (R < 3) return;
    int last = R - 1;
    const bool pinLast = !grid.textIsNumber(last, ecol::Obs);
    if (!pinLast) last = R;
    // Groups: an observed row with the rows without an observed energy that follow it.
    struct Group {
        double key;
        std::vector<int> rows;
    };
    std::vector<Group> groups;
    bool inOrder = true;
    double previous = -1e300;
    for (int r = 1; r < last; ++r) {
        if (grid.textIsNumber(r, ecol::Obs)) {
            const double e = grid.textValue(r, ecol::Obs);
            if (e < previous) inOrder = false;
            previous = e;
            groups.push_back({e, {r}});
        } else if (groups.empty()) {
            groups.push_back({-1e300, {r}});
        } else {
            groups.back().rows.push_back(r);
        }
    }
    if (inOrder) return;
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
    int v = 1;
    for (const Group& g : groups)
        for (int r : g.rows) map_[static_cast<std::size_t>(v++)] = r;
    reordered_ = true;
}

MatchOutcome EnergyOrderView::inTableOrder(const MatchOutcome& out) const {
    if (!reordered_) return out;
    std::vector<int> order;
    for (int k = 1; k <= out.nobsrows; ++k) order.push_back(k);
    auto rowOf = [&](int k) { return tableRow(out.obsrow.at(static_cast<std::size_t>(k))); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rowOf(a) < rowOf(b); });
    MatchOutcome t = out;
    for (int i = 1; i <= out.nobsrows; ++i) {
        const int k = order[static_cast<std::size_t>(i - 1)];
        t.obsstate(i) = out.obsstate(k);
        t.obsenergy(i) = out.obsenergy(k);
        t.obsrow[static_cast<std::size_t>(i)] = rowOf(k);
        t.far[static_cast<std::size_t>(i)] = out.far.at(static_cast<std::size_t>(k));
    }
    return t;
}

// ---------------------------------------------------------------- nearly match

MatchOutcome LevelMatcher::nearlymatch(GridView& grid) {
    setUnit(false);
    prepareStates();
    const int R = grid.rows();
    auto accepted = [&](int r, int& s) {
        if (!grid.textIsNumber(r, ecol::State)) return false;
        double v = grid.textValue(r, ecol::State);
        double n = std::nearbyint(v);
        if (std::fabs(v - n) > 0.001 || n < 1 || n > nstates()) return false;
        s = static_cast<int>(n);
        return true;
    };
    // Settled rows, read before any cell is emptied.
    std::vector<int> settled(static_cast<std::size_t>(std::max(R, 1)), 0);
    for (int r = 1; r < R; ++r) {
        // A label's disagreement with its state unsettles a row only for a ticked check.
        std::int32_t w = grid.rowData(r);
        if (!opt_.checkIR) w = setCodeDigit(w, 1, 0);
        if (!opt_.checkJ) w = setCodeDigit(w, 2, 0);
        if (!opt_.checkSL) w = setCodeDigit(w, 3, 0);
        int s = 0;
        if (grid.textIsNumber(r, ecol::Obs) && accepted(r, s) &&
            (opt_.holdAssigned || (w / 1000000 == 1 && w % 100000 == 0)) && !held_[s]) {
            settled[r] = s;
            held_[s] = 1;
        }
    }
    pinned_.assign(static_cast<std::size_t>(std::max(R, 1)), 0);
    if (opt_.holdAssigned)
        for (int r = 1; r < R; ++r) pinned_[static_cast<std::size_t>(r)] = settled[r] != 0;
    for (int r = 1; r < R; ++r)
        if (grid.textIsNumber(r, ecol::Obs) && settled[r] == 0) {
            Int16 d5 = codeDigitAt(grid.rowData(r), 5);
            if (d5 == 1 || d5 == 2) grid.setText(r, ecol::State, "");
        }
    readRows(grid, true);
    const int nobs = out_.nobsrows;
    const double pE = opt_.freeIon ? 1.0 : 2.2;
    const double p = opt_.brokenSequence ? 0.01 : pE;
    int previous = 1, k = 0, startRow = 1;
    if (nobs >= 1 && obs_[1].tableRow == 1 && settled[1] == 0 && nstates() >= 1 && !held_[1]) {
        out_.obsstate(1) = 1;
        if (std::fabs(obs_[1].energy) <= 1.1) {
            held_[1] = 1;
            startRow = 2;
            k = 1;
        }
    }
    // The settled rows (and a ground level taken) as they stand, for the matching as a whole.
    std::vector<int> fixed(static_cast<std::size_t>(nobs) + 1, 0);
    if (startRow == 2) fixed[1] = 1;
    for (int kk = 1; kk <= nobs; ++kk)
        if (settled[static_cast<std::size_t>(obs_[kk].tableRow)] != 0) fixed[static_cast<std::size_t>(kk)] = settled[static_cast<std::size_t>(obs_[kk].tableRow)];
    std::vector<char> heldBefore = held_;
    for (int r = startRow; r < R; ++r) {
        if (!grid.textIsNumber(r, ecol::Obs)) continue;
        ++k;
        const ObsRow& o = obs_[k];
        if (settled[r]) {
            out_.obsstate(k) = static_cast<Int16>(settled[r]);
            previous = settled[r];
            continue;
        }
        int s5 = digitSum(static_cast<double>(words_[r]), 5);
        int next = previous + ndeg_[previous];
        double best = kNoCost;
        int chosen = 0;
        for (int j = 1; inRange(j); j = stepNearly(j)) {
            if (held_[j]) continue;
            if (o.signedError < 0 && absolute_) eref_ = states_[1].energy;
            double dE = std::fabs(o.energy - seenEnergy(k, j));
            double c = energyTerm(dE, o.sigma, pE) + labelCost(o.tokens, j, 1.0 / o.sigma);
            if (k < nobs) {
                int kp = std::abs(k - 2) + 1;
                int gap = o.tableRow - obs_[kp].tableRow;
                double dn = std::fabs(double(j - next));
                if (opt_.freeIon) {
                    if (j < next && o.adjacent) c += u_ / o.sigma;
                    if (dn > gap + 3 && o.adjacent) c += std::pow(dn, p) * u_ / (2 * o.sigma);
                } else {
                    if (r + 1 < R - 1 && grid.textIsNumber(r + 1, ecol::Obs)) {
                        double below = stateValues_[r + 1];
                        if (below > 0 && below <= j) c += 2 * u_ / o.sigma;
                        if (codeDigitAt(words_[r], 5) > 0 && codeDigitAt(words_[r + 1], 5) > 0 &&
                            j + 2 * d_ < next && o.adjacent)
                            c -= (dE + u_) / o.sigma;
                    }
                    if (s5 < 7 && o.adjacent && stateValues_[r - 1] > 0 && dn > gap * d_ + 2)
                        c += std::pow(dn, p) * u_ / o.sigma;
                }
            }
            if (c < best) {
                best = c;
                chosen = j;
            }
        }
        out_.obsstate(k) = static_cast<Int16>(chosen);
        if (chosen > 0) {
            held_[chosen] = 1;
            previous = chosen;
        }
    }
    {
        // Where the list skips levels, the assignment of least total cost in order.
        std::vector<char> heldAfter = held_;
        held_ = heldBefore;
        for (int kk = 1; kk <= nobs; ++kk)
            if (fixed[static_cast<std::size_t>(kk)] != 0) held_[static_cast<std::size_t>(fixed[static_cast<std::size_t>(kk)])] = 0;
        assignInOrder(fixed, pE);
        held_ = heldAfter;
    }
    held_.assign(states_.size(), 0);
    out_.unassigned = 0;
    for (int kk = 1; kk <= nobs; ++kk) {
        int s = out_.obsstate(kk);
        grid.setText(obs_[kk].tableRow, ecol::State, stateText(s));
        if (s >= 1) held_[s] = 1;
        else ++out_.unassigned;
    }
    orderRepair(grid, true, false);
    // A row left on a state that lies far from it, as no other row is from its state, while a
    // state other rows hold lies near it, keeps none: the line has no counterpart among the free states (an impurity, another site).
    farTable_.assign(static_cast<std::size_t>(std::max(R, 1)), 0);
    for (int kk = 1; kk <= nobs; ++kk)
        if (out_.far[static_cast<std::size_t>(kk)]) farTable_[static_cast<std::size_t>(obs_[kk].tableRow)] = 1;
    if (!opt_.freeIon) {
        std::vector<double> dev;
        for (int kk = 1; kk <= nobs; ++kk)
            if (out_.obsstate(kk) > 0) dev.push_back(std::fabs(obs_[kk].energy - seenEnergy(kk, out_.obsstate(kk))));
        if (dev.size() >= 2) {
            std::sort(dev.begin(), dev.end());
            const double far = std::max(4 * dev[static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(dev.size() - 1)))],
                                        10 * opt_.refRms);
            for (int kk = 1; kk <= nobs; ++kk) {
                const int s = out_.obsstate(kk), r = obs_[kk].tableRow;
                if (s <= 0 || settled[static_cast<std::size_t>(r)] != 0) continue;
                if (std::fabs(obs_[kk].energy - seenEnergy(kk, s)) <= far || nearestState(kk) > far) continue;
                // Only a state out of the order of the rows around it: a row on a state in its
                // place is the level the calculation puts there.
                int below = 0, above = 0;
                for (int b = kk - 1; b >= 1 && below == 0; --b) below = out_.obsstate(b);
                for (int a = kk + 1; a <= nobs && above == 0; ++a) above = out_.obsstate(a);
                if (!((below > 0 && s < below) || (above > 0 && s > above))) continue;
                out_.obsstate(kk) = 0;
                out_.far[static_cast<std::size_t>(kk)] = 1;
                farTable_[static_cast<std::size_t>(r)] = 1;
                held_[static_cast<std::size_t>(s)] = 0;
                grid.setText(r, ecol::State, "");
                ++out_.unassigned;
            }
        }
    }
    if (opt_.fillUnobserved) matchUnobserved(grid);
    held_.assign(states_.size(), 0);
    pinned_.clear();
    return out_;
}

void LevelMatcher::matchUnobserved(GridView& grid) {
    const int R = grid.rows();
    const double wsl = wSL_ / 10, wj = wJ_ / 10, wir = wIR_ / 10 / 2;
    bool labels = opt_.checkSL || opt_.checkJ || opt_.checkIR;
    auto accepted = [&](int r, int& s) {
        if (!grid.textIsNumber(r, ecol::State)) return false;
        double v = grid.textValue(r, ecol::State), n = std::nearbyint(v);
        if (std::fabs(v - n) > 0.001 || n < 1 || n > nstates()) return false;
        s = static_cast<int>(n);
        return true;
    };
    std::vector<int> chosenOf(static_cast<std::size_t>(std::max(R, 1)), 0);
    double F = 0;
    for (int r = 1; r < R; ++r) {
        if (grid.textIsNumber(r, ecol::Obs)) {
            F = grid.textValue(r, ecol::Obs);
            int s = 0;
            if (accepted(r, s) && s + ndeg_[s] <= nstates()) F = std::max(F, ec(s + ndeg_[s]));
            continue;
        }
        if (vb::Trim(grid.text(r, ecol::Label)).empty()) continue;
        const LabelTokens& tokens = rowLabels_[static_cast<std::size_t>(r)];
        if (r == 1) F = 0;
        int rp = std::abs(r - 2) + 1, sp = 0;
        if (rp < R && accepted(rp, sp) && ec(sp) > F) F = ec(sp);
        int sa = 0, sb = 0;
        bool above = r > 1 && grid.textIsNumber(r - 1, ecol::Obs) && accepted(r - 1, sa);
        bool below = r < R - 1 && r < nstates() && grid.textIsNumber(r + 1, ecol::Obs) && accepted(r + 1, sb);
        double eo = above ? grid.textValue(r - 1, ecol::Obs) : 0.0;
        // A row without an observed energy is known by its label alone: when a free state
        // agrees with the label, the row takes one of those, the nearest in the sequence.
        bool agreeing = false;
        if (labels)
            for (int j = 1; inRange(j) && !agreeing; j = stepNearly(j))
                agreeing = !held_[j] && labelPenalty(tokens, states_[j].labels, even_, wsl, wj, wir) == 0;
        double best = kNoCost;
        int chosen = 0;
        for (int j = 1; inRange(j); j = stepNearly(j)) {
            if (held_[j]) continue;
            if (agreeing && labelPenalty(tokens, states_[j].labels, even_, wsl, wj, wir) != 0) continue;
            double c = std::fabs(F - ec(j));
            if (labels) c += labelPenalty(tokens, states_[j].labels, even_, wsl, wj, wir);
            if (above) {
                if (j > sa) c += 2 * u_ + std::fabs(eo - ec(j));
                double g = j - sa - ndeg_[sa];
                if (std::fabs(g) >= 5) c += g * g * u_;
            }
            if (below) {
                if (j < sb) c += u_ / 2;
                double g = j + ndeg_[j] - sb;
                if (std::fabs(g) > 4) c += g * g * u_;
            }
            if (c < best) {
                best = c;
                chosen = j;
            }
        }
        if (chosen == 1 && r > 5) chosen = 0;
        if (chosen > 0) held_[chosen] = 1;
        chosenOf[r] = chosen;
    }
    for (int r = 1; r < R; ++r)
        if (!grid.textIsNumber(r, ecol::Obs)) grid.setText(r, ecol::State, stateText(chosenOf[r]));
    orderRepair(grid, false, false);
    // Fill-in: rows still without a state number get the first free state after the row above.
    for (int r = 1; r < R; ++r) {
        if (!vb::Trim(grid.text(r, ecol::State)).empty()) continue;
        if (static_cast<std::size_t>(r) < farTable_.size() && farTable_[static_cast<std::size_t>(r)]) continue;
        int j = 1, sa = 0;
        if (r > 1 && accepted(r - 1, sa)) j = sa + ndeg_[sa];
        for (; j >= 1 && inRange(j); j = step(j)) {
            if (!held_[j]) {
                grid.setText(r, ecol::State, std::to_string(j));
                held_[j] = 1;
                break;
            }
        }
    }
    out_.unassignedUnobserved = 0;
    for (int r = 1; r < R; ++r)
        if (!grid.textIsNumber(r, ecol::Obs) && !vb::Trim(grid.text(r, ecol::Label)).empty() &&
            vb::Trim(grid.text(r, ecol::State)).empty())
            ++out_.unassignedUnobserved;
}

}  // namespace fitting

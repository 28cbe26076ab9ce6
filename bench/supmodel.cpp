// supmodel.cpp - benchmark of the superposition-model sums as a fit step uses them: smBkq for
// the 27 crystal-field terms of a complex parameter set, plus the value and both derivatives
// of smBkqDerivatives for every term, over 100 ligands. Set it against one whole run of
// ruv/default.par (bench_realcalc, Nd3_default_par_files): the goal is at most 1/100 of it.
#include <benchmark/benchmark.h>

#include <random>

#include "states/calcrun.h"
#include "session/session.h"
#include "states/states_shared.h"
#include "supmodel/bkq/smbkq.h"

namespace {

supmodel::LigandSet hundredLigands(bool stevens) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> r(0.22, 0.28), th(0, 180), ph(0, 360);
    supmodel::LigandSet set;
    set.R0 = 0.25;
    set.stevens = stevens;
    for (int i = 0; i < 100; ++i) set.ligands.push_back({r(gen), th(gen), ph(gen)});
    return set;
}

void allTerms() {
    calcRun().nFIP = 20;
    calcRun().ncfterms = 0;
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            calcRun().CFterms(++calcRun().ncfterms) = ruvRecord{};
            calcRun().CFterms(calcRun().ncfterms).k = static_cast<Int16>(k);
            calcRun().CFterms(calcRun().ncfterms).q = static_cast<Int16>(q);
            if (q != 0) {
                calcRun().CFterms(++calcRun().ncfterms) = ruvRecord{};
                calcRun().CFterms(calcRun().ncfterms).k = static_cast<Int16>(k);
                calcRun().CFterms(calcRun().ncfterms).q = static_cast<Int16>(q);
                calcRun().CFterms(calcRun().ncfterms).iimag = -1;
            }
        }
}

void smStep(benchmark::State& st, bool stevens) {
    const supmodel::LigandSet set = hundredLigands(stevens);
    allTerms();
    const double Bk[7] = {0, 0, 400, 0, 60, 0, 30}, tk[7] = {0, 0, 5, 0, 8, 0, 8};
    for (auto _ : st) {
        Int16 count = 0;
        supmodel::smBkq(calcRun(), set, Bk, tk, count);
        double sum = 0;
        for (int n = 1; n <= calcRun().ncfterms; ++n) {
            const ruvRecord& t = calcRun().CFterms(n);
            for (int quantity = 0; quantity <= 2; ++quantity)
                sum += supmodel::smBkqDerivatives(set, Bk[t.k], tk[t.k], t.k, t.q, t.iimag, quantity);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(calcRun().parvalues(calcRun().nFIP + 1));
    }
    st.counters["terms"] = calcRun().ncfterms;
}

}  // namespace

BENCHMARK_CAPTURE(smStep, Wybourne_100_ligands_27_terms, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(smStep, Stevens_100_ligands_27_terms, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

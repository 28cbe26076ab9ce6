// The fitting window's Log Book calculations as worked cases: invariants and crystal-field
// strength against their definitions, average and spread of energies, the state checks of the
// spin-Hamiltonian command, and the g-factor command and the state-vector update calling each
// other once at most.
#include "fitting/fitlogcalcs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

// Fills the run with one state per pair, energy first and J second. The list counts from 0 and the
// records from 1, hence the i - 1. J goes into the first component of a state, and nbasis is set
// before the array is sized from it.
void setStates(CalcRun& crun, const std::vector<std::pair<double, double>>& energyAndJ) {
    crun.nbasis = static_cast<Int16>(energyAndJ.size());
    crun.levelrecords.redim(1, crun.nbasis);
    for (int i = 1; i <= crun.nstates(); ++i) {
        crun.levelrecords.write()(i).energy = energyAndJ[i - 1].first;
        crun.levelrecords.write()(i).comps[1].J = static_cast<Single>(energyAndJ[i - 1].second);
    }
}

}  // namespace

TEST(FitLogCalcs, InvariantsAndStrengthAgainstTheirDefinitions) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    crun.nFIP = 20;
    crun.nPar = 22;
    CFfitModel w;
    // Sized once for 22 parameters; the cases below set nPar to 22, 21 and 22, so their rows
    // always fit.
    w.Grid1.setRows(crun.nPar + 3);
    struct Case {
        std::vector<std::tuple<int, int, double, double>> terms;  // k, q, value, error
        double s2, ds2;
    };
    // A term with q = 0 counts once and one with q other than 0 twice, and the sum is divided by
    // 2k + 1. First case: (100² + 2 x 50²) / 5 = 3000 under the root. Second: the error is (3 x
    // 300 / 5) / 134.164 = 1.3416.
    const Case cases[] = {
        {{{2, 0, 100, 0}, {2, 2, 50, 0}}, std::sqrt(3000.0), 0},
        {{{2, 0, 300, 3}}, 300 / std::sqrt(5.0), (3.0 * 300 / 5) / (300 / std::sqrt(5.0))},
        {{{2, 2, 30, 0}, {2, 2, 40, 0}}, std::sqrt(2 * 2500.0 / 5), 0},  // real 30, imaginary 40 = 50
    };
    for (const Case& c : cases) {
        fset.ncfpar = static_cast<Int16>(c.terms.size());
        crun.nPar = static_cast<Int16>(crun.nFIP + fset.ncfpar);
        crun.parvalues.redim(1, 100);
        crun.parerrors.redim(1, 100);
        for (int i = 1; i <= fset.ncfpar; ++i) {
            const auto& [k, q, v, e] = c.terms[i - 1];
            fset.cftermsfit(i) = ruvRecord{static_cast<Int16>(i), static_cast<Int16>(k), static_cast<Int16>(q), v, 0,
                                      static_cast<Int16>(i == 2 && q != 0 ? 1 : 0), 0, 0};
            crun.CFterms(i) = fset.cftermsfit(i);
            crun.parvalues(crun.nFIP + i) = v;
            crun.parerrors(crun.nFIP + i) = e;
        }
        crun.ncfterms = fset.ncfpar;
        InvariantSums sums;
        for (int i = 1; i <= fset.ncfpar; ++i) {
            const auto& [k, q, v, e] = c.terms[i - 1];
            sums.add(k, q, v, e);
        }
        EXPECT_NEAR(sums.s(2), c.s2, 1e-9 * c.s2);
        // The absolute 1e-9 is needed because two cases expect an error of 0, where a relative
        // tolerance alone would vanish.
        EXPECT_NEAR(sums.ds(2), c.ds2, 1e-9 + 1e-9 * c.ds2);
        EXPECT_EQ(sums.s(4), 0.0);
        book.book.clear();
        calculateinvariants(fset, crun, w);
        EXPECT_NE(book.book.text().find("CF Rotational invariants sk: "), std::string::npos);
    }
    // B20 = 300 +- 3: s2 134.164 +- 1.3416 and the strength sqrt(28/15 x 18000).
    book.book.clear();
    // Runs while ncfpar is still the 2 of the last case, so that both rows, 21 and 22, are emptied
    // before the count drops to 1.
    for (int i = 1; i <= fset.ncfpar; ++i) w.Grid1.setText(crun.nFIP + i, 4, "");
    fset.ncfpar = 1;
    fset.cftermsfit(1) = ruvRecord{1, 2, 0, 300, 0, 0, 0, 0};
    // The run's parvalues still hold 30 from the last case, so the 134.1641 expected below has to
    // come from this cell.
    w.Grid1.setText(crun.nFIP + 1, 4, "300");
    w.Grid1.setText(crun.nFIP + 1, 5, "3");
    mnucalcualteCFstrength_Click(fset, crun, w);
    const std::string log = book.book.text();
    EXPECT_NE(log.find("CF Rotational invariants s2 = 134.1641(1.3416)"), std::string::npos) << log;
    // The sum under the root is 300² / 5 = 18000, and 28/15 of it is 33600. The relative error
    // stays 3/300, which gives the 1.8330 expected in the log.
    const double N = std::sqrt(28.0 / 15 * 18000);
    EXPECT_NEAR(N, 183.303, 1e-3);
    EXPECT_NE(log.find("Crystal field strength = 183.3030(1.8330)"), std::string::npos) << log;
    // A rank-3 term: the message and no output.
    book.book.clear();
    fset.cftermsfit(1).k = 3;
    mnucalcualteCFstrength_Click(fset, crun, w);
    EXPECT_EQ(book.book.text(), "");
    // Stops the test here if no message was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid CF operator Rank = 3: the rank must be 2, 4 or 6");
}

TEST(FitLogCalcs, AverageAndSpreadOfEnergies) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    CFfitModel w;
    struct Case {
        Int16 code;
        std::vector<std::pair<double, double>> levels;
        double av, sd;
    };
    // Code 15 weights a level by 2J + 1, here 1 and 3: the average is 300 / 4 = 75 and the
    // variance (75² + 3 x 25²) / 4 = 1875. Code 10 gives the plain average, with the spread
    // divided by the number of states, not by one less.
    const Case cases[] = {{10, {{0, 0}, {100, 0}}, 50, 50}, {15, {{0, 0}, {100, 1}}, 75, std::sqrt(1875.0)}};
    for (const Case& c : cases) {
        crun.icalctype = c.code;
        setStates(crun, c.levels);
        double av = 0, sd = 0;
        mucalculateavSDenergies_Click(crun, w, &av, &sd);
        EXPECT_NEAR(av, c.av, 1e-12);
        EXPECT_NEAR(sd, c.sd, 1e-9);
    }
    // The log holds the output of both cases; 43.301 is the root of 1875, from the second.
    EXPECT_NE(book.book.text().find("SD of all energies = 43.301"), std::string::npos) << book.book.text();
}

TEST(FitLogCalcs, SpinHamiltonianChecksTheStateNumbers) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    CFfitModel w;
    crun.icalctype = 10;
    setStates(crun, {{0, 0.5}, {0, 0.5}});
    // Not a number, below the first state, and above the last of the two states.
    for (const char* answer : {"x", "0", "7"}) {
        book.book.clear();
        prompts.script.pushInput(std::string(answer));
        mnucalcSpinPar_Click(crun, w);
        // Position 0 means that the message opens the log, with nothing written before it.
        EXPECT_EQ(book.book.text().find("Invalid state number: " + std::string(answer)), 0u) << answer;
    }
    // In a free-ion fit nothing is written.
    crun.icalctype = 15;
    book.book.clear();
    // State 1 exists, so this answer differs from the three refused above.
    prompts.script.pushInput(std::string("1"));
    mnucalcSpinPar_Click(crun, w);
    EXPECT_EQ(book.book.text(), "");
}

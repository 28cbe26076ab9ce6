// eigenfixtures.h - what the tests of both eigen-solvers share: a matrix no solve can
// finish, and the check of the no-convergence stop.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/prompt.h"

namespace eigentest {

// diag(3, 1, 2, NaN): row 4 holds a value that is not finite.
inline DMatrix nonConvergent() {
    DMatrix a(4, 4);
    a(1, 1) = 3;
    a(2, 2) = 1;
    a(3, 3) = 2;
    a(4, 4) = std::numeric_limits<double>::quiet_NaN();
    return a;
}

// The two Log Book lines about eigenvalue # num, and no question: a Yes would have taken
// values that are not eigenvalues for a result.
inline void expectNoConvergenceReport(const platform::ScopedScriptedPrompts& prompts, const ScopedMemoryLogBook& log,
                                      const std::string& num) {
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_NE(log.book.text().find("error - no convergence after 30\r\niterations for eigenvalue # " + num + "\r\n"),
              std::string::npos)
        << log.book.text();
}

// Runs `solve` on the matrix of nonConvergent(): it throws EigenvaluesNotConverged naming
// # 4, the row of the NaN (a Yes in the script notwithstanding), with the Log Book lines.
template <class Solve>
void expectStopAtTheNonFiniteRow(Solve&& solve) {
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
    prompts.script.pushAnswer(platform::Answer::Yes);
    try {
        solve();
        ADD_FAILURE() << "the solver returned";
    } catch (const EigenvaluesNotConverged& e) {
        EXPECT_EQ(e.eigenvalue, 4);
        EXPECT_EQ(std::string(e.what()), "Eigenvalue error - no convergence after 30 iterations for eigenvalue # 4");
    }
    EXPECT_EQ(prompts.script.pendingAnswers(), 1u);  // nothing was asked
    expectNoConvergenceReport(prompts, log, "4");
}

}  // namespace eigentest

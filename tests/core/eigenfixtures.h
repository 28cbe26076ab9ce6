// eigenfixtures.h - what the tests of both eigen-solvers share: a matrix on which
// the QL iteration cannot converge, and the check of the no-convergence report.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/arrays.h"
#include "core/logbook.h"
#include "platform/prompt.h"

namespace eigentest {

// diag(3, 1, 2, NaN): eigenvalues 1 and 2 converge, the third cannot.
inline DMatrix nonConvergent() {
    DMatrix a(4, 4);
    a(1, 1) = 3;
    a(2, 2) = 1;
    a(3, 3) = 2;
    a(4, 4) = std::numeric_limits<double>::quiet_NaN();
    return a;
}

// Exactly one Yes/No question "Continue" about eigenvalue # num, and the two Log Book lines.
inline void expectNoConvergenceReport(const platform::ScopedScriptedPrompts& prompts, const ScopedMemoryLogBook& log,
                                      const std::string& num) {
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text,
              "Eigenvalue error - no convergence after 30 iterations for eigenvalue # " + num);
    EXPECT_EQ(prompts.script.shown()[0].title, "Continue");
    EXPECT_EQ(prompts.script.shown()[0].buttons, platform::Buttons::YesNo);
    EXPECT_NE(log.book.text().find("error - no convergence after 30\r\niterations for eigenvalue # " + num + "\r\n"),
              std::string::npos)
        << log.book.text();
}

}  // namespace eigentest

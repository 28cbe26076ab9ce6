// gratio_test.cpp - Stevens/Wybourne normalisation ratios against the closed forms of the
// tesseral harmonics (Rudowicz 1985, Table 1).
#include <gtest/gtest.h>

#include <cmath>

#include "supmodel/gratio.h"

TEST(Gratio, ClosedForms) {
    supmodel::gratio.redim(0, 6, 0, 6);
    supmodel::gratio(3, 1) = 42;  // an entry it must not write
    supmodel::initCFnormFactors();
    using supmodel::gratio;
    EXPECT_DOUBLE_EQ(gratio(2, 0), 1);
    EXPECT_DOUBLE_EQ(gratio(2, 2), std::sqrt(6.0));
    EXPECT_DOUBLE_EQ(gratio(4, 3), -4 * std::sqrt(35.0));
    EXPECT_DOUBLE_EQ(gratio(6, 5), -6 * std::sqrt(77.0));
    EXPECT_DOUBLE_EQ(gratio(6, 6), std::sqrt(231.0));
    EXPECT_EQ(gratio(3, 1), 42);
    EXPECT_EQ(gratio(2, 3), 0);
}

// lambda(k,q) = c_k / gratio(k,q) reproduces the published Wybourne-per-Stevens factors:
// B20 = 2 A20, B22 = (2/sqrt6) A22, B44 = (8/sqrt70) A44, B66 = (16/sqrt231) A66.
TEST(Gratio, StevensFactorsOfTheTable) {
    supmodel::initCFnormFactors();
    struct { int k, q; double lambda; } cases[] = {
        {2, 0, 2}, {2, 1, -0.408248}, {2, 2, 0.816497}, {4, 0, 8}, {4, 1, -0.894427}, {4, 2, 1.264911},
        {4, 3, -0.338062}, {4, 4, 0.956183}, {6, 0, 16}, {6, 1, -1.234427}, {6, 2, 1.561440},
        {6, 3, -0.780720}, {6, 4, 1.425393}, {6, 5, -0.303895}, {6, 6, 1.052723}};
    for (auto c : cases) {
        double ck = c.k == 2 ? 2 : c.k == 4 ? 8 : 16;
        EXPECT_NEAR(ck / supmodel::gratio(c.k, c.q), c.lambda, 1e-6) << c.k << c.q;
    }
}

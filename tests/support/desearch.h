#pragma once
// The differential-evolution search the road tests run: "New run - current settings", 20 members,
// a uniform start, the least-squares step and the matching on, a given length and seed.
#include "diffevol/qt/diffevolution.h"

namespace guitest {
inline void setUpMatchingSearch(diffevolution& w, const char* iterations, const char* seed) {
    diffevol::DEWindowModel& d = w.model();
    d.strategy = 1;  // "New run - current settings"
    d.controls.maxIterations = iterations;
    d.controls.np = "20";
    d.controls.normalInit = false;
    d.controls.nls = true;
    d.controls.automatch = true;
    d.controls.seed = seed;
    w.showModel();
}
}  // namespace guitest

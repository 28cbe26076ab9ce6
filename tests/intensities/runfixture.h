// runfixture.h - test support: plain runs of the real program with the generated tables of
// the build (the test programs' folder holds RME/), run type set as the run menus set it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../calc/realcf_fixture.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "support/scratchdir.h"

namespace inttest {

using realcftest::ParFile;
namespace fs = std::filesystem;

class RunTables : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(realcftest::generatedRME().parent_path());
        tmp_ = testsupport::makeScratchFolder("int");
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(tmp_, ec);
    }
    // A plain run of the real program; icalctype then names the run as the run menus do.
    bool run(const std::string& par, const std::string& options) {
        std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = options;
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = 0;
        const bool ok = realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        crun.icalctype = options == "/fi" ? 5 : 0;
        return ok;
    }
    bool run(const ParFile& p, const std::string& options) { return run(realcftest::writePar((tmp_ / "t.par").string(), p), options); }
    fs::path old_, tmp_;
    ScopedMemoryLogBook book_;
    platform::ScopedScriptedPrompts prompts_;
};

#define NEED_TABLES(n) \
    if (!realcftest::generatedTablesFor(n)) GTEST_SKIP() << "generated RME tables of f" << (n) << " are missing"

inline ParFile racahSet(int N, double E1, double E2, double E3, double zeta, double alpha, double beta, double gamma) {
    ParFile p;
    p.N = N;
    p.formCode = 0;
    p.major[1] = E1; p.major[2] = E2; p.major[3] = E3; p.major[4] = zeta;
    auto txt = [](double v) { std::ostringstream s; s.precision(10); s << v; return s.str(); };
    p.others = {{"Alpha", txt(alpha)}, {"Beta", txt(beta)}, {"Gamma", txt(gamma)}};
    return p;
}
inline ParFile ndAquo() { return racahSet(3, 4739.3, 23.999, 485.96, 884.58, 0.5611, -117.15, 1321.3); }

}  // namespace inttest

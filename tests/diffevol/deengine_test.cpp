// The optimiser on its own: parent draws, comparisons, start checks, ranges and presets, and
// seeded runs on functions whose minima are known.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "diffevol/deengine.h"
#include "diffevol/desettingsfile.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

using namespace diffevol;

namespace {

// sqrt of a function, counted and recorded.
class FunctionObjective : public DEObjective {
public:
    explicit FunctionObjective(std::function<double(const std::vector<double>&)> f) : f_(std::move(f)) {}
    void evaluate(std::vector<double>& u, double& AWSSD, double& Avdev) override {
        trials.push_back(u);
        AWSSD = Avdev = std::sqrt(f_(u));
    }
    void finish(const std::vector<double>& best, bool completed) override {
        finished = best;
        finishedCompleted = completed;
        ++finishes;
    }
    std::vector<std::vector<double>> trials;
    std::vector<double> finished;
    bool finishedCompleted = false;
    int finishes = 0;

private:
    std::function<double(const std::vector<double>&)> f_;
};

double rosenbrock(const std::vector<double>& u) {
    const double x = u[1], y = u[2];
    return 100 * (y - x * x) * (y - x * x) + (1 - x) * (1 - x);
}

struct RunResult {
    DEState st;
    std::string log;
    DEOutcome out;
};

RunResult runOn(DEObjective& obj, DESettings s, const std::vector<double>& start, const std::vector<double>& lo,
          const std::vector<double>& hi, bool rerun = false, DEState* keep = nullptr) {
    RunResult r;
    if (keep) r.st = *keep;
    DEHooks h;
    h.log = [&](const std::string& t) { r.log += t + "\n"; };
    h.dateText = [] { return std::string("2026-12-15"); };
    h.timeText = [] { return std::string("12:00:00"); };
    r.out = runde(r.st, s, rerun, start, lo, hi, obj, h);
    return r;
}

DESettings seeded(std::uint32_t seed, int np, double err, long maxIter) {
    DESettings s;
    s.fixedSeed = true;
    s.seed = seed;
    s.np = np;
    s.err = err;
    s.errText = vb::CStr(err);
    s.maxIterations = maxIter;
    return s;
}

}  // namespace

TEST(DEParents, DrawAvoidsTheGivenMembers) {
    std::set<int> seen;
    DERandom rnd(7);
    for (int k = 0; k < 200; ++k) {
        const int n = genrandomr(rnd, 4, 2, 2, 3);
        EXPECT_TRUE(n == 1 || n == 4) << n;
        seen.insert(n);
        EXPECT_EQ(genrandomr(rnd, 4, 1, 2, 3), 4);
    }
    EXPECT_EQ(seen.size(), 2u);
    platform::ScopedScriptedPrompts p;
    EXPECT_EQ(genrandomr(rnd, 3, 1, 1, 1), 0);
    ASSERT_EQ(p.script.shown().size(), 1u);
    EXPECT_EQ(p.script.shown()[0].text, "Too narrow range for generating random index");
}

TEST(DEParents, UniformDrawsStayBelowOneAndNormalDeviatesAreStandard) {
    DERandom rnd(11);
    double s = 0, s2 = 0;
    const int n = 20000;
    for (int k = 0; k < n; ++k) {
        const float r = rnd.draw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        const double g = normaldist(rnd);
        s += g;
        s2 += g * g;
    }
    EXPECT_NEAR(s / n, 0.0, 0.03);
    EXPECT_NEAR(s2 / n, 1.0, 0.04);
}

TEST(DECriteria, ThreeModes) {
    struct Case { Judge j; double o1, a, o2, v; bool better; } cases[] = {
        {Judge::First, 2.0, 1.0, 0.0, 9.0, true},     // first decides, second ignored
        {Judge::First, 1.0, 1.0, 9.0, 0.0, false},    // equal first: not better
        {Judge::Second, 0.0, 9.0, 2.0, 1.0, true},
        {Judge::Second, 9.0, 0.0, 1.0, 1.0, false},
        {Judge::Both, 1.0, 1.0, 1.0, 1.0, true},      // ties count as better
        {Judge::Both, 1.0, 1.0 + 1e-6, 1.0, 1.0, true},  // equal within 1e-5
        {Judge::Both, 1.0, 1.1, 1.0, 0.5, false},     // first worse
        {Judge::Both, 1.0, 0.5, 1.0, 1.1, false},     // second worse
        {Judge::Both, 1.0, 0.5, 1.0, 0.9, true},
    };
    for (const Case& c : cases) EXPECT_EQ(DEcriteria(c.j, c.o1, c.a, c.o2, c.v), c.better) << c.o1 << " " << c.a;
    EXPECT_EQ(judgeOf(false, true), Judge::First);
    EXPECT_EQ(judgeOf(true, false), Judge::Second);
    EXPECT_EQ(judgeOf(true, true), Judge::Both);
}

TEST(DEStart, ChecksAndTheirTexts) {
    struct Case { double sd, err, lambda; float cr, f; bool accelerated; const char* text; } cases[] = {
        {0, 0.01, 0.8, 0.9f, 0.8f, false, "Positive value of SD is needed!"},
        {1, 0, 0.8, 0.9f, 0.8f, false, "Positive value of ERR is needed!"},
        {1, 0.01, 1.5, 0.9f, 0.8f, false, "Positive and <=1 value of Lambda is needed!"},
        {1, 0.01, 1.5, 0.9f, 0.8f, true, "Positive and <=1 value of Lambda is needed!"},
        {1, 0.01, 0.8, 1.2f, 0.8f, false, "Positive and <=1 value of CR is needed!"},
        {1, 0.01, 0.8, 0.9f, 0.0f, false, "Positive value of F is needed!"},
        {1, 0.01, 0.8, 0.9f, 2.0f, false, ""},
    };
    for (const Case& c : cases) {
        DESettings s;
        s.sd = c.sd;
        s.err = c.err;
        s.lambda = c.lambda;
        s.cr = c.cr;
        s.f = c.f;
        s.accelerated = c.accelerated;
        EXPECT_EQ(settingsProblem(s), c.text);
    }
    EXPECT_EQ(populationProblem(4, 4), "Value of NP (No. of Parents) should be greater than 4");
    EXPECT_EQ(populationProblem(1, 3), "Value of NP (No. of Parents) should be greater than 3");
    EXPECT_EQ(populationProblem(1, 4), "");
    // A refused run changes nothing and evaluates nothing.
    FunctionObjective obj(rosenbrock);
    DESettings s = seeded(1, 2, 1e-6, 10);
    RunResult r = runOn(obj, s, {0, -1.2, 1}, {0, -2, -2}, {0, 2, 3});
    EXPECT_EQ(r.out.end, DEEnd::Refused);
    EXPECT_EQ(r.out.title, "Error in setting Differential Evolution parameter");
    EXPECT_TRUE(obj.trials.empty());
    EXPECT_EQ(r.st.state, 0);
}

TEST(DELimits, RangeRule) {
    struct Case { double v; bool cf; float f; double lo, hi; } cases[] = {
        {100, false, 0.4f, 60, 140}, {100, true, 0.4f, 0, 200},   {100, false, 0.0f, 100, 100},
        {100, true, 0.0f, 100, 100}, {100, false, 1.0f, 0, 200},  {100, true, 1.0f, -150, 350},
        {0, false, 0.4f, 0, 0},      {-50, false, 0.4f, -70, -30},
    };
    for (const Case& c : cases) {
        const Range r = limitRule(c.v, c.cf, c.f);
        EXPECT_NEAR(r.lower, c.lo, 1e-4) << c.v;
        EXPECT_NEAR(r.upper, c.hi, 1e-4) << c.v;
    }
}

TEST(DEPresets, AnotherTrialRaisesSdAndNewGuessWidensTheRanges) {
    DEControls c;
    c.sd = "1";
    for (const char* expect : {"1.2", "1.4", "1.6"}) {
        EXPECT_TRUE(applyStrategy(c, 8).message.empty());
        EXPECT_EQ(c.sd, expect);
    }
    EXPECT_EQ(c.maxIterations, "1");
    EXPECT_TRUE(c.automatch && c.nls && !c.accelerated);
    struct Case { int from, to; } slides[] = {{40, 60}, {80, 100}, {90, 100}};
    for (const Case& s : slides) {
        c.slider = s.from;
        EXPECT_TRUE(applyStrategy(c, 10).sliderMoved);
        EXPECT_EQ(c.slider, s.to);
    }
    DEControls d;
    const DEControls before = d;
    EXPECT_EQ(applyStrategy(d, 0).message, "Please select a strategy to run!");
    EXPECT_EQ(applyStrategy(d, 6).message, "Please select a strategy to re-run!");
    EXPECT_EQ(applyStrategy(d, -1).message, "Incorrect selection of strategy to run!");
    EXPECT_TRUE(applyStrategy(d, 1).message.empty());
    EXPECT_EQ(d.err, before.err);
    EXPECT_EQ(d.np, before.np);
    applyStrategy(d, 3);
    EXPECT_EQ(d.err, "0.001");
    EXPECT_EQ(d.slider, 10);
    EXPECT_TRUE(d.accelerated);
    EXPECT_EQ(d.np, before.np);  // no preset changes NP
}

TEST(DERun, RosenbrockFromItsClassicStart) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        FunctionObjective obj(rosenbrock);
        DESettings s = seeded(seed, 20, 1e-6, 400);
        RunResult r = runOn(obj, s, {0, -1.2, 1}, {0, -2, -2}, {0, 2, 3});
        ASSERT_EQ(r.out.end, DEEnd::Completed) << r.out.message;
        EXPECT_LE(r.st.iteration - 1, 400);
        EXPECT_NEAR(r.st.best[1], 1.0, 1e-4) << "seed " << seed;
        EXPECT_NEAR(r.st.best[2], 1.0, 1e-4) << "seed " << seed;
        EXPECT_EQ(obj.finishes, 1);
        EXPECT_TRUE(obj.finishedCompleted);
        EXPECT_EQ(obj.finished, r.st.best);
    }
}

TEST(DERun, ShiftedSphereInFiveDimensions) {
    auto sphere = [](const std::vector<double>& u) {
        double s = 0;
        for (int j = 1; j <= 5; ++j) s += (u[j] - j) * (u[j] - j);
        return s;
    };
    for (std::uint32_t seed : {4u, 5u, 6u}) {
        FunctionObjective obj(sphere);
        DESettings s = seeded(seed, 50, 1e-6, 400);
        std::vector<double> start(6, 0.0), lo(6, -10.0), hi(6, 10.0);
        RunResult r = runOn(obj, s, start, lo, hi);
        ASSERT_EQ(r.out.end, DEEnd::Completed);
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(r.st.best[j], j, 1e-4) << "seed " << seed << " j " << j;
    }
}

TEST(DERun, SameSeedSameRunAndTheOrdinarySchemeIgnoresLambda) {
    auto once = [](std::uint32_t seed, double lambda, bool accelerated) {
        FunctionObjective obj(rosenbrock);
        DESettings s = seeded(seed, 12, 1e-9, 15);
        s.lambda = lambda;
        s.accelerated = accelerated;
        return runOn(obj, s, {0, -1.2, 1}, {0, -2, -2}, {0, 2, 3});
    };
    const RunResult a = once(9, 0.8, false), b = once(9, 0.8, false), c = once(9, 0.3, false);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.st.x, b.st.x);
    // The Log Book names Lambda; the population and its table do not depend on it.
    EXPECT_EQ(a.st.x, c.st.x);
    const std::string table = "\n" + std::string(64, '#') + "\n";
    ASSERT_NE(a.log.find(table), std::string::npos);
    EXPECT_EQ(a.log.substr(a.log.find(table)), c.log.substr(c.log.find(table)));
    const RunResult d = once(9, 0.8, true), e = once(9, 0.3, true);
    EXPECT_NE(d.st.x, e.st.x);
    EXPECT_NE(once(10, 0.8, false).st.x, a.st.x);
    EXPECT_NE(a.log.find("**** CF Fitting by Differential Evolution Method completed on 2026-12-15 at 12:00:00 "
                         "(Max. no. of iteration = 15 reached) *****"),
              std::string::npos);
    EXPECT_NE(a.log.find("Ordinary Scheme. .Use fixed energy levels.  \r"), std::string::npos);
    EXPECT_NE(a.log.find("||SD = 1  ||Seed = 9\r"), std::string::npos);
}

TEST(DERun, OneParameterTakesTheMutantAndOneGenerationCountsTwo) {
    // Wide limits: every trial is evaluated, in member order after the initial population.
    std::vector<std::vector<double>> members;
    DEState* live = nullptr;
    struct Obj : DEObjective {
        std::vector<std::vector<double>>* members;
        DEState** live;
        int n = 0, NP = 0, differing = 0, trials = 0;
        void evaluate(std::vector<double>& u, double& a, double& v) override {
            ++n;
            if (n > NP) {
                const int i = (n - NP - 1) % NP + 1;
                ++trials;
                if (u[1] != (*live)->x[i][1]) ++differing;
            }
            a = v = std::fabs(u[1] - 3.0);
        }
    } obj;
    obj.members = &members;
    obj.live = &live;
    obj.NP = 8;
    DESettings s = seeded(3, 8, 1e-12, 1);
    s.cr = 1e-6f;
    s.sd = 1e-6;  // members within a unit of the start: every mutant stays inside
    DEState st;
    live = &st;
    DEHooks h;
    const DEOutcome out = runde(st, s, false, {0, 1.0}, {0, -1e6}, {0, 1e6}, obj, h);
    ASSERT_EQ(out.end, DEEnd::Completed);
    EXPECT_EQ(obj.trials, 8);
    EXPECT_EQ(obj.differing, 8);
    EXPECT_EQ(st.iteration, 2);  // Max Iteration 1: one generation, the box then reads 2
}

TEST(DERun, TrialsOutsideTheLimitsAreNeverEvaluated) {
    int outside = 0;
    FunctionObjective obj([&](const std::vector<double>& u) {
        if (u[1] < -0.5 || u[1] > 0.5 || u[2] < -0.5 || u[2] > 0.5) ++outside;
        return u[1] * u[1] + u[2] * u[2];
    });
    DESettings s = seeded(21, 10, 1e-9, 20);
    s.f = 2.0f;  // large steps leave the box often
    RunResult r = runOn(obj, s, {0, 0.4, 0.4}, {0, -0.5, -0.5}, {0, 0.5, 0.5});
    ASSERT_EQ(r.out.end, DEEnd::Completed);
    EXPECT_EQ(outside, 0);
    EXPECT_LT(static_cast<long>(obj.trials.size()), 10 + 10 * (r.st.iteration - 1));
}

TEST(DERun, CancelLeavesTheBestSetAndWritesNoTable) {
    FunctionObjective obj(rosenbrock);
    DESettings s = seeded(5, 10, 1e-9, 50);
    DEState st;
    std::string log;
    int checks = 0;
    DEHooks h;
    h.log = [&](const std::string& t) { log += t + "\n"; };
    h.stopCheck = [&] { return ++checks < 25; };  // cancelled in the second generation
    const DEOutcome out = runde(st, s, false, {0, -1.2, 1}, {0, -2, -2}, {0, 2, 3}, obj, h);
    EXPECT_EQ(out.end, DEEnd::Cancelled);
    EXPECT_EQ(st.state, -1);
    EXPECT_EQ(obj.finishes, 1);
    EXPECT_FALSE(obj.finishedCompleted);
    EXPECT_EQ(obj.finished, st.best);
    EXPECT_EQ(log.find("\n" + std::string(64, '#') + "\n"), std::string::npos);
    EXPECT_EQ(log.find("completed on"), std::string::npos);
    // A re-run continues the kept population.
    const auto kept = st.x;
    FunctionObjective obj2(rosenbrock);
    DEHooks h2;
    s.maxIterations = 1;
    const DEOutcome again = runde(st, s, true, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, obj2, h2);
    EXPECT_EQ(again.end, DEEnd::Completed);
    EXPECT_EQ(obj2.trials.size() <= 10u, true);  // no new population: only trials
    EXPECT_EQ(st.NP, 10);
}

// A run cancelled or failed before its first generation completes leaves the start values as
// the best set; a failure is reported once with its title and ends the run.
TEST(DERun, EndsBeforeTheFirstGenerationLeaveTheStartValues) {
    const std::vector<double> start = {0, -1.2, 1};
    struct Case {
        const char* what;
        int cancelAt;  // stop check that cancels (0: none)
        int failAt;    // evaluation that throws (0: none)
        DEEnd end;
    } cases[] = {
        {"cancelled after member 20 of the population", 1, 0, DEEnd::Cancelled},
        {"cancelled at the first trial", 2, 0, DEEnd::Cancelled},
        {"failed in the population", 0, 7, DEEnd::Failed},
        {"failed at the first trial", 0, 31, DEEnd::Failed},
    };
    for (const Case& c : cases) {
        struct Failing : FunctionObjective {
            using FunctionObjective::FunctionObjective;
            int failAt = 0;
            void evaluate(std::vector<double>& u, double& a, double& v) override {
                if (static_cast<int>(trials.size()) + 1 == failAt) throw std::runtime_error("the calculation failed");
                FunctionObjective::evaluate(u, a, v);
            }
        } obj(rosenbrock);
        obj.failAt = c.failAt;
        DESettings s = seeded(8, 30, 1e-9, 50);
        DEState st;
        int checks = 0;
        std::string log;
        DEHooks h;
        h.log = [&](const std::string& t) { log += t + "\n"; };
        h.stopCheck = [&] { return ++checks != c.cancelAt; };
        const DEOutcome out = runde(st, s, false, start, {0, -2, -2}, {0, 2, 3}, obj, h);
        EXPECT_EQ(out.end, c.end) << c.what;
        EXPECT_EQ(obj.finishes, 1) << c.what;
        EXPECT_FALSE(obj.finishedCompleted) << c.what;
        EXPECT_EQ(obj.finished, start) << c.what;
        EXPECT_EQ(log.find("completed on"), std::string::npos) << c.what;
        if (c.end == DEEnd::Failed) {
            EXPECT_EQ(out.message, "the calculation failed") << c.what;
            EXPECT_EQ(out.title, "Error in running Differential Evolution") << c.what;
        }
    }
}

// An objective that refines what it judges (a least-squares step, the mean offset in Eav):
// every member of the population, the initial ones included, is the vector it judged, so
// that each member's deviation is the deviation of its own values and the best set is the
// refined one.
TEST(DERun, EveryMemberIsTheVectorItsDeviationBelongsTo) {
    struct Refining : DEObjective {
        // Half the way to the minimum at (2, -1) on each component.
        void evaluate(std::vector<double>& u, double& a, double& v) override {
            u[1] = 0.5 * (u[1] + 2.0);
            u[2] = 0.5 * (u[2] - 1.0);
            a = v = deviation(u);
        }
        static double deviation(const std::vector<double>& u) {
            return std::sqrt((u[1] - 2.0) * (u[1] - 2.0) + (u[2] + 1.0) * (u[2] + 1.0));
        }
    } obj;
    struct Case {
        const char* what;
        long maxIterations;
    } cases[] = {{"one generation", 1}, {"several generations", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runOn(obj, seeded(17, 8, 1e-12, c.maxIterations), {0, 5.0, 3.0}, {0, -20, -20}, {0, 20, 20});
        ASSERT_EQ(r.out.end, DEEnd::Completed);
        for (int i = 1; i <= r.st.NP; ++i) {
            EXPECT_DOUBLE_EQ(r.st.objfn1[i], Refining::deviation(r.st.x[i])) << "member " << i;
            EXPECT_DOUBLE_EQ(r.st.objfn2[i], Refining::deviation(r.st.x[i])) << "member " << i;
        }
        EXPECT_DOUBLE_EQ(Refining::deviation(r.st.best), r.st.objfn1[r.st.ibest]);
    }
}

// Every completed run says in its completion line why it stopped.
TEST(DERun, EveryStopSaysWhyInTheCompletionLine) {
    auto sphere = [](double floor) {
        return [floor](const std::vector<double>& u) { return floor + (u[1] - 3) * (u[1] - 3) + (u[2] + 2) * (u[2] + 2); };
    };
    // A rugged function whose best keeps a spread of members behind it: its best stops
    // improving long before the members agree.
    auto rugged = [](const std::vector<double>& u) {
        const double x = 1000 * std::fabs(u[1]);
        return 4 + (x - std::floor(x));
    };
    struct Case {
        const char* what;
        std::function<double(const std::vector<double>&)> f;
        double err;
        long maxIter;
        int state;
        const char* reason;
    } cases[] = {
        {"iteration limit", sphere(0), 1e-12, 3, 1, " (Max. no. of iteration = 3 reached) *****"},
        {"below ERR before the first generation", [](const std::vector<double>&) { return 0.0; }, 0.01, 50, 1,
         " (RMS Dev < 0.01 before the first generation) *****"},
        {"a deviation below ERR", sphere(0), 0.01, 1000, 2, " (minimal RMS Dev < 0.01) *****"},
        {"spread below ERR", sphere(25), 0.01, 1000, 4, " (SD of RMS Dev < 0.01) *****"},
        {"no change of the best", rugged, 1e-9, 100000, 3,
         " (no change: the best set's RMS Dev unchanged over 50 generations) *****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FunctionObjective obj(c.f);
        DESettings s = seeded(31, 10, c.err, c.maxIter);
        s.errText = vb::CStr(c.err);
        const RunResult r = runOn(obj, s, {0, 0, 0}, {0, -10, -10}, {0, 10, 10});
        ASSERT_EQ(r.out.end, DEEnd::Completed);
        EXPECT_EQ(r.st.state, c.state);
        EXPECT_NE(r.log.find("**** CF Fitting by Differential Evolution Method completed on 2026-12-15 at 12:00:00" +
                             std::string(c.reason)),
                  std::string::npos)
            << r.log.substr(r.log.rfind("****", r.log.size() - 8) > 200 ? r.log.rfind("****", r.log.size() - 8) - 200 : 0);
        if (c.state == 3) {
            // The best member's deviation of its last 50 generations is one value.
            EXPECT_LT(r.st.iteration - 1, c.maxIter);
            EXPECT_GE(r.st.iteration - 1, 51);
        }
    }
}

// Two trials of different members that score alike (here every trial on the plateau away from
// the basin scores exactly 1000) do not end a run whose best member still improves: it runs
// its 1000 generations.
TEST(DERun, TiedTrialsDoNotStopARunWhoseBestImproves) {
    struct Plateau : DEObjective {
        double last = -1;
        long ties = 0, calls = 0;
        void evaluate(std::vector<double>& u, double& a, double& v) override {
            const double d = std::fabs(u[1]) > 30 ? 1000.0 : std::sqrt(u[1] * u[1] + u[2] * u[2]);
            if (d == last) ++ties;
            last = d;
            ++calls;
            a = v = d;
        }
    } obj;
    DESettings s = seeded(12, 20, 1e-300, 1000);
    const RunResult r = runOn(obj, s, {0, 0.9, 0.9}, {0, -100, -100}, {0, 100, 100});
    ASSERT_EQ(r.out.end, DEEnd::Completed);
    EXPECT_GT(obj.ties, 20);  // consecutive evaluations that tie exactly
    EXPECT_EQ(r.st.state, 1);
    EXPECT_EQ(r.st.iteration - 1, 1000);
    EXPECT_NE(r.log.find("(Max. no. of iteration = 1000 reached) *****"), std::string::npos);
    EXPECT_LT(r.st.objfn1[r.st.ibest], 1e-20);
}

// When most trials fall outside the limits the end of the run says so and names what helps;
// the share it gives is the judged trials' share of all trials of the generations, counted
// here by the objective itself.
TEST(DERun, TheEndSaysWhenMostTrialsFellOutsideTheLimits) {
    struct Case {
        const char* what;
        double half;   // half-width of the box around the start
        double sd;     // initial spread in units of the half-width
        bool noted;
    } cases[] = {
        {"members on the limits of a narrow box", 1, 1.0, true},
        {"members near the start of a box wide enough", 1000, 0.01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Six parameters whose minimum lies beyond the narrow box: its members crowd on the limits.
        FunctionObjective obj([](const std::vector<double>& u) {
            double f = 0;
            for (int j = 1; j <= 6; ++j) f += (u[j] - 5) * (u[j] - 5);
            return f;
        });
        DESettings s = seeded(5, 20, 1e-12, 30);
        s.sd = c.sd;
        const RunResult r = runOn(obj, s, std::vector<double>(7, 0.0), std::vector<double>(7, -c.half),
                                  std::vector<double>(7, c.half));
        ASSERT_EQ(r.out.end, DEEnd::Completed);
        const long generations = r.st.iteration - 1, trials = generations * 20;
        const long judged = static_cast<long>(obj.trials.size()) - 20;
        const std::string::size_type at = r.log.find("Only ");
        EXPECT_EQ(at != std::string::npos, c.noted);
        EXPECT_EQ(2 * judged < trials, c.noted);
        if (at == std::string::npos) continue;
        const std::string expected = "Only " + vb::Format(100.0 * judged / trials, "0.00") + " % of the " +
                                     std::to_string(trials) + " trials lay within the limits and were judged";
        EXPECT_EQ(r.log.substr(at, expected.size()), expected);
        EXPECT_NE(r.log.find("Wider limits (the \"Parameter limits\" slider, or limits typed into the table) or the "
                             "\"New run - ultimate solution\" strategy let more trials count."),
                  std::string::npos);
        // After the completion line.
        EXPECT_GT(at, r.log.find("completed on"));
    }
}

// A component that the objective sets itself (Eav with the mean offset) is not judged by its
// limits: its trials are judged and accepted although the value written lies outside the box.
TEST(DERun, AComponentTheObjectiveSetsIsNotJudgedByItsLimits) {
    struct Offset : DEObjective {
        bool sets = true;
        long calls = 0;
        void evaluate(std::vector<double>& u, double& a, double& v) override {
            ++calls;
            u[1] = 10133.332;  // the mean offset, far outside the box 0 to 0
            a = v = std::fabs(u[2] - 2.0) + 1.0;
        }
        bool setsItself(int j) const override { return sets && j == 1; }
    };
    for (bool sets : {true, false}) {
        SCOPED_TRACE(sets ? "Eav set by the objective" : "Eav judged by its box");
        Offset obj;
        obj.sets = sets;
        DEState st;
        DEHooks h;
        const DEOutcome out = runde(st, seeded(3, 10, 1e-12, 20), false, {0, 0, 0}, {0, 0, -10}, {0, 0, 10}, obj, h);
        ASSERT_EQ(out.end, DEEnd::Completed);
        if (sets) {
            EXPECT_GT(st.changes, 0);
            EXPECT_NEAR(st.best[2], 2.0, 0.05);
            EXPECT_EQ(st.best[1], 10133.332);
        } else {
            EXPECT_EQ(st.changes, 0);
        }
    }
}

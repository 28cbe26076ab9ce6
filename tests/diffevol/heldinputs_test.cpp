// heldinputs_test.cpp - a command takes its inputs as one value. The run holds none of the
// windows' settings of its own (a static check: the build fails if one comes back), the run
// driver calls back into no window for its inputs, and a window's setting reaches the session's
// run only when the next command the gate admits takes it: never while a run yields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/rundriver.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "session/heldinputs.h"
#include "session/rungate.h"
#include "session/session.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "support/restore.h"

namespace {

// The settings of the windows, each as a member a type may hold.
template <class T> concept HoldsUseCCF = requires(T t) { t.useCCF; };
template <class T> concept HoldsUseSCCF = requires(T t) { t.useSCCF; };
template <class T> concept HoldsUseLCCF = requires(T t) { t.useLCCF; };
template <class T> concept HoldsUseOCCF = requires(T t) { t.useOCCF; };
template <class T> concept HoldsPointGroup = requires(T t) { t.curPtGroup; };
template <class T> concept HoldsStoreSwitch = requires(T t) { t.storeaddprops; };
template <class T> concept HoldsAccuracy = requires(T t) { t.propaccuracy; };
template <class T> concept HoldsParameterFile = requires(T t) { t.parfile; };
template <class T> concept HoldsShellSwitch = requires(T t) { t.actualShell; };
template <class T> concept HoldsComponentCount = requires(T t) { t.componentCount; };
template <class T> concept HoldsLevels = requires(T t) { t.highestlevel; };
template <class T> concept HoldsGSwitch = requires(T t) { t.gfitflag; };

// The run's own members never again hold a window's setting: they are the inputs' value.
static_assert(!HoldsUseCCF<CalcRun> && !HoldsUseSCCF<CalcRun> && !HoldsUseLCCF<CalcRun> && !HoldsUseOCCF<CalcRun>,
              "the correlation choice is the inputs', not the run's");
static_assert(!HoldsPointGroup<CalcRun>, "the point-group choice is the inputs', not the run's");
static_assert(!HoldsStoreSwitch<CalcRun> && !HoldsAccuracy<CalcRun>, "the fitting window's settings are the inputs'");
static_assert(!HoldsParameterFile<CalcRun> && !HoldsShellSwitch<CalcRun> && !HoldsComponentCount<CalcRun>,
              "the parameter file and the options window's settings are the inputs'");

// The hooks the driver called mid-run for its inputs are gone.
template <class T> concept AsksTheInputWindow = requires(T t) { t.currentParameterFile; };
template <class T> concept AsksTheDialog = requires(T t) { t.askParameterFile; };
template <class T> concept AsksTheShell = requires(T t) { t.actualShell; };
template <class T> concept AsksTheCount = requires(T t) { t.componentCount; };
static_assert(!AsksTheInputWindow<rundriver::DriverHooks> && !AsksTheDialog<rundriver::DriverHooks> &&
                  !AsksTheShell<rundriver::DriverHooks> && !AsksTheCount<rundriver::DriverHooks>,
              "the driver asks no window for its inputs");

// The settings held while a test runs, put back at its end, and the session's run as found.
struct HeldInputsTest : ::testing::Test {
    HeldSettings found = takeHeldInputsAside();
    CalcRun runFound = calcRun();
    platform::ScopedScriptedPrompts prompts;
    ~HeldInputsTest() override {
        putHeldInputsBack(std::move(found));
        calcRun() = runFound;
    }
};

}  // namespace

// The one value holds every input a command takes: the same rule as the static checks, said per
// setting, so that a report names the setting.
TEST(RunInputsValue, HoldsEveryInputACommandTakesAndTheRunNoneOfItsOwn) {
    struct Row {
        const char* setting;
        bool inInputs, inRun;
    };
    const Row rows[] = {
        {"useCCF", HoldsUseCCF<RunInputs>, HoldsUseCCF<CalcRun>},
        {"useSCCF", HoldsUseSCCF<RunInputs>, HoldsUseSCCF<CalcRun>},
        {"useLCCF", HoldsUseLCCF<RunInputs>, HoldsUseLCCF<CalcRun>},
        {"useOCCF", HoldsUseOCCF<RunInputs>, HoldsUseOCCF<CalcRun>},
        {"curPtGroup", HoldsPointGroup<RunInputs>, HoldsPointGroup<CalcRun>},
        {"storeaddprops", HoldsStoreSwitch<RunInputs>, HoldsStoreSwitch<CalcRun>},
        {"propaccuracy", HoldsAccuracy<RunInputs>, HoldsAccuracy<CalcRun>},
        {"parfile", HoldsParameterFile<RunInputs>, HoldsParameterFile<CalcRun>},
        {"actualShell", HoldsShellSwitch<RunInputs>, HoldsShellSwitch<CalcRun>},
        {"componentCount", HoldsComponentCount<RunInputs>, HoldsComponentCount<CalcRun>},
        {"highestlevel", HoldsLevels<RunInputs>, HoldsLevels<CalcRun>},
        {"gfitflag", HoldsGSwitch<RunInputs>, HoldsGSwitch<CalcRun>},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(r.inInputs) << r.setting;
        EXPECT_FALSE(r.inRun) << r.setting;
    }
}

// A setting made while no command runs waits for the next command the gate admits, which takes
// every setting held, in the order they were made, into the session's run once.
TEST_F(HeldInputsTest, ASettingReachesTheRunWhenTheNextCommandStarts) {
    calcRun().inputs.curPtGroup.ptGroupNo = 5;
    calcRun().inputs.useCCF = 0;
    holdInput([](RunInputs& in) { in.curPtGroup.ptGroupNo = 9; });
    holdInput([](RunInputs& in) { in.useCCF = -1; });
    holdInput([](RunInputs& in) { in.curPtGroup.ptGroupNo = 12; });
    EXPECT_EQ(calcRun().inputs.curPtGroup.ptGroupNo, 5) << "no command has taken it yet";
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 12) << "the windows show what they hold";
    EXPECT_EQ(heldInputs().useCCF, -1);
    int seenGroup = 0, seenCcf = 0;
    runCommand([&](const RunPublisher&) {
        seenGroup = calcRun().inputs.curPtGroup.ptGroupNo;
        seenCcf = calcRun().inputs.useCCF;
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(seenGroup, 12);
    EXPECT_EQ(seenCcf, -1);
    EXPECT_EQ(heldInputCount(), 0u);
}

// While a run yields, a window's setting is held: the run's inputs stay as the run took them,
// also through the commands nested in the running command, and the refused commands take
// nothing. The first command after the run takes it.
TEST_F(HeldInputsTest, ASettingMadeWhileARunYieldsWaitsForTheRunsEnd) {
    calcRun().inputs.propaccuracy = 1e-5;
    calcRun().inputs.storeaddprops = 0;
    double accuracyAtEnd = 0;
    runCommand([&](const RunPublisher&) {
        {
            const platform::YieldingRun yielding("A run is in progress.", "Run");
            holdInput([](RunInputs& in) { in.propaccuracy = 1e-3; });
            holdInput([](RunInputs& in) { in.storeaddprops = -1; });
            EXPECT_EQ(calcRun().inputs.propaccuracy, 1e-5);
            bool ran = false;
            EXPECT_EQ(runCommand([&](const RunPublisher&) {
                          ran = true;
                          return rundriver::RunStatus::Completed;
                      }),
                      rundriver::RunStatus::Cancelled);
            EXPECT_FALSE(ran);
            EXPECT_EQ(heldInputCount(), 2u) << "a refused command takes nothing";
        }
        // The running command goes on (its nested commands too) on what it took.
        runCommand([&](const RunPublisher&) { return rundriver::RunStatus::Completed; });
        accuracyAtEnd = calcRun().inputs.propaccuracy;
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(accuracyAtEnd, 1e-5);
    EXPECT_EQ(calcRun().inputs.storeaddprops, 0);
    runCommand([](const RunPublisher&) { return rundriver::RunStatus::Completed; });
    EXPECT_EQ(calcRun().inputs.propaccuracy, 1e-3);
    EXPECT_EQ(calcRun().inputs.storeaddprops, -1);
}

// A setting of the session's own values (the fit set's levels, the Log Book's switch) made while
// a run yields is held: the running command reads the values it started with to its end, its
// nested commands too, a refused command makes nothing, and the next command the gate admits
// makes them in the order made. Made while no run yields, a setting is made at once.
TEST_F(HeldInputsTest, ASessionSettingMadeWhileARunYieldsIsMadeWhenTheNextCommandStarts) {
    const Int16 highest = fitSet().highestlevel, most = fitSet().maxdifflevels;
    const bool logging = loggingOn();
    setLogging("1");
    fitSet().highestlevel = 91;
    fitSet().maxdifflevels = 0;
    Int16 levelsAtEnd = 0;
    bool loggingAtEnd = false;
    runCommand([&](const RunPublisher&) {
        {
            const platform::YieldingRun yielding("A fit is in progress.", "Fit");
            holdSetting([] {
                fitSet().highestlevel = 20;
                fitSet().maxdifflevels = 20;
            });
            holdSetting([] { setLogging("0"); });
            holdSetting([] { fitSet().highestlevel = 30; });
            EXPECT_EQ(fitSet().highestlevel, 91);
            EXPECT_TRUE(loggingOn());
            EXPECT_EQ(runCommand([](const RunPublisher&) { return rundriver::RunStatus::Completed; }),
                      rundriver::RunStatus::Cancelled);
            EXPECT_EQ(heldSettingCount(), 3u) << "a refused command makes nothing";
        }
        runCommand([](const RunPublisher&) { return rundriver::RunStatus::Completed; });
        levelsAtEnd = fitSet().highestlevel;
        loggingAtEnd = loggingOn();
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(levelsAtEnd, 91);
    EXPECT_TRUE(loggingAtEnd) << "the running command logs as it started";
    Int16 levels = 0, mostLevels = 0;
    bool loggingInNext = true;
    runCommand([&](const RunPublisher&) {
        levels = fitSet().highestlevel;
        mostLevels = fitSet().maxdifflevels;
        loggingInNext = loggingOn();
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(levels, 30) << "made in the order made";
    EXPECT_EQ(mostLevels, 20);
    EXPECT_FALSE(loggingInNext);
    EXPECT_EQ(heldSettingCount(), 0u);
    holdSetting([] { fitSet().highestlevel = 5; });
    EXPECT_EQ(fitSet().highestlevel, 5) << "no run yields: made at once";
    fitSet().highestlevel = highest;
    fitSet().maxdifflevels = most;
    setLogging(logging ? "1" : "0");
}

// Code a command runs itself (a window loaded by the command) sets the command's run at once,
// behind what a yield held before it; a component count given sets the run's counts as the
// options window's count does.
TEST_F(HeldInputsTest, ACommandsOwnSettingGoesIntoItsRunAtOnceInTheOrderMade) {
    calcRun().inputs.curPtGroup.ptGroupNo = 1;
    runCommand([&](const RunPublisher&) {
        holdInput([](RunInputs& in) { in.componentCount = 4; });
        EXPECT_EQ(calcRun().inputs.componentCount, 4);
        EXPECT_EQ(calcRun().nLargestComponents, 4);
        EXPECT_EQ(calcRun().nKeptComponents, 6);
        EXPECT_EQ(heldInputCount(), 0u);
        {
            const platform::YieldingRun yielding("A run is in progress.", "Run");
            holdInput([](RunInputs& in) { in.curPtGroup.ptGroupNo = 7; });
        }
        holdInput([](RunInputs& in) { in.curPtGroup.ptGroupNo = 3; });
        EXPECT_EQ(calcRun().inputs.curPtGroup.ptGroupNo, 3);
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(heldInputCount(), 2u);
    EXPECT_EQ(heldInputs().curPtGroup.ptGroupNo, 3) << "the later setting stands";
    runCommand([](const RunPublisher&) { return rundriver::RunStatus::Completed; });
    EXPECT_EQ(calcRun().inputs.curPtGroup.ptGroupNo, 3);
    EXPECT_EQ(calcRun().inputs.componentCount, 4);
}

// A command takes the rest of its inputs once, through the windows' services: the parameter file,
// the shell switch, the component count, with the fit set's levels and g-factor switch and the
// settings of the session's run, in one value.
TEST_F(HeldInputsTest, ACommandTakesItsInputsAsOneValue) {
    const WindowServices services = windowServices();
    int asked = 0;
    WindowServices s = services;
    s.takeInputs = [&]() -> std::optional<RunInputs> {
        ++asked;
        RunInputs in;
        in.parfile = "/nowhere/pr.par";
        in.actualShell = true;
        in.componentCount = 5;
        return in;
    };
    setWindowServices(s);
    testsupport::Restore<Int16> levels{fitSet().highestlevel}, gswitch{fitSet().gfitflag};
    fitSet().highestlevel = 40;
    fitSet().gfitflag = -1;
    calcRun().inputs.curPtGroup.ptGroupNo = 9;
    holdInput([](RunInputs& in) { in.useCCF = -1; });
    std::optional<RunInputs> taken;
    runCommand([&](const RunPublisher&) {
        taken = takeWindowInputs();
        return rundriver::RunStatus::Completed;
    });
    setWindowServices(services);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(taken->parfile, "/nowhere/pr.par");
    EXPECT_TRUE(taken->actualShell);
    EXPECT_EQ(taken->componentCount, 5);
    EXPECT_EQ(taken->highestlevel, 40);
    EXPECT_EQ(taken->gfitflag, -1);
    EXPECT_EQ(taken->curPtGroup.ptGroupNo, 9);
    EXPECT_EQ(taken->useCCF, -1);
}

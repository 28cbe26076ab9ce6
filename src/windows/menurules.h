// menurules.h - the fitting window's Run and Options menu rules, as pure functions of the
// run's state: the window's openers apply what these return to their items.
#pragma once

#include <string>

namespace toolwindows {

// Enabled flags of the fitting window's Run items after its Run menu opened.
struct FitRunMenu {
    bool realCalc = false, complexCalc = false, freeIonCalc = false;   // "&Calculations of Energy Levels"
    bool realFit = false, complexFit = false, freeIonFit = false;      // "&Least-Squares Method"
    bool smFit = false, deSmFit = false;   // "&Superposition Model Fit", DE's "&Superposition Model fit"
    bool diffEvolution = true;             // the submenu "&Differential Evolution"
};
// icalctype's units digit: 0 real, 1 complex, 5 free ion; smChecked: "Set &Superposition
// Model parameters" carries its mark; gfitflag: observed g-factors take part in the fit.
FitRunMenu fitRunMenuRule(int icalctype, bool smChecked, bool gfitflag);

// What the fitting window's Options opener sets.
struct FitOptionsMenu {
    bool maxLevelsEnabled = true;   // "&Max. number of levels: 150"
    bool ccfEnabled = false;        // "&Correlation Crystal Field settings"
    bool writeHighest = false;      // highestlevel := nJmultiplets, and the item's Tag its text
    int highestlevel = 0;
    std::string maxLevelsTag;
};
FitOptionsMenu fitOptionsMenuRule(int icalctype, bool useCCF, int nJmultiplets);

}  // namespace toolwindows

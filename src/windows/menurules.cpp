// menurules.cpp - the fitting window's Run and Options menu rules.
#include "windows/menurules.h"

namespace toolwindows {

// Works out which Run and Options items the fitting window enables. Both rules start from the
// struct defaults and switch on the units digit of icalctype, sharing no state. Digit 5 fixes the
// level count at nJmultiplets.
FitRunMenu fitRunMenuRule(int icalctype, bool smChecked, bool gfitflag) {
    FitRunMenu m;
    // The second modulo keeps negative types in 0 to 9: -9 gives -9, then 1, so case 1.
    switch (((icalctype % 10) + 10) % 10) {
        case 0:
            m.realCalc = m.realFit = true;
            m.smFit = m.deSmFit = smChecked;
            break;
        case 1:
            m.complexCalc = m.complexFit = true;
            m.smFit = m.deSmFit = smChecked;
            break;
        case 5:
            m.freeIonCalc = m.freeIonFit = true;
            m.smFit = m.deSmFit = false;
            break;
        default:
            break;
    }
    m.diffEvolution = true;
    // Must follow the switch, which sets these flags; calculations and superposition fits stay as
    // chosen.
    if (gfitflag) m.realFit = m.complexFit = m.freeIonFit = false;
    return m;
}

FitOptionsMenu fitOptionsMenuRule(int icalctype, bool useCCF, int nJmultiplets) {
    FitOptionsMenu m;
    if (((icalctype % 10) + 10) % 10 == 5) {
        m.writeHighest = true;
        m.highestlevel = nJmultiplets;
        m.maxLevelsTag = std::to_string(nJmultiplets);
        m.maxLevelsEnabled = false;
        m.ccfEnabled = false;
    } else {
        m.maxLevelsEnabled = true;
        m.ccfEnabled = useCCF;
    }
    return m;
}

}  // namespace toolwindows

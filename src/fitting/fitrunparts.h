// fitrunparts.h - small parts the fit steps and the ultimate fit share: number texts of the
// Log Book reports, the link tag of a parameter row, and the values of a step kept so that they
// can be put back.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "platform/vbtext.h"
#include "states/calcrun.h"

namespace fitting::runparts {

inline std::string generalNumber(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

inline std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }

// A number of a Log Book table in at most `width` characters: as many significant digits as fit,
// rounded (never cut).
inline std::string tableNumber(double v, std::size_t width) {
    char b[40];
    for (int digits = 15; digits >= 1; --digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        if (std::strlen(b) <= width) return b;
    }
    return b;
}

// A text in the status line.
inline void showinfo(const std::string& text) { statusPRINT(text); }

// The values of a step, kept so that a refused step puts them back.
struct ValuesKept {
    DArray v, e, s, se;
    FitTable grid1;
    ValuesKept(const FitSet& fset, const CalcRun& crun, const CFfitModel& w)
        : v(crun.parvalues), e(crun.parerrors), s(fset.smpar), se(fset.smparerror), grid1(w.Grid1) {}
    void restore(FitSet& fset, CalcRun& crun, CFfitModel& w) const {
        crun.parvalues = v;
        crun.parerrors = e;
        fset.smpar = s;
        fset.smparerror = se;
        w.Grid1 = grid1;
        w.Grid1.touch();
    }
};

inline std::string linkTag(double factor) {
    const std::string t = formatField(factor, "#0.###", 0);
    return "*" + generalNumber(vb::Val(t));
}

}  // namespace fitting::runparts

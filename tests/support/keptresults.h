// keptresults.h - the results of a run that a test recalculates on the side: the values, the
// states and their vectors, the fit step and the reference energy, put back afterwards.
#pragma once

#include "states/calcrun.h"

namespace testsupport {

class KeptResults {
public:
    explicit KeptResults(const CalcRun& crun)
        : values_(crun.parvalues), levels_(crun.levelrecords), re_(crun.eigvecRe), im_(crun.eigvecIm),
          n_(crun.nbasis), kind_(crun.statesKind), used_(crun.nstatesused), step_(crun.fitStep), eref_(crun.eref) {}
    void putBack(CalcRun& crun) const {
        crun.parvalues = values_;
        crun.levelrecords = levels_;
        crun.eigvecRe = re_;
        crun.eigvecIm = im_;
        crun.nbasis = n_;
        crun.statesKind = kind_;
        crun.nstatesused = used_;
        crun.fitStep = step_;
        crun.eref = eref_;
    }

private:
    decltype(CalcRun::parvalues) values_;
    decltype(CalcRun::levelrecords) levels_;
    decltype(CalcRun::eigvecRe) re_;
    decltype(CalcRun::eigvecIm) im_;
    decltype(CalcRun::nbasis) n_;
    StatesKind kind_;
    decltype(CalcRun::nstatesused) used_;
    decltype(CalcRun::fitStep) step_;
    decltype(CalcRun::eref) eref_;
};

}  // namespace testsupport

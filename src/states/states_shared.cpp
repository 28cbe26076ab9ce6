// states_shared.cpp - helpers of the shared crystal-field-state lists: fixed-width texts,
// the orbital letters, growing the state list and the reset at the start of a run.
#include "states/states_shared.h"

// Shapes the lists a run holds its states in: resetStatesRunState empties them, growLevelRecords
// then sizes the record list on demand, and fillLletters and fixedText supply letters and
// fixed-width text. The reset leaves Lletters and the run's mode alone.
std::string fixedText(const std::string& s, std::size_t n) {
    if (s.size() >= n) return s.substr(0, n);
    return s + std::string(n - s.size(), ' ');
}

void fillLletters(CalcRun& crun) {
    // J is left out and P is not repeated after O, so L = 7 gives element 8, "K".
    static const char* letters = "SPDFGHIKLMNOQ";
    crun.Lletters.redim(1, 13);
    for (int i = 1; i <= 13; ++i) crun.Lletters(i) = std::string(1, letters[i - 1]);
}

void growLevelRecords(CalcRun& crun, long n) {
    if (crun.levelrecords.empty()) {
        crun.levelrecords.redim(1, n);
        return;
    }
    // Never shrinks: with 20 records held, a request for 10 changes nothing.
    if (crun.levelrecords.ubound() < n) crun.levelrecords.write().redimPreserve(n);
}

void resetStatesRunState(CalcRun& crun) {
    // These term and parameter arrays keep their bounds and only have their elements blanked,
    // unlike the lists cleared below.
    for (long i = crun.LSterms.lbound(); i <= crun.LSterms.ubound(); ++i) crun.LSterms(i) = termRecord{};
    for (long i = crun.Jmultiplets.lbound(); i <= crun.Jmultiplets.ubound(); ++i) crun.Jmultiplets(i) = multipletRecord{};
    crun.nTerms = 0;
    crun.nJmultiplets = 0;
    crun.JMbasis.clear();
    crun.blockMultiplet.clear();
    crun.blockMJ.clear();
    crun.nstatesused = 0;
    crun.nbasis = 0;
    crun.fullJMbasis.clear();
    crun.basisMultiplet.clear();
    crun.basisMJ.clear();
    crun.blockrange.clear();
    crun.blockdim.clear();
    crun.mjresidue.clear();
    for (long i = crun.CFparams.lbound(); i <= crun.CFparams.ubound(); ++i) crun.CFparams(i) = ruvRecord{};
    for (long i = crun.CFterms.lbound(); i <= crun.CFterms.ubound(); ++i) crun.CFterms(i) = ruvRecord{};
    crun.ncfterms = 0;
    crun.levelrecords.clear();
    crun.statesKind = StatesKind::None;
    crun.nCFstatesStored = 0;
    crun.nKeptComponents = 0;
    crun.eref = 0.0;
    // Starting g-factors of the electron's spin and orbital moment, so values set by an earlier
    // run do not carry over.
    crun.gS = 2.0023;
    crun.gL = 1.0;
}

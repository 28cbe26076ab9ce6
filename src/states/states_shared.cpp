// states_shared.cpp - helpers of the shared crystal-field-state lists: fixed-width texts,
// the orbital letters, growing the state list and the reset at the start of a run.
#include "states/states_shared.h"

std::string fixedText(const std::string& s, std::size_t n) {
    if (s.size() >= n) return s.substr(0, n);
    return s + std::string(n - s.size(), ' ');
}

void fillLletters() {
    static const char* letters = "SPDFGHIKLMNOQ";
    calcRun().Lletters.redim(1, 13);
    for (int i = 1; i <= 13; ++i) calcRun().Lletters(i) = std::string(1, letters[i - 1]);
}

void growLevelRecords(long n) {
    if (calcRun().levelrecords.empty()) {
        calcRun().levelrecords.redim(1, n);
        return;
    }
    if (calcRun().levelrecords.ubound() < n) calcRun().levelrecords.redimPreserve(n);
}

void resetStatesRunState() {
    for (long i = calcRun().LSterms.lbound(); i <= calcRun().LSterms.ubound(); ++i) calcRun().LSterms(i) = termRecord{};
    for (long i = calcRun().Jmultiplets.lbound(); i <= calcRun().Jmultiplets.ubound(); ++i) calcRun().Jmultiplets(i) = multipletRecord{};
    calcRun().nTerms = 0;
    calcRun().nJmultiplets = 0;
    calcRun().JMbasis.clear();
    calcRun().blockMultiplet.clear();
    calcRun().blockMJ.clear();
    calcRun().nstatesused = 0;
    calcRun().nstates = 0;
    calcRun().fullJMbasis.clear();
    calcRun().basisMultiplet.clear();
    calcRun().basisMJ.clear();
    calcRun().blockrange.clear();
    calcRun().blockdim.clear();
    calcRun().mjresidue.clear();
    for (long i = calcRun().CFparams.lbound(); i <= calcRun().CFparams.ubound(); ++i) calcRun().CFparams(i) = ruvRecord{};
    for (long i = calcRun().CFterms.lbound(); i <= calcRun().CFterms.ubound(); ++i) calcRun().CFterms(i) = ruvRecord{};
    calcRun().ncfterms = 0;
    calcRun().levelrecords.clear();
    calcRun().nCFstatesStored = 0;
    calcRun().nKeptComponents = 0;
    calcRun().eref = 0.0;
    calcRun().gS = 2.0023;
    calcRun().gL = 1.0;
}

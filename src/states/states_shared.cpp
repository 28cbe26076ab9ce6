// states_shared.cpp - helpers of the shared crystal-field-state lists: fixed-width texts,
// the orbital letters, growing the state list and the reset at the start of a run.
#include "states/states_shared.h"

std::string fixedText(const std::string& s, std::size_t n) {
    if (s.size() >= n) return s.substr(0, n);
    return s + std::string(n - s.size(), ' ');
}

void fillLletters() {
    static const char* letters = "SPDFGHIKLMNOQ";
    Lletters.redim(1, 13);
    for (int i = 1; i <= 13; ++i) Lletters(i) = std::string(1, letters[i - 1]);
}

void growLevelRecords(long n) {
    if (levelrecords.empty()) {
        levelrecords.redim(1, n);
        return;
    }
    if (levelrecords.ubound() < n) levelrecords.redimPreserve(n);
}

void resetStatesRunState() {
    for (long i = LSterms.lbound(); i <= LSterms.ubound(); ++i) LSterms(i) = termRecord{};
    for (long i = Jmultiplets.lbound(); i <= Jmultiplets.ubound(); ++i) Jmultiplets(i) = multipletRecord{};
    nTerms = 0;
    nJmultiplets = 0;
    JMbasis.clear();
    blockMultiplet.clear();
    blockMJ.clear();
    nstatesused = 0;
    nstates = 0;
    fullJMbasis.clear();
    basisMultiplet.clear();
    basisMJ.clear();
    blockrange.clear();
    blockdim.clear();
    mjresidue.clear();
    for (long i = CFparams.lbound(); i <= CFparams.ubound(); ++i) CFparams(i) = ruvRecord{};
    for (long i = CFterms.lbound(); i <= CFterms.ubound(); ++i) CFterms(i) = ruvRecord{};
    ncfterms = 0;
    levelrecords.clear();
    nCFstatesStored = 0;
    nKeptComponents = 0;
    eref = 0.0;
    gS = 2.0023;
    gL = 1.0;
}

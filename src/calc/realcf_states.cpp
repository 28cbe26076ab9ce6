// realcf_states.cpp - the recipes of the real program's crystal-field eigenvectors.
#include "calc/realcf_states.h"

#include <exception>
#include <memory>
#include <string>

#include "calc/realcf_blocks.h"
#include "calc/realcf_fitstep.h"
#include "core/fingerprint.h"
#include "core/logbook.h"

namespace {

// The fingerprint of single values and arrays, field by field (never the bytes of a record,
// whose padding holds nothing defined).
struct Inputs : core::Fingerprinter {
    template <class A>
    void bounds(const A& a, int dims) {
        for (int d = 1; d <= dims; ++d) {
            value(a.lbound(d));
            value(a.ubound(d));
        }
    }
    void matrix(const DMatrix& m) {
        bounds(m, 2);
        if (!m.empty()) bytes(m.data(), static_cast<std::size_t>(m.rows() * m.cols()) * sizeof(double));
    }
    template <class T>
    void list(const Array1<T>& a) {
        value(a.lbound());
        value(a.ubound());
        for (long i = a.lbound(); i <= a.ubound(); ++i) value(a(i));
    }
};

// What the blocks of a calculation read to make their eigenvectors: the multiplets and terms
// the basis is listed from, the free-ion matrix, the crystal-field records, the correlation
// switches and the reduced-element tables of the shell.
void blocksInputs(Inputs& in, const CalcRun& c) {
    for (Int16 v : {c.foldSym, c.nJmultiplets, c.nTerms, c.spinMultMin, c.ncfmatterms, c.icubiccf, c.inputs.useSCCF, c.inputs.useLCCF,
                    c.inputs.useOCCF, c.inputs.useCCF, c.iccf, c.iccftype, c.maxRankCF, c.nelectrons, c.nelecRME})
        in.value(v);
    in.value(c.conjsign);
    in.value(c.shellL);
    for (int m = 1; m <= c.nJmultiplets && m <= c.Jmultiplets.ubound(); ++m) {
        in.value(c.Jmultiplets(m).J);
        in.value(c.Jmultiplets(m).iterm);
    }
    for (int t = 1; t <= c.nTerms && t <= c.LSterms.ubound(); ++t) {
        in.value(c.LSterms(t).S);
        in.value(c.LSterms(t).L);
    }
    for (int t = 1; t <= c.ncfmatterms && t <= c.CFparams.ubound(); ++t) {
        const ruvRecord& p = c.CFparams(t);
        for (Int16 v : {p.ipar, p.k, p.q, p.iimag}) in.value(v);
        for (double v : {p.re, p.im, p.ccfre, p.ccfim}) in.value(v);
    }
    in.list(c.ccfvalues);
    in.list(c.reducedCkTable);
    in.value(c.inputs.curPtGroup.ptGroupNo);
    in.matrix(c.freeionHJ);
    for (const DMatrix* m : {&c.rmeU2J.get(), &c.rmeU4J.get(), &c.rmeU6J.get(), &c.rmeV11J.get(), &c.rmeV12J.get(), &c.rmeV14J.get(), &c.rmeV16J.get(), &c.rmeLCCF2J.get(),
                             &c.rmeLCCF4J.get(), &c.rmeLCCF6J.get(), &c.rmeOCCF2J.get(), &c.rmeOCCF4J.get(), &c.rmeOCCF6J.get()})
        in.matrix(*m);
}

// What a fit's recalculation reads to make its eigenvectors: the values, the blocks and the
// multiplet of every basis state, the free-ion rows and the crystal-field components (these
// by their contents' identity and write count: the array counts every access that can change
// it, and its many megabytes are not read again for this).
void recalculationInputs(Inputs& in, const CalcRun& c) {
    for (Int16 v : {c.nPar, c.nFIP, c.foldSym, c.nbasis}) in.value(v);
    in.list(c.parvalues);
    in.list(c.blockdim);
    in.list(c.basisMultiplet);
    for (int d = 1; d <= 3; ++d) {
        in.value(c.fiMatElem.lbound(d));
        in.value(c.fiMatElem.ubound(d));
    }
    std::size_t n = 1;
    for (int d = 1; d <= 3; ++d) n *= static_cast<std::size_t>(std::max<long>(0, c.fiMatElem.ubound(d) - c.fiMatElem.lbound(d) + 1));
    if (n > 0) in.bytes(c.fiMatElem.data(), n * sizeof(double));
    const WriteCountedArray3& cf = c.cfMatElem;
    for (long b : cf.bounds()) in.value(b);
    in.value(cf.writes());
    in.value(reinterpret_cast<std::uintptr_t>(cf.data()));
}

// A Log Book that keeps nothing: the states made again are no calculation of the user's.
class SilentBook : public LogBookSink {
public:
    void appendAtEnd(const std::string&, std::int32_t) override {}
    void insertAtCaret(const std::string&) override {}
    void setStatus(const std::string&) override {}
    std::string tag() const override { return "0"; }
    void setTag(const std::string&) override {}
};

class RealStatesRecipe : public StatesRecipe {
public:
    RealStatesRecipe(RealStatesMaker maker, const RealCFRun& run, std::uint64_t inputs, const RecordsFingerprint& records)
        : maker_(maker), req_(run.req), totalStates_(run.totalStates), inputs_(inputs), records_(records) {}

    bool holds(const CalcRun& run) const override { return realStatesInputs(maker_, run) == inputs_; }

    bool remake(CalcRun& run) const override {
        SilentBook silent;
        ScopedLogBookSink quiet(&silent);
        // The mode the eigenvectors were made in; nothing of the command's kept records.
        run.icalctype = req_.icalctype;
        run.fitStep = req_.fitStep;
        run.inputs.propaccuracy = req_.propaccuracy;
        run.fitStepMemory.reset();
        run.derivativePattern.reset();
        RealCFRun again;
        again.req = req_;
        again.req.evfile = again.req.engfile = again.req.genfile = "nul:";
        again.totalStates = totalStates_;
        bool ok = false;
        try {
            if (runFile(run, 4).open("nul:")) {
                if (maker_ == RealStatesMaker::Blocks) crystalFieldPhase(run, again);
                else fastRecalculation(run, again);
                ok = true;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        closeAllRunFiles(run);
        return ok;
    }

    const RecordsFingerprint& recordsMade() const override { return records_; }

private:
    RealStatesMaker maker_;
    RunRequest req_;
    Int16 totalStates_;
    std::uint64_t inputs_;
    RecordsFingerprint records_;
};

}  // namespace

std::uint64_t realStatesInputs(RealStatesMaker maker, const CalcRun& crun) {
    Inputs in;
    in.value(static_cast<int>(maker));
    if (maker == RealStatesMaker::Blocks) blocksInputs(in, crun);
    else recalculationInputs(in, crun);
    return in.result();
}

void recordRealStates(CalcRun& crun, const RealCFRun& run, RealStatesMaker maker, std::uint64_t inputs,
                      const RecordsFingerprint& records) {
    crun.statesMadeBy = std::make_shared<const RealStatesRecipe>(maker, run, inputs, records);
}

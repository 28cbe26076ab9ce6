// calcrun.h - one calculation run as a value: the parameter set by parameter row, the
// shell, the operator matrices, the LS terms, J-multiplets and |J MJ> bases, the
// crystal-field parameter records and the list of calculated states with its counts.
// Parameter rows: 1..nmajorFIP major free-ion (Eav, F2/E1.., zeta), nmajorFIP+1..nmajorFIP+15
// the other free-ion parameters by slot (ALPHA BETA GAMMA T2 T3 T4 T6 T7 T8 M0 M2 M4 P2 P4 P6),
// nFIP+i crystal-field term i, nFIP+ncfterms+i its correlation-crystal-field partner.
//
// Conventions: every list is 1-based (core/arrays.h); energies in cm^-1, unshifted
// (readers subtract `eref`); texts of records are fixed width (fixedText()).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/copyonwrite.h"
#include "core/fingerprint.h"
#include "core/kept.h"
#include "core/logbook.h"
#include "input/model/energyunits.h"
#include "input/model/ptgroups.h"
#include "states/runfiles.h"
#include "states/runinputs.h"

// Number of operator slots of the free-ion Hamiltonian: 1 Eav, 2-4 F^2 F^4 F^6, 5 zeta,
// 6-8 ALPHA BETA GAMMA, 9-14 T2..T8, 15-17 M0 M2 M4 (spin-spin), 18-20 M0 M2 M4
// (spin-other-orbit), 21-23 P2 P4 P6. The arrays always hold all 23.
inline constexpr int kFreeIonOperatorSlots = 23;
// Number of other (minor) free-ion parameters by slot.
inline constexpr int kOtherFreeIonParams = 15;
// Free-ion parameter rows of a full set: 5 major + 15 others.
inline constexpr int kFullFreeIonRows = 20;

// What the fit steps of the calculation and the fit's derivatives keep of a run between its
// recalculations; each is defined and made on first use by the code that keeps it.
struct FitStepMemory;
struct KeptDerivativePattern;

struct CalcRun;

// What a run's states are: crystal-field states over the |SLJ MJ> basis (real or complex
// Hamiltonian), or free-ion J multiplets; None for no list or one a calculation left unfinished.
enum class StatesKind { None, CrystalField, JMultiplets };

// The fingerprints of a run's level records (recordsFingerprint): of what the calculation of
// the states makes of each record, and of the magnetic moments, which a g-factor calculation
// writes into the records after it.
struct RecordsFingerprint {
    std::uint64_t made = 0, moments = 0;
    bool operator==(const RecordsFingerprint&) const = default;
};

// The magnetic moments of a level record, which a g-factor calculation writes after the
// calculation of the states.
struct LevelMoments {
    double gz1 = 0, gz2 = 0, gz3 = 0, gx = 0, gy = 0, gz = 0;
    bool gzCalculated = false;
};

// How a run's eigenvectors were made, set with them by the calculation that made them once it
// completed and dropped whenever they are replaced (statesReplaced): it tells whether a run
// still holds everything they were made from, and makes them again from such a run by the
// same code in the same mode, bit for bit. A command's guard of the run keeps this instead of
// the eigenvectors (RunAsFound).
struct StatesRecipe {
    virtual ~StatesRecipe() = default;
    // `run` holds every input of the eigenvectors (the mode is the recipe's own).
    virtual bool holds(const CalcRun& run) const = 0;
    // Makes the real eigenvectors again in `run`, a copy of a run that holds (the rest of the
    // copy is scratch), and with them the level records the calculation stores; false when the
    // calculation did not complete.
    virtual bool remake(CalcRun& run) const = 0;
    // The level records the calculation left (recordsFingerprint): records of a run that holds
    // are made again with the eigenvectors where their made part has this fingerprint.
    virtual const RecordsFingerprint& recordsMade() const = 0;
};

// The planes of a free-ion matrix (all p-slots of one parameter row p, or its diagonal alone)
// where it differs from another of the same bounds, with the values it holds there: that
// matrix is the other one with these put in.
struct FreeIonPlanes {
    struct Plane {
        long p = 0;
        bool diagonalOnly = false;
        std::vector<double> values;  // by (j, k) with j fastest, or by the diagonal
    };
    std::vector<Plane> planes;
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const Plane& q : planes) n += q.values.size() * sizeof(double);
        return n;
    }
};

// The eigenvectors a run held when a command kept it as it found it (core/kept.h), for the
// command's guards when a calculation replaces them: made again from their recipe when the run
// found holds its inputs, else handed over, moved, never copied; so that a run put back has
// its own states again and a command's kept run holds no second set of them.
struct StatesAsFound {
    std::shared_ptr<DMatrix> re, im;  // null: not replaced since the run was kept, or made again
    CalcRun* found = nullptr;         // the run as found (the guard's copy)
    // Once a fit step rewrote the run's free-ion matrix: the found copy's matrix is the run's
    // new one (shared), and the found one is that with these planes put in (freeIonRewritten;
    // shared by the guards that found one matrix). Null while the copy holds the one found.
    std::shared_ptr<const FreeIonPlanes> fiPlanes;
    int remakable = -1;               // the real part can be made again: -1 not asked yet, 0 no, 1 yes
    bool reRemade = false;            // the real part was replaced and is made again at the put back
    std::uint64_t reMade = 0;         // fingerprint of the real part replaced
    // The level records found were made again with the real part: the found copy holds none,
    // and this guard keeps their fingerprints and, where a g-factor calculation wrote them
    // after the states were made, their magnetic moments (null: those the calculation made).
    bool recordsRemade = false;
    RecordsFingerprint recordsMade;
    std::shared_ptr<const std::vector<LevelMoments>> moments;
};
// The guards of a run that are owed its eigenvectors as they are now. A copy of a run owes
// nothing, and a run assigned keeps its own guards: they belong to the run they watch.
struct StatesOwed {
    StatesOwed() = default;
    StatesOwed(const StatesOwed&) {}
    StatesOwed& operator=(const StatesOwed&) { return *this; }
    std::vector<StatesAsFound*> guards;
};

// An Array3<Single> that counts the accesses which can change it: non-const element access,
// data(), redim, clear and assignment each move `writes()` on. A reader that noted the count
// knows the array is unchanged while the count is: it holds what it held then. Read through a
// const Array3<Single>& (const access leaves the count alone); the only non-const reference is
// the one writable() gives, which counts as a write too. A copy holds the same contents under
// the same count, so what was noted of the original holds for the copy until either changes.
// A copy shares the contents with the original (the component matrices of a large shell take
// gigabytes): the first access that can change one of them gives it contents of its own, a
// copy of the shared ones, or fresh ones where the access replaces them all (redim, clear,
// assignment; core/copyonwrite.h), so that a run is copied without copying its matrices and a
// copy never sees a change of the other.
class WriteCountedArray3 {
public:
    WriteCountedArray3() = default;
    WriteCountedArray3& operator=(const Array3<Single>& a) {
        ++writes_;
        a_ = a;
        return *this;
    }
    WriteCountedArray3& operator=(Array3<Single>&& a) {
        ++writes_;
        a_ = std::move(a);
        return *this;
    }
    void redim(long n1, long n2, long n3) {
        ++writes_;
        a_.redim(n1, n2, n3);
    }
    void redim(long l1, long h1, long l2, long h2, long l3, long h3) {
        ++writes_;
        a_.redim(l1, h1, l2, h2, l3, h3);
    }
    void clear() {
        ++writes_;
        a_.clear();
    }
    Single& operator()(long i, long j, long k) {
        ++writes_;
        return a_.write()(i, j, k);
    }
    const Single& operator()(long i, long j, long k) const { return a_(i, j, k); }
    Single* data() {
        ++writes_;
        return a_.write().data();
    }
    const Single* data() const { return a_.data(); }
    long lbound(int dim) const { return a_.lbound(dim); }
    long ubound(int dim) const { return a_.ubound(dim); }
    std::array<long, 6> bounds() const { return a_.bounds(); }
    // The array for writing (counted as a write) and for reading (not counted). There is no
    // other way to a non-const reference, so every write is counted.
    Array3<Single>& writable() {
        ++writes_;
        return a_.write();
    }
    operator const Array3<Single>&() const { return a_; }
    std::uint64_t writes() const { return writes_; }
    // The contents are another copy's too (the next write gives this one its own).
    bool sharesContents() const { return a_.sharesContents(); }

private:
    CopyOnWrite<Array3<Single>> a_;
    std::uint64_t writes_ = 0;
};

// ---------------------------------------------------------------- records

// One LS term of the configuration (state-label file order).
struct termRecord {
    Single S = 0;            // total spin
    Single L = 0;            // total orbital momentum
    std::string label;       // 4 characters, blank-padded
    Int16 iseniority = 0;    // seniority v
    Int16 icasimirG2 = 0;    // 12 g(G2) of the U label
    Int16 icasimirR7 = 0;    // 5 g(R7) of the W label
};

// One J-multiplet: a term and one of its J values.
struct multipletRecord {
    Single J = 0;
    Int16 iterm = 0;         // term number in LSterms
    std::string label;       // 10 characters, blank-padded ("4I9/2", "2H(1)11/2")
};

// One |J MJ> basis state.
struct basisRecord {
    Int16 iterm = 0;
    Int16 imultiplet = 0;
    Single J = 0;
    Single MJ = 0;
};

// Number of largest components a state record keeps (indices 1..20; 0 unused).
constexpr int kMaxKeptComponents = 20;

// One calculated state.
struct levelRecord {
    double energy = 0;       // cm^-1 as diagonalised (not shifted by eref)
    Int16 ivector = 0;       // eigenvector column (running number when stored)
    Int16 ifree = 0;         // = ivector while no observed level refers to it, else 0
    double gJ = 0;
    double gz1 = 0;          // J-diagonal part of the z moment
    double gz2 = 0;          // J-mixing part of the z moment
    double gz3 = 0;
    double gx = 0;
    double gy = 0;
    double gz = 0;
    bool gzCalculated = false;   // gz1, gz2, gz hold a calculation (a fit's runs store none)
    std::string mu;          // crystal quantum number, 4 characters
    std::string mures;       // auxiliary class text, 4 characters
    Int16 ndeg = 0;          // states of the level
    std::string irrep;       // representation label, 4 characters ("" when none)
    Int16 iirrep = 0;        // representation number 1..12, 0 none
    std::array<basisRecord, kMaxKeptComponents + 1> comps{};
    std::array<Single, kMaxKeptComponents + 1> compre{};
    std::array<Single, kMaxKeptComponents + 1> compim{};
};

// One crystal-field parameter (CFparams) or fitted term (CFterms) with its
// correlation-crystal-field partner.
struct ruvRecord {
    Int16 ipar = 0;          // CFterms: the CFparams entry the term came from
    Int16 k = 0;             // rank
    Int16 q = 0;             // component, sign as in the file
    double re = 0;           // real part (Wybourne normalisation)
    double im = 0;           // imaginary part
    Int16 iimag = 0;         // -1: CFterms term of an imaginary part / CFparams with im != 0
    double ccfre = 0;        // correlation partner, real part
    double ccfim = 0;        // correlation partner, imaginary part
};


// ---------------------------------------------------------------- capacities
constexpr int kMaxTerms = 120;         // f^7 has 119 terms
constexpr int kMaxMultiplets = 400;    // f^7 has 327 J-multiplets
constexpr int kMaxBasis = 6000;        // block lists hold kMaxBasis \ foldSym states
constexpr int kMaxBlockDim = 3500;     // larger blocks are not built
constexpr int kMaxCFParams = 28;

// ---------------------------------------------------------------- the run
// Everything one calculation reads and leaves: its inputs as read, its operator matrices,
// its bases and its states. A run is replaced as a whole by the next one.
struct CalcRun {
    // Parameter values and uncertainties by parameter row (1 To 100).
    DArray parvalues;
    DArray parerrors;
    Int16 nPar = 0;       // nFIP + crystal-field rows (doubled with a correlation crystal field)
    Int16 nFIP = 0;       // free-ion parameter rows (always nmajorFIP + 15 after a reading)
    Int16 nmajorFIP = 5;  // major free-ion rows: 5 for the f shell
    Int16 nminorFIP = 0;  // other free-ion parameter lines of the file

    // The open shell.
    Int16 nelectrons = 0;          // N
    Single shellL = 3;             // l
    std::string shellLetter = "f";
    Int16 maxRankCF = 6;           // 2 l
    Int16 foldSym = 1;             // fold of the rotational site symmetry
    Int16 nelecRME = 0;            // electron count of the tables used (N or 4l+2-N)
    double conjsign = 1.0;         // -1 when the conjugate configuration's tables are used
    StrArray Lletters;             // "S","P","D","F",... (1 To 13)

    // Read from the parameter file.
    std::string systemtitle;
    std::string refsource;
    Int16 islatertype = 0;         // electrostatic form code as written (form = code mod 10)
    DArray freeIonParams;          // (1 To 25) Eav, three electrostatic, zeta - file order
    DArray otherfip;               // (1 To 25) other free-ion parameters by slot
    StrArray otherfipnames;        // (1 To 25) name word by slot, 5 characters
    IArray otherfipslot;           // (1 To 25) slot of the d-th file line
    Int16 iT2prime = 0;            // 1 when the three-body parameter is T2'
    Int16 ncfmatterms = 0;         // stored crystal-field lines (CFparams count)
    Int16 ieunit = 1;              // energy unit code (1 cm-1, 2 meV, 3 K, 4 mRy)
    // cm^-1 in one unit of the run's energies.
    double energyUnitFactor() const { return input::unitFactor(ieunit); }
    Int16 icubiccf = 0;            // cubic crystal field assumed (-1 true)
    Int16 iccf = 0;                // correlation crystal field in use (-1 true)
    Int16 iccftype = 0;            // 1 ck, 2 dk, 3 g(K)10A, 4 g(K)10B
    DArray ccfvalues;              // (1 To 6): elements 2, 4, 6
    Int16 iprinthm = 0;            // print the Hamiltonian blocks (-1 true)
    double minComponent = 0.0;     // smallest state-vector coefficient listed

    // Operator matrices between J-multiplets. These and the reduced-matrix-element tables are
    // the largest part of a run after its states and components: a copy of the run shares them
    // (core/copyonwrite.h), so that a command keeping the run as found copies none of them, and
    // the first write to one that another copy shares gives the written run one of its own.
    // freeionHJ: the whole free-ion Hamiltonian (1 To nJmultiplets)^2, zero between different J.
    CopyOnWrite<DMatrix> freeionHJ;
    // fiMatElem(p, i, j): unweighted part of free-ion parameter row p (rows 1..nFIP).
    CopyOnWrite<Array3<double>> fiMatElem;
    // fiOpJ(s, i, j): operator slot s (1..23) between J-multiplets (slots 15..23 by 6.106 rules).
    CopyOnWrite<Array3<double>> fiOpJ;
    // fiOpTerm(s, a, b): operator slot s between LS terms; fiOpTrace(s): its trace weight.
    CopyOnWrite<Array3<double>> fiOpTerm;
    DArray fiOpTrace;

    // Fit-step components in the full |J MJ> basis: component 1 the equal-MJ indicator,
    // component 1+i the matrix of parameter row nFIP+i (built only in fit step 1).
    WriteCountedArray3 cfMatElem;
    Int16 ncfcomp = 0;

    // Eigenvectors, one column per state (row = basis state of fullJMbasis).
    // The real program fills eigvecRe; eigvecIm comes from the complex program only.
    // A calculation that replaces them calls statesReplaced() first.
    DMatrix eigvecRe;
    DMatrix eigvecIm;
    StatesOwed statesOwed;
    // How eigvecRe was made (null: unknown, or by a calculation that keeps no recipe).
    std::shared_ptr<const StatesRecipe> statesMadeBy;

    // Free-ion results used by the property tables.
    double freeionEave = 0.0;      // average energy relative to free-ion state 1
    DArray secondOrderShift;       // (1 To nJmultiplets)

    // Magnetic-interaction coefficients of the operators z_i (Judd, Crosswhite & Crosswhite 1968).
    DArray zissCoef;               // spin-spin (1 To 13)
    DArray zisooCoef;              // spin-other-orbit (1 To 13)
    DArray ziciCoef;               // electrostatically correlated spin-orbit (1 To 13)

    // What the last reading of a parameter file left for the fit steps (which read no file).
    std::string lastOptionLine;     // option line of the parameter file
    Int16 lastParFileVersion = 2;   // 1 or 2
    // Per parameter row: 1 for a crystal-field or correlation row that is the imaginary part of
    // a complex parameter (the complex program reads its component in the lower triangle), else
    // 0. The calculation programs fill it at the fit-matrix step of a plain run; during a fit it
    // is the fit's own, laid out with the fitting window's parameter table, and the complex
    // program's component updates read it there.
    IArray icomplexpar;

    // The version-1 "/t2correction" offset has been added to the T2 row of fiMatElem (fit step 1).
    bool fiT2OffsetApplied = false;


    // ---------------------------------------------------------------- the kind of run
    // Run-type code. Units digit: 0 real crystal field, 1 complex crystal field, 5 free ion.
    // Tens digit: 0 plain calculation, 1 least squares, 2/3 differential evolution,
    // 5/6 the scaled least-squares step. Read by the calculation programs, never changed by them.
    Int16 icalctype = 0;

    // Run mode: 0 plain run (and the set-up run of a fit), 1 fit-matrix step, 2 eigenvector
    // update, 3.. further fit steps, 999 differential-evolution set-up, 9999 recalculation.
    Int16 fitStep = 0;

    // Number of largest state-vector components to print (options window); the calculation
    // programs only lower it to the smallest matrix dimension they meet.
    Int16 nLargestComponents = 6;

    // What the command calculating the run took from the windows when it started (the
    // correlation and point-group choices, the store switch, the property accuracy, ...), as
    // the calculation reads them; a parameter file's options set the correlation and the
    // group as it asks. No window writes them: a window's settings are its own until the
    // next command takes them (session/heldinputs.h).
    RunInputs inputs;

    // The files the last calculation read and wrote, as it named them (a name asked for
    // when its request left it empty included).
    struct Files {
        std::string par, gen, ev, eng;
    } files;

    // ---------------------------------------------------------------- terms and multiplets
    Array1<termRecord> LSterms = Array1<termRecord>(1, kMaxTerms);
    Int16 nTerms = 0;
    Array1<multipletRecord> Jmultiplets = Array1<multipletRecord>(1, kMaxMultiplets);
    Int16 nJmultiplets = 0;

    // ---------------------------------------------------------------- |J MJ> basis
    // The block listed last by buildJMbasis (1 .. kMaxBasis \ foldSym).
    Array1<basisRecord> JMbasis;
    IArray blockMultiplet;
    SArray blockMJ;
    Int16 nstatesused = 0;      // dimension of the block listed last; after the last block the number stored
    // All basis states the calculation diagonalises (countJMbasis; free-ion runs and the
    // free-ion fit's steps: nJmultiplets): the calculation's working dimension, never the
    // number of states the run holds, which is nstates(), the size of its list.
    Int16 nbasis = 0;

    // Full basis, block after block (filled by the calculation programs).
    Array1<basisRecord> fullJMbasis;
    IArray basisMultiplet;
    SArray basisMJ;
    IMatrix blockrange;         // (state, 1) first and (state, 2) last full index of its block
    IArray blockdim;            // 1..foldSym
    SArray mjresidue;           // 1..foldSym: m - 1 (even N) or m - 1/2 (odd N)

    // ---------------------------------------------------------------- reduced matrix elements
    // Shared by the copies of the run until written, as the operator matrices above.
    CopyOnWrite<DMatrix> rmeLS;              // LS-term table just read (nTerms x nTerms)
    CopyOnWrite<DMatrix> rmeU2J, rmeU4J, rmeU6J;
    CopyOnWrite<DMatrix> rmeV11J;
    CopyOnWrite<DMatrix> rmeV12J, rmeV14J, rmeV16J;
    CopyOnWrite<DMatrix> rmeLCCF2J, rmeLCCF4J, rmeLCCF6J;
    CopyOnWrite<DMatrix> rmeOCCF2J, rmeOCCF4J, rmeOCCF6J;
    DArray reducedCkTable;      // <l||C(k)||l>, k = 1..maxRankCF

    // ---------------------------------------------------------------- run values read here
    Int16 spinMultMin = 0;      // spin filter of the basis ("/spinmmin="; 0: none)

    // ---------------------------------------------------------------- crystal-field parameters
    // CFparams(1..ncfmatterms) enter the Hamiltonian ;
    // CFterms(1..ncfterms) are the fitted terms (one per real part, one per non-zero imaginary part).
    Array1<ruvRecord> CFparams = Array1<ruvRecord>(1, kMaxCFParams);
    Array1<ruvRecord> CFterms = Array1<ruvRecord>(1, kMaxCFParams);
    Int16 ncfterms = 0;

    // ---------------------------------------------------------------- calculated states
    // One record per state; shared by the copies of the run until written, as the operator
    // matrices are (a command's kept run copies none of them).
    CopyOnWrite<Array1<levelRecord>> levelrecords;
    // What the states of the list are, set with the list by the calculation that makes it
    // (None while it is being made, and for a list a calculation left unfinished).
    StatesKind statesKind = StatesKind::None;
    // The number of states the run holds: the size of its list, said nowhere else, so that no
    // reader can count past the list.
    Int16 nstates() const { return static_cast<Int16>(std::max<long>(0, levelrecords.ubound())); }
    Int16 nCFstatesStored = 0;  // records stored so far by the calculation making the list
    Int16 nKeptComponents = 0;  // components kept per state (<= 20)
    double eref = 0.0;          // energy zero of printed and fitted energies
    double gS = 2.0023;         // electron spin g-factor
    double gL = 1.0;
    // Rotational invariants of the crystal-field terms, sum over q of |B^k_q|^2 / (2k+1) at
    // index k/2 (k = 2, 4, 6), from the last multiplet property tables.
    std::array<double, 7> squaredInvariant{};
    // Fit error of each calculated level by state number; the run driver empties it after
    // every run with fit step 0 (entry 0 only, value 0).
    Array1<double> levelfiterrors = Array1<double>(0, 0);

    // The complex-Hamiltonian program's own traces.
    struct ComplexRows {
        // (2J+1)-weighted mean diagonal of each free-ion component, mean diagonal of each
        // correlation component (fit step 1).
        DArray componentTrace;
    } complexcf;

    // ---------------------------------------------------------------- kept between recalculations
    // Each records what it was made from and is taken again only while that still holds.
    std::shared_ptr<FitStepMemory> fitStepMemory;
    std::shared_ptr<KeptDerivativePattern> derivativePattern;
    // Guards making derivativePattern, which worker threads may ask for; a copy of the run has
    // a lock of its own.
    struct KeptLock : std::mutex {
        KeptLock() = default;
        KeptLock(const KeptLock&) : std::mutex() {}
        KeptLock& operator=(const KeptLock&) { return *this; }
    } keptLock;

    // The run's numbered output files and the set of outputs it is writing.
    RunFiles outputFiles;
};

// The run's file `number` (1..9).
inline RunFile& runFile(CalcRun& crun, int number) { return crun.outputFiles.file(number); }
// Closes every numbered file of the run without checks (cleanup after a run; never throws).
inline void closeAllRunFiles(CalcRun& crun) { crun.outputFiles.closeAll(); }
// Closes every numbered file of the run with checks; throws RunFileError on the first that fails.
inline void finishAllRunFiles(CalcRun& crun) { crun.outputFiles.finishAll(); }

// Empties levelfiterrors to its single entry 0 = 0.
inline void clearLevelFitErrors(CalcRun& crun) { crun.levelfiterrors.redim(0, 0); }


// The fingerprint of an eigenvector matrix: its bounds and every element's bits.
inline std::uint64_t statesFingerprint(const DMatrix& m) {
    std::uint64_t h = core::kFingerprintSeed;
    for (long b : {m.lbound(1), m.ubound(1), m.lbound(2), m.ubound(2)}) h = core::fingerprint(&b, sizeof b, h);
    return core::fingerprintOf(m, static_cast<std::size_t>(m.empty() ? 0 : m.rows() * m.cols()), h);
}

inline LevelMoments momentsOf(const levelRecord& r) { return {r.gz1, r.gz2, r.gz3, r.gx, r.gy, r.gz, r.gzCalculated}; }
inline void putMoments(levelRecord& r, const LevelMoments& v) {
    r.gz1 = v.gz1;
    r.gz2 = v.gz2;
    r.gz3 = v.gz3;
    r.gx = v.gx;
    r.gy = v.gy;
    r.gz = v.gz;
    r.gzCalculated = v.gzCalculated;
}

inline std::vector<LevelMoments> momentsOf(const Array1<levelRecord>& a) {
    std::vector<LevelMoments> m;
    m.reserve(static_cast<std::size_t>(std::max(0L, a.size())));
    for (const levelRecord& r : a) m.push_back(momentsOf(r));
    return m;
}

// Writes the moments into the records, one each (false, nothing written, when they differ in number).
inline bool putMoments(Array1<levelRecord>& a, const std::vector<LevelMoments>& m) {
    if (static_cast<std::size_t>(std::max(0L, a.size())) != m.size()) return false;
    std::size_t k = 0;
    for (levelRecord& r : a) putMoments(r, m[k++]);
    return true;
}

// The fingerprints of level records: their bounds and every field of each by its bits (never
// the bytes of a record, whose padding holds nothing defined), the moments apart.
inline RecordsFingerprint recordsFingerprint(const Array1<levelRecord>& a) {
    static_assert(sizeof(basisRecord) == 2 * sizeof(Int16) + 2 * sizeof(Single), "a basis record has no padding");
    core::Fingerprinter made, moments;
    made.value(a.lbound());
    made.value(a.ubound());
    for (const levelRecord& r : a) {
        for (double v : {r.energy, r.gJ}) made.value(v);
        for (Int16 v : {r.ivector, r.ifree, r.ndeg, r.iirrep}) made.value(v);
        for (const std::string* t : {&r.mu, &r.mures, &r.irrep}) {
            made.value(t->size());
            made.bytes(t->data(), t->size());
        }
        made.bytes(r.comps.data(), sizeof r.comps);
        made.bytes(r.compre.data(), sizeof r.compre);
        made.bytes(r.compim.data(), sizeof r.compim);
        for (double v : {r.gz1, r.gz2, r.gz3, r.gx, r.gy, r.gz}) moments.value(v);
        moments.value(static_cast<Int16>(r.gzCalculated ? 1 : 0));
    }
    return {made.result(), moments.result()};
}

// Whether the guard can have the real eigenvectors found made again: the run found holds
// what their recipe names (asked once; the run found does not change).
inline bool remakable(StatesAsFound& g) {
    if (g.remakable < 0)
        g.remakable = g.found && g.found->statesMadeBy && g.found->statesMadeBy->holds(*g.found) ? 1 : 0;
    return g.remakable == 1;
}

// Before a calculation or an assignment replaces the run's eigenvectors (the real part, the
// imaginary part or both): a guard owed the real part that can have it made again notes only
// its fingerprint, and drops the level records it found where they are made again with it;
// the others take them, moved, and the run is left without them. The recipe of the
// eigenvectors goes: the calculation that completes new ones sets theirs.
inline void statesReplaced(CalcRun& crun, bool re, bool im) {
    std::shared_ptr<DMatrix> takenRe, takenIm;
    // The records each guard found, read once for the guards that found the same.
    struct Seen {
        CopyOnWrite<Array1<levelRecord>> records;
        RecordsFingerprint f;
        bool made = false;  // the made part is the recipe's
        std::shared_ptr<const std::vector<LevelMoments>> moments;
    };
    std::vector<Seen> seen;
    for (StatesAsFound* g : crun.statesOwed.guards) {
        if (re && !g->re && !g->reRemade) {
            if (remakable(*g)) {
                g->reRemade = true;
                g->reMade = statesFingerprint(crun.eigvecRe);
                // The records found go too where the recipe's calculation made them as they are
                // (moments a g-factor calculation wrote since are kept); records a fit wrote in
                // other ways (a moved Eav, labels) stay with the guard.
                auto& found = g->found->levelrecords;
                auto k = std::find_if(seen.begin(), seen.end(), [&found](const Seen& v) { return found.sharesWith(v.records); });
                if (k == seen.end()) {
                    Seen v{found, recordsFingerprint(found), false, nullptr};
                    const RecordsFingerprint& made = g->found->statesMadeBy->recordsMade();
                    v.made = v.f.made == made.made;
                    if (v.made && v.f.moments != made.moments) v.moments = std::make_shared<const std::vector<LevelMoments>>(momentsOf(found));
                    k = seen.insert(seen.end(), std::move(v));
                }
                if (k->made) {
                    g->recordsRemade = true;
                    g->recordsMade = k->f;
                    g->moments = k->moments;
                    found.clear();
                }
            } else {
                if (!takenRe) {
                    takenRe = std::make_shared<DMatrix>(std::move(crun.eigvecRe));
                    crun.eigvecRe.clear();
                }
                g->re = takenRe;
            }
        }
        if (im && !g->im) {
            if (!takenIm) {
                takenIm = std::make_shared<DMatrix>(std::move(crun.eigvecIm));
                crun.eigvecIm.clear();
            }
            g->im = takenIm;
        }
    }
    if (re || im) crun.statesMadeBy.reset();
}

// Eigenvectors handed to a keeper (statesReplaced), taken back: moved when no other keeper
// shares them, else copied; the keeper holds none after.
inline DMatrix takeHeldStates(std::shared_ptr<DMatrix>& kept) {
    DMatrix m = kept.use_count() == 1 ? std::move(*kept) : *kept;
    kept.reset();
    return m;
}

namespace detail {

// The planes where `found` differs from `now` (same bounds), bit for bit; false when they would
// take about as much as the matrix itself.
inline bool freeIonPlanesOf(const Array3<double>& found, const Array3<double>& now, FreeIonPlanes& out) {
    const long n1 = found.ubound(1) - found.lbound(1) + 1, n2 = found.ubound(2) - found.lbound(2) + 1,
               n3 = found.ubound(3) - found.lbound(3) + 1;
    if (n1 <= 0 || n2 <= 0 || n3 <= 0) return false;
    const double* f = found.data();
    const double* w = now.data();
    std::vector<char> off(static_cast<std::size_t>(n1), 0), diag(static_cast<std::size_t>(n1), 0);
    const long shift = found.lbound(3) - found.lbound(2);  // (j, k) on the diagonal: j - l2 == k - l3 + shift
    for (long k = 0; k < n3; ++k)
        for (long j = 0; j < n2; ++j) {
            const std::size_t at = static_cast<std::size_t>((k * n2 + j) * n1);
            if (std::memcmp(f + at, w + at, static_cast<std::size_t>(n1) * sizeof(double)) == 0) continue;
            const bool onDiagonal = j == k + shift;
            for (long p = 0; p < n1; ++p)
                if (std::memcmp(f + at + p, w + at + p, sizeof(double)) != 0) (onDiagonal ? diag : off)[static_cast<std::size_t>(p)] = 1;
        }
    const long nd = std::max(0L, std::min(n2, n3 + shift) - std::max(0L, shift));
    std::size_t values = 0;
    for (long p = 0; p < n1; ++p)
        values += off[static_cast<std::size_t>(p)] ? n2 * n3 : diag[static_cast<std::size_t>(p)] ? nd : 0;
    if (values * 2 > static_cast<std::size_t>(n1 * n2 * n3)) return false;
    out.planes.clear();
    for (long p = 0; p < n1; ++p) {
        if (!off[static_cast<std::size_t>(p)] && !diag[static_cast<std::size_t>(p)]) continue;
        FreeIonPlanes::Plane q;
        q.p = p;
        q.diagonalOnly = !off[static_cast<std::size_t>(p)];
        for (long k = 0; k < n3; ++k)
            for (long j = 0; j < n2; ++j)
                if (!q.diagonalOnly || j == k + shift) q.values.push_back(f[static_cast<std::size_t>((k * n2 + j) * n1 + p)]);
        out.planes.push_back(std::move(q));
    }
    return true;
}

// Puts the planes into `m` (the matrix they were taken against).
inline void putFreeIonPlanes(Array3<double>& m, const FreeIonPlanes& planes) {
    const long n1 = m.ubound(1) - m.lbound(1) + 1, n2 = m.ubound(2) - m.lbound(2) + 1, n3 = m.ubound(3) - m.lbound(3) + 1;
    const long shift = m.lbound(3) - m.lbound(2);
    double* d = m.data();
    for (const FreeIonPlanes::Plane& q : planes.planes) {
        std::size_t v = 0;
        for (long k = 0; k < n3; ++k)
            for (long j = 0; j < n2; ++j)
                if (!q.diagonalOnly || j == k + shift) d[static_cast<std::size_t>((k * n2 + j) * n1 + q.p)] = q.values[v++];
    }
}

}  // namespace detail

// After a fit step rewrote a part of the run's free-ion matrix: each command's guard that kept
// a second one, the one found, keeps instead the run's new one, shared, and the planes where
// the found one differs, so that a command keeps only what it changed of the matrix (the
// rows that the fit step completes and the diagonals it centres). Whether the found run can
// have its eigenvectors made again is asked first, while the guard holds the whole matrix.
inline void freeIonRewritten(CalcRun& crun) {
    // What a guard found and what it keeps now: a guard that found the same (nested guards, the
    // matrix not written between them) keeps the same, shared.
    struct Taken {
        CopyOnWrite<Array3<double>> found, keeps;
        std::shared_ptr<const FreeIonPlanes> foundPlanes, keepsPlanes;
    };
    std::vector<Taken> taken;
    for (StatesAsFound* g : crun.statesOwed.guards) {
        if (!g->found || g->found->fiMatElem.sharesWith(crun.fiMatElem)) continue;
        (void)remakable(*g);
        const auto same = std::find_if(taken.begin(), taken.end(), [g](const Taken& t) {
            return g->found->fiMatElem.sharesWith(t.found) && g->fiPlanes == t.foundPlanes;
        });
        if (same != taken.end()) {
            g->found->fiMatElem = same->keeps;
            g->fiPlanes = same->keepsPlanes;
            continue;
        }
        Taken t{g->found->fiMatElem, {}, g->fiPlanes, nullptr};
        const Array3<double>& now = crun.fiMatElem;
        Array3<double> whole;  // the found one, when planes against an earlier one were kept
        if (g->fiPlanes) {
            whole = g->found->fiMatElem.get();
            detail::putFreeIonPlanes(whole, *g->fiPlanes);
        }
        const Array3<double>& found = g->fiPlanes ? whole : g->found->fiMatElem.get();
        FreeIonPlanes planes;
        if (found.bounds() == now.bounds() && detail::freeIonPlanesOf(found, now, planes)) {
            g->fiPlanes = std::make_shared<const FreeIonPlanes>(std::move(planes));
            g->found->fiMatElem = crun.fiMatElem;
        } else if (g->fiPlanes) {
            g->found->fiMatElem = std::move(whole);
            g->fiPlanes = nullptr;
        }
        t.keeps = g->found->fiMatElem;
        t.keepsPlanes = g->fiPlanes;
        taken.push_back(std::move(t));
    }
}

// A run as a command found it, kept aside while the command works on the run: a copy of all
// but its eigenvectors, which stay with the run until a calculation replaces them. The copy
// shares the run's components, operator matrices and tables (core/copyonwrite.h): it holds a
// second one only of those the command writes, so that guards nested on one run (a command
// inside another) double none of them. When a calculation replaces the eigenvectors, the
// real part is made again at the put back from the recipe it was made by, when the run found
// holds the recipe's inputs, and with it the level records found, when the recipe's
// calculation made them; the others come to this guard (statesReplaced). Put back, the
// run is the one found, its own eigenvectors included; what it kept between recalculations is
// dropped, since the command that did not complete may have changed what the kept records
// share with it, and the next recalculation makes them again.
class RunAsFound {
public:
    explicit RunAsFound(CalcRun& live) : live_(&live) {
        DMatrix re = std::move(live.eigvecRe), im = std::move(live.eigvecIm);
        live.eigvecRe.clear();
        live.eigvecIm.clear();
        struct Back {
            CalcRun& r;
            DMatrix &re, &im;
            ~Back() {
                r.eigvecRe = std::move(re);
                r.eigvecIm = std::move(im);
            }
        } back{live, re, im};
        run_ = live;
        states_.found = &run_;
        live.statesOwed.guards.push_back(&states_);
    }
    ~RunAsFound() {
        auto& g = live_->statesOwed.guards;
        g.erase(std::remove(g.begin(), g.end(), &states_), g.end());
    }
    RunAsFound(const RunAsFound&) = delete;
    RunAsFound& operator=(const RunAsFound&) = delete;

    // The run as found (its eigenvectors are the run's, or this guard's once replaced; its
    // free-ion matrix the run's, once a fit step rewrote it, with fiPlanesHeld() put in).
    const CalcRun& run() const { return run_; }
    // The planes of the free-ion matrix found that this guard keeps (freeIonRewritten), and
    // whether it keeps a whole second one: for the tests and benchmarks.
    const FreeIonPlanes* fiPlanesHeld() const { return states_.fiPlanes.get(); }
    bool keepsOwnFreeIonMatrix() const { return !run_.fiMatElem.sharesWith(live_->fiMatElem); }
    // Eigenvectors handed to this guard (bytes), for the tests and benchmarks.
    std::size_t statesHeldBytes() const {
        std::size_t n = 0;
        for (const auto& m : {states_.re, states_.im})
            if (m) n += static_cast<std::size_t>(std::max(0L, m->rows())) * std::max(0L, m->cols()) * sizeof(double);
        return n;
    }
    // The real eigenvectors found were replaced and are made again at the put back, and the
    // level records found with them (the guard holds none).
    bool statesRemade() const { return states_.reRemade; }
    bool recordsRemade() const { return states_.recordsRemade; }

    void putBackInto(CalcRun& into) {
        // The eigenvectors found: this guard's when they were replaced (moved when no other
        // guard shares them), else the run's own, which are still the ones found.
        auto take = [](std::shared_ptr<DMatrix>& kept, DMatrix& own) { return kept ? takeHeldStates(kept) : std::move(own); };
        const bool remake = states_.reRemade;
        DMatrix re = remake ? DMatrix{} : take(states_.re, into.eigvecRe), im = take(states_.im, into.eigvecIm);
        // The guards owed the run's present eigenvectors are owed these now.
        into.eigvecRe.clear();
        into.eigvecIm.clear();
        into = std::move(run_);
        into.fitStepMemory.reset();
        into.derivativePattern.reset();
        if (states_.fiPlanes) {
            detail::putFreeIonPlanes(into.fiMatElem.write(), *states_.fiPlanes);
            states_.fiPlanes = nullptr;
        }
        if (remake) remakeInto(into);
        else into.eigvecRe = std::move(re);
        into.eigvecIm = std::move(im);
        // Put back, the guard is owed nothing more.
        auto& g = live_->statesOwed.guards;
        g.erase(std::remove(g.begin(), g.end(), &states_), g.end());
    }

private:
    // The real eigenvectors found, made again in a copy of the run put back (made while the
    // run holds neither part, so that the copy shares or copies no eigenvectors), and the level
    // records found where this guard dropped them.
    void remakeInto(CalcRun& into) {
        const std::shared_ptr<const StatesRecipe> recipe = into.statesMadeBy;
        bool same = false;
        if (recipe) {
            CalcRun scratch = into;
            if (recipe->remake(scratch)) {
                same = statesFingerprint(scratch.eigvecRe) == states_.reMade;
                into.eigvecRe = std::move(scratch.eigvecRe);
                if (states_.recordsRemade) {
                    if (states_.moments) same = putMoments(scratch.levelrecords.write(), *states_.moments) && same;
                    same = same && recordsFingerprint(scratch.levelrecords) == states_.recordsMade;
                    into.levelrecords = std::move(scratch.levelrecords);
                }
            }
        }
        states_.reRemade = states_.recordsRemade = false;
        states_.moments.reset();
        if (same) return;
        // Never seen: the recipe held, and the same code made them from the same inputs.
        into.statesMadeBy.reset();
        linePRINT("*** The states found could not be made again as they were: calculate the states again before "
                  "using them.");
    }

    CalcRun* live_;
    CalcRun run_;
    StatesAsFound states_;
};

// The eigenvectors of a run set aside while recalculations of other values replace them (the
// finite differences of a fit's derivatives), and put back moved, never copied: the first
// recalculation that replaces them hands them to this keeper as to a command's guard
// (statesReplaced; one matrix shared with any guard owed them too). Put back, the run's guards
// are owed the states the recalculations left, as for any replacement, and the run holds the
// states it had, with their recipe. Left without putBack() (an exception), it keeps nothing
// and the run holds what the recalculations left.
class StatesSetAside {
public:
    explicit StatesSetAside(CalcRun& run) : run_(&run), recipe_(run.statesMadeBy) { run.statesOwed.guards.push_back(&held_); }
    ~StatesSetAside() { leave(); }
    StatesSetAside(const StatesSetAside&) = delete;
    StatesSetAside& operator=(const StatesSetAside&) = delete;

    void putBack() {
        leave();
        const bool re = held_.re != nullptr, im = held_.im != nullptr;
        if (!re && !im) return;  // never replaced: the run holds its own still
        statesReplaced(*run_, re, im);
        if (re) run_->eigvecRe = takeHeldStates(held_.re);
        if (im) run_->eigvecIm = takeHeldStates(held_.im);
        run_->statesMadeBy = recipe_;
    }

private:
    void leave() {
        auto& g = run_->statesOwed.guards;
        g.erase(std::remove(g.begin(), g.end(), &held_), g.end());
    }
    CalcRun* run_;
    std::shared_ptr<const StatesRecipe> recipe_;
    StatesAsFound held_;  // no run found: never made again, always handed over
};

template <>
struct FoundOf<CalcRun> {
    using type = RunAsFound;
};

inline void putBackFound(CalcRun& into, RunAsFound& found) { found.putBackInto(into); }

// calc_shared.h - the shared state of the real-Hamiltonian calculation program: the
// parameter set by parameter row, the shell, the operator matrices and the eigenvectors.
// Parameter rows: 1..nmajorFIP major free-ion (Eav, F2/E1.., zeta), nmajorFIP+1..nmajorFIP+15
// the other free-ion parameters by slot (ALPHA BETA GAMMA T2 T3 T4 T6 T7 T8 M0 M2 M4 P2 P4 P6),
// nFIP+i crystal-field term i, nFIP+ncfterms+i its correlation-crystal-field partner.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/arrays.h"

// Number of operator slots of the free-ion Hamiltonian: 1 Eav, 2-4 F^2 F^4 F^6, 5 zeta,
// 6-8 ALPHA BETA GAMMA, 9-14 T2..T8, 15-17 M0 M2 M4 (spin-spin), 18-20 M0 M2 M4
// (spin-other-orbit), 21-23 P2 P4 P6. The arrays always hold all 23.
inline constexpr int kFreeIonOperatorSlots = 23;
// Number of other (minor) free-ion parameters by slot.
inline constexpr int kOtherFreeIonParams = 15;
// Free-ion parameter rows of a full set: 5 major + 15 others.
inline constexpr int kFullFreeIonRows = 20;

// Parameter values and uncertainties by parameter row (1 To 100).
inline DArray parvalues;
inline DArray parerrors;
inline Int16 nPar = 0;       // nFIP + crystal-field rows (doubled with a correlation crystal field)
inline Int16 nFIP = 0;       // free-ion parameter rows (always nmajorFIP + 15 after a reading)
inline Int16 nmajorFIP = 5;  // major free-ion rows: 5 for the f shell
inline Int16 nminorFIP = 0;  // other free-ion parameter lines of the file

// The open shell.
inline Int16 nelectrons = 0;          // N
inline Single shellL = 3;             // l
inline std::string shellLetter = "f";
inline Int16 maxRankCF = 6;           // 2 l
inline Int16 foldSym = 1;             // fold of the rotational site symmetry
inline Int16 nelecRME = 0;            // electron count of the tables used (N or 4l+2-N)
inline double conjsign = 1.0;         // -1 when the conjugate configuration's tables are used
inline StrArray Lletters;             // "S","P","D","F",... (1 To 13)

// Read from the parameter file.
inline std::string systemtitle;
inline std::string refsource;
inline Int16 islatertype = 0;         // electrostatic form code as written (form = code mod 10)
inline DArray freeIonParams;          // (1 To 25) Eav, three electrostatic, zeta - file order
inline DArray otherfip;               // (1 To 25) other free-ion parameters by slot
inline StrArray otherfipnames;        // (1 To 25) name word by slot, 5 characters
inline IArray otherfipslot;           // (1 To 25) slot of the d-th file line
inline Int16 iT2prime = 0;            // 1 when the three-body parameter is T2'
inline Int16 ncfmatterms = 0;         // stored crystal-field lines (CFparams count)
inline Int16 ieunit = 1;              // energy unit code (1 cm-1, 2 meV, 3 K, 4 mRy)
inline Int16 icubiccf = 0;            // cubic crystal field assumed (-1 true)
inline Int16 iccf = 0;                // correlation crystal field in use (-1 true)
inline Int16 iccftype = 0;            // 1 ck, 2 dk, 3 g(K)10A, 4 g(K)10B
inline DArray ccfvalues;              // (1 To 6): elements 2, 4, 6
inline Int16 iprinthm = 0;            // print the Hamiltonian blocks (-1 true)
inline double minComponent = 0.0;     // smallest state-vector coefficient listed

// Operator matrices between J-multiplets.
// freeionHJ: the whole free-ion Hamiltonian (1 To nJmultiplets)^2, zero between different J.
inline DMatrix freeionHJ;
// fiMatElem(p, i, j): unweighted part of free-ion parameter row p (rows 1..nFIP).
inline Array3<double> fiMatElem;
// fiOpJ(s, i, j): operator slot s (1..23) between J-multiplets (slots 15..23 by 6.106 rules).
inline Array3<double> fiOpJ;
// fiOpTerm(s, a, b): operator slot s between LS terms; fiOpTrace(s): its trace weight.
inline Array3<double> fiOpTerm;
inline DArray fiOpTrace;

// An Array3<Single> that counts the accesses which can change it: non-const element access,
// data(), redim, clear and assignment each move `writes()` on. A reader that noted the count
// knows the array is unchanged while the count is: it holds what it held then. Read through a
// const Array3<Single>& (const access leaves the count alone); the only non-const reference is
// the one writable() gives, which counts as a write too.
class WriteCountedArray3 {
public:
    WriteCountedArray3() = default;
    WriteCountedArray3(const WriteCountedArray3&) = delete;
    WriteCountedArray3& operator=(const WriteCountedArray3&) = delete;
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
        return a_(i, j, k);
    }
    const Single& operator()(long i, long j, long k) const { return a_(i, j, k); }
    Single* data() {
        ++writes_;
        return a_.data();
    }
    const Single* data() const { return a_.data(); }
    long lbound(int dim) const { return a_.lbound(dim); }
    long ubound(int dim) const { return a_.ubound(dim); }
    std::array<long, 6> bounds() const { return a_.bounds(); }
    // The array for writing (counted as a write) and for reading (not counted). There is no
    // other way to a non-const reference, so every write is counted.
    Array3<Single>& writable() {
        ++writes_;
        return a_;
    }
    operator const Array3<Single>&() const { return a_; }
    std::uint64_t writes() const { return writes_; }

private:
    Array3<Single> a_;
    std::uint64_t writes_ = 0;
};

// Fit-step components in the full |J MJ> basis: component 1 the equal-MJ indicator,
// component 1+i the matrix of parameter row nFIP+i (built only in fit step 1).
inline WriteCountedArray3 cfMatElem;
inline Int16 ncfcomp = 0;

// Eigenvectors, one column per state (row = basis state of fullJMbasis).
// The real program fills eigvecRe; eigvecIm comes from the complex program only.
inline DMatrix eigvecRe;
inline DMatrix eigvecIm;

// Free-ion results used by the property tables.
inline double freeionEave = 0.0;      // average energy relative to free-ion state 1
inline DArray secondOrderShift;       // (1 To nJmultiplets)

// Magnetic-interaction coefficients of the operators z_i (Judd, Crosswhite & Crosswhite 1968).
inline DArray zissCoef;               // spin-spin (1 To 13)
inline DArray zisooCoef;              // spin-other-orbit (1 To 13)
inline DArray ziciCoef;               // electrostatically correlated spin-orbit (1 To 13)

// What the last reading of a parameter file left for the fit steps (which read no file).
inline std::string lastOptionLine;     // option line of the parameter file
inline Int16 lastParFileVersion = 2;   // 1 or 2
inline IArray icomplexpar;             // (1 To nPar): 1 for the imaginary-part row of a q != 0 term

// The version-1 "/t2correction" offset has been added to the T2 row of fiMatElem (fit step 1).
inline bool fiT2OffsetApplied = false;

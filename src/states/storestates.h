// storestates.h - the eigenstates of one diagonalised block into levelrecords: energy,
// running number, z moment (Lz + gS Sz in |J MJ>), largest components and labels.
#pragma once

#include "states/states_shared.h"

// ivectype 1: real vectors blockvec(row, col); otherwise complex blockvecC(part, row, col).
// Stores records nCFstatesStored + 1 .. + ndim (levelrecords must hold them; it is grown
// when it does not). nprop: lowest states getting the z moment (0 or > n: all; replaced).
// Returns false when a failure was cancelled ("  Error in calc. of CF Properties! ").
bool storeSubmatrixStates(CalcRun& crun, Int16 ivectype, const DMatrix& blockvec, const Array3<double>& blockvecC,
                          const DArray& blockval, IArray& iorder, Int16 iblock, Int16 ndim,
                          Int16& nprop);

// Partial selection sort of rows 1..ndim of column icol by |vec(j, icol)| (complex:
// re^2 + im^2); iorder(1..nkeep) receives the largest in decreasing size.
void rankComponents(Int16 ndim, Int16 icol, const DMatrix& vec, IArray& iorder, Int16 nkeep);
void rankComponentsC(Int16 ndim, Int16 icol, const Array3<double>& vec, IArray& iorder, Int16 nkeep);

// The labelling of one stored state (crystal quantum number, class text, irrep):
// record R with its reference pair. Used by storeSubmatrixStates.
struct ReferenceComponent {
    basisRecord basis;
    double re = 0;
    double im = 0;
};
void labelStoredState(CalcRun& crun, levelRecord& R, const ReferenceComponent& P1, const ReferenceComponent& P2,
                      bool hasP2, Single m0, Single residue, bool complexVectors, bool cqnNotation);

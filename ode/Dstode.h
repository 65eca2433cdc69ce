#pragma once
// The LSODE step core: one step of the variable-order, variable-step Adams or
// BDF method in Nordsieck form, and the iteration-matrix routine of its chord
// corrector. Both communicate through the solver block `dls001`.
#include "ode/OdepackCommon.h"

// One step (JSTART in, KFLAG out: 0 success, -1 error test failed
// repeatedly or at HMIN, -2 corrector failed repeatedly or at HMIN, -3 a
// matrix routine failed unrecoverably). yh is the NYH x LMAX history, yh1
// the same storage seen as a vector; ewt holds the reciprocal weights.
void dstode(long* neq, double* y, double* yh, int* nyh, double* yh1, double* ewt,
            double* savf, double* acor, double* wm, int* iwm, OdeRhs f, OdeJac jac,
            OdePjac pjac, OdeSlvs slvs);

// Forms P = I - H*EL0*J as MITER says (1 and 4 from the caller's Jacobian,
// 2 and 5 by differences, 3 a diagonal approximation) and factorises it.
// Counts NJE; sets IERPJ = 1 when P is singular.
void dprepj(long* neq, double* y, double* yh, int* nyh, double* ewt, double* ftem,
            double* savf, double* wm, int* iwm, OdeRhs f, OdeJac jac);

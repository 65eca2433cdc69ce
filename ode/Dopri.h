#pragma once
// Dormand-Prince explicit Runge-Kutta pair of order 5(4) with step-size
// control, stabilisation and stiffness detection; no dense output. Arguments
// as in the published calling sequence, by reference:
//   n, fcn, x, y, xend   equations, right-hand side, start (out: the point
//                        reached), state, end of the interval
//   rtol, atol, itol     tolerances: scalars for itol = 0, n-vectors otherwise
//   work, lwork          settings in entries 1-7 (0 selects the default),
//                        working storage from entry 21; lwork >= 8n + 20
//   iwork, liwork        settings in entries 1-5, statistics in 17-20 on
//                        return; liwork >= 20
//   idid                 1 done, -1 input error, -2 more than NMAX steps,
//                        -3 step size too small, -4 problem seems stiff
// Failures of the core write a report to "fort.27" (the first five of the
// process), store their code in the solvers' error index and return.
#include "ode/SolverShared.h"

void dopri(int* n, OdeRhs fcn, double* x, double* y, double* xend, double* rtol,
           double* atol, int* itol, double* work, int* lwork, int* iwork,
           int* liwork, int* idid);


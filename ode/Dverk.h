#pragma once
// Runge-Kutta-Verner fifth- and sixth-order pair with error control (eight
// right-hand-side evaluations per step). Arguments as in the published
// calling sequence, by reference:
//   n      number of equations
//   fcn    right-hand side
//   x      in: start; out: the point reached
//   y      n doubles: state at x
//   xend   end of the interval (may lie below x)
//   tol    tolerance, positive
//   ind    in: 1 initial call, 2 initial call with options in c, 3
//          continuation, 4-6 re-entry after an interrupt; out: 3 xend reached,
//          4-6 interrupt, -1 evaluation limit, -2 hmin > hmax, -3 step too
//          small (the abort cases leave it unchanged)
//   c      communication vector, at least 24 entries; only the default error
//          control (indicator 0) is provided
//   nw     first dimension of w, at least n
//   w      work area of nw x 9 doubles, column-major
// Every failure writes a report to "fort.27" (the first five of the process)
// and returns; none ends the process.
#include "ode/SolverShared.h"

void dverk(int* n, OdeRhs fcn, double* x, double* y, double* xend, double* tol,
           int* ind, double* c, int* nw, double* w);

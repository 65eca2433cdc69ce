#pragma once
// The LSODE solver's driver: Adams or BDF multistep integration with a
// Nordsieck history and a functional or chord corrector, from T towards
// TOUT. Arguments by reference, in the published calling sequence with the
// warning flag last:
//   f       right-hand side F(NEQ, T, Y, YDOT)
//   neq     neq[0] = number of equations N
//   y       N doubles: initial values on a first call, the solution on return
//   t       the start on a first call; on return the time of y
//   tout    the next output time
//   itol    1 scalar rtol and atol, 2 array atol, 3 array rtol, 4 both arrays
//   itask   1 output at TOUT, 2 one step, 3 stop at or beyond TOUT, 4 and 5
//           as 1 and 2 but never beyond TCRIT = rwork[0]
//   istate  in: 1 start, 2 continue, 3 continue with changed inputs; out: 2
//           success, -1 step limit, -2 too much accuracy, -3 illegal input,
//           -4 repeated error-test failures, -5 repeated corrector failures,
//           -6 an error weight became 0; 1 unchanged after the early returns
//   iopt    1: optional inputs H0, HMAX, HMIN (rwork 5..7) and MAXORD,
//           MXSTEP, MXHNIL (iwork 5..7) are read
//   rwork, lrw, iwork, liw  the work arrays and their lengths
//   jac     Jacobian, used by method flags with MITER 1 and 4
//   mf      10*METH + MITER
//   iwarn   set to 1 when the first step was too short to integrate
// Every return that sets istate also stores it in the error index
// `odeerrorindex`; messages go to "fort.27". A call with a negative istate
// (a failed problem continued without a restart) writes its message, prints
// the console notice and raises the model exception.
#include "ode/OdepackCommon.h"

void dlsode(OdeRhs f, long* neq, double* y, double* t, double* tout, int* itol,
            double* rtol, double* atol, int* itask, int* istate, int* iopt,
            double* rwork, int* lrw, int* iwork, int* liw, OdeJac jac, int* mf,
            int* iwarn);

#pragma once
// The input checks of the LSODE driver for a first call or a call with
// changed inputs (ISTATE 1 or 3): the equation count, tolerances, method
// flag, band widths and optional inputs, in that order, then the work array
// layout (stored in the solver block, the needed lengths in IWORK(17) and
// IWORK(18)). Returns false after writing the message of the first illegal
// input and setting ISTATE and the error index to -3. *h0 receives the
// initial step given as an optional input (0: computed).
#include "ode/OdepackCommon.h"

bool DlsodeInputs(long* neq, double* t, double* tout, int* itol, double* rtol, double* atol,
                  int* istate, int* iopt, double* rwork, int* lrw, int* iwork, int* liw,
                  int* mf, double* h0);

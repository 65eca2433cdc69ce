#pragma once
// Finite-difference Hessians of an objective fcn(n, x, f). Matrices are n x n,
// column by column; the lower triangle with the diagonal is filled.
#include "engine/EngineRoutines.h"

// Central-difference second derivatives for the random-effect Hessians:
// steps (1e-10)^(1/3) max(|xpls(i)|, sx(i)) into stepsz; fpls is fcn at xpls;
// anbr (n) receives fcn at xpls plus each step. 2 n^2 evaluations; xpls is
// restored after each. Returns at once on a stop.
void dd2fd(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
           double* stepsz, double* anbr);

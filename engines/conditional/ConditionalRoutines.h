#pragma once
// Per-subject random-effect machinery shared by the conditional engines, the
// nonparametric step and the sampling engines' start-up, beside the routines
// that EngineServices.h already declares (fcnxeta, estblups, modlinz,
// globalblups2, initxtheta and the minimiser's best-vector hooks). Every
// argument is passed by reference (as a pointer); subjects count from 1.
#include "engine/EngineServices.h"

// s = x(1) + ... + x(n), a plain running sum in index order (0 for n <= 0):
// every process adds the same values in the same order.
void kahansum(double* x, int* n, double* s);

// v(1..n) becomes the element-wise sum of the v's of all processes
// (collective; nothing changes in a job of one process or without MPI).
void globalvec(double* v, int* n);

// modlinz(atzero, iwres) of subject izub from the prediction run at its base
// (zero or its own random effects) already made with the same thetas and
// residual deviation: its nobs predictions, observations and variance
// factors. The expansion is the one modlinz makes, bit for bit, without
// running the base again.
void modlinzfrom(int* atzero, int* iwres, const double* ypred, const double* yobs,
                 const double* varfun, int nobs);

// Subject izub's objective terms of the linearised population objective from
// the expansion modlinz stored: term123 (f0), phigradv2 (f1), focehess (f2).
void updatef0f1f2();

// The best-vector store: the lowest objective so far (laglbestll), its
// vector (vecsavebest) and the eta tables that went with it.
void putbestvecx(double* f, double* vec, int* n, int* ieng);
void getbestvecx(double* f, double* vec, int* n);
void saveetatable();
void etatabletozero();
void etatabletozerobest();

// The eta standard deviations that the Laplacian engine's evaluations leave
// (each process its own subjects', kept with the best point by the store), in
// every process, as the final eta pass forms them at the same modes; the
// subjects with no observation, and another process's, at zero before the
// processes' tables are summed. Collective.
void heldetadeviations();

// The iterated two-stage engine's omega step: omega from the eta table
// (ld x nsub, each process holding its own subjects' columns) and r times the
// summed inverse eta Hessians, restricted to the model's blocks; every process
// ends with the same omega and its derived forms.
void updateomega(double* etatable2, int* ld, int* r);

#pragma once
// The naive pooled engine (method 6) and its variance inflation factors:
// one set of thetas fitted to all observations pooled, every random effect
// held at zero and omega replaced by the identity during the fit. Every
// argument is passed by reference (as a pointer).
#include <vector>

// ---- The engine's own steps (every process calls each one) ----
// In a Gaussian model without observations: the log warning, ifail = 1.
void checkzeroobservation(int* ifail);
// Returns when obj is a good value; otherwise the fatal stop (never returns).
void iffunctionvalueok(double* obj);
// The log warning when obj is worse than objold by more than 0.001.
void newoptimalvaluecheck(double* obj, double* objold);
// The convergence test of one iteration (iconv 0 anomalous, 1 not converged,
// 3 converged; ifail = 1 ends the iterations).
void convergencecheck(double* obj, double* objold, int* iconv, int* ifail);
// The console block of an iteration (first process), then a barrier.
void outputnaivepooled(double* value);
// The processor-timed standard-error call of the wrap-up: infohess = -1,
// stderrhess at xbestloglike, tstderrrun = its processor time.
void standarderrornp(int* n, double* stderrtable);

// ---- Variance inflation factors and linearised standard errors ----
void varianceinflationfactornp(int* npack, double* stderrtable);
void varinflationfac();
void modlintheta(int* isub);
// stderrtype: "Hessian", "Sandwich" or "Score" (blank-padded to 10 or
// NUL-ended).
void writeinfofail(const char* stderrtype);

// Observations of each residual standard deviation (by observed variable,
// from 0), counted while the subjects are linearised; the relative standard
// error of a residual deviation is 1 / sqrt(2 n).
extern std::vector<int> vinfobscount;

// Processor seconds of this process.
double NaivePooledCpuSeconds();

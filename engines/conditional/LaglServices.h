#pragma once
// Services of the framework that the Laplacian and iterated two-stage engines
// call at their ends and that are not part of this build yet: each one here
// either does the part that needs no missing service or says by name that the
// service is missing. When a service arrives, its stand-in here becomes a
// call of it.
#include <string>

// The standard errors at x (npack values) into the standard-error area; until
// they are built, a requested computation marks the area "not computed" (-99)
// and says so, rather than leaving zeros that would read as standard errors.
void LaglStandardErrors(int npack, double* x, double* stderrtable);
// The framework's final report of the engine.
void LaglFinalReport(double* stderrtable, const std::string& name20, int* maxiter, double ll);
// The log summary of the run.
void LaglLogSummary();
// The optional nonparametric step (/xnp), timed.
void LaglNonparametric(int* neta, int* nsubj, double* etaout);
// The naive-pooled MAP start of the random effects (when asked for).
void LaglMapStart(int* neta);
// Finalises MPI; every process but the first ends here.
void LaglFinishProcesses();

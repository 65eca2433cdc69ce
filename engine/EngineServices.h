#pragma once
// Routines of the conditional engines and of ZUDOD that the framework calls
// (their state groups are in EngineGroups.h). Every argument is passed by
// reference (as a pointer); subjects count from 1. They are defined with
// their engines.

// ---- Conditional engines ----
// Posterior modes of the subjects' random effects at the current fixed
// effects and omega (all subjects, or subject isinglesub alone); f = the
// objective over the subjects estimated.
void estblups(int* mode, double* f);
// After estblups at the estimates themselves rather than at a trial point: a
// subject whose value could not be formed (estblupsvariables.failedsubject)
// ends the run, naming the subject, on every process alike. Collective.
void endonfailedblups();
// The complete eta table in every process.
void globalblups2();
// Optimises the fixed effects that no random effect touches.
void estflattheta(double* obj);
// After estflattheta returned on a stop request: whether xpls holds the last
// point its minimiser reached (bounded thetas; its objective is the
// caller's to evaluate).
bool StoppedFlatThetaPoint();
// Re-estimates the random effects at x until the objective settles.
void stableblup(int* npack, double* x, double* obj, double* llout);
// First predictions, variance functions and observations of every subject.
void initxtheta();
// Linearises subject izub in its random effects.
void modlinz(int* atzero, int* withres);
// Population objectives of the first-order family at a packed vector, and
// one subject's first-order term.
void fcnthetad2s2(int* n, double* x, double* f);
void fcnthetad2s2one(int* isub, double* f);
// Population objective of the Laplacian engine; of the naive pooled engine.
void fcnlaglthetad2(int* n, double* x, double* f);
void fcnthetampi(int* n, double* theta, double* f);
// Objectives handed to the minimisers as fcn(n, x, f).
void fcnlaglthetad2y(int* n, double* x, double* f);
void fcnthetad2s2y(int* n, double* x, double* f);
void fcnxeta(int* n, double* x, double* f);
void fcnythetampi(int* n, double* x, double* f);
void fcnefmpi(int* n, double* x, double* f);
// The best-vector store of the minimiser and the eta tables that go with it.
void resetetatable();
void putbestvectorumdriver(double* f, double* x, int* n);
void getbestvecumdriver(double* f, double* x, int* n);

// ---- ZUDOD ----
// Presamples subject isub (with observations) from npresample points in
// (0, 1) (leneta x npresample, point k in column k): the points mapped to
// random effects drawn from N(0, omega) into work (same shape), the drawn
// vector of the largest joint density into column isub of etatable and,
// under ZUDOD, the Cholesky factor of the vectors' covariance weighted by
// the subject's likelihood into choleskyfactor(., ., isub); value receives
// the log of the mean likelihood ratio. Collective: every process calls it
// for the same subjects in the same order.
void fgpresampledir2(int* isub, double* points, double* work, double* value);

#pragma once
// Omega's derived forms and the Gaussian pieces of the engines' objectives.
// Matrices are stored column by column with the given leading dimension;
// every argument is passed by reference (as a pointer).

// full = L L' (both triangles) from the factor L in chol's lower triangle;
// chol's strictly upper triangle becomes the transpose of its lower one.
void choltofull(double* chol, int* ldchol, double* full, int* ldfull, int* n);

// Brings stddeveta, omegalchol and omegainv (lower triangles) up to date from
// omega, and for engines 3 and 4 sigmalchol from sigmasq. Nothing without
// random effects.
void updatedecomp();

// Eigenvalues (ascending) of the symmetric a (lower triangle; destroyed).
void geteigenvalues(int* n, double* a, double* w, double* work, int* lwork, int* info);

// Conditional log-likelihood of n residuals with precisions w.
void sscondloglike(int* n, double* y, double* f, double* w, double* ll);

// Log-density of N(0, L L') at x and the log-determinant of L L'; with an
// exactly zero chol(1,1) only logdet = 0 is set.
void logfnorm(int* n, double* x, double* chol, int* ldchol, double* ll, double* logdet);

// g = (L L')^-1 x; unchanged when chol(1,1) is exactly 0.
void logfnormgrad(int* n, double* x, double* chol, int* ldchol, double* g);

// 2 (obj - nobs ln(2 pi)/2): the extended-least-squares scale.
double elsnmobj(double* obj, int* nobs);

// x' Q x with Q given by its diagonal and strictly lower triangle.
double quadform(double* q, int* ldq, double* x, int* n);

// Condition number of the correlation matrix of cov, printed on the
// standard output.
void eigencor(double* cov, int* ldcov, int* n, double* cond);

constexpr double LN_2PI = 1.8378770664093456;
constexpr double HALF_LN_2PI = 0.9189385332046727;

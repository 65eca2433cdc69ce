#pragma once
// Gauss-Hermite nodes and the adaptive quadrature of a subject's objective
// over its random effects. Every argument is passed by reference; matrices
// column by column with the given leading dimension.

// Nodes (ascending) and weights (summing to 1) of the n-point Gauss-Hermite
// rule for N(0, sigma^2); info is the status of the tridiagonal eigen solver.
void getghnodes(int* n, double* sigma, double* xnode, double* wnode, int* info);
// Standard nodes and weights against dx, and the grid's scale B (B B' =
// hess^-1) in place of hess (lower triangle read); logdet = ln det B.
void agqinit(double* hess, int* ldh, int* neta, int* norder, double* xnode, double* wnode,
             double* logdet);
// Grid point k (digit i of k in base norder selects the node of effect i):
// point = B u and the product of the selected weights.
void getagqpoint(int* k, double* b, int* ldb, int* neta, int* norder, double* xnode,
                 double* wnode, double* point, double* weight);
// The subject's minus log marginal likelihood by adaptive Gauss-Hermite
// quadrature of exp(-fcneta_) centred on etamode and scaled by hess (which
// is overwritten); objmin is the objective at the mode.
void agqintjoint(double* objmin, double* etamode, double* hess, int* ldh, int* neta,
                 int* norder, double* result);

// The largest grid agqintjoint accepts (points per subject and call).
constexpr long long AGQ_MAX_POINTS = 10000000;
// The grid's point count norder^neta; past AGQ_MAX_POINTS the run ends with a
// message naming both numbers and the node count that fits, on the console,
// on the standard error stream and in the engine log (every process alike:
// call it where all do).
long long agqgridpoints(int norder, int neta);

// The Laplacian engine's integration (FOCE-ELS, Laplace or adaptive
// quadrature) in the engine log, and the quadrature's points per subject on
// the console, warned above a thousand (the first process writes; every
// process calls it in the start-up once its settings are read, and a grid
// too large ends the run there).
void StateLaplacianIntegration();

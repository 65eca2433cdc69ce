#pragma once
// The M-step and standard-error routines of the sampling engines (ZUDOD and the
// stochastic approximation engine): the regression of the mu-referenced
// fixed effects on the subjects' C matrices, the predicted random-effect
// means, the curvature factor of a subject's sampling envelope, the update of
// the thetas that no random effect touches, and the score vectors and
// omega-element variances of ZUDOD's standard errors. The objective of the
// theta update, fcnefmpi, is declared with the other objectives in
// engine/EngineServices.h.
//
// Every argument is passed by reference (as a pointer); subjects count from
// 1; matrices are stored column by column, element (r, s) at (r - 1) +
// (s - 1) ld. The C matrix of a subject has nbaseeta + nextraeta rows (the
// mu-referenced random effects, then fixed effects without one) and
// nbasetheta columns (one coefficient each); muetamap(k) is the C row of
// random effect k, 0 when it is not mu-referenced.
#include <vector>

// The coefficient table of the stochastic approximation engine. A coefficient
// table handed to lrtheta and predetamu must hold max(ntheta, nbasetheta)
// entries; both routines refuse (a fatal error with a message) a model with
// more thetas or C columns than this table holds, so no caller's table is
// overrun.
constexpr int SAMPLING_COEFFICIENT_TABLE = 1000;

// The generalised least-squares regression of the subjects' mean random
// effects (eta_mean2, leneta x nsub) on their C matrices, weighted by the
// inverse of omega: atb(1..nbasetheta - nextraeta) receives the
// coefficients. Refreshes omegalcholinv. Normal equations that do not factor
// (or a singular factor of omega) keep the coefficients atb held on entry
// and say so in the engine log. Runs the ZUDOD M-step tail niteremzerocheck
// when loopcounter > 0 and maxiter is not 0. nparam is the caller's
// ntheta + leneta (not needed for storage here).
void lrtheta(int* nparam, double* atb, double* eta_mean2, int* maxiter, int* baccolislog,
             int* nbaseeta, int* nextraeta, int* nbasetheta, int* muetamap);
// The minimum of 0.5 x'Ax - b'x over lo <= x <= hi (A n x n, symmetric
// positive definite, column by column; lo <= 0 <= hi), x holding the
// unconstrained minimum on entry and the bounded one on exit (unchanged
// when it lies within the box); false when a block of A does not factor.
bool boxquadraticminimum(int n, const double* a, const double* b, const double* lo,
                         const double* hi, double* x);
// The theta (from 1; 0 for none) of each of the first nreg C columns, and
// whether the column stands for the log of its theta (GetSaemThetaInfo).
struct RegressionColumnThetas {
  std::vector<int> theta, logged;
  RegressionColumnThetas(int nreg, int nbasetheta);
};
// The steps of the first nreg regression coefficients (C columns) that keep
// their thetas within their bounds: theta + step for an additive column,
// theta exp(step) for a log-scale one (baccolislog); each range holds 0.
void regressionstepbox(int nreg, int nbasetheta, const int* baccolislog, double* lo, double* hi);
// Theta t's value clamped into its bounds (a value that is not a number is
// returned as it is).
double thetawithinbounds(int t, double value);
// v = L v with the lower triangle of the n x n matrix L (leading dimension ld).
void ldmaxpv(double* l, int* ld, int* n, double* v);
// In each of the first ncol columns of y (leading dimension ldy), the rows
// that muetamap selects, read as a vector over the n random effects (0 for
// the unmapped ones), are replaced by the lower triangle of L times that
// vector; other rows are left alone.
void ldmaxpy(double* l, int* ld, int* n, double* y, int* ldy, int* ncol, int* muetamap);
// The first process writes the ntheta values four to a record on the unit
// (6 the standard output, or the unit of the open engine log).
void printtheta(double* values, int* unit);

// xmusub(r) = sum over the C columns q of C(r, q) atb(q) for every C row r
// that a random effect maps to; every other entry of xmusub(1..leneta) is 0.
void predetamu(int* isub, double* atb, int* nbaseeta, int* nextraeta, int* nbasetheta,
               int* muetamap);

// choleskyfactor(., ., isub) becomes the lower Cholesky factor of the inverse
// of the subject's curvature at its mode (the packed factor in cholsub, taken
// from the process that owns the subject). info is 0, or the status of the
// inversion or factorisation that failed; then choleskyfactor is unchanged.
// Collective (a barrier, and an all-process sum for a subject with
// observations).
void qncurv(int* isub, int* info);

// A short quasi-Newton run of all thetas on fcnefmpi over the resampled
// random effects (ZUDOD's theta classes 0 and 3 held by the gradients while
// insidenpsir is set); f receives the final objective. Keeps the minimiser's
// Hessian factor in flathess and the new thetas unless stopped (a stop leaves
// theta as it was entered with); ibluphess and iflathess are the
// same after the call as before it, on every path. Collective.
void npsir(double* f);

// Subject isub's score vector over the thetas from its nsamp importance
// samples (dsample, leneta x nsamp) and normalised weights wt, into scorevec,
// and its outer product added to zudodlocalvariables.scoremat. The samples
// are dealt over the processes; every process ends with the same results.
// theta is left bitwise as it was. A stop request seen during the call
// leaves scorevec and scoremat untouched (globalstop is set). Collective.
void scoretheta(int* isub, int* nsamp, double* dsample, double* wt);
// Subject isub's posterior mean, over its nsamp importance samples (dsample)
// and their normalised weights wt (fgintegrate's), of the central-difference
// derivative of its objective by each theta of the list (numbers from 1),
// into score (one value per theta of the list): by Fisher's identity, minus
// the derivative of the subject's marginal log-likelihood. The samples are
// dealt over the processes; every process ends with the same values; theta
// is left bitwise as it was. False after a stop request (globalstop set).
// Collective.
bool posteriorscore(int isub, int nsamp, double* dsample, const double* wt,
                    const std::vector<int>& thetas, std::vector<double>& score);
// For each step of the list, the change of subject isub's log-likelihood
// when theta number `theta` (from 1) moves by it, into change: the log of the
// posterior mean, over its importance samples and weights (as for
// posteriorscore), of the ratio of its joint densities at the moved and the
// current thetas; and into kept the effective size of the samples so
// reweighted as a fraction of their own (1 when the ratio is the same at
// every sample; near 0 when the moved posterior lies where the samples are
// not, and the change is not to be believed). A sample whose ratio the model
// cannot give counts as nothing. theta is left bitwise as it was; false
// after a stop request. Collective.
bool likelihoodshift(int isub, int nsamp, double* dsample, const double* wt, int theta,
                     const std::vector<double>& steps, std::vector<double>& change,
                     std::vector<double>& kept);
// The variances of the omega elements, (omega(i,i) omega(j,j) + omega(i,j)^2)
// / nsub scaled by |omegamask(i,j)| ratiolouis(i) ratiolouis(j), packed with
// the thetas into standarderrorvariables.xbase; -99 (not computed) for an
// unmasked element whose ratios are not both positive. samplesir is not read.
void stderromega(double* samplesir, double* ratiolouis);

// The ZUDOD M-step tail that lrtheta runs (defined with the ZUDOD engine).
void niteremzerocheck(int* baccolislog, int* maxiter, int* nbaseeta, int* nextraeta,
                      int* nbasetheta, int* muetamap);

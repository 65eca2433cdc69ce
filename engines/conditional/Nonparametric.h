#pragma once
// The nonparametric step that ends a parametric fit: a discrete distribution
// of the random effects on support points, its probabilities estimated by
// maximum likelihood with the fixed effects, residual error and omega held.

#include "engine/EngineArray.h"

// Shared arrays of the step; they exist only while engine7npar runs.
struct NonparEngineVariables {
  EngineArray<double> candtable;  // leneta x npoint: the support points
  EngineArray<double> psimat;     // nsub x npoint: scaled likelihoods
  EngineArray<double> psilogcol;  // nsub: log-likelihoods at the last point
  EngineArray<double> psicol;     // nsub: scaled likelihoods of the last candidate
  EngineArray<double> price;      // npoint: price of each support point
  EngineArray<double> dualvar;    // nsub: dual variable of each subject
  double fobjllnpar = 0;          // log-likelihood of the last estimate
  double summaxlog = 0;           // sum of the row shifts of psimat
};
extern NonparEngineVariables nonparenginevariables;

// Subject and point limits of the weight optimiser.
constexpr int kNparMaxSubjects = 1000;
constexpr int kNparMaxPoints = 60000;
// Iterations after which the optimiser gives up (it normally needs < 100).
constexpr int kPrimalDualMaxIter = 500;

// Maximum-likelihood weights x of the npoint columns of psi (nsub x npoint,
// column-major, entries >= 0): maximises sum_i ln (psi x)_i over the simplex.
// dual(i) = 1 / (nsub (psi x)_i), price(j) = sum_i psi(i,j) dual(i); fobj is
// the log-likelihood of the last iterate, gap its relative duality gap.
// Failures write their console lines and raise the model exception. Every
// process runs it on the same psi and checks the stop requests together at
// each iteration: a stop (Stopped() after the call) leaves x, dual and price
// as they were.
void primaldual(const double* psi, int* npoint, int* nsub, double* x, double* dual,
                double* price, double* fobj, double* gap);

// One estimate of the probabilities xprob (npoint) on the current support;
// sets dualvar, price and fobjllnpar and reports the summary. A stop request
// during it (Stopped() after the call) leaves all of them as they were.
void estnp(int* npoint, double* xprob);

// The subjects' log-likelihoods at one eta vector into psilogcol. A stop
// request cuts the column short and raises the shared stop flag in every
// process after it (Stopped()): the caller then discards the column.
void llpsicol(double* point);
// The price of a candidate point; psicol receives its scaled likelihoods.
void fcnpriceout(int* n, double* point, double* pricenew, double* psirowmaxlog);

// The step itself; etaout receives a copy of the eta table.
void engine7npar(int* neta, int* nsubj, double* etaout);

#pragma once
// A fixed-effect minimisation that ended because its line search found no
// lower point while its gradient was still far from what noise leaves at an
// optimum has stalled, as on an objective too noisy to minimise further:
// that is not convergence. The fixed-effect minimisations note how they
// ended; an engine whose exit code comes from a stalled one reports it as
// not converged.
//
// The verdict is taken in the objective's own units. A change of the data's
// units shifts -LL by a constant (the number of observations times the log
// of the factor), so a gradient scaled by the size of -LL, as the
// minimiser's own convergence test scales it, grows without limit where
// that shift brings -LL near 0, and would call a fit at its optimum a stall.
// The measure is instead the change of -LL that the gradient promises for a
// move of every estimate by its typical size (largest |g(i)| max(|x(i)|,
// 1/sx(i))), against a limit that grows with the data but not with their
// units: kStallFactor times the gradient tolerance times the number of
// observations.

#include "engine/EndVerdict.h"

// How far above its tolerance, per observation, the gradient's promised
// change must lie at the end of a minimisation to mark a stall. A sound fit
// that ends with code 3 (or 2) keeps the change that the noise of its
// objective leaves in the gradient, at most a few hundred times its
// tolerance per observation (on the bundled example's 450 observations:
// method 5's FOCE-ELS 34.5, 383 times 2e-4 per observation, method 3 49.6);
// a minimiser that stalls on an objective too noisy to minimise, a hundred
// thousand times or more (that example's Laplacian fit before its Hessian
// was integrated more tightly: about 26000, 450 above the optimum).
constexpr double kStallFactor = 2000.0;

// How the last fixed-effect minimisation ended: its termination code, the
// change of the objective that its gradient promises at its result
// (GradientChange), its gradient tolerance, and the parameter of the largest
// entry of that change (LargestGradientEntry; 0 where none is known).
struct MinimiserEnd {
  int code = 0;
  double gradient = 0;
  double tolerance = 0;
  int parameter = 0;
};

// The scaled gradient of the minimisers' stopping tests at x with value f
// and gradient g (n values each; sx the scaling, 1/typical size):
// GradientChange over max(|f|, fscale); not a number when one of the
// products is not.
double ScaledGradient(int n, const double* x, double f, const double* g, const double* sx,
                      double fscale);

// The change of the objective, at first order, for a move of each variable
// by its typical size: the largest |g(i)| max(|x(i)|, 1/sx(i)); not a number
// when one of the products is not.
double GradientChange(int n, const double* x, const double* g, const double* sx);
// The entry (from 1) whose product is that largest one; 0 for n = 0, and the
// first entry that is not a number when one is not.
int LargestGradientEntry(int n, const double* x, const double* g, const double* sx);

// The gradient change above which a minimisation with this tolerance that
// found no lower point has stalled: kStallFactor times the tolerance times
// the number of observations of the fit (nobstotal, at least 1).
double StallLimit(double tolerance);

// Notes the end of a fixed-effect minimisation (the last one counts).
void NoteMinimiserEnd(int code, double gradient, double tolerance, int parameter = 0);
// Forgets it (at the start of an engine).
void ForgetMinimiserEnd();
const MinimiserEnd& LastMinimiserEnd();

// Whether a minimisation that ended with code and gradient change stalled:
// code 3 with a change of StallLimit(tolerance) or more (or not a number).
// Code 2, steps too short to move the estimates, is left as it is: on a
// smooth objective it also ends fits whose estimates drift along a direction
// the data hardly determine, where a large gradient says nothing of noise.
bool MinimiserStalled(int code, double gradient, double tolerance);

// Whether the objective comes from an ODE solver that integrates to /rtol
// and /atol: not for a model in closed form (level 0) or one moved by the
// matrix exponential (level 6). Advice to tighten them is given only then.
bool SolverTolerancesApply();

// At the end of an engine (every process): when its exit code is 3, the code
// of the last fixed-effect minimisation (or was, before another check of the
// end found a fault: CodeBeforeVerdict), and that one stalled, the end is
// judged not converged (JudgeEnd: the parameter of the largest gradient
// entry, the gradient change and its limit, and what to try; the ODE
// solver's tolerances only for a model whose objective comes from a solver
// that has them).
void ReportMinimiserStall();

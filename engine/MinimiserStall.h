#pragma once
// A fixed-effect minimisation that ended because its line search found no
// lower point while its scaled gradient was still far above the tolerance
// has stalled, as on an objective too noisy to minimise further: that is
// not convergence. The fixed-effect minimisations note how they ended; an
// engine whose exit code comes from a stalled one reports it as not
// converged.

// The exit code of a fit whose last fixed-effect minimisation stalled.
constexpr int kStalledExitCode = 9;

// A scaled gradient this many times the tolerance, or more, at the end of a
// minimisation marks a stall. Where a sound fit ends with code 3 (or 2) the
// noise of its objective leaves a scaled gradient up to a few hundred times
// its tolerance (on the bundled example method 5's FOCE-ELS and Laplace:
// about 125 times; method 3: 180 times, from the noise of its random-effect
// searches, about 0.02 in -LL); a minimiser that stalls
// on an objective too noisy to minimise, thousands of times or more (that
// example's Laplacian fit before its Hessian was integrated more tightly:
// 70000 times, 450 above the optimum).
constexpr double kStallFactor = 1000.0;

// How the last fixed-effect minimisation ended: its termination code, the
// scaled gradient at its result (largest |g(i)| max(|x(i)|, 1/sx(i)) /
// max(|f|, fscale)) and its gradient tolerance.
struct MinimiserEnd {
  int code = 0;
  double gradient = 0;
  double tolerance = 0;
};

// The scaled gradient of the stopping tests at x with value f and gradient
// g (n values each; sx the scaling, 1/typical size); not a number when one
// of the products is not.
double ScaledGradient(int n, const double* x, double f, const double* g, const double* sx,
                      double fscale);

// Notes the end of a fixed-effect minimisation (the last one counts).
void NoteMinimiserEnd(int code, double gradient, double tolerance);
// Forgets it (at the start of an engine).
void ForgetMinimiserEnd();
const MinimiserEnd& LastMinimiserEnd();

// Whether a minimisation that ended with code and gradient stalled: code 3
// with a gradient of kStallFactor times the tolerance or more (or not a
// number). Code 2, steps too short to move the estimates, is left as it is:
// on a smooth objective it also ends fits whose estimates drift along a
// direction the data hardly determine, where a large gradient says nothing of
// noise.
bool MinimiserStalled(int code, double gradient, double tolerance);

// At the end of an engine (every process): when its exit code is 3, the code
// of the last fixed-effect minimisation, and that one stalled, the exit code
// becomes kStalledExitCode and the engine warns (EngineWarning: the
// gradient, its tolerance, and what to try).
void ReportMinimiserStall();

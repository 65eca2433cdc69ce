#pragma once
// The Laplacian / FOCE-ELS / adaptive-quadrature engine (method 5): the state
// of one run and the steps that its outer loop calls. Every process runs the
// same steps with the same all-reduced values.
#include <string>

#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engines/conditional/EngineArgs.h"
#include <vector>

struct LaglRun : EngineArgs {
  int npack = 0;
  double f = 0;        // the current stabilised objective (-LL)
  double ll = 0;       // its negative
  double prevmajorll = 1e100;
  int itrmcd = 0;      // termination code of the last minimiser pass
  std::vector<double> savex;  // the last improving vector
  double t0 = 0;       // processor seconds at the start of the fit
  bool decided = false;  // a convergence decision ended the major iterations
  bool stopwrite = false;
  // A stop request ended the fit or its standard errors: the wrap-up reports
  // the best point as the store holds it, without a final eta pass.
  bool stopped = false;
  // The best vector before the last move of the minimiser that lowered the
  // objective (empty until one did); the move ends at the best vector.
  std::vector<double> movefrom;
  int probes = 0;  // major iterations started from a lower point an end check found
  // A pass has started from the plain Hessian after an end whose gradient
  // the noise did not explain (EndChecksGoOn).
  bool plainpass = false;
};

constexpr int kLaglMaxMajor = 100;

// Records the start of a pass's move from the best vector before it to the
// one after it (npack values each), when they differ.
void NoteLaglMove(LaglRun& r, const double* from, const double* to);

// After a pass that ended converged: tries a few points beyond the best
// along the last move; the first that lies lower than the best by more than
// the objective's noise becomes the best point (with its eta tables), and
// the drop of -LL is returned; 0 when none does (the best point and its eta
// tables are then restored).
double LowerPointBeyondBest(LaglRun& r);

// After a pass that ended converged with nothing lower beyond it: moves each
// parameter alone, both ways, by half its own size in the minimiser's
// coordinates (at least half its typical size); the first point lower than
// the best by more than the objective's noise becomes the best point, as in
// LowerPointBeyondBest, and the drop is returned (0 when none is lower).
// An end on a ragged stretch of the objective, where every short difference
// step rises while the objective still falls at a parameter's own scale,
// is no optimum.
double LowerPointAcrossParameters(LaglRun& r);

// The single moves of EndProbe.h at the best point: a lower point becomes
// the best point, as in LowerPointBeyondBest (drop > 0); a theta on a
// plateau with nothing lower gives the fault of the end.
EndTest LowerPointBySingleMoves(LaglRun& r);

// Whether a converged end calls for LowerPointAcrossParameters: an end that
// the gradient test did not confirm (code 2 or 3) while the gradient there
// (the last minimiser pass's, LastMinimiserEnd) promises more than the noise
// of the objective explains, as on a ragged stretch. An end that passed the
// gradient test lies on no ragged stretch (every short difference step there
// rises by more than the test allows), and the noise explains what is left
// of a gradient at a sound end; there the check's 2 npack points, far from
// the best point, cost a third of a fit's work: their eta searches start far
// from their modes (on oralwt's Laplace fit one point took 11971 eta
// gradients, sixty times one near the best point).
bool AcrossParametersWanted(const LaglRun& r);

// The noise of the objective at value f, as the minimiser's differences take
// it: 10^-ndigitlagl times max(|f|, 1) (GradientSteps.h).
double LaglObjectiveNoise(double f);

// Allocates the twelve minimiser arrays of the engine (length h, h x h for
// the Hessian), zero-filled; any failure ends the run with an allocation
// error.
void initlaglvariables(int* h);
void freelaglvariables();

// The end-of-pass decision: stop = 1 to leave the major iterations.
void checkconvergence(int* n, int* itrmcd, double* delta, double* savex, double* prevll,
                      double* f, int* stop);

// Typical sizes of the current parameters into typx (npack values).
void CurrentTypicalSizes(double* typx);

// One pass of the fixed-effect minimiser over the objective with the etas
// re-estimated at every point, from the store's best vector (xbestloglike
// holds it and the parameter state is its), with the settings of the major
// iterations (iteration limit maxiter, function scale max(|ll|, 1)); the
// result is the store's best point. Needs the arrays of initlaglvariables;
// returns the minimiser's termination code.
int MinimiseSettledObjective(int npack, double ll, int* maxiter);

// Steps of the engine.
void LaglStartUp(LaglRun& r);
// One major iteration; false when the loop ends (decision or stop request).
bool LaglMajorIteration(LaglRun& r);
// Stop handling, the final vector, "LLbysub.dat", standard errors, the final
// eta pass, the report and the end of every process but the first.
void LaglWrapUp(LaglRun& r, bool ranloop);

#pragma once
// The fixed-effect step on the linearised problem: all population parameters
// (thetas, residual standard deviation, omega factor) moved at once by the
// quasi-Newton minimiser with the subjects' etas held fixed.
#include <vector>

// First-order and Lindstrom-Bates engines: fstart the objective at the start,
// fpls the minimiser's final value, fnew the objective re-evaluated at the
// result (xpls, bounded coordinates). Returns at once after a stop.
// startterms, when given, receives each subject's term of fstart
// (LastLinearisedTerms) once fstart is evaluated, and is left as it was
// when a stop request ended that evaluation.
void estthetad2s2(double* fnew, double* fstart, double* fpls,
                  std::vector<double>* startterms = nullptr);
// After estthetad2s2 returned on a stop request: whether xpls holds the last
// point its minimiser reached (bounded coordinates), the progress of the
// stopped step; its objective is for the engine to evaluate.
bool StoppedThetaStepPoint();
// The gradient tolerance of the step's minimiser (its scaled gradient: the
// change of -LL its gradient promises for a move of each parameter by its
// typical size, over |-LL|).
constexpr double kThetaStepGradientTolerance = 1e-4;
// The typical sizes of the step's minimiser, in its coordinates, from the
// magnitudes of the packed parameters (typ, npackglobal values, replaced):
// each raised to its floor (FloorTypicalSizes), a theta with bounds 1.0001
// (its mapped coordinate has a scale of its own).
void ThetaStepTypicalSizes(double* typ);
// The digits of accuracy the step's minimiser takes its objective to have:
// 13 for a model in closed form or moved by the matrix exponential (ODE
// levels 0 and 6), 8 for one whose ODE solver integrates to a tolerance.
int ThetaStepDigits();
// The iterated two-stage engine's form (other settings and reports). False,
// with no step taken, where the objective at the start is out of range (not
// a number, a rejected subject, or beyond 1e30 in magnitude): the engine
// rejects its iteration rather than ending the run, since a fit that goes on
// from a rejected iteration can meet such a point. Returns true at once
// after a stop.
bool estroundtheta(double* fpls, double* fstart);

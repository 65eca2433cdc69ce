#pragma once
#include <vector>

// The data's own scale of each theta and of each random effect, measured at
// the start of a fit, for the minimisers' typical sizes.
//
// A magnitude is no scale for a parameter near 0, and a constant floor
// (0.01 for a theta, a standard deviation of 0.1 for a random effect) is a
// scale only in the units that the constant happens to suit: a theta on a
// log scale started at 1e-6, or a random effect that is additive in
// milliseconds, moves the objective on a scale of 1 or of 25, and measured
// in steps of 0.01 or 0.1 its slope looks negligible, so that a fit is
// reported converged where it started. The scale measured here is the
// change of the parameter that moves each observation's share of the
// likelihood by about one unit, on the data's own terms: with s_j the
// slope of subject j's -LL in the parameter at the start (random effects at
// 0), the scale is sqrt(N / sum_j s_j^2) over the N observations. For a
// Gaussian model with residuals of size r whose prediction moves by J per
// unit of the parameter, that is r / J: the size of a random effect that
// moves a prediction by one residual, 25 ms for sleepstudy's intercept.

// Measures the scales at the current thetas, every subject's random effects
// at 0 (the engine's are put back afterwards); every process measures the
// same, without collectives. Needs the subjects ready. At the start-up, and
// again where an engine starts a new pass from a better point: a start far
// from the data (predictions 25 times too small) has scales to match, which
// let the first pass move far, but at the optimum they would make the end's
// tests judge the gradient over moves far larger than the estimates' own.
void MeasureDataScales();
// Tries each scale of the last measurement that lies more than ten times
// above its parameter's size (its magnitude, a random effect's deviation, at
// least 1) by moving the parameter by it both ways, every subject's random
// effects at 0: where -LL then changes by less than a thousandth of what the
// slopes promise, it does not depend on the parameter there (scale 0);
// where it changes by more than a thousand times that, or cannot be
// computed, the scale is halved until it does not. Where a parameter's
// effect has all but vanished at the start (a Hill model's Emax at
// e^-10.85) the slopes make scales of 10^5 and more for parameters on a log
// scale. The first process prints each scale it changes; returns their
// number. Like MeasureDataScales, on every process, without collectives.
int CheckDataScales();
// The scale of theta i (from 1) and of random effect k (from 1); 0 where
// none was measured (a parameter the objective does not depend on at the
// start, the residual deviation, or before the measurement).
double ThetaDataScale(int i);
double RandomEffectDataScale(int k);
// The scale of a whole fit's estimate that a data scale implies: the data
// scale over the square root of the number of observations, sqrt(1 / sum_j
// s_j^2), some standard error of the parameter at the start (0 for 0).
double StandardErrorScale(double dataScale);

// The data's scale of each residual-error term of a Gaussian fit: the
// residual deviation (the last theta) and the standard deviation of each
// other error term. Its value is no scale (a deviation started a hundred
// times too small, or run to 0, has a scale of 0 by that measure), nor is
// the slope of -LL in it (which grows without limit as it nears 0). The
// scale is the size of the data's own residuals in the term's units,
// measured once at the start, random effects at 0: with r_k = y_k - f_k the
// residual of observation k at the start and w_k the share of the term's
// variance in the observation's (the change of the observation's variance
// per unit of the term's, 1 for an additive term, f_k^2 for a proportional
// one), sqrt(sum r_k^2 / sum w_k) over the observations whose variance
// depends on the term. A residual deviation at the optimum lies below it
// (the random effects carry part of the residuals); one far below it, near
// 0, may lie at a saddle of -LL (under a combined error model -LL changes
// with the square of the additive deviation there: slope 0, curvature
// negative), which only a move to a fraction of the scale reveals.
//
// The thetas (from 1) of the residual-error terms (empty for a model that
// is not Gaussian), the others' first and the residual deviation last.
std::vector<int> ResidualErrorThetas();
// Measures the scales at the current parameters (every process, every
// subject, no collectives; after the start-up has evaluated the subjects
// at their initial estimates), and keeps the random effects' scales as they
// were measured there (MeasureDataScales, just before). The model's
// parameters are put back.
void MeasureStartScales();
// Keeps the random effects' scales as the last measurement left them: after
// CheckDataScales has corrected them, the end probe moves the random effects
// by the corrected scales.
void KeepStartRandomEffectScales();
// The scale of theta i (from 1) when it is a residual-error term's; 0
// otherwise, or where none could be measured.
double ResidualDataScale(int i);
// The scale of random effect k (from 1) as measured at the start: the end
// probe's. Measured again at an end far from the data it can be no scale
// (a clearance run to e^-7, which no random effect on it moves, gave one of
// 2400 for a random effect whose scale at the start was 0.78).
double StartRandomEffectScale(int k);

// The scales as measured, to put back after a measurement made to judge a
// point elsewhere (the end of a fit) that the fit is not to go on with.
struct MeasuredDataScales {
  std::vector<double> scales;
  long long observations = 0;
};
MeasuredDataScales SavedDataScales();
void RestoreDataScales(const MeasuredDataScales& saved);

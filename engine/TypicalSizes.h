#pragma once
// Typical sizes of the packed parameters as the fixed-effect minimisers of
// the conditional engines use them: their scaling, the size of their steps
// and their scaled-gradient test.
//
// typx holds npackglobal typical sizes from the packing (the magnitudes of
// the current parameters, in model coordinates). A magnitude is a poor scale
// for an entry near 0: a theta that starts at 1e-6, or a random effect whose
// variance starts at 1e-5, far below its optimum, gets steps too short to
// move it and a gradient test that no longer sees its slope; the fit is then
// reported converged at its start. (The objective depends on an element of
// omega's factor through its square, so its slope there vanishes with the
// element itself.) Every entry therefore takes at least a floor: the
// standard-error scale (StandardErrorScale, DataScales.h) of the theta or of
// the random effect of the factor's row where that is larger than the
// constant below (the constants serve parameters on a log scale, as
// phenobarb's random effects started at a variance of 1e-5 need), and the
// constant only up to kFloorToScale times that scale, so that data in small
// units keep a floor of their own size. A floor of the whole data scale, some sqrt(N) times
// larger, made the typical size of a factor element of 22 some 750 on data
// in units of thousands, so that the minimiser's step test took moves of it
// by 0.07 for none (ReturnCode 2, 180 LL short), and sent a theta started
// near 0 so far that the fit ended in another optimum. A theta of exactly 0
// has no magnitude to measure against a floor: it keeps the minimisers'
// convention of 1, in every use (their scaling, the bound mapping, the
// standard errors' steps).
#include <cmath>
#include <vector>

#include "engine/DataScales.h"
#include "engine/GlobalVariables.h"

// The floors where the data gave no scale: a theta's, and an element of
// omega's Cholesky factor's (a random effect's standard deviation of 0.1, a
// variance of 0.01).

constexpr double kThetaTypicalSizeFloor = 0.01;
constexpr double kFactorTypicalSizeFloor = 0.1;
// The most a constant floor may exceed the standard-error scale that the
// data give: above it the data are in units far smaller than those the
// constants serve.
constexpr double kFloorToScale = 100;

// The typical size of theta i (from 1) at the value theta: its magnitude,
// but at least its floor; 1 at exactly 0. The one rule for every theta's
// typical size: the minimisers' scaling and the bound mapping's.
double ThetaTypicalSize(int i, double theta);
// The floor of the typical size of the elements of row k (from 1) of omega's
// factor.
double FactorTypicalSizeFloor(int k);

// Every entry of typx (npackglobal values) raised to its floor; an entry of
// the factor that is exactly 0 first takes its row's standard deviation
// (FillZeroFactorTypicalSizes). The entries of thetas with bounds are left
// to the caller, whose mapped coordinates have their own scale.
void FloorTypicalSizes(double* typx);
// An entry of the packed factor that is exactly zero, as an off-diagonal
// element is when the fit starts from uncorrelated random effects, has no
// magnitude of its own; the minimiser would take 1 in whatever units the
// random effect has, and its scaled-gradient test would then judge that
// direction in arbitrary units: with random effects of standard deviation 5
// it declares an optimum while the covariance has hardly left 0. Such an
// entry takes the standard deviation of its row's random effect instead,
// the scale of every element of that row of the factor (their squares add
// up to the variance); the other entries are left as they are.
void FillZeroFactorTypicalSizes(double* typx);

// A random effect whose standard deviation is far below its data scale (less
// than kVanishingShare of it) sits where the objective's slope in it
// vanishes, since the objective depends on the factor through its square: no
// gradient test can see that a larger one fits the data better (sleepstudy's
// intercept started at a variance of 1e-5 was reported converged there, 74
// LL above the optimum). Each such diagonal element of the factor in y (the
// minimiser's packed vector, npackglobal values) is tried at its row's data
// scale, one at a time, and kept there when the objective evaluate(y) is
// lower than at y before (current(), asked for only when there is such an
// element); a stop request during an evaluation ends the tries with that
// element as it was. Returns the number of elements moved.
constexpr double kVanishingShare = 0.01;
// The packed positions (from 0) of the factor's diagonal elements, by random
// effect (entry k - 1 for random effect k); -1 for one that is not packed.
std::vector<int> FactorDiagonalPositions();

template <class Current, class Evaluate>
int RaiseVanishingRandomEffects(double* y, Current current, Evaluate evaluate) {
  const std::vector<int> at = FactorDiagonalPositions();
  int moved = 0;
  bool known = false;
  double fy = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    const double scale = RandomEffectDataScale(static_cast<int>(k) + 1);
    if (at[k] < 0 || !(scale > 0) || !(std::fabs(y[at[k]]) < kVanishingShare * scale)) continue;
    if (!known) fy = current();
    known = true;
    const double was = y[at[k]];
    y[at[k]] = scale;
    const double f = evaluate(y);
    // A stop request cut the evaluation short: y stays as it was, and no
    // other element is tried.
    if (saveearlyvars.globalstop != 0) {
      y[at[k]] = was;
      break;
    }
    if (f < fy) {
      fy = f;
      ++moved;
    } else {
      y[at[k]] = was;
    }
  }
  return moved;
}

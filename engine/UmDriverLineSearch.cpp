// Backtracking line search of the fixed-effect minimiser: at most nine trial
// points along the Newton step, a quadratic then cubic model of the
// objective for the next step length, and a limited number of unusable
// values (one with forward-difference gradients, two with central ones).
#include <cmath>
#include <cstdio>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/MinimiserCommon.h"
#include "ode/FortranFormat.h"

using namespace minimiser;

namespace {

void Say(const char* text) {
  if (myid == 0) fortfmt::Record().Text(text).Write(stdout);
}

// Next step length after an insufficient decrease: the minimiser of the
// quadratic (first step) or of the cubic through the last two trial values.
double NextLambda(double lambda, double plambda, double fp, double pfp,
                  double fc, double slp) {
  double t;
  if (lambda == 1.0) {
    t = -slp / (2.0 * (fp - fc - slp));
  } else {
    const double d1 = fp - fc - slp * lambda;
    const double d2 = pfp - fc - slp * plambda;
    const double a = (d1 / (lambda * lambda) - d2 / (plambda * plambda)) / (lambda - plambda);
    const double b = (d2 * lambda / (plambda * plambda) - d1 * plambda / (lambda * lambda)) /
                     (lambda - plambda);
    const double disc = b * b - 3.0 * a * slp;
    const double sa = a >= 0.0 ? 1.0 : -1.0;
    if (disc > b * b)
      t = (sa * std::sqrt(disc) - b) / (3.0 * a);
    else
      t = (-b - sa * std::sqrt(disc)) / (3.0 * a);
    if (t > 0.5 * lambda) t = 0.5 * lambda;
  }
  return (t > 0.1 * lambda && t < 1e60) ? t : 0.1 * lambda;
}

}  // namespace

void linesearch(int* n, double* xc, double* fc, double* g, double* p,
                double* xp, double* fp, MinObjective fcn, int* mxtake,
                int* iretcd, double* stepmax, double* steptol, double* sx,
                int* icentral) {
  const int nn = *n;
  *iretcd = 3;
  *mxtake = 0;
  double sln = 0, slp = 0, rln = 0;
  minimiser::PrepareLineSearchStep(n, xc, g, p, sx, *stepmax, &sln, &slp, &rln);
  const double rmnlmb = 0.01 * *steptol / rln;
  const int maxbad = *icentral == -1 ? 2 : 1;
  int nbad = 0;
  double lambda = 1.0, plambda = 0.0, pfp = 0.0;
  for (int trial = 1; *iretcd > 2; ++trial) {
    for (int i = 0; i < nn; ++i) xp[i] = xc[i] + lambda * p[i];
    if (MinimiserUsesBestStore()) resetetatable();
    Evaluate(fcn, n, xp, fp);
    if (saveearlyvars.globalstop) return;
    if (!Good(*fp)) {
      if (nbad >= maxbad) {
        *fp = *fc;
        for (int i = 0; i < nn; ++i) xp[i] = xc[i];
        Say("Function value exceeds the real(8) limits.");
        Say("Function value was reverted to previous one.");
        if (maxbad == 1) {
          Say("Linesearch couldn't find solution using forward differencies.");
          *iretcd = 1;
        } else {
          Say("Linesearch couldn't find solution using central differencies.");
          *iretcd = 2;
        }
        return;
      }
      ++nbad;
      *fp = kUnusable;
    }
    if (*fp <= *fc + 1e-4 * lambda * slp) {
      *iretcd = 0;
      if (lambda == 1.0 && sln > kNearStepmax * *stepmax) *mxtake = 1;
    }
    if (lambda < rmnlmb) {
      // Even a sufficient decrease is discarded below the shortest step.
      *iretcd = 1;
      for (int i = 0; i < nn; ++i) xp[i] = xc[i];
      *fp = *fc;
    }
    const double next = NextLambda(lambda, plambda, *fp, pfp, *fc, slp);
    plambda = lambda;
    pfp = *fp;
    lambda = next;
    if (trial == 9) {
      for (int i = 0; i < nn; ++i) xp[i] = xc[i];
      *fp = *fc;
      *iretcd = 1;
      return;
    }
  }
}

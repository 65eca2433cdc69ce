// Line search of the sub-problem minimiser: at most nine trial points, an
// unusable value counts as a very large one, and a step length that would
// fall below 1e-6 ends the search.
#include <cmath>

#include "engine/Lapack.h"
#include "engine/MinimiserCommon.h"

using namespace minimiser;

namespace {

double NextLambdaB(double lambda, double plambda, double fp, double pfp, double fc,
                   double slp) {
  if (lambda == 1.0) {
    const double t = -slp / (2.0 * (fp - fc - slp));
    return t > 0.1 ? t : 0.1;
  }
  const double d1 = fp - fc - slp * lambda;
  const double d2 = pfp - fc - slp * plambda;
  const double a = (d1 / (lambda * lambda) - d2 / (plambda * plambda)) / (lambda - plambda);
  const double b = (d2 * lambda / (plambda * plambda) - d1 * plambda / (lambda * lambda)) /
                   (lambda - plambda);
  const double disc = b * b - 3.0 * a * slp;
  const double sa = a >= 0.0 ? 1.0 : -1.0;
  double t = disc > b * b ? (sa * std::sqrt(disc) - b) / (3.0 * a)
                          : (-b - sa * std::sqrt(disc)) / (3.0 * a);
  // A step that is not a number is taken as the shortest allowed one.
  if (std::isnan(t)) return 0.1 * lambda;
  if (t > 0.5 * lambda) t = 0.5 * lambda;
  return t > 0.1 * lambda ? t : 0.1 * lambda;
}

}  // namespace

void linesearchb(int* n, double* xc, double* fc, double* g, double* p,
                 double* xp, double* fp, MinObjective fcn, int* mxtake,
                 int* iretcd, double* stepmax, double* steptol, double* sx) {
  const int nn = *n;
  *iretcd = 2;
  *mxtake = 0;
  double sln = 0, slp = 0, rln = 0;
  minimiser::PrepareLineSearchStep(n, xc, g, p, sx, *stepmax, &sln, &slp, &rln);
  const double rmnlmb = *steptol / rln;
  double lambda = 1.0, plambda = 0.0, pfp = 0.0;
  for (int trial = 1; *iretcd == 2; ++trial) {
    for (int i = 0; i < nn; ++i) xp[i] = xc[i] + lambda * p[i];
    Evaluate(fcn, n, xp, fp);
    if (SubproblemStopRequested()) return;
    if (!Good(*fp)) *fp = kUnusable;
    if (*fp <= *fc + 1e-4 * lambda * slp) {
      *iretcd = 0;
      if (lambda == 1.0 && sln > kNearStepmax * *stepmax) *mxtake = 1;
    } else if (lambda < rmnlmb) {
      *iretcd = 1;
    } else {
      const double next = NextLambdaB(lambda, plambda, *fp, pfp, *fc, slp);
      if (next < 1e-6) {
        *iretcd = 1;
        return;
      }
      plambda = lambda;
      pfp = *fp;
      lambda = next;
    }
    if (trial == 9) {
      for (int i = 0; i < nn; ++i) xp[i] = xc[i];
      *iretcd = 1;
      return;
    }
  }
}

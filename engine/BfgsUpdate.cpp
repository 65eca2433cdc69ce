// The unfactored BFGS secant update of the minimisers' Hessian
// approximation, applied to the matrix modelhess left behind.
#include <cmath>

#include "engine/EngineRoutines.h"
#include "engine/Lapack.h"

void bfgsunfac(int* n, double* xc, double* xp, double* gc, double* gp,
               double* epsm, double* hess, double* hdiag, int* itncnt,
               double* rnoise, double* s, double* y, double* t) {
  const int nn = *n;
  const long long ld = nn;
  auto H = [&](int i, int j) -> double& { return hess[(i - 1) + (j - 1) * ld]; };
  // Rebuild H from its diagonal and the off-diagonal copy above it.
  for (int j = 1; j <= nn; ++j) {
    H(j, j) = hdiag[j - 1];
    for (int i = j + 1; i <= nn; ++i) H(i, j) = H(j, i);
  }
  for (int i = 0; i < nn; ++i) {
    s[i] = xp[i] - xc[i];
    y[i] = gp[i] - gc[i];
  }
  const int one = 1;
  const double ys = ddot_(n, s, &one, y, &one);
  const double sn = dnrm2_(n, s, &one), yn = dnrm2_(n, y, &one);
  // No update without positive curvature along the step; y's = 0 with a
  // zero y (a linear stretch) would otherwise divide by zero.
  if (!(ys > 0.0) || std::sqrt(*epsm * sn * yn) > ys) return;
  for (int i = 1; i <= nn; ++i) t[i - 1] = ddot_(n, &H(1, i), &one, s, &one);
  double shs = ddot_(n, s, &one, t, &one);
  if (*itncnt == 1) {
    const double scale = ys / shs;
    for (int i = 0; i < nn; ++i) t[i] *= scale;
    for (int j = 1; j <= nn; ++j)
      for (int i = j; i <= nn; ++i) H(i, j) *= scale;
    shs = ys;
  }
  const double tol = std::sqrt(*rnoise);
  bool skip = true;
  for (int i = 0; i < nn && skip; ++i) {
    const double big = std::fmax(std::fabs(gc[i]), std::fabs(gp[i]));
    if (!(std::fabs(y[i] - t[i]) < tol * big)) skip = false;
  }
  if (skip) return;
  for (int j = 1; j <= nn; ++j)
    for (int i = j; i <= nn; ++i)
      H(i, j) += y[i - 1] * y[j - 1] / ys - t[i - 1] * t[j - 1] / shs;
}

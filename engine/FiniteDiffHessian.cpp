// Finite-difference Hessians of the framework.
#include "engine/FiniteDiffHessian.h"

#include <cmath>

#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"

namespace {

// The cube root of 1e-10: the relative step of the second differences.
constexpr double kCubeRootOf1em10 = 0.0004641588833612781;

// The shared flag, or this process's own request (the differences stop at
// once; the sums that follow spread it).
bool StopAsked() { return Stopped() || stoprequested_() != 0; }

}  // namespace

// Central second differences: their error is of the order of the step
// squared, where forward differences leave an error of the order of the step
// itself in every diagonal element, which biases the log-determinant of the
// Laplace approximation (by about 3e-4 per subject of a Poisson model).
void dd2fd(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
           double* stepsz, double* anbr) {
  const int nn = *n;
  if (nn < 1) return;
  const double f0 = *fpls;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long long>(j - 1) * nn]; };
  // The objective at x with entries i and j (j = 0: none) moved by si and sj
  // steps; the point is restored afterwards. False on a stop request.
  auto At = [&](int i, double si, int j, double sj, double* f) {
    const double xi = xpls[i - 1], xj = j > 0 ? xpls[j - 1] : 0.0;
    xpls[i - 1] = xi + si * stepsz[i - 1];
    if (j > 0) xpls[j - 1] = xj + sj * stepsz[j - 1];
    fcn(n, xpls, f);
    xpls[i - 1] = xi;
    if (j > 0) xpls[j - 1] = xj;
    return !StopAsked();
  };
  for (int i = 1; i <= nn; ++i) {
    const double mag = std::fabs(xpls[i - 1]);
    const double scale = std::isnan(mag) ? sx[i - 1] : (mag > sx[i - 1] ? mag : sx[i - 1]);
    stepsz[i - 1] = kCubeRootOf1em10 * scale;
  }
  for (int i = 1; i <= nn; ++i) {
    double fminus = 0;
    if (!At(i, 1.0, 0, 0.0, &anbr[i - 1]) || !At(i, -1.0, 0, 0.0, &fminus)) return;
    const double si = stepsz[i - 1];
    A(i, i) = ((anbr[i - 1] - f0) + (fminus - f0)) / (si * si);
  }
  for (int i = 1; i < nn; ++i) {
    for (int j = i + 1; j <= nn; ++j) {
      double fpp = 0, fpm = 0, fmp = 0, fmm = 0;
      if (!At(i, 1.0, j, 1.0, &fpp) || !At(i, 1.0, j, -1.0, &fpm) ||
          !At(i, -1.0, j, 1.0, &fmp) || !At(i, -1.0, j, -1.0, &fmm))
        return;
      A(j, i) = ((fpp - fpm) - (fmp - fmm)) / (4.0 * stepsz[i - 1] * stepsz[j - 1]);
    }
  }
}

// Finite-difference Hessians of the framework.
#include "engine/FiniteDiffHessian.h"

#include <cmath>

#include "engine/GlobalVariables.h"

namespace {

// The cube root of 1e-10: the relative step of the forward second
// differences.
constexpr double kCubeRootOf1em10 = 0.0004641588833612781;

bool Stopped() { return saveearlyvars.globalstop != 0 || stoprequested_() != 0; }

}  // namespace

void dd2fd(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
           double* stepsz, double* anbr) {
  const int nn = *n;
  if (nn < 1) return;
  const double f0 = *fpls;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long long>(j - 1) * nn]; };
  for (int i = 1; i <= nn; ++i) {
    const double xi = xpls[i - 1];
    const double mag = std::fabs(xi);
    const double scale = std::isnan(mag) ? sx[i - 1] : (mag > sx[i - 1] ? mag : sx[i - 1]);
    stepsz[i - 1] = kCubeRootOf1em10 * scale;
    xpls[i - 1] = xi + stepsz[i - 1];
    fcn(n, xpls, &anbr[i - 1]);
    xpls[i - 1] = xi;
    if (Stopped()) return;
  }
  for (int i = 1; i <= nn; ++i) {
    const double xi = xpls[i - 1];
    const double si = stepsz[i - 1];
    double fhat = 0;
    xpls[i - 1] = xi + 2.0 * si;
    fcn(n, xpls, &fhat);
    if (Stopped()) {
      xpls[i - 1] = xi;
      return;
    }
    A(i, i) = ((f0 - anbr[i - 1]) + (fhat - anbr[i - 1])) / (si * si);
    if (i < nn) {
      xpls[i - 1] = xi + si;
      for (int j = i + 1; j <= nn; ++j) {
        const double xj = xpls[j - 1];
        xpls[j - 1] = xj + stepsz[j - 1];
        fcn(n, xpls, &fhat);
        xpls[j - 1] = xj;
        if (Stopped()) {
          xpls[i - 1] = xi;
          return;
        }
        A(j, i) = ((f0 - anbr[i - 1]) + (fhat - anbr[j - 1])) / (si * stepsz[j - 1]);
      }
    }
    xpls[i - 1] = xi;
  }
}

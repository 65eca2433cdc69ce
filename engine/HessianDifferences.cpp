// Second derivatives of the population objective by finite differences, for
// the Hessian-based standard errors: central differences (dd2fdcen) and the
// forward-difference scheme of the Dennis-Schnabel modular method (dd2fdfor).
// Both fill the lower triangle and the diagonal of a (n x n, column by
// column), test the shared stop flag after every evaluation, and end with an
// evaluation at the base point so that the engine's state is that point's.
// For the Laplacian engine every evaluation starts its random-effect searches
// from the best eta tables.
#include <cmath>
#include <vector>

#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"

using namespace stderrsupport;

namespace {

double Evaluate(MinObjective fcn, int* n, double* v) {
  if (global_variables.idengine == 5) stderrobjectives.reseteta();
  double f = 0;
  fcn(n, v, &f);
  return f;
}

}  // namespace

void dd2fdcen(int* n, double* x, MinObjective fcn, double* a, double* typx, double* wk,
              double* tol) {
  const int nn = *n;
  const double t = *tol;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + (long long)(j - 1) * nn]; };
  auto Fresh = [&] {
    for (int k = 0; k < nn; ++k) wk[k] = x[k];
  };
  Fresh();
  const double f0 = Evaluate(fcn, n, wk);
  if (Stopped()) return;
  for (int i = 1; i <= nn; ++i) {
    const double h = typx[i - 1] * t;
    Fresh();
    wk[i - 1] = x[i - 1] + h;
    const double fp = Evaluate(fcn, n, wk);
    if (Stopped()) return;
    wk[i - 1] = x[i - 1] - h;
    const double fm = Evaluate(fcn, n, wk);
    if (Stopped()) return;
    A(i, i) = (fp + fm - 2.0 * f0) / (h * h);
  }
  if (nn == 1) return;
  for (int j = 2; j <= nn; ++j) {
    const double hj = typx[j - 1] * t;
    for (int i = 1; i < j; ++i) {
      const double hi = typx[i - 1] * t;
      const double sj[4] = {hj, hj, -hj, -hj};
      const double si[4] = {hi, -hi, hi, -hi};
      double f[4];
      for (int c = 0; c < 4; ++c) {
        Fresh();
        wk[j - 1] = x[j - 1] + sj[c];
        wk[i - 1] = x[i - 1] + si[c];
        f[c] = Evaluate(fcn, n, wk);
        if (Stopped()) return;
      }
      // f[0] = f++, f[1] = f+-, f[2] = f-+, f[3] = f--.
      A(j, i) = (f[0] + f[3] - f[1] - f[2]) * 0.25 / (typx[j - 1] * typx[i - 1] * t * t);
    }
  }
  Evaluate(fcn, n, x);
}

void dd2fdfor(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
              double* stepsz, double* anbr, double* tol) {
  const int nn = *n;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + (long long)(j - 1) * nn]; };
  // The base point, so that a stop request leaves xpls as it came.
  const std::vector<double> base(xpls, xpls + (nn > 0 ? nn : 0));
  auto StopHere = [&] {
    if (!Stopped()) return false;
    for (int k = 0; k < nn; ++k) xpls[k] = base[(std::size_t)k];
    return true;
  };
  for (int i = 1; i <= nn; ++i) {
    // fmax takes sx(i) for a magnitude that is not a number.
    stepsz[i - 1] = *tol * std::fmax(std::fabs(xpls[i - 1]), sx[i - 1]);
    xpls[i - 1] = base[(std::size_t)i - 1] + stepsz[i - 1];
    anbr[i - 1] = Evaluate(fcn, n, xpls);
    xpls[i - 1] = base[(std::size_t)i - 1];
    if (StopHere()) return;
  }
  for (int i = 1; i <= nn; ++i) {
    const double xi = base[(std::size_t)i - 1], si = stepsz[i - 1];
    xpls[i - 1] = xi + 2.0 * si;
    double fhat = Evaluate(fcn, n, xpls);
    if (StopHere()) return;
    A(i, i) = ((*fpls - anbr[i - 1]) + (fhat - anbr[i - 1])) / (si * si);
    if (i < nn) {
      xpls[i - 1] = xi + si;
      for (int j = i + 1; j <= nn; ++j) {
        const double xj = base[(std::size_t)j - 1];
        xpls[j - 1] = xj + stepsz[j - 1];
        fhat = Evaluate(fcn, n, xpls);
        xpls[j - 1] = xj;
        if (StopHere()) return;
        A(j, i) = ((*fpls - anbr[i - 1]) + (fhat - anbr[j - 1])) / (si * stepsz[j - 1]);
      }
    }
    xpls[i - 1] = xi;
  }
  Evaluate(fcn, n, xpls);
}

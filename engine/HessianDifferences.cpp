// Second derivatives of the population objective by finite differences, for
// the Hessian-based standard errors: central differences (dd2fdcen) and the
// forward-difference scheme of the Dennis-Schnabel modular method (dd2fdfor).
// Both fill the lower triangle and the diagonal of a (n x n, column by
// column), test the shared stop flag after every evaluation, and end with an
// evaluation at the base point so that the engine's state is that point's.
// For the Laplacian engine every evaluation starts its random-effect searches
// from the best eta tables. The step of each entry is chosen by the curvature
// it meets (HessianSteps.h) and left in the entry's scale (typx, sx).
#include <cmath>
#include <vector>

#include "engine/HessianSteps.h"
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

void ChooseCentralHessianSteps(int* n, double* x, MinObjective fcn, double* f0, double* typx,
                               double* tol, double* wk, double* fplus, double* fminus) {
  const int nn = *n;
  const double t = *tol;
  for (int i = 1; i <= nn; ++i) {
    hessiansteps::StepChoice choice(i, x, hessiansteps::FirstStep(typx[i - 1], t),
                                    hessiansteps::kCentralTarget);
    double h = 0, fp = 0, fm = 0;
    // The first step's differences, kept in case a grown step confirms them.
    double h1 = 0, fp1 = 0, fm1 = 0;
    do {
      h = choice.Step();
      for (int k = 0; k < nn; ++k) wk[k] = x[k];
      wk[i - 1] = x[i - 1] + h;
      fp = Evaluate(fcn, n, wk);
      if (Stopped()) return;
      wk[i - 1] = x[i - 1] - h;
      fm = Evaluate(fcn, n, wk);
      if (Stopped()) return;
      if (h1 == 0 && isgoodr8(&fp) && isgoodr8(&fm)) {
        h1 = h;
        fp1 = fp;
        fm1 = fm;
      }
    } while (choice.Retry(fp + fm - 2.0 * *f0, isgoodr8(&fp) && isgoodr8(&fm)));
    if (h1 > 0 && h > h1 &&
        hessiansteps::Confirms((fp1 + fm1 - 2.0 * *f0) / (h1 * h1),
                               (fp + fm - 2.0 * *f0) / (h * h))) {
      h = h1;
      fp = fp1;
      fm = fm1;
    } else {
      hessiansteps::NoteStep(i, x, h, true, choice);
    }
    typx[i - 1] = h / t;
    fplus[i - 1] = fp;
    fminus[i - 1] = fm;
  }
}

void dd2fdcen(int* n, double* x, MinObjective fcn, double* a, double* typx, double* wk,
              double* tol) {
  const int nn = *n;
  const double t = *tol;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + (long long)(j - 1) * nn]; };
  auto Fresh = [&] {
    for (int k = 0; k < nn; ++k) wk[k] = x[k];
  };
  Fresh();
  double f0 = Evaluate(fcn, n, wk);
  if (Stopped()) return;
  std::vector<double> fplus((std::size_t)(nn > 0 ? nn : 0) + 1), fminus(fplus.size());
  ChooseCentralHessianSteps(n, x, fcn, &f0, typx, tol, wk, fplus.data(), fminus.data());
  if (Stopped()) return;
  for (int i = 1; i <= nn; ++i) {
    const double h = typx[i - 1] * t;
    A(i, i) = (fplus[(std::size_t)i - 1] + fminus[(std::size_t)i - 1] - 2.0 * f0) / (h * h);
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
  // The objective at the base point moved along entry i by si, and along
  // entry j (0: none) by sj; xpls is restored after.
  auto At = [&](int i, double si, int j, double sj) {
    xpls[i - 1] = base[(std::size_t)i - 1] + si;
    if (j > 0) xpls[j - 1] = base[(std::size_t)j - 1] + sj;
    const double f = Evaluate(fcn, n, xpls);
    xpls[i - 1] = base[(std::size_t)i - 1];
    if (j > 0) xpls[j - 1] = base[(std::size_t)j - 1];
    return f;
  };
  // The cross difference of entries i > j from the base's neighbours.
  auto Cross = [&](int i, int j) {
    const double fhat = At(i, stepsz[i - 1], j, stepsz[j - 1]);
    A(i, j) = ((*fpls - anbr[j - 1]) + (fhat - anbr[i - 1])) / (stepsz[j - 1] * stepsz[i - 1]);
  };
  for (int i = 1; i <= nn; ++i) {
    // fmax takes sx(i) for a magnitude that is not a number.
    stepsz[i - 1] = *tol * std::fmax(std::fabs(xpls[i - 1]), sx[i - 1]);
    if (stepsz[i - 1] == 0.0) stepsz[i - 1] = hessiansteps::FirstStep(0.0, *tol);
    anbr[i - 1] = At(i, stepsz[i - 1], 0, 0.0);
    if (StopHere()) return;
  }
  for (int i = 1; i <= nn; ++i) {
    double fhat = At(i, 2.0 * stepsz[i - 1], 0, 0.0);
    if (StopHere()) return;
    const double first = stepsz[i - 1];
    hessiansteps::StepChoice choice(i, base.data(), first, hessiansteps::kForwardTarget);
    while (choice.Retry((*fpls - anbr[i - 1]) + (fhat - anbr[i - 1]),
                        isgoodr8(&anbr[i - 1]) && isgoodr8(&fhat))) {
      stepsz[i - 1] = choice.Step();
      anbr[i - 1] = At(i, stepsz[i - 1], 0, 0.0);
      if (StopHere()) return;
      fhat = At(i, 2.0 * stepsz[i - 1], 0, 0.0);
      if (StopHere()) return;
    }
    hessiansteps::NoteStep(i, base.data(), stepsz[i - 1], false, choice);
    const double si = stepsz[i - 1];
    A(i, i) = ((*fpls - anbr[i - 1]) + (fhat - anbr[i - 1])) / (si * si);
    if (si != first) {
      // A new step: the cross differences with the entries before, taken
      // with the old one, again, and the step becomes the entry's scale.
      sx[i - 1] = si / *tol;
      for (int j = 1; j < i; ++j) {
        Cross(i, j);
        if (StopHere()) return;
      }
    }
    for (int j = i + 1; j <= nn; ++j) {
      Cross(j, i);
      if (StopHere()) return;
    }
  }
  Evaluate(fcn, n, xpls);
}

// Finite-difference gradients of the fixed-effect minimiser. Both give up on
// an unusable objective value (outside -1e60 .. 1e60) with the point and
// the gradient as they were, and on a stop request hand the unperturbed
// point back to the model.
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "ode/FortranFormat.h"

using minimiser::Evaluate;
using minimiser::Good;
using minimiser::MaxMag;

namespace {

void Say(const char* text) {
  if (myid == 0) fortfmt::Record().Text(text).Write(stdout);
}

// One evaluation at a perturbed point; an objective that re-estimates the
// etas first has its eta tables set back to those of the best point.
double TrialValue(MinObjective fcn, int* n, double* x) {
  if (MinimiserUsesBestStore()) resetetatable();
  double f = 0;
  Evaluate(fcn, n, x, &f);
  return f;
}

void StopAt(int n, double* xc, const std::vector<double>& xs) {
  for (int i = 0; i < n; ++i) xc[i] = xs[i];
  settheta_(xc);
}

}  // namespace

void fdgrad(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
            double* rnoise, double* g, int* iswitch) {
  const int nn = *n;
  const std::vector<double> xs(xc, xc + nn), gs(g, g + nn);
  Say("computing forward difference gradient");
  const double root = std::sqrt(*rnoise);
  for (int i = 0; i < nn; ++i) {
    const double step = root * MaxMag(xc[i], 1.0 / sx[i]);
    xc[i] += step;
    const double f = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) {
      StopAt(nn, xc, xs);
      return;
    }
    if (!Good(f)) {
      *iswitch = 1;
      for (int k = 0; k < nn; ++k) {
        g[k] = gs[k];
        xc[k] = xs[k];
      }
      return;
    }
    xc[i] = xs[i];
    g[i] = (f - *fc) / step;
  }
}

void cdgrad(int* n, double* xc, MinObjective fcn, double* sx, double* rnoise,
            double* g, int* iretcd) {
  const int nn = *n;
  const std::vector<double> xs(xc, xc + nn), gs(g, g + nn);
  Say("computing central difference gradient");
  const double root = std::pow(*rnoise, 1.0 / 3.0);
  for (int i = 0; i < nn; ++i) {
    const double step = root * MaxMag(xc[i], 1.0 / sx[i]);
    xc[i] = xs[i] + step;
    const double fplus = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) {
      StopAt(nn, xc, xs);
      return;
    }
    xc[i] = xs[i] - step;
    const double fminus = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) {
      StopAt(nn, xc, xs);
      return;
    }
    if (!Good(fplus) || !Good(fminus)) {
      *iretcd = 2;
      for (int k = 0; k < nn; ++k) {
        g[k] = gs[k];
        xc[k] = xs[k];
      }
      return;
    }
    xc[i] = xs[i];
    g[i] = (fplus - fminus) / (2.0 * step);
  }
}

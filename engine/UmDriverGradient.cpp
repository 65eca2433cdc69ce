// Finite-difference gradients of the fixed-effect minimiser. A difference
// point whose objective value is unusable (outside -1e60 .. 1e60: the model
// cannot be evaluated there, say) is rejected and the difference taken on
// the other side of the point, one-sided; when neither side is usable both
// give up with the point and the gradient as they were. On a stop request
// they hand the unperturbed point back to the model. With a store of
// curvatures (GradientSteps.h) the central differences note the curvature
// that each entry met, and the forward differences take their steps from it.
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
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

// Giving up: the point and the gradient as the routine found them.
void GiveUp(int n, double* xc, const std::vector<double>& xs, double* g,
            const std::vector<double>& gs) {
  for (int k = 0; k < n; ++k) {
    g[k] = gs[k];
    xc[k] = xs[k];
  }
}

}  // namespace

namespace gradientsteps {

void ForwardGradient(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
                     double* rnoise, double* g, int* iswitch, const Curvatures* curv) {
  const int nn = *n;
  const std::vector<double> xs(xc, xc + nn), gs(g, g + nn);
  Say("computing forward difference gradient");
  const double root = std::sqrt(*rnoise);
  const double noise = Noise(*fc, *rnoise);
  for (int i = 0; i < nn; ++i) {
    double step = root * MaxMag(xc[i], 1.0 / sx[i]);
    if (curv != nullptr) step = curv->ForwardStep(i, step, noise);
    xc[i] += step;
    const double f = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) {
      StopAt(nn, xc, xs);
      return;
    }
    if (Good(f)) {
      xc[i] = xs[i];
      g[i] = (f - *fc) / step;
      continue;
    }
    xc[i] = xs[i] - step;
    const double fb = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) {
      StopAt(nn, xc, xs);
      return;
    }
    if (!Good(fb)) {
      *iswitch = 1;
      return GiveUp(nn, xc, xs, g, gs);
    }
    xc[i] = xs[i];
    g[i] = (*fc - fb) / step;
  }
}

void CentralGradient(int* n, double* xc, MinObjective fcn, double fc0, double* sx,
                     double* rnoise, double* g, int* iretcd, Curvatures* curv) {
  const int nn = *n;
  const double noise = Noise(fc0, *rnoise);
  const std::vector<double> xs(xc, xc + nn), gs(g, g + nn);
  Say("computing central difference gradient");
  // The value at the point itself, evaluated only for a one-sided difference.
  bool haveCentre = false;
  double fc = 0;
  for (int i = 0; i < nn; ++i) {
    const double step = CentralStep(xc[i], sx[i], *rnoise);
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
    xc[i] = xs[i];
    if (Good(fplus) && Good(fminus)) {
      g[i] = (fplus - fminus) / (2.0 * step);
      if (curv != nullptr) curv->Note(i, step, fplus, fminus, fc0, noise);
      continue;
    }
    if (!haveCentre && (Good(fplus) || Good(fminus))) {
      fc = TrialValue(fcn, n, xc);
      if (saveearlyvars.globalstop) {
        StopAt(nn, xc, xs);
        return;
      }
      haveCentre = true;
    }
    if (haveCentre && Good(fc) && Good(fplus)) {
      g[i] = (fplus - fc) / step;
    } else if (haveCentre && Good(fc) && Good(fminus)) {
      g[i] = (fc - fminus) / step;
    } else {
      *iretcd = 2;
      return GiveUp(nn, xc, xs, g, gs);
    }
  }
}

void CorrectedForwardGradient(int* n, double* xc, MinObjective fcn, double fc, double* sx,
                              double* rnoise, double* g, int* iretcd, const Curvatures& curv) {
  const int nn = *n;
  const std::vector<double> xs(xc, xc + nn), gs(g, g + nn);
  Say("computing forward difference gradient less the curvatures' error");
  for (int i = 0; i < nn; ++i) {
    const double step = CentralStep(xc[i], sx[i], *rnoise);
    const double bias = 0.5 * curv.At(i) * step;
    xc[i] = xs[i] + step;
    const double f = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) return StopAt(nn, xc, xs);
    if (Good(f)) {
      xc[i] = xs[i];
      g[i] = (f - fc) / step - bias;
      continue;
    }
    xc[i] = xs[i] - step;
    const double fb = TrialValue(fcn, n, xc);
    if (saveearlyvars.globalstop) return StopAt(nn, xc, xs);
    if (!Good(fb)) {
      *iretcd = 2;
      return GiveUp(nn, xc, xs, g, gs);
    }
    xc[i] = xs[i];
    g[i] = (fc - fb) / step + bias;
  }
}

}  // namespace gradientsteps

void fdgrad(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
            double* rnoise, double* g, int* iswitch) {
  gradientsteps::ForwardGradient(n, xc, fcn, fc, sx, rnoise, g, iswitch, nullptr);
}

void cdgrad(int* n, double* xc, MinObjective fcn, double* sx, double* rnoise,
            double* g, int* iretcd) {
  gradientsteps::CentralGradient(n, xc, fcn, 0.0, sx, rnoise, g, iretcd, nullptr);
}

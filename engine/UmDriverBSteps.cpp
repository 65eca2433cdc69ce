// Finite-difference gradients and stopping rules of the sub-problem
// minimiser. In ZUDOD's theta step over its samples (engine 1 with
// insidenpsir set) the thetas of kind 0 get a zero gradient and stay where
// they are, and so does the residual error (kind 3) unless the step
// optimises it with the others (epsinsir).
#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"

using namespace minimiser;

namespace {

bool Skipped(int i) {
  const ZudodLocalVariables& z = zudodlocalvariables;
  if (global_variables.idengine != 1 || z.insidenpsir == 0) return false;
  if (!z.itypetheta.has(i)) return false;
  const int kind = z.itypetheta(i);
  return kind == 0 || (kind == 3 && z.epsinsir == 0);
}

// The objective with component i of x at value; x(i) restored afterwards.
double ValueAt(MinObjective fcn, int* n, double* x, int i, double value) {
  const double xi = x[i];
  x[i] = value;
  double f = 0;
  Evaluate(fcn, n, x, &f);
  x[i] = xi;
  return f;
}

}  // namespace

// A difference point where the objective is not usable (the model cannot be
// evaluated there, say) is rejected in both gradients: the difference is
// taken on the other side of the point, one-sided, and the component is not
// a number when neither side can be evaluated (the minimiser then ends at
// its last accepted point rather than step on a made-up slope).

void fdgradb(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
             double* rnoise, double* g) {
  ++global_variables.icountgrad;
  const double root = std::sqrt(*rnoise);
  for (int i = 0; i < *n; ++i) {
    if (Skipped(i + 1)) {
      g[i] = 0.0;
      continue;
    }
    const double xi = xc[i];
    const double step = root * MaxMag(xi, 1.0 / sx[i]);
    const double f = ValueAt(fcn, n, xc, i, xi + step);
    if (SubproblemStopRequested()) return;
    if (Good(f)) {
      g[i] = (f - *fc) / step;
      continue;
    }
    const double fb = ValueAt(fcn, n, xc, i, xi - step);
    if (SubproblemStopRequested()) return;
    g[i] = Good(fb) ? (*fc - fb) / step : std::nan("");
  }
}

void cdgradb(int* n, double* xc, MinObjective fcn, double* sx, double* rnoise,
             double* g) {
  ++global_variables.icountgrad;
  const double root = std::pow(*rnoise, 1.0 / 3.0);
  // The value at xc itself, evaluated only for a one-sided difference.
  bool haveCentre = false;
  double fc = 0;
  for (int i = 0; i < *n; ++i) {
    if (Skipped(i + 1)) {
      g[i] = 0.0;
      continue;
    }
    const double xi = xc[i];
    const double step = root * MaxMag(xi, 1.0 / sx[i]);
    const double fplus = ValueAt(fcn, n, xc, i, xi + step);
    if (SubproblemStopRequested()) return;
    const double fminus = ValueAt(fcn, n, xc, i, xi - step);
    if (SubproblemStopRequested()) return;
    if (Good(fplus) && Good(fminus)) {
      g[i] = (fplus - fminus) / (2.0 * step);
      continue;
    }
    if (!haveCentre && (Good(fplus) || Good(fminus))) {
      Evaluate(fcn, n, xc, &fc);
      if (SubproblemStopRequested()) return;
      haveCentre = true;
    }
    if (haveCentre && Good(fc) && Good(fplus))
      g[i] = (fplus - fc) / step;
    else if (haveCentre && Good(fc) && Good(fminus))
      g[i] = (fc - fminus) / step;
    else
      g[i] = std::nan("");
  }
}

void umstopb(int* n, double* xp, double* fp, double* gp, double* xc,
             int* itncnt, int* iconsecmax, int* itrmcd, double* gradtol,
             double* steptol, double* sx, double* fscale, int* itnlimit,
             int* iretcd, int* mxtake) {
  const int nn = *n;
  *itrmcd = 0;
  if (*iretcd == 1) {
    *itrmcd = 3;
    return;
  }
  // Scaled gradient; a gradient that is not a number never passes.
  NanMax big;
  for (int i = 0; i < nn; ++i) big.Add(std::fabs(gp[i]) * MaxMag(xp[i], 1.0 / sx[i]));
  const double d = std::isnan(*fp) ? *fscale : std::fmax(std::fabs(*fp), *fscale);
  if (big.Get() / d <= *gradtol) {
    *itrmcd = 1;
    return;
  }
  if (*itncnt == 0) return;
  NanMax rsx;
  for (int i = 0; i < nn; ++i) rsx.Add(std::fabs(xp[i] - xc[i]) / MaxMag(xp[i], 1.0 / sx[i]));
  if (rsx.Get() <= *steptol) {
    *itrmcd = 2;
    return;
  }
  if (*itncnt >= *itnlimit) {
    *itrmcd = 4;
    return;
  }
  if (*mxtake) {
    if (++*iconsecmax >= 20) *itrmcd = 5;
  } else {
    *iconsecmax = 0;
  }
}

// Finite-difference gradients and stopping rules of the sub-problem
// minimiser. In ZUDOD's theta step over its samples (engine 1 with
// insidenpsir set) the thetas of kinds 0 and 3 get a zero gradient and stay
// where they are.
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
  return kind == 0 || kind == 3;
}

}  // namespace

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
    xc[i] = xi + step;
    double f = 0;
    Evaluate(fcn, n, xc, &f);
    xc[i] = xi;
    if (SubproblemStopRequested()) return;
    g[i] = (f - *fc) / step;
  }
}

void cdgradb(int* n, double* xc, MinObjective fcn, double* sx, double* rnoise,
             double* g) {
  ++global_variables.icountgrad;
  const double root = std::pow(*rnoise, 1.0 / 3.0);
  for (int i = 0; i < *n; ++i) {
    if (Skipped(i + 1)) {
      g[i] = 0.0;
      continue;
    }
    const double xi = xc[i];
    const double step = root * MaxMag(xi, 1.0 / sx[i]);
    double fplus = 0, fminus = 0;
    xc[i] = xi + step;
    Evaluate(fcn, n, xc, &fplus);
    if (SubproblemStopRequested()) {
      xc[i] = xi;
      return;
    }
    xc[i] = xi - step;
    Evaluate(fcn, n, xc, &fminus);
    xc[i] = xi;
    if (SubproblemStopRequested()) return;
    g[i] = (fplus - fminus) / (2.0 * step);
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

// Change of variables between the thetas in model coordinates (with their
// bounds) and the unconstrained coordinates the minimisers move.
#include <cmath>
#include <cstdio>

#include "engine/EngineFatal.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"
#include "ode/FortranFormat.h"

namespace {

enum class BoundKind { None, Log, Lower, Upper, Both, Held, Invalid };

// The mapping of theta i (from 1), first matching rule wins. The log mapping
// of the residual theta needs its lower bound: with an upper bound alone it
// would subtract an absent bound of 1e100 and lose the value entirely, so
// that theta then takes the upper-bound mapping. Two equal bounds hold the
// theta at their value: its unconstrained coordinate is 0 and every value of
// it maps back to the bound (the mapping of two bounds would divide 0 by 0).
// A bound that is not a number matches nothing.
BoundKind KindOf(int i, bool gaussian) {
  const GlobalVariables& g = global_variables;
  const double lo = g.thetalo(i), hi = g.thetahi(i);
  if (std::isnan(lo) || std::isnan(hi)) return BoundKind::Invalid;
  const bool hasLo = !nobound(lo), hasHi = !nobound(hi);
  if (!hasLo && !hasHi) return BoundKind::None;
  if (gaussian && i == g.ntheta && hasLo) return BoundKind::Log;
  if (hasLo && !hasHi) return BoundKind::Lower;
  if (!hasLo && hasHi) return BoundKind::Upper;
  return lo == hi ? BoundKind::Held : BoundKind::Both;
}

[[noreturn]] void BoundError(const char* text) { EngineCannotGoOn({fortfmt::Record().Text(text)}); }

// Whether theta value y lies at one of its bounds: within 0.001 of its
// typical size t (and at least 0.001) of either. The log-mapped residual
// deviation is at its lower bound within the bound's own size of it, which
// is the same for a bound of 0.001 times a deviation of 1 or more, and
// follows a bound lowered for data in small units: a deviation below 0.001
// is what such data give, not a collapse. A held theta is not at a bound in
// this sense: no fit moved it there.
bool Tight(BoundKind kind, double y, double lo, double hi, double t) {
  if (kind == BoundKind::Held) return false;
  if (kind == BoundKind::Log) return y - lo <= std::fabs(lo);
  const double tol = std::fmax(0.001 * std::fabs(t), 0.001);
  return y - lo <= tol || hi - y <= tol;
}

}  // namespace

void boundmap(int* n, double* ycoord, double* xcoord) {
  GlobalVariables& g = global_variables;
  const int nn = *n;
  for (int i = 0; i < nn; ++i) xcoord[i] = ycoord[i];
  const bool gaussian = allowgaussianfit_() == 1;
  for (int i = 1; i <= nn && i <= g.ntheta; ++i) {
    const double y = ycoord[i - 1], lo = g.thetalo(i), hi = g.thetahi(i);
    const double t = g.typxtheta(i);
    const BoundKind kind = KindOf(i, gaussian);
    g.ibtight(i) = Tight(kind, y, lo, hi, t) ? 1 : 0;
    switch (kind) {
      case BoundKind::None:
        g.ibtype(i) = 0;
        break;
      case BoundKind::Log:
        xcoord[i - 1] = std::log(y - lo) - std::log(t);
        g.ibtype(i) = 1;
        return;
      case BoundKind::Lower:
        xcoord[i - 1] = std::sqrt((y - lo) / t);
        g.ibtype(i) = 1;
        break;
      case BoundKind::Upper:
        xcoord[i - 1] = std::sqrt(hi - y);
        g.ibtype(i) = 2;
        break;
      case BoundKind::Both:
        xcoord[i - 1] = std::asin(std::sqrt((y - lo) / (hi - lo)));
        g.ibtype(i) = 3;
        break;
      case BoundKind::Held:
        xcoord[i - 1] = 0.0;
        g.ibtype(i) = 3;
        break;
      case BoundKind::Invalid:
        BoundError("error in boundmap");
    }
  }
}

// Components beyond the thetas have no bounds to read and are copied.
void boundmapinv(int* n, double* ycoord, double* xcoord) {
  const GlobalVariables& g = global_variables;
  const int nn = *n;
  const bool gaussian = allowgaussianfit_() == 1;
  for (int i = 1; i <= nn; ++i) {
    const double x = xcoord[i - 1];
    if (i > g.ntheta) {
      ycoord[i - 1] = x;
      continue;
    }
    const double lo = g.thetalo(i), hi = g.thetahi(i), t = g.typxtheta(i);
    switch (KindOf(i, gaussian)) {
      case BoundKind::None:
        ycoord[i - 1] = x;
        break;
      case BoundKind::Log:
        ycoord[i - 1] = std::exp(x) * t + lo;
        break;
      case BoundKind::Lower:
        ycoord[i - 1] = x * x * t + lo;
        break;
      case BoundKind::Upper:
        ycoord[i - 1] = hi - x * x;
        break;
      case BoundKind::Both: {
        const double s = std::sin(x);
        ycoord[i - 1] = (hi - lo) * (s * s) + lo;
        break;
      }
      case BoundKind::Held:
        ycoord[i - 1] = lo;
        break;
      case BoundKind::Invalid:
        BoundError("error in boundmapinv");
    }
  }
}

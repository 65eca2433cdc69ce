// The choice of the finite-difference Hessian's steps by the curvature they
// meet (HessianSteps.h).
#include "engine/HessianSteps.h"

#include <cmath>

#include "engine/GlobalVariables.h"

namespace hessiansteps {

namespace {

// Growth or shrinkage of one retry, at most, and the growth when the second
// difference says nothing of the curvature (not positive).
constexpr double kMaxFactor = 100.0;
constexpr double kBlindGrowth = 10.0;
// A bound counts when its magnitude is below this (as in the bound mapping).
constexpr double kAbsentBound = 1e10;

// The largest step that keeps entry i (from 1) of x clear of its bounds when
// grown: 0.4 times its distance to the nearer one; infinity without bounds.
double BoundRoom(int i, const double* x) {
  const GlobalVariables& g = global_variables;
  if (i > g.ntheta || !g.thetalo.created() || !g.thetahi.created()) return INFINITY;
  double room = INFINITY;
  const double lo = g.thetalo(i), hi = g.thetahi(i), v = x[i - 1];
  if (std::fabs(lo) < kAbsentBound) room = std::fmin(room, v - lo);
  if (std::fabs(hi) < kAbsentBound) room = std::fmin(room, hi - v);
  return 0.4 * room;
}

}  // namespace

double FirstStep(double typ, double tol) {
  const double a = std::fabs(typ);
  return (a > 0 && std::isfinite(a) ? a : 1.0) * tol;
}

bool Confirms(double firstCurvature, double grownCurvature) {
  return std::isfinite(firstCurvature) && std::isfinite(grownCurvature) && grownCurvature > 0 &&
         std::fabs(firstCurvature - grownCurvature) <= kConfirm * grownCurvature;
}

bool StepChoice::Retry(double change, bool usable) {
  const double h = m_step;
  const bool ok = usable && std::isfinite(change);
  if (ok) m_usable = h;
  if (m_retries >= kMaxRetries) {
    // Out of tries on a step where the objective failed: once more the last
    // step where it did not.
    if (ok || m_usable <= 0 || m_step == m_usable) return false;
    m_step = m_usable;
    return true;
  }
  double next = h;
  if (!ok) {
    // Back between the failure and the last step that worked.
    m_ceiling = std::fmin(m_ceiling, h);
    next = m_usable > 0 ? std::sqrt(m_usable * h) : h / kMaxFactor;
  } else if (change > kHighChange) {
    next = h * std::fmax(std::sqrt(m_target / change), 1 / kMaxFactor);
  } else if (change < m_target / kLowRatio) {
    const double grow =
        change > 0 ? std::fmin(std::sqrt(m_target / change), kMaxFactor) : kBlindGrowth;
    next = std::fmin(std::fmin(h * grow, BoundRoom(m_i, m_x)), 0.5 * m_ceiling);
    if (next < h) next = h;
  }
  if (next == h) return false;
  ++m_retries;
  m_step = next;
  return true;
}

}  // namespace hessiansteps

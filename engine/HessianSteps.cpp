// The choice of the finite-difference Hessian's steps by the curvature they
// meet (HessianSteps.h).
#include "engine/HessianSteps.h"

#include <cmath>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"

namespace hessiansteps {

namespace {

// Growth or shrinkage of one retry, at most, and the growth when the second
// difference says nothing of the curvature (not positive).
constexpr double kMaxFactor = 100.0;
constexpr double kBlindGrowth = 10.0;

// The largest step that keeps entry i (from 1) of x clear of its bounds when
// grown: 0.4 times its distance to the nearer one; infinity without bounds.
double BoundRoom(int i, const double* x) {
  const GlobalVariables& g = global_variables;
  if (i > g.ntheta || !g.thetalo.created() || !g.thetahi.created()) return INFINITY;
  double room = INFINITY;
  const double lo = g.thetalo(i), hi = g.thetahi(i), v = x[i - 1];
  if (!nobound(lo)) room = std::fmin(room, v - lo);
  if (!nobound(hi)) room = std::fmin(room, hi - v);
  return 0.4 * room;
}

std::vector<int> noted;

// Whether packed entry i (from 1) is a diagonal element of omega's factor.
bool DiagonalFactorEntry(int i) {
  const GlobalVariables& g = global_variables;
  if (i <= g.ntheta) return false;
  for (int k = 0; k < g.leneta; ++k) {
    int row = k, col = k, p = -1;
    getpackedindexrancov_(&row, &col, &p);
    if (p + 1 == i) return true;
  }
  return false;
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

bool StepChoice::OffTarget() const {
  if (m_retries < kMaxRetries) return false;
  return !m_ok || !(m_change >= m_target / kLowRatio && m_change <= kHighChange);
}

void NoteStep(int i, const double* x, double h, bool central, const StepChoice& choice) {
  if (thetaheld(i)) return;
  const double v = x[i - 1];
  const bool crosses = central ? h >= std::fabs(v) : v <= 0 && v + 2 * h >= 0;
  const bool folds = crosses && DiagonalFactorEntry(i);
  if (!choice.OffTarget() && !folds) return;
  for (int k : noted)
    if (k == i) return;
  noted.push_back(i);
}

void ClearNotedSteps() { noted.clear(); }
const std::vector<int>& NotedSteps() { return noted; }

bool StepChoice::Retry(double change, bool usable) {
  const double h = m_step;
  const bool ok = usable && std::isfinite(change);
  m_change = change;
  m_ok = ok;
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

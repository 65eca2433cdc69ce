// The regression step of the mu-referenced thetas kept within the thetas'
// bounds. The step that minimises the regression's quadratic form may carry
// a theta past one of its bounds; the step then taken is the minimum of the
// same quadratic form over the steps that keep every theta within its bounds
// (a primal active-set method from the step 0, which is always feasible:
// the thetas lie within their bounds when the step starts).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/ThetaBounds.h"
#include "engines/sampling/MStepRoutines.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double Lower(int t) {
  const double lo = global_variables.thetalo(t);
  return nobound(lo) ? -kInf : lo;
}

double Upper(int t) {
  const double hi = global_variables.thetahi(t);
  return nobound(hi) ? kInf : hi;
}

// The steps a of coefficient k that keep theta value th within [lo, hi]:
// th + a for an additive column, th exp(a) for a log-scale one.
void StepRange(double th, double lo, double hi, bool logScale, double* from, double* to) {
  *from = -kInf;
  *to = kInf;
  if (!logScale) {
    *from = lo - th;
    *to = hi - th;
  } else if (th > 0) {
    if (lo > 0) *from = std::log(lo / th);
    if (hi < kInf) *to = hi > 0 ? std::log(hi / th) : 0.0;
  } else if (th < 0) {
    if (hi < 0) *from = std::log(hi / th);
    if (lo > -kInf) *to = lo < 0 ? std::log(lo / th) : 0.0;
  }
  // The present value is always allowed, even where rounding put it a hair
  // outside its bound.
  *from = std::min(*from, 0.0);
  *to = std::max(*to, 0.0);
}

// Solves A_FF y_F = b_F - A_FA x_A for the free coefficients (state 0), the
// others held at x; false when the free block does not factor.
bool SolveFree(int n, const double* a, const double* b, const std::vector<int>& state,
               const std::vector<double>& x, std::vector<double>& y) {
  std::vector<int> free;
  for (int k = 0; k < n; ++k)
    if (state[k] == 0) free.push_back(k);
  y = x;
  const int m = static_cast<int>(free.size());
  if (m == 0) return true;
  std::vector<double> block(static_cast<std::size_t>(m) * m), rhs(m);
  for (int i = 0; i < m; ++i) {
    double r = b[free[i]];
    for (int k = 0; k < n; ++k)
      if (state[k] != 0) r -= a[free[i] + k * n] * x[k];
    rhs[i] = r;
    for (int j = 0; j < m; ++j) block[i + j * m] = a[free[i] + free[j] * n];
  }
  int info = 0, one = 1;
  dpotrf_("L", &m, block.data(), &m, &info, 1);
  if (info != 0) return false;
  dpotrs_("L", &m, &one, block.data(), &m, rhs.data(), &m, &info, 1);
  for (int i = 0; i < m; ++i) y[free[i]] = rhs[i];
  return true;
}

bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

bool boxquadraticminimum(int n, const double* a, const double* b, const double* lo,
                         const double* hi, double* x) {
  bool inside = true;
  for (int k = 0; k < n; ++k) inside = inside && Within(x[k], lo[k], hi[k]);
  if (inside) return true;
  // From the feasible step 0, every coefficient free: solve with the free
  // ones, walk toward that solution up to the first bound met (that
  // coefficient is then held there), or, when the solution is feasible,
  // release the held coefficient whose gradient points most into the box.
  std::vector<int> state(n, 0);  // 0 free, -1 held at lo, +1 held at hi
  std::vector<double> cur(n, 0.0), y;
  const int limit = 20 * n + 20;
  for (int iter = 0; iter < limit; ++iter) {
    if (!SolveFree(n, a, b, state, cur, y)) return false;
    int block = -1;
    double alpha = 1.0;
    for (int k = 0; k < n; ++k) {
      if (state[k] != 0 || Within(y[k], lo[k], hi[k])) continue;
      const double bound = y[k] < lo[k] ? lo[k] : hi[k];
      const double s = (bound - cur[k]) / (y[k] - cur[k]);
      if (s < alpha) {
        alpha = s;
        block = k;
      }
    }
    if (block < 0) {
      for (int k = 0; k < n; ++k)
        if (state[k] == 0) cur[k] = std::clamp(y[k], lo[k], hi[k]);
      int release = -1;
      double worst = 0;
      for (int k = 0; k < n; ++k) {
        if (state[k] == 0) continue;
        double grad = -b[k], size = std::fabs(b[k]);
        for (int j = 0; j < n; ++j) {
          grad += a[k + j * n] * cur[j];
          size += std::fabs(a[k + j * n] * cur[j]);
        }
        // At its lower bound the coefficient is optimal while the gradient
        // is not negative, at its upper bound while it is not positive.
        const double wrong = state[k] < 0 ? -grad : grad;
        if (wrong > 1e-12 * size && wrong > worst) {
          worst = wrong;
          release = k;
        }
      }
      if (release < 0) break;
      state[release] = 0;
      continue;
    }
    for (int k = 0; k < n; ++k)
      if (state[k] == 0) cur[k] = std::clamp(cur[k] + alpha * (y[k] - cur[k]), lo[k], hi[k]);
    state[block] = y[block] < lo[block] ? -1 : 1;
    cur[block] = state[block] < 0 ? lo[block] : hi[block];
  }
  for (int k = 0; k < n; ++k) x[k] = cur[k];
  return true;
}

RegressionColumnThetas::RegressionColumnThetas(int nreg, int nbasetheta)
    : theta(nreg, 0), logged(nreg, 0) {
  GlobalVariables& g = global_variables;
  const int ncol = std::max(nbasetheta, g.ntheta);
  std::vector<int> seq(2 * ncol + 2, -1), islog(2 * ncol + 2, 0);
  getsaemthetainfo_(seq.data(), islog.data());
  for (int k = 0; k < nreg; ++k) {
    const int t = seq[k] + 1;
    theta[k] = t >= 1 && t <= g.ntheta ? t : 0;
    logged[k] = islog[k];
  }
}

void regressionstepbox(int nreg, int nbasetheta, const int* baccolislog, double* lo, double* hi) {
  GlobalVariables& g = global_variables;
  const RegressionColumnThetas columns(nreg, nbasetheta);
  for (int k = 0; k < nreg; ++k) {
    const int t = columns.theta[k];
    lo[k] = -kInf;
    hi[k] = kInf;
    if (t == 0) continue;
    StepRange(g.theta(t), Lower(t), Upper(t), baccolislog[k] != 0, &lo[k], &hi[k]);
  }
}

double thetawithinbounds(int t, double value) {
  const double lo = Lower(t), hi = Upper(t);
  if (std::isnan(value) || !(lo <= hi)) return value;
  return std::clamp(value, lo, hi);
}

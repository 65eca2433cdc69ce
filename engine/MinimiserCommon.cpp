// Helpers shared by the quasi-Newton minimisers, and the small numerical
// routines the engines use to accept or build objective values.
#include "engine/MinimiserCommon.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"

namespace minimiser {

bool SubproblemStopRequested() {
  if (saveearlyvars.collectiveobjective != 0) return saveearlyvars.globalstop != 0;
  return stoprequested_() != 0;
}

CollectiveObjectiveScope::CollectiveObjectiveScope() : before_(saveearlyvars.collectiveobjective) {
  saveearlyvars.collectiveobjective = 1;
}

CollectiveObjectiveScope::~CollectiveObjectiveScope() {
  saveearlyvars.collectiveobjective = before_;
}

// An ndigit of 3 gives 1e-3, while 20 gives kEpsm because 1e-20 lies below it. The default of -1
// from dfault would give 10; uminck replaces it with a positive count.
double RelativeNoise(int ndigit) {
  const double p = std::pow(10.0, -static_cast<double>(ndigit));
  if (std::isnan(p)) return kEpsm;
  return p > kEpsm ? p : kEpsm;
}

void Evaluate(MinObjective fcn, int* n, double* x, double* f) {
  for (int i = 0; i < *n; ++i) {
    if (!std::isfinite(x[i])) {
      *f = std::nan("");
      return;
    }
  }
  fcn(n, x, f);
}

// Only the holder of the pool may resize it, so a nested use cannot move the storage the outer one
// points into. The pool never shrinks, and just its first size entries are zeroed.
ReusableWork::ReusableWork(std::vector<double>& pool, bool& busy, std::size_t size)
    : m_pool(&pool), m_busy(&busy), m_owns(!busy) {
  if (m_owns) {
    busy = true;
    if (pool.size() < size) pool.resize(size);
    std::fill(pool.begin(), pool.begin() + size, 0.0);
    m_data = pool.data();
  } else {
    m_own.assign(size, 0.0);
    m_data = m_own.data();
  }
}

ReusableWork::~ReusableWork() {
  // A nested user leaves the flag set, as the outer one still holds the pool.
  if (m_owns) *m_busy = false;
}

void PrepareLineSearchStep(int* n, const double* xc, const double* g, double* p,
                           const double* sx, double stepmax, double* sln, double* slp,
                           double* rln) {
  const int nn = *n;
  double len = 0;
  for (int i = 0; i < nn; ++i) len += (sx[i] * p[i]) * (sx[i] * p[i]);
  len = std::sqrt(len);
  // With sx all 1, p = (3, 4) and stepmax 2.5, the length 5 gives a scale of 0.5 and p becomes
  // (1.5, 2). The slope and relative length below are taken from this shortened step, so the cut
  // has to come first.
  if (len > stepmax) {
    const double scale = stepmax / len;
    for (int i = 0; i < nn; ++i) p[i] *= scale;
    len = stepmax;
  }
  *sln = len;
  const int one = 1;
  *slp = ddot_(n, g, &one, p, &one);
  double r = 0;
  for (int i = 0; i < nn; ++i) {
    // The typical size 1/sx keeps the divisor away from zero when a component of xc is near 0.
    const double ri = std::fabs(p[i]) / MaxMag(xc[i], 1.0 / sx[i]);
    if (ri > r) r = ri;
  }
  *rln = r;
}

}  // namespace minimiser

int isgoodr8(double* x) { return minimiser::Good(*x) ? 1 : 0; }

double epsmachine() { return minimiser::kEpsm; }

// The derivative of lnerm when both r and sd vary, with dr and dsd their derivatives. For r = 1,
// sd = 2, dr = 1 and dsd = 0 it is -1/4.
double dlnormdeta(double* r, double* sd, double* dr, double* dsd) {
  const double s = *sd;
  return (*r) * (*r) * (*dsd) / (s * s * s) - (*dsd) / s - (*r) * (*dr) / (s * s);
}

double lnerm(double* r, double* sd) {
  const double s2 = (*sd) * (*sd);
  return -0.5 * ((*r) * (*r) / s2 + std::log(s2) + LN_2PI);
}

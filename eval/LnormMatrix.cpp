// Small numerical helpers shared by the model, the objectives, the ODE
// driver and the result writers: the normal log density, a column-major
// matrix product, a lower Cholesky factor and the least common multiple of
// interdose intervals.
#include <cmath>
#include <vector>

#include "MUtil.h"

namespace {
constexpr double kLog2Pi = 1.8378770664093456;
}

double lnorm(double r, double sd) {
  const double v = sd * sd;
  // The variance is mostly the same from one observation to the next (a
  // residual standard deviation fixed within an evaluation): its logarithm
  // is kept with it and taken again only when it changes (a NaN never
  // matches).
  thread_local double lastV = 0.0, lastLog = -HUGE_VAL;
  if (!(v == lastV)) {
    lastV = v;
    lastLog = std::log(v);
  }
  return -0.5 * ((r * r) / v + (lastLog + kLog2Pi));
}

void MatMulTo(int m, int k, double* a, int n, double* b, double* c) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      double s = 0;
      for (int l = 0; l < k; ++l) s += a[i + l * m] * b[l + j * k];
      c[i + j * m] = s;
    }
  }
}

int ltcholCol(int n, const double* a, double* l) {
  for (int k = 0; k < n; ++k) {
    double c = a[k + k * n];
    for (int j = 0; j < k; ++j) c -= l[k + j * n] * l[k + j * n];
    if (!(c > 0)) return 0;  // also refuses NaN
    const double lkk = std::sqrt(c);
    l[k + k * n] = lkk;
    for (int i = k + 1; i < n; ++i) {
      double s = a[i + k * n];
      for (int j = 0; j < k; ++j) s -= l[i + j * n] * l[k + j * n];
      l[i + k * n] = s / (lkk + 1e-30);
      l[k + i * n] = 0;
    }
  }
  return 1;
}

double LeastCommonMultipleII(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double mx = v[0];
  for (double x : v) {
    if (x > mx) mx = x;
  }
  if (!(mx > 0)) return 0;
  constexpr double kWholeBeyond = 4503599627370496.0;  // 2^52
  for (int j = 1; j <= 10; ++j) {
    const double candidate = j * mx;
    bool all = true;
    for (size_t i = v.size(); i-- > 0;) {
      const double q = candidate / v[i];
      if (std::fabs(q) >= kWholeBeyond) continue;
      if (q != std::floor(q)) {
        all = false;
        break;
      }
    }
    if (all) return candidate;
  }
  return 0;
}

#pragma once
// The maximum of -log|V| - tr(V^-1 S) over 2 x 2 matrices V whose
// covariance is held at c and whose variances v1, v2 are free, by its own
// algebra: setting both derivatives to 0 gives v1 / v2 = s11 / s22 and,
// with r that ratio, r v2^3 - s11 v2^2 - (c^2 - 2 c s12) v2 - s22 c^2 = 0,
// whose root above |c| / sqrt(r) (where V is positive definite) is found by
// bisection. An independent check of the M step of the sampling EM methods
// with a frozen covariance.
#include <cmath>
#include <utility>

inline std::pair<double, double> HeldCovarianceVariances(double s11, double s22, double s12,
                                                         double c) {
  const double r = s11 / s22;
  auto cubic = [&](double v) {
    return r * v * v * v - s11 * v * v - (c * c - 2 * c * s12) * v - s22 * c * c;
  };
  double lo = std::fabs(c) / std::sqrt(r), hi = lo + s22 + 1.0;
  while (cubic(hi) < 0) hi *= 2;
  // At lo the cubic is -2 c^2 (s22 - sign(c) s12 sqrt(s22 / s11)), not above
  // 0 for a positive definite S; it grows without bound above.
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (cubic(mid) < 0 ? lo : hi) = mid;
  }
  const double v2 = 0.5 * (lo + hi);
  return {r * v2, v2};
}

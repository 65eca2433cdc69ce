#pragma once
// R's quantile(x, p / 100, type = 6), worked independently of the engine's
// own quantiles, for the predictive-check tests that recompute the result
// files from their rows.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace refmodel {

inline double Type6(std::vector<double> x, double p) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  const double h = p / 100 * (n + 1);
  const double j = std::floor(h);
  if (j < 1) return x.front();
  if (j >= n) return x.back();
  const std::size_t k = static_cast<std::size_t>(j);
  return x[k - 1] + (h - j) * (x[k] - x[k - 1]);
}

}  // namespace refmodel

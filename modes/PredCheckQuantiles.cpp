// The quantile rule and the median of the predictive check.
#include <cfloat>
#include <cmath>
#include <limits>

#include "driver/Utilities.h"
#include "modes/PredCheckStats.h"
#include "mutil/MissingValue.h"

// Appends one result per percent to out without clearing it, so callers can lay bins and
// replicates end to end and index them by position. With the four values 1, 2, 3, 4 and 25
// percent, a is 0.25 * 5 - 1 = 0.25, giving 1.25.
void GetQuantiles(const std::vector<double>& values,
                  const std::vector<double>& percents,
                  std::vector<double>& out) {
  std::vector<double> x;
  x.reserve(values.size());
  // The comparison is false for NaN as well as infinities, so neither reaches the sort.
  for (double v : values)
    if (std::fabs(v) <= DBL_MAX && v != MISSING_VALUE) x.push_back(v);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (x.empty()) {
    out.insert(out.end(), percents.size(), nan);
    return;
  }
  const int n = static_cast<int>(x.size());
  MergeSortDoubles(x.data(), 0, n);
  for (double p : percents) {
    double a = p * 0.01 * (n + 1) - 1;
    // A NaN would pass both clamps below and make the index casts undefined.
    if (std::isnan(a)) {
      out.push_back(nan);
      continue;
    }
    if (a < 0) a = 0;
    if (a > n - 1) a = n - 1;
    const int lo = static_cast<int>(std::floor(a));
    const int hi = static_cast<int>(std::ceil(a));
    out.push_back(x[lo] == x[hi] ? x[lo]
                                 : x[lo] + (a - lo) * (x[hi] - x[lo]));
  }
}

double PredCheckMedian(std::vector<double> values) {
  if (values.empty()) return 0.0;
  return GetMedian(values.data(), static_cast<int>(values.size()));
}

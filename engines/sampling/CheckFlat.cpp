// The flatness statistic of a parameter's recent history: the t statistic of
// the slope of a straight line fitted to the values against their positions.
#include <cmath>

#include "engines/sampling/SampleStatistics.h"

void checkflat(double* x, int* n, double* stat) {
  const int nn = *n;
  const double r = (nn + 1) * 0.5;
  if (nn <= 0) {
    *stat = 10;
    return;
  }
  double sxy = 0, sx = 0, sxx = 0, c = 0;
  for (int i = 1; i <= nn; ++i) {
    sxy += (i - r) * x[i - 1];
    sx += x[i - 1];
    sxx += (r - i) * (r - i);
    c += 1;
  }
  const double b = sxy / sxx;
  // A slope that is not a number goes on and gives a statistic that is not
  // a number.
  if (b == 0) {
    *stat = 0;
    return;
  }
  const double mean = sx / c;
  double rss = 0;
  for (int i = 1; i <= nn; ++i) {
    const double e = (i - r) * b + mean - x[i - 1];
    rss += e * e;
  }
  *stat = rss == 0 ? 10 : std::fabs(b / std::sqrt(rss / sxx / (nn - 2)));
}

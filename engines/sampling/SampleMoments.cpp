// Weighted sample moments, the affine map of a standardised draw and the
// resampling pick.
#include "engines/sampling/SampleStatistics.h"

void discretestat(int* nsamp, int* neta, double* sample, int* ldsample, double* wt, double* mean,
                  double* cov, int* ldcov) {
  const int m = *nsamp, n = *neta;
  const long long ld = *ldsample, ldc = *ldcov;
  for (int k = 0; k < n; ++k) mean[k] = 0;
  for (int j = 0; j < m; ++j) {
    const double* x = sample + j * ld;
    for (int k = 0; k < n; ++k) mean[k] += x[k] * wt[j];
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) cov[i + k * ldc] = 0;
  // The finished mean is needed here, so this is a second pass over the samples. Samples 1 and 3
  // with weights 0.5 each give mean 2 and cov 0.5 * (1 - 4) + 0.5 * (9 - 4) = 1.
  for (int j = 0; j < m; ++j) {
    const double* x = sample + j * ld;
    for (int k = 0; k < n; ++k)
      for (int i = 0; i <= k; ++i) cov[i + k * ldc] += (x[i] * x[k] - mean[i] * mean[k]) * wt[j];
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < k; ++i) cov[k + i * ldc] = cov[i + k * ldc];
}

void simmn(int* n, double* mu, double* L, int* ldL, double* z, double* out) {
  const int nn = *n;
  const long long ld = *ldL;
  for (int i = 0; i < nn; ++i) out[i] = mu[i];
  // Starting at i = j means whatever L holds above its diagonal is never read.
  for (int j = 0; j < nn; ++j)
    for (int i = j; i < nn; ++i) out[i] += L[i + j * ld] * z[j];
}

int isir(double* u, double* w, int* n) {
  if (*n <= 0) return 0;
  double c = 0;
  for (int k = 1; k <= *n; ++k) {
    // With weights 0.2, 0.5, 0.3 and u = 0.6 the sums run 0.2, 0.7, so the pick is 2.
    c += w[k - 1];
    // A cumulative sum that is not a number never qualifies.
    if (*u <= c) return k;
  }
  // Reached when u exceeds the total, for instance when rounding leaves the weights summing just
  // below 1.
  return *n;
}

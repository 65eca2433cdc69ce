// Gaussian pieces of the engines' objectives.
#include <cmath>
#include <vector>

#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"

void sscondloglike(int* n, double* y, double* f, double* w, double* ll) {
  double sumLogW = 0, sumSq = 0;
  for (int i = 0; i < *n; ++i) {
    sumLogW += std::log(w[i]);
    const double r = y[i] - f[i];
    sumSq += w[i] * r * r;
  }
  *ll = *n > 0 ? 0.5 * sumLogW - 0.5 * (*n * LN_2PI + sumSq) : 0.0;
}

namespace {
// The right-hand side of the solves, grown to the largest size seen and then
// reused: the eta objectives call these once per evaluation and must not
// allocate. Entries past the solved ones are zero.
double* SolveBuffer(long long n) {
  static std::vector<double> buffer;
  const std::size_t m = (std::size_t)(n > 0 ? n : 1);
  if (buffer.size() < m) buffer.assign(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) buffer[i] = 0.0;
  return buffer.data();
}

// z = (L L')^-1 z in place, L in the lower triangle of chol.
void SolveWithFactor(int n, const double* chol, int ldchol, double* z) {
  const int nrhs = 1;
  int info = 0;
  const int ldb = ldchol;
  dpotrs_("L", &n, &nrhs, chol, &ldchol, z, &ldb, &info, 1);
}
}  // namespace

void logfnorm(int* n, double* x, double* chol, int* ldchol, double* ll, double* logdet) {
  *logdet = 0;
  if (chol[0] == 0.0) return;
  const int nn = *n;
  const long long ld = *ldchol;
  double s = 0;
  for (int i = 0; i < nn; ++i) s += std::log(std::fabs(chol[i + i * ld]));
  *logdet = 2 * s;
  // dpotrs wants room for ldchol entries in the right-hand side.
  double* z = SolveBuffer(ld > nn ? ld : nn);
  for (int i = 0; i < nn; ++i) z[i] = x[i];
  SolveWithFactor(nn, chol, *ldchol, z);
  const int one = 1;
  const double xz = nn > 0 ? ddot_(n, x, &one, z, &one) : 0.0;
  *ll = -0.5 * (nn * LN_2PI + *logdet + xz);
}

void logfnormgrad(int* n, double* x, double* chol, int* ldchol, double* g) {
  if (chol[0] == 0.0) return;
  const int nn = *n;
  const long long ld = *ldchol;
  double* z = SolveBuffer(ld > nn ? ld : nn);
  for (int i = 0; i < nn; ++i) z[i] = x[i];
  SolveWithFactor(nn, chol, *ldchol, z);
  for (int i = 0; i < nn; ++i) g[i] = z[i];
}

double elsnmobj(double* obj, int* nobs) { return 2 * (*obj - *nobs * HALF_LN_2PI); }

double quadform(double* q, int* ldq, double* x, int* n) {
  const int nn = *n;
  if (nn < 1) return 0;
  const long long ld = *ldq;
  auto Q = [&](int i, int j) { return q[(i - 1) + (j - 1) * ld]; };
  auto X = [&](int i) { return x[i - 1]; };
  double value = X(nn) * X(nn) * Q(nn, nn);
  for (int j = 1; j <= nn - 1; ++j) {
    value += X(j) * X(j) * Q(j, j);
    for (int i = j + 1; i <= nn; ++i) value += X(i) * 2 * X(j) * Q(i, j);
  }
  return value;
}

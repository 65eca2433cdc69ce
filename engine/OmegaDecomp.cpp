// Omega and its derived forms: the Cholesky factor, the inverse and the
// standard deviations of the random effects.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "ode/FortranFormat.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"

// full needs storage separate from chol, because later elements still read the factor after
// earlier ones are written. L with rows (2, 0) and (1, 3) gives 4, 2 and 10.
void choltofull(double* chol, int* ldchol, double* full, int* ldfull, int* n) {
  const int nn = *n;
  if (nn <= 0) return;
  const long long lc = *ldchol, lf = *ldfull;
  auto C = [&](int i, int j) -> double& { return chol[(i - 1) + (j - 1) * lc]; };
  auto F = [&](int i, int j) -> double& { return full[(i - 1) + (j - 1) * lf]; };
  for (int j = 1; j <= nn - 1; ++j)
    for (int i = j + 1; i <= nn; ++i) C(j, i) = C(i, j);
  for (int i = 1; i <= nn; ++i) {
    for (int j = 1; j <= i; ++j) {
      // Column k of L' is row k of L: after the mirror above, C(k, j) holds
      // L(j, k) for k <= j.
      double s = 0;
      // The sum stops at j because row j of L is zero beyond its diagonal; both operands then run
      // down columns.
      for (int k = 1; k <= j; ++k) s += C(k, j) * C(k, i);
      F(i, j) = s;
      F(j, i) = s;
    }
  }
}

namespace {
// Gives `to` the shape of `from` (recreating it when the shape differs) and
// copies every element.
void CopyWholeArray(EngineArray<double>& to, const EngineArray<double>& from,
                    const char* name) {
  // Existing storage is kept when the shape matches; otherwise it is released before being created
  // again.
  if (!to.created() || to.dim1() != from.dim1() || to.dim2() != from.dim2()) {
    if (to.created()) to.release(name);
    to.create(name, from.dim1(), from.dim2());
  }
  for (long long k = 1; k <= from.size(); ++k) to(k) = from(k);
}
}  // namespace

// omegainv doubles as the workspace: it receives omega, then its factor, then the inverse. The
// order matters, as dpotri overwrites the factor, so omegalchol must be copied between the two
// calls. Both strict upper triangles keep omega's elements.
void updatedecomp() {
  GlobalVariables& g = global_variables;
  const int n = g.leneta;
  if (n <= 0) return;
  for (int i = 1; i <= n; ++i) g.stddeveta(i) = std::sqrt(g.omega(i, i));
  CopyWholeArray(g.omegainv, g.omega, "omegainv");
  int info = 0, ld = n;
  dpotrf_("L", &n, g.omegainv.data(), &ld, &info, 1);
  CopyWholeArray(g.omegalchol, g.omegainv, "omegalchol");
  dpotri_("L", &n, g.omegainv.data(), &ld, &info, 1);
  if (g.idengine == 3 || g.idengine == 4) g.sigmalchol = std::sqrt(g.sigmasq);
}

// a is taken as tightly stored, with n as its leading dimension; the minimum of 1 satisfies dsyev
// when n is 0. Failure is reported through info.
void geteigenvalues(int* n, double* a, double* w, double* work, int* lwork, int* info) {
  const int lda = *n > 1 ? *n : 1;
  dsyev_("N", "L", n, a, &lda, w, work, lwork, info, 1, 1);
}

// Works on a scaled copy, so cov is unchanged. Variances 4 and 9 with covariance 3 give
// correlation 0.5, eigenvalues 0.5 and 1.5, and cond = 3.
void eigencor(double* cov, int* ldcov, int* n, double* cond) {
  const int nn = *n, ld = *ldcov > 1 ? *ldcov : 1;
  std::vector<double> acor((std::size_t)ld * (std::size_t)(nn > 0 ? nn : 1), 0.0);
  auto C = [&](int i, int j) { return cov[(i - 1) + (long long)(j - 1) * ld]; };
  for (int j = 1; j <= nn; ++j)
    for (int i = 1; i <= nn; ++i)
      acor[(std::size_t)((i - 1) + (long long)(j - 1) * ld)] =
          C(i, j) / std::sqrt(std::fabs(C(i, i) * C(j, j)));
  std::vector<double> w((std::size_t)(nn > 0 ? nn : 1), 0.0);
  // dsyev needs at least 3n - 1 elements of workspace; 66n exceeds that.
  int lwork = 66 * (nn > 0 ? nn : 1), info = 0;
  std::vector<double> work((std::size_t)lwork, 0.0);
  if (nn > 0) dsyev_("V", "L", &nn, acor.data(), &ld, w.data(), work.data(), &lwork, &info, 1, 1);
  // Opposite extremes as seeds let the first number replace both. With no eigenvalue that is a
  // number they remain, and cond becomes -1.
  double eigmax = -std::numeric_limits<double>::max();
  double eigmin = std::numeric_limits<double>::max();
  for (int i = 0; i < nn; ++i) {
    if (std::isnan(w[(std::size_t)i])) continue;
    if (w[(std::size_t)i] > eigmax) eigmax = w[(std::size_t)i];
    if (w[(std::size_t)i] < eigmin) eigmin = w[(std::size_t)i];
  }
  *cond = eigmax / eigmin;
  std::printf("\n condition number calculation eigmax/eigmin\n");
  std::printf(" %s / %s = %s\n", fortfmt::EField(eigmax, 13, 6).c_str(),
              fortfmt::EField(eigmin, 13, 6).c_str(), fortfmt::EField(*cond, 13, 6).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

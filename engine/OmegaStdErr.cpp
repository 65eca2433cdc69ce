// Standard errors of the omega elements for the result writers: from the
// internal covariance of the packed parameters (getomegacholvar) and from
// the driver's standard-error table (getomegase), each element's from its
// packed parameter, the model's (getpackedindexrancov_), whatever its
// block: a block's off-diagonal elements as well as its diagonal. The omega
// blocks and their repetitions come from the model's omega sequences.
// Nothing is read outside the covariance matrices, the table (3 blocks of
// NP x NP) or omega's mask, whatever state a stopped run left: elements that
// cannot be found, and variances that were not computed, give 0.
#include <cmath>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

GlobalVariables& g = global_variables;

// The internal covariance of the kind of standard error in use; null for a
// kind that is none of Hessian, sandwich and score.
const EngineArray<double>* InternalCovariance() {
  switch (g.iflagwhichstderr) {
    case 0: return &standarderrorvariables.hesscovparam_int;
    case 1: return &standarderrorvariables.sandcovparam_int;
    case 2: return &standarderrorvariables.scorecovparam_int;
    default: return nullptr;
  }
}

bool MaskHolds(int n) { return n <= 0 || g.omegamask.has(n, n); }

// The standard error of a variance from the table; 0 where none was
// computed (an engine's negative marker, or a value that is not a number).
double StandardError(double variance) {
  return std::isfinite(variance) && variance >= 0 ? std::sqrt(variance) : 0.0;
}

// Spreads the values t of the omega blocks' elements over the blocks and
// their repetitions: out(a, b) = f(t(a, b)) for a <= b (both n x n, column by
// column, t's element (a, b) holding that of row b and column a) within each
// block, every repetition of a block ("same") receiving the values of the
// block it repeats. Frozen random effects before a block are passed over;
// elements outside every block stay 0.
template <class F>
void SpreadOverBlocks(int n, const double* t, double* out, F f) {
  auto T = [&](int i, int j) { return t[(std::size_t)((i - 1) + (j - 1) * n)]; };
  auto S = [&](int i, int j) -> double& {
    return out[(std::size_t)((i - 1) + (long long)(j - 1) * n)];
  };
  int nseq = 0;
  getnseqomega_(&nseq);
  int u = 0;
  for (int s = 1; s <= nseq; ++s) {
    int seq = s, nEta = 0, nSame = 0;
    getomegasequenceinfo_(&seq, &nEta, &nSame);
    // Frozen random effects before the block have no standard error.
    bool lastFrozen = false;
    while (u < n && g.omegamask(u + 1, u + 1) == -1) {
      if (u == n - 1) lastFrozen = true;
      ++u;
    }
    if (lastFrozen) break;
    if (nEta < 0 || nSame < 0) continue;
    if (u + (long long)nEta * (nSame + 1) > n) break;
    if (nSame == 0) {
      for (int a = u + 1; a <= u + nEta; ++a)
        for (int b = u + 1; b <= u + nEta; ++b) S(a, b) = f(T(a, b));
    } else {
      for (int a = u + 1; a <= u + nEta; ++a)
        for (int b = a; b <= u + nEta; ++b) {
          const double e = f(T(a, b));
          for (int q = 0; q <= nSame; ++q) S(a + q * nEta, b + q * nEta) = e;
        }
    }
    u += nEta * (nSame + 1);
  }
}

}  // namespace

void getomegacholvar(double* v, int* m) {
  const int n = g.leneta > 0 ? g.leneta : 0;
  *m = n * (n + 1) / 2;
  for (int k = 0; k < *m; ++k) v[k] = 0;
  if (g.iflagstderr == 0 || !MaskHolds(n)) return;
  const EngineArray<double>* cov = InternalCovariance();
  if (cov == nullptr) return;

  // The variance of each element that has a packed parameter, from the
  // covariance of the packed parameters in the minimisers' coordinates; the
  // blocks' repetitions take those of the block they repeat.
  const long long np = g.npackglobal;
  std::vector<double> found((std::size_t)n * (std::size_t)n, 0.0), spread(found.size(), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      int row = i - 1, col = j - 1, p = -1;
      getpackedindexrancov_(&row, &col, &p);
      if (p >= 0 && p < np && cov->has(p + 1, p + 1))
        found[(std::size_t)((j - 1) + (i - 1) * n)] = (*cov)(p + 1, p + 1);
    }
  SpreadOverBlocks(n, found.data(), spread.data(), [](double x) { return x; });
  int k = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) v[k++] = spread[(std::size_t)((j - 1) + (i - 1) * n)];
}

void getomegase(double* stderrtable, double* omegasetable) {
  const int n = g.leneta > 0 ? g.leneta : 0;
  std::vector<double> trimmed((std::size_t)n * (std::size_t)n, 0.0);
  auto T = [&](int i, int j) -> double& { return trimmed[(std::size_t)((i - 1) + (j - 1) * n)]; };
  auto S = [&](int i, int j) -> double& {
    return omegasetable[(std::size_t)((i - 1) + (long long)(j - 1) * n)];
  };
  for (long long k = 0; k < (long long)n * n; ++k) omegasetable[k] = 0;
  if (g.iflagstderr == 0 || !MaskHolds(n)) return;

  // Variances of the estimated elements (upper triangle), read only from the
  // block of a known kind and only for packed indexes inside the table.
  const long long np = g.npackglobal;
  const int w = g.iflagwhichstderr;
  if (w >= 0 && w <= 2 && np > 0) {
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j) {
        int row = j - 1, col = i - 1, p = -1;
        getpackedindexrancov_(&row, &col, &p);
        if (p >= 0 && p < np) T(i, j) = stderrtable[w * np * np + p * (np + 1)];
      }
  }

  SpreadOverBlocks(n, trimmed.data(), omegasetable, StandardError);
  for (int b = 1; b <= n; ++b)
    for (int a = b + 1; a <= n; ++a) S(a, b) = S(b, a);
}

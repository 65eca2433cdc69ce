// Standard errors of the omega elements for the result writers: from the
// internal covariance of the packed parameters (getomegacholvar) and from
// the driver's standard-error table (getomegase). The omega blocks and their
// repetitions come from the model's omega sequences. Nothing is read outside
// the covariance matrices, the table (3 blocks of NP x NP) or omega's mask,
// whatever state a stopped run left: elements that cannot be found, and
// variances that were not computed, give 0.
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

}  // namespace

void getomegacholvar(double* v, int* m) {
  const int n = g.leneta > 0 ? g.leneta : 0;
  *m = n * (n + 1) / 2;
  for (int k = 0; k < *m; ++k) v[k] = 0;
  if (g.iflagstderr == 0 || !MaskHolds(n)) return;

  const EngineArray<double>* cov = InternalCovariance();
  const long long covEntries = standarderrorvariables.hesscovparam_int.size();
  int nseq = 0;
  getnseqomega_(&nseq);
  long long p = g.ntheta;
  int k = 0, r = 1;
  for (int s = 1; s <= nseq; ++s) {
    int seq = s, nEta = 0, nSame = 0;
    getomegasequenceinfo_(&seq, &nEta, &nSame);
    if (nSame < 0) continue;
    bool sequenceDone = false;
    for (int t = 0; t <= nSame && !sequenceDone; ++t) {
      int c = 0;
      int next = n;  // a walk that passes row n starts the next one at row n
      bool repetitionDone = false;
      for (int i = r; i <= n && !repetitionDone && !sequenceDone; ++i) {
        for (int j = 1; j <= i; ++j) {
          ++k;
          if (g.omegamask(i, j) <= 0) continue;
          ++p;
          // A repeated block reuses the packed parameters of the block it
          // repeats.
          if (t > 0 && c == 0) p -= nEta;
          if (k > *m) {
            sequenceDone = true;
            break;
          }
          if (p * p > covEntries) continue;
          if (cov && p >= 1 && cov->has(p, p)) v[k - 1] = (*cov)(p, p);
          if (++c == nEta) {
            next = i + 1 <= n ? i + 1 : n;
            repetitionDone = true;
            break;
          }
        }
      }
      r = next;
    }
  }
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
        for (int b = u + 1; b <= u + nEta; ++b) S(a, b) = StandardError(T(a, b));
    } else {
      for (int a = u + 1; a <= u + nEta; ++a)
        for (int b = a; b <= u + nEta; ++b) {
          const double e = StandardError(T(a, b));
          for (int q = 0; q <= nSame; ++q) S(a + q * nEta, b + q * nEta) = e;
        }
    }
    u += nEta * (nSame + 1);
  }
  for (int b = 1; b <= n; ++b)
    for (int a = b + 1; a <= n; ++a) S(a, b) = S(b, a);
}

// The minimisers' model Hessian: the initial approximation and a perturbed
// Cholesky factorisation that makes any symmetric approximation safely
// positive definite (the lower triangle of hess receives the factor L, the
// strict upper triangle keeps H's off-diagonal elements, hdiag its diagonal).
#include <cmath>

#include "engine/EngineRoutines.h"

namespace {
// One-based, column-by-column view of the caller's n by n array; it owns nothing. n is 64-bit so
// that the offset is computed without int overflow.
struct Square {
  double* a;
  long long n;
  double& operator()(int i, int j) const { return a[(i - 1) + (j - 1) * n]; }
};
}  // namespace

// The diagonal is sx squared so that modelhess's scaling turns this start into the identity: sx =
// 2 stores 4, and 4 / (2 * 2) = 1.
void inithessunfac(int* n, double* sx, double* hess) {
  const Square h{hess, *n};
  for (int j = 1; j <= *n; ++j)
    for (int i = 1; i <= *n; ++i) h(i, j) = i == j ? sx[i - 1] * sx[i - 1] : 0.0;
}

// Works column by column on the lower triangle and never touches the strict upper one, which lets
// modelhess restore the matrix afterwards. maxadd returns the largest amount added to a pivot, 0
// when none was raised.
void choldecomp(int* n, double* hess, double* maxdiag, double* sqrteps,
                double* maxadd) {
  const Square h{hess, *n};
  const int nn = *n;
  const double r = std::sqrt(*maxdiag * *sqrteps);
  const double tol = r * r;
  *maxadd = 0.0;
  for (int j = 1; j <= nn; ++j) {
    double d = h(j, j);
    for (int k = 1; k < j; ++k) d -= h(j, k) * h(j, k);
    // Column j below the diagonal still holds the input values here. The raised pivot is their
    // largest magnitude, or tol if that is larger, which limits the growth of L: d = -1 with 2
    // below gives m = 2 and add = 3.
    if (d < tol) {
      double t = 0.0;
      for (int i = j + 1; i <= nn; ++i) {
        const double v = std::fabs(h(i, j));
        if (std::isnan(v) || v > t) t = v;
        if (std::isnan(t)) break;
      }
      const double m = (t > tol || std::isnan(t)) ? t : tol;
      const double add = m - d;
      if (std::isnan(*maxadd) || add > *maxadd) *maxadd = add;
      d = m;
    }
    h(j, j) = std::sqrt(d);
    for (int i = j + 1; i <= nn; ++i) {
      double s = h(i, j);
      for (int k = 1; k < j; ++k) s -= h(i, k) * h(j, k);
      h(i, j) = s / h(j, j);
    }
  }
}

void modelhess(int* n, double* hess, double* epsm, double* sx, double* hdiag) {
  const Square h{hess, *n};
  const int nn = *n;
  if (nn <= 0) return;
  // Work on D^-1 H D^-1, D = diag(sx).
  for (int j = 1; j <= nn; ++j)
    for (int i = j; i <= nn; ++i) h(i, j) /= sx[i - 1] * sx[j - 1];

  double sqrteps = std::sqrt(*epsm);
  double maxdiag = h(1, 1), mindiag = h(1, 1);
  for (int i = 2; i <= nn; ++i) {
    if (h(i, i) > maxdiag) maxdiag = h(i, i);
    if (h(i, i) < mindiag) mindiag = h(i, i);
  }
  const double maxposdiag = maxdiag > 0.0 ? maxdiag : 0.0;
  // Written as a negation so that a NaN minimum also enters the branch. Diagonals 4 and -1 give mu
  // = 1 + 5 sqrteps, leaving the smallest at 5 sqrteps.
  if (!(mindiag > sqrteps * maxposdiag)) {
    double mu = (maxposdiag - mindiag) * sqrteps - mindiag;
    if (mu == 0.0) {
      if (nn == 1) {
        mu = 1.0;
      } else {
        double maxoff = 0.0;
        for (int j = 1; j <= nn; ++j)
          for (int i = j + 1; i <= nn; ++i)
            if (std::fabs(h(i, j)) > maxoff) maxoff = std::fabs(h(i, j));
        mu = maxoff == 0.0 ? 1.0 : (1.0 + sqrteps) * maxoff;
      }
    }
    for (int i = 1; i <= nn; ++i) h(i, i) += mu;
    maxdiag += mu;
  }

  // Saved before choldecomp overwrites the diagonal and lower triangle; the restore below depends
  // on this copy.
  for (int j = 1; j <= nn; ++j) {
    hdiag[j - 1] = h(j, j);
    for (int i = j + 1; i <= nn; ++i) h(j, i) = h(i, j);
  }
  double maxadd = 0.0;
  choldecomp(n, hess, &maxdiag, &sqrteps, &maxadd);

  if (maxadd > 0.0) {
    // The factorisation had to raise pivots: restore the scaled matrix and
    // shift its diagonal by a Gerschgorin estimate instead.
    for (int j = 1; j <= nn; ++j) {
      h(j, j) = hdiag[j - 1];
      for (int i = j + 1; i <= nn; ++i) h(i, j) = h(j, i);
    }
    double maxev = h(1, 1), minev = 0.0;
    for (int i = 1; i <= nn; ++i) {
      double offrow = 0.0;
      for (int j = 1; j <= nn; ++j)
        if (j != i) offrow += std::fabs(h(i, j));
      maxev = std::fmax(maxev, h(i, i) + offrow);
      minev = std::fmin(minev, h(i, i) - offrow);
    }
    const double sdd = (maxev - minev) * sqrteps - minev;
    // The smaller sufficient shift wins. Unit diagonals with 2 off the diagonal give bounds -1 and
    // 3, so sdd = 1 + 4 sqrteps, against a maxadd slightly above 3.
    const double mu = sdd < maxadd ? sdd : maxadd;
    for (int i = 1; i <= nn; ++i) {
      h(i, i) += mu;
      hdiag[i - 1] = h(i, i);
    }
    double zero = 0.0;
    choldecomp(n, hess, &zero, &sqrteps, &maxadd);
  }

  // Undoes the scaling: L takes one factor sx per row, since (D L)(D L)' = D L L' D, while the
  // elements of H take two.
  for (int j = 1; j <= nn; ++j) {
    for (int i = j; i <= nn; ++i) h(i, j) *= sx[i - 1];
    hdiag[j - 1] *= sx[j - 1] * sx[j - 1];
    for (int i = 1; i < j; ++i) h(i, j) *= sx[i - 1] * sx[j - 1];
  }
}

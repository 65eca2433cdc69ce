/*
 * Solves dense and banded linear systems by Gaussian elimination with partial pivoting. dgefa and
 * dgbfa overwrite the matrix with its factors and record the row interchanges in ipvt; dgesl and
 * dgbsl then need both unchanged, and replace b by the solution. With job 0 they solve the system
 * itself, otherwise the transposed one. The solvers divide by the pivots without testing them, so
 * info must be 0 before they are called.
 */
#include "ode/Linpack.h"

#include <algorithm>
#include <cmath>

namespace {

// Level-1 vector operations on contiguous vectors (unit stride).

// 1-based index of the first entry of largest magnitude (0 when n < 1). A
// NaN is never larger than anything, so it wins only as the first entry.
int idamax(int n, const double* x) {
  if (n < 1) return 0;
  int best = 1;
  double big = std::fabs(x[0]);
  for (int i = 2; i <= n; ++i) {
    const double v = std::fabs(x[i - 1]);
    if (v > big) {
      best = i;
      big = v;
    }
  }
  return best;
}

void dscal(int n, double a, double* x) {
  for (int i = 0; i < n; ++i) x[i] = a * x[i];
}

// y += a*x; a zero multiplier leaves y as it is (even with non-finite x).
void daxpy(int n, double a, const double* x, double* y) {
  if (n <= 0 || a == 0.0) return;
  for (int i = 0; i < n; ++i) y[i] = y[i] + a * x[i];
}

double ddot(int n, const double* x, const double* y) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s = s + x[i] * y[i];
  return s;
}

// Column-major 1-based element access.
struct Mat {
  double* a;
  long ld;
  // Columns lie ld entries apart, and ld may exceed the number of rows used: with ld = 10, element
  // (3,2) is a[12].
  double& operator()(int i, int j) const { return a[(i - 1) + (j - 1) * ld]; }
  double* at(int i, int j) const { return &(*this)(i, j); }
};

}  // namespace

// Needs n of at least 1. For the rows (1,2) and (4,6), row 2 becomes the pivot row, the stored
// multiplier is -0.25, and the last pivot is 2 + 6 * (-0.25) = 0.5.
void dgefa(double* a, int* lda, int* pn, int* ipvt, int* info) {
  const int n = *pn;
  Mat A{a, *lda};
  *info = 0;
  for (int k = 1; k <= n - 1; ++k) {
    // idamax counts from row k, so k - 1 is added to get the row of the matrix.
    const int l = idamax(n - k + 1, A.at(k, k)) + k - 1;
    ipvt[k - 1] = l;
    // The column is already zero from the diagonal down, so there is nothing to eliminate. The
    // loop goes on, and info ends up with the last such column.
    if (A(l, k) == 0.0) {
      *info = k;
      continue;
    }
    if (l != k) std::swap(A(l, k), A(k, k));
    // The multipliers are stored negated, so the elimination here and in dgesl adds multiples.
    dscal(n - k, -1.0 / A(k, k), A.at(k + 1, k));
    for (int j = k + 1; j <= n; ++j) {
      const double t = A(l, j);
      // Only columns to the right of k are interchanged; earlier multipliers stay where they are.
      // dgesl therefore has to mix interchanges and elimination in this same order.
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = t;
      }
      daxpy(n - k, t, A.at(k + 1, k), A.at(k + 1, j));
    }
  }
  ipvt[n - 1] = n;
  if (A(n, n) == 0.0) *info = n;
}

void dgesl(double* a, int* lda, int* pn, int* ipvt, double* b, int* job) {
  const int n = *pn;
  Mat A{a, *lda};
  double* b1 = b - 1;  // 1-based view
  if (*job == 0) {
    for (int k = 1; k <= n - 1; ++k) {
      const int l = ipvt[k - 1];
      const double t = b1[l];
      if (l != k) {
        b1[l] = b1[k];
        b1[k] = t;
      }
      daxpy(n - k, t, A.at(k + 1, k), &b1[k + 1]);
    }
    // Back substitution by columns: once b1[k] is known, its share is taken out of the rows above.
    for (int k = n; k >= 1; --k) {
      b1[k] = b1[k] / A(k, k);
      daxpy(k - 1, -b1[k], A.at(1, k), &b1[1]);
    }
    return;
  }
  // For the transposed system the upper factor comes first, from the top down; the multipliers
  // follow in reverse, each interchange after its dot product.
  for (int k = 1; k <= n; ++k) {
    const double t = ddot(k - 1, A.at(1, k), &b1[1]);
    b1[k] = (b1[k] - t) / A(k, k);
  }
  for (int k = n - 1; k >= 1; --k) {
    b1[k] = b1[k] + ddot(n - k, A.at(k + 1, k), &b1[k + 1]);
    const int l = ipvt[k - 1];
    if (l != k) std::swap(b1[l], b1[k]);
  }
}

// Matrix element (i,j) is stored at row i - j + m of column j, so the diagonal lies in row m. The
// first ml rows are room for fill-in from interchanges, which makes lda at least 2*ml + mu + 1:
// with ml = mu = 1, m is 3 and lda at least 4.
void dgbfa(double* abd, int* lda, int* pn, int* pml, int* pmu, int* ipvt, int* info) {
  const int n = *pn, ml = *pml, mu = *pmu;
  Mat A{abd, *lda};
  const int m = ml + mu + 1;
  *info = 0;
  // Clear the fill-in rows of the first columns.
  const int j0 = mu + 2;
  const int j1 = std::min(n, m) - 1;
  for (int jz = j0; jz <= j1; ++jz) {
    for (int i = m + 1 - jz; i <= ml; ++i) A(i, jz) = 0.0;
  }
  int jz = j1;
  int ju = 0;
  for (int k = 1; k <= n - 1; ++k) {
    // The fill-in rows of the next column that elimination can reach.
    ++jz;
    if (jz <= n && ml >= 1) {
      for (int i = 1; i <= ml; ++i) A(i, jz) = 0.0;
    }
    const int lm = std::min(ml, n - k);
    int l = idamax(lm + 1, A.at(m, k)) + m - 1;
    // l is a storage row; ipvt receives the matrix row. With m = 3, k = 5 and l = 4 that is row 6.
    ipvt[k - 1] = l + k - m;
    if (A(l, k) == 0.0) {
      *info = k;
      continue;
    }
    if (l != m) std::swap(A(l, k), A(m, k));
    dscal(lm, -1.0 / A(m, k), A.at(m + 1, k));
    // ju is the last column that the pivot rows so far reach. It does not shrink, because an
    // earlier interchange may have moved a longer row down.
    ju = std::min(std::max(ju, mu + ipvt[k - 1]), n);
    int mm = m;
    for (int j = k + 1; j <= ju; ++j) {
      // One column to the right, the same matrix row is stored one row higher.
      --l;
      --mm;
      const double t = A(l, j);
      if (l != mm) {
        A(l, j) = A(mm, j);
        A(mm, j) = t;
      }
      daxpy(lm, t, A.at(m + 1, k), A.at(mm + 1, j));
    }
  }
  ipvt[n - 1] = n;
  if (A(m, n) == 0.0) *info = n;
}

void dgbsl(double* abd, int* lda, int* pn, int* pml, int* pmu, int* ipvt, double* b,
           int* job) {
  const int n = *pn, ml = *pml, mu = *pmu;
  Mat A{abd, *lda};
  const int m = mu + ml + 1;
  double* b1 = b - 1;
  if (*job == 0) {
    // Without subdiagonals there are no multipliers, and the forward pass falls away.
    if (ml != 0) {
      for (int k = 1; k <= n - 1; ++k) {
        const int lm = std::min(ml, n - k);
        const int l = ipvt[k - 1];
        const double t = b1[l];
        if (l != k) {
          b1[l] = b1[k];
          b1[k] = t;
        }
        daxpy(lm, t, A.at(m + 1, k), &b1[k + 1]);
      }
    }
    for (int k = n; k >= 1; --k) {
      b1[k] = b1[k] / A(m, k);
      // Fill-in widens the upper factor to ml + mu entries above the diagonal, fewer in the first
      // columns. With ml = mu = 1, column 5 has two, for rows 3 and 4.
      const int lm = std::min(k, m) - 1;
      daxpy(lm, -b1[k], A.at(m - lm, k), &b1[k - lm]);
    }
    return;
  }
  for (int k = 1; k <= n; ++k) {
    const int lm = std::min(k, m) - 1;
    const double t = ddot(lm, A.at(m - lm, k), &b1[k - lm]);
    b1[k] = (b1[k] - t) / A(m, k);
  }
  if (ml != 0) {
    for (int k = n - 1; k >= 1; --k) {
      const int lm = std::min(ml, n - k);
      b1[k] = b1[k] + ddot(lm, A.at(m + 1, k), &b1[k + 1]);
      const int l = ipvt[k - 1];
      if (l != k) std::swap(b1[l], b1[k]);
    }
  }
}

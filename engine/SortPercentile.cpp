// Index sort, percentile, correlation, the gradient counter and a shuffle.
#include "engine/SortPercentile.h"

#include <cmath>

#include "driver/Random.h"
#include "engine/GlobalVariables.h"

void qsortr8(int* pn, double* data, int* index) {
  const int n = *pn;
  if (n <= 0) return;
  // 1-based views.
  int* ix = index - 1;
  auto D = [&](int i) { return data[ix[i] - 1]; };
  for (int i = 1; i <= n; ++i) ix[i] = i;
  if (n > 9) {
    // Pieces of 9 entries or fewer are left unsorted here for the final insertion pass.
    const int kM = 9;
    int stackL[32], stackR[32];
    int top = 0;
    int l = 1, r = n;
    for (;;) {
      // Median of three into positions l, p, r.
      const int p = (l + r) / 2;
      if (D(l) > D(p)) {
        const int t = ix[l];
        ix[l] = ix[p];
        ix[p] = t;
      }
      if (D(p) > D(r)) {
        // Three-way rotation when r holds the smallest value: 5, 7, 2 at l, p, r become 2, 5, 7.
        const int formerP = ix[p];
        if (D(l) > D(r)) {
          ix[p] = ix[l];
          ix[l] = ix[r];
        } else {
          ix[p] = ix[r];
        }
        ix[r] = formerP;
      }
      const double pivot = D(p);
      // The median step leaves D(l) <= pivot <= D(r), so the scans stop inside the piece without
      // bound checks. They also stop on values equal to the pivot.
      int i = l, j = r;
      for (;;) {
        while (D(i) < pivot) ++i;
        while (D(j) > pivot) --j;
        if (i >= j) break;
        const int t = ix[i];
        ix[i] = ix[j];
        ix[j] = t;
        ++i;
        --j;
      }
      // Here j < i: l..i-1 holds values <= pivot and j+1..r values >= pivot.
      if (i == j) {
        // Both scans stopped on the same entry, which therefore equals the pivot and belongs to
        // neither side.
        ++i;
        --j;
      }
      // The larger side is stacked and the smaller one handled next. The piece in hand at least
      // halves with each stacked one, so 32 slots suffice for an int count.
      if (r - j >= i - l && i - l > kM) {
        stackL[top] = j + 1;
        stackR[top] = r;
        ++top;
        r = i - 1;
      } else if (i - l > r - j && r - j > kM) {
        stackL[top] = l;
        stackR[top] = i - 1;
        ++top;
        l = j + 1;
      } else if (r - j > kM) {
        l = j + 1;
      } else if (i - l > kM) {
        r = i - 1;
      } else if (top > 0) {
        --top;
        l = stackL[top];
        r = stackR[top];
      } else {
        break;
      }
    }
  }
  // Straight insertion over the whole index.
  for (int i = 2; i <= n; ++i) {
    if (D(i - 1) > D(i)) {
      const int t = ix[i];
      const double v = data[t - 1];
      int j = i - 1;
      // The test on j comes first, since D(0) would read before the index. The strict comparison
      // leaves equal values in their present order.
      while (j >= 1 && D(j) > v) {
        ix[j + 1] = ix[j];
        --j;
      }
      ix[j + 1] = t;
    }
  }
}

void percentile(int* n, double* x, double* sample, double* p) {
  if (*n < 1) {
    *p = 0.5;
    return;
  }
  // For x = 3 in the sample 1, 3, 5, 7, below is 1 and above is 3, so p = 1.5 / 5 = 0.3.
  int below = 0, above = 0;
  for (int i = 0; i < *n; ++i) {
    if (*x > sample[i])
      ++below;
    else if (*x <= sample[i])
      ++above;
  }
  *p = (below + 0.5) / (below + above + 1);
}

void corrcoef(int* n, double* x, double* y, double* r) {
  const int nn = *n;
  double sx = 0, sy = 0;
  for (int i = 0; i < nn; ++i) {
    sx += x[i];
    sy += y[i];
  }
  const double mx = sx / nn, my = sy / nn;
  // A sum of squares that comes out as 0, as with a single pair, makes the result 0/0, a NaN.
  double sxy = 0, syy = 0, sxx = 0;
  for (int i = 0; i < nn; ++i) {
    const double dx = x[i] - mx, dy = y[i] - my;
    sxy += dx * dy;
    syy += dy * dy;
    sxx += dx * dx;
  }
  *r = sxy / std::sqrt(syy * sxx);
}

void incrementgrad() { global_variables.icountgrad += 1; }

void knuth_shuf(double* x, int* n) {
  int idum = 1;
  for (int i = 1; i <= *n - 1; ++i) {
    const double u = dran3(idum);
    // Picks a position from i to n for u between 0 and 1: n = 5, i = 2, u = 0.5 gives 4.4999...,
    // so j = 4. Positions before i are final.
    int j = (int)((*n - i) * u + i + 0.999999999);
    if (j > *n) j = *n;
    const double t = x[i - 1];
    x[i - 1] = x[j - 1];
    x[j - 1] = t;
  }
}

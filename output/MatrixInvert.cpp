// Crout LU decomposition with implicit partial pivoting and substitution
// against the identity. Row i of the working copy is the set of elements
// i, i + n, i + 2n, ...; loops below count from 0.
#include "output/MatrixInvert.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kTiny = 1e-20;

class LU {
 public:
  LU(int n, const double* a) : n_(n), m_(a, a + static_cast<size_t>(n) * n) {}
  double& operator()(int i, int j) { return m_[i + static_cast<size_t>(j) * n_]; }

 private:
  int n_;
  std::vector<double> m_;
};

// Reciprocal of each row's largest absolute element; false for a row of
// exact zeros. A not-a-number element never becomes the largest.
bool RowScales(int n, LU& lu, std::vector<double>& scale) {
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) {
      const double v = std::fabs(lu(i, j));
      if (v > big) big = v;
    }
    if (big == 0.0) return false;
    scale[i] = 1.0 / big;
  }
  return true;
}

// Decomposes lu in place; pivot[j] is the row exchanged with row j. Returns
// the sign of the row interchanges.
double Decompose(int n, LU& lu, std::vector<double>& scale,
                 std::vector<int>& pivot) {
  double sign = 1.0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = lu(i, j);
      for (int k = 0; k < i; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
    }
    double big = 0.0;
    int imax = n - 1;
    for (int i = j; i < n; ++i) {
      double sum = lu(i, j);
      for (int k = 0; k < j; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
      const double candidate = scale[i] * std::fabs(sum);
      if (candidate >= big) {  // ties go to the later row
        big = candidate;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 0; k < n; ++k) {
        const double t = lu(imax, k);
        lu(imax, k) = lu(j, k);
        lu(j, k) = t;
      }
      sign = -sign;
      scale[imax] = scale[j];
    }
    pivot[j] = imax;
    if (lu(j, j) == 0.0) lu(j, j) = kTiny;
    if (j != n - 1) {
      const double d = 1.0 / lu(j, j);
      for (int i = j + 1; i < n; ++i) lu(i, j) *= d;
    }
  }
  return sign;
}

// Solves (LU) x = b in place, with the recorded interchanges.
void Substitute(int n, LU& lu, const std::vector<int>& pivot,
                std::vector<double>& b) {
  int first = -1;  // first non-zero position of the permuted right-hand side
  for (int i = 0; i < n; ++i) {
    const int p = pivot[i];
    double sum = b[p];
    b[p] = b[i];
    if (first >= 0) {
      for (int k = first; k < i; ++k) sum -= lu(i, k) * b[k];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int k = i + 1; k < n; ++k) sum -= lu(i, k) * b[k];
    b[i] = sum / lu(i, i);
  }
}

}  // namespace

void MatrixInvert(int n, const double* a, double* inverse, double& determinant,
                  int& singular) {
  if (n <= 0) {
    singular = 1;
    return;
  }
  LU lu(n, a);
  determinant = 1.0;
  singular = 0;
  std::vector<double> scale(n);
  std::vector<int> pivot(n);
  for (int i = 0; i < n; ++i) pivot[i] = i;
  if (!RowScales(n, lu, scale)) {
    singular = 1;
    return;
  }
  double d = Decompose(n, lu, scale, pivot);
  for (int j = 0; j < n; ++j) d *= lu(j, j);
  determinant = d;
  std::vector<double> b(n);
  for (int c = 0; c < n; ++c) {
    for (int i = 0; i < n; ++i) b[i] = i == c ? 1.0 : 0.0;
    Substitute(n, lu, pivot, b);
    for (int i = 0; i < n; ++i) inverse[i + static_cast<size_t>(c) * n] = b[i];
  }
}

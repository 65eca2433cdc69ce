#pragma once
// Solving A X = B for a small square A whose order is fixed at compile time,
// by exactly the operations of the reference LAPACK dgesv, in the same order:
// the recursive LU factorisation dgetrf2 (partial pivoting, the column below
// a pivot scaled by the pivot's reciprocal, the trailing block updated
// through dtrsm and dgemm), then dgetrs (row interchanges, the unit lower and
// the upper triangular solve). The result is the library's to the last bit,
// signs of zeros included (the triangular solves skip a zero right-hand
// entry as the library does), without the library's call and dispatch
// overhead, which dominates for orders below about ten. Storage is
// column-major with leading dimension LD; pivots are 1-based as LAPACK's.
#include <cfloat>
#include <cmath>
#include <utility>

namespace small_lu {

// dlaswp: the row interchanges k1 .. k2 (1-based) of ipiv, in order, applied
// to `cols` columns of a.
template <int LD, int COLS, int K1, int K2>
inline void Laswp(double* a, const int* ipiv) {
#pragma GCC unroll 10
  for (int i = K1; i <= K2; ++i) {
    const int ip = ipiv[i - 1];
    if (ip == i) continue;
#pragma GCC unroll 10
    for (int k = 0; k < COLS; ++k) std::swap(a[i - 1 + k * LD], a[ip - 1 + k * LD]);
  }
}

// dtrsm('L', 'L', 'N', 'U'): B := L^-1 B with L unit lower triangular (m x m),
// B m x n.
template <int LD, int M, int N>
inline void TrsmLowerUnit(const double* l, double* b) {
#pragma GCC unroll 10
  for (int j = 0; j < N; ++j) {
    double* bj = b + j * LD;
#pragma GCC unroll 10
    for (int k = 0; k < M; ++k) {
      if (bj[k] == 0.0) continue;
#pragma GCC unroll 10
      for (int i = k + 1; i < M; ++i) bj[i] = bj[i] - bj[k] * l[i + k * LD];
    }
  }
}

// dtrsm('L', 'U', 'N', 'N'): B := U^-1 B with U upper triangular (m x m).
template <int LD, int M, int N>
inline void TrsmUpper(const double* u, double* b) {
#pragma GCC unroll 10
  for (int j = 0; j < N; ++j) {
    double* bj = b + j * LD;
#pragma GCC unroll 10
    for (int k = M - 1; k >= 0; --k) {
      if (bj[k] == 0.0) continue;
      bj[k] = bj[k] / u[k + k * LD];
#pragma GCC unroll 10
      for (int i = 0; i < k; ++i) bj[i] = bj[i] - bj[k] * u[i + k * LD];
    }
  }
}

// dgemm('N', 'N') with alpha -1 and beta 1: C := C - A B, A m x k, B k x n;
// each C(i,j) takes its k products in order, as C + (-B(l,j)) * A(i,l).
template <int LD, int M, int N, int K>
inline void GemmMinus(const double* a, const double* b, double* c) {
#pragma GCC unroll 10
  for (int j = 0; j < N; ++j) {
#pragma GCC unroll 10
    for (int l = 0; l < K; ++l) {
      const double temp = -b[l + j * LD];
#pragma GCC unroll 10
      for (int i = 0; i < M; ++i) c[i + j * LD] = c[i + j * LD] + temp * a[i + l * LD];
    }
  }
}

// dgetrf2 of an M x N block (M >= N) at a; info is the first zero pivot
// (1-based within the block), 0 when there is none.
template <int LD, int M, int N>
[[gnu::always_inline]] inline void Getrf2(double* a, int* ipiv, int& info) {
  info = 0;
  if constexpr (M == 1) {
    ipiv[0] = 1;
    if (a[0] == 0.0) info = 1;
  } else if constexpr (N == 1) {
    // idamax: the first entry of largest magnitude.
    int p = 0;
    double amax = std::fabs(a[0]);
#pragma GCC unroll 10
    for (int i = 1; i < M; ++i) {
      if (std::fabs(a[i]) > amax) {
        p = i;
        amax = std::fabs(a[i]);
      }
    }
    ipiv[0] = p + 1;
    if (a[p] != 0.0) {
      if (p != 0) std::swap(a[0], a[p]);
      if (std::fabs(a[0]) >= DBL_MIN) {
        const double r = 1.0 / a[0];
        for (int i = 1; i < M; ++i) a[i] = r * a[i];
      } else {
        for (int i = 1; i < M; ++i) a[i] = a[i] / a[0];
      }
    } else {
      info = 1;
    }
  } else {
    constexpr int mn = M < N ? M : N;
    constexpr int n1 = mn / 2;
    constexpr int n2 = N - n1;
    int iinfo = 0;
    Getrf2<LD, M, n1>(a, ipiv, iinfo);
    if (info == 0 && iinfo > 0) info = iinfo;
    Laswp<LD, n2, 1, n1>(a + n1 * LD, ipiv);
    TrsmLowerUnit<LD, n1, n2>(a, a + n1 * LD);
    GemmMinus<LD, M - n1, n2, n1>(a + n1, a + n1 * LD, a + n1 + n1 * LD);
    Getrf2<LD, M - n1, n2>(a + n1 + n1 * LD, ipiv + n1, iinfo);
    if (info == 0 && iinfo > 0) info = iinfo + n1;
    for (int i = n1; i < mn; ++i) ipiv[i] += n1;
    Laswp<LD, n1, n1 + 1, mn>(a, ipiv);
  }
}

// dgesv with N right-hand sides for an N x N system: A is overwritten by its
// factors, B by the solution. Returns the LAPACK info (0, or the first zero
// pivot, in which case B is left as it was).
template <int N>
inline int Gesv(double* a, int* ipiv, double* b) {
  int info = 0;
  Getrf2<N, N, N>(a, ipiv, info);
  if (info != 0) return info;
  Laswp<N, N, 1, N>(b, ipiv);
  TrsmLowerUnit<N, N, N>(a, b);
  TrsmUpper<N, N, N>(a, b);
  return 0;
}

}  // namespace small_lu

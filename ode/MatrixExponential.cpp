#include "ode/MatrixExponential.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ode/SmallLu.h"

extern "C" {
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
}

namespace {

// Orders up to this one run with the order fixed at compile time: the same
// operations in the same order as the general code (the same result to the
// last bit), without loops of unknown length and library calls, whose
// overhead dominates for small systems.
constexpr int kFixedOrderMax = 10;

// C = alpha * (A * B) for square matrices of order n (N when N > 0). Each
// C(i,j) adds its products in the order k = 1, 2, ... to 0 and is multiplied
// by alpha after the sum. A fixed order keeps a column of C in registers
// (all leading dimensions are N there).
template <int N>
inline void SquareProduct(int n, const double* a, long lda, const double* b, long ldb,
                          double* c, long ldc, double alpha) {
  if constexpr (N > 0) {
    for (int j = 0; j < N; ++j) {
      double s[N];
#pragma GCC unroll 10
      for (int i = 0; i < N; ++i) s[i] = 0.0;
#pragma GCC unroll 10
      for (int k = 0; k < N; ++k) {
        const double bkj = b[k + j * N];
#pragma GCC unroll 10
        for (int i = 0; i < N; ++i) s[i] += a[i + k * N] * bkj;
      }
#pragma GCC unroll 10
      for (int i = 0; i < N; ++i) c[i + j * N] = s[i] * alpha;
    }
  } else {
    // Column by column, k outermost within a column: A is walked down
    // columns.
    for (int j = 0; j < n; ++j) {
      double* cj = c + j * ldc;
      for (int i = 0; i < n; ++i) cj[i] = 0.0;
      for (int k = 0; k < n; ++k) {
        const double bkj = b[k + j * ldb];
        const double* ak = a + k * lda;
        for (int i = 0; i < n; ++i) cj[i] += ak[i] * bkj;
      }
      for (int i = 0; i < n; ++i) cj[i] *= alpha;
    }
  }
}

// Adds `value` to the diagonal of the m x m block starting at wsp[block].
template <int N>
inline void AddToDiagonal(double* wsp, int block, int m, double value) {
  if constexpr (N > 0) m = N;
  for (int j = 0; j < m; ++j) wsp[block + j * (m + 1)] += value;
}

// t / 2^ns, exactly: a product with a power of two rounds as ldexp does.
inline double ScaleDown(double t, int ns) {
  if (ns > 1022) return std::ldexp(t, -ns);
  const uint64_t bits = static_cast<uint64_t>(1023 - ns) << 52;
  double power;
  std::memcpy(&power, &bits, sizeof power);
  return t * power;
}

// trunc(log(x) / 0.6931471805599453) for a finite x > 0, with the correctly
// rounded log. Where the mantissa of x is not within 2^-29 of a power of two,
// log2(x) lies more than 1e-9 from an integer, far beyond the rounding of the
// quotient (a few units of 1e-16 relative), so the integer follows from the
// exponent of x alone: e for x >= 1, e + 1 (toward zero) below 1.
inline int TruncatedLog2(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  const uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t margin = uint64_t{1} << 23;
  if (biased != 0 && mantissa > margin && mantissa < (uint64_t{1} << 52) - margin) {
    const int e = biased - 1023;
    return e >= 0 ? e : e + 1;
  }
  return static_cast<int>(std::log(x) / 0.6931471805599453);
}

// The Pade coefficients c(0) .. c(deg) into c. The system's degree 6 is
// computed once (by the same expression, so to the same bits).
void PadeCoefficients(int deg, double* c) {
  auto compute = [](int d, double* out) {
    out[0] = 1.0;
    for (int q = 1; q <= d; ++q) {
      out[q] = (out[q - 1] * static_cast<double>(d + 1 - q)) /
               static_cast<double>(q * (2 * d + 1 - q));
    }
  };
  constexpr int kUsual = 6;
  static double usual[kUsual + 1];
  static bool ready = false;
  if (deg != kUsual) return compute(deg, c);
  if (!ready) {
    compute(kUsual, usual);
    ready = true;
  }
  std::memcpy(c, usual, sizeof usual);
}

// The LAPACK and BLAS steps: the general order calls the libraries, a fixed
// order runs the same operations inline (small_lu replicates dgesv; daxpy
// and dscal are y + alpha * x and alpha * x entry by entry).
template <int N>
int SolveInPlace(int n, double* q, int* ipiv, double* p) {
  if constexpr (N > 0) {
    return small_lu::Gesv<N>(q, ipiv, p);
  } else {
    int info = 0;
    dgesv_(&n, &n, q, &n, ipiv, p, &n, &info);
    return info;
  }
}
template <int N>
void Axpy(int mm, double alpha, const double* x, double* y) {
  if constexpr (N > 0) {
    for (int i = 0; i < mm; ++i) y[i] = y[i] + alpha * x[i];
  } else {
    const int one = 1;
    daxpy_(&mm, &alpha, x, &one, y, &one);
  }
}
template <int N>
void Scal(int mm, double alpha, double* x) {
  if constexpr (N > 0) {
    for (int i = 0; i < mm; ++i) x[i] = alpha * x[i];
  } else {
    const int one = 1;
    dscal_(&mm, &alpha, x, &one);
  }
}

// Steps 2 to 10 of dgpadm for order n (N when N > 0); the arguments have
// been checked.
template <int N>
void PadeExponential(int deg, int n, double t, const double* hArg, int ldhArg, double* wsp,
                     int* ipiv, int* iexph, int* ns, int* iflag) {
  if constexpr (N > 0) n = N;
  const int mm = n * n;
  // A fixed order works on a contiguous copy of H (a copy is exact).
  double hCopy[N > 0 ? N * N : 1];
  const double* h = hArg;
  long ldh = ldhArg;
  if constexpr (N > 0) {
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < N; ++i) hCopy[i + j * N] = hArg[i + static_cast<long>(j) * ldhArg];
    h = hCopy;
    ldh = N;
  }

  // 0-based block positions within wsp: coefficients, H2, then the three
  // rotating blocks P, Q and a free one.
  const int icoef = 0, ih2 = icoef + deg + 1;
  int ip = ih2 + mm, iq = ip + mm, ifree = iq + mm;

  // Infinity norm of t*H: row sums of |H| accumulated column by column.
  for (int i = 0; i < n; ++i) wsp[i] = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) wsp[i] += std::fabs(h[i + j * ldh]);
  // A NaN or infinite entry (or t) leaves no number of squarings to choose;
  // a NaN row sum must not be passed over by the maximum.
  bool finite = std::isfinite(t);
  double hnorm = 0.0;
  for (int i = 0; i < n; ++i) {
    finite = finite && std::isfinite(wsp[i]);
    if (wsp[i] > hnorm) hnorm = wsp[i];  // the maximum; a NaN fails `finite`
  }
  hnorm = std::fabs(t * hnorm);
  if (finite && hnorm == 0.0) {
    *iflag = -1;
    return;
  }
  if (!finite || !std::isfinite(hnorm)) {
    *iflag = -3;
    return;
  }
  // The general code takes the logarithm, as the published routine does.
  const int k = N > 0 ? TruncatedLog2(hnorm)
                      : static_cast<int>(std::log(hnorm) / 0.6931471805599453);
  const int squarings = k + 2 > 0 ? k + 2 : 0;
  *ns = squarings;
  const double scale = ScaleDown(t, squarings);
  const double scale2 = scale * scale;

  PadeCoefficients(deg, wsp + icoef);

  SquareProduct<N>(n, h, ldh, h, ldh, wsp + ih2, n, scale2);

  for (int i = 0; i < mm; ++i) {
    wsp[ip + i] = 0.0;
    wsp[iq + i] = 0.0;
  }
  AddToDiagonal<N>(wsp, ip, n, wsp[icoef + deg - 1]);
  AddToDiagonal<N>(wsp, iq, n, wsp[icoef + deg]);

  // Horner's rule in H2, alternately on the denominator and the numerator.
  bool odd = true;  // the next update goes to Q
  for (int q = deg - 1; q > 0; --q) {
    const int used = odd ? iq : ip;
    SquareProduct<N>(n, wsp + used, n, wsp + ih2, n, wsp + ifree, n, 1.0);
    AddToDiagonal<N>(wsp, ifree, n, wsp[icoef + q - 1]);
    if (odd)
      iq = ifree;
    else
      ip = ifree;
    ifree = used;
    odd = !odd;
  }

  // The polynomial not updated last holds the odd powers: multiply it by
  // scale*H, then solve (Q - P) X = P; 2X + I is +-exp(scale*H).
  int& oddPart = odd ? iq : ip;
  SquareProduct<N>(n, wsp + oddPart, n, h, ldh, wsp + ifree, n, scale);
  const int old = oddPart;
  oddPart = ifree;
  ifree = old;
  Axpy<N>(mm, -1.0, wsp + ip, wsp + iq);
  const int info = SolveInPlace<N>(n, wsp + iq, ipiv, wsp + ip);
  if (info != 0) {
    *iflag = info;
    return;
  }
  Scal<N>(mm, 2.0, wsp + ip);
  AddToDiagonal<N>(wsp, ip, n, 1.0);

  int put = ip;
  if (squarings == 0 && odd) {
    Scal<N>(mm, -1.0, wsp + ip);
  } else {
    // exp(t*H) = exp(scale*H)^(2^ns), alternating between the P and Q blocks.
    bool fromP = true;
    for (int s = 0; s < squarings; ++s) {
      const int get = fromP ? ip : iq;
      put = fromP ? iq : ip;
      SquareProduct<N>(n, wsp + get, n, wsp + get, n, wsp + put, n, 1.0);
      fromP = !fromP;
    }
  }
  *iexph = put + 1;
}

template <int N>
void PadeFixedOrder(int n, int deg, double t, const double* h, int ldh, double* wsp,
                    int* ipiv, int* iexph, int* ns, int* iflag) {
  if constexpr (N > kFixedOrderMax) {
    PadeExponential<0>(deg, n, t, h, ldh, wsp, ipiv, iexph, ns, iflag);
  } else if (n == N) {
    PadeExponential<N>(deg, n, t, h, ldh, wsp, ipiv, iexph, ns, iflag);
  } else {
    PadeFixedOrder<N + 1>(n, deg, t, h, ldh, wsp, ipiv, iexph, ns, iflag);
  }
}

}  // namespace

void smmult(int* n, double* a, int* lda, double* b, int* ldb, double* c, int* ldc,
            double* alpha) {
  SquareProduct<0>(*n, a, *lda, b, *ldb, c, *ldc, *alpha);
}

namespace {

bool CheckArguments(int deg, int n, int ldh, int lwsp, int* iflag) {
  *iflag = 0;
  if (ldh < n) *iflag = -1;
  if (lwsp < 4 * n * n + deg + 1) *iflag = -2;
  return *iflag == 0;
}

}  // namespace

void dgpadm(int* ideg, int* m, double* t, double* h, int* ldh, double* wsp, int* lwsp,
            int* ipiv, int* iexph, int* ns, int* iflag) {
  if (!CheckArguments(*ideg, *m, *ldh, *lwsp, iflag)) return;
  PadeFixedOrder<1>(*m, *ideg, *t, h, *ldh, wsp, ipiv, iexph, ns, iflag);
}

void dgpadmGeneral(int* ideg, int* m, double* t, double* h, int* ldh, double* wsp, int* lwsp,
                   int* ipiv, int* iexph, int* ns, int* iflag) {
  if (!CheckArguments(*ideg, *m, *ldh, *lwsp, iflag)) return;
  PadeExponential<0>(*ideg, *m, *t, h, *ldh, wsp, ipiv, iexph, ns, iflag);
}

#include "ode/MatrixExponential.h"

#include <cmath>

extern "C" {
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
}

void smmult(int* n, double* a, int* lda, double* b, int* ldb, double* c, int* ldc,
            double* alpha) {
  const int nn = *n;
  const long la = *lda, lb = *ldb, lc = *ldc;
  // Column by column, k outermost within a column: each C(i,j) still adds
  // its products in the order k = 1, 2, ..., but A is walked down columns.
  for (int j = 0; j < nn; ++j) {
    double* cj = c + j * lc;
    for (int i = 0; i < nn; ++i) cj[i] = 0.0;
    for (int k = 0; k < nn; ++k) {
      const double bkj = b[k + j * lb];
      const double* ak = a + k * la;
      for (int i = 0; i < nn; ++i) cj[i] += ak[i] * bkj;
    }
    for (int i = 0; i < nn; ++i) cj[i] *= *alpha;
  }
}

namespace {

// Adds `value` to the diagonal of the m x m block starting at wsp[block].
void AddToDiagonal(double* wsp, int block, int m, double value) {
  for (int j = 0; j < m; ++j) wsp[block + j * (m + 1)] += value;
}

}  // namespace

void dgpadm(int* ideg, int* m, double* t, double* h, int* ldh, double* wsp, int* lwsp,
            int* ipiv, int* iexph, int* ns, int* iflag) {
  const int deg = *ideg, n = *m, mm = n * n, ld = *ldh;
  *iflag = 0;
  if (ld < n) *iflag = -1;
  if (*lwsp < 4 * mm + deg + 1) *iflag = -2;
  if (*iflag != 0) return;

  // 0-based block positions within wsp: coefficients, H2, then the three
  // rotating blocks P, Q and a free one.
  const int icoef = 0, ih2 = icoef + deg + 1;
  int ip = ih2 + mm, iq = ip + mm, ifree = iq + mm;

  // Infinity norm of t*H: row sums of |H| accumulated column by column.
  for (int i = 0; i < n; ++i) wsp[i] = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) wsp[i] += std::fabs(h[i + j * ld]);
  // A NaN or infinite entry (or t) leaves no number of squarings to choose;
  // a NaN row sum must not be passed over by the maximum.
  bool finite = std::isfinite(*t);
  double hnorm = 0.0;
  for (int i = 0; i < n; ++i) {
    finite = finite && std::isfinite(wsp[i]);
    hnorm = std::fmax(hnorm, wsp[i]);
  }
  hnorm = std::fabs(*t * hnorm);
  if (finite && hnorm == 0.0) {
    *iflag = -1;
    return;
  }
  if (!finite || !std::isfinite(hnorm)) {
    *iflag = -3;
    return;
  }
  const int k = static_cast<int>(std::log(hnorm) / 0.6931471805599453);
  const int squarings = k + 2 > 0 ? k + 2 : 0;
  *ns = squarings;
  double scale = std::ldexp(*t, -squarings);
  double scale2 = scale * scale;

  // Pade coefficients c(0) .. c(deg).
  wsp[icoef] = 1.0;
  for (int q = 1; q <= deg; ++q) {
    wsp[icoef + q] = (wsp[icoef + q - 1] * static_cast<double>(deg + 1 - q)) /
                     static_cast<double>(q * (2 * deg + 1 - q));
  }

  int nn = n, one = 1;
  double unit = 1.0;
  smmult(&nn, h, ldh, h, ldh, wsp + ih2, &nn, &scale2);

  for (int i = 0; i < mm; ++i) {
    wsp[ip + i] = 0.0;
    wsp[iq + i] = 0.0;
  }
  AddToDiagonal(wsp, ip, n, wsp[icoef + deg - 1]);
  AddToDiagonal(wsp, iq, n, wsp[icoef + deg]);

  // Horner's rule in H2, alternately on the denominator and the numerator.
  bool odd = true;  // the next update goes to Q
  for (int q = deg - 1; q > 0; --q) {
    const int used = odd ? iq : ip;
    smmult(&nn, wsp + used, &nn, wsp + ih2, &nn, wsp + ifree, &nn, &unit);
    AddToDiagonal(wsp, ifree, n, wsp[icoef + q - 1]);
    if (odd)
      iq = ifree;
    else
      ip = ifree;
    ifree = used;
    odd = !odd;
  }

  // The polynomial not updated last holds the odd powers: multiply it by
  // scale*H, then solve (Q - P) X = P; 2X + I is +-exp(scale*H).
  if (odd) {
    smmult(&nn, wsp + iq, &nn, h, ldh, wsp + ifree, &nn, &scale);
    const int old = iq;
    iq = ifree;
    ifree = old;
  } else {
    smmult(&nn, wsp + ip, &nn, h, ldh, wsp + ifree, &nn, &scale);
    const int old = ip;
    ip = ifree;
    ifree = old;
  }
  double minusOne = -1.0, two = 2.0;
  daxpy_(&mm, &minusOne, wsp + ip, &one, wsp + iq, &one);
  int info = 0;
  dgesv_(&nn, &nn, wsp + iq, &nn, ipiv, wsp + ip, &nn, &info);
  if (info != 0) {
    *iflag = info;
    return;
  }
  dscal_(&mm, &two, wsp + ip, &one);
  AddToDiagonal(wsp, ip, n, 1.0);

  int put = ip;
  if (squarings == 0 && odd) {
    dscal_(&mm, &minusOne, wsp + ip, &one);
  } else {
    // exp(t*H) = exp(scale*H)^(2^ns), alternating between the P and Q blocks.
    bool fromP = true;
    for (int s = 0; s < squarings; ++s) {
      const int get = fromP ? ip : iq;
      put = fromP ? iq : ip;
      smmult(&nn, wsp + get, &nn, wsp + get, &nn, wsp + put, &nn, &unit);
      fromP = !fromP;
    }
  }
  *iexph = put + 1;
}

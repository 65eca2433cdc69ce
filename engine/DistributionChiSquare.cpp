// The chi-square distribution and its inverses (cdfchi), with the gamma and
// chi-square distribution functions beneath it.
#include <cmath>

#include "engine/DistributionFunctions.h"

namespace dcdflib {

void cumgam(double* x, double* a, double* cum, double* ccum) {
  if (*x <= 0.0) {
    *cum = 0.0;
    *ccum = 1.0;
    return;
  }
  int ind = 0;
  gratio(a, x, cum, ccum, &ind);
}

void cumchi(double* x, double* df, double* cum, double* ccum) {
  double a = *df * 0.5, xx = *x * 0.5;
  cumgam(&xx, &a, cum, ccum);
}

namespace {

const double kTol = 1.0e-8;
const double kAtol = 1.0e-50;
const double kZero = 1.0e-300;
const double kInf = 1.0e300;

// Searches for the unknown (x when which = 2, df when which = 3) with
// P(x, df) - p (p <= q) or Q(x, df) - q as the target.
void SearchUnknown(int which, double* p, double* q, double* x, double* df, int* status,
                   double* bound) {
  const bool qporq = *p <= *q;
  const double porq = qporq ? *p : *q;
  double* unknown = which == 2 ? x : df;
  double small = which == 2 ? 0.0 : kZero, big = kInf, step = 0.5, mult = 5.0;
  double atol = kAtol, tol = kTol;
  dstinv(&small, &big, &step, &step, &mult, &atol, &tol);
  *unknown = 5.0;
  *status = 0;
  double fx = 0.0;
  bool qleft = false, qhi = false;
  dinvr(status, unknown, &fx, &qleft, &qhi);
  while (*status == 1) {
    double cum = 0.0, ccum = 0.0;
    cumchi(x, df, &cum, &ccum);
    fx = qporq ? cum - *p : ccum - *q;
    if (fx + porq > 1.5) {
      // Only the error value 2 of the incomplete gamma ratio gets here.
      *status = 10;
      return;
    }
    dinvr(status, unknown, &fx, &qleft, &qhi);
  }
  if (*status == -1) {
    if (qleft) {
      *status = 1;
      *bound = small;
    } else {
      *status = 2;
      *bound = kInf;
    }
  }
}

}  // namespace

void cdfchi(int* which, double* p, double* q, double* x, double* df, int* status,
            double* bound) {
  if (*which < 1 || *which > 3) {
    *bound = *which < 1 ? 1.0 : 3.0;
    *status = -1;
    return;
  }
  if (*which != 1) {
    if (*p < 0.0 || *p > 1.0) {
      *bound = *p < 0.0 ? 0.0 : 1.0;
      *status = -2;
      return;
    }
    if (*q <= 0.0 || *q > 1.0) {
      *bound = *q <= 0.0 ? 0.0 : 1.0;
      *status = -3;
      return;
    }
  }
  if (*which != 2 && *x < 0.0) {
    *bound = 0.0;
    *status = -4;
    return;
  }
  if (*which != 3 && *df <= 0.0) {
    *bound = 0.0;
    *status = -5;
    return;
  }
  if (*which != 1) {
    const double pq = *p + *q;
    int k1 = 1;
    if (std::fabs(pq - 0.5 - 0.5) > 3.0 * spmpar(&k1)) {
      *bound = pq < 0.0 ? 0.0 : 1.0;
      *status = 3;
      return;
    }
  }
  if (*which == 1) {
    *status = 0;
    cumchi(x, df, p, q);
    // The incomplete gamma ratio reports its failure as P = 2: pass it on
    // rather than return that as a probability.
    if (*p > 1.5) *status = 10;
    return;
  }
  SearchUnknown(*which, p, q, x, df, status, bound);
}

}  // namespace dcdflib

/*
 * Supplies the numerical helpers around the LSODA step: coefficient tables, error weights, a norm,
 * interpolation and the corrector's linear solve. dcfode fills the tables from which the step
 * loads one column per order. dintdy and dsolsy take step size, order and iteration method from
 * the shared dls001, so dintdy needs a completed step and dsolsy a matrix already prepared in wm.
 * Errors return through iflag or, for the linear solve, through iersl in the shared state.
 */
#include "ode/OdepackCommon.h"

#include <cmath>

#include "ode/FortranFormat.h"
#include "ode/Linpack.h"
#include "ode/MessageUnit.h"

Dls001 dls001 = {};

void dcfode(int* meth, double* elco, double* tesco) {
  auto ELCO = [elco](int i, int q) -> double& { return elco[(i - 1) + 13 * (q - 1)]; };
  auto TESCO = [tesco](int k, int q) -> double& { return tesco[(k - 1) + 3 * (q - 1)]; };
  double PC[14];  // 1-based: PC[1..13]

  if (*meth == 1) {
    // Adams: p(x) = (x+1)(x+2)...(x+q-1), one factor multiplied in per order.
    ELCO(1, 1) = 1.0;
    ELCO(2, 1) = 1.0;
    // Each pass below writes TESCO for its own order and both neighbours, so the entries no pass
    // reaches are set here.
    TESCO(1, 1) = 0.0;
    TESCO(2, 1) = 2.0;
    TESCO(1, 2) = 1.0;
    TESCO(3, 12) = 0.0;
    PC[1] = 1.0;
    double rqfac = 1.0;
    for (int nq = 2; nq <= 12; ++nq) {
      const double rq1fac = rqfac;
      rqfac = rqfac / nq;
      const int nqm1 = nq - 1;
      const double fnqm1 = nqm1;
      const int nqp1 = nq + 1;
      PC[nq] = 0.0;
      // Runs downward because PC[i] needs the old PC[i - 1]; an upward loop would read values
      // already updated.
      for (int ib = 1; ib <= nqm1; ++ib) {
        const int i = nqp1 - ib;
        PC[i] = PC[i - 1] + fnqm1 * PC[i];
      }
      PC[1] = fnqm1 * PC[1];
      // Integrals of p(x) and x*p(x) over (-1, 0).
      double pint = PC[1];
      double xpin = PC[1] / 2.0;
      double tsign = 1.0;
      for (int i = 2; i <= nq; ++i) {
        tsign = -tsign;
        pint += tsign * PC[i] / i;
        xpin += tsign * PC[i] / (i + 1);
      }
      ELCO(1, nq) = pint * rq1fac;
      ELCO(2, nq) = 1.0;
      for (int i = 2; i <= nq; ++i) ELCO(i + 1, nq) = rq1fac * PC[i] / i;
      // At order 2, p(x) = x + 1 gives xpin = 1/2 - 1/3 = 1/6 and rqfac = 1/2, so TESCO(2, 2) =
      // 12.
      const double agamq = rqfac * xpin;
      const double ragq = 1.0 / agamq;
      TESCO(2, nq) = ragq;
      if (nq < 12) TESCO(1, nqp1) = ragq * rqfac / nqp1;
      TESCO(3, nqm1) = ragq;
    }
    return;
  }
  // BDF: p(x) = (x+1)(x+2)...(x+q).
  PC[1] = 1.0;
  double rq1fac = 1.0;
  for (int nq = 1; nq <= 5; ++nq) {
    const double fnq = nq;
    const int nqp1 = nq + 1;
    PC[nqp1] = 0.0;
    for (int ib = 1; ib <= nq; ++ib) {
      const int i = nq + 2 - ib;
      PC[i] = PC[i - 1] + fnq * PC[i];
    }
    PC[1] = fnq * PC[1];
    // Dividing by PC[2] scales the second coefficient to 1. At order 2, p(x) = 2 + 3x + x^2 gives
    // 2/3, 1, 1/3. Columns above order 5 keep their previous contents.
    for (int i = 1; i <= nqp1; ++i) ELCO(i, nq) = PC[i] / PC[2];
    ELCO(2, nq) = 1.0;
    TESCO(1, nq) = rq1fac;
    TESCO(2, nq) = nqp1 / ELCO(1, nq);
    TESCO(3, nq) = (nq + 2) / ELCO(1, nq);
    rq1fac = rq1fac / fnq;
  }
}

void dewset(int* n, int* itol, double* rtol, double* atol, double* ycur, double* ewt) {
  const bool rtolArray = *itol == 3 || *itol == 4;
  const bool atolArray = *itol == 2 || *itol == 4;
  for (int i = 0; i < *n; ++i) {
    const double r = rtolArray ? rtol[i] : rtol[0];
    const double a = atolArray ? atol[i] : atol[0];
    // This is a tolerance, not its reciprocal, and it is 0 when both terms vanish.
    ewt[i] = r * std::fabs(ycur[i]) + a;
  }
}

double dvnorm(int* n, double* v, double* w) {
  double sum = 0.0;
  for (int i = 0; i < *n; ++i) {
    // The weights multiply, so a tolerance must be inverted before it is passed as w.
    const double p = v[i] * w[i];
    sum += p * p;
  }
  return std::sqrt(sum / *n);
}

void dintdy(double* t, int* k, double* yh, int* nyh, double* dky, int* iflag) {
  using fortfmt::Record;
  Dls001& c = dls001;
  *iflag = 0;
  const int K = *k;
  if (K < 0 || K > c.nq) {
    odemsg::WriteLine(Record().Text("DINTDY ERROR: K = ").Int(K).Text(" is illegal.").Str());
    *iflag = -1;
    return;
  }
  const double tp =
      c.tn - c.hu - 100.0 * c.uround * std::copysign(std::fabs(c.tn) + std::fabs(c.hu), c.hu);
  // The product is positive only when T lies outside both ends on the same side, so the test works
  // for either direction of integration. tp reaches slightly past the old time to absorb roundoff.
  if ((*t - tp) * (*t - c.tn) > 0.0) {
    odemsg::WriteLine(Record().Text("DINTDY ERROR:").Str());
    odemsg::WriteLine(Record().Text(" T = ").Real(*t).Text(" is illegal.").Str());
    odemsg::WriteLine(Record()
                          .Text(" T is not in interval (TCUR - HU) = ")
                          .Real(tp)
                          .Text(" to TCUR = ")
                          .Real(c.tn)
                          .Str());
    *iflag = -2;
    return;
  }
  const int ld = *nyh;
  auto YH = [yh, ld](int i, int j) { return yh[(i - 1) + static_cast<long>(j - 1) * ld]; };
  const double s = (*t - c.tn) / c.h;
  // Horner's rule from the highest column down; C = j!/(j-K)!.
  auto factor = [K](int j) {
    // For K = 2 and j = 4 this is 3 * 4 = 12; for K = 0 the loop is empty and leaves 1.
    int ic = 1;
    for (int jj = j - K + 1; jj <= j; ++jj) ic *= jj;
    return static_cast<double>(ic);
  };
  const int l = c.nq + 1;
  double cf = factor(c.nq);
  // All nyh rows are written, not just the n active ones, so dky needs room for nyh values.
  for (int i = 1; i <= ld; ++i) dky[i - 1] = cf * YH(i, l);
  for (int j = c.nq - 1; j >= K; --j) {
    cf = factor(j);
    for (int i = 1; i <= ld; ++i) dky[i - 1] = cf * YH(i, j + 1) + s * dky[i - 1];
  }
  if (K == 0) return;
  // The history columns carry powers of the current h; the K-th derivative must shed h^K.
  const double r = std::pow(c.h, static_cast<double>(-K));
  for (int i = 0; i < ld; ++i) dky[i] = r * dky[i];
}

void dsolsy(double* wm, int* iwm, double* x, double* tem) {
  (void)tem;
  Dls001& c = dls001;
  c.iersl = 0;
  int n = c.n;
  switch (c.miter) {
    case 1:
    case 2: {
      int job = 0;
      dgesl(wm + 2, &n, &n, iwm + 20, x, &job);
      return;
    }
    case 3: {
      const double phl0 = wm[1];
      const double hl0 = c.h * c.el0;
      wm[1] = hl0;
      if (hl0 != phl0) {
        const double r = hl0 / phl0;
        for (int i = 0; i < n; ++i) {
          // The stored inverse belongs to the old h*el0 and is rescaled without a new Jacobian.
          // With wm = 0.5 and r = 0.5, di = 1 - 0.5 * (1 - 2) = 1.5.
          const double di = 1.0 - r * (1.0 - 1.0 / wm[i + 2]);
          if (di == 0.0) {
            c.iersl = 1;
            return;
          }
          wm[i + 2] = 1.0 / di;
        }
      }
      for (int i = 0; i < n; ++i) x[i] = wm[i + 2] * x[i];
      return;
    }
    case 4:
    case 5: {
      int ml = iwm[0], mu = iwm[1];
      // The factored band needs ml extra rows for fill-in from pivoting.
      int meband = 2 * ml + mu + 1;
      int job = 0;
      dgbsl(wm + 2, &meband, &n, &ml, &mu, iwm + 20, x, &job);
      return;
    }
    default:
      return;
  }
}

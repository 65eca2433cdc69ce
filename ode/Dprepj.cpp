// The iteration matrix P = I - H*EL0*J of the LSODE chord corrector.
#include <algorithm>
#include <cmath>

#include "ode/Dstode.h"
#include "ode/Linpack.h"

namespace {

// The increment scale of the difference quotients: R0 = 1000*|H|*UROUND*N
// times the weighted norm of the derivative, or 1 when that is 0.
double DifferenceScale(Dls001& c, int n, double* savf, double* ewt) {
  const double fac = dvnorm(&n, savf, ewt);
  const double r0 = 1000.0 * std::fabs(c.h) * c.uround * n * fac;
  return r0 == 0.0 ? 1.0 : r0;
}

// Adds 1 on the diagonal of the full matrix from WM(3) and factorises it.
void FactoriseFull(Dls001& c, int n, double* wm, int* iwm) {
  // Storage is by columns, so diagonal entries lie n + 1 apart: for n = 3 they are wm[2], wm[6]
  // and wm[10].
  for (int i = 0; i < n; ++i) wm[2 + i * (n + 1)] += 1.0;
  int lda = n, nn = n, ier = 0;
  dgefa(wm + 2, &lda, &nn, iwm + 20, &ier);
  if (ier != 0) c.ierpj = 1;
}

// Works on LINPACK band storage, where the top ml rows of each column are kept for fill-in from
// pivoting and the diagonal comes mu rows further down. With ml = mu = 1 a column takes 4 entries
// and the diagonal sits at wm[4], wm[8] and so on.
void FactoriseBand(Dls001& c, int n, int ml, int mu, double* wm, int* iwm) {
  const int mband = ml + mu + 1;
  int meband = mband + ml;
  for (int i = 0, ii = mband + 1; i < n; ++i, ii += meband) wm[ii] += 1.0;
  int nn = n, ier = 0;
  dgbfa(wm + 2, &meband, &nn, &ml, &mu, iwm + 20, &ier);
  if (ier != 0) c.ierpj = 1;
}

}  // namespace

// On entry savf must hold f at the given y, because the differences are taken against it. dstode
// passes its acor array as the scratch vector ftem and clears it afterwards.
void dprepj(long* neq, double* y, double* yh, int* nyh, double* ewt, double* ftem,
            double* savf, double* wm, int* iwm, OdeRhs f, OdeJac jac) {
  Dls001& c = dls001;
  const int n = c.n;
  ++c.nje;
  c.ierpj = 0;
  // Tells dstode that the matrix is fresh, so a corrector failure cuts the step instead of forming
  // it again.
  c.jcur = 1;
  const double hl0 = c.h * c.el0;
  int jn = static_cast<int>(*neq);

  switch (c.miter) {
    case 1: {
      const long lenp = static_cast<long>(n) * n;
      // Cleared first so that jac need only store the nonzero entries.
      std::fill(wm + 2, wm + 2 + lenp, 0.0);
      int ml = 0, mu = 0, nrow = n;
      jac(&jn, &c.tn, y, &ml, &mu, wm + 2, &nrow);
      const double con = -hl0;
      for (long i = 0; i < lenp; ++i) wm[2 + i] *= con;
      FactoriseFull(c, n, wm, iwm);
      return;
    }
    case 2: {
      const double r0 = DifferenceScale(c, n, savf, ewt);
      const double srur = wm[0];
      double* col = wm + 2;
      for (int j = 0; j < n; ++j, col += n) {
        const double yj = y[j];
        // The second term keeps the increment above zero when y[j] is 0.
        const double r = std::max(srur * std::fabs(yj), r0 / ewt[j]);
        y[j] += r;
        const double fac = -hl0 / r;
        f(neq, &c.tn, y, ftem);
        for (int i = 0; i < n; ++i) col[i] = (ftem[i] - savf[i]) * fac;
        y[j] = yj;
      }
      c.nfe += n;
      FactoriseFull(c, n, wm, iwm);
      return;
    }
    case 3: {
      wm[1] = hl0;
      // Moves y by a tenth of the first functional correction. It is not put back here; dstode
      // overwrites y before reading it again.
      const double r = c.el0 * 0.1;
      for (int i = 1; i <= n; ++i) {
        const double yh2 = yh[(i - 1) + *nyh];
        y[i - 1] += r * (c.h * savf[i - 1] - yh2);
      }
      f(neq, &c.tn, y, wm + 2);
      ++c.nfe;
      for (int i = 1; i <= n; ++i) {
        const double r0 = c.h * savf[i - 1] - yh[(i - 1) + *nyh];
        // With h*el0*J = -4 and r0 = 1, di = 0.1 + 0.4 = 0.5, and the value stored below is 0.1 /
        // 0.5 = 0.2 = 1 / (1 + 4), the inverse of the diagonal entry.
        const double di = 0.1 * r0 - c.h * (wm[i + 1] - savf[i - 1]);
        wm[i + 1] = 1.0;
        if (std::fabs(r0) < c.uround / ewt[i - 1]) continue;
        if (std::fabs(di) == 0.0) {
          c.ierpj = 1;
          return;
        }
        wm[i + 1] = 0.1 * r0 / di;
      }
      return;
    }
    case 4: {
      int ml = iwm[0], mu = iwm[1];
      int meband = 2 * ml + mu + 1;
      const long lenp = static_cast<long>(meband) * n;
      std::fill(wm + 2, wm + 2 + lenp, 0.0);
      // The pointer skips the ml fill-in rows.
      jac(&jn, &c.tn, y, &ml, &mu, wm + 2 + ml, &meband);
      const double con = -hl0;
      for (long i = 0; i < lenp; ++i) wm[2 + i] *= con;
      FactoriseBand(c, n, ml, mu, wm, iwm);
      return;
    }
    case 5: {
      const int ml = iwm[0], mu = iwm[1];
      const int mband = ml + mu + 1;
      const int mba = std::min(mband, n);
      const int meb1 = 2 * ml + mu;  // MEBAND - 1
      const double srur = wm[0];
      const double r0 = DifferenceScale(c, n, savf, ewt);
      // Columns mband apart share no row of the band, so one call of f serves a whole group: for n
      // = 100 and ml = mu = 1, 3 calls replace 100.
      for (int j = 1; j <= mba; ++j) {
        for (int i = j; i <= n; i += mband) {
          const double yi = y[i - 1];
          y[i - 1] = yi + std::max(srur * std::fabs(yi), r0 / ewt[i - 1]);
        }
        f(neq, &c.tn, y, ftem);
        for (int jj = j; jj <= n; jj += mband) {
          // Relies on y having equalled the first history column on entry, as it does after the
          // prediction in dstode; the same increment is then found again.
          y[jj - 1] = yh[jj - 1];
          const double yjj = y[jj - 1];
          const double r = std::max(srur * std::fabs(yjj), r0 / ewt[jj - 1]);
          const double fac = -hl0 / r;
          const int i1 = std::max(jj - mu, 1), i2 = std::min(jj + ml, n);
          const long ii = static_cast<long>(jj) * meb1 - ml + 2;  // WM(ii + i) is (i, jj)
          for (int i = i1; i <= i2; ++i) wm[ii + i - 1] = (ftem[i - 1] - savf[i - 1]) * fac;
        }
      }
      c.nfe += mba;
      FactoriseBand(c, n, ml, mu, wm, iwm);
      return;
    }
    default:
      return;
  }
}

// LSODA's norms and its iteration matrix: the weighted max norm and the
// matrix norms consistent with it, and the forming and factorising of
// P = I - H*EL0*J together with the Jacobian norm the switching test uses.
#include <algorithm>
#include <cmath>

#include "ode/Linpack.h"
#include "ode/Lsoda.h"

double dmnorm(int* n, double* v, double* w) {
  // A candidate replaces the maximum only when larger: NaNs are passed over.
  double vm = 0.0;
  for (int i = 0; i < *n; ++i) {
    const double c = std::fabs(v[i]) * w[i];
    if (c > vm) vm = c;
  }
  return vm;
}

double dfnorm(int* n, double* a, double* w) {
  const int nn = *n;
  double an = 0.0;
  for (int i = 0; i < nn; ++i) {
    double sum = 0.0;
    for (int j = 0; j < nn; ++j) sum += std::fabs(a[i + static_cast<long>(j) * nn]) / w[j];
    const double c = sum * w[i];
    if (c > an) an = c;
  }
  return an;
}

double dbnorm(int* n, double* a, int* nra, int* ml, int* mu, double* w) {
  const int nn = *n, lda = *nra;
  double an = 0.0;
  for (int i = 1; i <= nn; ++i) {
    double sum = 0.0;
    const int i1 = i + *mu + 1;
    const int jlo = std::max(i - *ml, 1), jhi = std::min(i + *mu, nn);
    for (int j = jlo; j <= jhi; ++j)
      sum += std::fabs(a[(i1 - j - 1) + static_cast<long>(j - 1) * lda]) / w[j - 1];
    const double c = sum * w[i - 1];
    if (c > an) an = c;
  }
  return an;
}

namespace {

// Scale R0 of the difference-quotient increments, from the weighted norm of
// the derivative; 1 when that is 0.
double IncrementScale(double* savf, double* ewt) {
  Dls001& s = dls001;
  const double fac = dmnorm(&s.n, savf, ewt);
  const double r0 = 1000.0 * std::fabs(s.h) * s.uround * s.n * fac;
  return r0 == 0.0 ? 1.0 : r0;
}

// J*(-HL0) into the full matrix at wm(3): from JAC (MITER 1) or by one
// difference quotient per column (MITER 2).
void FullJacobian(long* neq, double* y, double* ewt, double* ftem, double* savf, double* wm,
                  OdeRhs f, LsodaJac jac, double hl0) {
  Dls001& s = dls001;
  const int n = s.n;
  const long lenp = static_cast<long>(n) * n;
  if (s.miter == 1) {
    for (long i = 0; i < lenp; ++i) wm[i + 2] = 0.0;
    int neqi = static_cast<int>(*neq), ml = 0, mu = 0, nrow = n;
    jac(&neqi, &s.tn, y, &ml, &mu, wm + 2, &nrow);
    const double con = -hl0;
    for (long i = 0; i < lenp; ++i) wm[i + 2] *= con;
    return;
  }
  const double r0 = IncrementScale(savf, ewt);
  const double srur = wm[0];
  for (int j = 0; j < n; ++j) {
    const double yj = y[j];
    const double r = std::max(srur * std::fabs(yj), r0 / ewt[j]);
    y[j] += r;
    const double fac = -hl0 / r;
    f(neq, &s.tn, y, ftem);
    double* col = wm + 2 + static_cast<long>(j) * n;
    for (int i = 0; i < n; ++i) col[i] = (ftem[i] - savf[i]) * fac;
    y[j] = yj;
  }
  s.nfe += n;
}

// J*(-HL0) into the band matrix at wm(3) (leading dimension MEBAND, the
// band from row ML + 1): from JAC (MITER 4) or by difference quotients over
// groups of columns MBAND apart (MITER 5).
void BandJacobian(long* neq, double* y, double* yh, double* ewt, double* ftem, double* savf,
                  double* wm, int ml, int mu, OdeRhs f, LsodaJac jac, double hl0) {
  Dls001& s = dls001;
  const int n = s.n;
  const int mband = ml + mu + 1, meband = mband + ml;
  const long lenp = static_cast<long>(meband) * n;
  if (s.miter == 4) {
    for (long i = 0; i < lenp; ++i) wm[i + 2] = 0.0;
    int neqi = static_cast<int>(*neq), mlv = ml, muv = mu, nrow = meband;
    jac(&neqi, &s.tn, y, &mlv, &muv, wm + ml + 2, &nrow);
    const double con = -hl0;
    for (long i = 0; i < lenp; ++i) wm[i + 2] *= con;
    return;
  }
  const int mba = std::min(mband, n);
  const int meb1 = meband - 1;
  const double srur = wm[0];
  const double r0 = IncrementScale(savf, ewt);
  for (int j = 1; j <= mba; ++j) {
    for (int i = j; i <= n; i += mband) {
      const double yi = y[i - 1];
      y[i - 1] = yi + std::max(srur * std::fabs(yi), r0 / ewt[i - 1]);
    }
    f(neq, &s.tn, y, ftem);
    for (int jj = j; jj <= n; jj += mband) {
      y[jj - 1] = yh[jj - 1];
      const double yjj = y[jj - 1];
      const double r = std::max(srur * std::fabs(yjj), r0 / ewt[jj - 1]);
      const double fac = -hl0 / r;
      const int i1 = std::max(jj - mu, 1), i2 = std::min(jj + ml, n);
      const long ii = static_cast<long>(jj) * meb1 - ml + 2;  // wm(ii + i), 1-based
      for (int i = i1; i <= i2; ++i) wm[ii + i - 1] = (ftem[i - 1] - savf[i - 1]) * fac;
    }
  }
  s.nfe += mba;
}

}  // namespace

void dprja(long* neq, double* y, double* yh, int* nyh, double* ewt, double* ftem,
           double* savf, double* wm, int* iwm, OdeRhs f, LsodaJac jac) {
  (void)nyh;
  Dls001& s = dls001;
  if (s.miter == 3) return;  // LSODA never uses the diagonal approximation
  s.nje += 1;
  s.ierpj = 0;
  s.jcur = 1;
  const double hl0 = s.h * s.el0;
  const int n = s.n;
  int ier = 0;
  if (s.miter <= 2) {
    FullJacobian(neq, y, ewt, ftem, savf, wm, f, jac, hl0);
    // The norm of J itself, for the test of a switch back to Adams.
    dlsa01.pdnorm = dfnorm(&s.n, wm + 2, ewt) / std::fabs(hl0);
    for (int i = 0; i < n; ++i) wm[2 + static_cast<long>(i) * (n + 1)] += 1.0;
    int lda = n, nn = n;
    dgefa(wm + 2, &lda, &nn, iwm + 20, &ier);
  } else {
    int ml = iwm[0], mu = iwm[1];
    const int mband = ml + mu + 1;
    int meband = mband + ml;
    BandJacobian(neq, y, yh, ewt, ftem, savf, wm, ml, mu, f, jac, hl0);
    dlsa01.pdnorm = dbnorm(&s.n, wm + ml + 2, &meband, &ml, &mu, ewt) / std::fabs(hl0);
    for (long i = 0, ii = mband + 1; i < n; ++i, ii += meband) wm[ii] += 1.0;
    int nn = n;
    dgbfa(wm + 2, &meband, &nn, &ml, &mu, iwm + 20, &ier);
  }
  if (ier != 0) s.ierpj = 1;
}

// The M step of the mu-referenced fixed effects: the generalised
// least-squares fit of the subjects' mean random effects on their C
// matrices, weighted by the inverse of omega through the inverse of its
// lower Cholesky factor, and the small triangular products it rests on.
#include <cstdio>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/LapackMore.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/SubjectCMatrix.h"
#include "ode/FortranFormat.h"
#include "ode/SolverShared.h"

using fortfmt::Record;

namespace {

// Work of the triangular products (n values), and of one regression: the
// normal matrix (nreg x nreg), its right-hand side and the transformed mean
// vector of a subject.
std::vector<double> product, normal, rhs, transformed;
// The normal matrix before its factorisation, and the box of the steps, for
// a step that must be held within the thetas' bounds.
std::vector<double> normalcopy, rhscopy, steplo, stephi;

void Grow(std::vector<double>& v, std::size_t n) {
  if (v.size() < n + 1) v.resize(n + 1);
}

// omegalcholinv = the inverse of the lower triangle of omegalchol (zeros
// above the diagonal); the status of the triangular inversion.
int InvertOmegaFactor() {
  GlobalVariables& g = global_variables;
  const int n = g.leneta;
  for (int s = 1; s <= n; ++s)
    for (int r = 1; r <= n; ++r) g.omegalcholinv(r, s) = r >= s ? g.omegalchol(r, s) : 0.0;
  int info = 0;
  if (n > 0) dtrtri_("L", "N", &n, g.omegalcholinv.data(), &n, &info, 1, 1);
  return info;
}

// Accumulates the normal equations over the subjects with observations and
// solves them into rhs(1..nreg); the status of the factorisation.
int SolveNormalEquations(double* etaMean, int nbaseeta, int nextraeta, int nbasetheta,
                         int* muetamap) {
  GlobalVariables& g = global_variables;
  const int ne = g.leneta, nreg = nbasetheta - nextraeta;
  Grow(normal, static_cast<std::size_t>(nreg) * nreg);
  Grow(rhs, nreg);
  Grow(transformed, ne);
  for (int k = 0; k < nreg * nreg; ++k) normal[k] = 0.0;
  for (int k = 0; k < nreg; ++k) rhs[k] = 0.0;
  SubjectCMatrix c(nbaseeta, nextraeta, nbasetheta);
  int ldc = c.Rows(), ld = ne, n = ne, ncol = nreg;
  for (int i = 1; i <= g.nsub; ++i) {
    g.nobs = g.newsub(i + 1) - g.newsub(i);
    if (!subjectevaluated(i)) continue;
    c.Fill(i);
    ldmaxpy(g.omegalcholinv.data(), &ld, &n, c.Data(), &ldc, &ncol, muetamap);
    for (int k = 0; k < ne; ++k) transformed[k] = etaMean[k + static_cast<long long>(i - 1) * ne];
    ldmaxpv(g.omegalcholinv.data(), &ld, &n, transformed.data());
    for (int k = 1; k <= ne; ++k) {
      const int row = muetamap[k - 1];
      if (row == 0) continue;
      for (int b = 1; b <= nreg; ++b) rhs[b - 1] += c(row, b) * transformed[k - 1];
      for (int b = 1; b <= nreg; ++b)
        for (int a = 1; a <= nreg; ++a) normal[(a - 1) + (b - 1) * nreg] += c(row, a) * c(row, b);
    }
  }
  normalcopy.assign(normal.begin(), normal.begin() + static_cast<long long>(nreg) * nreg);
  rhscopy.assign(rhs.begin(), rhs.begin() + nreg);
  int info = 0;
  dpotrf_("L", &nreg, normal.data(), &nreg, &info, 1);
  if (info != 0) return info;
  const int one = 1;
  int solved = 0;
  dpotrs_("L", &nreg, &one, normal.data(), &nreg, rhs.data(), &nreg, &solved, 1);
  return 0;
}

// The solved step held within the thetas' bounds: where the least-squares
// step would carry a theta past a bound, the least-squares step among those
// that keep every theta within its bounds.
void HoldWithinBounds(int nreg, int nbasetheta, const int* baccolislog) {
  Grow(steplo, nreg);
  Grow(stephi, nreg);
  regressionstepbox(nreg, nbasetheta, baccolislog, steplo.data(), stephi.data());
  boxquadraticminimum(nreg, normalcopy.data(), rhscopy.data(), steplo.data(), stephi.data(),
                      rhs.data());
}

// Why no new coefficients came out, in the engine log of the first process.
void NoteKeptCoefficients(const char* cause, int info) {
  if (myid != 0) return;
  EngineLog log(false, true);
  log.Record(Record().Text("lrtheta: ").Text(cause).Text(" (info=").Int(info).Text(");"));
  log.Record(Record().Text("the regression coefficients are kept as they were"));
}

}  // namespace

void lrtheta(int* /*nparam*/, double* atb, double* eta_mean2, int* maxiter, int* baccolislog,
             int* nbaseeta, int* nextraeta, int* nbasetheta, int* muetamap) {
  GlobalVariables& g = global_variables;
  checkmureferencing("lrtheta", *nbaseeta, *nextraeta, *nbasetheta, muetamap);
  const int factorInfo = InvertOmegaFactor();
  const int nreg = *nbasetheta - *nextraeta;
  if (nreg > 0) {
    if (factorInfo != 0) {
      NoteKeptCoefficients("the Cholesky factor of omega is singular", factorInfo);
    } else {
      const int info = SolveNormalEquations(eta_mean2, *nbaseeta, *nextraeta, *nbasetheta,
                                            muetamap);
      if (info != 0)
        NoteKeptCoefficients("the normal matrix of the regression is not positive definite",
                             info);
      else {
        HoldWithinBounds(nreg, *nbasetheta, baccolislog);
        for (int b = 0; b < nreg; ++b) atb[b] = rhs[b];
      }
    }
    if (myid == 0) {
      Record r;
      r.Text("atb from linear regression=");
      for (int k = 0; k < g.ntheta; ++k) r.Real(atb[k]);
      r.Write(stdout);
      std::fflush(stdout);
    }
  }
  if (g.loopcounter > 0 && *maxiter != 0)
    niteremzerocheck(baccolislog, maxiter, nbaseeta, nextraeta, nbasetheta, muetamap);
}

void ldmaxpv(double* l, int* ld, int* n, double* v) {
  const int nn = *n;
  const long long lda = *ld;
  Grow(product, nn);
  for (int i = 0; i < nn; ++i) product[i] = 0.0;
  for (int j = 0; j < nn; ++j)
    for (int i = j; i < nn; ++i) product[i] += l[i + j * lda] * v[j];
  for (int i = 0; i < nn; ++i) v[i] = product[i];
}

void ldmaxpy(double* l, int* ld, int* n, double* y, int* ldy, int* ncol, int* muetamap) {
  const int nn = *n;
  const long long lda = *ld, ldb = *ldy;
  Grow(product, nn);
  for (int q = 0; q < *ncol; ++q) {
    double* col = y + q * ldb;
    for (int i = 0; i < nn; ++i) product[i] = 0.0;
    for (int j = 0; j < nn; ++j) {
      if (muetamap[j] == 0) continue;
      const double x = col[muetamap[j] - 1];
      for (int k = j; k < nn; ++k)
        if (muetamap[k] != 0) product[muetamap[k] - 1] += l[k + j * lda] * x;
    }
    for (int j = 0; j < nn; ++j)
      if (muetamap[j] != 0) col[muetamap[j] - 1] = product[muetamap[j] - 1];
  }
}

void printtheta(double* values, int* unit) {
  if (myid != 0) return;
  const int n = global_variables.ntheta;
  for (int q = 0; q <= (n - 1) / 4 && n > 0; ++q) {
    Record r;
    for (int k = 4 * q; k < 4 * q + 4 && k < n; ++k) r.Real(values[k]);
    WriteUnitLine(*unit, r.Str());
  }
  FlushUnit(*unit);
}

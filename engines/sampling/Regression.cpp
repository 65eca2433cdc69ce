// The M step of the mu-referenced fixed effects: the generalised
// least-squares fit of the subjects' mean random effects on their C
// matrices, weighted by the inverse of omega through the inverse of its
// lower Cholesky factor, and the small triangular products it rests on.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/LapackMore.h"
#include "engine/ThetaBounds.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/SubjectCMatrix.h"
#include "engines/sampling/UninformedColumns.h"
#include "ode/FortranFormat.h"
#include "ode/SolverShared.h"

using fortfmt::Record;

namespace {

// Work of the triangular products (n values), and of one regression: the
// normal matrix (nreg x nreg), its right-hand side and the transformed mean
// vector of a subject.
std::vector<double> product, normal, rhs, transformed;
// The box of the steps within the thetas' bounds, and the informed columns'
// normal matrix, right-hand side, box, factor and solution.
std::vector<double> steplo, stephi, normalcopy, rhscopy, lopacked, hipacked, factor, solved;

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

// Accumulates the normal equations over the subjects with observations
// (normal, rhs).
void AccumulateNormalEquations(double* etaMean, int nbaseeta, int nextraeta, int nbasetheta,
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
}

// The theta of each regression column (from 1; 0 for none).
std::vector<int> ColumnThetas(int nreg, int nbasetheta) {
  GlobalVariables& g = global_variables;
  const int ncol = std::max(nbasetheta, g.ntheta);
  std::vector<int> seq(2 * ncol + 2, -1), islog(2 * ncol + 2, 0), thetas(nreg, 0);
  getsaemthetainfo_(seq.data(), islog.data());
  for (int k = 0; k < nreg; ++k) {
    const int t = seq[k] + 1;
    thetas[k] = t >= 1 && t <= g.ntheta ? t : 0;
  }
  return thetas;
}

// Solves the normal equations over the columns the data inform, the thetas
// the bounds hold left out, into rhs(1..nreg) (0 for every column left
// out), the step kept within the thetas' bounds; the status of the
// factorisation. The columns held for want of information are noted.
int SolveInformedColumns(int nreg, int nbasetheta, const int* baccolislog) {
  const std::vector<int> thetas = ColumnThetas(nreg, nbasetheta);
  std::vector<int> free(nreg, 1), informed;
  for (int k = 0; k < nreg; ++k) free[k] = thetas[k] > 0 && thetaheld(thetas[k]) ? 0 : 1;
  std::vector<UninformedColumn> held;
  splitregressioncolumns(nreg, normal.data(), free, informed, held);
  noteregressionuninformed(held, thetas);
  const int m = static_cast<int>(informed.size());
  Grow(steplo, nreg);
  Grow(stephi, nreg);
  regressionstepbox(nreg, nbasetheta, baccolislog, steplo.data(), stephi.data());
  // The informed block, its right-hand side and its box, packed in order.
  normalcopy.assign(static_cast<std::size_t>(m) * m, 0.0);
  rhscopy.assign(m, 0.0);
  solved.assign(m, 0.0);
  lopacked.assign(m, 0.0);
  hipacked.assign(m, 0.0);
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < m; ++i) normalcopy[i + j * m] = normal[informed[i] + informed[j] * nreg];
    rhscopy[j] = solved[j] = rhs[informed[j]];
    lopacked[j] = steplo[informed[j]];
    hipacked[j] = stephi[informed[j]];
  }
  for (int k = 0; k < nreg; ++k) rhs[k] = 0.0;
  if (m == 0) return 0;
  factor.assign(normalcopy.begin(), normalcopy.end());
  int info = 0;
  dpotrf_("L", &m, factor.data(), &m, &info, 1);
  if (info != 0) return info;
  const int one = 1;
  int status = 0;
  dpotrs_("L", &m, &one, factor.data(), &m, solved.data(), &m, &status, 1);
  // Where the least-squares step would carry a theta past a bound, the
  // least-squares step among those that keep every theta within its bounds.
  boxquadraticminimum(m, normalcopy.data(), rhscopy.data(), lopacked.data(), hipacked.data(),
                      solved.data());
  for (int j = 0; j < m; ++j) rhs[informed[j]] = solved[j];
  return 0;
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
      AccumulateNormalEquations(eta_mean2, *nbaseeta, *nextraeta, *nbasetheta, muetamap);
      const int info = SolveInformedColumns(nreg, *nbasetheta, baccolislog);
      if (info != 0)
        NoteKeptCoefficients("the normal matrix of the regression is not positive definite",
                             info);
      else
        for (int b = 0; b < nreg; ++b) atb[b] = rhs[b];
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

// The M step of the mu-referenced fixed effects: the generalised
// least-squares fit of the subjects' mean random effects on their C
// matrices, weighted by the inverse of omega through the inverse of its
// lower Cholesky factor, and the small triangular products it rests on; and
// the same normal matrix, split the same way, for the methods that fit the
// thetas by their own objective (notecmatrixuninformed).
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

// Accumulates the normal matrix of the regression over the subjects with
// observations (normal), and, given their mean random effects, the
// right-hand side (rhs).
void AccumulateNormalEquations(const double* etaMean, int nbaseeta, int nextraeta,
                               int nbasetheta, int* muetamap) {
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
    if (etaMean) {
      for (int k = 0; k < ne; ++k) transformed[k] = etaMean[k + static_cast<long long>(i - 1) * ne];
      ldmaxpv(g.omegalcholinv.data(), &ld, &n, transformed.data());
    }
    for (int k = 1; k <= ne; ++k) {
      const int row = muetamap[k - 1];
      if (row == 0) continue;
      if (etaMean)
        for (int b = 1; b <= nreg; ++b) rhs[b - 1] += c(row, b) * transformed[k - 1];
      for (int b = 1; b <= nreg; ++b)
        for (int a = 1; a <= nreg; ++a) normal[(a - 1) + (b - 1) * nreg] += c(row, a) * c(row, b);
    }
  }
}

// The split of the normal matrix (splitregressioncolumns) into the columns
// the data inform and those they do not; the columns whose thetas the
// bounds hold take no part.
std::vector<UninformedColumn> SplitNormalMatrix(int nreg, const RegressionColumnThetas& columns,
                                                std::vector<int>& informed) {
  std::vector<int> free(nreg, 1);
  for (int k = 0; k < nreg; ++k)
    free[k] = columns.theta[k] > 0 && thetaheld(columns.theta[k]) ? 0 : 1;
  std::vector<UninformedColumn> held;
  splitregressioncolumns(nreg, normal.data(), free, informed, held);
  return held;
}

// Solves the normal equations over the columns the data inform, the thetas
// the bounds hold left out, into rhs(1..nreg) (0 for every column left
// out), the step kept within the thetas' bounds; the status of the
// factorisation. The columns held for want of information are noted.
int SolveInformedColumns(int nreg, int nbasetheta, const int* baccolislog) {
  const RegressionColumnThetas columns(nreg, nbasetheta);
  std::vector<int> informed;
  noteregressionuninformed(SplitNormalMatrix(nreg, columns, informed), columns.theta);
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

void notecmatrixuninformed() {
  GlobalVariables& g = global_variables;
  std::vector<UninformedColumn> held;
  std::vector<int> thetas, logged;
  int nbaseeta = 0, nextraeta = 0, nbasetheta = 0, ns = g.nsub;
  if (canusesaem_() != 0 && cmatrixdescribessubjects_(&ns) != 0)
    getsaemcmatrixsize_(&nbaseeta, &nextraeta, &nbasetheta);
  const int nreg = nbasetheta - nextraeta, rows = nbaseeta + nextraeta;
  // The random effects' rows of the C matrix, as the sampling engines map
  // them.
  std::vector<int> muetamap(g.leneta > 0 ? g.leneta : 1, 0);
  bool mapped = g.leneta > 0;
  for (int i = 1, m = 0; i <= g.leneta; ++i) {
    int i0 = i - 1;
    if (issaemranef_(&i0) == 1) muetamap[i - 1] = ++m;
    mapped = mapped && muetamap[i - 1] <= rows;
  }
  if (nreg > 0 && mapped && nbasetheta <= SAMPLING_COEFFICIENT_TABLE &&
      g.ntheta <= SAMPLING_COEFFICIENT_TABLE) {
    // A column is a combination of others, or 0, whatever positive definite
    // weight the rows take: where omega's factor is singular (a variance
    // run to 0), the rows are weighted alike.
    if (InvertOmegaFactor() != 0)
      for (int s = 1; s <= g.leneta; ++s)
        for (int r = 1; r <= g.leneta; ++r) g.omegalcholinv(r, s) = r == s ? 1.0 : 0.0;
    // The pass over the subjects leaves the engine's subject state as it
    // found it.
    const int nobs = g.nobs;
    AccumulateNormalEquations(nullptr, nbaseeta, nextraeta, nbasetheta, muetamap.data());
    g.nobs = nobs;
    const RegressionColumnThetas columns(nreg, nbasetheta);
    std::vector<int> informed;
    held = SplitNormalMatrix(nreg, columns, informed);
    thetas = columns.theta;
    logged = columns.logged;
  }
  notefitteduninformed(std::move(held), thetas, logged);
}

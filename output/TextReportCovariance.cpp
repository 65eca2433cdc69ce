// The text report's covariance sections: varFix with its eigenvalues and
// condition value, the naive pooled engine's information-based covariances,
// the secondary parameters and the random-effect covariance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "output/OutputRoutines.h"
#include "output/TextReportParts.h"

// Prints the covariance tables of the text report and unpacks the engine's packed lower triangle
// that two of them use. GetVinfOrder inverts length = m(m+1)/2, so 6 gives sqrt(49) = 7 and order
// 3, while no data gives 0. WriteVarFix has to run first: the matrix it fills tells
// WriteEigenvalues that standard errors exist, and WriteSecondary hands it on for the errors of
// the secondary parameters. The sections read shared globals such as args[0], nEta5 and omega5,
// and one whose conditions fail prints nothing.
int GetVinfOrder() {
  int length = 0;
  getnvinf(&length);
  if (length < 1) return 0;
  return (static_cast<int>(std::sqrt(8.0 * length + 1)) - 1) / 2;
}

// Element (i, j) with j <= i sits at i(i+1)/2 + j of the packed triangle, so (2, 1) is entry 4,
// and it is copied to both halves of the square. The caller must size out for m x m values
// beforehand, with m from GetVinfOrder; when there is no data the result is 0 and out is
// untouched.
int GetVinfSquareMatrix(double* out) {
  int length = 0;
  getnvinf(&length);
  if (length < 1) return 0;
  const int root = static_cast<int>(std::sqrt(8.0 * length + 1));
  const int m = (root - 1) / 2;
  std::vector<double> packed(static_cast<size_t>(m) * (m + 1) / 2 + 1, 0.0);
  getvinf(packed.data());
  if (root > 2)
    for (int i = 0; i < m; ++i)
      for (int j = 0; j <= i; ++j) {
        const double v = packed[static_cast<size_t>(i) * (i + 1) / 2 + j];
        out[static_cast<size_t>(i) * m + j] = v;
        out[static_cast<size_t>(j) * m + i] = v;
      }
  return m;
}

namespace text_report {

namespace {

// The header line of a matrix section: the word, the number sign, the names.
void MatrixHeader(FILE* f, const char* word, const std::vector<std::string>& names) {
  std::fprintf(f, "\n%-8s #", word);
  for (const std::string& n : names) std::fprintf(f, "%9s\t", n.c_str());
  std::fputs("\n", f);
}

std::vector<std::string> EtaNames() {
  std::vector<std::string> names;
  for (int k = 0; k < nEta5; ++k) names.push_back(Ranef5Name(k));
  return names;
}

// Lower triangle of an nEta5 x nEta5 matrix, value (i, j) from at(i, j).
template <typename At>
void LowerTriangle(FILE* f, At at) {
  // Calls at row by row with j <= i, nEta5(nEta5+1)/2 times in total. WriteOmega passes a reader
  // that merely counts its calls, so this order must not change.
  for (int i = 0; i < nEta5; ++i) {
    std::fprintf(f, "%10s ", "");
    for (int j = 0; j <= i; ++j) std::fprintf(f, "%9.8g\t", at(i, j));
    std::fputs("\n", f);
  }
}

// A true result also guarantees an order of at least 1, so the callers size and index the square
// matrix without testing it again.
bool NaivePooledSections(const Context& c) {
  return iMethod == 6 && c.nFixef > 0 && c.nError > 0 && GetVinfOrder() >= 1;
}

}  // namespace

// Leading values that are not positive, NaN included, are skipped because the ratio needs a
// positive divisor. For -1, 2, 8 it takes sqrt(8 / 2) = 2; for 0, 4 only the last value remains
// and the result is false. A lone positive value still gives 1, since p is then 0. The output is
// set only on success.
bool ConditionNumber(const std::vector<double>& ascending, double& value) {
  const int n = static_cast<int>(ascending.size());
  int p = 0;
  while (p < n && !(ascending[p] > 0)) ++p;
  if (p >= n || (p != 0 && p >= n - 1)) return false;
  value = std::sqrt(ascending[n - 1] / ascending[p]);
  return true;
}

// V stays as the caller passed it when the section is skipped, so it must arrive empty for the
// later sections to notice.
void WriteVarFix(FILE* f, const Context& c, std::vector<double>& V) {
  const int N = c.N;
  if (!c.withStderr || N <= 0) return;
  std::vector<std::string> names;
  for (int i = 0; i < c.nFixef; ++i) names.push_back(FixefName(i));
  for (int k = 0; k < c.nError; ++k) names.push_back(ErrorName(k));
  MatrixHeader(f, "varFix", names);

  V.assign(static_cast<size_t>(N) * N, 0.0);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) V[static_cast<size_t>(j) * N + i] = c.Cov(i, j);

  // A last error term that kept its initial value passes its variance on to
  // the other error terms that moved but got none.
  const double* P = args[0];
  auto at = [&](int e) -> double& { return V[static_cast<size_t>(e) * N + e]; };
  std::vector<double> initial(N, 0.0);
  GetFixefErrorInitial(initial.data());
  const int last = N - 1;
  // The ratio asks whether the last error term still equals its initial value to about one part in
  // a million; 1e-30 keeps an initial value of zero from being a zero divisor.
  if (c.nError > 1 && at(last) > 0 &&
      std::fabs(P[last] / (initial[last] + 1e-30) - 1) < 1e-6) {
    bool changed = false;
    for (int e = N - 2; e >= N - c.nError; --e)
      if (at(e) == 0 && P[e] > 0 && P[e] != initial[e]) {
        // The term's own value scales the last term's variance: a value of 0.5 and a variance of
        // 0.04 give 0.25 * 0.04 = 0.01. Only diagonal entries change.
        at(e) = P[e] * P[e] * at(last);
        changed = true;
      }
    // Cleared after the loop, because each transfer still reads this variance.
    if (changed) at(last) = 0;
  }

  for (int r = 0; r < N; ++r) {
    std::fprintf(f, "%10s ", "");
    for (int col = 0; col <= r; ++col)
      std::fprintf(f, "%.15g\t", V[static_cast<size_t>(r) * N + col]);
    std::fputs("\n", f);
  }
}

// Covers the fixed effects alone and reads them through Cov again, so the variances moved between
// error terms in V have no effect here. V only shows whether varFix was written.
void WriteEigenvalues(FILE* f, const Context& c, const std::vector<double>& V) {
  const int n = c.nFixef;
  if (V.empty() || n <= 1) return;
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) a[i + static_cast<size_t>(j) * n] = c.Cov(i, j);
  std::vector<double> w(n, 0.0), work(3 * n + 9, 0.0);
  int nn = n, lwork = 3 * n - 1, info = 0;
  geteigenvalues(&nn, a.data(), w.data(), work.data(), &lwork, &info);
  // ConditionNumber takes its divisor from the front and its dividend from the back, so it depends
  // on this order.
  for (int i = 0; i < n; ++i)  // ascending, by selection
    for (int k = i + 1; k < n; ++k)
      if (w[k] < w[i]) std::swap(w[i], w[k]);
  std::fputs("\neigenvalues \n", f);
  for (double v : w) std::fprintf(f, "\t%9.5g\n", v);
  double condition = 0;
  if (ConditionNumber(w, condition))
    std::fprintf(f, "\ncondition = %9.5f\n", condition);
}

void WriteVarFixefInf(FILE* f, const Context& c) {
  if (!NaivePooledSections(c)) return;
  const int m = GetVinfOrder();
  std::vector<double> W(static_cast<size_t>(m) * m, 0.0);
  GetVinfSquareMatrix(W.data());
  std::fprintf(f, "\n%-8s\n", "varFixefInf");
  for (int i = 0; i < c.nFixef; ++i) {
    // A fixed effect with no theta position, or one outside the matrix, is printed as 0 instead of
    // being left out, which keeps one line per fixed effect.
    const int t = i < static_cast<int>(iaFixefErr2Theta.size()) ? iaFixefErr2Theta[i] : -1;
    double v = t >= 0 && t < m ? W[static_cast<size_t>(t) * m + t] : 0.0;
    if (v < 0) v = 0;
    std::fprintf(f, "%9.5g # %s \n", v, FixefName(i).c_str());
  }
}

void WriteSecondary(FILE* f, const Context& c, const std::vector<double>& V) {
  const int nSec = GetNSecondary();
  if (nSec <= 0) return;
  std::vector<double> values(nSec, 0.0);
  int n = 0;
  GetSecondary(&n, values.data());
  std::fputs("\nsecondary\n", f);
  for (int s = 0; s < nSec; ++s) {
    const std::string name = SecondaryName(s);
    std::fprintf(f, "\t%.15g ", values[s]);
    std::fprintf(f, "\t# %s", name.c_str());
    const std::string units = SimplifiedUnits(name);
    if (!units.empty()) std::fprintf(f, " %s", units.c_str());
    std::fputs("\n", f);
  }
  // V includes the variances moved by WriteVarFix and is empty if that section was skipped. An
  // empty result here drops only the standard errors; the values are already printed.
  const std::vector<double> se =
      c.writer->CalcStderrSecondary(c.nFixef, c.N, values, V, *c.tables);
  if (se.empty()) return;
  std::fprintf(f, "\n%-8s\n", "stderrSecondary");
  for (int s = 0; s < nSec && s < static_cast<int>(se.size()); ++s)
    std::fprintf(f, "\t%.15g \t# %s\n", se[s], SecondaryName(s).c_str());
}

// Carries the covariance W of the fixed effects through the derivatives D: each variance is the
// sum over j and k of D(s,j) W(j,k) D(s,k). Derivatives 1 and 2 with variances 4 and 9 and
// covariance 1 give 4 + 2 + 2 + 36 = 44.
void WriteVarSecondaryInf(FILE* f, const Context& c) {
  const int nSec = GetNSecondary();
  if (!NaivePooledSections(c) || nSec <= 0) return;
  const int m = GetVinfOrder();
  std::vector<double> W(static_cast<size_t>(m) * m, 0.0);
  GetVinfSquareMatrix(W.data());
  std::fprintf(f, "\n%-8s\n", "varSecondaryInf");
  std::vector<double> D(static_cast<size_t>(c.nFixef) * nSec, 0.0);
  c.state->GetDSecDFix(c.nFixef, nSec, args[0], D.data());
  auto theta = [&](int j) {
    const int t = j < static_cast<int>(iaFixefErr2Theta.size()) ? iaFixefErr2Theta[j] : -1;
    return t >= 0 && t < m ? t : -1;
  };
  for (int s = 0; s < nSec; ++s) {
    double sum = 0.0;
    for (int j = 0; j < c.nFixef; ++j)
      for (int k = 0; k < c.nFixef; ++k) {
        const int tj = theta(j), tk = theta(k);
        if (tj < 0 || tk < 0) continue;
        double w = W[static_cast<size_t>(tj) * m + tk];
        // Only a negative variance is raised to 0; a covariance between two different effects may
        // properly be negative.
        if (j == k && w < 0) w = 0;
        sum += w * D[s + static_cast<size_t>(j) * nSec] *
               D[s + static_cast<size_t>(k) * nSec];
      }
    std::fprintf(f, "%9.5g # %s \n", sum, SecondaryName(s).c_str());
  }
}

void WriteOmega(FILE* f, const Context& c) {
  const int n = nEta5;
  if (n <= 0 || c.state->nSubjCounted <= 1 || !omega5 || !omega5cholUL) return;
  const std::vector<std::string> names = EtaNames();
  if (iMethod == 100)
    std::fputs("\n# omega5: not estimated by method 100; the model's initial omega, "
               "the prior of the sampler's random effects\n", f);
  MatrixHeader(f, "omega5", names);
  LowerTriangle(f, [](int i, int j) { return omega5[i + j * nEta5]; });
  MatrixHeader(f, "omega5chol", names);
  LowerTriangle(f, [](int i, int j) { return omega5cholUL[i + j * nEta5]; });
  if (!c.withStderr) return;

  std::vector<double> se(static_cast<size_t>(n) * n, 0.0);
  std::vector<double> table(*c.tables);  // the accessor takes a mutable table
  getomegase(table.data(), se.data());
  MatrixHeader(f, "stdOmega5", names);
  // This table is indexed by row, unlike the two omega arrays above, which are indexed by column.
  LowerTriangle(f, [&](int i, int j) { return se[static_cast<size_t>(i) * n + j]; });

  // Room for what the accessor writes: the engine's own count of elements.
  const int q = c.nRanef5 * (c.nRanef5 + 1) / 2;
  const int ne = global_variables.leneta > 0 ? global_variables.leneta : 0;
  // With nRanef5 = 2 the triangle has q = 3 elements, whose own covariance packs into 3 * 4 / 2 =
  // 6 values. The larger of the two counts is taken because getomegacholvar is given no buffer
  // size.
  const size_t room = std::max<size_t>(static_cast<size_t>(q) * (q + 1) / 2,
                                       static_cast<size_t>(ne) * (ne + 1) / 2);
  std::vector<double> var(room + 1, 0.0);
  int count = 0;
  getomegacholvar(var.data(), &count);
  // LowerTriangle draws exactly this many values in sequence, so any other count would put them in
  // the wrong cells.
  if (count != n * (n + 1) / 2) return;
  MatrixHeader(f, "varOmega5Chol", names);
  size_t next = 0;
  LowerTriangle(f, [&](int, int) { return var[next++]; });
}

}  // namespace text_report

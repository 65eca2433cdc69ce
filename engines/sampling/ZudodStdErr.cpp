// ZUDOD's standard errors: the covariance of the thetas is the inverse of the
// sum over subjects of the outer products of their score vectors, from each
// subject's importance samples at the final estimates; the variances of the
// omega elements come from the normal-theory formula scaled by the M step's
// ratios. The three blocks of the work area all receive the same values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/ThetaBounds.h"
#include "engines/sampling/ImportanceSampling.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// The value of a variance that no standard error was computed for.
constexpr double kNotComputed = -99.0;

// Element (i, j) of each of the three npack x npack blocks.
void StoreAll(double* table, int npack, int i, int j, double v) {
  const long long block = static_cast<long long>(npack) * npack;
  for (int m = 0; m < 3; ++m) table[m * block + (i - 1) + static_cast<long long>(j - 1) * npack] = v;
}

// Step 5: every subject integrated at the final estimates and its score
// added to scoremat; false after a stop request.
bool ScorePass() {
  for (int s = 1; s <= g.nsub; ++s) {
    if (!ZudodIntegrateAtEstimates(s)) return false;
    for (int k = 1; k <= g.leneta; ++k) z.eta_mean2(k, s) = g.xmusubnew(k);
    int isub = s, nsamp = g.nsampset;
    scoretheta(&isub, &nsamp, z.dsample2.data(), z.wtcond2.data());
    if (saveearlyvars.globalstop != 0) return false;
  }
  return true;
}

void PrintCovariance(const char* title) {
  ZudodConsole(Record().Text(title));
  for (int i = 1; i <= g.ntheta; ++i) {
    Record r;
    for (int j = 1; j <= g.ntheta; ++j) r.Real(z.scoremat(i, j));
    ZudodConsole(r);
  }
}

// Step 10: the table on the console and in the log. A parameter whose
// variance was not computed (a theta held at its value or at a bound among
// them) shows -99 for its standard error and its ratio,
// and so does the ratio of a parameter whose value is 0.
void WriteTable(const double* table, int npack) {
  if (myid != 0) return;
  EngineLog log;
  ZudodConsole(Record());
  ZudodConsole(Record().Text("zudod std errors"));
  ZudodConsole(Record());
  log.Empty();
  log.Line(Record().Text("zudod std errors").Str());
  log.Empty();
  const std::string heading = Layout(TrimmedText(z.stderrzudodheadingformat))
                                  .Text("i").Text("Param").Text("Param_val").Text("Std_err")
                                  .Text("rel_std_err").Str();
  std::printf("%s\n", heading.c_str());
  log.Line(heading);
  ZudodConsole(Record());
  const std::vector<int> without = thetaswithoutstderr();
  for (int p = 1; p <= npack; ++p) {
    const double v = table[(p - 1) + static_cast<long long>(p - 1) * npack];
    const bool computed = std::isfinite(v) && v >= 0 &&
                          std::find(without.begin(), without.end(), p) == without.end();
    const double se = computed ? std::sqrt(v) : kNotComputed;
    const double rel = computed && g.x(p) != 0 ? se / g.x(p) : kNotComputed;
    const std::string row = Layout(TrimmedText(z.stderrzudodtextformat))
                                .Int(p).Text(TrimmedText(g.parametersnames(p))).Real(g.x(p))
                                .Real(se).Real(rel).Str();
    std::printf("%s\n", row.c_str());
    log.Line(row);
  }
  log.Empty();
  std::fflush(stdout);
}

}  // namespace

bool ZudodIntegrateAtEstimates(int s) {
  g.izub = s;
  int index = s - 1;
  setisub_(&index);
  g.nobs = g.newsub(s + 1) - g.newsub(s);
  const int n = g.leneta;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) g.omegacholsub(i, j) = z.choleskyfactor(i, j, s) * z.expfac_envelope;
  const bool map = g.impmapflag > 0 && (g.loopcounter - 1) % g.impmapflag == 0;
  for (int k = 1; k <= n; ++k) g.xmusub(k) = map ? g.etatable(k, s) : z.eta_mean2(k, s);
  double ll = 0;
  int isub = s, nsamp = g.nsampset;
  fgintegrate(&isub, &nsamp, z.dsample2.data(), z.wtcond2.data(), &ll);
  return saveearlyvars.globalstop == 0;
}

void standarderrorzudod(double* stderrtable) {
  const int npack = g.npackglobal, nt = g.ntheta;
  const long long total = 3LL * npack * npack;
  for (long long k = 0; k < total; ++k) stderrtable[k] = 0.0;
  stderrtable[0] = -1.0;
  if (g.iflagstderr == 0) return;
  ZudodConsole(Record().Text("callinfgs scoretheta, nchain=").Int(g.nchain));
  z.scoremat.create("scoremat", nt, nt);
  if (!ScorePass()) {
    z.scoremat.release("scoremat");
    return;
  }
  // A theta held at its value, or whose estimate lies at a bound, takes no
  // part: its standard error is not computed (0), and the others' are those
  // with it at its value.
  const std::vector<int> without = thetaswithoutstderr();
  int n = nt, info = 0;
  isolatethetas(without, z.scoremat.data(), n, n);
  dpotrf_("L", &n, z.scoremat.data(), &n, &info, 1);
  ZudodConsole(Record().Text("INFOscoremat=").Int(info));
  if (info == 0) {
    int info2 = 0;
    dpotri_("L", &n, z.scoremat.data(), &n, &info2, 1);
    clearthetas(without, z.scoremat.data(), n, n);
    PrintCovariance("stderr var mat=");
    for (int j = 1; j <= nt; ++j)
      for (int i = 1; i <= j; ++i) {
        StoreAll(stderrtable, npack, i, j, z.scoremat(j, i));
        StoreAll(stderrtable, npack, j, i, z.scoremat(j, i));
      }
  } else {
    // The score matrix is not positive definite: no theta covariance. Its
    // block is marked not computed (and the area as a whole by the -1 in its
    // first element), never left as a covariance of zeros.
    PrintCovariance("stderr var mat=");
    ZudodConsole(Record().Text("score matrix not positive definite: theta standard errors not computed"));
    for (int j = 1; j <= nt; ++j)
      for (int i = 1; i <= nt; ++i) StoreAll(stderrtable, npack, i, j, kNotComputed);
    stderrtable[0] = -1.0;
  }
  stderromega(z.samplesir.data(), z.ratiolouis.data());
  for (int k = nt + 1; k <= npack; ++k)
    StoreAll(stderrtable, npack, k, k, standarderrorvariables.xbase(k));
  // No covariance in the minimisers' coordinates exists: the one the report
  // reads for omega's Cholesky elements is cleared (not computed), never an
  // identity that would show every variance as 1.
  for (int i = 1; i <= npack; ++i)
    for (int j = 1; j <= npack; ++j) standarderrorvariables.hesscovparam_int(i, j) = 0.0;
  WriteTable(stderrtable, npack);
  if (info != 0 && myid == 0) {
    EngineLog log;
    log.Line(Record().Text("score matrix not positive definite (info=").Int(info)
                 .Text("): theta standard errors not computed").Str());
  }
  z.scoremat.release("scoremat");
  int phase = 2;
  integrationerrormessage(&phase);
}

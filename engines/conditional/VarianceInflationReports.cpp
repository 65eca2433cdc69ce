// Reports of the variance inflation factors and linearised standard errors,
// the fallback "std_errors.asc", and the factors for the result writers.
#include "engines/conditional/VarianceInflationReports.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "driver/ResultFile.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineReportSupport.h"
#include "engines/conditional/NaivePooledRun.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {
// Writes the results of the variance inflation computation to the console, the log and
// std_errors.asc, and hands the factors to the result writers. The numbers come mostly from global
// arrays, so the computation has to fill these first, and the functions that open the log return
// at once on processes other than 0. The factors form a lower triangle packed by rows over the
// first ntheta - 1 thetas, with factor (i, j), j <= i, at position i(i-1)/2 + j of g.vinf.
GlobalVariables& g = global_variables;
}  // namespace

// Called before any factor is computed, so the flags are reported even when the computation then
// ends early.
void VinfReportFlags() {
  NpConsole(Record()
                .Text("iflagstderr,infohess,infoscore")
                .Int(g.iflagstderr)
                .Int(g.infohess)
                .Int(standarderrorvariables.infoscore)
                .Str());
}

void VinfReportNoObservations() {
  if (myid != 0) return;
  EngineLog log;
  log.Empty();
  log.Record(Record().Text("WARNING! - Variance Inflation Factor"));
  log.Record(Record().Text("Number of observations seen by model = 0"));
  log.Record(Record().Text("Possibly observation column not mapped"));
  log.Record(Record().Text("No variance inflation factor computation possible"));
}

// An info of -1 means that the information matrix held a value that is not good and was never
// factored. A positive one comes from dpotrf: the order of the leading minor that is not positive
// definite, counted among the structural thetas only.
void VinfReportCholeskyFailed(int info) {
  if (myid != 0) return;
  EngineLog log;
  log.Record(Record().Text(" Variance inflation cholesky failed, info=").Int(info));
  log.Record(Record().Text("no variance inflation factors"));
}

void VinfReportFactors() {
  if (myid != 0) return;
  EngineLog log;
  log.Empty();
  log.Record(Record().Text("Variance inflation factors"));
  log.Record(Record().Text("Theta i   Theta j            Vinf (i,j)"));
  // p follows the order in which FillFactors stored the triangle; with ntheta 4 the six lines are
  // (1,1), (2,1), (2,2), (3,1), (3,2), (3,3).
  int p = 0;
  for (int i = 1; i <= g.ntheta - 1; ++i)
    for (int j = 1; j <= i; ++j)
      log.Line(Layout("(i6,i10,f25.10)").Int(i).Int(j).Real(g.vinf(++p)).Str());
}

// Both vectors are indexed from 1, so they need ntheta + 1 elements. The relative error is a
// fraction, not a percentage: 0.5 on a structural theta of 10 shows as 0.05, and a structural
// theta of 0 shows 0.
void VinfReportStandardErrors(const std::vector<double>& se, const std::vector<double>& rse) {
  if (myid != 0) return;
  EngineLog log;
  log.Empty();
  log.Record(Record().Text("std errs from Variance inflation factors"));
  log.Line(Layout("(5x,A1,4x,  5x,A5,   6x,A9,   5x,A9,   4x,A14)")
               .Text("i").Text("Param").Text("Param_val").Text("Std_err").Text("rel_std_err")
               .Str());
  for (int i = 1; i <= g.ntheta; ++i)
    log.Line(Layout("(i6,4x,     A10,   3(e16.7))")
                 .Int(i)
                 .Text(TrimmedText(g.parametersnames(i)))
                 .Real(g.theta(i))
                 .Real(se[(std::size_t)i])
                 .Real(rse[(std::size_t)i])
                 .Str());
}

void VinfReportConsoleDiagonal() {
  if (myid != 0) return;
  NpConsole("");
  NpConsole(Record().Text("variance inflation factors at solution").Str());
  // Row i of the packed triangle ends with its diagonal element, at i(i+1)/2: theta 3 reads
  // position 6.
  for (int i = 1; i <= g.ntheta - 1; ++i)
    NpConsole(Layout("(i5, e16.8)").Int(i).Real(g.vinf(i * (i + 1) / 2)).Str());
}

// Only reports the replacement; the caller has already copied the linearised covariance into the
// standard error table.
void writeinfofail(const char* stderrtype) {
  if (myid != 0) return;
  const std::string t = Trimmed(EngineName20(stderrtype).substr(0, 10));
  NpConsole(Record().Text("using linearized model (varinf) std errors").Str());
  NpConsole(Record().Text("as a replacement for " + t + " based std ").Str());
  NpConsole(Record().Text("errors (" + t + " std err computation failed").Str());
  {
    EngineLog log;
    log.Record(Record().Text("Using linearized model (varinf) std errors"));
    log.Record(Record().Text("as a replacement for " + t + " based std errors"));
    log.Empty();
  }
  const char* header = "     nParam    Param_val         std.error_linmod";
  ResultFile out("std_errors.asc", ResultFile::Staged);
  std::FILE* f = out.fp();
  NpConsole("");
  NpConsole("");
  NpConsole(Record().Text("linearized model based standard errors").Str());
  NpConsole(header);
  std::fprintf(f, "%s\n", header);
  const int np = g.npackglobal;
  for (int i = 1; i <= g.ntheta; ++i) {
    // The covariance is an np by np table counted from 1, so the variance of theta i is at (i-1)np
    // + i: with np 5, theta 2 reads element 7.
    const double se = std::sqrt(g.stderrtable_vinf((long long)(i - 1) * np + i));
    const std::string line = Layout("(i9,2e18.6)").Int(i).Real(g.xpls(i)).Real(se).Str();
    NpConsole(line);
    std::fprintf(f, "%s\n", line.c_str());
  }
  out.Close();
}

// The number of values getvinf delivers, for sizing its buffer: 4 thetas give 6, and a single
// theta gives 0.
void getnvinf(int* n) {
  const int nt = getntheta_();
  *n = nt * (nt - 1) / 2;
}

// The caller's v needs room for the count from getnvinf. Should g.vinf be shorter than that, the
// rest of v is left as it was.
void getvinf(double* v) {
  const int nt = getntheta_();
  if (nt * (nt - 1) < 2) return;
  const int m = nt * (nt - 1) / 2;
  for (int k = 1; k <= m && k <= g.vinf.size(); ++k) v[k - 1] = g.vinf(k);
}

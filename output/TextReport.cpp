// The text report (out.txt): the run's outcome, its estimates and their
// standard errors, each subject's random effects and the residual table.
// This file holds the entry point, the shared helpers and the opening
// sections.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/UnitExpr.h"
#include "driver/BuildStamp.h"
#include "driver/EarlyStop.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "output/TextReportParts.h"

namespace text_report {

// Both indices count fixed effects and errors together and are mapped to theta positions before
// the lookup. An index outside the map gives 0 instead of reading past it.
double Context::Cov(int a, int b) const {
  const int n = static_cast<int>(iaFixefErr2Theta.size());
  if (a < 0 || b < 0 || a >= n || b >= n) return 0.0;
  return StderrTableCovariance(*tables, nPack, block, iaFixefErr2Theta[a], iaFixefErr2Theta[b]);
}

namespace {
// The getters take the index by address and write into the buffer, so a name must fit 255
// characters and its terminator. A getter that writes nothing yields an empty name.
template <typename F>
std::string NameFrom(F get, int i) {
  char name[256] = "";
  get(&i, name);
  return name;
}
}  // namespace

std::string FixefName(int i) { return NameFrom(GetFixefName, i); }
std::string ErrorName(int k) { return NameFrom(GetErrorName, k); }
std::string Ranef5Name(int k) { return NameFrom(GetRanef5Name, k); }
std::string SecondaryName(int s) { return NameFrom(GetSecondaryName, s); }

std::string SimplifiedUnits(const std::string& name) {
  char units[MODEL_UNITS_BUFFER_SIZE] = "";
  GetVarUnits(name.c_str(), units);
  // A dimensionless quantity (a log-parameter's unit is the number 0) shows
  // no unit.
  if (!units[0] || IsDimensionlessUnit(units)) return "";
  // If simplifying yields nothing, the unit is shown as the model wrote it, so a unit is not lost
  // from the report.
  std::string simple;
  SimpUnitExpr(units, simple);
  return simple.empty() ? units : simple;
}

// An unknown subject gives an empty text. The level is not checked, so the caller must pass a
// valid index into the id's levels.
std::string SubjectIdText(int s, int level) {
  if (!subjects || s < 0 || s >= nSubjectRecords) return "";
  return tarvex.IdText(subjects[s].id.data[level]);
}

// Backslashes are escaped as well as quotes; otherwise a text ending in a backslash would escape
// the quote that closes it.
std::string EscapeQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

// Each line starts with # to stand apart from the results. A negative seed means there is none to
// report, while seed 0 is printed.
void WriteBanner(FILE* f) {
  std::fprintf(f, "# TARVEX7 built %s, %s \n", sGlobalDate, sGlobalTime);
  int used = -1;
  getodelevelused_(&used);
  std::fprintf(f, "# ODE level: requested, used = %d, %d\n", iArgODELevel, used);
  std::fputs("# ODE levels: 7=non-stiff (DOPRI5), 6=matexp, 5=LSODA(ana jac), "
             "4=LSODA(num jac), 3=non-stiff (DVERK), 2=stiff(ana jac), "
             "1=stiff(num jac), 0=none\n",
             f);
  if (iBootSeed >= 0) std::fprintf(f, "# bootstrap seed = %d\n", iBootSeed);
  if (iPCSeed >= 0) std::fprintf(f, "# predictive check seed = %d\n", iPCSeed);
  // What the engine warned of about its fit, as it said it on the console.
  for (const std::string& w : getenginewarnings()) std::fprintf(f, "# Warning: %s\n", w.c_str());
}

// Method 100 is tested first, so whatever dLLLaplace holds is not printed for it. A NaN likelihood
// or shrinkage is written as words or NA, not as a number.
void WriteOutcome(FILE* f, const Context& c) {
  std::fprintf(f, "ReturnCode = %d\n", iEngineReturnCode);
  // The built-in sampler moves etas and thetas by their chains and
  // computes no likelihood: a 0 there would read as one.
  if (iMethod == 100)
    std::fputs("LogLikelihood = (not computed by method 100)\n", f);
  else if (std::isnan(dLLLaplace))
    std::fprintf(f, "LogLikelihood = %s\n", kLikelihoodNotComputed);
  else
    std::fprintf(f, "LogLikelihood = %12.5f\n", dLLLaplace);
  if (std::isnan(dEpsShrinkage))
    std::fputs("EpsShrinkage = NA\n", f);
  else
    std::fprintf(f, "EpsShrinkage = %12.5f\n", dEpsShrinkage);
  std::fprintf(f, "NParm = %d\n", EstimatedParameterCount(c.nPack, c.nFixef));
  std::fprintf(f, "NObs = %d\n", c.state->nObsCounted);
  std::fprintf(f, "NSub = %d\n", c.state->nSubjCounted);
  std::fputs("\n", f);
}

// "theta[a]" or "theta[a] to theta[b]".
std::string ThetaRange(int first, int last) {
  // Thetas 0 to 2 give "theta[0] to theta[2]", and equal ends give the single form. The caller
  // must rule out an empty range, which would still name its first theta.
  std::string range = "theta[" + std::to_string(first) + "]";
  if (last > first) range += " to theta[" + std::to_string(last) + "]";
  return range;
}

// The heading says which thetas are fixed effects, whose initial values a
// /fixef file can set, and which are residual-error standard deviations,
// which start from the model's own values: the block lists both.
void WriteFixedEffectsHeading(FILE* f, const Context& c) {
  // With 3 fixed effects and 2 errors the heading names theta[0] to theta[2] and then theta[3] to
  // theta[4]. A part whose count is zero is left out.
  std::fputs("fixed effects", f);
  if (c.nFixef > 0)
    std::fprintf(f, " %s (started from the model's values or /fixef)",
                 ThetaRange(0, c.nFixef - 1).c_str());
  if (c.nError > 0)
    std::fprintf(f, ", residual error %s (started from the model's values)",
                 ThetaRange(c.nFixef, c.nFixef + c.nError - 1).c_str());
  std::fputs("\n", f);
}

// Errors continue the numbering where the fixed effects end. Fixed-effect values are read from the
// model by name, but error values come from the parameter vector args[0], at the same index that
// is printed.
void WriteFixedEffects(FILE* f, const Context& c) {
  WriteFixedEffectsHeading(f, c);
  for (int i = 0; i < c.nFixef; ++i) {
    const std::string name = FixefName(i);
    double value = 0.0;
    GetVarValue(name.c_str(), &value);
    std::fprintf(f, "\ttheta[%d] = %.15g ", i, value);
    std::fprintf(f, "\t# %s", name.c_str());
    const std::string units = SimplifiedUnits(name);
    if (!units.empty()) std::fprintf(f, " %s", units.c_str());
    std::fputs("\n", f);
  }
  for (int k = 0; k < c.nError; ++k) {
    std::fprintf(f, "\ttheta[%d] = %.15g ", c.nFixef + k, args[0][c.nFixef + k]);
    std::fprintf(f, "\t# %s\n", ErrorName(k).c_str());
  }
  // The closing note appears only if some effect is held, and lists their names separated by
  // commas.
  const std::vector<int> held = HeldFixedEffects(c.nFixef);
  if (held.empty()) return;
  std::string names;
  for (std::size_t k = 0; k < held.size(); ++k)
    names += (k == 0 ? "" : ", ") + FixefName(held[k]);
  std::fprintf(f, "# held fixed at their values (lower bound = upper bound), not estimated, "
                  "without standard errors: %s\n", names.c_str());
}

// Nothing is written, not even the heading, when no covariate is centered. A name without a
// matching value prints 0, so the two lists may differ in length.
void WriteCentering(FILE* f, const Context& c) {
  const CTarvex& t = *c.state;
  if (t.cvMeanNames.empty() && t.cvMedianNames.empty()) return;
  std::fputs("\nCentering value for covariates\n", f);
  for (size_t i = 0; i < t.cvMeanNames.size(); ++i)
    std::fprintf(f, "\t%s mean = %.15g\n", t.cvMeanNames[i].c_str(),
                 i < t.cvMeans.size() ? t.cvMeans[i] : 0.0);
  for (size_t i = 0; i < t.cvMedianNames.size(); ++i)
    std::fprintf(f, "\t%s median = %.15g\n", t.cvMedianNames[i].c_str(),
                 i < t.cvMedians.size() ? t.cvMedians[i] : 0.0);
}

// The count starts at -1, so the section is also left out if the model does not set it.
void WriteCovariateMeans(FILE* f) {
  int n = -1;
  GetNumCVMean(&n);
  if (n <= 0) return;
  std::fputs("# covariate means\n", f);
  for (int i = 0; i < n; ++i) {
    char name[256] = "";
    double value = 0.0;
    // The getters take the index by address; passing a copy keeps the loop counter out of their
    // reach.
    int k = i;
    GetCVMeanName(&k, name);
    GetCVMean(&k, &value);
    std::fprintf(f, "# mean(%s) = %9.6g\n", name, value);
  }
}

}  // namespace text_report

// Writes the report from top to bottom, with all sections sharing one Context. That must be
// complete before the first section is written, and an empty report name means no report at all.
void TarvexOptimization::OutputEstimates(int nFixef, int nRanef5, int nError,
                                         const std::vector<double>& tables) const {
  using namespace text_report;
  if (state->sOutFile.empty()) return;
  ResultFile report(state->sOutFile, ResultFile::Staged);
  FILE* f = report.fp();

  Context c;
  c.state = state;
  c.writer = this;
  c.nFixef = nFixef;
  c.nRanef5 = nRanef5;
  c.nError = nError;
  // Fixed effects and errors are counted together: 3 and 2 give 5.
  c.N = nFixef + nError;
  GetNPack(&c.nPack);
  const int kind = state->iStderrMethod;
  // Only kinds 1 and 2 have a block of their own; any other kind reads block 0.
  c.block = kind == 2 ? 2 : kind == 1 ? 1 : 0;
  c.tables = &tables;
  // Standard errors are shown only if they were asked for, no bootstrap seed is set and the table
  // passes its check. The check comes last and is skipped when either earlier condition fails.
  c.withStderr = state->GetStderrProperties() != 0 && iBootSeed < 0 &&
                 state->IsStderrTableOK(c.nPack, kind, tables);

  WriteBanner(f);
  WriteOutcome(f, c);
  WriteFixedEffects(f, c);
  WriteCentering(f, c);
  // V goes to WriteVarFix first and then to the eigenvalue and secondary sections, so these calls
  // must keep their order.
  std::vector<double> V;
  WriteVarFix(f, c, V);
  WriteEigenvalues(f, c, V);
  WriteVarFixefInf(f, c);
  WriteSecondary(f, c, V);
  WriteVarSecondaryInf(f, c);
  WriteOmega(f, c);
  std::fputs("\n", f);
  // The same etas go to WriteSubjects and then WriteIdEta, which therefore has to come after it.
  std::vector<double> etas;
  WriteSubjects(f, c, etas);
  if (iBootSeed >= 0) WriteBootstrapIndex(f, c);
  WriteIdEta(c, etas);
  state->OutputEstimatesResiduals(f, nFixef, nRanef5, nError);
  WriteCovariateMeans(f);
  report.Close();
}

#pragma once
// The pieces of the text report (out.txt), shared by its source files. Each
// section writer prints one section of the report into the open file when
// its conditions hold.
#include <cstdio>
#include <string>
#include <vector>

class CTarvex;
class TarvexOptimization;

namespace text_report {

// What every section reads about the run.
struct Context {
  const CTarvex* state = nullptr;
  const TarvexOptimization* writer = nullptr;
  int nFixef = 0, nRanef5 = 0, nError = 0;
  int N = 0;            // nFixef + nError
  int nPack = 0;
  int block = 0;        // the block of the standard-error table in use
  bool withStderr = false;  // requested, no bootstrap run, table usable
  const std::vector<double>* tables = nullptr;

  // The selected block's covariance of fixed-effect-or-error entries a and
  // b; 0 when either has no theta position.
  double Cov(int a, int b) const;
};

// Names of the model's entries ("" for an unknown index).
std::string FixefName(int i);
std::string ErrorName(int k);
std::string Ranef5Name(int k);
std::string SecondaryName(int s);
// The simplified unit text of a model variable; "" when it has none or is
// dimensionless.
std::string SimplifiedUnits(const std::string& name);
// Id text of level l (0..4) of subject record s; "" when there is none.
std::string SubjectIdText(int s, int level);
// The text with `"` and `\` preceded by a backslash, so that a quoted field
// reads back exactly.
std::string EscapeQuoted(const std::string& text);

// Sections, in file order.
void WriteBanner(FILE* f);
void WriteOutcome(FILE* f, const Context& c);
void WriteFixedEffects(FILE* f, const Context& c);
void WriteCentering(FILE* f, const Context& c);
// Fills V (N x N, element (r, c) at r N + c) when the section is written.
void WriteVarFix(FILE* f, const Context& c, std::vector<double>& V);
void WriteEigenvalues(FILE* f, const Context& c, const std::vector<double>& V);
void WriteVarFixefInf(FILE* f, const Context& c);
void WriteSecondary(FILE* f, const Context& c, const std::vector<double>& V);
void WriteVarSecondaryInf(FILE* f, const Context& c);
void WriteOmega(FILE* f, const Context& c);
// Walks event stream 1: id and eta lines (outside a bootstrap run) and each
// subject's level-5 random effects into etas.
void WriteSubjects(FILE* f, const Context& c, std::vector<double>& etas);
void WriteBootstrapIndex(FILE* f, const Context& c);
void WriteCovariateMeans(FILE* f);

// The condition value of eigenvalues in ascending order: sqrt(largest / p-th)
// with p the first positive one, when p lies before the last position;
// false when no condition value is written.
bool ConditionNumber(const std::vector<double>& ascending, double& value);

// One residual column by its name in the report.
struct NamedColumn {
  const char* name;
  const std::vector<double>* values;
};
// Says on the standard error stream, for each column that holds values that
// are not finite numbers, how many, for which subjects and why; counts gives
// each subject's number of observations, in the order of the columns.
void ExplainNonFiniteResiduals(const std::string& report, const std::vector<int>& counts,
                               const std::vector<NamedColumn>& columns);

// "IdEta.txt", written with the report.
void WriteIdEta(const Context& c, const std::vector<double>& etas);
// "BootSubj.csv", extended by a bootstrap replicate's subjects (StagedAppend)
// once its records are: the last of the files a replicate extends
// (TarvexOptimization::OutputEstimatesBootstrap).
void WriteBootSubj(const Context& c);

}  // namespace text_report

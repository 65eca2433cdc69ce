#pragma once
// The residuals of a reference model against the independent computation of
// its reference.R: the engine's final residual step run in this process at
// the reference estimates with R's modes as the subjects' random effects,
// and the residual table of the executable's text report.
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FinalReport.h"
#include "tests/models/EngineAtReference.h"

namespace refmodel {

struct ResidualColumns {
  std::vector<double> wres, cwres, iwres;
};

// The largest |a - b| over the entries both hold; the sizes must agree.
inline double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) m = std::fmax(m, std::fabs(a[k] - b[k]));
  return m;
}

// The same with each difference taken relative to max(1, |b|): the report
// prints six significant digits.
inline double MaxScaledDiff(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
    m = std::fmax(m, std::fabs(a[k] - b[k]) / std::fmax(1.0, std::fabs(b[k])));
  return m;
}

// The residual step run in a scratch directory with the engine as the
// caller left it; the engine log it wrote there.
inline std::string FinalResidualsInScratch() {
  datatest::TempDir dir;
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  FinalResiduals();
  testing::internal::GetCapturedStdout();
  std::string log = ReadAll("tarvex7engine.log");
  EXPECT_EQ(chdir(old.c_str()), 0);
  return log;
}

// Runs the residual step in a scratch directory (it appends to the engine
// log there) with the engine prepared by the caller (its id, thetas, omega
// and sigma) and the subjects' random effects set to reference.txt's modes
// "<prefix>mode_<id>"; returns the residuals in reference.R's order
// (subjects as listed, observations in data order) and the log.
inline ResidualColumns RunFinalResiduals(const Reference& ref, const std::string& prefix,
                                         std::string* log) {
  GlobalVariables& g = global_variables;
  g.nrep_pcwres = 0;
  // The residual step allocates these itself (tests of the
  // linearisation earlier in this process may have left them allocated).
  if (g.wresvec.created()) g.wresvec.release("wresvec");
  if (g.covycorr.created()) g.covycorr.release("covycorr");
  for (double id : ref["subjects"]) {
    const std::vector<double>& mode = ref[prefix + "mode_" + std::to_string(static_cast<int>(id))];
    for (int k = 1; k <= g.leneta; ++k) g.etatable(k, EngineSubject(id)) = mode[k - 1];
  }
  *log = FinalResidualsInScratch();
  ResidualColumns r;
  for (double id : ref["subjects"]) {
    const int s = EngineSubject(id);
    for (int k = g.newsub(s); k < g.newsub(s + 1); ++k) {
      r.wres.push_back(g.wresall(k));
      r.cwres.push_back(g.cwresall(k));
      r.iwres.push_back(g.wiresall(k));
    }
  }
  return r;
}

// A column of the text report's residual table ("residuals" heading, then a
// header line of tab-separated names), by its name.
inline std::vector<double> ReportColumn(const std::string& report, const std::string& name) {
  std::vector<double> v;
  const std::size_t at = report.find("\nresiduals\n");
  if (at == std::string::npos) return v;
  std::istringstream in(report.substr(at + 11));
  std::string line, cell;
  std::getline(in, line);
  int column = -1, c = 0;
  for (std::istringstream h(line); std::getline(h, cell, '\t'); ++c)
    if (cell.find_first_not_of(' ') != std::string::npos && cell.substr(cell.find_first_not_of(' ')) == name)
      column = c;
  if (column < 0) return v;
  while (std::getline(in, line) && line.find('\t') != std::string::npos) {
    std::istringstream row(line);
    for (c = 0; std::getline(row, cell, '\t') && c < column; ++c) {
    }
    v.push_back(std::stod(cell));
  }
  return v;
}

// A model without an error term (its own likelihood of counts, categories
// or events) records each observation's prediction and whole variance; its
// WRES, CWRES and IWRES are the Pearson-type residuals of that variance
// (reference.R's res_* and start_res_*), whatever its last theta.

// In this process at the reference estimates and R's modes, with sigma set
// from the last theta as the engine start-up leaves it: the residuals do not
// take that fixed effect for a deviation. IWRES are exact; WRES and CWRES
// carry the error of the engine's central-difference Jacobian (a relative
// step of 0.002 of omega's standard deviation). No epsilon shrinkage is
// computed or logged.
inline void ExpectPearsonResidualsAtReference(const Reference& ref) {
  GlobalVariables& g = global_variables;
  ASSERT_EQ(getnerror_(), 0);
  ASSERT_NE(g.sigmalchol, 1.0);
  g.idengine = 5;
  const double sigma = g.sigmalchol;
  std::string log;
  const ResidualColumns r = RunFinalResiduals(ref, "", &log);
  EXPECT_LT(MaxDiff(r.iwres, ref["res_iwres"]), 1e-9);
  EXPECT_LT(MaxDiff(r.wres, ref["res_wres"]), 2e-5);
  EXPECT_LT(MaxDiff(r.cwres, ref["res_cwres"]), 2e-5);
  EXPECT_EQ(g.eps_shrink, -1000000.0);
  EXPECT_EQ(log.find("EPSILON SHRINKAGES"), std::string::npos) << log;
  // The engine's own value is back once the step ends.
  EXPECT_EQ(g.sigmalchol, sigma);
}

// An evaluation-only run of the executable (method 5, no iterations) at the
// model's initial estimates, whose last theta is 0: no residual is missing
// or warned about, the report's columns are reference.R's start_res_* (the
// report prints six significant digits; IWRES and Weight move with the
// engine's modes, which its minimiser stops within about 1e-5 of R's), and
// the epsilon shrinkage is not applicable.
inline void ExpectPearsonResidualsOfEvaluationRun() {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 5 /n 0 /xstderr 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("not a finite number"), std::string::npos) << run.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  EXPECT_LT(MaxScaledDiff(ReportColumn(report, "WRES"), ref["start_res_wres"]), 2e-5);
  EXPECT_LT(MaxScaledDiff(ReportColumn(report, "CWRES"), ref["start_res_cwres"]), 2e-5);
  EXPECT_LT(MaxScaledDiff(ReportColumn(report, "IWRES"), ref["start_res_iwres"]), 5e-5);
  EXPECT_LT(MaxScaledDiff(ReportColumn(report, "Weight"), ref["start_res_weight"]), 5e-5);
  EXPECT_NE(report.find("EpsShrinkage = NA\n"), std::string::npos);
}

}  // namespace refmodel

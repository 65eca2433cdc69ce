// The Laplacian engine on grouseticks (Poisson counts): the Laplace and the
// 9-point adaptive quadrature optima.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

// The Laplace optimum: -2LL within 0.001 of the Laplace approximation at
// glmer's estimates (the exact Laplace optimum, found by direct optimisation
// in R, lies 1e-4 below it). The engine's gradient test is relative to the
// -LL of 1149, so the pass stops where the objective is 3e-4 above the
// optimum in -2LL: the year effects are within 0.1 % of glmer's, the
// intercept, which trades against the mean of the locations' random effects,
// within 0.2 %, omega within 0.1 %. (With the locations' modes good to 1e-5
// only, the objective's noise stopped the pass 0.003 above the optimum, the
// intercept 1.7 % off.)
TEST(LaplacianEngineGrouseticks, LaplaceAndQuadratureOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
    ASSERT_EQ(r.packed.size(), 4u) << r.run.out << r.run.err;
    EXPECT_NEAR(r.minus2ll, ref.One("minus2ll_laplace"), 0.001) << r.run.out << r.run.err;
    const std::vector<double>& theta = ref["theta"];
    EXPECT_NEAR(r.packed[0], theta[0], 0.005 * std::fabs(theta[0]));
    for (int i = 1; i < 3; ++i)
      EXPECT_NEAR(r.packed[i], theta[i], 0.002 * std::fabs(theta[i])) << i;
    const double omega = ref.One("omega");
    EXPECT_NEAR(r.packed[3] * r.packed[3], omega, 0.003 * omega);
  }
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xnorderagq 9");
  EXPECT_NEAR(r.minus2ll, ref.One("agq9fit_minus2ll_agq9"), 0.05) << r.run.out;
}

namespace {

// The subject column of "LLbysub.dat" and the two numbers of its closing
// record (the total and the sum of the column).
struct LLbySub {
  std::vector<double> values;
  double total = NAN, sum = NAN;
};
LLbySub ReadLLbySub(const std::string& path) {
  LLbySub f;
  std::istringstream in(ReadAll(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    int index = 0;
    double value = 0;
    if (line.find("totlaplace") != std::string::npos) {
      f.total = NumberAfter(line, "=");
      f.sum = std::strtod(line.c_str() + line.rfind(' ', line.find_last_not_of(' ')) + 1, nullptr);
    } else if (s >> index >> value) {
      f.values.push_back(value);
    }
  }
  return f;
}

}  // namespace

// A stop request in the middle of an eta pass (the watcher's flag raised at
// the 1006th observation the model reports in the first iteration, with
// neither the first nor the last location in hand): the run
// ends with exit code 6 at the best point, the standard-error area holds -99
// throughout (none computed), and "LLbysub.dat" holds the contributions of
// the reported point, not of the pass the stop cut off: every location, the
// sum equal to the reported total, each value what an evaluation at the
// reported estimates gives.
TEST(LaplacianEngineGrouseticks, StopKeepsTheReportedPointsContributions) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process of its own";
  datatest::TempDir dir;
  ChildRun() = ChildEngineRun{{}, 300, 403 * 2 + 200, 1, nullptr, 1};
  const EngineRunResult r = EngineInAChild(dir, {"/m", "5", "/n", "300", "/xstderr", "1"});
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_EQ(r.exitcode, 6) << r.run.out;
  const double subject = NumberAfter(r.run.out, "RESULT stop raised at subject ");
  EXPECT_GT(subject, 1) << r.run.out;
  EXPECT_LT(subject, 63) << r.run.out;
  EXPECT_NE(r.run.out.find("RESULT stderr entries other than -99: 0"), std::string::npos);
  ASSERT_EQ(r.packed.size(), 4u) << r.run.out;
  const LLbySub stopped = ReadLLbySub(dir.Path("LLbysub.dat"));
  ASSERT_EQ(stopped.values.size(), 63u);
  double sum = 0;
  for (double v : stopped.values) {
    EXPECT_NE(v, 0.0);
    sum += v;
  }
  EXPECT_NEAR(sum, stopped.sum, 63 * 5e-7);
  EXPECT_NEAR(stopped.sum, stopped.total, 1e-9 * std::fabs(stopped.total));
  EXPECT_NEAR(2 * stopped.total, r.minus2ll, 1e-9 * std::fabs(r.minus2ll));
  datatest::TempDir again;
  const EngineRunResult check = EvaluationOnlyAt(again, r.packed);
  const LLbySub evaluated = ReadLLbySub(again.Path("LLbysub.dat"));
  ASSERT_EQ(evaluated.values.size(), 63u) << check.run.out;
  for (std::size_t j = 0; j < 63; ++j) EXPECT_NEAR(stopped.values[j], evaluated.values[j], 1e-5) << j + 1;
}

// The report of a fit is that of its estimates: its -LL is what a fresh
// evaluation at the reported estimates gives, and so are its standard errors
// (the fit's and the evaluation's Hessians are taken about the same point
// with the same random-effect modes). Each location's value depends on its
// mode to first order through the Hessian taken there, so the modes are
// found to the precision that the objective's differences need: with modes
// good to 1e-5 the fit's standard errors and its -LL were those of the noise
// of the objective, not of its shape. At glmer's estimates, the standard
// errors are those of R's Hessian of the same Laplace objective.
TEST(LaplacianEngineGrouseticks, ReportIsThatOfTheEstimates) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process of their own";
  Reference ref;
  datatest::TempDir fitDir;
  const EngineRunResult fit = RunEngine(fitDir, "/m 5 /n 300 /xstderr 1");
  ASSERT_EQ(fit.packed.size(), 4u) << fit.run.out << fit.run.err;
  EXPECT_EQ(fit.exitcode, 1) << fit.run.out;
  const std::vector<double> fitSe =
      ExternalHessianErrors(ReadAll(fitDir.Path("std_errors.asc")));
  ASSERT_EQ(fitSe.size(), 4u);

  datatest::TempDir freshDir;
  ChildRun() = ChildEngineRun{fit.packed, 0, 0};
  const EngineRunResult fresh = EngineInAChild(freshDir, {"/m", "5", "/n", "0", "/xstderr", "1"});
  EXPECT_NEAR(fresh.minus2ll, fit.minus2ll, 2e-5) << fresh.run.out;
  const std::vector<double> freshSe =
      ExternalHessianErrors(ReadAll(freshDir.Path("std_errors.asc")));
  ASSERT_EQ(freshSe.size(), 4u) << fresh.run.out;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fitSe[i], freshSe[i], 0.005 * freshSe[i]) << i;

  const std::vector<double>& theta = ref["theta"];
  const std::vector<double> glmer{theta[0], theta[1], theta[2], std::sqrt(ref.One("omega"))};
  datatest::TempDir atRDir;
  ChildRun() = ChildEngineRun{glmer, 0, 0};
  const EngineRunResult atR = EngineInAChild(atRDir, {"/m", "5", "/n", "0", "/xstderr", "1"});
  EXPECT_NEAR(atR.minus2ll, ref.One("minus2ll_laplace"), 1e-4) << atR.run.out;
  const std::vector<double> se =
      ExternalHessianErrors(ReadAll(atRDir.Path("std_errors.asc")));
  const std::vector<double>& rSe = ref["laplace_stderr"];
  ASSERT_EQ(se.size(), 4u) << atR.run.out;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(se[i], rSe[i], 0.005 * rSe[i]) << i;
}

// Poisson counts have no Gaussian likelihood: the first-order conditional
// Hessian of FOCE-ELS, and methods 3, 4, 8 and 9, need one, so the run fits by
// method 5 with the Laplace approximation (or quadrature, when asked) and
// says so at its start, once, on the standard error stream, in the engine
// log and in the report. The fit is the one asked for by /m 5 /xfocehess 0
// (or its quadrature twin), to the last digit; that one says nothing.
TEST(LaplacianEngineGrouseticks, MethodsThatNeedAGaussianLikelihoodSayWhatTheyFitBy) {
  const std::string own = " needs a Gaussian likelihood, and this model's likelihood is its own: "
                          "it is fitted by method 5 with ";
  const std::string laplace = "the Laplace approximation (as /m 5 /xfocehess 0).";
  struct Case {
    const char* arguments;
    std::string warning;  // empty: none
    const char* same;     // the earlier run whose fit this one is (none: a seed run)
  };
  const Case cases[] = {
      {"/m 5 /xfocehess 0", "", nullptr},
      {"/m 5 /xnorderagq 3", "", nullptr},
      {"/m 5", "method 5's FOCE-ELS approximation" + own +
                   "the Laplace approximation (as with /xfocehess 0).", "/m 5 /xfocehess 0"},
      {"/m 3", "method 3 (FOCE L-B)" + own + laplace, "/m 5 /xfocehess 0"},
      {"/m 4", "method 4 (FO)" + own + laplace, "/m 5 /xfocehess 0"},
      {"/m 8", "method 8 (SAEM)" + own + laplace, "/m 5 /xfocehess 0"},
      {"/m 9", "method 9 (SAEM)" + own + laplace, "/m 5 /xfocehess 0"},
      {"/m 4 /xnorderagq 3",
       "method 4 (FO)" + own + "adaptive Gauss-Hermite quadrature (3 nodes per random effect).",
       "/m 5 /xnorderagq 3"},
  };
  std::map<std::string, double> fits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, std::string(c.arguments) + " /n 300");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    fits[c.arguments] = r.minus2ll;
    if (c.same) {
      ASSERT_EQ(fits.count(c.same), 1u);
      EXPECT_EQ(r.minus2ll, fits[c.same]);
    }
    const std::string report = ReadAll(dir.Path("out.txt"));
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    if (c.warning.empty()) {
      EXPECT_EQ(r.run.err.find("likelihood"), std::string::npos) << r.run.err;
      EXPECT_EQ(report.find("# Warning"), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.run.err, "Warning: " + c.warning + "\n");
    EXPECT_NE(report.find("\n# Warning: " + c.warning + "\n"), std::string::npos) << report;
    EXPECT_NE(log.find("Warning: " + c.warning + "\n"), std::string::npos) << log;
  }
}


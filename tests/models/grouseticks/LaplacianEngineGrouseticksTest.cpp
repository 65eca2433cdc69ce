// The Laplacian engine on grouseticks (Poisson counts): the Laplace and the
// 9-point adaptive quadrature optima.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

// The Laplace optimum: -2LL within 0.005 of the Laplace approximation at
// glmer's estimates (the exact Laplace optimum, found by direct optimisation
// in R, lies 1e-4 below it). The engine's gradient test is relative to the
// -LL of 1149, so the pass stops where the objective is 0.003 above the
// optimum in -2LL: the year effects are within 0.2 % of glmer's, the
// intercept, which trades against the mean of the locations' random effects,
// within 2 %, omega within 1 %.
TEST(LaplacianEngineGrouseticks, LaplaceAndQuadratureOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
    ASSERT_EQ(r.packed.size(), 4u) << r.run.out << r.run.err;
    EXPECT_NEAR(r.minus2ll, ref.One("minus2ll_laplace"), 0.005) << r.run.out << r.run.err;
    const std::vector<double>& theta = ref["theta"];
    EXPECT_NEAR(r.packed[0], theta[0], 0.02 * std::fabs(theta[0]));
    for (int i = 1; i < 3; ++i)
      EXPECT_NEAR(r.packed[i], theta[i], 0.002 * std::fabs(theta[i])) << i;
    const double omega = ref.One("omega");
    EXPECT_NEAR(r.packed[3] * r.packed[3], omega, 0.01 * omega);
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
// the 1006th observation the model reports after the minimiser switched the
// watcher on, with neither the first nor the last location in hand): the run
// ends with exit code 6 at the best point, the standard-error area holds -99
// throughout (none computed), and "LLbysub.dat" holds the contributions of
// the reported point, not of the pass the stop cut off: every location, the
// sum equal to the reported total, each value what an evaluation at the
// reported estimates gives.
TEST(LaplacianEngineGrouseticks, StopKeepsTheReportedPointsContributions) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process of its own";
  datatest::TempDir dir;
  ChildRun() = ChildEngineRun{{}, 300, 403 * 2 + 200};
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

// The Laplacian engine (method 5) on theoph against the optima of the exact
// likelihood's approximations: FOCE-ELS, the Laplace method (the model's own
// eta Hessian) and its evaluation-only path; the iterated two-stage engine
// (method 2) against the FOCE-ELS optimum.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// The optima of the Laplace approximation (the model's own eta Hessian) and
// of FOCE-ELS (the linearised one), both found by direct optimisation in R:
// -2LL within 0.005, the thetas and sigma within 0.2 % (0.3 % for the Laplace
// method), omega's variances within 0.5 %. The minimiser stops where its
// finite-difference gradient falls below its tolerance; on the Laplace
// objective, whose modes are found to a tolerance of their own, that point
// can lie 0.2 % from the optimum in tvlKa with -2LL within 0.001 of it.
TEST(LaplacianEngineTheoph, LaplaceAndFoceElsOptima) {
  Reference ref;
  const std::string log =
      ExpectRunAtOptimum(ref, "/m 5 /n 300 /xfocehess 0", "laplace_", 0.005, 0.003, 0.005);
  EXPECT_NE(log.find("LAPLACE Hessian approximation used"), std::string::npos);
  ExpectRunAtOptimum(ref, "/m 5 /n 300", "lb_", 0.005, 0.002, 0.005);
}

// Evaluation only: no major iteration, exit code 0, and "LLbysub.dat" holds
// the subjects' contributions, which add up to the total (within their
// rounding).
TEST(LaplacianEngineTheoph, EvaluationOnlyWritesTheSubjectContributions) {
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 0");
  EXPECT_EQ(r.exitcode, 0) << r.run.out;
  EXPECT_EQ(r.run.out.find("ITRMCD ="), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("No optimization attempted - maxiters=0"),
            std::string::npos);
  std::ifstream in(dir.Path("LLbysub.dat"));
  double sum = 0;
  for (int j = 1; j <= 12; ++j) {
    int index = 0;
    double value = 0;
    ASSERT_TRUE(in >> index >> value) << j;
    EXPECT_EQ(index, j);
    sum += value;
  }
  std::string last;
  std::getline(in >> std::ws, last);
  EXPECT_NE(last.find("totlaplace, sumllbysub ="), std::string::npos) << last;
  // Each contribution is written to six decimals.
  EXPECT_NEAR(2.0 * sum, r.minus2ll, 2 * 12 * 5e-7);
}

}  // namespace

namespace {

// The iterated two-stage engine on a Gaussian model (two linearised
// fixed-effect steps per iteration) ends within one unit of method 5's
// FOCE-ELS optimum with estimates within 5 %, and the -LL it reports is the
// one that method 5 evaluates at those estimates.
TEST(TwoStageEngineTheoph, EndsNearTheFoceElsOptimum) {
  Reference ref;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 2 /n 100");
  EXPECT_NEAR(r.minus2ll, ref.One("lb_minus2ll"), 1.0) << r.run.out << r.run.err;
  ASSERT_EQ(r.packed.size(), 6u) << ReadAll(dir.Path("tarvex7engine.log"));
  // The FOCE-ELS optimum: thetas and sigma, then omega's variances.
  const std::vector<double>& theta = ref["lb_theta"];
  const std::vector<double>& omega = ref["lb_omega_diag"];
  for (int i = 0; i < 6; ++i) {
    const double expected = i < 4 ? theta[i] : omega[i - 4];
    const double got = i < 4 ? r.packed[i] : r.packed[i] * r.packed[i];
    EXPECT_NEAR(got, expected, 0.05 * std::fabs(expected)) << i;
  }
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("note: no standard error computation"),
            std::string::npos);
  // The evaluation searches every subject's etas from zero, the run ends with
  // the etas it carried; each search stops at its gradient tolerance, and the
  // FOCE-ELS term of a subject moves at first order with its etas (the log
  // determinant of the eta Hessian), so the two agree to about 1e-5 (7e-6
  // here), not to rounding. A value of another iterate is 1e-3 or more away.
  if (DataAlreadyRead()) GTEST_SKIP() << "the evaluation needs a process of its own";
  datatest::TempDir again;
  const EngineRunResult m5 = EvaluationOnlyAt(again, r.packed);
  ASSERT_EQ(m5.run.status, 0) << m5.run.out;
  EXPECT_NEAR(m5.minus2ll / 2, r.minus2ll / 2, 2e-5) << m5.run.out;
}

}  // namespace

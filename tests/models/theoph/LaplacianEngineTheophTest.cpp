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

// Laplace optimum: -2LL 355.740, thetas and sigma within 1 %, omega's
// variances within 5 %.
TEST(LaplacianEngineTheoph, LaplaceOptimum) {
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xfocehess 0");
  ASSERT_EQ(r.packed.size(), 6u) << r.run.out << r.run.err;
  EXPECT_NEAR(r.minus2ll, 355.740, 0.05);
  const double theta[] = {-2.4589, 0.4790, -3.2267, 0.70798};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.packed[i], theta[i], 0.01 * std::fabs(theta[i])) << i;
  EXPECT_NEAR(r.packed[4] * r.packed[4], 0.4276, 0.05 * 0.4276);
  EXPECT_NEAR(r.packed[5] * r.packed[5], 0.02801, 0.05 * 0.02801);
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("LAPLACE Hessian approximation used"),
            std::string::npos);
}

// FOCE-ELS (the default eta Hessian) reaches the first-order conditional
// maximum-likelihood optimum of the reference fit.
TEST(LaplacianEngineTheoph, FoceElsOptimum) {
  datatest::TempDir dir;
  Reference ref;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
  EXPECT_NEAR(r.minus2ll, ref.One("minus2ll"), 0.1) << r.run.out;
}

// Evaluation only: no major iteration, exit code 0, and "LLbysub.dat" holds
// the subjects' contributions, which add up to the total.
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
  EXPECT_NEAR(2.0 * sum, r.minus2ll, 1e-6);
}

}  // namespace

namespace {

// The iterated two-stage engine on a Gaussian model (two linearised
// fixed-effect steps per iteration) ends within one unit of method 5's
// FOCE-ELS optimum with estimates within 5 %.
TEST(TwoStageEngineTheoph, EndsNearTheFoceElsOptimum) {
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 2 /n 100");
  EXPECT_NEAR(r.minus2ll, 353.984, 1.0) << r.run.out << r.run.err;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  const std::size_t at = log.find("final parameter vector");
  ASSERT_NE(at, std::string::npos) << log;
  std::istringstream in(log.substr(at + 22));
  // Method 5's FOCE-ELS optimum: thetas and sigma, then omega's factor.
  const double foceels[] = {-2.4656, 0.48134, -3.2304, 0.70784, 0.65608, 0.16753};
  for (int i = 1; i <= 6; ++i) {
    int index = 0;
    double value = 0;
    ASSERT_TRUE(in >> index >> value) << i;
    const double expected = i <= 4 ? foceels[i - 1] : foceels[i - 1] * foceels[i - 1];
    const double got = i <= 4 ? value : value * value;
    EXPECT_NEAR(got, expected, 0.05 * std::fabs(expected)) << i;
  }
  EXPECT_NE(log.find("note: no standard error computation"), std::string::npos);
}

}  // namespace

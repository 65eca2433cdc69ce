// The Laplacian engine's check of a converged end, on theoph: a best point
// short of the maximum whose last move points on towards it gives way to a
// lower point a short way beyond it, stored as the best with its etas; a
// best point at the maximum keeps its place, the store and the parameters
// as they were. A fit that ends after its last step moves no parameter
// alone by half its size, and takes no gradient at that step's point; a
// fit whose forward differences fail a line search near the optimum goes
// on with forward differences less the error of the curvatures that the
// central difference after it met.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "tests/models/EngineAtReference.h"
#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class LaglEndProbeTheoph : public PackedEngineAtReference {
 protected:
  void SetUp() override {
    PackedEngineAtReference::SetUp();
    run.npack = n;
  }
  // The packed point with the first theta (tvlKe) moved by d.
  std::vector<double> Shifted(double d) const {
    std::vector<double> p = x;
    p[0] += d;
    return p;
  }
  // Settles the etas at p and stores p as the best point; its -LL.
  double StoreAsBest(std::vector<double> p) {
    double f = 0, fneg = 0;
    testing::internal::CaptureStdout();
    stableblup(&n, p.data(), &f, &fneg);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(laglenginevariables.laglbestll, f);
    return f;
  }
  // Runs the check with the last move from `from` to the stored best point.
  double Probe(const std::vector<double>& from, const std::vector<double>& to) {
    NoteLaglMove(run, from.data(), to.data());
    testing::internal::CaptureStdout();
    const double drop = LowerPointBeyondBest(run);
    console = testing::internal::GetCapturedStdout();
    return drop;
  }
  LaglRun run;
  std::string console;
};

// tvlKe three standard errors below the estimate, reached by a move of the
// same length: the nearest trial point, a tenth of the move further on,
// lies lower and becomes the best, with the etas settled there.
TEST_F(LaglEndProbeTheoph, BestPointShortOfTheMaximumGivesWayToALowerOneBeyond) {
  const std::vector<double> from = Shifted(-0.30), best = Shifted(-0.15);
  const double fbest = StoreAsBest(best);
  const double drop = Probe(from, best);
  ASSERT_GT(drop, 1e-6 * std::fabs(fbest)) << console;
  EXPECT_NEAR(laglenginevariables.laglbestll, fbest - drop, 1e-12);
  EXPECT_NE(console.find("lower point beyond the best along the last move"), std::string::npos);
  // The stored point lies between the best and the estimate, the other
  // parameters untouched.
  EXPECT_GT(g.vecsavebest(1), best[0]);
  EXPECT_LT(g.vecsavebest(1), x[0]);
  for (int i = 2; i <= n; ++i) EXPECT_NEAR(g.vecsavebest(i), x[i - 1], 1e-12) << i;
  // The stored value is the objective at the stored point with its etas.
  std::vector<double> stored(n + 1);
  double f = 0;
  getbestvecx(&f, stored.data(), &n);
  double settled = 0, fneg = 0;
  laglenginevariables.laglbestll = 1e100;
  testing::internal::CaptureStdout();
  stableblup(&n, stored.data(), &settled, &fneg);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(settled, f, 1e-6 * std::fabs(f));
}

// At the estimate, reached by a long move: every trial point beyond lies
// higher, so nothing is stored and the best point's parameters come back.
TEST_F(LaglEndProbeTheoph, BestPointAtTheMaximumKeepsItsPlace) {
  const std::vector<double> from = Shifted(-0.60);
  const double fbest = StoreAsBest(x);
  EXPECT_EQ(Probe(from, x), 0.0) << console;
  EXPECT_EQ(laglenginevariables.laglbestll, fbest);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(g.vecsavebest(i), x[i - 1]) << i;
  EXPECT_NEAR(g.theta(1), x[0], 1e-12);
  EXPECT_EQ(console.find("lower point"), std::string::npos);
}

// The Laplace fit from the model's start: the central re-test of its forward
// end finds it short by less than ten times the objective's noise, and the
// fit ends after one more step (code 3), within 5e-5 of the optimum of the
// Laplace approximation found by direct optimisation in R (reference.R:
// -LL 177.870206; it ends 3.4e-5 above, 1.3e-5 above where chasing the
// gradient test's pass ends with 29 more evaluations, 267 in all), and
// 1.8e-4 below where the forward end alone would have stopped.
// The step's point is the result without a gradient of its own (6
// evaluations that could show no more than the noise). Its end checks are
// the points beyond the best along the last move (3), the fresh search of
// the modes (1) and the end probe's single moves (24: the end and its 18
// moves, each theta back at its start and far both ways and the residual
// deviation and the random effects at fractions of their data scales,
// estimated by FOCE-ELS, and the 5 moves FOCE-ELS puts less than 10 above
// the end evaluated by the Laplace approximation). Moving each of the 6 parameters alone,
// both ways, by half its size (12 points far from the best, whose eta
// searches took a third of the fit's work) is left to ends whose gradient
// promises more than the noise can show.
TEST(LaglEndChecksTheoph, EndAfterTheLastStepMovesNoParameterAlone) {
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xfocehess 0");
  ASSERT_EQ(r.exitcode, 3) << r.run.out;
  const std::string& out = r.run.out;
  EXPECT_NE(out.find("one last step"), std::string::npos);
  EXPECT_NEAR(r.minus2ll / 2, Reference().One("laplace_minus2ll") / 2, 5e-5);
  const std::size_t last = out.find("one last step");
  const std::size_t end = out.find("Exiting main loop with ITRMCD=");
  ASSERT_LT(last, end);
  EXPECT_EQ(out.substr(last, end - last).find("computing"), std::string::npos)
      << out.substr(last, end - last);
  const std::size_t from = end;
  const std::size_t to = out.find("retrieved LAGLBestLL x-coord solution");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(ObjectiveEvaluations(out, from, to), 28) << out.substr(from, to - from);
  EXPECT_EQ(out.find("a parameter's own size away"), std::string::npos);
  EXPECT_LE(ObjectiveEvaluations(out), 262);
}

// FOCE-ELS from the model's start: near the optimum a line search on
// forward differences finds no lower point, and the central difference
// taken there meets the curvatures; the gradients after it are forward
// differences less their curvature error (half a central difference's
// evaluations), and the fit ends on the gradient test (code 1) at the
// optimum of the Lindstrom-Bates objective found by direct optimisation in
// R (reference.R: -LL 176.991842), or below it by no more than that
// optimisation's own precision.
TEST(LaglEndChecksTheoph, AfterAFailedSearchTheCurvaturesMetCorrectTheForwardDifferences) {
  Reference ref;
  const double optimum = ref.One("lb_minus2ll") / 2;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
  ASSERT_EQ(r.exitcode, 1) << r.run.out;
  EXPECT_LE(r.minus2ll / 2, optimum + 1e-5);
  EXPECT_GE(r.minus2ll / 2, optimum - 1e-4);
  const std::string& out = r.run.out;
  // The first failed search: the values on the exit line are equal.
  std::size_t at = out.find("fc, fp on linesearch exit");
  for (; at != std::string::npos; at = out.find("fc, fp on linesearch exit", at + 1)) {
    std::istringstream line(out.substr(at + 25, out.find('\n', at) - at - 25));
    double fc = 0, fp = 1;
    line >> fc >> fp;
    if (fc == fp) break;
  }
  ASSERT_NE(at, std::string::npos) << "no failed line search";
  const std::size_t central = out.find("computing", at);
  const std::size_t next = out.find("computing", central + 1);
  ASSERT_NE(next, std::string::npos);
  EXPECT_EQ(out.compare(central, 37, "computing central difference gradient"), 0);
  EXPECT_EQ(out.compare(next, 64,
                        "computing forward difference gradient less the curvatures' error"),
            0)
      << out.substr(next, 80);
  EXPECT_LE(ObjectiveEvaluations(out), 324);
}

// A move that went nowhere is no direction: nothing is tried.
TEST_F(LaglEndProbeTheoph, NoMoveNoProbe) {
  const double fbest = StoreAsBest(x);
  EXPECT_EQ(Probe(x, x), 0.0);
  EXPECT_EQ(laglenginevariables.laglbestll, fbest);
}

}  // namespace

// A fixed-effect minimisation that stops for want of a lower point while its
// gradient is still far above what noise leaves at an optimum has stalled:
// on a smooth objective the minimiser converges and notes no stall; on the
// same objective with a little deterministic noise it stops far from the
// optimum and the engine's exit code says it did not converge, with a
// warning; the verdict does not move with a constant added to the objective.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "tests/TempDir.h"
#include "tests/minimise/MinimiserRuns.h"

namespace {

// A quadratic bowl with its minimum at (3, -1), plus noise of amplitude
// `noise` that jumps between points a millionth apart, as an objective
// computed by a solver with a loose tolerance does.
double noise = 0, shift = 0;
double Jitter(const double* x) {
  const double s = std::sin(x[0] * 7919.123 + x[1] * 104729.77) * 43758.5453;
  return noise * (s - std::floor(s) - 0.5);
}
void Bowl(int* /*n*/, double* x, double* f) {
  *f = 100 + shift + (x[0] - 3) * (x[0] - 3) + 10 * (x[1] + 1) * (x[1] + 1) + Jitter(x);
}

struct Fit {
  std::vector<double> xp;
  int code = 0;
};

Fit MinimiseBowl() {
  int n = 2, method = 0, iexp = 0, ndigit = 0, itnlimit = 0, iagflg = 0, iahflg = 0;
  int icentral = 0, itrmcd = 0;
  double fscale = 0, dlt = 0, gradtol = 0, stepmax = 0, steptol = 0, fp = 0;
  std::vector<double> x = {0.5, 1.5}, xp(2), gp(2), gc(2), hess(4), hdiag(2), p(2), sx(2),
                      w1(2), w2(2), w3(2), typx(2);
  dfault(&n, x.data(), typx.data(), &fscale, &method, &iexp, &ndigit, &itnlimit, &iagflg,
         &iahflg, &dlt, &gradtol, &stepmax, &steptol);
  testing::internal::CaptureStdout();
  umdriver(&n, x.data(), Bowl, d1fcn, typx.data(), &fscale, &ndigit, &itnlimit, &icentral,
           &gradtol, &stepmax, &steptol, xp.data(), &fp, gp.data(), &itrmcd, hess.data(),
           hdiag.data(), gc.data(), p.data(), sx.data(), w1.data(), w2.data(), w3.data());
  testing::internal::GetCapturedStdout();
  return {xp, itrmcd};
}

class MinimiserStall : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMinimiserState();
    ForgetMinimiserEnd();
    noise = 0;
  }
  void TearDown() override {
    ResetMinimiserState();
    ForgetMinimiserEnd();
  }
};

TEST_F(MinimiserStall, SmoothObjectiveConvergesNoisyOneStallsFarFromTheOptimum) {
  const Fit smooth = MinimiseBowl();
  EXPECT_NEAR(smooth.xp[0], 3, 1e-3);
  EXPECT_NEAR(smooth.xp[1], -1, 1e-3);
  EXPECT_FALSE(MinimiserStalled(LastMinimiserEnd().code, LastMinimiserEnd().gradient,
                                LastMinimiserEnd().tolerance))
      << smooth.code << " " << LastMinimiserEnd().gradient;

  // Noise of 1e-3 on a value about 100: five digits, where the minimiser
  // assumes fifteen. Its difference gradients are then mostly noise, and its
  // line search finds no lower point far from the optimum.
  noise = 1e-3;
  const Fit noisy = MinimiseBowl();
  const MinimiserEnd& end = LastMinimiserEnd();
  EXPECT_EQ(end.code, noisy.code);
  ASSERT_EQ(noisy.code, 3);
  EXPECT_GT(std::fabs(noisy.xp[0] - 3) + std::fabs(noisy.xp[1] + 1), 1.0);
  EXPECT_GE(end.gradient, StallLimit(end.tolerance));
  EXPECT_TRUE(MinimiserStalled(end.code, end.gradient, end.tolerance));
}

// The verdict in the objective's own units: the same bowl shifted by a
// constant (as a change of the data's units shifts -LL) ends the same way.
// With noise of 1e-5 the minimiser ends next to the optimum with code 3 and
// a gradient change of about 0.3, which over |f| of the convergence test is
// harmless at 100 but thirty times the old limit at 1, where the bowl's
// floor is shifted; with noise of 1e-3 it stalls far away, shifted or not.
// The limit: 100 observations.
TEST_F(MinimiserStall, ShiftOfTheObjectiveLeavesTheVerdict) {
  struct Case {
    double noise;
    bool stalled;
  };
  for (const Case c : {Case{1e-5, false}, Case{1e-3, true}})
    for (double s : {0.0, -99.0}) {
      ResetMinimiserState();
      global_variables.nobstotal = 100;
      noise = c.noise;
      shift = s;
      const Fit fit = MinimiseBowl();
      const MinimiserEnd& end = LastMinimiserEnd();
      EXPECT_EQ(MinimiserStalled(end.code, end.gradient, end.tolerance), c.stalled)
          << c.noise << " " << s << ": code " << end.code << ", change " << end.gradient;
      if (!c.stalled) EXPECT_NEAR(fit.xp[0], 3, 0.2) << s;
    }
  shift = 0;
}

// What the engine's final report makes of its exit code and the last
// minimisation's end: only a code 3 that the last minimisation gave, with a
// gradient change of kStallFactor times its tolerance per observation or
// more, becomes 9, with one warning; the limit grows with the observations,
// whatever the objective's value.
TEST_F(MinimiserStall, StalledMinimisationTurnsTheExitCodeIntoNotConverged) {
  struct Case {
    int exitcode, code;
    double gradient;
    int nobs;
    int expected;
  };
  const double tol = 2e-4, limit450 = kStallFactor * tol * 450;
  const Case cases[] = {
      {3, 3, 25900, 450, 9},        // the noisy Laplacian fit of the bundled example
      {3, 3, limit450, 450, 9},     // at the limit exactly
      {3, 3, 34.5, 450, 3},         // that example's sound FOCE-ELS end: noise
      {3, 3, 0.41, 155, 3},         // phenobarb in other units at its optimum, -LL 1.19
      {3, 3, 0.999 * limit450, 450, 3},  // just below the limit
      {3, 3, 0.3, 0, 3},            // no observations counted: the limit of one, 0.4
      {3, 3, kStallFactor * tol, 0, 9},
      {2, 2, 25900, 450, 2},        // steps too short: a drift, not noise
      {3, 3, NAN, 450, 9},          // a gradient that is not a number
      {1, 1, 0.01, 450, 1},         // converged
      {4, 3, 25900, 450, 4},        // the exit code came from elsewhere
      {-3, 3, 25900, 450, -3},      // a fit that gave up: warned already
      {7, 7, 25900, 450, 7},
  };
  // The warning goes to the engine log of the working folder too.
  datatest::TempDir dir;
  struct InFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::string& path) { std::filesystem::current_path(path); }
    ~InFolder() { std::filesystem::current_path(before); }
  } in(dir.path());
  for (const Case& c : cases) {
    ResetMinimiserState();
    global_variables.iexitcode = c.exitcode;
    global_variables.nobstotal = c.nobs;
    NoteMinimiserEnd(c.code, c.gradient, tol);
    testing::internal::CaptureStderr();
    ReportMinimiserStall();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_variables.iexitcode, c.expected) << c.exitcode << " " << c.gradient;
    if (c.expected != kNotConvergedCode) {
      EXPECT_EQ(err, "") << c.exitcode;
      EXPECT_TRUE(global_variables.enginewarnings.empty());
      continue;
    }
    EXPECT_EQ(err.rfind("Warning: The estimation did not converge (ReturnCode = 9)", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find("too noisy"), std::string::npos) << err;
    // The model of these tests is integrated by an ODE solver: the advice
    // names its tolerances.
    EXPECT_NE(err.find("tighten the ODE solver's tolerances (/rtol, /atol)"), std::string::npos)
        << err;
    ASSERT_EQ(global_variables.enginewarnings.size(), 1u);
  }
  std::ifstream log(dir.Path("tarvex7engine.log"));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Warning: The estimation did not converge (ReturnCode = 9)"),
            std::string::npos);
}

}  // namespace

namespace {

// The entry the stall's warning names: the largest |g(i)| max(|x(i)|,
// 1/sx(i)), the first that is not a number when one is not.
TEST(LargestGradientEntry, LargestProductOfSlopeAndTypicalSize) {
  struct Case {
    std::vector<double> x, g, sx;
    int expected;
  };
  const Case cases[] = {
      {{1, 1}, {0.1, 0.2}, {1, 1}, 2},
      {{100, 1}, {0.1, 0.2}, {1, 1}, 1},    // its size makes the first slope count most
      {{0, 0}, {0.1, 0.2}, {0.01, 1}, 1},   // a typical size of 100 at 0
      {{1, 1, 1}, {0.1, NAN, 5}, {1, 1, 1}, 2},
      {{}, {}, {}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LargestGradientEntry((int)c.x.size(), c.x.data(), c.g.data(), c.sx.data()),
              c.expected);
}

}  // namespace

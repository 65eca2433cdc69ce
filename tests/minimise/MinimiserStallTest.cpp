// A fixed-effect minimisation that stops for want of a lower point while its
// gradient is still far above the tolerance has stalled: on a smooth
// objective the minimiser converges and notes no stall; on the same
// objective with a little deterministic noise it stops far from the optimum
// and the engine's exit code says it did not converge, with a warning.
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
double noise = 0;
double Jitter(const double* x) {
  const double s = std::sin(x[0] * 7919.123 + x[1] * 104729.77) * 43758.5453;
  return noise * (s - std::floor(s) - 0.5);
}
void Bowl(int* /*n*/, double* x, double* f) {
  *f = 100 + (x[0] - 3) * (x[0] - 3) + 10 * (x[1] + 1) * (x[1] + 1) + Jitter(x);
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
  EXPECT_GE(end.gradient, kStallFactor * end.tolerance);
  EXPECT_TRUE(MinimiserStalled(end.code, end.gradient, end.tolerance));
}

// What the engine's final report makes of its exit code and the last
// minimisation's end: only a code 3 that the last minimisation gave, with a
// gradient far above its tolerance, becomes 9, with one warning.
TEST_F(MinimiserStall, StalledMinimisationTurnsTheExitCodeIntoNotConverged) {
  struct Case {
    int exitcode, code;
    double gradient;
    int expected;
  };
  const double tol = 2e-4;
  const Case cases[] = {
      {3, 3, 14.07, 9},          // the noisy Laplacian fit of the bundled example
      {3, 3, 1000 * tol, 9},     // at the factor exactly
      {2, 2, 14.07, 2},          // steps too short: a drift, not noise
      {3, 3, NAN, 9},            // a gradient that is not a number
      {3, 3, 999 * tol, 3},      // noise that a sound fit can show
      {1, 1, 0.5 * tol, 1},      // converged
      {4, 3, 14.07, 4},          // the exit code came from elsewhere
      {-3, 3, 14.07, -3},        // a fit that gave up: warned already
      {7, 7, 14.07, 7},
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
    NoteMinimiserEnd(c.code, c.gradient, tol);
    testing::internal::CaptureStderr();
    ReportMinimiserStall();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_variables.iexitcode, c.expected) << c.exitcode << " " << c.gradient;
    if (c.expected != kStalledExitCode) {
      EXPECT_EQ(err, "") << c.exitcode;
      EXPECT_TRUE(global_variables.enginewarnings.empty());
      continue;
    }
    EXPECT_EQ(err.rfind("Warning: The estimation stalled (ReturnCode = 9)", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find("its tolerance, 0.0002"), std::string::npos) << err;
    EXPECT_NE(err.find("too noisy"), std::string::npos) << err;
    ASSERT_EQ(global_variables.enginewarnings.size(), 1u);
  }
  std::ifstream log(dir.Path("tarvex7engine.log"));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Warning: The estimation stalled (ReturnCode = 9)"), std::string::npos);
}

}  // namespace

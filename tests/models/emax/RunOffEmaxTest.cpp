// A user's Emax model of a concentration covariate (E = E0 + Emax CONC /
// (EC50 + CONC); E0 = tvE0 + nE0, Emax = exp(tvlEmax + nlEmax), EC50 =
// exp(tvlEC50) with no random effect; additive error), fitted by method 1
// (ZUDOD) from tvE0 = 800, twenty times its start: the fit ended ReturnCode
// 1 at -LL 1550.03 with tvlEC50 at 43, an EC50 where the drug has no effect,
// where the likelihood no longer depends on it and its slope is 0 (the
// optimum, checked in R, is 1008.84). A fit that says converged must stand
// at the optimum (within the sampling noise of the method's -LL); one that
// cannot get there says it did not converge and names the theta.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::NumberAfter;

TEST(RunOffEmax, ZudodFromAFarBaselineIsNotCalledConvergedOnThePlateau) {
  const std::string model = TARVEX_MODEL_DIR;
  datatest::TempDir dir;
  dir.Write("inits.csv", "## Param, low, init, high\ntvE0,,800,\n");
  const childprocess::Outcome run = childprocess::Run(
      dir.path(), {TARVEX_MODEL_EXE, "/fixef", "inits.csv", "/m", "1", "/n", "300",
                   model + "/cols.txt", model + "/data.csv", "out.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  const double code = NumberAfter(report, "ReturnCode = ");
  if (code >= 1 && code <= 3) {
    EXPECT_NEAR(-NumberAfter(report, "LogLikelihood = "), 1008.84, 0.5) << "converged";
    return;
  }
  EXPECT_EQ(code, 9);
  EXPECT_NE(run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in tvlEC50: "),
            std::string::npos)
      << run.err;
}

}  // namespace

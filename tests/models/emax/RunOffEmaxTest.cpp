// A user's Emax model of a concentration covariate (E = E0 + Emax CONC /
// (EC50 + CONC); E0 = tvE0 + nE0, Emax = exp(tvlEmax + nlEmax), EC50 =
// exp(tvlEC50) with no random effect; additive error), fitted by method 1
// (ZUDOD) from tvE0 = 800, twenty times its start: the fit ended ReturnCode
// 1 at -LL 1550.03 with tvlEC50 at 43, an EC50 where the drug has no effect,
// where the likelihood no longer depends on it and its slope is 0 (the
// optimum, checked in R, is 1008.84); on the first 20 subjects alike, with
// tvlEC50 at 190. A fit that says converged must stand at the optimum
// (within the sampling noise of the method's -LL, here that of the fit from
// the model's own start); one that cannot get there says it did not
// converge and names the theta. The test fits the first 20 subjects, half
// the work.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::NumberAfter;

const std::string kModel = TARVEX_MODEL_DIR;

// ZUDOD's report on the data of dir, from the fixed effects given.
std::string Zudod(const datatest::TempDir& dir, const std::string& fixef,
                  childprocess::Outcome* run) {
  dir.Write("inits.csv", "## Param, low, init, high\n" + fixef);
  *run = childprocess::Run(dir.path(), {TARVEX_MODEL_EXE, "/fixef", "inits.csv", "/m", "1", "/n",
                                        "300", kModel + "/cols.txt", "data.csv", "out.txt"});
  return testtext::ReadAll(dir.Path("out.txt"));
}

TEST(RunOffEmax, ZudodFromAFarBaselineIsNotCalledConvergedOnThePlateau) {
  datatest::TempDir dir;
  std::ifstream in(kModel + "/data.csv");
  std::ostringstream first20;
  std::string line;
  while (std::getline(in, line))
    if (line.empty() || line[0] == '#' || std::stoi(line) <= 20) first20 << line << "\n";
  dir.Write("data.csv", first20.str());
  childprocess::Outcome run;
  const std::string report = Zudod(dir, "tvE0,,800,\n", &run);
  ASSERT_EQ(run.status, 0) << run.err;
  const double code = NumberAfter(report, "ReturnCode = ");
  if (code >= 1 && code <= 3) {
    childprocess::Outcome own;
    const std::string optimum = Zudod(dir, "tvE0,,40,\n", &own);  // the model's own start
    EXPECT_NEAR(NumberAfter(report, "LogLikelihood = "), NumberAfter(optimum, "LogLikelihood = "),
                0.5)
        << "converged";
    return;
  }
  EXPECT_EQ(code, 9);
  EXPECT_NE(run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in tvlEC50: "),
            std::string::npos)
      << run.err;
}

// ZUDOD from nE0's variance at 1e-6 (the model's 10 times 1e-7): an EM
// method cannot leave a variance that collapsed, since each subject's
// posterior of that random effect collapses with it, and the fit ended
// ReturnCode 1 at -LL 1099.42 with that variance at 1.05e-6, some 90 above
// the optimum (1008.84, checked in R), where nE0's standard deviation at
// half its data scale lowers -LL by importance sampling by 24.
TEST(RunOffEmax, ZudodFromACollapsedVarianceIsNotCalledConverged) {
  datatest::TempDir dir;
  const childprocess::Outcome run = childprocess::Run(
      dir.path(),
      {TARVEX_MODEL_EXE, "/m", "1", "/n", "300", kModel + "/cols.txt", kModel + "/data.csv",
       "out.txt"},
      {{"START_OMEGA=1e-6 0.1"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  const double code = NumberAfter(report, "ReturnCode = ");
  if (code >= 1 && code <= 3) {
    EXPECT_NEAR(-NumberAfter(report, "LogLikelihood = "), 1008.84, 0.5) << "converged";
    return;
  }
  EXPECT_EQ(code, 9);
  EXPECT_NE(run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in nE0: "),
            std::string::npos)
      << run.err;
}

}  // namespace

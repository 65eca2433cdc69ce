// The users' Hill model (E = E0 + Emax C^g / (EC50^g + C^g), random effects
// on E0 and Emax, proportional error) refitted by method 2 from where its fit
// from the residual deviation at 0.001 ended: ReturnCode 2 at -LL 1468.934
// with tvlEmax at -10.85, where Emax hardly acts (the optimum is 832.171;
// tvlEmax alone at 0 lowers -LL by 23.4). The refit ended the run with status
// 1 ("Approximating linmix problem unbounded"). The data's scales measured at
// that start made typical sizes of 10^4 to 10^5 for tvlEmax, tvlEC50 and
// tvlGam and tried the random effect on Emax, at a deviation of 1.09, at
// 378374: the first fixed-effect step ran tvlEC50 to 4043 and tvlGam to 3503
// (-LL 4329.7, rejected), and the next iteration, which went on from there,
// met a linearised problem that was not a number at its own start. A refit
// from a legitimate point ends normally: at the optimum, or not converged
// with a warning that says why.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ReportedFit.h"

namespace {

const std::vector<std::string> kPlateauSigmaOmega = {"START_SIGMA=0.716941077650234",
                                                     "START_OMEGA=0.0012065416 1.1813822"};
const char* const kPlateauThetas =
    "tvlE0,,3.45156502024857,\ntvlEmax,,-10.8465065650763,\ntvlEC50,,1.13131699932603,\n"
    "tvlGam,,1.33754594003016,";

TEST(TwoStageRefitHill, FromThePlateauEndsWithoutAnError) {
  const refmodel::ReportedFit f = refmodel::FitReported(
      TARVEX_MODEL_EXE, TARVEX_MODEL_DIR, "2", "data.csv", kPlateauSigmaOmega, kPlateauThetas);
  refmodel::ExpectOptimumOrNotConverged(f, 832.171 - 0.05, 832.171 + 0.05);
}

// The scales at the plateau, from the console's table (thetas, then random
// effects). tvlEC50 and tvlGam act only through Emax, about 2e-5 there: -LL
// does not depend on them (0, no scale). tvlEmax moves the predictions by a
// residual (some 0.7 x 31) where Emax grows by e^14.6; the slopes made that
// 378374, e^378374. tvlE0 and tvlEmax enter the model as their random
// effects do (exp(tvlE0 + nlE0)), so each has its random effect's scale.
TEST(TwoStageRefitHill, DataScalesAtThePlateau) {
  datatest::TempDir dir;
  dir.Write("inits.csv", std::string("## Param, low, init, high\n") + kPlateauThetas + "\n");
  const std::string model = TARVEX_MODEL_DIR;
  const childprocess::Outcome run = childprocess::Run(
      dir.path(),
      {TARVEX_MODEL_EXE, "/fixef", "inits.csv", "/m", "2", "/n", "0", model + "/cols.txt",
       model + "/data.csv", "out.txt"},
      {kPlateauSigmaOmega});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::size_t at = run.out.find("data scales of the thetas and random effects");
  ASSERT_NE(at, std::string::npos) << run.out;
  std::istringstream table(run.out.substr(at));
  std::string line, kind;
  std::getline(table, line);
  std::vector<double> theta, eta;
  for (int k = 0; k < 7 && table >> kind; ++k) {
    int index = 0;
    double scale = 0;
    table >> index >> scale;
    (kind == "theta" ? theta : eta).push_back(scale);
  }
  ASSERT_EQ(theta.size(), 5u) << run.out.substr(at, 400);
  ASSERT_EQ(eta.size(), 2u);
  EXPECT_EQ(theta[2], 0.0);  // tvlEC50
  EXPECT_EQ(theta[3], 0.0);  // tvlGam
  EXPECT_GT(theta[1], 1.0);  // tvlEmax
  EXPECT_LT(theta[1], 20.0);
  EXPECT_NEAR(theta[0], eta[0], 1e-6 * eta[0]);
  EXPECT_NEAR(theta[1], eta[1], 1e-6 * eta[1]);
}

}  // namespace

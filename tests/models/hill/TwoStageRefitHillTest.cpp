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

#include <cmath>
#include <map>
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

// The scales that method 2 changes at the plateau, from its console's lines
// "data scale of theta 2 tried by a move: 378374.75 -> 5.77". tvlEC50 and
// tvlGam act only through Emax, about 2e-5 there: -LL does not depend on
// them (0, no scale). tvlEmax moves the predictions by a residual (some 0.7
// x 31) where Emax grows by e^14.6; its slopes made that 378374. tvlEmax
// enters the model as nlEmax does (exp(tvlEmax + nlEmax)), so the two get
// one scale; tvlE0's and nlE0's, measured at sound values, stand.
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
  std::map<std::string, double> changed;  // "theta 2", "eta 2": the new scale
  const std::string key = "data scale of ";
  for (std::size_t at = run.out.find(key); at != std::string::npos;
       at = run.out.find(key, at + 1)) {
    std::istringstream line(run.out.substr(at + key.size()));
    std::string kind, tried, by, a, move, arrow;
    int index = 0;
    double before = 0, after = NAN;
    line >> kind >> index >> tried >> by >> a >> move >> before >> arrow >> after;
    changed[kind + " " + std::to_string(index)] = after;
  }
  ASSERT_EQ(changed.size(), 4u) << run.out;
  EXPECT_EQ(changed["theta 3"], 0.0);  // tvlEC50
  EXPECT_EQ(changed["theta 4"], 0.0);  // tvlGam
  EXPECT_GT(changed["theta 2"], 1.0);  // tvlEmax
  EXPECT_LT(changed["theta 2"], 20.0);
  EXPECT_NEAR(changed["eta 2"], changed["theta 2"], 1e-6 * changed["theta 2"]);
}

}  // namespace

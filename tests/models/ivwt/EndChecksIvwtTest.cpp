// A user's one-compartment infusion with a weight effect on clearance
// (ivwt: Cl = exp(tvlCl + dlCldlWT log(WT/70) + nlCl), V = exp(tvlV + nlV),
// proportional error), fitted by method 3 from starts a user would try. Its
// direct minimisation ended converged where the gradient test failed:
// - data.csv from the residual deviation started at a hundredth: ReturnCode
//   2 at -LL 1090.699 with dlCldlWT 0.438 (optimum 1090.370 at 0.625), two
//   steps in a row gaining nothing on a poor quasi-Newton Hessian;
// - ivwt12.csv from tvlCl 1.2 - ln 20: ReturnCode 2 at -LL 1919.46 with
//   every parameter run off (CEps 5e12; optimum 1085.18).
// A fit that says converged must stand at the optimum (the optima were
// checked in R); one that cannot get there says it did not converge and
// names the parameter. The model reads its starts of omega and the residual
// deviation from START_OMEGA_FACTOR and START_SIGMA_FACTOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/models/ReportedFit.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

using Fit = refmodel::ReportedFit;

Fit FitMethodThree(const std::string& data, const std::vector<std::string>& env,
        const std::string& fixef = "") {
  return refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, "3", data, env, fixef);
}

TEST(EndChecksIvwt, MethodThreeConvergedOnlyAtTheOptimum) {
  struct Case {
    const char* what;
    std::string data, fixef;
    std::vector<std::string> env;
    double optimum;
  };
  const Case cases[] = {
      {"residual deviation started at a hundredth", "data.csv", "", {"START_SIGMA_FACTOR=0.01"},
       1090.370},
      {"tvlCl started at 1.2 - ln 20", "ivwt12.csv", "tvlCl,,-1.79573227355399,", {}, 1085.18},
  };
  for (const Case& c : cases)
    refmodel::ExpectOptimumOrNamedNotConverged(FitMethodThree(c.data, c.env, c.fixef), c.optimum,
                                               c.what);
}

// FOCE-ELS (method 5) on ivwtsim.csv (50 subjects simulated from the model
// at tvlCl 1.4, dlCldlWT 0.64, tvlV 3.22, omega 0.077 and 0.045, CEps 0.16)
// from the residual deviation started at a hundred times the model's: two
// subjects' eta searches, warm started from etas carried over from points
// where CEps was large, ended short of their modes (code 2, where they
// started) at every evaluation from then on, and the fit ended ReturnCode 1
// at -LL 1124.750 with dlCldlWT 0.357. The figure pinned, 1117.776
// (dlCldlWT 0.637), is this engine's own end from the model's start, not a
// figure from outside (no independent optimum of the FOCE-ELS objective on
// these data is at hand): the test checks that the poor start reaches the
// same end as the good one.
TEST(EndChecksIvwt, MethodFiveEtasDoNotFreezeShortOfTheirModes) {
  const Fit f = refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, "5", "ivwtsim.csv",
                                      {"START_SIGMA_FACTOR=100"});
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  ASSERT_GE(f.code, 1);
  ASSERT_LE(f.code, 3);
  EXPECT_NEAR(f.minusll, 1117.776, 0.05);
}

}  // namespace

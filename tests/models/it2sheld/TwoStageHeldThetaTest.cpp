// it2sheld (the pkpd reference model with weight on Ka, doses into Aa and A1,
// and the covariance of nlCl and nlV frozen at 0.02) fitted by method 2 with
// tvlKe0 held at its start (/fixef low = init = high = -0.5). The first
// fixed-effect step's minimiser took a linearised objective of -4e14 as its
// best point: a subject's Newton correction (1.2150e18) above the quadratic
// it corrects (1.2132e18), rounding error on an eta Hessian near singular at
// a trial point far from where the subject was linearised. Nothing later
// counted as better, and the fit was reported converged at its start
// (ReturnCode 1 at -LL 685.056). Held at -0.5 +- 1e-7 instead, the same
// trial point came out at +1.8e15 and the fit reached 661.466. Holding a
// theta at its start fits like holding it at any value.
#include <gtest/gtest.h>

#include <string>

#include "tests/models/ReportedFit.h"

namespace {

// Method 2 with tvlKe0 between low and high (started at -0.5), after at most
// iterations iterations.
refmodel::ReportedFit HeldFit(const std::string& low, const std::string& high,
                              const char* iterations) {
  datatest::TempDir dir;
  dir.Write("inits.csv", "## Param, low, init, high\ntvlKe0," + low + ",-0.5," + high + "\n");
  const std::string model = TARVEX_MODEL_DIR;
  refmodel::ReportedFit f;
  f.run = childprocess::Run(dir.path(), {TARVEX_MODEL_EXE, "/fixef", "inits.csv", "/m", "2", "/n",
                                         iterations, model + "/cols.txt", model + "/data.csv",
                                         "out.txt"});
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  f.code = testtext::NumberAfter(report, "ReturnCode = ");
  f.minusll = -testtext::NumberAfter(report, "LogLikelihood = ");
  return f;
}

TEST(TwoStageHeldTheta, HeldAtItsStartFitsLikeHeldAnywhere) {
  // The first iteration: from 685.056 to 662.62 either way.
  const refmodel::ReportedFit held = HeldFit("-0.5", "-0.5", "1");
  const refmodel::ReportedFit near = HeldFit("-0.5000001", "-0.4999999", "1");
  ASSERT_EQ(held.run.status, 0) << held.run.err;
  ASSERT_EQ(near.run.status, 0) << near.run.err;
  EXPECT_NEAR(held.minusll, near.minusll, 0.01);
  // To convergence: far below the start (685.056). The iterations settle at
  // 661.465 (as with tvlKe0 free, which ends at -0.5), where a Newton step
  // along one theta still lowers -LL by 0.27; from there the end's slope
  // test takes the fit to about 660.6, and the fit either says converged
  // there or ends not converged, naming the parameters.
  const refmodel::ReportedFit end = HeldFit("-0.5", "-0.5", "300");
  EXPECT_LT(end.minusll, 661.465 + 0.05);
  refmodel::ExpectOptimumOrNotConverged(end, 660.55, 660.70);
}

}  // namespace

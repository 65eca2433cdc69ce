// A two-compartment oral model of our own (tests/models/pk2oral: 40
// subjects of 12 samples after 500 mg, simulated by sim.py with Cl 5, V 30,
// Ka 1.2, Q 8, V2 60 and a combined error of 0.2 and 10 %), fitted by the
// naive pooled method (6). From its residual deviation started at a
// hundredth the fit ended ReturnCode 1 at -LL 768.54 with tvlQ run to 12.3,
// where the two compartments act as one and -LL no longer depends on it,
// against 673.44 from the model's own start. A fit that says converged must
// stand at the optimum; one that cannot get there says it did not converge
// and names the parameter.
//
// The first-order method (4) from tvlCl started at a twentieth (1.5 - ln 20)
// ended "converged" where its last theta step could not get under way: on
// seed15.csv (sim.py 15) ReturnCode 1 at -LL 656.98 with tvlV2 run off to
// e^-4.2, where the peripheral compartment no longer counts, against 453.31
// from the model's own start; on data.csv the end checks must not call a
// stationary point above the optimum converged either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/models/ReportedFit.h"

namespace {

using Fit = refmodel::ReportedFit;

const std::string kModelDir = TARVEX_MODEL_DIR;

Fit Fitted(const char* method, const std::string& data, const std::vector<std::string>& env,
           const std::string& fixef = "") {
  return refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, method, data, env, fixef);
}

TEST(EndChecksPk2oral, NaivePooledFromAFarResidualDeviationConvergedOnlyAtTheOptimum) {
  const Fit own = Fitted("6", "data.csv", {});
  ASSERT_EQ(own.run.status, 0) << own.run.err;
  ASSERT_EQ(own.code, 1) << own.run.err;
  for (const char* factor : {"0.01", "100"}) {
    const Fit f = Fitted("6", "data.csv", {std::string("START_SIGMA_FACTOR=") + factor});
    ASSERT_EQ(f.run.status, 0) << factor << "\n" << f.run.err;
    if (f.code >= 1 && f.code <= 3) {
      EXPECT_NEAR(f.minusll, own.minusll, 0.05) << "CEps times " << factor;
      continue;
    }
    EXPECT_EQ(f.code, 9) << factor;
    EXPECT_NE(f.run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in "),
              std::string::npos)
        << factor << "\n" << f.run.err;
  }
}

// A converged end may not lie above where the fit from the model's own start
// ends (data.csv has two optima 0.36 apart: from omega started a hundred
// times larger the fit ends at the lower, a refit from the higher stays).
TEST(EndChecksPk2oral, FirstOrderFromTvlClAtATwentiethConvergedOnlyAtTheOptimum) {
  for (const char* data : {"seed15.csv", "data.csv"}) {
    const Fit own = Fitted("4", data, {});
    ASSERT_EQ(own.run.status, 0) << data << "\n" << own.run.err;
    ASSERT_EQ(own.code, 1) << data << "\n" << own.run.err;
    const Fit f = Fitted("4", data, {}, "tvlCl,,-1.49573227355399,");
    ASSERT_EQ(f.run.status, 0) << data << "\n" << f.run.err;
    if (f.code >= 1 && f.code <= 3) {
      EXPECT_LT(f.minusll, own.minusll + 0.05) << data << ": converged (" << f.code << ")";
      continue;
    }
    EXPECT_EQ(f.code, 9) << data;
    EXPECT_NE(f.run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in "),
              std::string::npos)
        << data << "\n" << f.run.err;
  }
}

}  // namespace

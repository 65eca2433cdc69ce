// A two-compartment oral model of our own (tests/models/pk2oral: 40
// subjects of 12 samples after 500 mg, simulated by sim.py with Cl 5, V 30,
// Ka 1.2, Q 8, V2 60 and a combined error of 0.2 and 10 %), fitted by the
// naive pooled method (6). From its residual deviation started at a
// hundredth the fit ended ReturnCode 1 at -LL 768.54 with tvlQ run to 12.3,
// where the two compartments act as one and -LL no longer depends on it,
// against 673.44 from the model's own start. A fit that says converged must
// stand at the optimum; one that cannot get there says it did not converge
// and names the parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::NumberAfter;

struct Fit {
  childprocess::Outcome run;
  double code = NAN, minusll = NAN;
};

Fit NaivePooled(const std::vector<std::string>& env) {
  const std::string model = TARVEX_MODEL_DIR;
  datatest::TempDir dir;
  Fit f;
  f.run = childprocess::Run(dir.path(),
                            {TARVEX_MODEL_EXE, "/m", "6", "/n", "300", model + "/cols.txt",
                             model + "/data.csv", "out.txt"},
                            {env});
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  f.code = NumberAfter(report, "ReturnCode = ");
  f.minusll = -NumberAfter(report, "LogLikelihood = ");
  return f;
}

TEST(EndChecksPk2oral, NaivePooledFromAFarResidualDeviationConvergedOnlyAtTheOptimum) {
  const Fit own = NaivePooled({});
  ASSERT_EQ(own.run.status, 0) << own.run.err;
  ASSERT_EQ(own.code, 1) << own.run.err;
  for (const char* factor : {"0.01", "100"}) {
    const Fit f = NaivePooled({std::string("START_SIGMA_FACTOR=") + factor});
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

}  // namespace

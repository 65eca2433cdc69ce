// Orthodont with its omega started at 1e-4 of the model's start (3e-4 and
// 5e-6): method 3 ended ReturnCode 2 at -LL 240.335 with omega(nb1) left at
// 4.3e-6, 23.9 above the optimum, its end check having taken a central
// difference along nb0 alone, while nb1's variance, far below its data
// scale, lies where the slope of -LL in it vanishes. A fit that says
// converged stands at R's maximum-likelihood optimum (reference.txt, lme
// with method "ML").
#include <gtest/gtest.h>

#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

TEST(EndProbeOrthodont, MethodThreeFromOmegaFarBelowItsScaleReachesTheOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process that has not read the data";
  Reference ref;
  datatest::TempDir dir;
  ChildEngineRun run;
  run.maxiter = 300;
  run.engine = engine7foce;
  run.omegaScale = 1e-4;
  ChildRun() = run;
  const EngineRunResult r = EngineInAChild(dir, {"/m", "3", "/n", "300"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const double code = NumberAfter(r.run.out, "RESULT exit code");
  const double ll = NumberAfter(r.run.out, "RESULT final LL");
  ASSERT_GE(code, 1) << r.run.out;
  ASSERT_LE(code, 3);
  EXPECT_NEAR(ll, ref["loglik"][0], 0.05);
}

}  // namespace

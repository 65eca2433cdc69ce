// The importance-sampling EM engine (method 1) on sleepstudy: the model is
// linear in its random effects, so the exact likelihood is lmer's and every
// method reaches the same optimum; ZUDOD's must be within its sampling error.
#include <cmath>
#include <string>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

TEST(ZudodSleepstudy, ReachesTheExactMaximumLikelihood) {
  datatest::TempDir dir;
  Reference ref;
  const ExeRun run = RunModelExe(dir, "/m 1 /n 150 /xisample 1000 /xmcpem 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(2.0 * NumberAfter(run.out, "refloglike="), ref.One("minus2ll"), 0.5);
  const std::string out = ReadAll(dir.Path("out.txt"));
  const std::vector<double>& theta = ref["theta"];
  for (int k = 0; k < 2; ++k)
    EXPECT_NEAR(NumberAfter(out, "theta[" + std::to_string(k) + "] = "), theta[k],
                0.01 * std::fabs(theta[k]))
        << k;
}

}  // namespace

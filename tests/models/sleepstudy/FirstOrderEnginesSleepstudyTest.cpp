// sleepstudy is linear in its random effects: the first-order and the
// Lindstrom-Bates linearisations are exact, and both methods reach the
// maximum-likelihood fit of lme4 (the executable of the model, -2LL).
#include <cmath>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(FirstOrderEnginesSleepstudy, BothMethodsReachTheExactMaximum) {
  Reference ref;
  struct Case {
    const char* arguments;
    const char* heading;
  };
  for (const Case& c : {Case{"/m 3", "best FOCELogLike, ELS="}, Case{"/m 4", "best FO -LL, ELS="}}) {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.arguments);
    const EngineFit fit = ParseEngineFit(run.out, c.heading);
    ASSERT_TRUE(fit.found) << c.arguments << "\n" << run.err;
    EXPECT_NEAR(2 * fit.minusll, ref.One("minus2ll"), 0.02) << c.arguments;
    ASSERT_GE(fit.packed.size(), 3u);
    const std::vector<double>& theta = ref["theta"];
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(fit.packed[i], theta[i], 0.002 * std::fabs(theta[i])) << c.arguments << i;
  }
}

}  // namespace

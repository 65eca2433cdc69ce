// ZUDOD (method 1) end to end on theoph's data with theophmix, whose
// covariate matrix leaves tvlKe out: tvlKe is then a mixratio-like theta
// (class 2) where theoph makes it a bare one (class 1, tied to an extra
// random effect). Either way the thetas that no regression moves are
// optimised over the resampled random effects, and the fit reaches the
// maximum of the exact likelihood of theoph's reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(ZudodMixratio, MixratioLikeThetaIsFittedOverTheResampledRandomEffects) {
  Reference ref("../theoph/reference.txt");
  datatest::TempDir dir;
  const ExeRun run =
      RunModelExe(dir, "/m 1 /n 150 /xisample 300 /xmcpem 0", ModelFile("../theoph"));
  ASSERT_EQ(run.status, 0) << run.err;
  // The classes: tvlKe mixratio-like, tvlKa and tvlCl paired with their
  // random effects, CEps the residual error; tvlKe alone is optimised.
  for (const char* line : {" number of mixratio-like parameters=           1",
                           " theta            1  is a mixratio-like parameter",
                           " theta            2  is base paired",
                           " theta            3  is base paired", " theta            4  is eps",
                           " nactivearg =           1", " ipure=           1"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  EXPECT_NE(run.out.find(" NPsir final obj.value="), std::string::npos);
  EXPECT_EQ(NumberAfter(run.out, "Normal exit from ZUDOD engine, exit code="), 1.0);
  // The maximum of the exact (9-point quadrature) likelihood.
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_NEAR(-2.0 * NumberAfter(out, "LogLikelihood = "), ref.One("agq9_opt_minus2ll"), 0.3);
  const std::vector<double>& theta = ref["agq9_opt_theta"];
  for (std::size_t k = 0; k < theta.size(); ++k)
    EXPECT_NEAR(NumberAfter(out, "theta[" + std::to_string(k) + "] = "), theta[k],
                0.02 * std::fabs(theta[k]))
        << k;
}

}  // namespace

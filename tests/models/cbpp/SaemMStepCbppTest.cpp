// The M step of the stochastic approximation EM engine on cbpp, a model
// whose likelihood is not Gaussian (binomial counts; one random effect, the
// herd's intercept b1, on the natural scale): the intercept moves by the mean
// random effect of the herds and the chains move back by as much, while the
// residual variance, its deviation and the last theta keep their values
// whatever the residual factor of the sweep.
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "tests/models/EngineAtReference.h"
#include "tests/sampling/SaemRunSetup.h"

using namespace refmodel;

namespace {

TEST(SaemMStepCbpp, NaturalScaleStepAndNoResidualError) {
  SizeEngine();
  Reference ref;
  // The step's numbered files land in a scratch directory.
  datatest::TempDir dir;
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PrepareEngine(ref, 5, 1, 1);
  GlobalVariables& g = global_variables;
  ASSERT_EQ(allowgaussianfit_(), 0);
  if (!g.xmusub.created()) g.xmusub.create("xmusub", g.hessiandimension);
  int maxiter = 1;
  SaemRun run;
  samplingtest::StartSaemRun(run, &maxiter);
  const std::vector<double> theta(&g.theta(1), &g.theta(1) + g.ntheta);
  g.sigmasq = 2.5;
  g.sigmalchol = 1.5;
  for (double& m : run.eta_mean2) m = -0.4;
  g.omegasubnew(1, 1) = 0.3;
  saemenginevariables.zsummer = 4.0;
  testing::internal::CaptureStdout();
  SaemMStep(run, 1);
  SaemCloseNumberedFiles();
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(g.theta(1), theta[0] - 0.4, 1e-14);
  for (int j = 2; j <= g.ntheta; ++j) EXPECT_EQ(g.theta(j), theta[j - 1]) << j;
  EXPECT_EQ(g.sigmasq, 2.5);
  EXPECT_EQ(g.sigmalchol, 1.5);
  for (double x : run.samplemcmc2) EXPECT_NEAR(x, 0.1 + 0.4, 1e-14);
  EXPECT_EQ(g.omega(1, 1), 0.3);
  global_variables.xmusub.release("xmusub");
  EXPECT_EQ(chdir(old.c_str()), 0);
}

}  // namespace

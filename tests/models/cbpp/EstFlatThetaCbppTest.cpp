// The fixed-effect optimiser over held random effects on cbpp (no Gaussian
// fit: all thetas move): at glmer's conditional modes it starts from glmer's
// fixed effects and ends at a stationary point of the objective, with its
// Hessian factor kept for later starts and the gradient count restored.
#include <cmath>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

TEST(EstFlatThetaCbpp, EndsAtAStationaryPointOfTheHeldEtaObjective) {
  SizeEngine();
  Reference ref;
  PrepareEngine(ref, 5, 0, 1);
  GlobalVariables& g = global_variables;
  for (int i = 1; i <= g.ntheta; ++i) {  // no bounds
    g.thetalo(i) = -1e100;
    g.thetahi(i) = 1e100;
  }
  for (double id : ref["subjects"]) {
    const int s = EngineSubject(id);
    g.etatable(1, s) = ref.One("eta_" + std::to_string(static_cast<int>(id)));
  }
  std::vector<double> start(g.theta.data(), g.theta.data() + g.ntheta);
  double fstart = 0, fpls = 0;
  testing::internal::CaptureStdout();
  fcnthetampi(&g.ntheta, start.data(), &fstart);
  g.icountgrad = 17;
  estflattheta(&fpls);
  std::vector<double> x(g.theta.data(), g.theta.data() + g.ntheta);
  double fend = 0;
  fcnthetampi(&g.ntheta, x.data(), &fend);
  // Central differences of the objective at the result.
  std::vector<double> grad(g.ntheta);
  for (int i = 0; i < g.ntheta; ++i) {
    std::vector<double> up = x, down = x;
    const double h = 1e-4;
    up[i] += h;
    down[i] -= h;
    double fu = 0, fd = 0;
    fcnthetampi(&g.ntheta, up.data(), &fu);
    fcnthetampi(&g.ntheta, down.data(), &fd);
    grad[i] = (fu - fd) / (2 * h);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("estflattheta ITRMCD="), std::string::npos) << out;
  EXPECT_LE(fend, fstart);
  EXPECT_NEAR(fend, fpls, 1e-9 * std::fabs(fpls));
  for (int i = 0; i < g.ntheta; ++i) {
    EXPECT_LT(std::fabs(grad[i]), 1e-3) << i;
    EXPECT_EQ(g.xpls(i + 1), x[i]) << i;
  }
  EXPECT_EQ(g.icountgrad, 17);
  EXPECT_EQ(g.ibluphess, 0);
  for (int j = 1; j <= g.ntheta; ++j) {
    EXPECT_GT(g.flathess(j, j), 0.0) << j;
    for (int i = 1; i < j; ++i) EXPECT_EQ(g.flathess(i, j), 0.0) << i << " " << j;
  }
}

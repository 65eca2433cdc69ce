// The Laplacian engine on grouseticks (Poisson counts): the Laplace and the
// 9-point adaptive quadrature optima.
#include <cmath>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

// The Laplace optimum: -2LL within 0.005 of the Laplace approximation at
// glmer's estimates (the exact Laplace optimum, found by direct optimisation
// in R, lies 1e-4 below it). The engine's gradient test is relative to the
// -LL of 1149, so the pass stops where the objective is 0.003 above the
// optimum in -2LL: the year effects are within 0.2 % of glmer's, the
// intercept, which trades against the mean of the locations' random effects,
// within 2 %, omega within 1 %.
TEST(LaplacianEngineGrouseticks, LaplaceAndQuadratureOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
    ASSERT_EQ(r.packed.size(), 4u) << r.run.out << r.run.err;
    EXPECT_NEAR(r.minus2ll, ref.One("minus2ll_laplace"), 0.005) << r.run.out << r.run.err;
    const std::vector<double>& theta = ref["theta"];
    EXPECT_NEAR(r.packed[0], theta[0], 0.02 * std::fabs(theta[0]));
    for (int i = 1; i < 3; ++i)
      EXPECT_NEAR(r.packed[i], theta[i], 0.002 * std::fabs(theta[i])) << i;
    const double omega = ref.One("omega");
    EXPECT_NEAR(r.packed[3] * r.packed[3], omega, 0.01 * omega);
  }
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xnorderagq 9");
  EXPECT_NEAR(r.minus2ll, 2297.780, 0.05) << r.run.out;
}

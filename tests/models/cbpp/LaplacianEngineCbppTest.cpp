// The Laplacian engine on cbpp, a binomial model that only this engine can
// fit: the Laplace optimum against glmer's fit (-2LL within 0.005 of the
// Laplace approximation at glmer's estimates) and the 9-point adaptive
// quadrature optimum.
#include <cmath>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

TEST(LaplacianEngineCbpp, LaplaceAndQuadratureOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
    ASSERT_EQ(r.packed.size(), 5u) << r.run.out << r.run.err;
    EXPECT_NEAR(r.minus2ll, ref.One("minus2ll_laplace"), 0.005);
    const std::vector<double>& theta = ref["theta"];
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(r.packed[i], theta[i], 0.005 * std::fabs(theta[i])) << i;
    const double omega = ref.One("omega");
    EXPECT_NEAR(r.packed[4] * r.packed[4], omega, 0.05 * omega);
  }
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xnorderagq 9");
  EXPECT_NEAR(r.minus2ll, ref.One("agq9fit_minus2ll_agq9"), 0.05) << r.run.out;
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("Number of AGQ nodes/axis ="),
            std::string::npos);
}

// The iterated two-stage engine moves the fixed effects of a model without a
// Gaussian likelihood with the random effects held, and ends within one unit
// of the Laplace optimum (glmer's, in reference.txt).
TEST(TwoStageEngineCbpp, EndsNearTheLaplaceOptimum) {
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 2 /n 100");
  EXPECT_NEAR(r.minus2ll, Reference().One("minus2ll_lme4"), 1.0) << r.run.out;
  EXPECT_NE(r.run.out.find("estflattheta ITRMCD="), std::string::npos);
}

// The stochastic approximation EM engine (method 8) on theoph3, a
// one-compartment model with a random effect on every structural parameter
// and simulated data whose exact maximum-likelihood fit reference.R computes
// by adaptive Gauss-Hermite quadrature. The run here is shortened to 20
// iterations to keep the test quick (300 iterations come to within 0.1 of
// the exact -2LL); it must already be within 2 of the exact optimum, and
// its estimates within two standard errors of the simulation's truth.
#include <cmath>
#include <vector>

#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

TEST(SaemTheoph3, ShortRunNearTheExactOptimum) {
  Reference ref;
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 20");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(r.packed.size(), 7u);
  EXPECT_NEAR(r.minus2ll, ref.One("minus2ll"), 2.0);
  const std::vector<double>& truth = ref["truth_theta"];
  const std::vector<double>& truthOmega = ref["truth_omega_diag"];
  const std::vector<double>& se = ref["se"];
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.packed[i], truth[i], 2 * se[i]) << i;
  // The packed omega entries are the square roots of the diagonal.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(r.packed[4 + k] * r.packed[4 + k], truthOmega[k], 2 * se[4 + k]) << k;
}

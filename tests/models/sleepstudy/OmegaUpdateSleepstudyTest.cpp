// The two-stage omega update on sleepstudy's full 2 x 2 omega block: the
// covariance is kept whole, its factor is the Cholesky factor of the mean of
// the etas' outer products.
#include <cmath>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

TEST(OmegaUpdateSleepstudy, FullBlockKeepsTheCovariance) {
  SizeEngine();
  Reference ref;
  PrepareEngine(ref, 2, 1, 1);
  GlobalVariables& g = global_variables;
  const int n = g.nsub;
  double s11 = 0, s22 = 0, s12 = 0;
  for (int s = 1; s <= n; ++s) {
    const double e1 = 20.0 * std::sin(s), e2 = 3.0 * std::cos(s) + 0.2 * e1;
    g.etatable(1, s) = e1;
    g.etatable(2, s) = e2;
    s11 += e1 * e1;
    s22 += e2 * e2;
    s12 += e1 * e2;
  }
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) g.etainvhessacc(i, j) = 0.0;
  int ld = g.leneta, r = 1;
  updateomega(g.etatable.data(), &ld, &r);
  const double v11 = s11 / n, v22 = s22 / n, v12 = s12 / n;
  EXPECT_NEAR(g.omega(1, 1), v11, 1e-12 * v11);
  EXPECT_NEAR(g.omega(2, 2), v22, 1e-12 * v22);
  EXPECT_NEAR(g.omega(2, 1), v12, 1e-12 * std::fabs(v12));
  const double l11 = std::sqrt(v11), l21 = v12 / l11;
  EXPECT_NEAR(g.omegalchol(1, 1), l11, 1e-12 * l11);
  EXPECT_NEAR(g.omegalchol(2, 1), l21, 1e-12 * std::fabs(l21));
  EXPECT_NEAR(g.omegalchol(2, 2), std::sqrt(v22 - l21 * l21), 1e-12 * std::sqrt(v22));
}

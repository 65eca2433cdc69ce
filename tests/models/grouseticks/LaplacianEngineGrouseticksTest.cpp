// The Laplacian engine on grouseticks (Poisson counts): the Laplace and the
// 9-point adaptive quadrature optima.
#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

TEST(LaplacianEngineGrouseticks, LaplaceAndQuadratureOptima) {
  {
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
    EXPECT_NEAR(r.minus2ll, 2298.291, 0.05) << r.run.out << r.run.err;
  }
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xnorderagq 9");
  EXPECT_NEAR(r.minus2ll, 2297.780, 0.05) << r.run.out;
}

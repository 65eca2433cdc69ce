// The analytic eta objective of the sub-problem minimiser for a subject
// without observations: only the prior remains, f = -ln N(eta; 0, omega)
// and g = omega^-1 eta, checked against values worked out by hand.
#include <cmath>
#include <vector>

#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class D1FcnBlupTest : public EngineTest {};

TEST_F(D1FcnBlupTest, SubjectWithoutObservationsGivesThePriorAndItsGradient) {
  stubModel.allowGaussian = 1;
  StubSubjects none({0, 0});
  nSubjectRecords = 2;
  // The model side's parameter vector, theta map and eta rows.
  std::vector<double> params(8, 0.0), etaRows(4, 0.0);
  double* savedArgs0 = args[0];
  double* savedEta = eta;
  const int savedNEta5 = nEta5;
  const std::vector<int> savedMap = iaTheta2FixefErr;
  args[0] = params.data();
  iaTheta2FixefErr = {0, 1, 2};
  eta = etaRows.data();
  nEta5 = 2;

  GlobalVariables& g = global_variables;
  g.ntheta = 3;
  g.leneta = 2;
  g.nobsmax = 0;
  g.izub = 2;
  g.theta.create("theta", 3);
  g.theta(3) = 0.5;
  g.sigmalchol = 0.5;
  // omega = [[4, 2], [2, 5]] = L L' with L = [[2, 0], [1, 2]].
  g.omegalchol.create("omegalchol", 2, 2);
  g.omegalchol(1, 1) = 2;
  g.omegalchol(2, 1) = 1;
  g.omegalchol(2, 2) = 2;
  int n = 2;
  double e[2] = {1, -2}, f = 0, grad[2] = {0, 0};
  d1fcnblup(&n, e, &f, grad);

  // omega^-1 = [[5, -2], [-2, 4]] / 16; eta' omega^-1 eta = (5 + 8 + 16) / 16.
  const double quad = 29.0 / 16.0, logdet = std::log(16.0);
  EXPECT_NEAR(f, 0.5 * (quad + logdet) + LN_2PI, 1e-14);
  EXPECT_NEAR(grad[0], (5.0 + 4.0) / 16.0, 1e-15);
  EXPECT_NEAR(grad[1], (-2.0 - 8.0) / 16.0, 1e-15);
  EXPECT_EQ(g.nobs, 0);
  // The etas reached the model's row of subject 2.
  EXPECT_EQ(etaRows[2], 1);
  EXPECT_EQ(etaRows[3], -2);

  args[0] = savedArgs0;
  eta = savedEta;
  nEta5 = savedNEta5;
  iaTheta2FixefErr = savedMap;
  nSubjectRecords = 0;
}

}  // namespace

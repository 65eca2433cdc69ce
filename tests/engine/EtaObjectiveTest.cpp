// The eta objective of a subject without observations: the joint density is
// the random effects' prior alone, so f = -ln N(eta; 0, omega), worked out
// by hand; the shared observation arrays are not touched.
#include <cmath>
#include <vector>

#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class EtaObjectiveTest : public EngineTest {};

TEST_F(EtaObjectiveTest, SubjectWithoutObservationsGivesThePrior) {
  stubModel.allowGaussian = 1;
  StubSubjects none({0, 0});
  nSubjectRecords = 2;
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
  g.nobs = 7;
  g.theta.create("theta", 3);
  g.theta(3) = 0.5;
  g.sigmalchol = 0.5;
  g.sigmasq = 0.25;
  // omega = [[4, 2], [2, 5]] = L L' with L = [[2, 0], [1, 2]].
  g.omegalchol.create("omegalchol", 2, 2);
  g.omegalchol(1, 1) = 2;
  g.omegalchol(2, 1) = 1;
  g.omegalchol(2, 2) = 2;
  int n = 2;
  double e[2] = {1, -2}, f = NAN;
  fcnxeta(&n, e, &f);
  const double quad = 29.0 / 16.0, logdet = std::log(16.0);
  EXPECT_NEAR(f, 0.5 * (quad + logdet) + LN_2PI, 1e-14);
  EXPECT_EQ(g.nobs, 0);
  EXPECT_EQ(etaRows[2], 1);
  EXPECT_EQ(etaRows[3], -2);

  args[0] = savedArgs0;
  eta = savedEta;
  nEta5 = savedNEta5;
  iaTheta2FixefErr = savedMap;
  nSubjectRecords = 0;
}

}  // namespace

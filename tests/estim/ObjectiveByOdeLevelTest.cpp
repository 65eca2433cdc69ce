// The total objective of the reference subjects does not depend on the ODE
// solver: every level the model of this build supports (it is not linear,
// so the matrix exponential is not among them) gives the deSolve reference,
// the multistep levels included, through doses that restart the solver.
#include <cmath>
#include <vector>

#include "MUtil.h"
#include "engine/EngineRoutines.h"
#include "tests/estim/EstimTestSupport.h"

using namespace estim_test;

namespace {

class ObjectiveByOdeLevel : public EstimRun {
 protected:
  void TearDown() override {
    int automatic = 10;
    SetODELevel(&automatic);
    EstimRun::TearDown();
  }
};

TEST_F(ObjectiveByOdeLevel, EveryLevelGivesTheReferenceObjective) {
  UseSubjects({1, 2, 1});
  const double expected = -(2 * RefLL(ref.at(1)) + RefLL(ref.at(2)));
  std::vector<double> theta = kRefFixef;
  int n = 8;
  double atLevel7 = 0;
  // The method flag and the Jacobian type are fixed by the first multistep
  // call of the process: the model's Jacobian (levels 2 and 5) goes first.
  for (int level : {7, 2, 1, 3, 5, 4}) {
    SetODELevel(&level);
    odeerrorindex = 0;
    double f = 0;
    FCNTHETA(&n, theta.data(), &f);
    EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected)) << "level " << level;
    if (level == 7) atLevel7 = f;
    EXPECT_NEAR(f, atLevel7, 1e-6) << "level " << level;
    if (level != 3 && level != 7) {
      EXPECT_EQ(odeerrorindex, 2) << "level " << level;
    }
  }
}

}  // namespace

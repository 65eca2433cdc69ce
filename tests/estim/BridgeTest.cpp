// The bridge's subject selection, parameter hand-over and prediction runs,
// against the deSolve reference of the interpreter tests.
#include <cmath>
#include <vector>

#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "tests/estim/EstimTestSupport.h"

using namespace estim_test;

namespace {

using BridgeTest = EstimRun;

// The map is reversed so that ignoring it would show: theta[0] = 10 must land in params[7], and
// theta[7] = 17 in params[0].
TEST_F(BridgeTest, ThetasAndEtasGoWhereTheMapsSay) {
  UseSubjects({1, 2});
  std::vector<double> theta(8);
  for (int i = 0; i < 8; ++i) theta[i] = 10 + i;
  iaTheta2FixefErr = {7, 6, 5, 4, 3, 2, 1, 0};
  settheta_(theta.data());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(params[7 - i], 10 + i);
  // Subjects count from 0 here, so 1 selects the second, whose four etas start at eta[4].
  int one = 1;
  setisub_(&one);
  double values[4] = {1, 2, 3, 4};
  seteta_(values);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(eta[4 + j], values[j]);
    EXPECT_EQ(eta[j], kRefEta[j]);  // the other subject keeps its row
  }
  // One past the last of the two subjects. The exception is expected from seteta_, and it is
  // thrown as a pointer.
  int outside = 2;
  setisub_(&outside);
  EXPECT_THROW(seteta_(values), CModelException*);
}

TEST_F(BridgeTest, PredictionsOfTheCurrentSubjectMatchTheReference) {
  UseSubjects({1, 2});
  // The reference is keyed by subject id, while setisub_ takes a position: id 2 is at position 1.
  const std::vector<RefObs>& obs = ref.at(2);
  const size_t n = obs.size();
  std::vector<double> x(n), tld(n), yp(n), yo(n), vf(n);
  std::vector<int> wd(n), wr(n), wo(n);
  int nPred = 0, one = 1;
  setisub_(&one);
  getpred_(x.data(), tld.data(), wd.data(), wr.data(), yp.data(), yo.data(),
           vf.data(), wo.data(), &nPred);
  ASSERT_EQ(nPred, static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(x[i], obs[i].t);
    // The tolerance is relative: a prediction of 50 may differ by 5e-6.
    EXPECT_NEAR(yp[i], obs[i].pred, 1e-7 * obs[i].pred) << obs[i].t;
  }
  EXPECT_EQ(restartId, subjects[1].id);
  // These arguments must point at the current subject's own eta row, not at the first one.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(args[k], eta + 4);
}

TEST(BridgeServices, EnabledEffectsMapsAndTheEnginesFatalExit) {
  // 10 is binary 1010, so bits 1 and 3, counted from 0, are set and bit 2 is not.
  iEnable = 10;
  iaEnableDefined = 0;
  EXPECT_TRUE(_ISENABLED(1));
  EXPECT_TRUE(_ISENABLED(3));
  EXPECT_FALSE(_ISENABLED(2));
  iEnable = 0;
  // Theta indices start at 0, so the count itself is the first index past the end.
  int big = GetNTheta(), negative = -1;
  EXPECT_EQ(getmuthetatoomegaindex_(&big), -1);
  EXPECT_EQ(getmuthetatoomegaindex_(&negative), -1);
  EXPECT_THROW(throwmodelexception_(), CModelException*);
}

}  // namespace

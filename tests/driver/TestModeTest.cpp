// The test mode: its descent steps, its Gaussian objective without subjects,
// and a whole run from the executable's start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ModelAPI.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "modes/TestMode.h"

TEST(TestModeSteps, OneMovedThetaMovesExactlyOneStepDownhill) {
  // f = (x - 1)^2: from 0 the forward difference says downhill is +x.
  std::vector<double> theta = {0.0, 7.0};
  int calls = 0;
  auto f = [&](double* v) {
    ++calls;
    *v = (theta[0] - 1.0) * (theta[0] - 1.0);
  };
  SteepestDescent(theta, 1, f, 1);
  EXPECT_DOUBLE_EQ(theta[0], 0.02);
  EXPECT_EQ(theta[1], 7.0);  // entries after the moved ones stay
  EXPECT_EQ(calls, 2);
  SteepestDescent(theta, 1, f, 9);
  EXPECT_NEAR(theta[0], 0.2, 1e-12);
}

TEST(TestModeSteps, TwoMovedThetasTakeAStepOfLengthPointZeroTwo) {
  std::vector<double> theta = {0.0, 0.0, 3.0};
  auto f = [&](double* v) { *v = 3.0 * theta[0] - 4.0 * theta[1]; };
  SteepestDescent(theta, 2, f, 1);
  // Gradient (3, -4): the step is -(3, -4)/5 * 0.02.
  EXPECT_NEAR(theta[0], -0.012, 1e-12);
  EXPECT_NEAR(theta[1], 0.016, 1e-12);
  EXPECT_NEAR(std::hypot(theta[0], theta[1]), 0.02, 1e-12);
  EXPECT_EQ(theta[2], 3.0);
}

TEST(TestModeSteps, FlatObjectiveOrNoMovedThetaTakesNoStep) {
  std::vector<double> theta = {1.5, 2.5};
  auto flat = [](double* v) { *v = -0.0; };
  SteepestDescent(theta, 2, flat, 1000);
  EXPECT_EQ(theta, (std::vector<double>{1.5, 2.5}));
  SteepestDescent(theta, 0, flat, 1000);
  EXPECT_EQ(theta, (std::vector<double>{1.5, 2.5}));
}

TEST(TestModeObjective, WithoutSubjectsIsMinusZeroAndRestoresTheParameters) {
  // The run's preparation as the job sequence leaves it, without data.
  CTarvex& t = tarvex;
  t.CalcParamCount();
  std::vector<double> params(t.GetParamCount(), 0.0);
  double* savedArgs0 = args[0];
  args[0] = params.data();
  static int ok = 1, state = 1;
  SetArgsOK(args, &ok, &state);
  t.InitOptimization(0, -1);
  InitFixefErrorEstimate();
  const std::vector<double> before = params;
  std::vector<double> theta(GetNTheta() + 10, 0.5);
  double value = 1.0;
  PREDTHETA(theta.data(), &value);
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
  EXPECT_EQ(params, before);

  // A theta that is not finite ends the evaluation with its name.
  theta[1] = std::numeric_limits<double>::quiet_NaN();
  char name[1024] = {0};
  int index = 1;
  GetFixefName(&index, name);
  try {
    PREDTHETA(theta.data(), &value);
    FAIL() << "no exception";
  } catch (const CModelException* e) {
    EXPECT_EQ(std::string(e->GetErrorMessage()),
              std::string("error estimating theta: infinite ") + name);
  }
  EXPECT_EQ(params, before);
  args[0] = savedArgs0;
}

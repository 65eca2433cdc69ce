// Delayed signals and delayed doses against closed forms: a unit step
// delayed by a distribution F comes out as F, a constant stays constant, and
// a delayed bolus arrives with the delay's density.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MUtil.h"
#include "driver/ModelException.h"
#include "eval/InterpState.h"

namespace {

class Delay : public ::testing::Test {
 protected:
  void SetUp() override {
    _initDelayTable(&table);
    _setOnTrajectory(0);
    _bInSS = 0;
    _extraSS = 0;
  }
  void TearDown() override {
    _setOnTrajectory(0);
    _bInSS = 0;
    _extraSS = 0;
  }
  // Feeds the signal S(t) on a grid from 0 to tEnd; returns the last output.
  double Run(double tEnd, double h, double (*S)(double), double mean, double shape,
             DelayDistType dist) {
    double out = 0;
    const int n = int(std::lround(tEnd / h));
    for (int i = 0; i <= n; ++i)
      out = _delayFunc(i * h, S(i * h), mean, shape, 1000, &table, dist);
    return out;
  }
  DelayTable table;
};

double UnitStep(double) { return 1; }
double Two(double) { return 2; }

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

TEST_F(Delay, TableInsertionKeepsTimeOrderAndSkipsRepeats) {
  _delayInsertT(2, 5, &table);
  _delayInsertT(1, 7, &table);
  _delayInsertT(2, 6, &table);   // same time, new value: after the first
  _delayInsertT(2, 6, &table);   // exact repeat: skipped
  ASSERT_EQ(table.history.size(), 3u);
  EXPECT_EQ(table.history[0].time, 1);
  EXPECT_EQ(table.history[1].value, 5);
  EXPECT_EQ(table.history[2].value, 6);
}

TEST_F(Delay, ZeroMeanAndPureShift) {
  table.historyValue = 3;
  EXPECT_EQ(_delayFunc(1, 0, 0, 2, 100, &table, DelayGamma), 3);  // nothing recorded
  EXPECT_EQ(_delayFunc(1, 4, 0, 2, 100, &table, DelayGamma), 4);
  EXPECT_EQ(_delayFunc(2, 9, 0, 2, 100, &table, DelayGamma), 9);

  // shape >= shapeLimit: a pure time shift; points are recorded only on the
  // trajectory.
  _initDelayTable(&table);
  table.historyValue = -1;
  _delayFunc(0, 0, 1, 5, 5, &table, DelayGamma);  // off the trajectory
  EXPECT_TRUE(table.history.empty());
  _setOnTrajectory(1);
  _delayFunc(0, 0, 1, 5, 5, &table, DelayGamma);
  _delayFunc(1, 10, 1, 5, 5, &table, DelayGamma);
  EXPECT_EQ(_delayFunc(2, 30, 1, 5, 5, &table, DelayGamma), 10);
  EXPECT_EQ(_delayFunc(2.5, 40, 1, 5, 5, &table, DelayGamma), 20);  // tau = 1.5
  EXPECT_EQ(_delayFunc(0.5, 40, 1, 5, 5, &table, DelayGamma), -1);  // before the first
  // Non-finite inputs are never recorded.
  const size_t n = table.history.size();
  _delayFunc(3, NAN, 1, 5, 5, &table, DelayGamma);
  _delayFunc(3, INFINITY, 1, 5, 5, &table, DelayGamma);
  EXPECT_EQ(table.history.size(), n);
  // A NaN time gives the history value and is not recorded.
  EXPECT_EQ(_delayFunc(NAN, 1, 1, 5, 5, &table, DelayGamma), -1);
  EXPECT_EQ(table.history.size(), n);
  // A pure shift never consults the distribution number.
  EXPECT_EQ(_delayFunc(3, 1, 1, 5, 5, &table, DelayDistType(7)), 30);  // tau = 2
}

TEST_F(Delay, UnknownDistributionIsAModelException) {
  const int before = nDelayFuncCalls;
  std::string text;
  try {
    _delayFunc(1, 1, 2, 2, 100, &table, DelayDistType(3));
  } catch (CModelException* e) {
    text = e->GetErrorMessage();
  }
  EXPECT_EQ(text, "Unknown delay distribution");
  EXPECT_EQ(nDelayFuncCalls, before + 1);
}

TEST_F(Delay, UnitStepComesOutAsTheDelayDistribution) {
  const double t = 6, mean = 4;
  struct Case {
    const char* what;
    DelayDistType dist;
    double shape, expected, tol;
  };
  const double lambdaW2 = mean / (std::sqrt(M_PI) / 2);  // mean / Gamma(1.5)
  const double mu = mean, lam = 3 * mean;                // inverse Gaussian, c = 3
  const double r = std::sqrt(lam / t);
  const Case cases[] = {
      // Gamma, shape 2, scale 2: density form (trapezoidal rule).
      {"gamma 2", DelayGamma, 2, 1 - std::exp(-t / 2) * (1 + t / 2), 1e-4},
      // Weibull, shape 0.5, scale mean / Gamma(3) = 2: distribution-function
      // form, exact for a piecewise-constant input.
      {"weibull 0.5", DelayWeibull, 0.5, 1 - std::exp(-std::sqrt(t / 2)), 1e-12},
      {"weibull 2", DelayWeibull, 2, 1 - std::exp(-(t / lambdaW2) * (t / lambdaW2)), 1e-4},
      {"inverse Gaussian", DelayInvGauss, 3,
       Phi(r * (t / mu - 1)) + std::exp(2 * lam / mu) * Phi(-r * (t / mu + 1)), 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _initDelayTable(&table);
    EXPECT_NEAR(Run(t, 0.01, UnitStep, mean, c.shape, c.dist), c.expected, c.tol);
  }
}

TEST_F(Delay, ConstantSignalWithItsHistoryValueStaysConstant) {
  for (DelayDistType dist : {DelayGamma, DelayWeibull, DelayInvGauss}) {
    for (double shape : {0.7, 2.5}) {
      SCOPED_TRACE(std::to_string(int(dist)) + " " + std::to_string(shape));
      _initDelayTable(&table);
      table.historyValue = 2;
      EXPECT_NEAR(Run(3, 0.01, Two, 4, shape, dist), 2, 2e-3);
    }
  }
}

TEST_F(Delay, DosesArriveWithTheDelayDensity) {
  // Gamma delay, mean 4, shape 2: theta = 2, p(x) = x e^{-x/2} / 4.
  auto p = [](double x) { return x * std::exp(-x / 2) / 4; };
  auto F = [](double x) { return x <= 0 ? 0 : 1 - std::exp(-x / 2) * (1 + x / 2); };
  table.mode = 3;
  _insertDose(0, 60, MISSING_VALUE, &table);
  _insertDose(0, 40, MISSING_VALUE, &table);  // same time: amounts add up
  _insertDose(-1, 50, MISSING_VALUE, &table);  // earlier than the last: ignored
  ASSERT_EQ(table.doses.size(), 1u);
  EXPECT_EQ(table.doses[0].amount, 100);
  EXPECT_NEAR(_delayFunc(5, 0, 4, 2, 100, &table, DelayGamma), 100 * p(5), 1e-12);

  // An infusion of 100 at rate 50 from time 1 (2 time units long).
  _initDelayTable(&table);
  table.mode = 3;
  _insertDose(1, 100, 50, &table);
  EXPECT_NEAR(_delayFunc(0.5, 0, 4, 2, 100, &table, DelayGamma), 0, 0);
  EXPECT_NEAR(_delayFunc(2, 0, 4, 2, 100, &table, DelayGamma), 50 * F(1), 1e-12);
  EXPECT_NEAR(_delayFunc(5, 0, 4, 2, 100, &table, DelayGamma), 50 * (F(4) - F(2)), 1e-12);

  // Outside mode 3 the doses are not delivered.
  table.mode = 0;
  EXPECT_EQ(_delayFunc(5, 0, 4, 2, 100, &table, DelayGamma), 0);
}

TEST_F(Delay, SteadyStateDosesAreKeptPerRunAndConvertedOnce) {
  // Dose order: steady-state doses first, each kind by time.
  const DosePoint ss{-3, 1, MISSING_VALUE, true, false};
  const DosePoint out{0, 1, MISSING_VALUE, false, false};
  EXPECT_TRUE(ss < out);
  EXPECT_FALSE(out < ss);

  _bInSS = 1;
  new_ss();
  _insertDose(0, 10, MISSING_VALUE, &table);
  _insertDose(12, 10, MISSING_VALUE, &table);
  ASSERT_EQ(table.doses.size(), 2u);
  EXPECT_EQ(table.ssNumber, get_ss_number());
  EXPECT_TRUE(table.doses[0].inSS);
  EXPECT_EQ(table.doses[0].time, -12);  // stored negated, in time order
  _extraSS = 1;
  _insertDose(24, 10, MISSING_VALUE, &table);
  EXPECT_TRUE(table.doses[0].extraSS);
  _extraSS = 0;

  // A new steady-state run starts the dose list afresh.
  new_ss();
  _insertDose(0, 5, MISSING_VALUE, &table);
  ASSERT_EQ(table.doses.size(), 1u);
  EXPECT_EQ(table.doses[0].amount, 5);

  // Conversion outside steady state drops the extra-interval doses.
  _extraSS = 1;
  _insertDose(24, 5, MISSING_VALUE, &table);
  _extraSS = 0;
  _bInSS = 0;
  ASSERT_EQ(table.doses.size(), 2u);
  table.mode = 3;
  _delayFunc(1, 0, 4, 2, 100, &table, DelayGamma);
  EXPECT_TRUE(table.converted);
  ASSERT_EQ(table.doses.size(), 1u);
  EXPECT_FALSE(table.doses[0].extraSS);
}

}  // namespace

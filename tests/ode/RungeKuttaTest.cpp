// Runge-Kutta-Verner and Dormand-Prince: accuracy against closed forms and a
// periodic orbit, the special entry cases, and the failure reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ode/Dopri.h"
#include "MUtil.h"
#include "ode/Dverk.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

// Raised once per call by TwoCompartment and Decay; a test zeroes it just before the solve it
// measures.
int g_evaluations = 0;

// Linear two-compartment system with first-order elimination from the
// central compartment.
constexpr double k10 = 0.3, k12 = 0.8, k21 = 0.15;
void TwoCompartment(long*, double*, double* y, double* r) {
  ++g_evaluations;
  r[0] = -(k10 + k12) * y[0] + k21 * y[1];
  r[1] = k12 * y[0] - k21 * y[1];
}

// Closed-form bi-exponential solution for a unit bolus of 100 into A1.
void TwoCompartmentExact(double t, double* a1, double* a2) {
  // The decay rates alpha and beta have sum s and product k10*k21. Here s = 1.25 and root is about
  // 1.1758, giving alpha near 1.2129 and beta near 0.0371, whose product is 0.045 = 0.3 * 0.15.
  const double s = k10 + k12 + k21;
  const double root = std::sqrt(s * s - 4.0 * k10 * k21);
  const double alpha = 0.5 * (s + root), beta = 0.5 * (s - root);
  *a1 = 100.0 * ((alpha - k21) / (alpha - beta) * std::exp(-alpha * t) +
                 (k21 - beta) / (alpha - beta) * std::exp(-beta * t));
  *a2 = 100.0 * k12 / (alpha - beta) * (std::exp(-beta * t) - std::exp(-alpha * t));
}

// Counts the Decay calls made while the solver has the trajectory flag raised.
int g_marked = 0;
void Decay(long*, double*, double* y, double* r) {
  ++g_evaluations;
  if (_bOnTrajectory) ++g_marked;
  r[0] = -y[0];
}

// Restricted three-body problem (Arenstorf orbit).
void Arenstorf(long*, double*, double* y, double* r) {
  const double mu = 0.012277471, mup = 1.0 - mu;
  // The power 1.5 of a squared distance is the distance cubed. The bodies sit at -mu and 1 - mu on
  // the first axis, so a start at 0.994 is only about 0.0063 from the second one and needs very
  // small steps there.
  const double d1 = std::pow((y[0] + mu) * (y[0] + mu) + y[1] * y[1], 1.5);
  const double d2 = std::pow((y[0] - mup) * (y[0] - mup) + y[1] * y[1], 1.5);
  r[0] = y[2];
  r[1] = y[3];
  r[2] = y[0] + 2.0 * y[3] - mup * (y[0] + mu) / d1 - mu * (y[0] - mup) / d2;
  r[3] = y[1] - 2.0 * y[2] - mup * y[1] / d1 - mu * y[1] / d2;
}

// One interval with the settings the ODE driver uses.
int Verner(OdeRhs f, std::vector<double>& y, double t0, double t1, double tol,
           double maxEvals, double* c = nullptr) {
  // With ind = 2 dverk reads its options from c, so the array must be zero wherever a default is
  // wanted. Element 6 limits the evaluations, and 0 there means no limit. A return of 3 is
  // success.
  int n = static_cast<int>(y.size()), nw = n, ind = 2;
  std::vector<double> own(24, 0.0);
  double* cv = c ? c : own.data();
  cv[6] = maxEvals;
  std::vector<double> w(9 * n, 0.0);
  double x = t0, xend = t1;
  dverk(&n, f, &x, y.data(), &xend, &tol, &ind, cv, &nw, w.data());
  return ind;
}

int DormandPrince(OdeRhs f, std::vector<double>& y, double* x, double t1, double rtol,
                  double atol, int nmax, std::vector<int>* iworkOut = nullptr) {
  // Zeroed work and iwork entries select the defaults. Unlike Verner, x is the caller's variable,
  // so a test can see where the integration stopped; success is 1.
  int n = static_cast<int>(y.size()), itol = 0, idid = 0;
  int lwork = 8 * n + 21, liwork = 21;
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  iwork[0] = nmax;
  double xend = t1;
  dopri(&n, f, x, y.data(), &xend, &rtol, &atol, &itol, work.data(), &lwork,
        iwork.data(), &liwork, &idid);
  if (iworkOut) *iworkOut = iwork;
  return idid;
}


}  // namespace

class RungeKuttaTest : public InTempDir {};

TEST_F(RungeKuttaTest, BothSolversFollowTheBiExponentialClosedForm) {
  for (int solver = 0; solver < 2; ++solver) {
    std::vector<double> y = {100.0, 0.0};
    for (int hour = 0; hour < 48; ++hour) {
      // Every hour is a fresh call that starts from the previous hour's y, so errors carry over 48
      // restarts. The check is relative because the central amount falls from 100 to about 1.6.
      double x = hour;
      const int rc = solver == 0 ? Verner(TwoCompartment, y, hour, hour + 1, 1e-10, 50000)
                                 : DormandPrince(TwoCompartment, y, &x, hour + 1, 1e-10,
                                                 1e-12, 50000);
      ASSERT_EQ(rc, solver == 0 ? 3 : 1) << "solver " << solver << " hour " << hour;
      double a1, a2;
      TwoCompartmentExact(hour + 1, &a1, &a2);
      EXPECT_NEAR(y[0], a1, 1e-7 * a1) << "solver " << solver << " t " << hour + 1;
      EXPECT_NEAR(y[1], a2, 1e-7 * a2) << "solver " << solver << " t " << hour + 1;
    }
  }
  EXPECT_FALSE(Exists("fort.27"));  // no failure, no message file
}

TEST_F(RungeKuttaTest, IntegratesBackwardsWhenTheEndLiesBelowTheStart) {
  std::vector<double> y = {1.0};
  // Going back from 2 to 0 turns the decay into growth, so 1 must become e^2, about 7.389.
  ASSERT_EQ(Verner(Decay, y, 2.0, 0.0, 1e-10, 0), 3);
  EXPECT_NEAR(y[0], std::exp(2.0), 1e-8);
  std::vector<double> z = {1.0};
  double x = 2.0;
  ASSERT_EQ(DormandPrince(Decay, z, &x, 0.0, 1e-10, 1e-12, 50000), 1);
  EXPECT_EQ(x, 0.0);
  EXPECT_NEAR(z[0], std::exp(2.0), 1e-8);
}

TEST_F(RungeKuttaTest, DormandPrinceClosesTheArenstorfOrbit) {
  const double period = 17.0652165601579625588917206249;
  const std::vector<double> start = {0.994, 0.0, 0.0, -2.00158510637908252240537862224};
  std::vector<double> y = start;
  double x = 0.0;
  // After one period the state must equal the start. The bound is a million times looser than the
  // tolerance because the close passage magnifies small errors.
  ASSERT_EQ(DormandPrince(Arenstorf, y, &x, period, 1e-12, 1e-12, 100000), 1);
  EXPECT_EQ(x, period);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], start[i], 1e-6) << i;
}

TEST_F(RungeKuttaTest, VernerAtItsEndPointEvaluatesEightTimesAndStays) {
  std::vector<double> y = {2.0};
  std::vector<double> c(24, 0.0);
  g_evaluations = 0;
  // A zero-length interval still costs one full step of eight stages, but cannot change y.
  EXPECT_EQ(Verner(Decay, y, 5.0, 5.0, 1e-6, 50000, c.data()), 3);
  EXPECT_EQ(y[0], 2.0);
  EXPECT_EQ(c[23], 8.0);
  EXPECT_EQ(g_evaluations, 8);
}

TEST_F(RungeKuttaTest, DormandPrinceShortIntervalsReturnWithoutWork) {
  // X equal to XEND: nothing evaluated, statistics untouched.
  std::vector<double> y = {2.0};
  double x = 3.0;
  int n = 1, itol = 0, idid = 0, lwork = 29, liwork = 21;
  double rtol = 1e-6, atol = 1e-6, xend = 3.0;
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  // A marker value: the DormandPrince helper zeroes its own iwork, so dopri is called directly to
  // show that the evaluation count is not even reset.
  iwork[16] = 77;
  g_evaluations = 0;
  dopri(&n, Decay, &x, y.data(), &xend, &rtol, &atol, &itol, work.data(), &lwork,
        iwork.data(), &liwork, &idid);
  EXPECT_EQ(idid, 1);
  EXPECT_EQ(g_evaluations, 0);
  EXPECT_EQ(iwork[16], 77);

  // An interval too short to step, within the absolute tolerance: covered.
  x = 1000.0;
  // Doubles near 1000 are about 1.1e-13 apart, so the end differs from x by some nine spacings and
  // the equality case does not apply. The call succeeds with x left at the start, so success alone
  // does not mean x equals the end.
  EXPECT_EQ(DormandPrince(Decay, y, &x, 1000.0 + 1e-12, 1e-6, 1e-6, 50000), 1);
  EXPECT_EQ(x, 1000.0);
  EXPECT_EQ(y[0], 2.0);
  EXPECT_FALSE(Exists("fort.27"));
  EXPECT_EQ(odeerrorindex, 0);
}

TEST_F(RungeKuttaTest, DormandPrinceInputErrorsGoToTheirUnitOnly) {
  std::vector<double> y = {1.0};
  double x = 0.0;
  testing::internal::CaptureStdout();
  const int idid = DormandPrince(Decay, y, &x, 1.0, 1e-6, 1e-6, -5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(idid, -1);
  EXPECT_EQ(out, "  WRONG INPUT IWORK(1)=          -5\n");
  EXPECT_FALSE(Exists("fort.27"));
  EXPECT_EQ(odeerrorindex, 0);

  // Both sizes are one below the minimum for n = 2: 35 against 36 and 19 against 20. Both
  // shortages must be printed before the call returns.
  int n = 2, itol = 0, lwork = 8 * 2 + 19, liwork = 19, d = 0;
  double rtol = 1e-6, atol = 1e-6, xend = 1.0;
  std::vector<double> work(lwork, 0.0), yy = {1.0, 1.0};
  std::vector<int> iwork(21, 0);
  x = 0.0;
  testing::internal::CaptureStdout();
  dopri(&n, TwoCompartment, &x, yy.data(), &xend, &rtol, &atol, &itol, work.data(),
        &lwork, iwork.data(), &liwork, &d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK=          36\n"
            "  INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK=          20\n");
  EXPECT_EQ(d, -1);
}

TEST_F(RungeKuttaTest, OnlyTheFirstEvaluationOfAStepIsOnTheTrajectory) {
  // Runge-Kutta-Verner marks the slope at the start of every step that is
  // not a retry: one per accepted step, the last one ending on XEND.
  std::vector<double> y = {1.0};
  std::vector<double> c(24, 0.0);
  g_evaluations = g_marked = 0;
  _setOnTrajectory(0);
  ASSERT_EQ(Verner(Decay, y, 0.0, 20.0, 1e-9, 50000, c.data()), 3);
  // More than one step is required, or the equality below would prove little. It holds only if a
  // retried step reuses its first slope without marking it again.
  EXPECT_GT(c[21], 1.0);
  EXPECT_EQ(g_marked, static_cast<int>(c[21]));
  EXPECT_EQ(g_evaluations, static_cast<int>(c[23]));
  EXPECT_EQ(_bOnTrajectory, 0);

  // Dormand-Prince marks only the first evaluation of a call.
  std::vector<double> z = {1.0};
  double x = 0.0;
  g_evaluations = g_marked = 0;
  ASSERT_EQ(DormandPrince(Decay, z, &x, 20.0, 1e-9, 1e-12, 50000), 1);
  EXPECT_GT(g_evaluations, 20);
  // The last slope of an accepted step serves as the first of the next, so later steps never
  // evaluate at their own start.
  EXPECT_EQ(g_marked, 1);
  EXPECT_EQ(_bOnTrajectory, 0);
}

namespace {
void NotANumber(long*, double* t, double* y, double* r) {
  r[0] = *t > 0.5 ? std::nan("") : -y[0];
}
}  // namespace

TEST_F(RungeKuttaTest, ARightHandSideThatTurnsNaNEndsInAFailure) {
  // Neither solver may hand back a NaN state as an integrated interval.
  std::vector<double> y = {1.0};
  // NaN compares false with every number, so an error test that merely looks for "too large" would
  // accept the step.
  const int ind = Verner(NotANumber, y, 0.0, 2.0, 1e-6, 50000);
  EXPECT_LT(ind, 0);
  EXPECT_EQ(odeerrorindex, ind);
  EXPECT_FALSE(std::isnan(y[0]));
  std::vector<double> z = {1.0};
  double x = 0.0;
  const int idid = DormandPrince(NotANumber, z, &x, 2.0, 1e-6, 1e-6, 50000);
  EXPECT_LT(idid, 0);
  // A step that ends beyond 0.5 has a NaN among its slopes and must be rejected, so x cannot pass
  // that point.
  EXPECT_LE(x, 0.5 + 1e-12);
  EXPECT_FALSE(std::isnan(z[0]));
}

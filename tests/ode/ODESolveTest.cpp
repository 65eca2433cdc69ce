// The ODE integration driver on the model of this build: levels 1, 2, 3 and
// 7 against an independent solution, the level choice, the matrix-exponential
// cache and its failures, the levels whose solver is not built, and the
// LSODE step limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "eval/ODESolve.h"
#include "ode/FortranFormat.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

struct FixtureRow {
  double t, aa, a1, a2;
};

// deSolve's solution after a bolus of 100000 into Aa (fixtures/model_bolus.R).
std::vector<FixtureRow> ReadBolusFixture() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/tests/ode/fixtures/model_bolus.csv");
  std::vector<FixtureRow> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    FixtureRow r{};
    char comma;
    std::istringstream s(line);
    s >> r.t >> comma >> r.aa >> comma >> r.a1 >> comma >> r.a2;
    rows.push_back(r);
  }
  return rows;
}

// The model with its initial fixed effects, zero random effects and WT set,
// as a subject starts; the state vector is the interpreter's.
class ModelSubject : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    m_fixef.assign(8, 0.0);
    m_ranef.assign(4, 0.0);
    m_table[0] = m_fixef.data();
    for (int i = 1; i < 5; ++i) m_table[i] = nullptr;
    m_table[5] = m_ranef.data();
    SetArgsOK(m_table, &m_ok, &m_state);
    InitEnable();
    InitFixefErrorEstimate();
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    m_rtol = dOdeRTol;
    m_atol = dOdeATol;
    m_level = iODELevelUsed;
  }
  void TearDown() override {
    dOdeRTol = m_rtol;
    dOdeATol = m_atol;
    iODELevelUsed = m_level;
    SetMatrixExponentialRoutine(nullptr);
    SetODEToleranceCap(0.0);
    InTempDir::TearDown();
  }
  std::vector<double> m_fixef, m_ranef;
  double* m_table[6];
  int m_ok = 1, m_state = 1;
  double m_rtol = 0, m_atol = 0;
  int m_level = 0;
};

}  // namespace

TEST_F(ModelSubject, LevelsOneToFiveAndSevenMatchTheIndependentSolution) {
  const std::vector<FixtureRow> rows = ReadBolusFixture();
  ASSERT_EQ(rows.size(), 14u);
  dOdeRTol = 1e-10;
  dOdeATol = 1e-10;
  for (int level : {1, 2, 3, 4, 5, 7}) {
    iODELevelUsed = level;
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[0] = 100000.0;
    double t = 0.0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const double dt = rows[i].t - t;
      ODESolve(0, level, &t, dt, 1, globalY);
      EXPECT_EQ(t, rows[i - 1].t);  // the driver never moves the caller's clock
      t = rows[i].t;
      const double got[3] = {globalY[0], globalY[1], globalY[2]};
      const double want[3] = {rows[i].aa, rows[i].a1, rows[i].a2};
      for (int k = 0; k < 3; ++k) {
        // Relative 1e-6; components that have all but vanished absolutely.
        const double scale = std::max(std::fabs(want[k]), 1.0);
        EXPECT_NEAR(got[k], want[k], 1e-6 * scale)
            << "level " << level << " state " << k << " t " << t;
      }
      EXPECT_EQ(globalY[3], 1.0);  // the constant-one slot stays 1
    }
  }
  EXPECT_TRUE(IsOK());
  EXPECT_FALSE(Exists("fort.27"));
}

// A cap on the tolerances tightens the integrations that follow it, whatever
// the run's own: at /rtol and /atol 1e-3 every level misses the independent
// solution by far more than 1e-6, under a cap of 1e-10 none does, and a cap
// of 0 gives the run's own tolerances back.
TEST_F(ModelSubject, ToleranceCapTightensTheIntegrationsThatFollow) {
  const std::vector<FixtureRow> rows = ReadBolusFixture();
  ASSERT_EQ(rows.size(), 14u);
  dOdeRTol = 1e-3;
  dOdeATol = 1e-3;
  auto largestError = [&](int level) {
    iODELevelUsed = level;
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[0] = 100000.0;
    double t = 0.0, largest = 0.0;
    for (size_t i = 1; i < rows.size(); ++i) {
      ODESolve(0, level, &t, rows[i].t - t, 1, globalY);
      t = rows[i].t;
      const double want[3] = {rows[i].aa, rows[i].a1, rows[i].a2};
      for (int k = 0; k < 3; ++k)
        largest = std::max(largest,
                           std::fabs(globalY[k] - want[k]) / std::max(std::fabs(want[k]), 1.0));
    }
    return largest;
  };
  for (int level : {1, 2, 3, 4, 5, 7}) {
    SetODEToleranceCap(1e-10);
    EXPECT_LT(largestError(level), 1e-6) << "level " << level;
    SetODEToleranceCap(0.0);
    EXPECT_GT(largestError(level), 1e-5) << "level " << level;
  }
}

TEST_F(ModelSubject, EmptyOrNegativeIntervalsLeaveTheStateAlone) {
  globalY[0] = 5.0;
  double t = 2.0;
  for (int level : {1, 2, 3, 4, 5, 7}) {
    ODESolve(0, level, &t, 0.0, 1, globalY);
    ODESolve(0, level, &t, -1.0, 1, globalY);
  }
  EXPECT_EQ(globalY[0], 5.0);
  EXPECT_EQ(globalY[1], 0.0);
  EXPECT_FALSE(Exists("fort.27"));
}

TEST_F(ModelSubject, LevelSixStepIsTheExponentialOfTheJacobianAtTheStart) {
  // With Aa and A1 at 0 the Jacobian at the start is that of the linear
  // two-compartment system with elimination Vmax/(V*Km) = 0.02 from A1:
  // A1' = -(K12 + 0.02) A1 + K21 A2, A2' = K12 A1 - K21 A2 (K12 = 2,
  // K21 = 3). From A1 = 0, A2 = 1 its closed form is biexponential.
  const long double a = 2.02L, b = 3.0L, c = 2.0L, d = 3.0L;
  const long double tr = -(a + d), det = a * d - b * c;
  const long double disc = std::sqrt(tr * tr - 4.0L * det);
  const long double l1 = (tr + disc) / 2.0L, l2 = (tr - disc) / 2.0L;
  for (double dt : {0.1, 1.0, 6.0}) {
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[2] = 1.0;
    double t = 0.0;
    ODESolve(0, 6, &t, dt, 1, globalY);
    const long double e1 = std::exp(l1 * dt), e2 = std::exp(l2 * dt);
    const long double a1 = b * (e1 - e2) / (l1 - l2);
    const long double a2 = ((l1 + a) * e1 - (l2 + a) * e2) / (l1 - l2);
    EXPECT_EQ(globalY[0], 0.0);
    EXPECT_NEAR(globalY[1], static_cast<double>(a1), 1e-10 * static_cast<double>(a1)) << dt;
    EXPECT_NEAR(globalY[2], static_cast<double>(a2), 1e-10 * static_cast<double>(a2)) << dt;
    EXPECT_EQ(globalY[3], 1.0);
  }
  EXPECT_TRUE(IsOK());
}

TEST(ODELevelChoice, TableOfRequestedLevelsAndModelKinds) {
  struct Case {
    int requested, jacobianInfo, gammaDelays, expected;
  } cases[] = {
      // No differential equations: level 0 whatever was asked.
      {10, -1, 0, 0}, {3, -1, 0, 0}, {6, -1, 2, 0},
      // Automatic (above 7) and 6: gamma delays force 7, else by linearity.
      {10, 0, 0, 3}, {10, 1, 0, 3}, {10, 2, 0, 6}, {10, 5, 0, 6},
      {10, 1, 3, 7}, {10, 2, 3, 7}, {8, 1, 0, 3},
      {6, 1, 0, 3}, {6, 2, 0, 6}, {6, 0, 1, 7},
      // Negative: Runge-Kutta-Verner.
      {-3, 1, 0, 3}, {-1, 2, 4, 3},
      // LSODA and LSODE with the model's Jacobian only when it has one.
      {5, 0, 0, 4}, {5, 1, 0, 5}, {5, 2, 0, 5},
      {2, 0, 0, 1}, {2, 1, 0, 2},
      // Taken as asked.
      {0, 1, 0, 0}, {1, 1, 0, 1}, {3, 2, 0, 3}, {4, 1, 0, 4}, {7, 0, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseODELevel(c.requested, c.jacobianInfo, c.gammaDelays), c.expected)
        << "requested " << c.requested << " info " << c.jacobianInfo << " delays "
        << c.gammaDelays;
  }
}

TEST(ODELevelChoice, ModelOfThisBuildRunsRungeKuttaVernerByDefault) {
  const int saved = iArgODELevel;
  int level = -99;
  iArgODELevel = 10;
  getodelevelused_(&level);
  EXPECT_EQ(level, 3);  // analytic Jacobian, not linear, no gamma delays
  iArgODELevel = 5;
  getodelevelused_(&level);
  EXPECT_EQ(level, 5);
  iArgODELevel = saved;
}

namespace {

// A stand-in for the Pade routine that returns a fixed diagonal "exponential"
// (2, 3, 4, 5) scaled by t, or fails with a chosen flag; counts its calls.
int g_padeCalls = 0;
int g_padeFlag = 0;
void FakeExponential(int*, int* m, double* t, double*, int*, double* wsp, int* lwsp,
                     int*, int* iexph, int* ns, int* iflag) {
  ++g_padeCalls;
  *ns = 0;
  *iflag = g_padeFlag;
  if (g_padeFlag != 0) return;
  const int mm = *m * *m;
  ASSERT_GE(*lwsp, 4 * mm + 7);
  *iexph = 8;  // 1-based position of the result
  for (int i = 0; i < mm; ++i) wsp[7 + i] = 0.0;
  for (int i = 0; i < *m; ++i) wsp[7 + i * *m + i] = (i + 2) * *t;
}

}  // namespace

TEST_F(ModelSubject, MatrixExponentialIsReusedWhileStepAndJacobianRepeat) {
  SetMatrixExponentialRoutine(FakeExponential);
  g_padeCalls = 0;
  g_padeFlag = 0;
  // A1 stays 0, so the Jacobian (which depends only on A1) does not change.
  globalY[0] = 10.0;
  globalY[2] = 1.0;
  double t = 0.0;
  ODESolve(0, 6, &t, 1.0, 1, globalY);
  EXPECT_EQ(g_padeCalls, 1);
  EXPECT_EQ(globalY[0], 20.0);
  EXPECT_EQ(globalY[2], 4.0);
  EXPECT_EQ(_bOnTrajectory, 1);
  ODESolve(0, 6, &t, 1.0, 1, globalY);
  EXPECT_EQ(g_padeCalls, 1);  // cached
  EXPECT_EQ(globalY[0], 40.0);
  ODESolve(0, 6, &t, 0.5, 1, globalY);
  EXPECT_EQ(g_padeCalls, 2);  // another step length
  EXPECT_EQ(globalY[0], 40.0);
  EXPECT_EQ(GetODESolveStorage().oldDt, 0.5);
  EXPECT_TRUE(IsOK());
}

TEST_F(ModelSubject, MatrixExponentialFailuresNeverApplyAStaleResult) {
  SetMatrixExponentialRoutine(FakeExponential);
  g_padeCalls = 0;
  g_padeFlag = 0;
  globalY[0] = 10.0;
  double t = 0.0;
  ODESolve(0, 6, &t, 2.0, 1, globalY);  // caches the exponential for dt = 2
  ASSERT_EQ(globalY[0], 40.0);

  // A zero system (flag -1): the identity, the state stays, no error.
  g_padeFlag = -1;
  ODESolve(0, 6, &t, 3.0, 1, globalY);
  EXPECT_EQ(globalY[0], 40.0);
  EXPECT_TRUE(IsOK());
  EXPECT_FALSE(IsErrorMessageSet());

  // A singular denominator (flag 2): the state stays, the subject fails.
  g_padeFlag = 2;
  ODESolve(0, 6, &t, 3.0, 1, globalY);
  EXPECT_EQ(globalY[0], 40.0);
  EXPECT_FALSE(IsOK());
  EXPECT_STREQ(GetErrorMsg(),
               "Error: ODE integration failed: solver DGPADM returned code 2 at time 0 "
               "(interval end 3): the matrix exponential of the ODE system could not be "
               "computed.");
  EXPECT_EQ(g_padeCalls, 3);

  // The failures left the cache of dt = 2 as it was (a new subject).
  ClearErrorMsg();
  m_ok = 1;
  g_padeFlag = 0;
  ODESolve(0, 6, &t, 2.0, 1, globalY);
  EXPECT_EQ(g_padeCalls, 3);
  EXPECT_EQ(globalY[0], 160.0);
}

TEST_F(ModelSubject, SensitivityRunsIntegrateTheWholeExtendedState) {
  // The states of a run with sensitivities follow the run without them, and
  // the sensitivity block moves (d Aa / d eta_Ka = -Ka t Aa, nonzero); with
  // Runge-Kutta-Verner and then with LSODE and LSODA, which share the real work array
  // where Runge-Kutta-Verner leaves values in LSODE's optional inputs.
  dOdeRTol = 1e-10;
  dOdeATol = 1e-10;
  for (int level : {3, 1, 4}) {
    iODELevelUsed = level;
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[0] = 1000.0;
    double t = 0.0;
    ODESolve(0, level, &t, 2.0, 1, globalY);
    const double plain[3] = {globalY[0], globalY[1], globalY[2]};
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[0] = 1000.0;
    ODESolve(1, level, &t, 2.0, 1, globalY);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(globalY[k], plain[k], 1e-7 * 1000.0) << "level " << level << " state " << k;
    // Slot 6 of the sensitivity block (index 4 + 6): d Aa / d eta_Ka.
    EXPECT_NEAR(globalY[10], -1.2 * 2.0 * 1000.0 * std::exp(-2.4), 1e-6) << "level " << level;
  }
}

TEST_F(ModelSubject, RefusedSolverInputFailsTheSubject) {
  // A tolerance of 0 (Runge-Kutta-Verner) and a negative step limit
  // (Dormand-Prince) are refused by the solvers: the state stays where it
  // was, so the subject must fail instead of going on as if integrated.
  testing::internal::CaptureStdout();
  const int savedSteps = nMXSTEP;
  struct Case {
    int level;
    double rtol;
    int steps;
    const char* message;
  } cases[] = {
      {3, 0.0, 50000,
       "Error: ODE integration failed: solver DVERK returned code 2 at time 0 (interval "
       "end 1): the solver rejected its input (ODE tolerance or step limit). See fort.27."},
      {7, 1e-6, -5,
       "Error: ODE integration failed: solver DOPRI returned code -1 at time 0 (interval "
       "end 1): the solver rejected its input (ODE tolerance or step limit). See fort.27."},
  };
  for (const Case& c : cases) {
    InitSubject();
    m_ok = 1;
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    globalY[0] = 100.0;
    dOdeRTol = c.rtol;
    nMXSTEP = c.steps;
    double t = 0.0;
    ODESolve(0, c.level, &t, 1.0, 1, globalY);
    EXPECT_EQ(globalY[0], 100.0) << c.level;
    EXPECT_FALSE(IsOK()) << c.level;
    EXPECT_STREQ(GetErrorMsg(), c.message);
  }
  nMXSTEP = savedSteps;
  testing::internal::GetCapturedStdout();
}

TEST_F(ModelSubject, StiffStretchEndsAtTheStepLimitAndTheFailedSubjectStops) {
  // An absorption rate of 1.2 e^8 per hour: the non-stiff solvers can only
  // cross 100 hours in steps of about a thousandth of an hour. With the step
  // limit 0, which the Runge-Kutta-Verner solver would read as no limit at
  // all, it gets the run's default limit and stops there: the solver asked
  // for (/o 3) runs alone.
  const int savedLevel = iArgODELevel;
  iArgODELevel = 3;
  const struct {
    int level, steps;
    const char* start;  // of the subject's message
    const char* detail;
  } cases[] = {
      {3, 0, "Error: ODE integration failed: solver DVERK returned code -1 at time ",
       "(ODE max step is predefined as 50000). See fort.27."},
      {7, 2000, "Error: ODE integration failed: solver DOPRI returned code -2 at time ",
       ": Larger maximal number of allowed steps is needed (ODE max step is 2000; /nmxstep "
       "raises it). See "
       "fort.27."},
  };
  const int savedSteps = nMXSTEP;
  for (const auto& c : cases) {
    InitSubject();
    m_ok = 1;
    SetCovariate(0.0, "WT", 70.0);
    m_ranef[3] = 8.0;
    EvalSParms(globalY);
    globalY[0] = 1000.0;
    nMXSTEP = c.steps;
    double t = 0.0;
    ODESolve(0, c.level, &t, 100.0, 1, globalY);
    nMXSTEP = savedSteps;
    EXPECT_FALSE(IsOK()) << c.level;
    const std::string msg = GetErrorMsg();
    EXPECT_EQ(msg.rfind(c.start, 0), 0u) << msg;
    EXPECT_NE(msg.find(c.detail), std::string::npos) << msg;

    // The failed subject is integrated no further: its state and the
    // solvers' reports stay as they are.
    const std::string reports = ReadFile("fort.27");
    const std::vector<double> left(globalY, globalY + 4);
    ODESolve(0, 3, &t, 1.0, 1, globalY);
    ODESolve(0, 7, &t, 1.0, 1, globalY);
    EXPECT_EQ(std::vector<double>(globalY, globalY + 4), left) << c.level;
    EXPECT_EQ(ReadFile("fort.27"), reports) << c.level;
  }
  iArgODELevel = savedLevel;
  const std::string reports = ReadFile("fort.27");
  EXPECT_NE(reports.find(" Number of function evals = 500"), std::string::npos);
  EXPECT_NE(reports.find("Computation stopped in DOPRI"), std::string::npos);
}

TEST_F(ModelSubject, BuiltInChoiceCrossesAStiffStretchTheVernerSolverCannot) {
  // From 48 h to 1000 h after a bolus the model's fast distribution (5 per
  // hour) bounds the Runge-Kutta-Verner steps to under an hour, and 2000
  // evaluations do not cross it. As the program's own choice (no /o 3) the
  // interval goes on with the stiff solver and ends at deSolve's solution
  // (fixtures/model_bolus.R long); asked for with /o 3, the solver stops at
  // its limit and the subject fails.
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/ode/fixtures/model_bolus_long.csv");
  std::string line;
  std::getline(in, line);
  FixtureRow at[2] = {};
  for (FixtureRow& r : at) {
    char comma;
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream row(line);
    row >> r.t >> comma >> r.aa >> comma >> r.a1 >> comma >> r.a2;
  }
  const int savedLevel = iArgODELevel, savedSteps = nMXSTEP;
  nMXSTEP = 2000;
  for (int requested : {10, 3}) {
    InitSubject();
    m_ok = 1;
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    iArgODELevel = requested;
    globalY[0] = at[0].aa;
    globalY[1] = at[0].a1;
    globalY[2] = at[0].a2;
    double t = at[0].t;
    ODESolve(0, 3, &t, at[1].t - at[0].t, 1, globalY);
    if (requested == 3) {
      EXPECT_FALSE(IsOK());
      EXPECT_EQ(std::string(GetErrorMsg())
                    .rfind("Error: ODE integration failed: solver DVERK returned code -1", 0),
                0u)
          << GetErrorMsg();
      continue;
    }
    EXPECT_TRUE(IsOK()) << GetErrorMsg();
    // The amounts fall 70000-fold on the way: agreement to the relative
    // tolerance of 1e-6 per step gathers to some 1e-5.
    EXPECT_NEAR(globalY[1], at[1].a1, 1e-4 * at[1].a1);
    EXPECT_NEAR(globalY[2], at[1].a2, 1e-4 * at[1].a2);
    EXPECT_NEAR(globalY[0], 0.0, 1e-6);
  }
  iArgODELevel = savedLevel;
  nMXSTEP = savedSteps;
}

TEST_F(ModelSubject, LsodaFailureIsReportedAndFailsTheSubject) {
  // A step limit of 3: LSODA stops with -1 at its last successful point,
  // records it in "fort.27" and in the error index, and leaves -1 as the
  // start state; the subject fails with the solver's message.
  const int savedSteps = nMXSTEP;
  nMXSTEP = 3;
  globalY[0] = 100000.0;
  double t = 0.0;
  ODESolve(0, 4, &t, 24.0, 1, globalY);
  nMXSTEP = savedSteps;
  EXPECT_EQ(m_state, -1);
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_LT(globalY[0], 100000.0);  // three steps were taken
  const std::string limit =
      fortfmt::Record().Text(", MXSTEP = ").Int(3).Text(" steps taken on this call before reaching TOUT").Str();
  EXPECT_NE(ReadFile("fort.27").find(limit), std::string::npos);
  // The subject has failed with the solver's message, and a failed subject
  // is integrated no further.
  EXPECT_FALSE(IsOK());
  EXPECT_EQ(std::string(GetErrorMsg()).rfind(
                "Error: ODE integration failed: solver DLSODA returned code -1 at time ", 0),
            0u)
      << GetErrorMsg();
  const std::vector<double> left(globalY, globalY + 4);
  ODESolve(0, 4, &t, 24.0, 1, globalY);
  EXPECT_EQ(std::vector<double>(globalY, globalY + 4), left);
  EXPECT_EQ(m_state, -1);
}

TEST_F(ModelSubject, LsodeStepLimitIsReportedAndLeftInTheStartState) {
  // A step limit of 5 cannot reach t = 48: LSODE returns -1 in the start
  // state and the error index, with its record in "fort.27".
  const int savedSteps = nMXSTEP;
  nMXSTEP = 5;
  globalY[0] = 100000.0;
  m_state = 3;  // after a dose: restarts the solver
  double t = 0.0;
  odeerrorindex = 0;
  ODESolve(0, 1, &t, 48.0, 1, globalY);
  nMXSTEP = savedSteps;
  EXPECT_EQ(m_state, -1);
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_LT(globalY[0], 100000.0);  // the state of the last step reached
  odemsg::Close();
  const std::string text = ReadFile("fort.27");
  EXPECT_EQ(text.rfind(" DLSODE ERROR:\n    At current T = ", 0), 0u) << text;
  EXPECT_NE(text.find(", MXSTEP =            5  steps taken on this call before reaching "
                      "TOUT\n"),
            std::string::npos)
      << text;
}

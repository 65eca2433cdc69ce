// LSODA's input checks and their records, its early returns, the fatal path,
// nonstiff problems against closed forms, the stop logic of the tasks, the
// interrupted returns and the norms of the switching test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"
#include "ode/Lsoda.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

int g_calls = 0;
int g_onTrajectoryCalls = 0;

// y' = -y (decay) for every component; counts calls and marked calls.
void Decay(long* neq, double*, double* y, double* ydot) {
  ++g_calls;
  if (_bOnTrajectory) ++g_onTrajectoryCalls;
  for (long i = 0; i < *neq; ++i) ydot[i] = -y[i];
}

// Harmonic oscillator y1' = y2, y2' = -y1: never stiff.
void Oscillator(long*, double*, double* y, double* ydot) {
  ydot[0] = y[1];
  ydot[1] = -y[0];
}

// Robertson's problem in the first three components, then four decoupled
// slow decays: seven equations, stiff once the fast component settles.
void Robertson7(long*, double*, double* y, double* ydot) {
  ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
  ydot[2] = 3.0e7 * y[1] * y[1];
  ydot[1] = -ydot[0] - ydot[2];
  for (int i = 3; i < 7; ++i) ydot[i] = -0.01 * y[i];
}

void Cosine(long*, double* t, double*, double* ydot) { ydot[0] = ydot[1] = std::cos(*t); }
void FastDecay(long*, double*, double* y, double* ydot) {
  ydot[0] = -1000.0 * y[0];
  ydot[1] = -1000.0 * y[1];
}

void Constant(long*, double*, double*, double* ydot) { ydot[0] = 0.0; }

void NoJac(int*, double*, double*, int*, int*, double*, int*) {}

struct Problem {
  int neq = 1;
  std::vector<double> y = {1.0};
  double t = 0.0, tout = 1.0;
  int itol = 1;
  std::vector<double> rtol = {1e-8}, atol = {1e-10};
  int itask = 1, istate = 1, iopt = 0, lrw = 200, liw = 40, jt = 2, iwarn = 0;
  std::vector<double> rwork = std::vector<double>(400, 0.0);
  std::vector<int> iwork = std::vector<int>(60, 0);
  OdeRhs f = Decay;
  void Call() {
    dlsoda(f, &neq, y.data(), &t, &tout, &itol, rtol.data(), atol.data(), &itask, &istate,
           &iopt, rwork.data(), &lrw, iwork.data(), &liw, NoJac, &jt, &iwarn);
  }
};

std::string R(const fortfmt::Record& r) { return r.Str() + "\n"; }
using fortfmt::Record;

class LsodaBehaviour : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    g_calls = 0;
    g_onTrajectoryCalls = 0;
  }
};

}  // namespace

TEST_F(LsodaBehaviour, IllegalInputsAreRefusedWithTheirRecord) {
  struct Case {
    const char* what;
    void (*change)(Problem&);
    std::string record;
  } cases[] = {
      {"ISTATE 0", [](Problem& p) { p.istate = 0; },
       R(Record().Text("DLSODA ERROR: ISTATE = ").Int(0).Text(" is illegal."))},
      {"ISTATE 4", [](Problem& p) { p.istate = 4; },
       R(Record().Text("DLSODA ERROR: ISTATE = ").Int(4).Text(" is illegal."))},
      {"ITASK 6", [](Problem& p) { p.itask = 6; },
       R(Record().Text("DLSODA ERROR: ITASK = ").Int(6).Text(" is illegal."))},
      {"continuation before a first call", [](Problem& p) { p.istate = 2; },
       R(Record().Text("DLSODA ERROR: ISTATE .gt. 1 but DLSODA not initialized."))},
      {"NEQ 0", [](Problem& p) { p.neq = 0; },
       R(Record().Text("DLSODA ERROR: NEQ = ").Int(0).Text(" less than 1."))},
      {"ITOL 5", [](Problem& p) { p.itol = 5; },
       R(Record().Text("DLSODA ERROR: ITOL = ").Int(5).Text(" is illegal."))},
      {"IOPT 2", [](Problem& p) { p.iopt = 2; },
       R(Record().Text("DLSODA ERROR: IOPT = ").Int(2).Text(" is illegal."))},
      {"JT 3", [](Problem& p) { p.jt = 3; },
       R(Record().Text("DLSODA ERROR: JT = ").Int(3).Text(" is illegal."))},
      {"ML = NEQ", [](Problem& p) { p.jt = 5; p.iwork[0] = 1; },
       R(Record().Text("DLSODA ERROR: ML = ").Int(1).Text(" is illegal - less than 0 or >= NEQ = ").Int(1))},
      {"MU negative", [](Problem& p) { p.jt = 4; p.iwork[1] = -1; },
       R(Record().Text("DLSODA ERROR: MU = ").Int(-1).Text(" is illegal - less than 0 or >= NEQ = ").Int(1))},
      {"IXPR 2", [](Problem& p) { p.iopt = 1; p.iwork[4] = 2; },
       R(Record().Text("DLSODA ERROR: IXPR = ").Int(2).Text(" is illegal."))},
      {"MXSTEP negative", [](Problem& p) { p.iopt = 1; p.iwork[5] = -1; },
       R(Record().Text("DLSODA ERROR: MXSTEP = ").Int(-1).Text(" less than 0."))},
      {"MXHNIL negative", [](Problem& p) { p.iopt = 1; p.iwork[6] = -2; },
       R(Record().Text("DLSODA ERROR: MXHNIL = ").Int(-2).Text(" less than 0."))},
      {"MXORDN negative", [](Problem& p) { p.iopt = 1; p.iwork[7] = -1; },
       R(Record().Text("DLSODA ERROR: MXORDN = ").Int(-1).Text(" less than 0"))},
      {"MXORDS negative", [](Problem& p) { p.iopt = 1; p.iwork[8] = -1; },
       R(Record().Text("DLSODA ERROR: MXORDS = ").Int(-1).Text(" less than 0"))},
      {"H0 against the direction", [](Problem& p) { p.iopt = 1; p.rwork[4] = -0.1; },
       R(Record().Text("DLSODA ERROR:")) +
           R(Record().Text("   TOUT = ").Real(1.0).Text(" behind T = ").Real(0.0)) +
           R(Record().Text("   Integration direction is given by H0 = ").Real(-0.1))},
      {"HMAX negative", [](Problem& p) { p.iopt = 1; p.rwork[5] = -1.0; },
       R(Record().Text("DLSODA ERROR: HMAX = ").Real(-1.0).Text(" less than 0."))},
      {"HMIN negative", [](Problem& p) { p.iopt = 1; p.rwork[6] = -1.0; },
       R(Record().Text("DLSODA ERROR: HMIN = ").Real(-1.0).Text(" less than 0."))},
      {"RWORK short", [](Problem& p) { p.lrw = 30; },
       R(Record().Text("DLSODA ERROR: RWORK length needed LENRW = ").Int(36).Text(" exceeds LRW = ").Int(30))},
      {"IWORK short", [](Problem& p) { p.liw = 19; },
       R(Record().Text("DLSODA ERROR: IWORK length needed LENIW = ").Int(21).Text(" exceeds LIW = ").Int(19))},
      {"RTOL negative", [](Problem& p) { p.rtol[0] = -1e-6; },
       R(Record().Text("DLSODA ERROR: RTOL(").Int(1).Text(") = ").Real(-1e-6).Text(" less than 0."))},
      {"ATOL(2) negative",
       [](Problem& p) { p.neq = 2; p.y = {1, 1}; p.itol = 2; p.atol = {1e-8, -1e-8}; },
       R(Record().Text("DLSODA ERROR: ATOL(").Int(2).Text(") = ").Real(-1e-8).Text(" less than 0."))},
      {"zero error weight", [](Problem& p) { p.y = {0.0}; p.atol = {0.0}; },
       R(Record().Text("DLSODA ERROR: EWT(").Int(1).Text(") = ").Real(0.0).Text(" <= 0."))},
      {"TCRIT behind TOUT", [](Problem& p) { p.itask = 4; p.rwork[0] = 0.5; },
       R(Record().Text("DLSODA ERROR: ITASK = 4 or 5. And TCRIT = ").Real(0.5).Text(" is behind TOUT = ").Real(1.0))},
      {"too much accuracy at the start",
       [](Problem& p) { p.rtol = {0.0}; p.atol = {1e-300}; },
       R(Record().Text("DLSODA ERROR: At start of problem, too much accuracy requested for precision of machine. See TOLSF = ").Real(2.0 * (2.220446049250313e-16 * (1.0 / 1e-300))))},
  };
  for (const Case& c : cases) {
    odemsg::Close();
    std::remove("fort.27");
    dls001.init = 0;
    odeerrorindex = 0;
    Problem p;
    c.change(p);
    const std::vector<double> y0 = p.y;
    p.Call();
    EXPECT_EQ(p.istate, -3) << c.what;
    EXPECT_EQ(odeerrorindex, -3) << c.what;
    EXPECT_EQ(p.y, y0) << c.what;
    EXPECT_EQ(p.t, 0.0) << c.what;
    odemsg::Close();
    EXPECT_EQ(ReadFile("fort.27"), c.record) << c.what;
  }
}

TEST_F(LsodaBehaviour, NegativeStateTakesTheFatalPath) {
  Problem p;
  p.istate = -1;
  odeerrorindex = 7;
  testing::internal::CaptureStderr();
  EXPECT_THROW(p.Call(), CModelException*);
  const std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find(" Execution failed due to integration error."), std::string::npos);
  EXPECT_EQ(p.istate, -1);
  EXPECT_EQ(odeerrorindex, 7);
  odemsg::Close();
  EXPECT_EQ(ReadFile("fort.27"),
            R(Record().Text("DLSODA ERROR: ISTATE = ").Int(-1).Text(" is illegal.")) +
                " DLSODA ERROR: Run aborted. Apparent infinite loop.\n");
}

TEST_F(LsodaBehaviour, StartsThatCannotIntegrateLeaveTheSolverUninitialised) {
  // TOUT equal to T: nothing at all happens.
  Problem p;
  p.tout = 0.0;
  odeerrorindex = 5;
  p.Call();
  EXPECT_EQ(p.istate, 1);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(odeerrorindex, 5);
  EXPECT_FALSE(Exists("fort.27"));

  // TOUT too close to T: one marked evaluation, the warning, IWARN.
  Problem q;
  q.t = 1.0;
  q.tout = 1.0 + 2.220446049250313e-16;
  q.Call();
  EXPECT_EQ(q.istate, 1);
  EXPECT_EQ(q.iwarn, 1);
  EXPECT_EQ(q.t, 1.0);
  EXPECT_EQ(q.y[0], 1.0);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_onTrajectoryCalls, 1);
  EXPECT_EQ(_bOnTrajectory, 0);
  EXPECT_EQ(odeerrorindex, 5);
  odemsg::Close();
  EXPECT_EQ(ReadFile("fort.27"),
            R(Record().Text("DLSODA Warning: TOUT = ").Real(q.tout).Text(" too close to T = ").Real(1.0)) +
                " to start integration. Treated as TOUT = T.\n");

  // Either way a continuation is refused.
  q.istate = 2;
  q.tout = 2.0;
  q.Call();
  EXPECT_EQ(q.istate, -3);
  EXPECT_EQ(q.y[0], 1.0);
}

TEST_F(LsodaBehaviour, NonstiffProblemsFollowTheirClosedFormsWithAdams) {
  // Decay with ITOL 1 and several outputs; the oscillator over ten periods.
  Problem p;
  for (double tout : {0.5, 1.0, 3.0, 10.0}) {
    p.tout = tout;
    p.Call();
    ASSERT_EQ(p.istate, 2);
    EXPECT_EQ(p.t, tout);
    EXPECT_NEAR(p.y[0], std::exp(-tout), 1e-7 * std::exp(-tout) + 1e-10) << tout;
  }
  EXPECT_EQ(p.iwork[12], 0);   // no Jacobian
  EXPECT_EQ(p.iwork[18], 1);   // last method Adams
  EXPECT_EQ(p.iwork[19], 1);   // and the next
  EXPECT_EQ(p.rwork[14], 0.0);  // no switch: TSW is the initial T
  EXPECT_LE(p.iwork[13], 12);
  EXPECT_EQ(g_onTrajectoryCalls, 1);  // only the initial derivative is marked

  Problem o;
  o.neq = 2;
  o.y = {0.0, 1.0};
  o.f = Oscillator;
  o.t = 1.0;
  o.tout = 1.0 + 20.0 * M_PI;
  o.rtol = {1e-10};
  o.atol = {1e-12};
  o.Call();
  ASSERT_EQ(o.istate, 2);
  EXPECT_NEAR(o.y[0], 0.0, 1e-7);
  EXPECT_NEAR(o.y[1], 1.0, 1e-7);
}

TEST_F(LsodaBehaviour, TasksStopWhereAsked) {
  // ITASK 2: one step per call, T = TN. ITASK 3: the first step at or past
  // TOUT. ITASK 4: TOUT reached without passing TCRIT. ITASK 5: steps up to
  // TCRIT and returns exactly there.
  Problem p;
  p.itask = 2;
  p.tout = 10.0;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  EXPECT_EQ(p.iwork[10], 1);
  EXPECT_EQ(p.t, p.rwork[12]);
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-8);

  Problem q;
  q.itask = 3;
  q.tout = 0.7;
  q.Call();
  ASSERT_EQ(q.istate, 2);
  EXPECT_GE(q.t, 0.7);
  EXPECT_EQ(q.t, q.rwork[12]);
  EXPECT_NEAR(q.y[0], std::exp(-q.t), 1e-7);

  Problem r;
  r.itask = 4;
  r.rwork[0] = 2.0;
  r.tout = 1.5;
  r.Call();
  ASSERT_EQ(r.istate, 2);
  EXPECT_EQ(r.t, 1.5);
  EXPECT_LE(r.rwork[12], 2.0);
  EXPECT_NEAR(r.y[0], std::exp(-1.5), 1e-7);

  Problem s;
  s.itask = 5;
  s.rwork[0] = 0.25;
  s.tout = 0.25;
  int calls = 0;
  do {
    s.Call();
    ASSERT_EQ(s.istate, 2);
    EXPECT_LE(s.t, 0.25);
    ++calls;
  } while (s.t != 0.25 && calls < 1000);
  EXPECT_EQ(s.t, 0.25);
  EXPECT_NEAR(s.y[0], std::exp(-0.25), 1e-8);
  EXPECT_LE(s.rwork[12], 0.25);
}

TEST_F(LsodaBehaviour, InterruptedCallsReturnTheLastSuccessfulPoint) {
  // Step limit: ISTATE -1 with Y at TN.
  Problem p;
  p.iopt = 1;
  p.iwork[5] = 3;
  p.tout = 100.0;
  p.Call();
  EXPECT_EQ(p.istate, -1);
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_EQ(p.iwork[10], 3);
  EXPECT_EQ(p.t, p.rwork[12]);
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-8);
  odemsg::Close();
  EXPECT_EQ(ReadFile("fort.27"),
            " DLSODA ERROR:\n" +
                R(Record().Text("   At current T = ").Real(p.t).Text(", MXSTEP = ").Int(3)
                      .Text(" steps taken on this call before reaching TOUT")));

  // A first step and minimum step far above what the tolerance allows. On
  // y' = cos t the corrector converges at once and the error test fails at
  // HMIN (-4); on y' = -1000 y functional iteration diverges (-5).
  struct Case {
    OdeRhs f;
    double h;
    int istate;
    const char* text;
  } cases[] = {
      {Cosine, 0.5, -4, " the error test failed repeatedly or with ABS(H) = HMIN"},
      {FastDecay, 0.1, -5, " the corrector convergence failed repeatedly or with ABS(H) = HMIN"},
  };
  for (const Case& c : cases) {
    odemsg::Close();
    std::remove("fort.27");
    Problem h;
    h.neq = 2;
    h.y = {1.0, 1.0};
    h.f = c.f;
    h.iopt = 1;
    h.rwork[4] = c.h;
    h.rwork[6] = c.h;
    h.tout = 10.0;
    h.Call();
    EXPECT_EQ(h.istate, c.istate);
    EXPECT_EQ(odeerrorindex, c.istate);
    EXPECT_EQ(h.iwork[15], 1);  // IMXER: the first of two equal errors
    EXPECT_EQ(h.t, 0.0);
    EXPECT_EQ(h.y, (std::vector<double>{1.0, 1.0}));
    odemsg::Close();
    EXPECT_EQ(ReadFile("fort.27"),
              " DLSODA ERROR:\n" + R(Record().Text("   At T = ").Real(0.0).Text(" and step size H = ")
                                         .Real(c.h).Text(c.text)));
  }
}

TEST_F(LsodaBehaviour, WorkArrayForAdamsOnlyStopsAtTheSwitchToBdf) {
  // Seven equations: LENRW = 49 + 63 + 22 = 134 but Adams needs only
  // 20 + 13*7 + 21 = 132. The call warns, integrates with Adams and stops
  // with -7 once the problem has turned stiff and the solver switched.
  Problem p;
  p.neq = 7;
  p.y = {1, 0, 0, 1, 1, 1, 1};
  p.f = Robertson7;
  p.itol = 1;
  p.rtol = {1e-4};
  p.atol = {1e-8};
  p.lrw = 132;
  p.liw = 27;
  p.tout = 100.0;
  p.Call();
  EXPECT_EQ(p.istate, -7);
  EXPECT_EQ(odeerrorindex, -7);
  EXPECT_EQ(p.iwork[18], 1);  // the last step was still Adams
  EXPECT_EQ(p.iwork[19], 2);  // BDF is what it needs next
  EXPECT_EQ(p.t, p.rwork[12]);
  EXPECT_EQ(p.t, p.rwork[14]);  // stopped where it switched
  EXPECT_LT(p.t, 100.0);
  odemsg::Close();
  const std::string text = ReadFile("fort.27");
  EXPECT_EQ(text.rfind(" DLSODA WARNING:\n"
                       "    RWORK length is sufficient for now, but may not be later.\n"
                       "    Integration will proceed anyway.\n" +
                           R(Record().Text("   Length needed is LENRW = ").Int(134)
                                 .Text(", while LRW = ").Int(132)),
                       0),
            0u);
  EXPECT_NE(text.find(R(Record().Text("   At current T = ").Real(p.t)
                            .Text(" RWORK length too small to proceed. The integration was otherwise successful."))),
            std::string::npos);
}

TEST_F(LsodaBehaviour, NormsPassOverNaNsAndAgreeBetweenStorages) {
  int n = 3;
  double w[3] = {1.0, 2.0, 0.5};
  double v[3] = {NAN, -3.0, 4.0};
  EXPECT_EQ(dmnorm(&n, v, w), 6.0);
  double nans[3] = {NAN, NAN, NAN};
  EXPECT_EQ(dmnorm(&n, nans, w), 0.0);
  int zero = 0;
  EXPECT_EQ(dmnorm(&zero, v, w), 0.0);

  // A tridiagonal matrix, full and in band storage (ML = MU = 1, leading
  // dimension 4 with one fill-in row): the same norm, by hand 12.5.
  double full[9] = {1, -2, 0, 3, 4, 5, 0, -6, 7};  // column-major
  double band[12] = {0, 0, 1, -2, 0, 3, 4, 5, 0, -6, 7, 0};
  int nra = 4, ml = 1, mu = 1;
  // Row sums of |A(i,j)|/w(j), times w(i): row 1 (1 + 1.5)*1, row 2
  // (2 + 2 + 12)*2 = 32, row 3 (2.5 + 14)*0.5 = 8.25.
  EXPECT_EQ(dfnorm(&n, full, w), 32.0);
  EXPECT_EQ(dbnorm(&n, band + 1, &nra, &ml, &mu, w), 32.0);  // past the fill-in row
  double zeros[9] = {0};
  EXPECT_EQ(dfnorm(&n, zeros, w), 0.0);
  full[4] = NAN;
  EXPECT_EQ(dfnorm(&n, full, w), 8.25);  // row 2 is passed over
}

TEST_F(LsodaBehaviour, OrderLimitsAreCappedAtTheMethodsLargestOrders) {
  // Adams orders: a limit of 2 holds the order at 2; 20 is taken as 12.
  // BDF's 9 is taken as 5. The largest order used is watched call by call.
  struct Case {
    int mxordn, mxords, maxSeen;
  } cases[] = {{2, 0, 2}, {20, 9, 12}};
  for (const Case& c : cases) {
    Problem p;
    p.f = Oscillator;
    p.neq = 2;
    p.y = {0.0, 1.0};
    p.rtol = {1e-12};
    p.atol = {1e-14};
    p.iopt = 1;
    p.iwork[7] = c.mxordn;
    p.iwork[8] = c.mxords;
    int seen = 0;
    for (int k = 1; k <= 40; ++k) {
      p.tout = 0.25 * k;
      p.Call();
      ASSERT_EQ(p.istate, 2) << c.mxordn;
      seen = std::max(seen, p.iwork[13]);
    }
    EXPECT_LE(seen, c.maxSeen) << c.mxordn;
    if (c.mxordn == 2) {
      EXPECT_EQ(seen, 2);
    }
    EXPECT_NEAR(p.y[0], std::sin(10.0), 1e-7) << c.mxordn;
  }
}

TEST_F(LsodaBehaviour, ATooShortStepIsWarnedAboutAtMostMxhnilTimes) {
  // y' = 0 from T = 1e10 with a first step of 1e-20: TN + H = TN for the
  // first steps, until H has grown past the spacing of doubles at 1e10.
  Problem p;
  p.f = Constant;
  p.t = 1e10;
  p.tout = 2e10;
  p.iopt = 1;
  p.rwork[4] = 1e-20;
  p.iwork[6] = 2;  // MXHNIL
  p.Call();
  ASSERT_EQ(p.istate, 2);
  EXPECT_EQ(p.y[0], 1.0);
  EXPECT_GT(dls001.nhnil, 2);
  odemsg::Close();
  const std::string text = ReadFile("fort.27");
  const std::string warning = " DLSODA WARNING:\n    Internal T and H are such, that T + H = T on the next step\n";
  size_t count = 0;
  for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  const std::string notice = " DLSODA:\n" +
                             R(Record().Text("   Above warning has been issued ").Int(2).Text(" times")) +
                             "    It will not be issued again for this problem.\n";
  EXPECT_EQ(text.size() - text.find(notice), notice.size());  // the notice comes last
  EXPECT_NE(text.find(R(Record().Text("   Time T = ").Real(1e10).Text(". Step size H = ").Real(1e-20))),
            std::string::npos);
}

TEST_F(LsodaBehaviour, TimesInsideTheLastStepAreInterpolatedWithoutAStep) {
  Problem p;
  p.tout = 1.0;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  const int steps = p.iwork[10];
  const double tn = p.rwork[12];
  ASSERT_GT(tn, 1.0);
  p.tout = 0.5 * (1.0 + tn);
  p.Call();
  ASSERT_EQ(p.istate, 2);
  EXPECT_EQ(p.iwork[10], steps);
  EXPECT_EQ(p.t, p.tout);
  EXPECT_NEAR(p.y[0], std::exp(-p.tout), 1e-7);
}

TEST_F(LsodaBehaviour, ARightHandSideThatTurnsNaNEndsInAFailure) {
  // From t = 0.5 on the derivative is NaN: the corrector never converges
  // there, so the steps creep up to 0.5 until the step limit or the
  // failures run out, and the call ends in a failure at a finite state
  // before 0.5 instead of a NaN state passed off as integrated.
  for (int jt : {2, 1}) {
    Problem p;
    p.jt = jt;
    p.f = [](long*, double* t, double* y, double* ydot) {
      ydot[0] = *t > 0.5 ? std::nan("") : -y[0];
    };
    p.tout = 2.0;
    p.Call();
    EXPECT_LT(p.istate, 0) << jt;
    EXPECT_EQ(odeerrorindex, p.istate) << jt;
    EXPECT_LE(p.t, 0.5) << jt;
    EXPECT_TRUE(std::isfinite(p.y[0])) << jt;
    EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-6) << jt;
  }
  // NaN from the start: no step succeeds, the corrector fails for good.
  Problem q;
  q.f = [](long*, double*, double*, double* ydot) { ydot[0] = std::nan(""); };
  q.Call();
  EXPECT_EQ(q.istate, -5);
  EXPECT_EQ(q.t, 0.0);
  EXPECT_EQ(q.iwork[10], 0);
}

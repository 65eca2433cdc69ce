// The LSODE driver: every method flag against a closed form, its input
// checks and their records, the early returns, the step limit, the
// interpolation inside the last step, the "T + H = T" warnings and the fatal
// path of a continued failure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "ode/Dlsode.h"
#include "ode/FortranFormat.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

// y1' = -y1, y2' = y1 - 2 y2, y3' = y2 - 3 y3 (lower bidiagonal, band ml 1,
// mu 0), from (1, 0, 0): y1 = e^-t, y2 = e^-t - e^-2t,
// y3 = e^-t/2 - e^-2t + e^-3t/2.
void Chain(long*, double*, double* y, double* ydot) {
  ydot[0] = -y[0];
  ydot[1] = y[0] - 2.0 * y[1];
  ydot[2] = y[1] - 3.0 * y[2];
}
int g_jacCalls = 0;
void ChainJacobian(int* neq, double*, double*, int* ml, int*, double* pd, int* nrowpd) {
  ++g_jacCalls;
  const int ld = *nrowpd;
  if (*ml == 0) {  // full
    auto PD = [&](int i, int j) -> double& { return pd[(i - 1) + (j - 1) * ld]; };
    PD(1, 1) = -1; PD(2, 1) = 1; PD(2, 2) = -2; PD(3, 2) = 1; PD(3, 3) = -3;
    return;
  }
  // Banded: A(i, j) in row i - j + mu + 1 of column j, mu = 0.
  for (int j = 1; j <= *neq; ++j) {
    pd[(j - 1) * ld] = -static_cast<double>(j);
    if (j < *neq) pd[1 + (j - 1) * ld] = 1.0;
  }
}
void ChainExact(double t, double* y) {
  const double a = std::exp(-t), b = std::exp(-2 * t), c = std::exp(-3 * t);
  y[0] = a;
  y[1] = a - b;
  y[2] = a / 2 - b + c / 2;
}
void Decay(long*, double*, double* y, double* ydot) { ydot[0] = -y[0]; }
void NoJacobian(int*, double*, double*, int*, int*, double*, int*) {}

// One problem with the settings the tests vary.
struct Problem {
  long neq = 3;
  std::vector<double> y{1.0, 0.0, 0.0};
  double t = 0.0, tout = 1.0;
  int itol = 1;
  std::vector<double> rtol{1e-8}, atol{1e-10};
  int itask = 1, istate = 1, iopt = 0, lrw = 200, liw = 40, mf = 22, iwarn = 0;
  std::vector<double> rwork = std::vector<double>(200, 0.0);
  std::vector<int> iwork = std::vector<int>(40, 0);
  OdeRhs f = Chain;
  OdeJac jac = ChainJacobian;
  void Call() {
    dlsode(f, &neq, y.data(), &t, &tout, &itol, rtol.data(), atol.data(), &itask, &istate,
           &iopt, rwork.data(), &lrw, iwork.data(), &liw, jac, &mf, &iwarn);
  }
};

class Lsode : public InTempDir {
 protected:
  std::string Messages() {
    odemsg::Close();
    return Exists("fort.27") ? ReadFile("fort.27") : std::string();
  }
};

TEST_F(Lsode, EveryMethodFlagFollowsTheClosedForm) {
  const int flags[] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  for (int mf : flags) {
    Problem p;
    p.mf = mf;
    p.iwork[0] = 1;  // ML
    p.iwork[1] = 0;  // MU
    g_jacCalls = 0;
    for (double tout : {0.5, 2.0, 7.0}) {
      p.tout = tout;
      p.Call();
      ASSERT_EQ(p.istate, 2) << "mf " << mf;
      EXPECT_EQ(p.t, tout);
      double exact[3];
      ChainExact(tout, exact);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p.y[i], exact[i], 2e-6 * std::fabs(exact[i]) + 1e-8)
            << "mf " << mf << " t " << tout << " y" << i + 1;
    }
    const int miter = mf % 10;
    const int nje = p.iwork[12];
    if (miter == 1 || miter == 4) EXPECT_EQ(g_jacCalls, nje) << mf;
    else EXPECT_EQ(g_jacCalls, 0) << mf;
    if (miter == 0) EXPECT_EQ(nje, 0) << mf;
    else EXPECT_GT(nje, 0) << mf;
    EXPECT_EQ(p.iwork[16], 20 + 3 * (mf / 10 == 1 ? 13 : 6) +
                               (miter == 0 ? 0 : miter == 3 ? 5 : 11) + 9)
        << "LENRW of mf " << mf;
    EXPECT_EQ(odeerrorindex, 2);
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(Lsode, TasksStopWhereTheyShould) {
  double exact[3];
  {  // 2: one step and return at the integrator's time.
    Problem p;
    p.itask = 2;
    p.Call();
    EXPECT_EQ(p.istate, 2);
    EXPECT_EQ(p.iwork[10], 1);
    EXPECT_EQ(p.t, p.rwork[12]);
    EXPECT_LT(p.t, 1.0);
  }
  {  // 3: the first step at or beyond TOUT, without interpolation.
    Problem p;
    p.itask = 3;
    p.Call();
    EXPECT_EQ(p.istate, 2);
    EXPECT_GE(p.t, 1.0);
    EXPECT_EQ(p.t, p.rwork[12]);
    EXPECT_LT(p.t - p.rwork[10], 1.0);  // TOUT lies in the last step
    ChainExact(p.t, exact);
    EXPECT_NEAR(p.y[0], exact[0], 1e-7);
  }
  {  // 4: output at TOUT, never stepping past TCRIT = 1.2.
    Problem p;
    p.itask = 4;
    p.rwork[0] = 1.2;
    for (double tout : {1.0, 1.2}) {
      p.tout = tout;
      p.Call();
      EXPECT_EQ(p.istate, 2);
      EXPECT_EQ(p.t, tout);
      EXPECT_LE(p.rwork[12], 1.2 + 1e-12);
      ChainExact(tout, exact);
      EXPECT_NEAR(p.y[1], exact[1], 1e-7);
    }
  }
  {  // 5: single steps that stop exactly at TCRIT.
    Problem p;
    p.itask = 5;
    p.rwork[0] = 0.75;
    p.tout = 0.75;
    int calls = 0;
    do {
      p.Call();
      ASSERT_EQ(p.istate, 2);
    } while (p.t != 0.75 && ++calls < 1000);
    EXPECT_EQ(p.t, 0.75);
    ChainExact(0.75, exact);
    EXPECT_NEAR(p.y[2], exact[2], 1e-7);
  }
}

TEST_F(Lsode, ChangedInputsContinueTheProblem) {
  // ISTATE 3 after a few outputs: a lower largest order (the order is cut),
  // another method (the coefficients change), a tighter tolerance.
  // Low orders take many more steps, and their global error grows with the
  // step count: hence the wider bound of the cut case.
  struct Case {
    const char* name;
    int mf, maxord;
    double rtol, bound;
  } cases[] = {
      {"order cut to 2", 22, 2, 1e-8, 2e-5},
      {"BDF to Adams", 10, 0, 1e-8, 2e-7},
      {"tighter tolerance", 22, 0, 1e-10, 2e-7},
  };
  for (const Case& c : cases) {
    Problem p;
    for (double tout : {1.0, 2.0, 3.0}) {
      p.tout = tout;
      p.Call();
      ASSERT_EQ(p.istate, 2);
    }
    ASSERT_GT(p.iwork[14], 2) << "the order grew beyond 2 first";
    const int nst = p.iwork[10];
    p.istate = 3;
    p.iopt = 1;
    p.iwork[4] = c.maxord;
    p.mf = c.mf;
    p.rtol = {c.rtol};
    for (double tout : {4.0, 6.0}) {
      p.tout = tout;
      p.Call();
      ASSERT_EQ(p.istate, 2) << c.name;
      double exact[3];
      ChainExact(tout, exact);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p.y[i], exact[i], c.bound * std::fabs(exact[i]) + 1e-9)
            << c.name << " t " << tout << " y" << i + 1;
    }
    EXPECT_GT(p.iwork[10], nst) << c.name;  // counters go on
    if (c.maxord == 2) {
      EXPECT_LE(p.iwork[13], 2) << c.name;
    }
  }
}

TEST_F(Lsode, IllegalInputsAreRefusedWithTheirRecords) {
  struct Case {
    const char* name;
    std::function<void(Problem&)> change;
    const char* record;
  };
  const Case cases[] = {
      {"itask", [](Problem& p) { p.itask = 6; },
       " DLSODE ERROR: ITASK =            6  is illegal.\n"},
      {"istate 4", [](Problem& p) { p.istate = 4; },
       " DLSODE ERROR: ISTATE =            4  is illegal.\n"},
      {"not initialised",
       [](Problem& p) {
         p.tout = p.t;  // a first call that returns at once clears the mark
         p.Call();
         p.tout = 1.0;
         p.istate = 2;
       },
       " DLSODE ERROR: ISTATE .gt. 1 but DLSODE not initialized.\n"},
      {"neq", [](Problem& p) { p.neq = 0; },
       " DLSODE ERROR: NEQ =            0  less than 1.\n"},
      {"itol", [](Problem& p) { p.itol = 5; },
       " DLSODE ERROR: ITOL =            5  is illegal.\n"},
      {"iopt", [](Problem& p) { p.iopt = 2; },
       " DLSODE ERROR: IOPT =            2  is illegal.\n"},
      {"mf", [](Problem& p) { p.mf = 26; },
       " DLSODE ERROR: MF =           26  is illegal.\n"},
      {"ml", [](Problem& p) { p.mf = 25; p.iwork[0] = 3; },
       " DLSODE ERROR: ML =            3  is illegal - less than 0 or >= NEQ =            3\n"},
      {"mu", [](Problem& p) { p.mf = 24; p.iwork[0] = 0; p.iwork[1] = -1; },
       " DLSODE ERROR: MU =           -1  is illegal - less than 0 or >= NEQ =            3\n"},
      {"maxord", [](Problem& p) { p.iopt = 1; p.iwork[4] = -1; },
       " DLSODE ERROR: MAXORD =           -1  is less than 0\n"},
      {"mxstep", [](Problem& p) { p.iopt = 1; p.iwork[5] = -1; },
       " DLSODE ERROR: MXSTEP =           -1  less than 0.\n"},
      {"mxhnil", [](Problem& p) { p.iopt = 1; p.iwork[6] = -2; },
       " DLSODE ERROR: MXHNIL =           -2  less than 0.\n"},
      {"h0", [](Problem& p) { p.iopt = 1; p.rwork[4] = -0.5; },
       " DLSODE ERROR:\n"
       "    TOUT =    1.0000000000000000       behind T =    0.0000000000000000     \n"
       "    Integration direction is given by H0 =  -0.50000000000000000     \n"},
      {"hmax", [](Problem& p) { p.iopt = 1; p.rwork[5] = -1.0; },
       " DLSODE ERROR: HMAX =   -1.0000000000000000       less than 0.\n"},
      {"hmin", [](Problem& p) { p.iopt = 1; p.rwork[6] = -1.0; },
       " DLSODE ERROR: HMIN =   -1.0000000000000000       less than 0.\n"},
      {"lrw", [](Problem& p) { p.lrw = 57; },
       " DLSODE ERROR: RWORK length needed LENRW =           58  exceeds LRW =           57\n"},
      {"liw", [](Problem& p) { p.liw = 22; },
       " DLSODE ERROR: IWORK length needed LENIW =           23  exceeds LIW =           22\n"},
      {"rtol", [](Problem& p) { p.itol = 3; p.rtol = {1e-6, -1e-6, 1e-6}; },
       " DLSODE ERROR: RTOL(           2 ) =   -9.9999999999999995E-007  less than 0.\n"},
      {"atol", [](Problem& p) { p.itol = 2; p.atol = {1e-6, 1e-6, -1.0}; },
       " DLSODE ERROR: ATOL(           3 ) =   -1.0000000000000000       less than 0.\n"},
      {"ewt", [](Problem& p) { p.atol = {0.0}; },
       " DLSODE ERROR: EWT(           2 ) =    0.0000000000000000       <= 0.\n"},
      {"tcrit", [](Problem& p) { p.itask = 4; p.rwork[0] = 0.5; },
       " DLSODE ERROR: ITASK = 4 or 5. And TCRIT =   0.50000000000000000      "
       " is behind TOUT =    1.0000000000000000     \n"},
  };
  for (const Case& c : cases) {
    Problem p;
    p.lrw = 58;  // exactly LENRW of MF 22 with N = 3
    p.liw = 23;
    c.change(p);
    odeerrorindex = 0;
    p.Call();
    EXPECT_EQ(p.istate, -3) << c.name;
    EXPECT_EQ(odeerrorindex, -3) << c.name;
    EXPECT_EQ(Messages(), c.record) << c.name;
    std::remove("fort.27");
  }
}

TEST_F(Lsode, EarlyReturnsLeaveStateAndErrorIndex) {
  // TOUT equal to T: nothing at all.
  Problem p;
  p.tout = 0.0;
  odeerrorindex = 7;
  p.Call();
  EXPECT_EQ(p.istate, 1);
  EXPECT_EQ(p.iwarn, 0);
  EXPECT_EQ(p.iwork[11], 0);  // no evaluation
  EXPECT_EQ(Messages(), "");
  // TOUT within 2*UROUND*max(|T|, |TOUT|) of T: the warning.
  p.t = 1.0;
  p.tout = 1.0 + 2.220446049250313e-16;
  p.Call();
  EXPECT_EQ(p.istate, 1);
  EXPECT_EQ(p.iwarn, 1);
  EXPECT_EQ(p.t, 1.0);
  EXPECT_EQ(p.y[0], 1.0);
  EXPECT_EQ(odeerrorindex, 7);
  EXPECT_EQ(Messages(),
            " DLSODE Warning: TOUT =    1.0000000000000002       too close to T =    "
            "1.0000000000000000     \n"
            " to start integration. Treated as TOUT = T.\n");
}

TEST_F(Lsode, TooMuchAccuracyAtTheStartIsIllegalWithTheFactor) {
  // Weights of 1e-20 ask for more than 2^-52 relative accuracy of y1 = 1.
  Problem p;
  p.rtol = {0.0};
  p.atol = {1e-20};
  p.Call();
  EXPECT_EQ(p.istate, -3);
  EXPECT_EQ(odeerrorindex, -3);
  const double tolsf = p.rwork[13];
  EXPECT_NEAR(tolsf, 2.0 * 2.220446049250313e-16 * std::sqrt(1e40 / 3.0), 1e-9 * tolsf);
  EXPECT_EQ(Messages(),
            " DLSODE ERROR: At start of problem, too much accuracy requested for precision "
            "of machine. See TOLSF =  " + fortfmt::ListDouble(tolsf) + "\n");
}

TEST_F(Lsode, StepLimitStopsAtTheLastStepReached) {
  Problem p;
  p.iopt = 1;
  p.iwork[5] = 5;
  p.tout = 100.0;
  p.Call();
  EXPECT_EQ(p.istate, -1);
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_EQ(p.iwork[10], 5);          // NST
  EXPECT_EQ(p.t, p.rwork[12]);        // T = TCUR
  EXPECT_GT(p.t, 0.0);
  double exact[3];
  ChainExact(p.t, exact);
  EXPECT_NEAR(p.y[0], exact[0], 1e-6);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                " DLSODE ERROR:\n    At current T =  %s , MXSTEP =            5  steps taken "
                "on this call before reaching TOUT\n",
                fortfmt::ListDouble(p.t).c_str());
  EXPECT_EQ(Messages(), expected);
  // Continuing with changed inputs (ISTATE 3, the default limit of 5000)
  // goes on from there; the counters accumulate.
  p.istate = 3;
  p.iwork[5] = 0;
  p.Call();
  EXPECT_EQ(p.istate, 2);
  EXPECT_GT(p.iwork[10], 5);
  ChainExact(100.0, exact);
  EXPECT_NEAR(p.y[0], exact[0], 1e-10);
}

TEST_F(Lsode, ToutInsideTheLastStepIsInterpolatedWithoutAStep) {
  Problem p;
  p.tout = 3.0;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  const int nst = p.iwork[10];
  const double tcur = p.rwork[12];
  ASSERT_GT(tcur, 3.0);
  p.tout = 0.5 * (3.0 + tcur);
  p.Call();
  EXPECT_EQ(p.istate, 2);
  EXPECT_EQ(p.iwork[10], nst);
  EXPECT_EQ(p.t, p.tout);
  double exact[3];
  ChainExact(p.tout, exact);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.y[i], exact[i], 1e-7);
}

TEST_F(Lsode, StepTooSmallForTheTimeWarnsAtMostMxhnilTimes) {
  // Near T = 1e10 a first step of 1e-10 does not change T.
  Problem p;
  p.neq = 1;
  p.y = {1.0};
  p.f = Decay;
  p.jac = NoJacobian;
  p.t = 1e10;
  p.tout = 1e10 + 50.0;
  p.iopt = 1;
  p.rwork[4] = 1e-10;
  p.iwork[6] = 2;  // MXHNIL
  p.Call();
  EXPECT_EQ(p.istate, 2);
  const std::string text = Messages();
  size_t warnings = 0;
  for (size_t at = text.find("DLSODE WARNING:"); at != std::string::npos;
       at = text.find("DLSODE WARNING:", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << text;
  EXPECT_NE(text.find("    Internal T and H are such, that T + H = T on the next step\n"
                      "    Time T =    10000000000.000000      . Step size H =    "
                      "1.0000000000000000E-010\n    Solver will continue anyway.\n"),
            std::string::npos)
      << text;
  const std::string above =
      " DLSODE:\n    Above warning has been issued            2  times\n"
      "    It will not be issued again for this problem.\n";
  ASSERT_NE(text.find(above), std::string::npos) << text;
  EXPECT_EQ(text.find(above) + above.size(), text.size());  // once, right after the 2nd
}

TEST_F(Lsode, ContinuingAFailedProblemIsFatal) {
  Problem p;
  p.istate = -1;
  std::FILE* report = std::fopen("integration_errors.txt", "w");
  std::fclose(report);
  testing::internal::CaptureStderr();
  EXPECT_THROW(p.Call(), CModelException*);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Messages(),
            " DLSODE ERROR: ISTATE =           -1  is illegal.\n"
            " DLSODE ERROR: Run aborted. Apparent infinite loop.\n");
  EXPECT_NE(console.find(" Execution failed due to integration error.\n"), std::string::npos);
  EXPECT_NE(console.find("/fort.27\n and\n"), std::string::npos) << console;
  EXPECT_EQ(p.istate, -1);
}

}  // namespace

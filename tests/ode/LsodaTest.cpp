// The LSODA solver: the published demonstration problem (Robertson's
// chemical kinetics, which turns stiff and makes the solver switch to BDF)
// against its published output table and counters, closed-form problems
// that stay nonstiff, and the input checks with their records.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MUtil.h"
#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"
#include "ode/OdepackCommon.h"
#include "ode/Lsoda.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

void Robertson(long*, double*, double* y, double* ydot) {
  ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
  ydot[2] = 3.0e7 * y[1] * y[1];
  ydot[1] = -ydot[0] - ydot[2];
}

void RobertsonJac(int*, double*, double* y, int*, int*, double* pd, int* nrowpd) {
  const int ld = *nrowpd;
  pd[0] = -0.04;
  pd[1] = 0.04;
  pd[2] = 0.0;
  pd[0 + ld] = 1.0e4 * y[2];
  pd[2 + ld] = 6.0e7 * y[1];
  pd[1 + ld] = -pd[0 + ld] - pd[2 + ld];
  pd[0 + 2 * ld] = 1.0e4 * y[1];
  pd[1 + 2 * ld] = -1.0e4 * y[1];
  pd[2 + 2 * ld] = 0.0;
}

// The same Jacobian in band storage (element (i,j) in row i - j + MU + 1 of
// a matrix with leading dimension NROWPD), for ML = 1 and MU = 2.
void BandRobertsonJac(int*, double*, double* y, int* ml, int* mu, double* pd, int* nrowpd) {
  const int ld = *nrowpd;
  auto at = [&](int i, int j) -> double& { return pd[(i - j + *mu) + (j - 1) * ld]; };
  (void)ml;
  at(1, 1) = -0.04;
  at(2, 1) = 0.04;
  at(1, 2) = 1.0e4 * y[2];
  at(3, 2) = 6.0e7 * y[1];
  at(2, 2) = -at(1, 2) - at(3, 2);
  at(1, 3) = 1.0e4 * y[1];
  at(2, 3) = -1.0e4 * y[1];
  at(3, 3) = 0.0;
}

// One problem's arguments, with the demonstration's settings as defaults.
struct Problem {
  int neq = 3;
  std::vector<double> y = {1.0, 0.0, 0.0};
  double t = 0.0, tout = 0.4;
  int itol = 2;
  std::vector<double> rtol = {1.0e-4};
  std::vector<double> atol = {1.0e-6, 1.0e-10, 1.0e-6};
  int itask = 1, istate = 1, iopt = 0, lrw = 70, liw = 23, jt = 2, iwarn = 0;
  std::vector<double> rwork = std::vector<double>(100, 0.0);
  std::vector<int> iwork = std::vector<int>(40, 0);
  OdeRhs f = Robertson;
  LsodaJac jac = RobertsonJac;
  void Call() {
    dlsoda(f, &neq, y.data(), &t, &tout, &itol, rtol.data(), atol.data(), &itask, &istate,
           &iopt, rwork.data(), &lrw, iwork.data(), &liw, jac, &jt, &iwarn);
  }
};

class Lsoda : public InTempDir {};

}  // namespace

TEST_F(Lsoda, RobertsonDemonstrationReproducesThePublishedTable) {
  // The published table: T, Y1, Y2, Y3 as printed (7 significant digits).
  const double table[12][4] = {
      {4.0e-01, 9.851712e-01, 3.386380e-05, 1.479493e-02},
      {4.0e+00, 9.055333e-01, 2.240655e-05, 9.444430e-02},
      {4.0e+01, 7.158403e-01, 9.186334e-06, 2.841505e-01},
      {4.0e+02, 4.505250e-01, 3.222964e-06, 5.494717e-01},
      {4.0e+03, 1.831975e-01, 8.941774e-07, 8.168016e-01},
      {4.0e+04, 3.898730e-02, 1.621940e-07, 9.610125e-01},
      {4.0e+05, 4.936363e-03, 1.984221e-08, 9.950636e-01},
      {4.0e+06, 5.161831e-04, 2.065786e-09, 9.994838e-01},
      {4.0e+07, 5.179817e-05, 2.072032e-10, 9.999482e-01},
      {4.0e+08, 5.283401e-06, 2.113371e-11, 9.999947e-01},
      {4.0e+09, 4.659031e-07, 1.863613e-12, 9.999995e-01},
      {4.0e+10, 1.404280e-08, 5.617126e-14, 1.000000e+00},
  };
  Problem p;
  for (int k = 0; k < 12; ++k) {
    p.Call();
    ASSERT_EQ(p.istate, 2) << "output " << k;
    EXPECT_EQ(p.t, table[k][0]);
    for (int i = 0; i < 3; ++i) {
      // Seven printed digits; digits below a thousandth of the component's
      // absolute tolerance are rounding noise of the machine that ran it.
      EXPECT_NEAR(p.y[i], table[k][i + 1],
                  0.5e-6 * std::fabs(table[k][i + 1]) + 1e-3 * p.atol[i])
          << "output " << k << " component " << i;
    }
    p.tout *= 10.0;
  }
  EXPECT_EQ(p.iwork[10], 361);  // steps
  EXPECT_EQ(p.iwork[11], 693);  // right-hand-side evaluations
  EXPECT_EQ(p.iwork[12], 64);   // Jacobian evaluations
  EXPECT_EQ(p.iwork[18], 2);    // last method: BDF
  EXPECT_NEAR(p.rwork[14], 6.0092e-03, 0.00005e-3);  // the switch
  EXPECT_EQ(odeerrorindex, 2);
  EXPECT_FALSE(Exists("fort.27"));
}

TEST_F(Lsoda, RobertsonMatchesTheReferenceRunAndItsCounters) {
  // deSolve's run of the same published solver (fixtures/robertson_lsoda.R).
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/tests/ode/fixtures/robertson_lsoda.csv");
  std::string line;
  std::getline(in, line);
  Problem p;
  int rows = 0;
  while (std::getline(in, line) && line[0] != '#') {
    double want[4];
    char comma;
    std::istringstream row(line);
    row >> want[0] >> comma >> want[1] >> comma >> want[2] >> comma >> want[3];
    p.tout = want[0];
    p.Call();
    ASSERT_EQ(p.istate, 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.y[i], want[i + 1], 1e-10 * want[i + 1]) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 12);
  int steps, fe, je, mused;
  double tsw;
  ASSERT_EQ(std::sscanf(line.c_str(), "# steps %d fe %d je %d mused %d tsw %lf", &steps, &fe, &je,
                        &mused, &tsw), 5);
  EXPECT_EQ(p.iwork[10], steps);
  EXPECT_EQ(p.iwork[11], fe);
  EXPECT_EQ(p.iwork[12], je);
  EXPECT_EQ(p.iwork[18], mused);
  EXPECT_EQ(p.iwork[19], 2);  // BDF to try next
  EXPECT_NEAR(p.rwork[14], tsw, 1e-12 * tsw);
}

TEST_F(Lsoda, SuppliedAndBandJacobiansGiveTheSameSolution) {
  // JT 1 (the model's Jacobian), 4 (the same in band storage) and 5 (band
  // by differences) against the reference run at t = 4e5 and 4e10.
  struct Case {
    int jt, ml, mu;
  } cases[] = {{1, 0, 0}, {4, 1, 2}, {5, 1, 2}, {5, 2, 2}};
  for (const Case& c : cases) {
    Problem p;
    p.jt = c.jt;
    p.lrw = 100;
    p.iwork[0] = c.ml;
    p.iwork[1] = c.mu;
    p.jac = c.jt == 1 ? RobertsonJac : BandRobertsonJac;
    p.tout = 4.0e5;
    p.Call();
    ASSERT_EQ(p.istate, 2) << c.jt;
    EXPECT_NEAR(p.y[0], 0.0049363621716791359, 1e-4 * 0.0049363621716791359) << c.jt;
    EXPECT_NEAR(p.y[2], 0.99506361798611298, 1e-6) << c.jt;
    p.tout = 4.0e10;
    p.Call();
    ASSERT_EQ(p.istate, 2) << c.jt;
    EXPECT_NEAR(p.y[2], 1.0, 1e-6) << c.jt;
    EXPECT_EQ(p.iwork[18], 2) << c.jt;
    EXPECT_GT(p.iwork[12], 0) << c.jt;
  }
}

TEST_F(Lsoda, SwitchRecordsAreWrittenWhenAskedFor) {
  // IXPR = 1: every method switch writes its three records; the last one is
  // the switch to BDF at the reported TSW.
  Problem p;
  p.iopt = 1;
  p.iwork[4] = 1;
  p.tout = 4.0e10;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  odemsg::Close();
  const std::string text = ReadFile("fort.27");
  const std::string last = " DLSODA:\n    A switch to the BDF (stiff) method has occurred\n";
  const size_t at = text.rfind(last);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string where = text.substr(at + last.size());
  EXPECT_EQ(where.rfind(fortfmt::Record().Text("   at T = ").Real(p.rwork[14]).Str(), 0), 0u)
      << where;
  EXPECT_NE(where.find(", step NST = "), std::string::npos);
}

TEST_F(Lsoda, ChangedInputsContinueTheProblem) {
  // ISTATE 3 with a tighter tolerance continues from where the problem is;
  // a larger NEQ is refused.
  Problem p;
  p.tout = 40.0;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  const int steps = p.iwork[10];
  p.rtol = {1.0e-6};
  p.istate = 3;
  p.tout = 400.0;
  p.Call();
  ASSERT_EQ(p.istate, 2);
  EXPECT_GT(p.iwork[10], steps);
  EXPECT_NEAR(p.y[0], 0.45052502998464322, 1e-5);
  EXPECT_NEAR(p.y[2], 0.54947174705158341, 1e-5);

  p.neq = 4;
  p.istate = 3;
  p.tout = 4000.0;
  p.Call();
  EXPECT_EQ(p.istate, -3);
  odemsg::Close();
  EXPECT_EQ(ReadFile("fort.27"),
            fortfmt::Record()
                    .Text("DLSODA ERROR: ISTATE = 3 and NEQ increased from ")
                    .Int(3)
                    .Text(" to ")
                    .Int(4)
                    .Str() +
                "\n");
}

TEST_F(Lsoda, DefaultStepLimitIsFiveThousandPerCall) {
  // An oscillation far too long for 5000 steps, with IOPT 0 and with IOPT 1
  // and IWORK(6) = 0.
  for (int iopt : {0, 1}) {
    Problem p;
    p.neq = 2;
    p.y = {0.0, 1.0};
    p.f = [](long*, double*, double* y, double* ydot) {
      ydot[0] = y[1];
      ydot[1] = -y[0];
    };
    p.itol = 1;
    p.rtol = {1e-10};
    p.atol = {1e-10};
    p.iopt = iopt;
    p.tout = 1.0e6;
    p.Call();
    EXPECT_EQ(p.istate, -1) << iopt;
    EXPECT_EQ(p.iwork[10], 5000) << iopt;
    EXPECT_NEAR(p.y[0], std::sin(p.t), 1e-6) << iopt;
  }
}

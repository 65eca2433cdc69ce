// The published demonstration problem of the LSODE solver: Robertson's
// chemical kinetics, integrated to 0.4*10^k (k = 0..11) with the solver's
// own and with a difference Jacobian, against the published table and
// counters (printed to seven significant digits) and against a reference run
// of the same published solver on this platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ode/Dlsode.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

void Robertson(long*, double*, double* y, double* ydot) {
  ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
  ydot[2] = 3.0e7 * y[1] * y[1];
  ydot[1] = -ydot[0] - ydot[2];
}

void RobertsonJacobian(int*, double*, double* y, int*, int*, double* pd, int* nrowpd) {
  const int ld = *nrowpd;
  auto PD = [&](int i, int j) -> double& { return pd[(i - 1) + (j - 1) * ld]; };
  PD(1, 1) = -0.04;
  PD(1, 2) = 1.0e4 * y[2];
  PD(1, 3) = 1.0e4 * y[1];
  PD(2, 1) = 0.04;
  PD(2, 3) = -PD(1, 3);
  PD(3, 2) = 6.0e7 * y[1];
  PD(2, 2) = -PD(1, 2) - PD(3, 2);
}

const char* const kPublished[12] = {
    "9.851726e-01 3.386406e-05 1.479357e-02",
    "9.055142e-01 2.240418e-05 9.446344e-02",
    "7.158050e-01 9.184616e-06 2.841858e-01",
    "4.504846e-01 3.222434e-06 5.495122e-01",
    "1.831701e-01 8.940379e-07 8.168290e-01",
    "3.897016e-02 1.621193e-07 9.610297e-01",
    "4.935213e-03 1.983756e-08 9.950648e-01",
    "5.159269e-04 2.064759e-09 9.994841e-01",
    "5.306413e-05 2.122677e-10 9.999469e-01",
    "5.494529e-06 2.197824e-11 9.999945e-01",
    "5.129458e-07 2.051784e-12 9.999995e-01",
    "-7.170586e-08 -2.868234e-13 1.000000e+00",
};

struct DemoRun {
  double y[12][3];
  int nst, nfe, nje;
};

DemoRun RunDemo(int mf) {
  DemoRun out{};
  long neq = 3;
  double y[3] = {1.0, 0.0, 0.0};
  double t = 0.0, tout = 0.4, rtol = 1.0e-4, atol[3] = {1.0e-6, 1.0e-10, 1.0e-6};
  int itol = 2, itask = 1, istate = 1, iopt = 0, lrw = 58, liw = 23, iwarn = 0;
  double rwork[58] = {};
  int iwork[23] = {};
  for (int k = 0; k < 12; ++k) {
    dlsode(Robertson, &neq, y, &t, &tout, &itol, &rtol, atol, &itask, &istate, &iopt, rwork,
           &lrw, iwork, &liw, RobertsonJacobian, &mf, &iwarn);
    EXPECT_EQ(istate, 2);
    EXPECT_EQ(t, tout);
    for (int i = 0; i < 3; ++i) out.y[k][i] = y[i];
    tout *= 10.0;
  }
  out.nst = iwork[10];
  out.nfe = iwork[11];
  out.nje = iwork[12];
  return out;
}

std::string Printed(const double* y) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.6e %.6e %.6e", y[0], y[1], y[2]);
  return buf;
}

// deSolve's lsode on the same problem (fixtures/robertson_lsode.R): the
// published solver compiled on this platform.
struct ReferenceRow {
  int mf;
  double t, y[3];
  int steps, fevals;
};
std::vector<ReferenceRow> ReadReference() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/tests/ode/fixtures/robertson_lsode.csv");
  std::vector<ReferenceRow> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    ReferenceRow r{};
    if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf,%d,%d", &r.mf, &r.t, &r.y[0], &r.y[1],
                    &r.y[2], &r.steps, &r.fevals) == 7)
      rows.push_back(r);
  }
  return rows;
}

class LsodeDemo : public InTempDir {};

TEST_F(LsodeDemo, BothMethodFlagsReproduceTheReferenceRunAndItsCounters) {
  const std::vector<ReferenceRow> rows = ReadReference();
  ASSERT_EQ(rows.size(), 24u);
  for (int mf : {21, 22}) {
    const DemoRun run = RunDemo(mf);
    int k = 0;
    for (const ReferenceRow& r : rows) {
      if (r.mf != mf) continue;
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(run.y[k][i], r.y[i], 1e-12 * std::fabs(r.y[i]))
            << "mf " << mf << " output " << k << " y" << i + 1;
      EXPECT_EQ(Printed(run.y[k]), Printed(r.y)) << "mf " << mf << " output " << k;
      EXPECT_EQ(run.nst, r.steps);
      EXPECT_EQ(run.nfe, r.fevals);
      ++k;
    }
    EXPECT_EQ(k, 12);
    // Forming the matrix by differences costs N = 3 evaluations each time.
    EXPECT_EQ(run.nje, 69);
    EXPECT_EQ(run.nfe, 405 + (mf == 22 ? 3 * 69 : 0));
  }
  EXPECT_EQ(odeerrorindex, 2);
  EXPECT_FALSE(Exists("fort.27"));
}

TEST_F(LsodeDemo, AnalyticJacobianReproducesThePublishedTableAndCounters) {
  const DemoRun run = RunDemo(21);
  EXPECT_EQ(run.nst, 330);
  EXPECT_EQ(run.nfe, 405);
  EXPECT_EQ(run.nje, 69);
  for (int k = 0; k < 12; ++k) {
    double published[3];
    ASSERT_EQ(std::sscanf(kPublished[k], "%lf %lf %lf", &published[0], &published[1],
                          &published[2]),
              3);
    if (k != 9 && k != 11) {
      EXPECT_EQ(Printed(run.y[k]), kPublished[k]) << "output " << k;
      continue;
    }
    // Two rows of the published table came from another machine's rounding:
    // at t = 4e8 the first component lies within 5e-9 of a rounding edge of
    // the seventh digit, and at t = 4e10 the first two components are far
    // below their absolute tolerances (pure roundoff). There the table
    // agrees to one unit of the seventh digit, and within a thousandth of
    // the absolute tolerance respectively.
    const double atol[3] = {1.0e-6, 1.0e-10, 1.0e-6};
    for (int i = 0; i < 3; ++i) {
      char ours[32], theirs[32];
      std::snprintf(ours, sizeof ours, "%.6e", run.y[k][i]);
      std::snprintf(theirs, sizeof theirs, "%.6e", published[i]);
      if (std::string(ours) == theirs) continue;
      const double slack = k == 9 ? 1.0e-6 * std::fabs(published[i]) : 1.0e-3 * atol[i];
      EXPECT_NEAR(run.y[k][i], published[i], slack) << "output " << k << " y" << i + 1;
    }
  }
}

TEST_F(LsodeDemo, DifferenceJacobianAgreesWithThePublishedTable) {
  // Within a tenth of the error control's own scale, rtol*|y| + atol(i).
  const DemoRun run = RunDemo(22);
  const double atol[3] = {1.0e-6, 1.0e-10, 1.0e-6};
  for (int k = 0; k < 12; ++k) {
    double published[3];
    ASSERT_EQ(std::sscanf(kPublished[k], "%lf %lf %lf", &published[0], &published[1],
                          &published[2]),
              3);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(run.y[k][i], published[i], 0.1 * (1.0e-4 * std::fabs(published[i]) + atol[i]))
          << "output " << k << " y" << i + 1;
  }
  EXPECT_EQ(run.nst, 330);
}

}  // namespace

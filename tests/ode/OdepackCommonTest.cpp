// The shared pieces of the multistep solvers: method coefficients against
// their closed forms, the weights and norm, and the interpolation of the
// Nordsieck history against an exact polynomial.
#include <gtest/gtest.h>

#include <cmath>

#include "ode/OdepackCommon.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

TEST(Dcfode, CoefficientsMatchTheClosedForms) {
  double elco[12][13] = {}, tesco[12][3] = {};
  int meth = 2;
  dcfode(&meth, &elco[0][0], &tesco[0][0]);
  // BDF: l = coefficients of (x+1)...(x+q) over the x coefficient.
  const double bdf3[4] = {6.0 / 11, 1.0, 6.0 / 11, 1.0 / 11};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(elco[2][i], bdf3[i]);
  EXPECT_DOUBLE_EQ(elco[1][0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(elco[1][2], 1.0 / 3);
  EXPECT_DOUBLE_EQ(tesco[1][1], 4.5);   // (q+1)/l0 at q = 2
  EXPECT_DOUBLE_EQ(tesco[1][2], 6.0);   // (q+2)/l0
  EXPECT_DOUBLE_EQ(tesco[4][0], 1.0 / 24);  // 1/(q-1)! at q = 5
  EXPECT_DOUBLE_EQ(elco[4][0], 120.0 / 274);

  meth = 1;
  dcfode(&meth, &elco[0][0], &tesco[0][0]);
  // Adams order 2 is the trapezoidal rule with error constant 1/12.
  EXPECT_DOUBLE_EQ(elco[1][0], 0.5);
  EXPECT_DOUBLE_EQ(elco[1][1], 1.0);
  EXPECT_DOUBLE_EQ(elco[1][2], 0.5);
  EXPECT_DOUBLE_EQ(tesco[1][1], 12.0);
  EXPECT_DOUBLE_EQ(tesco[0][1], 2.0);
  EXPECT_EQ(tesco[11][2], 0.0);
  // Order 3 (Adams-Moulton 3): l0 = 5/12, error constant 1/24.
  EXPECT_DOUBLE_EQ(elco[2][0], 5.0 / 12);
  EXPECT_DOUBLE_EQ(tesco[2][1], 24.0);
}

TEST(Dewset, ScalarAndArrayTolerancesAndTheNorm) {
  int n = 2;
  double y[2] = {-2.0, 4.0}, r[2] = {0.1, 0.01}, a[2] = {1.0, 3.0}, ewt[2];
  const double expect[4][2] = {{1.2, 1.4}, {1.2, 3.4}, {1.2, 1.04}, {1.2, 3.04}};
  for (int itol = 1; itol <= 4; ++itol) {
    dewset(&n, &itol, r, a, y, ewt);
    EXPECT_DOUBLE_EQ(ewt[0], expect[itol - 1][0]) << itol;
    EXPECT_DOUBLE_EQ(ewt[1], expect[itol - 1][1]) << itol;
  }
  double v[2] = {3.0, 4.0}, w[2] = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(dvnorm(&n, v, w), std::sqrt(12.5));
}

class Dintdy : public InTempDir {};

TEST_F(Dintdy, InterpolatesTheHistoryPolynomialAndRefusesOutsideTheStep) {
  // y(t) = 1 + 2(t - tn) - 3(t - tn)^2 in Nordsieck form with h = 0.5, order 2.
  dls001 = Dls001{};
  dls001.uround = kOdepackUround;
  dls001.nq = 2;
  dls001.tn = 10.0;
  dls001.h = 0.5;
  dls001.hu = 0.5;
  int nyh = 1;
  double yh[3] = {1.0, 2.0 * 0.5, -3.0 * 0.25};
  double dky[1];
  int iflag = 9;
  for (double t : {10.0, 9.75, 9.5}) {
    const double u = t - 10.0;
    int k = 0;
    dintdy(&t, &k, yh, &nyh, dky, &iflag);
    EXPECT_EQ(iflag, 0);
    EXPECT_NEAR(dky[0], 1 + 2 * u - 3 * u * u, 1e-15);
    k = 1;
    dintdy(&t, &k, yh, &nyh, dky, &iflag);
    EXPECT_NEAR(dky[0], 2 - 6 * u, 1e-14);
    k = 2;
    dintdy(&t, &k, yh, &nyh, dky, &iflag);
    EXPECT_NEAR(dky[0], -6.0, 1e-14);
  }
  EXPECT_FALSE(Exists("fort.27"));
  int k = 3;
  double t = 10.0;
  dintdy(&t, &k, yh, &nyh, dky, &iflag);
  EXPECT_EQ(iflag, -1);
  t = 9.4;
  k = 0;
  dintdy(&t, &k, yh, &nyh, dky, &iflag);
  EXPECT_EQ(iflag, -2);
  odemsg::Close();
  const std::string text = ReadFile("fort.27");
  EXPECT_NE(text.find(" DINTDY ERROR: K =            3  is illegal.\n"), std::string::npos);
  EXPECT_NE(text.find(" DINTDY ERROR:\n  T =    9.4000000000000004      "
                      " is illegal.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  T is not in interval (TCUR - HU) = "), std::string::npos);
  // The margin: just inside TN - HU - 100*UROUND*(|TN| + |HU|) is accepted.
  t = 9.5 - 100 * kOdepackUround * 10.5 * 0.999;
  dintdy(&t, &k, yh, &nyh, dky, &iflag);
  EXPECT_EQ(iflag, 0);
}

}  // namespace

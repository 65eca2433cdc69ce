// Omega's derived forms and the Gaussian pieces of the objectives, against
// closed forms and against reference values computed with R
// (fixtures/omega3.R).
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using OmegaHelpersTest = EngineTest;
GlobalVariables& g = global_variables;

std::map<std::string, std::vector<double>> ReadReference() {
  std::map<std::string, std::vector<double>> ref;
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/tests/engine/fixtures/omega3.csv");
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string name, cell;
    std::getline(s, name, ',');
    while (std::getline(s, cell, ',')) ref[name].push_back(std::stod(cell));
  }
  return ref;
}

void ExpectClose(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 4e-15 * std::max(1.0, std::fabs(expected)));
}

// Gives the stub model n random effects.
void SetEtaCount(int n) {
  stubModel.ranefNames.clear();
  for (int i = 0; i < n; ++i) stubModel.ranefNames.push_back("n" + std::to_string(i));
}

TEST_F(OmegaHelpersTest, UpdatedecompOnTheTwoByTwoExample) {
  SetEtaCount(2);
  Size(3);
  const double om[] = {4, 2, 2, 3};
  for (int k = 0; k < 4; ++k) g.omega(k + 1) = om[k];
  g.idengine = 5;
  g.sigmasq = 9;
  g.sigmalchol = 0.7;
  updatedecomp();
  EXPECT_EQ(g.stddeveta(1), 2);
  EXPECT_EQ(g.stddeveta(2), 1.7320508075688772);
  EXPECT_EQ(g.omegalchol(1, 1), 2);
  EXPECT_EQ(g.omegalchol(2, 1), 1);
  EXPECT_EQ(g.omegalchol(2, 2), 1.4142135623730951);
  ExpectClose(g.omegainv(1, 1), 0.375);
  ExpectClose(g.omegainv(2, 1), -0.25);
  ExpectClose(g.omegainv(2, 2), 0.5);
  EXPECT_EQ(g.omegalchol(1, 2), 2);  // omega's own upper entry, copied along
  EXPECT_EQ(g.omegainv(1, 2), 2);
  EXPECT_EQ(g.sigmalchol, 0.7);      // left alone outside engines 3 and 4

  for (int engine : {3, 4}) {
    g.idengine = engine;
    g.sigmalchol = 0.7;
    updatedecomp();
    EXPECT_EQ(g.sigmalchol, 3);
  }
  cleanmemory();
}

TEST_F(OmegaHelpersTest, UpdatedecompMatchesReferenceFactorAndInverse) {
  const auto ref = ReadReference();
  ASSERT_EQ(ref.at("L").size(), 6u);
  SetEtaCount(3);
  Size(3);
  const double om[] = {4, 2, 0.6, 2, 3, 0.5, 0.6, 0.5, 2};
  for (int k = 0; k < 9; ++k) g.omega(k + 1) = om[k];
  updatedecomp();
  int k = 0;
  for (int j = 1; j <= 3; ++j)
    for (int i = j; i <= 3; ++i, ++k) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      ExpectClose(g.omegalchol(i, j), ref.at("L")[(std::size_t)k]);
      ExpectClose(g.omegainv(i, j), ref.at("inv")[(std::size_t)k]);
    }
  // The determinant the driver reads comes from the factor.
  int n = 3;
  double o[9], oi[9], det = 0;
  getomega(&n, o, oi, &det);
  ExpectClose(std::log(det), ref.at("logdet")[0]);
  cleanmemory();
}

TEST_F(OmegaHelpersTest, UpdatedecompWithoutRandomEffectsTouchesNothing) {
  stubModel.ranefNames.clear();
  Size(6);
  g.idengine = 3;
  g.sigmasq = 4;
  g.sigmalchol = 0.5;
  updatedecomp();
  EXPECT_EQ(g.sigmalchol, 0.5);
  cleanmemory();
}

TEST(OmegaFormsTest, CholtofullFillsBothTrianglesAndMirrorsTheFactor) {
  // n = 3: L = [[2,0,0],[1,3,0],[0.5,-1,1]] with junk above the diagonal.
  double chol[9] = {2, 1, 0.5, 99, 3, -1, 98, 97, 1};
  double full[9] = {};
  int n = 3, ld = 3;
  choltofull(chol, &ld, full, &ld, &n);
  const double expectFull[9] = {4, 2, 1, 2, 10, -2.5, 1, -2.5, 2.25};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(full[k], expectFull[k]) << k;
  EXPECT_EQ(chol[3], 1);    // chol(1,2) = chol(2,1)
  EXPECT_EQ(chol[6], 0.5);  // chol(1,3) = chol(3,1)
  EXPECT_EQ(chol[7], -1);   // chol(2,3) = chol(3,2)

  // n = 1 squares the element and leaves the factor; n = 0 does nothing.
  double c1[1] = {-3}, f1[1] = {0};
  int one = 1;
  choltofull(c1, &one, f1, &one, &one);
  EXPECT_EQ(f1[0], 9);
  EXPECT_EQ(c1[0], -3);
  int zero = 0;
  f1[0] = 7;
  choltofull(c1, &one, f1, &one, &zero);
  EXPECT_EQ(f1[0], 7);

  // Leading dimensions larger than the order.
  double cl[8] = {3, 1, -5, -5, 7, 2, -5, -5};  // 4 x 2 storage, order 2
  double fl[6] = {};
  int two = 2, ldc = 4, ldf = 3;
  choltofull(cl, &ldc, fl, &ldf, &two);
  EXPECT_EQ(fl[0], 9);
  EXPECT_EQ(fl[1], 3);
  EXPECT_EQ(fl[3], 3);
  EXPECT_EQ(fl[4], 5);
}

TEST(OmegaFormsTest, NormalLogDensityAndGradient) {
  const auto ref = ReadReference();
  // Factor of the reference omega, lower triangle, junk above.
  const auto& L = ref.at("L");
  double chol[9] = {L[0], L[1], L[2], 50, L[3], L[4], 60, 70, L[5]};
  double x[3] = {0.3, -0.2, 0.5};
  int n = 3, ld = 3;
  double ll = 0, logdet = 0, grad[3] = {};
  logfnorm(&n, x, chol, &ld, &ll, &logdet);
  ExpectClose(logdet, ref.at("logdet")[0]);
  ExpectClose(ll, ref.at("ll")[0]);
  logfnormgrad(&n, x, chol, &ld, grad);
  for (int i = 0; i < 3; ++i) ExpectClose(grad[i], ref.at("grad")[(std::size_t)i]);

  // n = 1, chol 2, x 2: logdet ln 4, ll = -0.5 (ln 2 pi + ln 4 + 1).
  double c1 = 2, x1 = 2;
  int one = 1;
  logfnorm(&one, &x1, &c1, &one, &ll, &logdet);
  EXPECT_DOUBLE_EQ(logdet, std::log(4.0));
  EXPECT_DOUBLE_EQ(ll, -0.5 * (1.8378770664093456 + std::log(4.0) + 1));

  // A zero first element is a degenerate factor: ll kept, logdet 0, g kept.
  double c0[4] = {0, 1, 1, 1}, x2[2] = {1, 1}, g2[2] = {5, 6};
  int two = 2;
  ll = -1.25;
  logdet = 3;
  logfnorm(&two, x2, c0, &two, &ll, &logdet);
  EXPECT_EQ(ll, -1.25);
  EXPECT_EQ(logdet, 0);
  logfnormgrad(&two, x2, c0, &two, g2);
  EXPECT_EQ(g2[0], 5);
  EXPECT_EQ(g2[1], 6);
}

TEST(OmegaFormsTest, ConditionalLogLikelihoodQuadraticFormAndExtendedLeastSquares) {
  int zero = 0, one = 1, three = 3;
  double ll = 7;
  sscondloglike(&zero, nullptr, nullptr, nullptr, &ll);
  EXPECT_EQ(ll, 0);
  double y1 = 2.5, f1 = 2.5, w1 = 1;
  sscondloglike(&one, &y1, &f1, &w1, &ll);
  EXPECT_EQ(ll, -0.9189385332046728);
  // Three residuals with precisions: independent normal log-densities.
  double y[3] = {1, 2, 4}, f[3] = {1.5, 1, 4}, w[3] = {4, 0.25, 1};
  sscondloglike(&three, y, f, w, &ll);
  double expect = 0;
  for (int i = 0; i < 3; ++i) {
    const double sd = 1 / std::sqrt(w[i]), z = (y[i] - f[i]) / sd;
    expect += -0.5 * std::log(2 * M_PI) - std::log(sd) - 0.5 * z * z;
  }
  EXPECT_NEAR(ll, expect, 1e-14);

  // Only the diagonal and the lower triangle count.
  double q[9] = {2, 1, 0, 1000, 3, -1, 1000, 1000, 4};
  double x[3] = {1, 2, -1};
  // x' Q x with Q symmetric from its lower triangle: 2 + 12 + 4 + 2(2) + 2(2) = 26.
  EXPECT_EQ(quadform(q, &three, x, &three), 26);
  EXPECT_EQ(quadform(q, &three, x, &zero), 0);

  double obj = 0;
  EXPECT_EQ(elsnmobj(&obj, &zero), 0);
  obj = 10;
  int nobs = 4;
  EXPECT_EQ(elsnmobj(&obj, &nobs), 2 * (10 - 4 * 0.9189385332046727));
}

// Three random effects: a full block of the first two and the third alone,
// with the covariance of the first and third frozen at 0.05 by the initial
// omega (omegamask -1). The factor's elements outside the structure are set
// so that omega holds the frozen value and a 0 at (3, 2), whatever the
// packed elements; and their derivative by each packed element is that of
// central differences of the same setting (step 1e-6).
TEST_F(OmegaHelpersTest, FrozenElementsHoldTheirValueAndTheirDerivative) {
  SetEtaCount(3);
  Size(3);
  auto M = [](int i, int j, double v) { g.omegamask(i, j) = g.omegamask(j, i) = v; };
  for (int i = 1; i <= 3; ++i) M(i, i, 1);
  M(2, 1, 1);
  M(3, 1, -1);
  M(3, 2, 0);
  g.omegafreeze(3, 1) = g.omegafreeze(1, 3) = 0.05;
  EXPECT_TRUE(omegahasfrozen());
  const int carried[4][2] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}};
  const double values[4] = {0.6, -0.2, 0.45, 0.3};
  auto Place = [&](const double* v) {
    for (int k = 1; k <= 9; ++k) g.omegalchol(k) = 0;
    for (int e = 0; e < 4; ++e) g.omegalchol(carried[e][0], carried[e][1]) = v[e];
    holdfrozenomega();
  };
  Place(values);
  double full[9];
  int n = 3;
  std::vector<double> chol(g.omegalchol.data(), g.omegalchol.data() + 9);
  choltofull(chol.data(), &n, full, &n, &n);
  EXPECT_NEAR(full[2 + 0 * 3], 0.05, 1e-16);  // (3, 1)
  EXPECT_NEAR(full[2 + 1 * 3], 0.0, 1e-16);   // (3, 2)
  EXPECT_NEAR(full[0], 0.36, 1e-15);          // (1, 1) = L11^2
  for (int e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    Place(values);
    std::vector<double> dl(9, 0.0);
    dl[(carried[e][0] - 1) + (carried[e][1] - 1) * 3] = 1;
    holdfrozenomegaderivative(dl.data());
    const double h = 1e-6;
    double up[4], down[4];
    for (int k = 0; k < 4; ++k) up[k] = down[k] = values[k];
    up[e] += h;
    down[e] -= h;
    Place(up);
    const std::vector<double> at(g.omegalchol.data(), g.omegalchol.data() + 9);
    Place(down);
    for (int j = 1; j <= 3; ++j)
      for (int i = j; i <= 3; ++i) {
        const std::size_t k = (i - 1) + (j - 1) * 3;
        EXPECT_NEAR(dl[k], (at[k] - g.omegalchol(k + 1)) / (2 * h), 1e-8) << i << " " << j;
      }
  }
  // Nothing frozen: the factor is left as it is.
  M(3, 1, 0);
  EXPECT_FALSE(omegahasfrozen());
  g.omegalchol(3, 1) = 0.7;
  holdfrozenomega();
  EXPECT_EQ(g.omegalchol(3, 1), 0.7);
  cleanmemory();
}

// Four random effects in two 2 x 2 blocks, the second a copy of the first
// (a repeated block), with the covariance of 3 and 1 frozen at 0.1: the M
// step's maximum keeps the copies equal, holds 0.1 and the other elements
// between the blocks at 0, and is the maximiser's with those groups spelt
// out. The previous omega starts it.
TEST_F(OmegaHelpersTest, FrozenMaximumTiesTheCopiesOfARepeatedBlock) {
  SetEtaCount(4);
  Size(3);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) {
      const bool block = (i - 1) / 2 == (j - 1) / 2;
      g.omegamask(i, j) = block ? 1 : 0;
      g.omega(i, j) = i == j ? 0.5 : 0.0;
    }
  g.omegamask(3, 1) = g.omegamask(1, 3) = -1;
  g.omegafreeze(3, 1) = g.omegafreeze(1, 3) = 0.1;
  g.omega(3, 1) = g.omega(1, 3) = 0.1;
  const std::vector<double> s = {0.6,  0.1,  0.05, 0.0,  0.1,  0.4,  0.02, -0.03,
                                 0.05, 0.02, 0.5,  0.15, 0.0,  -0.03, 0.15, 0.3};
  std::vector<int> copyof(16);
  for (int k = 0; k < 16; ++k) copyof[(std::size_t)k] = k;
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) copyof[(std::size_t)((r + 2) + (c + 2) * 4)] = r + c * 4;
  frozenomegamaximum(s.data(), copyof.data(), g.omega.data());

  // The groups by hand: the blocks' variances and covariance, tied.
  const std::vector<int> group = {0,  1,  -1, -1, 1,  2,  -1, -1,
                                  -1, -1, 0,  1,  -1, -1, 1,  2};
  std::vector<double> held(16, 0.0), want(16, 0.0);
  held[2] = held[8] = 0.1;
  ASSERT_GE(heldcovariancemaximum(4, s.data(), group.data(), held.data(), nullptr, want.data()), 1);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(g.omega(k + 1), want[(std::size_t)k], 1e-13) << k;
  EXPECT_EQ(g.omega(3, 1), 0.1);
  EXPECT_EQ(g.omega(4, 2), 0.0);
  EXPECT_EQ(g.omega(1, 1), g.omega(3, 3));
  EXPECT_EQ(g.omega(2, 1), g.omega(4, 3));
  EXPECT_NE(g.omega(1, 1), (0.6 + 0.5) / 2);  // not the copies' mean moment
  cleanmemory();
}

TEST(OmegaFormsTest, EigenvaluesOfTheReportAndTheConditionNumber) {
  const auto ref = ReadReference();
  double a[9] = {4, 2, 0.6, 2, 3, 0.5, 0.6, 0.5, 2}, w[3], work[8];
  int n = 3, lwork = 8, info = -1;
  geteigenvalues(&n, a, w, work, &lwork, &info);
  EXPECT_EQ(info, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], ref.at("eigen")[(std::size_t)i], 1e-14);

  // The correlation matrix of diag(4, 9) is the identity: condition 1.
  double cov[4] = {4, 0, 0, 9}, cond = 0;
  int two = 2;
  testing::internal::CaptureStdout();
  eigencor(cov, &two, &two, &cond);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(cond, 1);
  EXPECT_EQ(out,
            "\n condition number calculation eigmax/eigmin\n"
            "  0.100000E+01 /  0.100000E+01 =  0.100000E+01\n\n");
}

}  // namespace

// Gauss-Hermite nodes against the published small rules and the moments of
// the normal distribution, the grid's digits and scale, the forward-difference
// Hessian against its closed form on polynomials, and the plain subject-order
// sum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/AdaptiveQuadrature.h"
#include "engine/FiniteDiffHessian.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"

namespace {

TEST(GaussHermite, SmallRulesEqualThePublishedNodesAndWeights) {
  struct Case {
    int n;
    std::vector<double> nodes, weights;
  };
  const double r3 = 1.7320508075688772;
  const Case cases[] = {{1, {0}, {1}},
                        {2, {-1, 1}, {0.5, 0.5}},
                        {3, {-r3, 0, r3}, {1.0 / 6, 2.0 / 3, 1.0 / 6}}};
  for (const Case& c : cases) {
    std::vector<double> x(c.n), w(c.n);
    double sigma = 1;
    int n = c.n, info = -1;
    getghnodes(&n, &sigma, x.data(), w.data(), &info);
    EXPECT_EQ(info, 0);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(x[i], c.nodes[i], 1e-14) << c.n << " " << i;
      EXPECT_NEAR(w[i], c.weights[i], 1e-14) << c.n << " " << i;
    }
  }
}

// An n-point rule integrates polynomials up to degree 2n - 1 exactly:
// E x^(2k) = sigma^(2k) (2k - 1)!! and the odd moments vanish (to rounding
// of the sum of the absolute terms).
TEST(GaussHermite, RulesReproduceTheNormalMoments) {
  for (int n : {4, 7, 9, 20}) {
    for (double sigma : {1.0, 0.3, 2.5}) {
      std::vector<double> x(n), w(n);
      int nn = n, info = -1;
      getghnodes(&nn, &sigma, x.data(), w.data(), &info);
      ASSERT_EQ(info, 0);
      for (int i = 1; i < n; ++i) EXPECT_LT(x[i - 1], x[i]);
      double doubleFactorial = 1;
      for (int p = 0; p <= 2 * n - 1; ++p) {
        double m = 0, scale = 0;
        for (int i = 0; i < n; ++i) {
          m += w[i] * std::pow(x[i], p);
          scale += w[i] * std::pow(std::fabs(x[i]), p);
        }
        if (p >= 2 && p % 2 == 0) doubleFactorial *= p - 1;
        const double expected = p % 2 ? 0.0 : std::pow(sigma, p) * doubleFactorial;
        EXPECT_NEAR(m, expected, 1e-12 * scale)
            << "n " << n << " sigma " << sigma << " moment " << p;
      }
    }
  }
}

// Digit i of k in base norder picks the node of effect i; k = norder^neta
// comes back to the first node everywhere. With B = I the point is u.
TEST(AdaptiveQuadrature, GridPointDigitsSelectTheNodes) {
  double b[4] = {1, 0, 0, 1}, x[3] = {-3, 0, 3}, w[3] = {0.1, 0.2, 0.7};
  struct Case {
    int k, first, second;
  };
  const Case cases[] = {{5, 2, 1}, {9, 0, 0}, {0, 0, 0}, {1, 1, 0}, {8, 2, 2}};
  for (const Case& c : cases) {
    int k = c.k, ld = 2, ne = 2, no = 3;
    double point[2], weight = 0;
    getagqpoint(&k, b, &ld, &ne, &no, x, w, point, &weight);
    EXPECT_EQ(point[0], x[c.first]) << c.k;
    EXPECT_EQ(point[1], x[c.second]) << c.k;
    EXPECT_DOUBLE_EQ(weight, w[c.first] * w[c.second]) << c.k;
  }
}

// The scale B of the grid satisfies B B' = H^-1 and logdet = -ln det H / 2;
// one node per effect is the node 0 with the weight sqrt(2 pi).
TEST(AdaptiveQuadrature, ScaleIsTheInverseSquareRootOfTheCurvature) {
  const double h[4] = {4, 1, 1, 3};
  double b[4] = {4, 1, 1, 3}, x[1], w[1], logdet = 0;
  int ld = 2, ne = 2, no = 1;
  agqinit(b, &ld, &ne, &no, x, w, &logdet);
  EXPECT_NEAR(logdet, -0.5 * std::log(11.0), 1e-14);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_NEAR(w[0], std::sqrt(2 * M_PI), 1e-15);
  // (B B') H = I.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double s = 0;
      for (int k = 0; k < 2; ++k) {
        double bb = 0;
        for (int m = 0; m < 2; ++m) bb += b[i + 2 * m] * b[k + 2 * m];
        s += bb * h[k + 2 * j];
      }
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << j;
    }
}

TEST(AdaptiveQuadrature, GridPastTenMillionPointsIsRefused) {
  double objmin = 0, mode[4] = {0, 0, 0, 0}, h[16] = {}, result = 0;
  int ld = 4, ne = 4, no = 57;  // 57^4 = 10556001 points
  testing::internal::CaptureStdout();
  EXPECT_ANY_THROW(agqintjoint(&objmin, mode, h, &ld, &ne, &no, &result));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("/xnorderagq 57 and 4 random effects would integrate each subject's "
                     "likelihood over 57^4 = 10556001 points"),
            std::string::npos)
      << out;
}

// f = x1^3 + x1^2 x2 + 5 x2^2. The forward second differences with steps
// h_i are, exactly: a11 = 6 x1 + 6 h1 + 2 x2, a22 = 10, a21 = 2 x1 + h1.
int evaluations = 0;
void Cubic(int*, double* x, double* f) {
  ++evaluations;
  *f = x[0] * x[0] * x[0] + x[0] * x[0] * x[1] + 5 * x[1] * x[1];
}

// Central second differences are exact for a cubic, whatever the step: the
// Hessian of x^3 + x^2 y + 5 y^2 is (6x + 2y, 2x; 2x, 10) up to rounding.
TEST(FiniteDifferenceHessian, CentralDifferencesAreExactForACubic) {
  const double cube = 0.0004641588833612781;
  struct Case {
    double x1, x2, s1, s2;
  };
  const Case cases[] = {{0.7, -1.3, 0.5, 0.5}, {0.01, 0.02, 0.4, 2.0}, {-3, 2, 1, 1}};
  for (const Case& c : cases) {
    double x[2] = {c.x1, c.x2}, sx[2] = {c.s1, c.s2}, a[4] = {0, 0, -7, 0}, step[2], nbr[2], f0;
    int n = 2;
    Cubic(&n, x, &f0);
    evaluations = 0;
    saveearlyvars.globalstop = 0;
    dd2fd(&n, x, Cubic, &f0, a, sx, step, nbr);
    const double h1 = cube * std::max(std::fabs(c.x1), c.s1);
    EXPECT_EQ(evaluations, 2 * n * n);
    EXPECT_NEAR(step[0], h1, 1e-18);
    EXPECT_NEAR(a[0], 6 * c.x1 + 2 * c.x2, 1e-6);
    EXPECT_NEAR(a[3], 10.0, 1e-6);
    EXPECT_NEAR(a[1], 2 * c.x1, 1e-6);
    EXPECT_EQ(a[2], -7.0);  // the upper triangle is not written
    EXPECT_EQ(x[0], c.x1);  // the point is restored
    EXPECT_EQ(x[1], c.x2);
  }
}

TEST(FiniteDifferenceHessian, StopsAfterTheFirstEvaluationAndIgnoresEmptyProblems) {
  double x[2] = {1, 1}, sx[2] = {1, 1}, a[4] = {}, step[2], nbr[2], f0 = 7;
  int n = 0;
  evaluations = 0;
  dd2fd(&n, x, Cubic, &f0, a, sx, step, nbr);
  EXPECT_EQ(evaluations, 0);
  n = 2;
  saveearlyvars.globalstop = 1;
  dd2fd(&n, x, Cubic, &f0, a, sx, step, nbr);
  saveearlyvars.globalstop = 0;
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(x[0], 1.0);
}

// A running sum in index order, no compensation: 1e16 + 1 is 1e16 in double.
TEST(SubjectOrderSum, IsAPlainRunningSumInIndexOrder) {
  double x[3] = {1e16, 1, -1e16}, s = -1;
  int n = 3;
  kahansum(x, &n, &s);
  EXPECT_EQ(s, 0.0);
  double y[3] = {1, 1e16, -1e16};
  kahansum(y, &n, &s);
  EXPECT_EQ(s, 0.0 + (1 + 1e16) - 1e16);
  for (int m : {0, -2}) {
    s = -1;
    kahansum(x, &m, &s);
    EXPECT_EQ(s, 0.0);
  }
}

}  // namespace

// The weighted moments against R's cov.wt, the affine draw, the resampling
// pick and the flatness statistic against R's lm.
#include <cmath>
#include <limits>
#include <vector>

#include "engines/sampling/SampleStatistics.h"
#include "tests/sampling/SamplingTestSupport.h"

using samplingtest::Fixture;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DiscreteStat, WeightedMomentsMatchCovWt) {
  std::vector<double> x = Fixture("moments_samples"), w = Fixture("moments_weights");
  const std::vector<double>& mean = Fixture("moments_mean");
  const std::vector<double>& cov = Fixture("moments_cov");
  ASSERT_EQ(x.size(), 15u);
  // Leading dimensions larger than the rows used: the extra rows are never
  // read, the extra rows of cov never written.
  std::vector<double> sample(4 * 5, kNaN), m(3, kNaN), c(5 * 3, -7.0);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 3; ++i) sample[(std::size_t)(j * 4 + i)] = x[(std::size_t)(j * 3 + i)];
  int ns = 5, ne = 3, ld = 4, ldc = 5;
  discretestat(&ns, &ne, sample.data(), &ld, w.data(), m.data(), c.data(), &ldc);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[(std::size_t)i], mean[(std::size_t)i], 1e-15) << i;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[(std::size_t)(k * 5 + i)], cov[(std::size_t)(k * 3 + i)], 1e-14);
    for (int i = 3; i < 5; ++i) EXPECT_EQ(c[(std::size_t)(k * 5 + i)], -7.0);
    // Exactly symmetric: the lower triangle is a copy of the upper one.
    for (int i = k + 1; i < 3; ++i) EXPECT_EQ(c[(std::size_t)(k * 5 + i)], c[(std::size_t)(i * 5 + k)]);
  }
}

TEST(DiscreteStat, WeightsAreUsedAsPassed) {
  int ne = 2, ld = 2;
  std::vector<double> m(2), c(4);
  // No sample: zero mean and covariance.
  int none = 0;
  discretestat(&none, &ne, nullptr, &ld, nullptr, m.data(), c.data(), &ld);
  EXPECT_EQ(m, std::vector<double>(2, 0.0));
  EXPECT_EQ(c, std::vector<double>(4, 0.0));
  // One sample of weight 1: the sample itself and an exactly zero covariance.
  int one = 1;
  double x1[2] = {0.1, 0.7}, w1 = 1;
  discretestat(&one, &ne, x1, &ld, &w1, m.data(), c.data(), &ld);
  EXPECT_EQ(m[0], 0.1);
  EXPECT_EQ(m[1], 0.7);
  EXPECT_EQ(c, std::vector<double>(4, 0.0));
  // Weights summing to W = 3: m = sum w x (not divided by W) and
  // cov = sum w x x' - W m m'.
  int two = 2;
  double x2[4] = {1, 2, 3, -1}, w2[2] = {1, 2};
  discretestat(&two, &ne, x2, &ld, w2, m.data(), c.data(), &ld);
  EXPECT_EQ(m[0], 7);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(c[0], 1 + 18 - 3 * 49);
  EXPECT_EQ(c[1], 2 - 6);
  EXPECT_EQ(c[3], 4 + 2);
}

TEST(Simmn, LowerTriangleOnly) {
  int n = 3, ld = 4;
  double mu[3] = {1, -2, 0.5}, z[3] = {0.5, -1, 2}, out[3];
  // Entries above the diagonal (and in the unused fourth row) are ignored.
  double L[12] = {2, 1, -1, 99, 99, 3, 0.5, 99, 99, 99, 4, 99};
  simmn(&n, mu, L, &ld, z, out);
  EXPECT_EQ(out[0], 1 + 2 * 0.5);
  EXPECT_EQ(out[1], -2 + 1 * 0.5 + 3 * -1.0);
  EXPECT_EQ(out[2], 0.5 + -1 * 0.5 + 0.5 * -1.0 + 4 * 2.0);
  double zero[3] = {0, 0, 0};
  simmn(&n, mu, L, &ld, zero, out);
  EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(mu, mu + 3));
}

TEST(Isir, PicksTheFirstCumulativeWeightReached) {
  struct Case {
    std::vector<double> w;
    double u;
    int expected;
  };
  const Case cases[] = {
      {{}, 0.5, 0},                          // no sample
      {{0.25, 0.25, 0.5}, 0.1, 1},           // u <= w(1)
      {{0.25, 0.25, 0.5}, 0.25, 1},          // u equal to a cumulative sum
      {{0.25, 0.25, 0.5}, 0.5, 2},
      {{0.25, 0.25, 0.5}, 0.75, 3},
      {{0.25, 0.25, 0.5}, 1.5, 3},           // above the total: n
      {{0.25, kNaN, 0.5}, 0.2, 1},           // before the NaN
      {{0.25, kNaN, 0.5}, 0.3, 3},           // after it nothing qualifies: n
  };
  for (const Case& c : cases) {
    std::vector<double> w = c.w;
    double u = c.u;
    int n = (int)w.size();
    EXPECT_EQ(isir(&u, w.data(), &n), c.expected) << c.u << " of " << n;
  }
}

TEST(CheckFlat, TrendStatisticMatchesLm) {
  struct Case {
    std::vector<double> x;
    double expected;
    double tol;
  };
  std::vector<double> line, bent, alternating;
  for (int i = 1; i <= 10; ++i) {
    line.push_back(i);
    bent.push_back(i < 10 ? i : 11);
    alternating.push_back((i + 1) % 2);
  }
  const Case cases[] = {
      {std::vector<double>(10, 2.5), 0, 0},  // no trend
      {line, 10, 0},                         // a perfect line with a slope
      {alternating, Fixture("flat_alternating")[0], 1e-13},
      {bent, Fixture("flat_bent_line")[0], 1e-11},
      {{3.1, 2.7, 2.95, 2.6, 2.8, 2.55, 2.7, 2.5, 2.62, 2.45}, Fixture("flat_history")[0], 1e-11},
      {{}, 10, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.x;
    int n = (int)x.size();
    double stat = kNaN;
    checkflat(x.data(), &n, &stat);
    EXPECT_NEAR(stat, c.expected, c.tol) << "n = " << n;
  }
  EXPECT_NEAR(Fixture("flat_alternating")[0], 0.5, 1e-12);
  EXPECT_NEAR(Fixture("flat_bent_line")[0], 33.486, 5e-4);
  // The history reversed gives the same statistic.
  std::vector<double> reversed(bent.rbegin(), bent.rend());
  int n = 10;
  double a = 0, b = 0;
  checkflat(bent.data(), &n, &a);
  checkflat(reversed.data(), &n, &b);
  EXPECT_NEAR(a, b, 1e-12);
  // One value (a slope of 0/0), or a value that is not a number: NaN.
  double single = 4;
  n = 1;
  checkflat(&single, &n, &a);
  EXPECT_TRUE(std::isnan(a));
  std::vector<double> withNaN = line;
  withNaN[4] = kNaN;
  n = 10;
  checkflat(withNaN.data(), &n, &a);
  EXPECT_TRUE(std::isnan(a));
  // n <= 0 never reads x.
  n = -3;
  checkflat(nullptr, &n, &a);
  EXPECT_EQ(a, 10);
}

}  // namespace

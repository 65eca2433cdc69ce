// Moment and frequency checks of the runtime library's random draws on large
// samples. The draws come from a callback table wired to the driver's
// generator, with a fixed seed, so every run sees the same sample.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MUtil.h"
#include "driver/Random.h"

namespace {

class DriverDraws : public ModelCallbackTable {
 public:
  double GetUniform() override { return ::GetUniform(); }
  double GetNormal() override { return ::GetNormal(); }
};
DriverDraws g_draws;

class Draws : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRandomSeed(20261214);
    ResetNormalSamplerCounter();
    SetCallbacks(&g_draws);
  }
  void TearDown() override { SetCallbacks(nullptr); }
};

struct Moments {
  double mean = 0, var = 0, fracBelow = 0;
};

// Sample mean, variance and the fraction of draws <= below.
Moments Sample(const std::function<double()>& draw, int n, double below) {
  double s = 0, s2 = 0, cnt = 0;
  for (int i = 0; i < n; ++i) {
    const double x = draw();
    s += x;
    s2 += x * x;
    if (x <= below) cnt += 1;
  }
  Moments m;
  m.mean = s / n;
  m.var = (s2 - s * s / n) / (n - 1);
  m.fracBelow = cnt / n;
  return m;
}

TEST(DrawsWithoutTable, FallBackToFixedValues) {
  SetCallbacks(nullptr);
  EXPECT_EQ(unif_rand(), 0.5);
  EXPECT_EQ(norm_rand(), 0.0);
  EXPECT_EQ(exp_rand(), std::log(2.0));
}

TEST_F(Draws, GammaMomentsAndDistributionInEveryRegion) {
  // Shapes of the a < 1 method and of the three regions of the a >= 1 one.
  const double scale = 1.7;
  const int n = 200000;
  for (double a : {0.3, 0.9, 1.0, 2.5, 5.0, 20.0}) {
    SCOPED_TRACE(a);
    const double x = a * scale;  // a point in the bulk
    const Moments m = Sample([&] { return rgamma(a, scale); }, n, x);
    const double mean = a * scale, var = a * scale * scale;
    EXPECT_NEAR(m.mean, mean, 5 * std::sqrt(var / n));
    EXPECT_NEAR(m.var, var, 5 * var * std::sqrt((2 + 6 / a) / n));
    const double p = gammCDF(x, a, scale, std::log(scale), lgamm(a));
    EXPECT_NEAR(m.fracBelow, p, 5 * std::sqrt(p * (1 - p) / n));
  }
}

TEST_F(Draws, PoissonMomentsAndFrequencies) {
  const int n = 200000;
  // Table inversion below a mean of 10, the normal-based method from 10 on.
  for (double mu : {0.5, 4.0, 9.9, 10.0, 37.5, 1000.0}) {
    SCOPED_TRACE(mu);
    const double k = std::floor(mu);
    double atK = 0;
    const Moments m = Sample(
        [&] {
          const int d = rpois(mu);
          if (d == k) atK += 1;
          return double(d);
        },
        n, k);
    EXPECT_NEAR(m.mean, mu, 5 * std::sqrt(mu / n));
    EXPECT_NEAR(m.var, mu, 5 * mu * std::sqrt((2 + 1 / mu) / n));
    const double pk = std::exp(lpois(mu, int(k)));
    EXPECT_NEAR(atK / n, pk, 5 * std::sqrt(pk * (1 - pk) / n));
  }
  // Alternating means: each call must use its own mean's set-up.
  double s3 = 0, s7 = 0, s30 = 0;
  for (int i = 0; i < n / 2; ++i) {
    s3 += rpois(3);
    s7 += rpois(7);
    s30 += rpois(30);
  }
  EXPECT_NEAR(s3 / (n / 2), 3, 5 * std::sqrt(3.0 / (n / 2)));
  EXPECT_NEAR(s7 / (n / 2), 7, 5 * std::sqrt(7.0 / (n / 2)));
  EXPECT_NEAR(s30 / (n / 2), 30, 5 * std::sqrt(30.0 / (n / 2)));
}

TEST_F(Draws, NegativeBinomialMoments) {
  const int n = 200000;
  struct Case { const char* what; std::function<double()> draw; double r, p; };
  const Case cases[] = {
      {"geometric sum", [] { return rnegbin_rp(3, 0.3); }, 3, 0.3},
      {"gamma-Poisson", [] { return rnegbin_rp(2.5, 0.3); }, 2.5, 0.3},
      {"Bernoulli trials", [] { return rnegbin_rp_reject(3, 0.4); }, 3, 0.4},
      // mean 4, alpha = exp(-1): size e, p = 1 / (4 / e + 1)
      {"mean form", [] { return rnegbin(4, -1, 1); }, std::exp(1.0),
       1 / (4 * std::exp(-1.0) + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Moments m = Sample(c.draw, n, 0);
    const double mean = c.r * (1 - c.p) / c.p;
    const double var = mean / c.p;
    EXPECT_NEAR(m.mean, mean, 5 * std::sqrt(var / n));
    EXPECT_NEAR(m.var, var, 0.05 * var);
    EXPECT_NEAR(m.fracBelow, std::pow(c.p, c.r), 5 * std::sqrt(0.25 / n));
  }
  // Certain success: no failures, never a negative count.
  EXPECT_EQ(rnegbin_rp(4, 1.0), 0);
}

TEST_F(Draws, ExponentialMoments) {
  const int n = 200000;
  const Moments m = Sample(exp_rand, n, std::log(2.0));
  EXPECT_NEAR(m.mean, 1, 5 / std::sqrt(double(n)));
  EXPECT_NEAR(m.var, 1, 5 * std::sqrt(8.0 / n));
  EXPECT_NEAR(m.fracBelow, 0.5, 5 * std::sqrt(0.25 / n));
}

}  // namespace

// Edge values of the distribution, link and special functions, and the
// draws' invalid-argument results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MUtil.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(DistEdge, LogGammaDomainAndExactPoints) {
  EXPECT_EQ(lgamm(1), 0.0);
  EXPECT_EQ(lgamm(2), 0.0);
  for (double x : {0.0, -1.0, -0.5, 3e305, kInf, std::nan("")})
    EXPECT_EQ(lgamm(x), 1e308) << x;
  const double xmax = 2.5327372760800758e305;  // largest argument served
  EXPECT_NEAR(lgamm(xmax), std::lgamma(xmax), 1e-14 * std::lgamma(xmax));
  EXPECT_EQ(chebyshev_eval(1.2), -1.0);
  EXPECT_EQ(chebyshev_eval(-1.2), -1.0);
  // Continuity across the branch points 10 and 50 (log-gamma rules).
  EXPECT_NEAR(lgamm(10.0), std::lgamma(10.0), 1e-13);
  EXPECT_NEAR(lgamm(std::nextafter(10.0, 11.0)), std::lgamma(10.0), 1e-13);
  EXPECT_NEAR(lgamm(50.0), std::lgamma(50.0), 1e-12);
}

TEST(DistEdge, ErrorFunctionSaturatesBelowOne) {
  EXPECT_EQ(erfunc(6), 0.9999999999999998);
  EXPECT_EQ(erfunc(-6), -0.9999999999999998);
  EXPECT_EQ(erfunc(0), 0.0);
  EXPECT_TRUE(std::isnan(erfunc(std::nan(""))));
  // The tail of Phi stays positive where erf saturates.
  EXPECT_GT(phi(-9), 0.0);
}

TEST(DistEdge, NormalDistributionFunctionUsesSdTimesRootTwo) {
  // The distribution function of N(m, s^2), not erf((x - m)/s).
  EXPECT_NEAR(normCDF(1.959963984540054, 0, 1), 0.975, 1e-14);
  EXPECT_NEAR(normCDF(13, 10, 2), 0.9331927987311419, 1e-14);
  EXPECT_EQ(normCDF(10, 10, 3), 0.5);
}

TEST(DistEdge, LogPhiTails) {
  EXPECT_EQ(lpnorm(-1e200), -kInf);
  EXPECT_EQ(lpnorm(1e200), 0.0);
  EXPECT_TRUE(std::isnan(lpnorm(std::nan(""))));
  EXPECT_EQ(lpnorm(0), std::log(0.5));
}

TEST(DistEdge, InverseLinks) {
  EXPECT_EQ(ilogit(25), std::exp(20.0) / (1 + std::exp(20.0)));
  EXPECT_EQ(ilogit(-25), std::exp(-20.0) / (1 + std::exp(-20.0)));
  EXPECT_EQ(ilogit(-25, 3, 0), std::exp(-20.003) / (1 + std::exp(-20.003)));
  EXPECT_EQ(ilogit(25, 0, 7), std::exp(20.007) / (1 + std::exp(20.007)));
  EXPECT_EQ(ilogit(1, 3, 7), ilogit(1));
  // A replacement below -20 that lands above 20 is replaced again.
  EXPECT_EQ(ilogit(-25, -50000, 2), std::exp(20.002) / (1 + std::exp(20.002)));
  EXPECT_EQ(iloglog(-15), std::exp(-std::exp(10.0)));
  EXPECT_EQ(iloglog(0.5), std::exp(-std::exp(-0.5)));
  EXPECT_EQ(icloglog(15), 1 - std::exp(-std::exp(10.0)));
  EXPECT_EQ(icloglog(-0.5), 1 - std::exp(-std::exp(-0.5)));
}

TEST(DistEdge, LambertW) {
  EXPECT_EQ(lambertw(0), 0.0);
  EXPECT_NEAR(lambertw(1), 0.567143290409784, 1e-15);
  // W(x) e^W(x) = x over the principal branch, near the branch point too.
  for (double x : {-0.3678, -0.36, -0.2, 0.01, 0.5, 2.0, 10.0, 1e3, 1e6, 1e100}) {
    const double w = lambertw(x);
    EXPECT_NEAR(w * std::exp(w), x, 1e-12 * std::fmax(1.0, std::fabs(x))) << x;
  }
  EXPECT_NEAR(lambertw(-0.36787944117144233), -1, 1e-7);
}

TEST(DistEdge, SmallHelpers) {
  EXPECT_EQ(factorial(5.4), 120);
  EXPECT_EQ(factorial(-3), 6);
  EXPECT_EQ(factorial(1.2), 1);
  EXPECT_EQ(factorial(1e300), kInf);  // ends at once
  EXPECT_EQ(fsign(3, -0.0), 3);       // -0 counts as >= 0
  EXPECT_EQ(fsign(-3, -1), -3);
  EXPECT_EQ(imax2(2, -5), 2);
  EXPECT_EQ(imin2(2, -5), -5);
  EXPECT_EQ(vfwt(-4, 3), 0);
  EXPECT_EQ(vfwt(4, 3), 8);
  // d/dt of -log s - r^2/(2 s^2) along (dr, ds), against a difference.
  const double r = 0.7, s = 1.3, dr = 0.2, ds = -0.1, h = 1e-6;
  auto L = [](double rr, double ss) { return -std::log(ss) - rr * rr / (2 * ss * ss); };
  EXPECT_NEAR(dLNormdEta(r, s, dr, ds),
              (L(r + h * dr, s + h * ds) - L(r - h * dr, s - h * ds)) / (2 * h), 1e-8);
}

TEST(DistEdge, GammaAndWeibullAndInverseGaussianEdges) {
  const double lg05 = lgamm(0.5);
  EXPECT_EQ(gammPDF(-1, 2, 3, std::log(3.0), 0), 0.0);
  EXPECT_EQ(gammPDF(0, 1, 4, std::log(4.0), 0), 0.25);
  EXPECT_EQ(gammPDF(0, 2, 4, std::log(4.0), 0), 0.0);
  EXPECT_EQ(gammPDF(0, 0.5, 4, std::log(4.0), lg05),
            gammPDF(1e-8, 0.5, 4, std::log(4.0), lg05));
  EXPECT_EQ(gammCDF(-1, 2, 1, 0, 0), 0.0);
  EXPECT_EQ(gammCDF(0, 0.5, 1, 0, lg05), 0.0);
  // The cache answers repeated arguments; other arguments are recomputed.
  const double a = gammCDF(2, 2.5, 1, 0, lgamm(2.5));
  EXPECT_EQ(gammCDF(2, 2.5, 1, 0, lgamm(2.5)), a);
  EXPECT_NE(gammCDF(2.5, 2.5, 1, 0, lgamm(2.5)), a);

  EXPECT_EQ(ldweibull(0, 0.5, 1), kInf);
  EXPECT_EQ(ldweibull(-1, 2, 1), -kInf);
  EXPECT_EQ(ldweibull(kInf, 2, 1), -kInf);
  EXPECT_TRUE(std::isnan(ldweibull(1, 0, 1)));
  EXPECT_TRUE(std::isnan(ldweibull(1, 2, -1)));
  EXPECT_EQ(lpweibull(0, 2, 1), -kInf);
  EXPECT_EQ(pweibull(-1, 2, 1), 0.0);
  EXPECT_EQ(dweibull(-1, 2, 1), 0.0);

  // At x = mean with shape 1 the log density is -log(2 pi)/2, whose
  // correctly rounded value is -0.9189385332046728; it must agree with the
  // normal log density at 0 exactly (one log 2 pi for the whole library).
  EXPECT_EQ(ldinvgauss(1, 1, 1), -0.9189385332046728);
  EXPECT_EQ(ldinvgauss(1, 1, 1), lnorm(0, 1));
  EXPECT_EQ(ldinvgauss(-1, 1, 2), -kInf);
  EXPECT_EQ(ldinvgauss(0, 1, 2), -kInf);
  EXPECT_TRUE(std::isnan(ldinvgauss(1, -1, 2)));
  EXPECT_EQ(lpinvgauss(-1, 1, 2), -kInf);
  EXPECT_EQ(lpinvgauss(0, 1, 2), -kInf);
  EXPECT_EQ(lpinvgauss(kInf, 1, 2), 0.0);
  EXPECT_TRUE(std::isnan(lpinvgauss(1, -1, 2)));
  EXPECT_TRUE(std::isnan(lpinvgauss(std::nan(""), 1, 2)));
  // Tiny dispersion: the gamma form with a huge shape, a near step at mu
  // (sd = sqrt(mu^3 phi) = 1e-7.5 here).
  EXPECT_NEAR(pinvgauss(1.000001, 1, 1e15), 1.0, 1e-12);
  EXPECT_NEAR(pinvgauss(1 - 1e-7, 1, 1e15), 0.5 * std::erfc(std::sqrt(10.0 / 2)), 1e-6);
}

TEST(DistEdge, DrawsRefuseInvalidArguments) {
  EXPECT_EQ(rpois(0), 0);
  EXPECT_EQ(rpois(-1), -1);
  EXPECT_EQ(rpois(std::nan("")), -1);
  EXPECT_EQ(rpois(kInf), -1);
  EXPECT_EQ(rpois(1e12), -1);  // a draw would not fit an int
  EXPECT_EQ(rgamma(2, 0), 0);
  EXPECT_EQ(rgamma(0, 2), 0);
  EXPECT_EQ(rgamma(-1, 2), -1);
  EXPECT_EQ(rgamma(2, -1), -1);
  EXPECT_EQ(rgamma(kInf, 1), -1);
  EXPECT_EQ(rgamma(1, std::nan("")), -1);
  EXPECT_EQ(unifToPoisson(150, 0.5), 0);
  EXPECT_EQ(unifToPoisson(0, 0.5), 0);
  EXPECT_EQ(unifToPoisson(2, std::exp(-2.0) / 2), 0);
  EXPECT_EQ(unifToPoisson(99, 1.0), 200);  // capped
}

}  // namespace

namespace {

TEST(DistEdge, HugeCountsAreSummedInClosedForm) {
  // Either side of the switch from the explicit sum to log-gamma.
  for (int y : {99999, 100001, 2000000000}) {
    EXPECT_NEAR(lpois(y * 1.0, y), y * std::log(double(y)) - y - std::lgamma(y + 1.0),
                1e-9 * y)
        << y;
  }
  const double r = 2.5, p = 0.3;
  for (double y : {99999.0, 100001.0, 1e12}) {
    const double expected = std::lgamma(r + y) - std::lgamma(r) - std::lgamma(y + 1) +
                            r * std::log(p) + y * std::log(1 - p);
    EXPECT_NEAR(lnegbin_rp(r, p, y), expected, 1e-12 * std::fabs(expected)) << y;
  }
}

}  // namespace

namespace {

TEST(DistEdge, NegativeBinomialFallsBackToPoissonWithoutOverdispersion) {
  // alpha = exp(-40): 1 - p < 1e-11, the Poisson log probability is used.
  EXPECT_EQ(lnegbin(3, -40, 1, 2), lpois(3, 2));
  EXPECT_EQ(pnegbin(3, -40, 1, 2), ppois(3, 2));
  EXPECT_EQ(lpois(0, 0), 0 * std::log(1e-7) - 0);  // mean floored inside the log only
  EXPECT_EQ(lpois(0, 2), 2 * std::log(1e-7) - std::log(2.0));
}

}  // namespace

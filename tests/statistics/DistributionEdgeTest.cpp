// Edge values, status codes and failure paths of the distribution functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/DistributionFunctions.h"

namespace {

struct ChiCase {
  const char* what;
  int which;
  double p, q, x, df;
  int status;
  double bound;  // checked when status is neither 0 nor 10
};

TEST(CdfChi, EveryStatusCode) {
  const ChiCase cases[] = {
      {"which below 1", 0, 0.5, 0.5, 1, 1, -1, 1},
      {"which above 3", 4, 0.5, 0.5, 1, 1, -1, 3},
      {"p below 0", 2, -0.1, 0.5, 1, 1, -2, 0},
      {"p above 1", 2, 1.1, 0.5, 1, 1, -2, 1},
      {"q zero", 2, 0.5, 0.0, 1, 1, -3, 0},
      {"q above 1", 3, 0.5, 1.5, 1, 1, -3, 1},
      {"x negative", 1, 0, 0, -1, 1, -4, 0},
      {"df zero", 2, 0.5, 0.5, 1, 0, -5, 0},
      {"p + q below 1", 2, 0.3, 0.3, 1, 2, 3, 1},
      {"p + q above 1", 2, 0.7, 0.7, 1, 2, 3, 1},
      // Degrees of freedom below the search range: Q(1e-10, 1e-300) already
      // exceeds q.
      {"df below its range", 3, 1.0, 1e-300, 1e-10, 0, 1, 1e-300},
      // Every df leaves P(1e308, df) at 1: the answer lies above 1e300.
      {"df above its range", 3, 0.5, 0.5, 1e308, 0, 2, 1e300},
  };
  for (const ChiCase& c : cases) {
    int which = c.which, status = -99;
    double p = c.p, q = c.q, x = c.x, df = c.df, bound = -99;
    cdfchi(&which, &p, &q, &x, &df, &status, &bound);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(bound, c.bound) << c.what;
  }
}

TEST(CdfChi, FailedIncompleteGammaRatioIsStatusTen) {
  // x/2 = df/2 = 5e299: the ratio fails (a eps^2 far above 0.00328 at x = a).
  int which = 1, status = -99;
  double p = 0, q = 0, x = 1e300, df = 1e300, bound = 0;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  EXPECT_EQ(status, 10);
  // The df search meets the same point when it evaluates at its upper end.
  which = 3;
  p = 0.5;
  q = 0.5;
  status = -99;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  EXPECT_EQ(status, 10);
}

TEST(CdfChi, ComputedValues) {
  int which = 1, status = -99;
  double p = -1, q = -1, x = 0, df = 3, bound = 0;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(q, 1.0);
  // Median of chi-square(2) is 2 ln 2.
  which = 2;
  p = 0.5;
  q = 0.5;
  df = 2;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(x, 1.3862943611198906, 1.3862943611198906 * 1e-8);
  // df from p, q and x: P(chi-square(df) <= 2 ln 2) = 0.5 at df = 2.
  which = 3;
  df = 0;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(df, 2.0, 2e-7);
}

TEST(DistributionEdges, IncompleteGammaRatioEdges) {
  int ind = 0;
  double a = 0, x = 0, ans = -1, qans = -7;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 2.0);
  EXPECT_EQ(qans, -7.0);  // left unset
  a = -1;
  x = 1;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 2.0);
  a = 1;
  x = 0;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 0.0);
  EXPECT_EQ(qans, 1.0);
  a = 0;
  x = 1;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 1.0);
  EXPECT_EQ(qans, 0.0);
  // Large a far in either tail.
  a = 1e6;
  x = 1e3;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 0.0);
  EXPECT_EQ(qans, 1.0);
  x = 1e9;
  gratio(&a, &x, &ans, &qans, &ind);
  EXPECT_EQ(ans, 1.0);
  EXPECT_EQ(qans, 0.0);
  // The lower accuracies (Temme expansion of fewer terms) stay near the full one.
  for (int lowInd : {1, 2, 7}) {
    a = 30;
    x = 31;
    double full = 0, fq = 0;
    gratio(&a, &x, &full, &fq, &ind);
    gratio(&a, &x, &ans, &qans, &lowInd);
    EXPECT_NEAR(ans, full, lowInd == 1 ? 1e-5 : 1e-2) << lowInd;
  }
}

TEST(DistributionEdges, GammaFunctionEdges) {
  auto g = [](double a) { return dcdflib::gamma(&a); };
  EXPECT_EQ(g(0), 0.0);
  EXPECT_EQ(g(-3), 0.0);
  EXPECT_EQ(g(-20), 0.0);
  EXPECT_EQ(g(1000), 0.0);
  EXPECT_EQ(g(-1000.5), 0.0);
  EXPECT_EQ(g(200), 0.0);  // overflows
  EXPECT_NEAR(g(5), 24.0, 24 * 1e-14);
  EXPECT_NEAR(g(1e-40), 1e40, 1e27);  // 1/t without overflow
  EXPECT_EQ(g(1e-310), 0.0);          // 1/t would overflow
  double one = 1, two = 2;
  EXPECT_NEAR(gamln(&one), 0.0, 1e-15);
  EXPECT_NEAR(gamln(&two), 0.0, 1e-15);
}

TEST(DistributionEdges, MachineConstants) {
  int i;
  i = 0;
  const double e0 = spmpar(&i);
  i = 1;
  EXPECT_EQ(e0, spmpar(&i));
  EXPECT_EQ(spmpar(&i), std::numeric_limits<double>::epsilon());
  i = 2;
  EXPECT_EQ(spmpar(&i), std::numeric_limits<double>::min());
  i = 3;
  EXPECT_EQ(spmpar(&i), std::numeric_limits<double>::max());
  i = 0;
  EXPECT_EQ(exparg(&i), 709.7756150662599);
  EXPECT_TRUE(std::isfinite(std::exp(exparg(&i))));
  i = 5;
  int one = 1;
  EXPECT_EQ(exparg(&i), exparg(&one));
  EXPECT_EQ(exparg(&i), -708.3893345680835);
  const int table[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(ipmpar(&k), table[k - 1]);
}

TEST(DistributionEdges, ErrorFunctionLimits) {
  int ind0 = 0, ind1 = 1;
  double x = -6;
  EXPECT_EQ(erfc1(&ind0, &x), 2.0);
  EXPECT_EQ(erfc1(&ind1, &x), 2.0 * std::exp(36.0));
  x = 30;
  EXPECT_EQ(erfc1(&ind0, &x), 0.0);
  x = 101;
  EXPECT_EQ(erfc1(&ind0, &x), 0.0);
  // Asymptotic series 1/(x sqrt(pi)) (1 - 1/(2x^2) + 3/(4x^4)).
  EXPECT_NEAR(erfc1(&ind1, &x),
              (1 - 0.5 / (101.0 * 101) + 0.75 / std::pow(101.0, 4)) / (101 * std::sqrt(M_PI)),
              1e-14);
  x = 5.8;
  EXPECT_EQ(dcdflib::erf(&x), 1.0);
  x = -7;
  EXPECT_EQ(dcdflib::erf(&x), -1.0);
  // rlog in each of its ranges against the direct formula where it is exact
  // enough.
  for (double v : {0.3, 0.65, 0.9, 1.3, 1.6, 3.0}) {
    const double want = v - 1 - std::log(v);
    EXPECT_NEAR(rlog(&v), want, 1e-15 + 1e-13 * want) << v;
  }
}

TEST(DistributionEdges, NormalQuantileSentinelsAndBranches) {
  auto q = [](double p) { return dnorminv(&p); };
  EXPECT_EQ(q(0.5), 0.0);
  EXPECT_EQ(q(0), -1e300);
  EXPECT_EQ(q(1), 1e300);
  EXPECT_EQ(q(-0.3), -1e300);
  EXPECT_EQ(q(2), 1e300);
  // Both break points use the central formula: symmetric results.
  EXPECT_EQ(q(0.02425), -q(0.97575));
  double x = 1.2, p = 0.3;
  EXPECT_NEAR(densnormv1(&x), std::exp(-0.72) / std::sqrt(2 * M_PI), 1e-14);
  EXPECT_NEAR(densexp2sidev1(&x), std::exp(-std::sqrt(2.0) * 1.2) / std::sqrt(2.0), 1e-15);
  // The two-sided exponential quantile inverts its distribution function.
  const double z = dexp2sideinv(&p);
  EXPECT_NEAR(0.5 * std::exp(std::sqrt(2.0) * z), 0.3, 1e-12);
  p = 0.8;
  EXPECT_NEAR(1 - 0.5 * std::exp(-std::sqrt(2.0) * dexp2sideinv(&p)), 0.8, 1e-12);
}

TEST(DistributionEdgesDeathTest, SearchStartOutsideItsRangeStops) {
  double small = 0, big = 10, step = 0.5, mult = 5, atol = 1e-50, rtol = 1e-8;
  dstinv(&small, &big, &step, &step, &mult, &atol, &rtol);
  auto startOutside = [] {
    int status = 0;
    double x = 11, fx = 0;
    bool ql = false, qh = false;
    dinvr(&status, &x, &fx, &ql, &qh);
  };
  EXPECT_EXIT(startOutside(), ::testing::ExitedWithCode(1),
              "STOP  SMALL, X, BIG not monotone in INVR");
}

TEST(DistributionEdges, ZeroFinderOnItsOwn) {
  // f(x) = x^3 - 2 on [0, 2]; then a bracket without a sign change.
  double lo = 0, hi = 2, atol = 1e-50, rtol = 1e-12;
  dstzr(&lo, &hi, &atol, &rtol);
  int status = 0;
  double x = 0, fx = 0, xlo = 0, xhi = 0;
  bool ql = false, qh = false;
  int calls = 0;
  for (;;) {
    dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
    if (status != 1) break;
    fx = x * x * x - 2;
    ASSERT_LT(++calls, 200);
  }
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(xlo, std::cbrt(2.0), 1e-11);
  lo = 2;
  hi = 3;
  dstzr(&lo, &hi, &atol, &rtol);
  status = 0;
  for (;;) {
    dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
    if (status != 1) break;
    fx = x * x * x - 2;
  }
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(qh);   // both values positive
  EXPECT_TRUE(ql);   // f(xhi) > f(xlo): the zero lies to the left
}

}  // namespace

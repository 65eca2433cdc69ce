// The distribution functions against reference values computed once with R
// (fixtures/make_fixtures.R): chi-square and gamma distribution functions to
// 1e-12 relative over their domains, tails included; the chi-square and gamma
// quantiles to the search's 1e-8 relative tolerance; the normal distribution
// function to 1e-12 and Acklam's quantile to its published 1.15e-9; and the
// gamma-function family beneath them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/DistributionFunctions.h"

namespace {

struct Ref {
  std::string fn;
  double a, b, value;
};

std::vector<Ref> ReadReference() {
  std::vector<Ref> rows;
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/statistics/fixtures/distribution_reference.csv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::stringstream s(line);
    Ref r;
    std::string field;
    std::getline(s, r.fn, ',');
    std::getline(s, field, ',');
    r.a = std::stod(field);
    std::getline(s, field, ',');
    r.b = std::stod(field);
    std::getline(s, field, ',');
    r.value = std::stod(field);
    rows.push_back(r);
  }
  return rows;
}

const std::vector<Ref>& Reference() {
  static const std::vector<Ref> rows = ReadReference();
  return rows;
}

// Checks every row of one function; returns how many were checked.
// Rows whose second argument exceeds bMax are left out.
template <class F>
int CheckAll(const std::string& fn, double relTol, double absTol, F compute,
             double bMax = 1e308) {
  int n = 0;
  for (const Ref& r : Reference()) {
    if (r.fn != fn || r.b > bMax) continue;
    ++n;
    const double got = compute(r.a, r.b);
    const double tol = std::fmax(relTol * std::fabs(r.value), absTol);
    EXPECT_NEAR(got, r.value, tol) << fn << "(" << r.a << ", " << r.b << ")";
  }
  return n;
}

TEST(DistributionReference, FixtureIsPresent) { ASSERT_GT(Reference().size(), 500u); }

TEST(DistributionReference, ChiSquareDistributionFunction) {
  auto p = [](double x, double df, bool lower) {
    int which = 1, status = -99;
    double pp = -1, q = -1, bound = 0;
    cdfchi(&which, &pp, &q, &x, &df, &status, &bound);
    EXPECT_EQ(status, 0);
    return lower ? pp : q;
  };
  EXPECT_GT(CheckAll("pchisq_lower", 1e-12, 0, [&](double x, double df) { return p(x, df, true); }),
            100);
  EXPECT_GT(CheckAll("pchisq_upper", 1e-12, 0, [&](double x, double df) { return p(x, df, false); }),
            100);
}

TEST(DistributionReference, GammaDistributionFunction) {
  // Through cumgam and so through every branch of the incomplete gamma ratio.
  // At shape 1e8 the rounding of x/a alone moves the Temme variable by about
  // 1e-11 relative, so there the bound is looser.
  auto p = [](double x, double a, bool lower) {
    double cum = -1, ccum = -1;
    cumgam(&x, &a, &cum, &ccum);
    return lower ? cum : ccum;
  };
  for (const char* fn : {"pgamma_lower", "pgamma_upper"}) {
    const bool lower = fn[7] == 'l';
    auto compute = [&](double x, double a) { return p(x, a, lower); };
    EXPECT_GT(CheckAll(fn, 1e-12, 0, compute, 1e6), 200);
    EXPECT_GT(CheckAll(fn, 1e-10, 0, compute), 200);
  }
}

TEST(DistributionReference, ChiSquareAndGammaQuantiles) {
  auto quantile = [](double p, double q, double df) {
    int which = 2, status = -99;
    double x = 0, bound = 0;
    cdfchi(&which, &p, &q, &x, &df, &status, &bound);
    EXPECT_EQ(status, 0) << p << " " << df;
    return x;
  };
  // The search's tolerances: 1e-8 relative, 1e-50 absolute.
  const double tol = 2e-8;
  EXPECT_GT(CheckAll("qchisq", tol, 1e-50, [&](double p, double df) { return quantile(p, 1 - p, df); }),
            100);
  EXPECT_GT(CheckAll("qchisq_upper", tol, 1e-50,
                     [&](double q, double df) { return quantile(1 - q, q, df); }),
            100);
  EXPECT_GT(CheckAll("qgamma", tol, 1e-50,
                     [&](double p, double a) { return quantile(p, 1 - p, 2 * a) / 2; }),
            100);
}

TEST(DistributionReference, NormalDistributionAndQuantile) {
  EXPECT_GT(CheckAll("pnorm_lower", 1e-12, 0,
                     [](double x, double) {
                       double cum = -1, ccum = -1;
                       cumnor(&x, &cum, &ccum);
                       // The complement is the same function mirrored.
                       double mx = -x, cum2 = -1, ccum2 = -1;
                       cumnor(&mx, &cum2, &ccum2);
                       EXPECT_EQ(ccum, cum2) << x;
                       return cum;
                     }),
            200);
  EXPECT_GT(CheckAll("qnorm", 1.15e-9, 1e-15, [](double p, double) { return dnorminv(&p); }), 15);
}

TEST(DistributionReference, GammaFunctionFamily) {
  CheckAll("lgamma", 1e-13, 1e-15, [](double a, double) { return gamln(&a); });
  CheckAll("gamma", 1e-13, 0, [](double a, double) { return dcdflib::gamma(&a); });
  // The reference 1/gamma(a + 1) - 1 itself carries an absolute error of
  // about 1e-16.
  CheckAll("gam1", 1e-13, 2.5e-16, [](double a, double) { return gam1(&a); });
  CheckAll("erf", 1e-13, 0, [](double x, double) { return dcdflib::erf(&x); });
  CheckAll("erfc", 1e-13, 0, [](double x, double) {
    int ind = 0;
    return erfc1(&ind, &x);
  });
  CheckAll("erfc", 1e-13, 0, [](double x, double) {
    // The scaled form exp(x^2) erfc(x), scaled back.
    int ind = 1;
    return std::exp(-x * x) * erfc1(&ind, &x);
  });
  CheckAll("expm1", 1e-13, 0, [](double x, double) { return rexp(&x); });
}

}  // namespace
